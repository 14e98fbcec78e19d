#pragma once

// The frame both event journals share: the live journal "События" and the
// archive "Архив событий" are one window that differs in where its events
// come from, how its period is asked for and what its grid shows.

#include "DataGrid.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class TCheckTree;
class TComboValues;
class TDateField;
class TFormActions;
class TRuler;
class TTimeEdit;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
struct PrintedColumn;
}

// What both journals' filter panels ask for besides their own fields; the
// ids come from the check trees.
struct TEventTreeFilter {
    QDateTime begin, end; // the period
    QList<int> eventCodes;
    QList<int> userIds;
    // A condition on the joined people ("u") that limits a restricted
    // operator who ticked nobody to his scope; empty otherwise.
    QString peopleScope;
    QList<int> ctrlIds;
    QList<int> readerIds; // 0 among them keeps the events of no reader
    QList<int> devIds;    // 0 among them keeps the events of no loop
};

// An event journal: the toolbar, the filter panel with its period group and
// its trees of people, kinds and devices, the list with its ruler and count,
// the column menu, the row menu that copies the token's key, the printed
// list. A journal's constructor calls buildJournal() and adds what is its
// own.
class TEventJournal : public QWidget {
    Q_OBJECT
public:
    ~TEventJournal() override;

    QToolBar* RzToolbar1;
    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* tbMeg;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    TFormActions* formActions;

    QWidget* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QLineEdit* edToken;
    // The boxes and the row menu's copy item are looked up by their old
    // object names ("CheckBox4", "CheckBox1", "CheckBox2", "CheckBox3",
    // "MenuItem7").
    QGroupBox* gbUsers;
    TCheckTree* tvUsers;
    QCheckBox* chbUsersByName;
    QCheckBox* chbUsersAll;
    QGroupBox* gbEvents;
    TComboValues* cbUsersEvent;
    TCheckTree* tvEvent;
    QCheckBox* chbEventsAll;
    QGroupBox* gbReaders;
    TCheckTree* tvReaders;
    QCheckBox* chbAllCtrl;
    QCheckBox* chbReadersAll;

    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    TRuler* frxRuler1;
    QLabel* laCount;
    QMenu* PopupMenu1;
    QMenu* PopupMenu3;
    QAction* actCopyKey;
    std::unique_ptr<report::Report> frxReport1;

    // Builds the statement from the filter panel and opens the list.
    virtual void bbRefreshClick() = 0;
    void SetVisButtons();
    void bbFilterClick();
    void bbAccessClick();
    void BtnSetTabsClick();
    void tbMegClick();
    void bbPrintClick();
    void bbCloseClick();
    void cbUsersEventChange();
    // Copies the key code of the token of the row the list stands on.
    void actCopyKeyClick();

protected:
    // What tells one journal from the other.
    struct TJournalLook {
        const char* name;         // the form's name, also for its rights
        const char* caption;
        const char* icon;
        const char* gridSection;  // where the grid's layout is kept
        const char* printTitle;
        const char* copyKeyText;  // the row menu's item that copies the key
        int firstSyncedColumnItem; // the column menu's first item ticked by its column
    };
    TEventJournal(const TJournalLook& look, QWidget* parent);

    // Lays the window out with the grid's columns and the column menu's
    // items in the journal's own order. Called from the journal's
    // constructor, so that its hooks below are its own.
    void buildJournal(const QList<GridColumn>& columns, const QList<ColumnMenuItem>& columnMenu);
    // The journal's own fields of the "Период" group; returns the group's
    // row for the token field.
    virtual int addPeriodFields(QGroupBox* period, QGridLayout* grid) = 0;
    // The text a cell of the list shows.
    virtual QString cellText(int row, const QString& field) const;
    // Enables the row menu's items for the row the list stands on.
    virtual void updateGridMenu();

    // The ids ticked in the trees, or the operator's people scope where he
    // ticked nobody.
    void readTrees(TEventTreeFilter& f) const;
    // The token code typed, or empty for any token; false (the operator
    // told, the field focused) when it is no code.
    bool readTokenCode(QString& code);

    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();
    const TJournalLook look_;
};

// The printed list of events: the date and time in its title, the given
// columns and the count of events at its foot.
std::unique_ptr<report::Report> EventListReport(const QList<report::PrintedColumn>& columns);
