/*
 * Shows the operators' access profiles in a grid, with the operators who hold the selected one
 * beside it, and lets profiles be added, changed and deleted. One dataset feeds the grid; its row
 * changes and resets refill the side list by the current profile id. Changing and deleting first
 * check the operator's rights over that profile, and deletion checks them again inside its write
 * transaction. A global pointer keeps the one open window: the show function creates it when
 * needed and loads the list, and the destructor clears the pointer.
 */
#include "operprof.h"

#include "ed_operprof.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "opersave.h"
#include "saveruns.h"
#include "gridlayout.h"
#include "session.h"
#include "theme.h"

#include "DataGrid.h"
#include "MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TfmOperProf* fmOperProf = nullptr;

namespace {

// Restoring and keeping the grid layout must use the same section name, or the kept widths are not
// found again.
const QString OperProfGridSection = QStringLiteral("gr_operprof");

} // namespace

QString LevelDepText(const QString& letter)
{
    if (letter == "A")
        return "Полный";
    if (letter == "B")
        return "Уровень объекта";
    if (letter == "F")
        return "Уровень фирмы";
    if (letter == "D")
        return "Уровень подразделения";
    return {};
}

// The letters are not those of LevelDepText: "C" and "R" have a meaning only here, while "F" and
// "D" give an empty text.
QString LevelReaderText(const QString& letter)
{
    if (letter == "A")
        return "Полный";
    if (letter == "B")
        return "Уровень объекта";
    if (letter == "C")
        return "Уровень линии связи";
    if (letter == "R")
        return "Уровень считывателя";
    return {};
}

TfmOperProf::TfmOperProf(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmOperProf");
    setWindowTitle("Привилегии операторов");
    // Closing frees the window, so the next ShowOperProfForm builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    quBuild = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // Profiles 0 and 1 never reach the grid; 0 is also what deletion writes to the operators who
    // lose their profile. With "select *", "order by 2" sorts by the table's second column, so the
    // order of its columns matters.
    quBuild->setSelectSql("select * from oper_profiles where prof_id>1 order by 2");

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->addColumn("prof_name", "Наименование", 180);
    RzDBGrid1->addColumn("notes", "Примечание", 200);
    RzDBGrid1->addColumn("level_dep", "Доступ к Подразделениям", 150);
    RzDBGrid1->addColumn("level_reader", "Доступ к считывателям", 150);
    RzDBGrid1->setDataSet(quBuild);
    // The scope letters read as words.
    RzDBGrid1->setFieldText("level_dep", [](const QVariant& v) { return LevelDepText(v.toString()); });
    RzDBGrid1->setFieldText("level_reader", [](const QVariant& v) { return LevelReaderText(v.toString()); });
    ApplySelectedCellColors(RzDBGrid1);

    lbFirm = new QListWidget(this);
    lbFirm->setObjectName("lbFirm");
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel("Операторы", side));
    sideLayout->addWidget(lbFirm, 1);
    auto* split = new QSplitter(this);
    split->addWidget(RzDBGrid1);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    // Each button needs its flag of the profiles' own function, and besides
    // full scopes: only an operator who sees all people and all hardware
    // manages profiles.
    auto* tools = ListButtons(this, "Новый профиль...", "Изменить права профиля", "Удалить профиль",
                              [] { return MayManageProfiles(); });
    auto* main = new QVBoxLayout(this);
    main->addLayout(tools);
    main->addWidget(split, 1);

    ConnectGuarded(quBuild, &dbkit::DataSet::currentRowChanged, this, &TfmOperProf::FillOperators);
    ConnectGuarded(quBuild, &dbkit::DataSet::reset, this, &TfmOperProf::FillOperators);

    // Runs after the columns are added, because the layout restore works on the finished grid.
    FormCreate();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmOperProf::~TfmOperProf()
{
    // The pointer is cleared only if it still means this window, so another instance stored there
    // is kept.
    if (fmOperProf == this)
        fmOperProf = nullptr;
}

void TfmOperProf::FormCreate()
{
    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, OperProfGridSection);
}

void TfmOperProf::OpenList()
{
    quBuild->close();
    quBuild->open();
    FillOperators();
}

int TfmOperProf::CurrentProfId() const
{
    // 0 stands for "no current row"; the callers treat it as nothing to show or change.
    return quBuild->eof() ? 0 : quBuild->field("prof_id").toInt();
}

