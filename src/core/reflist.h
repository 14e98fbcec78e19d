#pragma once
#include "activation.h"
#include "savekit.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class DataGrid;
class QToolBar;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}
namespace report {
class Report;
}

// A reference list (the shifts, the schedules, the controller groups, the
// sections, …): the rows of one table read in a read-only transaction of the
// window's own (or the data module's), added and edited through their
// editor, deleted unless something still uses them, and kept on their row
// across every re-read. What tells two such lists apart is their
// TRefListLook; each window is still a class of its own.
class TRefListForm : public QWidget {
    Q_OBJECT
public:
    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quExec;
    DataGrid* RzDBGrid1;

    QToolButton* bbRefresh = nullptr;
    QToolButton* bbAdd = nullptr;
    QToolButton* bbEdit = nullptr;
    QToolButton* bbDel = nullptr;
    QToolButton* BtnSetTabs = nullptr;
    QToolButton* bbPrint = nullptr;
    QToolButton* bbClose = nullptr;

    TFormActions* formActions;

    // Re-reads the list and stands on id (or on the row it stood on).
    void OpenList(int id = -1);
    // The rights read again and the buttons that need a row.
    virtual void SetVisButtons();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    // Deletes the current row only while the delete is on: a row the window
    // keeps (the delete turned off on it) stays, whoever calls.
    void bbDelClick();
    void BtnSetTabsClick();
    // The rows of the list through the window's print template.
    virtual void bbPrintClick();
    virtual void bbCloseClick();

public slots:
    void FormActivate();

protected:
    // Each window names what it sets (designated initialisers, so in this
    // order); what it leaves out keeps the default below.
    struct TRefListLook {
        QString formName;
        QString caption;
        QString rightsForm{}; // whose rights the buttons follow; empty: the window's own
        QString key;          // the id column
        // The column that names a row in the delete question and the log.
        QString nameField = QStringLiteral("name");
        QString selectSql;
        QString refreshSql{};
        // The list reads in the data module's read transaction, which it
        // never commits, instead of one of its own.
        bool sharedRead = false;
        QString gridSection;
        QString readHeadline{}; // empty: a failed read is not caught here
        // A new row: its id, or false when the operator cancelled.
        std::function<bool(int&)> add;
        // The row edited: true when it was saved.
        std::function<bool(int)> edit;

        // The delete, the same steps for every list (bbDelClick): the
        // refusal, the question with the effects under it, the delete with
        // its confirmation in one save, the log. Every step fails as
        // deleteHeadline.
        // Read first: why the row cannot go (empty when it can). What it
        // reads on the way the window may keep for the steps that follow.
        std::function<QString(int id)> deleteRefusal{};
        QString deleteQuestion{}; // followed by the quoted name and "?"
        // The whole question, where it is more than deleteQuestion followed
        // by the quoted name and "?".
        std::function<QString(const QString& name)> deleteAsk{};
        // What else the delete changes or removes, told under its question.
        TDeleteEffects deleteEffects{};
        // A question asked inside the delete, on what it reads there: No
        // leaves the row where it is, unlogged.
        std::function<bool(int id)> deleteConfirm{};
        std::function<void(int id)> remove;
        QString deleteHeadline;
        std::function<QString(int id, const QString& name)> deleteLog;
    };

    TRefListForm(TRefListLook look, QWidget* parent);
    ~TRefListForm() override;

    // The refresh, add, edit and delete buttons with the window's hints; the
    // window's own buttons follow them, then endButtons(). Without `keys`
    // Insert and Delete are the window's to give.
    void beginButtons(QToolBar* bar, const char* addHint, const char* deleteHint, bool keys = true,
                      const char* addIcon = "list-add");
    // Fit the columns, then close.
    void endButtons(QToolBar* bar);
    void fitButton(QToolBar* bar);
    // The four buttons the other way round, as the personnel's directories
    // keep them: add, edit, delete, then refresh.
    void beginEditFirstButtons(QToolBar* bar, const char* addHint, const char* editHint, const char* deleteHint,
                               const char* addIcon = "document-new");
    // "Печать отчета..." under the print right: the list's rows through
    // `report`, shown as `name` (a window that prints otherwise gives no
    // report and has its own bbPrintClick).
    void printButton(QToolBar* bar, report::Report* report = nullptr, const QString& name = {});
    // "Закрыть" (bbClose, whatever name the button has).
    void closeButton(QToolBar* bar, const char* name = "bbClose");
    // The grid beside the list (a detail of it): its layout is kept under
    // `section` (not at all when it is empty), it is fitted with the list,
    // and its data set is closed before the list is re-read and opened
    // after.
    void addDetail(DataGrid* grid, dbkit::DataSet* rows, const QString& section);
    // Actions that need a row beyond edit and delete.
    void addRowAction(const char* name);
    // Once the window is laid out: the theme, the grids' layouts, the
    // activation hook; with `bindEdit` the grid's double click and Enter
    // edit (a window that gives them another meaning binds them itself).
    void finishCreate(bool bindEdit = true);
    // The grids' saved layouts are restored on every activation as well, not
    // only at creation: a layout changed and not yet saved (closing saves it)
    // lasts until the window is left.
    void restoreLayoutsOnActivation() { restoreOnActivation_ = true; }

    void closeEvent(QCloseEvent* e) override;

    // After each re-read of the list, for what the window shows beside it.
    virtual void listOpened() {}
    // The id of the row the list stands on; -1 when there is none.
    int currentId() const;

private:
    void read(const std::function<void()>& work);
    // The row's delete through the look's steps; true when it went.
    bool deleteRow(int id, const QString& name);
    void restoreLayouts();

    TRefListLook look_;
    QList<std::pair<DataGrid*, QString>> details_;
    QList<dbkit::DataSet*> detailRows_;
    QList<const char*> rowActions_;
    report::Report* printReport_ = nullptr;
    QString printName_;
    bool restoreOnActivation_ = false;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};
