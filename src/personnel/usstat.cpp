/*
 * Browses the statuses a person can carry, and adds, edits, deletes and prints them. The
 * constructor describes the list to TRefListForm as statements, texts and callbacks, then lays out
 * the toolbar, the grid and the report around the dataset and grid it inherits. Deleting relies on
 * the two free functions: UserSignCount() decides whether a further question is needed, and
 * DeleteUserSign() clears the status from its holders before removing it. There is one shared
 * window, fmUsStat, created by ShowUsStatForm() and forgotten by the destructor.
 */
#include "usstat.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Transaction.h"
#include "ed_usstat.h"
#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QToolBar>
#include <QVBoxLayout>

TfmUsStat* fmUsStat = nullptr;

namespace {
const QString UsStatGridSection = QStringLiteral("gr_usstat");
}

// Counts every row of users with this status, visitors included, because the visitor column is not
// consulted. It reads through DM->trRead, not through the window's own transaction.
int UserSignCount(int signId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(user_id) from users where sign=:sign",
                              dbkit::Params({{"sign", signId}}))
        .toInt();
}

// The holders are moved to the placeholder status 0 first, so that no person refers to a status
// already gone. For a status carried by three people, three users rows change and then one
// user_signs row goes. The count of that last delete is checked before the commit.
void DeleteUserSign(int signId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"sign_id", signId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "update users set sign=0 where sign=:sign_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_signs where sign_id=:sign_id", p));
    guard.commit();
}

// quPos and RzDBGrid2 are second names for the base's quExec and RzDBGrid1, copied right after the
// base constructor ends, so the base must have created both by then. The designated initialisers
// have to follow the order in which the members are declared.
TfmUsStat::TfmUsStat(QWidget* parent)
    // The placeholder status 0 ("none") is not a status one could edit or
    // delete.
    : TRefListForm({.formName = "fmUsStat",
                    .caption = "Статусы пользователей",
                    .key = "sign_id",
                    .nameField = "sign_name",
                    .selectSql = "select * from user_signs where sign_id>0 order by sign_name",
                    .refreshSql = "select * from user_signs where sign_id=:sign_id",
                    .gridSection = UsStatGridSection,
                    .add = [](int&) { return ShowNewUsStatForm(); },
                    .edit = [](int id) { return id > 0 && ShowEdUsStatForm(id); },
                    .deleteAsk = [](const QString&) { return QStringLiteral("Удалить статус?"); },
                    .deleteEffects = {{"select count(*) from users where sign=:id",
                                       "Статус назначен %1 сотруднику: у него он будет очищен.",
                                       "Статус назначен %1 сотрудникам: у них он будет очищен.",
                                       "Статус назначен %1 сотрудникам: у них он будет очищен."}},
                    .deleteConfirm =
                        [](int id) {
                            // With no holders the test stops here and no question is asked.
                            return UserSignCount(id) <= 0 ||
                                   AskYesNo("Статус используется у пользователей, все равно удалить? ");
                        },
                    .remove = DeleteUserSign,
                    .deleteHeadline = "Не удается удалить статус.",
                    .deleteLog =
                        [](int, const QString& name) { return "Удаление статуса пользователя " + Quoted(name); }},
                   parent)
{
    // Makes it a window of its own even when a parent is passed in.
    setWindowFlag(Qt::Window);
    setWindowIcon(ThemeIcon("user-properties"));
    resize(560, 460);

    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginEditFirstButtons(bar, "Новый статус", "Изменить ", "Удалить статус");
    // Created before the print button, which is handed the bare pointer; the window stays the
    // owner.
    frxReport1 = std::make_unique<report::Report>();
    printButton(bar, frxReport1.get(), "Статусы пользователей");
    closeButton(bar);
    lay->addWidget(bar);

    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setColumns({{"sign_name", "Статус", 220}, {"note", "Примечание", 260}});
    lay->addWidget(RzDBGrid2, 1);
    // The choose panel of the system's layout; this window never picks.
    paChiose = new QWidget(this);
    paChiose->setObjectName("paChiose");
    paChiose->hide();
    lay->addWidget(paChiose);
    connect(RzDBGrid2, &QAbstractItemView::doubleClicked, this, &QWidget::close);

    // The bands are laid out 700 units wide: 450+250 in the title, 300+400 in the column header
    // and the data. Moving a column border means changing both the header and the data band, or
    // the frames no longer line up.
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
    // The bracketed names are fields of the list's select; a column renamed there has to be
    // renamed here.
    data.addMemo("tsign_name").at(0, 0, 300, 18).withText("[sign_name]").withFrame(report::Frame::All);
    data.addMemo("tnote").at(300, 0, 400, 18).withText("[note]").withFrame(report::Frame::All);
    // COUNT refers to the data band by its name, so "MasterData1" must be the same in both places.
    report::Band& sum = page.addBand(report::BandKind::ReportSummary, "ReportSummary1", 20);
    sum.addMemo("meSum").at(0, 0, 700, 20).withText("Всего статусов: [COUNT(MasterData1,0)]");
    report::Band& foot = page.addBand(report::BandKind::PageFooter, "PageFooter1", 20);
    foot.addMemo("mePage")
        .at(0, 0, 700, 20)
        .withText("стр. [<Page#>] из [TotalPages#]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);

    // The double click closes the window (above); Enter edits nothing.
    finishCreate(false);
}

// The comparison keeps a second instance from clearing the pointer to the shared one.
TfmUsStat::~TfmUsStat()
{
    quPos->close();
    if (fmUsStat == this)
        fmUsStat = nullptr;
}

void TfmUsStat::SetVisButtons() { formActions->apply(); }

// 0 means no current row. It cannot be confused with a status, because the list selects only ids
// above 0.
int TfmUsStat::currentSignId() const
{
    return quPos->eof() ? 0 : quPos->field("sign_id").toInt();
}

void TfmUsStat::bbCloseClick() { close(); }

// An existing window is reused, and its list is opened only if it was closed; a list still open is
// shown as it stands, without reading it again.
void ShowUsStatForm()
{
    if (!fmUsStat)
        fmUsStat = new TfmUsStat;
    fmUsStat->paChiose->hide();
    if (!fmUsStat->quPos->isOpen())
        fmUsStat->quPos->open();
    ShowAsOwnWindow(fmUsStat);
}
