#include "createbase.h"

#include "MessageBox.h"
#include "setupstate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWizard>

TfmCreateBase::TfmCreateBase(const TSetupPaths& paths, TProcessRunner& runner, QWidget* parent)
    : TSetupPage("Создание базы данных СКУД Орвекс", parent, HeaderBand), paths_(paths), runner_(runner)
{
    GroupBox1 = new QGroupBox("Настройки приложений", this);
    auto* g = new QVBoxLayout(GroupBox1);
    // A password takes whatever is typed: a letter dropped unseen behind the
    // mask would make the administrator believe in a password that is not
    // the one set. Next refuses what the server cannot take, and says why.
    const auto password = [&](QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    const auto panel = [&]() {
        auto* p = new QFrame(GroupBox1);
        g->addWidget(p);
        return p;
    };
    Panel7 = panel();
    auto* f7 = new QFormLayout(Panel7);
    edHost = new QLineEdit("localhost", Panel7);
    f7->addRow("Хост сервера БД:", edHost);
    Panel6 = panel();
    auto* f6 = new QFormLayout(Panel6);
    edAdmin = password(Panel6);
    edAdmin1 = password(Panel6);
    f6->addRow("Пароль администратора БД", edAdmin);
    f6->addRow("Подтвердите пароль:", edAdmin1);
    Panel5 = panel();
    auto* f5 = new QFormLayout(Panel5);
    edOrvexPswd1 = password(Panel5);
    edOrvexPswd = password(Panel5);
    Label5 = new QLabel("Подтвердите пароль:", Panel5);
    f5->addRow("Пароль учетной записи СКД Орвекс", edOrvexPswd1);
    f5->addRow(Label5, edOrvexPswd);
    paListen = panel();
    auto* fl = new QFormLayout(paListen);
    cbListen = new QComboBox(paListen);
    cbListen->addItem("с любого адреса компьютера (для других рабочих мест)", QString());
    cbListen->addItem("только с этого компьютера (localhost)", QStringLiteral("localhost"));
    for (const QString& a : MachineAddresses())
        cbListen->addItem("только по адресу " + a, a);
    fl->addRow("Сервер БД принимает подключения:", cbListen);
    auto* paOperators = panel();
    auto* fo = new QFormLayout(paOperators);
    edOperators = new QLineEdit(InvokingAccount(), paOperators);
    fo->addRow("Пользователи Linux, работающие с программой:", edOperators);
    auto* hint = new QLabel("В паролях могут использоваться только латинские буквы и цифры!", GroupBox1);
    hint->setWordWrap(true);
    g->addWidget(hint);
    client->addWidget(GroupBox1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    client->addWidget(ProgressBar1);
    client->addStretch();
    // After this page the installation is done: there is no way back.
    setCommitPage(true);
}

void TfmCreateBase::ShowInstalled(const TInstalledSetup& installed)
{
    if (!installed.present())
        return;
    // The database there keeps its data: nothing is created.
    setTitle("Обновление СКУД Орвекс: база данных сохраняется");
    if (!installed.operators.isEmpty())
        edOperators->setText(installed.operators.join(", "));
    // The server goes on taking connections where it does now, unless the
    // operator chooses otherwise: an address that is no longer the
    // machine's (or written by hand) is offered as it stands.
    const QString& address = installed.serverAddress;
    int index = cbListen->findData(address);
    if (index < 0) {
        cbListen->addItem("только по адресу " + address, address);
        index = cbListen->count() - 1;
    }
    cbListen->setCurrentIndex(index);
}

void TfmCreateBase::initializePage()
{
    Panel6->setVisible(InstallDatabase);
    Label5->setVisible(InstallDatabase);
    edOrvexPswd->setVisible(InstallDatabase);
    Panel7->setVisible(!InstallDatabase);
    paListen->setVisible(InstallDatabase);
}

bool TfmCreateBase::isComplete() const { return !blocked_; }

bool TfmCreateBase::validatePage()
{
    if (InstallDatabase) {
        const QString error =
            TSetupEngine::CheckPasswords(edOrvexPswd1->text(), edOrvexPswd->text(), edAdmin->text(), edAdmin1->text());
        if (!error.isEmpty()) {
            ShowMessage(error, MessageKind::Warning);
            if (edOrvexPswd1->text().isEmpty() || edOrvexPswd->text() != edOrvexPswd1->text())
                edOrvexPswd->setFocus();
            else if (!edAdmin->text().isEmpty())
                edAdmin1->setFocus();
            return false;
        }
    }
    TSetupChoices choices = TSetupChoices::FromSetupState();
    choices.host = edHost->text();
    choices.serverAddress = cbListen->currentData().toString();
    choices.operators = edOperators->text().split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts);
    choices.adminPassword = edAdmin->text();
    choices.accountPassword = edOrvexPswd1->text();
    choices.accountPasswordChanged = passwordChanged_;
    TSetupEngine engine(paths_, runner_, choices);
    // The engine asks before it changes what every other workstation uses
    // (the account's password): an Enter after a typing mistake must not
    // agree.
    engine.setConfirm([](const QString& question) { return AskYesNo(question, {}, QMessageBox::No); });
    // What can be known before the machine is changed is said here, with
    // the page as it is: an account that is not there, a file the setup
    // lacks, a folder it cannot make.
    if (const TStepResult check = engine.CheckBeforeChanges(); !check.ok) {
        ShowMessage(check.message, MessageKind::Warning);
        if (choices.installWorkstation && !UnknownAccounts(choices.operators).isEmpty())
            edOperators->setFocus();
        for (QLineEdit* e : {edAdmin, edOrvexPswd1})
            if (!IsLatinPassword(e->text())) {
                e->setFocus();
                break;
            }
        return false;
    }
    SetupServerAddress = choices.serverAddress;
    SetupOperators = choices.operators;
    blocked_ = true;
    emit completeChanged();
    // The engine cannot be left half way: Back and Cancel wait for it.
    QAbstractButton* back = wizard() ? wizard()->button(QWizard::BackButton) : nullptr;
    QAbstractButton* cancel = wizard() ? wizard()->button(QWizard::CancelButton) : nullptr;
    const bool cancelWas = cancel && cancel->isEnabled();
    for (QAbstractButton* b : {back, cancel})
        if (b)
            b->setEnabled(false);
    const auto restoreButtons = [&] {
        if (cancel)
            cancel->setEnabled(cancelWas);
        // The wizard sets Back anew from the page's state.
        emit completeChanged();
    };
    ProgressBar1->setValue(0);
    const TStepResult r = engine.Run(DbServerReady, [this](int p) {
        ProgressBar1->setValue(p);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    passwordChanged_ = passwordChanged_ || engine.accountPasswordChanged();
    if (!r.ok) {
        // Nothing to tell after a No to the password question: the page is
        // as it was, at the password.
        if (r.message.isEmpty())
            edOrvexPswd1->setFocus();
        else
            ShowMessage(r.message, MessageKind::Error);
        blocked_ = !r.retryable;
        restoreButtons();
        return false;
    }
    // What could not be done but stops nothing is said, and the wizard goes on.
    for (const QString& warning : engine.Warnings())
        ShowMessage(warning, MessageKind::Warning);
    SetupSummary = engine.Summary();
    // Also for the installer's record, beyond the finish page.
    qInfo("orvex-setup: %s", qPrintable(SetupSummary));
    blocked_ = false;
    restoreButtons();
    return true;
}
