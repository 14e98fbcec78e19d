#pragma once
#include "rightslogic.h"

#include <QDate>
#include <QWidget>
#include <functional>

class DataGrid;
class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class TComboValues;

// The rights grid as the token editors, the profile editor and the profile
// list show it: the rows of an access_rights / access_profiles dataset with
// their derived right, zone and anti-passback cells drawn as icons, the row
// colour of the controller kind, the three views, the clicks and the two
// floating editors of "График" and "Начало".
class TRightsGrid : public QWidget {
    Q_OBJECT
public:
    // ReadOnly: the profile list (no clicks, no floating editors).
    // Profile: the profile editor (every click edits at once).
    // Token: the token editors (the profile combo and "индивидуальные права
    // доступа" above the grid, the controller-group combo below it).
    // Browse: the token browser's fixed read-only columns (access, arm,
    // disarm, time zones, anti-passback) over every row, without the views.
    enum class Mode { ReadOnly, Profile, Token, Browse };

    TRightsGrid(TRightsLayout layout, Mode mode, QWidget* parent = nullptr);
    ~TRightsGrid() override;

    QWidget* panTop;
    TComboValues* cbProf = nullptr;  // Token mode only
    QCheckBox* chbInd = nullptr;     // Token mode only
    QRadioButton* rbAccess;
    QRadioButton* rbOhr;
    QRadioButton* rbDop;
    DataGrid* gridAccess;
    QWidget* panGr;
    TComboValues* cbGr;
    TComboValues* cbShed;
    QDateEdit* cbBeginExec;

    TRightsLayout layout() const { return layout_; }
    Mode mode() const { return mode_; }

    // The rows (not owned). The grid keeps their order.
    void setDataSet(dbkit::DataSet* ds);
    dbkit::DataSet* dataSet() const { return ds_; }

    // Bulk changes (default rows, a profile copy) run with the grid detached
    // from its rows, so that it does not redraw after every row.
    void beginBulk();
    void endBulk();

    TRightsView view() const;
    void setView(TRightsView view);
    // The chosen controller group; 0 for none.
    int groupId() const;
    void ApplyRightsFilter();
    // Whether the current view (and group) shows the dataset row.
    bool rowShown(int row) const;
    TRightsValues valuesOf(int row) const;

    // Whether the floating editors and clicks work now: always in the
    // profile editor, in a token editor only with individual rights.
    bool editable() const;

    // A click on a cell of the dataset row.
    void clickCell(int row, const QString& field);
    // Lays the floating editor of the field over its cell of the current
    // row, when the field has one and it may be used there.
    void focusCell(const QString& field);
    // A choice made in cbShed (its row) / cbBeginExec: set on every shown row
    // of the current row's controller.
    void chooseShed(int item);
    void chooseBeginExec(const QDate& date);
    // Copies the profile chosen in cbProf into the shown rows.
    void cbProfChange();

    // Token editors: the owner's current shift schedule for a row that gets
    // its first right with no schedule (exec_id, begin_exec, mask_name).
    struct TShift {
        int exec_id = 0;
        QVariant begin_exec;
        QString name;
    };
    std::function<TShift()> loadUserShift;
    // Token editors: a row got the arm or disarm right.
    std::function<void()> armRightGiven;
    // The background of a dataset row when it is not the controller kind's
    // (an invalid colour: the plain background).
    std::function<QColor(int row)> rowColor;

signals:
    // A row was changed by a click or a floating editor.
    void rowsEdited();

private:
    void bindGrid();
    void hideEditors();
    // A stored right beyond 0..255 cannot be shown: said once per reading.
    void reportOutOfRange();
    void postRow(int row, const TRightsValues& before, const TRightsValues& after);
    void clearProfileChoice();
    void fillShed(int row);
    int currentRow() const;

    TRightsLayout layout_;
    Mode mode_;
    dbkit::DataSet* ds_ = nullptr;
    int bulk_ = 0;
    QString focusField_;
    QDate beginExecShown_; // the date cbBeginExec was laid over its cell with
};

// The text of the "Начало" cell: empty where the row has no shift schedule
// (zone-row layout), "недельный" for the weekly reference date.
QString BeginExecText(const QVariant& beginExec, int execId, TRightsLayout layout);
