/*
 * Lists the access profiles in an upper grid and shows the rights of the current one read-only
 * below it; printing, deleting and opening the profile editor start here too. The current row of
 * quProf drives the window: its change and reset signals run ReloadRights, which gives quAccess a
 * new statement for that profile. Both datasets read through trProf. The editor works on quProf's
 * own cached rows, so after a save the list is read again and put back on the saved profile.
 * Printing takes its rows from the rights grid through a small adapter, so paper and screen show
 * the same selection.
 */
#include "fmProf.h"

#include "DataGrid.h"
#include "DataLink.h"
#include "DataSet.h"
#include "Engine.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Transaction.h"
#include "fmDM.h"
#include "fmEdProf.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "globalex.h"
#include "gridlayout.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "operlog.h"
#include "profilelogic.h"
#include "rights.h"
#include "rightsgrid.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmProf* frmProf = nullptr;

namespace {

// The rows the rights grid shows, with the texts it draws: a "*" for each
// right that is set.
class ShownRightsSource : public report::DataSource {
public:
    // Takes the numbers of the shown rows once, at construction. If the dataset has rows 0, 1 and
    // 2 and the filter hides row 1, rows_ holds 0 and 2, and report row 1 reads dataset row 2. A
    // grid without a dataset gives an empty report.
    explicit ShownRightsSource(const TRightsGrid* grid) : grid_(grid)
    {
        const dbkit::DataSet* ds = grid->dataSet();
        for (int r = 0; ds && r < ds->rowCount(); ++r)
            if (grid->rowShown(r))
                rows_.push_back(r);
    }
    int rowCount() const override { return int(rows_.size()); }
    // The lookup is lowered, so names in fields() must be in lower case to be found; an unknown
    // name gives -1.
    int fieldIndex(const QString& name) const override { return int(fields().indexOf(name.toLower())); }
    QVariant value(int row, int field) const override { return text(row, field); }
    QString text(int row, int field) const override
    {
        const dbkit::DataSet* ds = grid_->dataSet();
        const int r = rows_.at(size_t(row));
        // An index outside the list gives an empty name here, while a row outside rows_ throws at
        // the line above.
        const QString f = fields().value(field);
        if (f == "begin_exec")
            return BeginExecText(ds->value(r, "begin_exec"), ds->value(r, "exec_id").toInt(), grid_->layout());
        // The cells are worked out from the whole row under the grid's layout, so they agree with
        // what the operator sees. A value of "1" prints as "*" and any other value as blank,
        // except the zone name, which prints as it is.
        if (IsRightsCellField(f)) {
            const TRightsCells c = CalcRightsCells(grid_->valuesOf(r), grid_->layout());
            const QString v = RightsCellValue(c, f).toString();
            return f == "zone_name" ? v : (v == "1" ? QString("*") : QString());
        }
        // "N" prints as an empty cell; other values print as stored.
        if (f == "apb_flag") {
            const QString apb = ds->value(r, "apb_flag").toString();
            return apb == "N" ? QString() : apb;
        }
        return report::displayText(ds->value(r, f));
    }

private:
    static const QStringList& fields()
    {
        // The position in this list is the field index that fieldIndex returns and text takes. It
        // holds more fields than the report template prints.
        static const QStringList f{"ctrl_name", "description", "zone_name", "r1",        "r2",
                                   "r3",        "apb_flag",    "r4",        "r5",        "mask_name",
                                   "begin_exec"};
        return f;
    }
    // Not owned: the grid and its dataset must stay in place while the source is bound.
    const TRightsGrid* grid_;
    std::vector<int> rows_;
};


} // namespace

