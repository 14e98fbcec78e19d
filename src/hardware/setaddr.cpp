#include "setaddr.h"

#include "Icons.h"
#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "mdi.h"
#include "theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmSetAddr* fmSetAddr = nullptr;

namespace {

// Whether the dialog is waiting for its command right now. A later
// "addr_finished", with the dialog closed, must not change the result the
// save has already acted upon.
bool waitingForAddress = false;

} // namespace

TfmSetAddr::TfmSetAddr(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmSetAddr");
    setWindowTitle("Установка сетевого адреса");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* lay = new QVBoxLayout(this);
    RzLabel1 = new QLabel("Включен режим установки сетевого адреса.", this);
    RzLabel2 = new QLabel("Нажмите кнопку \"MODE\" на контроллере.", this);
    RzLabel3 = new QLabel("Система самостоятельно выйдет из этого режима после успешной установки.", this);
    RzLabel1->setObjectName("RzLabel1");
    RzLabel2->setObjectName("RzLabel2");
    RzLabel3->setObjectName("RzLabel3");
    for (QLabel* l : {RzLabel1, RzLabel2, RzLabel3}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        lay->addWidget(l);
    }
    lay->addSpacing(12);
    RzBitBtn1 = new QPushButton(ThemeIcon("process-stop"), "Для принудительного выхода из режима нажмите сюда", this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn1->setAutoDefault(false);
    lay->addWidget(RzBitBtn1);
    ConnectGuarded(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });

    resize(500, 160);
    ApplyTheme(this);
}

TfmSetAddr::~TfmSetAddr()
{
    if (fmSetAddr == this) {
        fmSetAddr = nullptr;
        waitingForAddress = false;
    }
}

void TfmSetAddr::CheckCommandState()
{
    if (!waitingForAddress)
        return;
    dbkit::Query quState(DM->IBDB, DM->trRead);
    quState.setSql("select flag from control_commands where command_id=:command_id");
    quState.setParam("command_id", CommandId);
    quState.open();
    const QString flag = quState.eof() ? QString() : quState.value("flag").toString().trimmed().toUpper();
    quState.close();
    if (flag == QLatin1String("X"))
        finish(sarSet);
    else if (flag == QLatin1String("E"))
        finish(sarTaken);
    else if (flag == QLatin1String("F"))
        finish(sarBadAnswer);
}

void TfmSetAddr::RzBitBtn1Click()
{
    // Only a command still waiting becomes the exit command: one the hardware
    // server has already answered keeps its code, and its answer counts.
    qint64 rows = 0;
    const bool ok = RunSave(this, [&] {
        dbkit::TransactionGuard guard(DM->trWrite);
        rows = dbkit::execSql(DM->IBDB, DM->trWrite,
                              "update control_commands set command_code=602 where command_id=:command_id and flag "
                              "in ('Y', 'T')",
                              dbkit::Params({{"command_id", CommandId}}));
        guard.commit();
    });
    if (!ok)
        return; // the row is held by the hardware server: its answer is near, the operator may press again
    if (rows == 0) {
        CheckCommandState();
        if (!waitingForAddress)
            return;
    }
    finish(sarForcedExit);
}

void TfmSetAddr::reject()
{
}

void TfmSetAddr::finish(int result)
{
    Result = result;
    waitingForAddress = false;
    done(QDialog::Accepted);
}

int ShowSetAddrDialog(int commandId)
{
    if (!fmSetAddr)
        fmSetAddr = new TfmSetAddr(fmMDI);
    fmSetAddr->CommandId = commandId;
    fmSetAddr->Result = sarNoOutcome;
    waitingForAddress = true;
    // The answer may have come before the dialog could listen for it.
    fmSetAddr->CheckCommandState();
    if (waitingForAddress)
        RunModal(fmSetAddr);
    waitingForAddress = false;
    return fmSetAddr ? fmSetAddr->Result : sarNoOutcome;
}
