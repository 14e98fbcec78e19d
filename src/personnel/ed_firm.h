#pragma once
#include "RowSnapshot.h"
#include "editorpicture.h"
#include "picturedata.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TComboValues;
class TMyDBImage;
namespace dbkit {
class DataSet;
class Transaction;
}

// A firm as its editor saves it.
struct TFirmData {
    int firmId = 0; // 0: a new firm, which gets its id when saved
    QString name;
    int buildId = 0;
    QString notes;
    QString params[4];
    int photoId = 0;
    // New: the new logo waits in the picture dataset.
    TPictureChange photoState = TPictureChange::Unchanged;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new one
};
// Writes the firm, a new logo and, for an operator scoped by firm, the scope
// row of a new firm, all in one transaction. `pictures` holds the pending
// logo row when photoState is New. Throws dbkit::RowChangedError, before
// anything is written, when the firm was changed or removed elsewhere since
// the editor read it.
void SaveFirm(TFirmData& data, dbkit::DataSet* pictures);

// The firm editor.
class TfmEdFirm : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdFirm(QWidget* parent = nullptr);
    ~TfmEdFirm() override;

    QLineEdit* edName;
    TComboValues* cbBuild;
    QPlainTextEdit* edNotes;
    QLineEdit* edParam1;
    QLineEdit* edParam2;
    QLineEdit* edParam3;
    QLineEdit* edParam4;
    TMyDBImage* PhotoImage;
    QToolButton* bbPhoto; // "Логотип..."
    QPushButton* bbSave;
    QPushButton* bbCancel;

    // The logo in a write transaction of the editor's own.
    std::unique_ptr<dbkit::Transaction> trPhoto;
    dbkit::DataSet* quPH;

    bool Saved = false;
    bool EditMode = false;
    int FirmId = 0;
    int PhotoId = 0;
    TPictureChange PhotoState = TPictureChange::Unchanged;
    dbkit::RowSnapshot LoadedRow;

    void NewFirm();
    void LoadFirm(int firmId);
    void bbSaveClick();

    void miPasteClick();
    void miDeletePhotoClick();
    // The picture bytes of a file chosen by the operator become the new logo.
    void LoadLogoFile(const QString& fileName);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // What the logo menu does with quPH, PhotoImage and PhotoState.
    TEditorPicture picture_{PhotoState};
};

extern TfmEdFirm* fmEdFirm;

bool ShowNewFirmForm();
bool ShowEdFirmForm(int firmId);
