#pragma once

#include "dbkit.h"
#include "ed_operprofsave.h"

#include <QDialog>

class DataGrid;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TCheckTree;
class TComboValues;

// The privilege-profile editor: the profile's function flags and its two
// scopes. An operator may grant only the people and hardware he sees
// himself (controllers excepted). Modal, freed after each run.
class TfmEdoperProf : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdoperProf(QWidget* parent = nullptr);
    ~TfmEdoperProf() override;

    // Panel "Объект".
    QLineEdit* edName = nullptr;
    QLineEdit* edNotes = nullptr;
    // Panel "Видимость функций": the flags and one box per flag column that
    // sets the whole column.
    dbkit::Transaction trFunc; // the form's own read transaction
    dbkit::DataSet* quFunc = nullptr;
    DataGrid* RzDBGrid2 = nullptr;
    QList<QCheckBox*> chbColumns; // insert, update, delete, print, save, browse, exec
    // Panels "Видимость подразделений" and "Видимость считывателей".
    TComboValues* cbDep = nullptr;
    TCheckTree* tvUser = nullptr;
    TComboValues* cbRead = nullptr;
    TCheckTree* tvHard = nullptr;
    QPushButton* bbSave = nullptr;
    QPushButton* bbClose = nullptr;

    bool Saved = false;
    int ProfId = 0;
    bool EditMode = false;
    // The profile's row as the editor read it, with the stamp every save of
    // it writes: its function rights and scopes are written back whole too.
    dbkit::RowSnapshot LoadedRow;
    QString LevelDep = "A";
    QString LevelReader = "A";
    // The flags the editing operator holds himself ("func_id:flag"): no
    // other flag is granted here.
    QSet<QString> OwnFlags;

    void PrepareNew();
    void PrepareEdit(int profId);

    // The flag cell of a grid row and flag field: 'Y' becomes 'N', anything
    // else 'Y' when the operator holds that flag himself (refused else).
    void ToggleFlag(int row, const QString& field);
    // A whole column: granted in the rows whose flag the operator holds,
    // withdrawn in every row.
    void SetFlagColumn(const QString& field, bool granted);
    void cbDepChange();
    void cbReadChange();
    void bbSaveClick();

    // The flag fields in their column order.
    static const QStringList FlagFields;

public slots:
    void FormActivate();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void FormCreate();
    void ReadOwnFlags();
    bool Holds(int row, const QString& field) const;
    void OpenFunc(int profId);
    void BuildUserTree();
    void BuildHardTree();
    // The rows a scope tree gives for the level chosen among `levels`.
    TScopeRows ChosenScope(TCheckTree* tree, const QStringList& levels, const QString& level) const;
};

extern TfmEdoperProf* fmEdoperProf;

// Only an operator who sees all people and all hardware manages profiles;
// each action needs its flag of the profiles' function besides.
bool MayManageProfiles();

// Modal; true when saved, the new profile's id in profId.
bool ShowNewOperProfForm(int& profId);
bool ShowEdOperProfForm(int profId);
