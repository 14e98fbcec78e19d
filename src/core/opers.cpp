/*
 * Shows the operators that are not marked deleted and lets them be added, edited and deleted. The
 * constructor builds the query, the grid and the buttons, and FormCreate then opens the list in
 * the shared read transaction. Edit and delete take the current row and check it against the
 * rights of the operator logged in before going further; the writing itself is left to the editor
 * and to DeleteOper, after which the rows are read again. fmOpers holds the one open window:
 * ShowOpersForm fills it and the destructor empties it.
 */
#include "opers.h"

#include "ed_oper.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "saveruns.h"
#include "gridlayout.h"
#include "operlog.h"
#include "opersave.h"
#include "rights.h"
#include "session.h"
#include "theme.h"

#include "DataGrid.h"
#include "MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfmOpers* fmOpers = nullptr;

namespace {
const QString OpersGridSection = QStringLiteral("gr_opers");
}

TfmOpers::TfmOpers(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmOpers");
    setWindowTitle("Операторы");
    setAttribute(Qt::WA_DeleteOnClose);

    quUsers = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // The left joins keep an operator in the list when he has no employee, position or profile.
    // Only ids above 0 are read, so CurrentOperId can use 0 for "no row".
    quUsers->setSelectSql(
        "select o.oper_id oper_id, o.oper_name, o.pos_id, o.prof_id, o.login, o.user_id, "
        "u.user_fam||' '||u.user_name||' '||u.user_sname user_name, p.pos_name, pr.prof_name "
        "from opers o left join users u on o.user_id=u.user_id "
        "left join positions p on o.pos_id=p.pos_id "
        "left join oper_profiles pr on o.prof_id=pr.prof_id "
        "where o.oper_id>0 and deleted<>'Y' order by oper_name");

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->addColumn("oper_name", "Оператор", 160);
    RzDBGrid1->addColumn("user_name", "Имя пользователя СКУД", 200);
    RzDBGrid1->addColumn("pos_name", "Должность", 140);
    RzDBGrid1->addColumn("prof_name", "Привилегии доступа", 140);
    RzDBGrid1->addColumn("login", "Логин", 100);
    RzDBGrid1->setDataSet(quUsers);
    ApplySelectedCellColors(RzDBGrid1);

    auto* tools = ListButtons(this, "Новый оператор...", "Изменить", "Удалить оператора");
    auto* main = new QVBoxLayout(this);
    main->addLayout(tools);
    main->addWidget(RzDBGrid1, 1);

    ConnectGuarded(RzDBGrid1, &QAbstractItemView::doubleClicked, this, &TfmOpers::RzDBGrid1DblClick);

    FormCreate();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmOpers::~TfmOpers()
{
    // Closing frees the window (WA_DeleteOnClose), so the pointer must be emptied here; otherwise
    // the next ShowOpersForm would show a freed window.
    if (fmOpers == this)
        fmOpers = nullptr;
}

void TfmOpers::FormCreate()
{
    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, OpersGridSection);
    OpenList();
}

void TfmOpers::OpenList()
{
    quUsers->close();
    quUsers->open();
}

int TfmOpers::CurrentOperId() const
{
    return quUsers->eof() ? 0 : quUsers->field("oper_id").toInt();
}

void TfmOpers::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmOpers::SetVisButtons()
{
    formActions->apply();
}

void TfmOpers::bbAddClick()
{
    if (ShowNewOperForm())
        OpenList();
}

void TfmOpers::bbEditClick()
{
    const int id = CurrentOperId();
    if (id <= 0)
        return;
    // Account 1 is open to its own holder alone: operator 5 on row 1 stops here, operator 1 goes
    // on.
    if (id == 1 && CurOperId != 1) {
        ShowMessage("Только администратор СКУД может изменять свою учетную запись!", MessageKind::Warning);
        return;
    }
    // Told before anything is typed; the editor's save asks again.
    if (!ActionGranted(OperatorWithinOperator(DM->trRead, id, CurOperId)))
        return;
    if (ShowEdOperForm(id))
        quUsers->reopen("oper_id");
}

void TfmOpers::bbDelClick()
{
    const int id = CurrentOperId();
    if (id <= 0)
        return;
    // The account goes for good as far as the operator can see (no window
    // brings it back), so he is asked first and the deletion is logged.
    const QString name = quUsers->field("oper_name").toString();
    // The refusal is read in trRead before the question is put. DeleteOper judges again in its own
    // write transaction, because rights may change while the question stands open.
    const bool done = DeleteUnlessRefused(
        this,
        [id] { return OperDeleteRefusal(DM->trRead, id, CurOperId); },
        "Удалить оператора " + Quoted(name) + "?", [id] { DeleteOper(id, CurOperId); }, "Оператор не удален.",
        "Удаление оператора " + Quoted(name));
    if (done)
        OpenList();
}

void TfmOpers::bbRefreshClick()
{
    quUsers->reopen("oper_id");
}

void TfmOpers::RzDBGrid1DblClick()
{
    quUsers->reopen("oper_id");
}

void TfmOpers::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TfmOpers::closeEvent(QCloseEvent* e)
{
    // The layout has to be kept now, while the grid still exists; the window is freed once it has
    // closed.
    KeepGridLayout(RzDBGrid1, OpersGridSection);
    quUsers->close();
    QWidget::closeEvent(e);
}

void ShowOpersForm()
{
    if (!fmOpers)
        fmOpers = new TfmOpers;
    // Each call is logged, also one that only brings an open list to the front.
    AddOperLog(olAction, "Просмотр справочника операторов", WorkstationName);
    ShowAsMdiChild(fmOpers);
}