// Builds the window in dependency order: the transaction before the datasets that read through it,
// the datasets before the grids, and the signal connections before quProf opens, so that
// ReloadRights misses nothing the opening signals.
TfrmProf::TfrmProf(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmProf");
    setWindowTitle("Профили доступа");
    // Closing frees the window, and the destructor then clears frmProf, so the next ShowProfForm
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "frmProf");
    // Each row ties a button to its handler, to the member that points to it and to the function
    // right it needs; {} asks for no right.
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Новый профиль доступа", "document-new", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
          Qt::Key_Insert},
         {"tbClone", "Копировать профиль", "edit-copy", TFuncFlag::Update, [this] { tbCloneClick(); }, &tbClone},
         {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить профиль", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    trProf = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quProf = new dbkit::DataSet(DM->IBDB, *trProf, this);
    // Only positive numbers are listed, which leaves 0 free to mean "no profile" in
    // currentProfileId.
    quProf->setSelectSql("select p.profile_id, p.profile_name, p.notes, p.date_record, p.oper_id from profiles p "
                         "where p.profile_id>0 order by profile_name");
    // What the editor changes stays in this dataset until its save, and is then written through
    // DM->trWrite instead of the reading transaction.
    quProf->setCachedUpdates(true);
    quProf->setUpdateTransaction(&DM->trWrite);
    quAccess = new dbkit::DataSet(DM->IBDB, *trProf, this);

    splitter = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(splitter);
    auto* upLay = new QVBoxLayout(upper);
    upLay->setContentsMargins(0, 0, 0, 0);
    upLay->addWidget(new QLabel("Список профилей доступа", upper));
    RzDBGrid1 = new DataGrid(upper);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns({{"PROFILE_NAME", "Наименование", 250}, {"NOTES", "Примечание", 250}});
    RzDBGrid1->setDataSet(quProf);
    upLay->addWidget(RzDBGrid1);
    RzSizePanel2 = new QWidget(splitter);
    RzSizePanel2->setObjectName("RzSizePanel2");
    auto* lowLay = new QVBoxLayout(RzSizePanel2);
    lowLay->setContentsMargins(0, 0, 0, 0);
    lowLay->addWidget(new QLabel("Доступ", RzSizePanel2));
    rights = new TRightsGrid(TRightsLayout::ZoneRow, TRightsGrid::Mode::ReadOnly, RzSizePanel2);
    lowLay->addWidget(rights);
    splitter->addWidget(upper);
    splitter->addWidget(RzSizePanel2);
    lay->addWidget(splitter, 1);
    const int panel = DM->rzView.readInteger("prof", "panel", 250);
    // The saved height belongs to the lower panel and the upper one gets the rest of 600, but at
    // least 100: a panel of 250 leaves 350 above, while a panel of 550 would leave 50 and gets
    // 100.
    splitter->setSizes({std::max(100, 600 - panel), panel});
    resize(700, 600);

    // A double click or Enter on a profile edits it, under the edit right.
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    ConnectGuarded(quProf, &dbkit::DataSet::currentRowChanged, this, &TfrmProf::ReloadRights);
    ConnectGuarded(quProf, &dbkit::DataSet::reset, this, &TfrmProf::ReloadRights);

    frxReport2 = std::make_unique<report::Report>();
    report::Page& page = frxReport2->addPage();
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("laProf").at(0, 0, 560, 24).withFont("Arial", 12, true);
    title.addMemo("meDate").at(560, 0, 140, 24).withText("[Date]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    struct Col {
        const char* field;
        const char* caption;
        int width;
    };
    static const Col cols[] = {{"ctrl_name", "Контроллер", 130}, {"description", "Считыватель", 130},
                               {"zone_name", "Зона", 60},        {"r1", "Доступ", 50},
                               {"r2", "Охрана", 50},             {"r3", "Снятие с охр", 50},
                               {"apb_flag", "Двойной проход", 60}, {"mask_name", "График", 120}};
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    // x is the left edge of the next column, shared by heading and data cell so that they line up:
    // 0, 130, 260, 320 and so on, ending at 650 within the 700 of the title band.
    int x = 0;
    for (const Col& c : cols) {
        const QString f = c.field;
        // Among these columns the test on "r" matches r1, r2 and r3. A new field whose name starts
        // with "r" would be centred as well.
        const bool mark = f.startsWith('r') || f == "apb_flag";
        head.addMemo("c" + f).at(x, 0, c.width, 30).withText(c.caption).withFrame(report::Frame::All);
        // The name in brackets must be one that ShownRightsSource lists in fields(), as the rows
        // come from there.
        data.addMemo("t" + f)
            .at(x, 0, c.width, 18)
            .withText("[" + f + "]")
            .withFrame(report::Frame::All)
            .withAlign(mark ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        x += c.width;
    }

    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    rights->gridAccess->measureTitles();
    // Only the upper grid gets its saved layout here; the rights grid gets its own in
    // restoreLayouts, on activation.
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, "gr_prof");
    else {
        RzDBGrid1->fitColumns();
        rights->gridAccess->fitColumns();
    }
    quProf->open();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfrmProf::~TfrmProf()
{
    // Clears the global only if it still points to this window, so another instance would keep its
    // pointer.
    if (frmProf == this)
        frmProf = nullptr;
}

// Returns 0 for a closed list, an empty one or a row without a number; callers treat 0 as "nothing
// to act on".
int TfrmProf::currentProfileId() const
{
    if (!quProf->isOpen() || quProf->eof() || quProf->field("profile_id").isNull())
        return 0;
    return quProf->field("profile_id").toInt();
}

// Shows the rights of the current profile. The number is part of the statement, so quAccess is
// closed and given new SQL for each profile. Without a profile the grid is detached before its
// dataset closes.
void TfrmProf::ReloadRights()
{
    const int id = currentProfileId();
    if (!id) {
        rights->setDataSet(nullptr);
        quAccess->close();
        return;
    }
    // The bulk bracket spans the closing, the reading and the attaching, so the grid takes the new
    // rows as one change.
    rights->beginBulk();
    quAccess->close();
    quAccess->setSelectSql(ProfileRightsFuncSql(id));
    quAccess->open();
    rights->setDataSet(quAccess);
    rights->endBulk();
}

void TfrmProf::SetVisButtons()
{
    formActions->apply();
}

void TfrmProf::restoreLayouts()
{
    // With RestoreGrids off this returns before the rights filter is applied too.
    if (!RestoreGrids)
        return;
    RestoreGridLayout(RzDBGrid1, "gr_prof");
    RestoreGridLayout(rights->gridAccess, "gr_profacc");
    rights->ApplyRightsFilter();
}

void TfrmProf::FormActivate()
{
    RunActivation(this, [this] {
        SetVisButtons();
        restoreLayouts();
    });
}

void TfrmProf::bbRefreshClick() { quProf->reopen("profile_id"); }

// Runs one of the three editor entries and shows its result. The id goes in by reference, so the
// list is placed on whatever number the editor leaves there; a new profile starts from 0.
bool TfrmProf::editProfile(bool (*show)(dbkit::DataSet*, QWidget*, int&), int id)
{
    if (!show(quProf, this, id))
        return false;
    quProf->close();
    quProf->open();
    quProf->locate("profile_id", id);
    // Called directly because the same profile may be current again with other rights, and a move
    // to the same row need not signal a change.
    ReloadRights();
    return true;
}

void TfrmProf::bbAddClick() { editProfile(&ShowNewProfForm, 0); }

void TfrmProf::tbCloneClick()
{
    if (const int id = currentProfileId())
        editProfile(&ShowCloneProfForm, id);
}

void TfrmProf::bbEditClick()
{
    if (const int id = currentProfileId())
        editProfile(&ShowEdProfForm, id);
}

void TfrmProf::bbDelClick()
{
    const int id = currentProfileId();
    if (!id)
        return;
    // The profile's trigger takes it from the departments that default to
    // it and takes its tokens' rights away.
    static const TDeleteEffects effects{
        {"select count(*) from departments where profile_id=:id",
         "Профиль назначен по умолчанию %1 подразделению: у него он будет очищен.",
         "Профиль назначен по умолчанию %1 подразделениям: у них он будет очищен.",
         "Профиль назначен по умолчанию %1 подразделениям: у них он будет очищен."},
        {"select count(*) from tokens where profile_id=:id and token_id>0",
         "Профиль назначен %1 жетону: его права доступа будут сняты.",
         "Профиль назначен %1 жетонам: их права доступа будут сняты.",
         "Профиль назначен %1 жетонам: их права доступа будут сняты."}};
    // The effect texts come in the three Russian plural forms, as for 1, 2 and 5, with %1 as the
    // count.
    if (!AskDelete(this, "Удалить профиль доступа?", id, effects, "Не удается удалить профиль доступа."))
        return;
    // Tells a refusal from a deletion: when the operator answers no, the step below returns
    // normally without deleting, and the result of RunSave alone would look like success.
    bool asked = true;
    const bool done = RunSave(
        this,
        [&] {
            // The tokens are counted again at the moment of deletion, after the first question has
            // been answered.
            if (ProfileTokenCount(id) > 0 &&
                !AskYesNo("Профиль доступа используется у пользователей, все равно удалить? ")) {
                asked = false;
                return;
            }
            DeleteProfile(id);
        },
        "Не удается удалить профиль доступа.");
    if (!done || !asked)
        return;
    quProf->close();
    quProf->open();
}

void TfrmProf::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    rights->gridAccess->fitColumns();
}