void TfmOperProf::FillOperators()
{
    // Cleared before the id is tested, so an empty grid leaves no names from the profile shown
    // before.
    lbFirm->clear();
    const int id = CurrentProfId();
    if (id <= 0)
        return;
    WalkQuery(DM->quTRead, "select o.oper_id, o.oper_name from opers o where prof_id=:prof_id  and deleted='N' order by 2",
              dbkit::Params({{"prof_id", id}}), [this](const dbkit::Query& q) { lbFirm->addItem(q.value(1).toString()); });
}

bool TfmOperProf::MayChangeProfile(int id)
{
    // Told before anything is asked or typed; the write judges again. A
    // profile beyond the operator's own rights is neither narrowed nor
    // deleted by him: its operators hold more than he does.
    return ActionGranted(ProfileWithinOperatorNow(DM->trRead, id, CurOperId));
}

void TfmOperProf::FormActivate()
{
    RunActivation(this, [this] { formActions->apply(); });
}

void TfmOperProf::bbAddClick()
{
    int id = 0;
    if (ShowNewOperProfForm(id)) {
        OpenList();
        // The list is loaded anew first, since the new profile's row can be located only once it
        // is in the dataset.
        quBuild->locate("prof_id", id);
    }
}

void TfmOperProf::bbEditClick()
{
    const int id = CurrentProfId();
    // Stops on an empty list (0) and on profile 1 before the rights are queried.
    if (id <= 1 || !MayChangeProfile(id))
        return;
    if (ShowEdOperProfForm(id)) {
        quBuild->reopen("prof_id");
        FillOperators();
    }
}

void TfmOperProf::bbDelClick()
{
    const int id = CurrentProfId();
    if (id <= 1 || !MayChangeProfile(id))
        return;
    if (!AskYesNo("Удалить профиль " + Quoted(quBuild->field("prof_name").toString()) + "?"))
        return;
    // One row is enough to know that the profile is in use. Operators marked as deleted do not
    // count, so a profile held only by them brings no second question.
    const bool used = !dbkit::selectValue(DM->IBDB, DM->trRead,
                                          "select first 1 oper_id from opers where deleted='N' and prof_id=:prof_id",
                                          dbkit::Params({{"prof_id", id}}))
                           .isNull();
    if (used && !AskYesNo("Профиль назначен операторам. В случае удаления профиля все они лишатся своих привилегий. "
                          "\r\n\r\n Выполнить удаление?"))
        return;
    // The statements share one transaction, and a refusal or an error leaves the block before the
    // commit. The id is captured by value, so the profile deleted is the one asked about even if
    // the current row moves.
    const bool done = RunSave(
        this,
        [id] {
            dbkit::TransactionGuard guard(DM->trWrite);
            // Judged again on the rows locked: the profile may have been
            // widened elsewhere while the questions were asked.
            if (!ProfileWithinOperatorLocked(DM->trWrite, id, CurOperId))
                throw TSaveRefusal(NoRightText);
            const dbkit::Params p = dbkit::Params({{"prof_id", id}});
            // The rows that refer to the profile go first and the profile itself last. The update
            // has no filter on deleted, so operators marked as deleted are set to 0 too.
            for (const char* sql : {"update opers set prof_id=0 where prof_id=:prof_id",
                                    "delete from oper_readers where prof_id=:prof_id",
                                    "delete from oper_dep where prof_id=:prof_id",
                                    "delete from oper_func where prof_id=:prof_id"})
                dbkit::execSql(DM->IBDB, DM->trWrite, QString::fromLatin1(sql), p);
            // Only this statement has its row count checked: the four before it may rightly touch
            // no rows, as with a profile nobody holds.
            ExpectRowsAffected(
                dbkit::execSql(DM->IBDB, DM->trWrite, "delete from oper_profiles where prof_id=:prof_id", p));
            guard.commit();
        },
        "Профиль не удален.");
    if (!done)
        return;
    OpenList();
}

void TfmOperProf::bbRefreshClick()
{
    quBuild->reopen("prof_id");
    FillOperators();
}

void TfmOperProf::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TfmOperProf::closeEvent(QCloseEvent* e)
{
    // The layout is read while the grid still has its open dataset, and before the close that
    // frees the window.
    KeepGridLayout(RzDBGrid1, OperProfGridSection);
    quBuild->close();
    QWidget::closeEvent(e);
}

void ShowOperProfForm()
{
    if (!fmOperProf)
        fmOperProf = new TfmOperProf;
    // Runs for a window already open as well, so showing it again also brings a fresh list.
    fmOperProf->OpenList();
    ShowAsMdiChild(fmOperProf);
}
