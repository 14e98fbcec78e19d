#pragma once
#include "DetailRows.h"
#include "RowSnapshot.h"
#include <QDialog>
#include <memory>

class QLineEdit;
class QProgressBar;
class QPushButton;
class TRightsGrid;
namespace dbkit {
class DataSet;
}

// The access-profile editor. Its name and remark belong to the list's
// current row (a new or copied profile is a cached row of the list until
// the save); its rights grid holds every reader's rows cached until the
// save, which writes the profile and carries it over to its tokens.
class TfrmEdProf : public QDialog {
    Q_OBJECT
public:
    // quProf: the list's rows (cached updates).
    explicit TfrmEdProf(dbkit::DataSet* quProf, QWidget* parent = nullptr);
    ~TfrmEdProf() override;

    QLineEdit* edName;
    QLineEdit* edName1;
    TRightsGrid* rights;
    QProgressBar* PB;
    QPushButton* bbSave;
    QPushButton* bbCancel;
    std::unique_ptr<dbkit::DataSet> quAccess;

    int ProfileId = 0;
    bool IsNew = false;
    // The profile's row as the editor read it (an edit only).
    dbkit::RowSnapshot LoadedRow;
    // Its rights rows as stored when the grid was read (an edit only).
    dbkit::DetailSnapshot LoadedRights;
    bool Saved = false;

    void NewProfile();
    void CloneProfile(int sourceId);
    void EditProfile(int profileId);

    void BitBtn1Click(); // save
    void BitBtn2Click(); // cancel

    // Closing by the close box or Esc discards both caches, as Cancel does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void startNew();
    void showListRow();
    void discard();

    dbkit::DataSet* quProf_;
};

extern TfrmEdProf* frmEdProf;

// Run by the profile list only: the editor works on the list's rows (list,
// cached updates) and opens over the list window (parent). False, with
// nothing shown, without a list.
bool ShowNewProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId);
bool ShowCloneProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId);
bool ShowEdProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId);
