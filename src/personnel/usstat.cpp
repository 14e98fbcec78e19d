#include "usstat.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Transaction.h"
#include "ed_usstat.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmUsStat* fmUsStat = nullptr;

namespace {
const QString GridSection = QStringLiteral("gr_usstat");
}

int UserSignCount(int signId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(user_id) from users where sign=:sign",
                              dbkit::Params({{"sign", signId}}))
        .toInt();
}

void DeleteUserSign(int signId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"sign_id", signId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "update users set sign=0 where sign=:sign_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_signs where sign_id=:sign_id", p));
    guard.commit();
}

TfmUsStat::TfmUsStat(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("fmUsStat");
    setWindowTitle("Статусы пользователей");
    setWindowIcon(ThemeIcon("user-properties"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 460);

    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmUsStat");
    AddToolButtons(bar, formActions,
                   {{"bbAdd", "Новый статус", "document-new", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
                     Qt::Key_Insert},
                    {"bbEdit", "Изменить ", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", "Удалить статус", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
                     Qt::Key_Delete},
                    {"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { close(); }, &bbClose}});
    lay->addWidget(bar);

    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quPos = new dbkit::DataSet(DM->IBDB, *trRead, this);
    // The placeholder status 0 ("none") is not a status one could edit or
    // delete.
    quPos->setSelectSql("select * from user_signs where sign_id>0 order by sign_name");
    quPos->setRefreshSql("select * from user_signs where sign_id=:sign_id");
    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setColumns({{"sign_name", "Статус", 220}, {"note", "Примечание", 260}});
    RzDBGrid2->setDataSet(quPos);
    lay->addWidget(RzDBGrid2, 1);
    // The choose panel of the system's layout; this window never picks.
    paChiose = new QWidget(this);
    paChiose->setObjectName("paChiose");
    paChiose->hide();
    lay->addWidget(paChiose);
    connect(RzDBGrid2, &QAbstractItemView::doubleClicked, this, &QWidget::close);

    frxReport1 = std::make_unique<report::Report>();
    report::Page& page = frxReport1->addPage();
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, 450, 24).withText("Статусы пользователей").withFont("Arial", 14, true);
    title.addMemo("meDate")
        .at(450, 0, 250, 24)
        .withText("[Date] [Time]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 20);
    head.addMemo("csign_name").at(0, 0, 300, 20).withText("Наименование").withFrame(report::Frame::All);
    head.addMemo("cnote").at(300, 0, 400, 20).withText("Примечание").withFrame(report::Frame::All);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    data.addMemo("tsign_name").at(0, 0, 300, 18).withText("[sign_name]").withFrame(report::Frame::All);
    data.addMemo("tnote").at(300, 0, 400, 18).withText("[note]").withFrame(report::Frame::All);
    report::Band& sum = page.addBand(report::BandKind::ReportSummary, "ReportSummary1", 20);
    sum.addMemo("meSum").at(0, 0, 700, 20).withText("Всего статусов: [COUNT(MasterData1,0)]");
    report::Band& foot = page.addBand(report::BandKind::PageFooter, "PageFooter1", 20);
    foot.addMemo("mePage")
        .at(0, 0, 700, 20)
        .withText("стр. [<Page#>] из [TotalPages#]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);

    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, GridSection);
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmUsStat::~TfmUsStat()
{
    quPos->close();
    if (fmUsStat == this)
        fmUsStat = nullptr;
}

void TfmUsStat::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmUsStat::SetVisButtons() { formActions->apply(); }

int TfmUsStat::currentSignId() const
{
    return quPos->eof() ? 0 : quPos->field("sign_id").toInt();
}

void TfmUsStat::bbAddClick()
{
    if (ShowNewUsStatForm()) {
        quPos->close();
        quPos->open();
    }
}

void TfmUsStat::bbEditClick()
{
    const int id = currentSignId();
    if (id && ShowEdUsStatForm(id)) {
        quPos->close();
        quPos->open();
        quPos->locate("sign_id", id);
    }
}

void TfmUsStat::bbDelClick()
{
    const int id = currentSignId();
    if (!id)
        return;
    const QString name = quPos->field("sign_name").toString();
    if (!AskYesNo("Удалить статус?"))
        return;
    bool go = true;
    const bool done = RunSave(
        this,
        [&] {
            if (UserSignCount(id) > 0 && !AskYesNo("Статус используется у пользователей, все равно удалить? ")) {
                go = false;
                return;
            }
            DeleteUserSign(id);
        },
        "Не удается удалить статус.");
    if (!done || !go)
        return;
    AddOperLog(olDeleted, "Удаление статуса пользователя " + Quoted(name), WorkstationName);
    quPos->close();
    quPos->open();
}

void TfmUsStat::bbRefreshClick()
{
    const QVariant id = quPos->eof() ? QVariant() : quPos->field("sign_id");
    quPos->close();
    trRead->commit();
    quPos->open();
    if (id.isValid())
        quPos->locate("sign_id", id);
}

void TfmUsStat::bbPrintClick()
{
    TfmPreview* preview = EnsurePreviewForm();
    preview->frxDBDataset1.bindDataSet(quPos);
    ShowReportStandalone(*frxReport1, "Статусы пользователей");
    preview->frxDBDataset1.unbind();
}

void TfmUsStat::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid2, GridSection);
    quPos->close();
    QWidget::closeEvent(e);
}

void ShowUsStatForm()
{
    if (!fmUsStat)
        fmUsStat = new TfmUsStat;
    fmUsStat->paChiose->hide();
    if (!fmUsStat->quPos->isOpen())
        fmUsStat->quPos->open();
    ShowAsOwnWindow(fmUsStat);
}
