#pragma once

#include "RowSnapshot.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TComboValues;

// The operator editor: one operator's name, position, employee, privilege
// profile, login and password, and his quick-command button. Modal, freed
// after each run.
class TfmEdOper : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdOper(QWidget* parent = nullptr);
    ~TfmEdOper() override;

    QTabWidget* pcOper = nullptr;
    // Tab "Параметры", panel "Оператор".
    QLineEdit* edName = nullptr;
    TComboValues* cbPos = nullptr;
    QToolButton* sbPos = nullptr;
    TComboValues* cbUser = nullptr;
    TComboValues* cbProf = nullptr;
    // Panel "Учетная запись".
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPass = nullptr;
    QLineEdit* edPass1 = nullptr;
    // The quick-command tab.
    TComboValues* cbReaders = nullptr;
    TComboValues* cbCommands = nullptr;
    QPushButton* bbSave = nullptr;
    QPushButton* bbClose = nullptr;

    bool Saved = false;
    int OperId = 0;
    bool EditMode = false;
    // The operator's row as the editor read it.
    dbkit::RowSnapshot LoadedRow;

    // The two ways the editor is prepared before it runs.
    void PrepareNew();
    void PrepareEdit(int operId);

    void FormActivate();
    void bbSaveClick();
    void sbPosClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    // The first failed check, its message shown and its field focused.
    bool InputValid();
    bool LoginTaken(const QString& login, int exceptOperId);
    // Writes the quick-command button; false (nothing written) when a
    // command is chosen without a reader.
    void SaveRedButton(int operId);
    bool RedButtonValid();
};

extern TfmEdOper* fmEdOper;

// Modal; true when the operator was saved.
bool ShowNewOperForm();
bool ShowEdOperForm(int operId);

// The quick-command codes of oper_redbutton and their item texts.
struct TQuickCommand {
    int code;
    const char* text;
};
extern const TQuickCommand QuickCommands[7];

// The position picker of the organisation windows: runs modally and returns
// whether a position was chosen, the id in posId. The organisation subsystem
// installs it at start-up; without it the picker button stays disabled.
using TChoosePositionProc = std::function<bool(int& posId)>;
void SetChoosePositionProc(TChoosePositionProc proc);
