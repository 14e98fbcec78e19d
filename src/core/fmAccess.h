#pragma once

#include <QDialog>

class IniFile;
class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;

// The login dialog: connects the workstation with the parameters of
// settings.ini, checks the operator against opers and opens his session.
class TfrmAccess : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAccess(QWidget* parent = nullptr);
    ~TfrmAccess() override;

    // User panel "Параметры пользователя:".
    QLineEdit* edUsLogin = nullptr;
    QLineEdit* edUsPswd = nullptr;
    QCheckBox* chbPswd = nullptr;
    // Connection panel "Параметры подключения:", hidden when the dialog opens.
    QFrame* RzPanel2 = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QLineEdit* edBase = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPasswd = nullptr;
    QPushButton* RzButton1 = nullptr;
    // Bottom.
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QCheckBox* RzCheckBox1 = nullptr;

    bool LoggedIn = false;

    // Fills the fields from settings.ini (passwords unscrambled).
    void FillFromSettings();

    void BitBtn1Click();
    void BitBtn3Click();
    void RzCheckBox1Click();
    void RzButton1Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    // The [access] keys of settings.ini, as the fields give them; false when
    // the file cannot be written.
    bool WriteAccessSettings(IniFile& ini) const;
    // Connection keys of a sibling program's settings file.
    bool WriteSiblingSettings(IniFile& ini, const QString& section, bool withServer) const;
    // After the connection: the operator look-up and the session; false with
    // the reason shown when he may not log in.
    bool OpenSession();
    void ResetSession();
};

extern TfrmAccess* frmAccess;

// Shows the login dialog modally (created on first use, kept for the run) and
// returns whether an operator logged in. False also for "Выход", the close
// box and a settings.ini that cannot be written: the caller then ends the
// program.
bool ShowLoginDialog();

// The message for a failed connection, told apart by the server's text. A
// server that cannot be reached is named (host and port) when there is one.
QString ConnectErrorText(const QString& serverMessage, const QString& host = {}, int port = 0);