void TfrmProf::bbPrintClick()
{
    const int id = currentProfileId();
    if (!id)
        return;
    frxReport2->findMemo("laProf")->text = "профиль доступа: " + quProf->field("profile_name").toString();
    TfmPreview* preview = EnsurePreviewForm();
    // The preview form's dataset is lent the shown rows for this one report and released after it,
    // since the source points into this window's grid.
    preview->frxDBDataset1.bind(std::make_unique<ShownRightsSource>(rights));
    ShowReportStandalone(*frxReport2, "Профиль доступа");
    preview->frxDBDataset1.unbind();
}

void TfrmProf::bbCloseClick() { CloseMdiChild(this); }

void TfrmProf::closeEvent(QCloseEvent* e)
{
    try {
        SaveGridLayout(RzDBGrid1, "gr_prof");
        SaveGridLayout(rights->gridAccess, "gr_profacc");
    } catch (const dbkit::DbError&) {
        // A layout that cannot be saved must not keep the window open.
    }
    // The constructor reads this height back to divide the splitter.
    DM->rzView.writeInteger("prof", "panel", RzSizePanel2->height());
    // The grid lets go of quAccess before it closes. If closing quProf signals a reset,
    // ReloadRights finds no current profile and merely detaches again.
    rights->setDataSet(nullptr);
    quAccess->close();
    quProf->close();
    QWidget::closeEvent(e);
}

// Keeps to one window: an open one is brought up again instead of a second being built.
void ShowProfForm()
{
    if (!frmProf)
        frmProf = new TfrmProf;
    ShowAsMdiChild(frmProf);
}
