#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// A user status as its editor saves it.
struct TUserSignData {
    int signId = 0; // 0: a new status, which gets its id when saved
    QString name;
    QString note;
};
// Writes the status in one transaction.
void SaveUserSign(TUserSignData& data);

// The user status editor.
class TfmEdUsStat : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdUsStat(QWidget* parent = nullptr);
    ~TfmEdUsStat() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool IsEdit = false;
    bool Saved = false;
    int SignId = 0;

    void NewStatus();
    void LoadStatus(int signId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdUsStat* fmEdUsStat;

bool ShowNewUsStatForm();
bool ShowEdUsStatForm(int signId);
