/*
 * Lists one employee's stored versions in a grid beside a photo pane. Picking a user, pressing
 * refresh and opening through ShowArcUsersForm all end in RefreshHistory, which takes the employee
 * from UserId and, if the box is ticked, a period from the four fields. UserHistoryQuery turns
 * these into SQL text with matching parameters, and quHistory is reopened with them. Grid and
 * photo view share that dataset, so UserId has to be set before a refresh. The photo width is read
 * in the constructor and written back in closeEvent.
 */
#include "arc_users.h"

#include "fmDM.h"
#include "actionbuttons.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "PeriodFields.h"
#include "SplitPane.h"
#include "TimeEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmArcUsers* fmArcUsers = nullptr;

namespace {

// RestoreGridLayout and KeepGridLayout must get the same section name, or a saved layout is not
// found again.
const QString ArcUsersGridSection = QStringLiteral("gr_arcuserdet");

// The version of a firm, department or position (`table` with key `key`)
// that stood when the employee version u was written.
QString asItStood(const QString& table, const QString& alias, const QString& key)
{
    // Example: a firm has versions of 1 March and 1 May, and the employee version is of 10 April.
    // The inner select gives 1 March, so that firm row is joined. With no earlier version max() is
    // null, the comparison fails and the left join leaves the columns empty. The three arguments
    // become part of the SQL text, so they must be fixed names, not input.
    return " left join " + table + " " + alias + " on u." + key + "=" + alias + "." + key + " and " + alias +
           ".date_record=(select max(t1.date_record) from " + table + " t1 where t1.date_record<=u.date_record and u." +
           key + "=t1." + key + ") ";
}

} // namespace

TUserHistoryQuery UserHistoryQuery(int userId, bool withPeriod, const QDateTime& from, const QDateTime& to)
{
    TUserHistoryQuery q;
    // Operator, status and picture are joined by id alone, without a date: unlike firm, department
    // and position, they show what those tables hold now.
    q.sql = "select u.user_id_num, u.user_id, u.user_name, u.user_sname, u.user_fam, u.user_birthdate, u.passport, "
            "u.phone, u.address, f.firm_name, d.dep_name, u.sex, u.first_date, u.email, p.pos_name, u.notes, "
            "u.tabnum, u.photo_id, u.date_record, o.oper_name, s.sign_name, ph.photo from users_h u " +
            asItStood("firms_h", "f", "firm_id") + asItStood("departments_h", "d", "dep_id") +
            asItStood("positions_h", "p", "pos_id") +
            " left join opers o on u.oper_id=o.oper_id left join user_signs s on u.sign=s.sign_id "
            "left join photoes ph on u.photo_id=ph.photo_id where u.user_id=:user_id";
    q.params.set("user_id", userId);
    // The end is excluded, so neighbouring periods share no version: 1 May 00:00 to 2 May 00:00
    // takes all of 1 May, but not a version written at midnight on 2 May. The two parameters are
    // set only when the text names them.
    if (withPeriod) {
        q.sql += " and u.date_record>=:date_from and u.date_record<:date_to";
        q.params.set("date_from", from);
        q.params.set("date_to", to);
    }
    // The where clause leaves one user_id, so the order is by date, and versions of the same
    // moment follow user_id_num.
    q.sql += " order by u.user_id, u.date_record, u.user_id_num";
    return q;
}

TfmArcUsers::TfmArcUsers(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmArcUsers");
    setWindowTitle("История изменений");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmArcUsers");
    const auto nothing = [] {};
    // The last entry of a row is the member that receives the button, the first is its name. The
    // loop below looks actions up by these names, so renaming one means changing both places.
    AddToolButtons(toolBar, formActions,
                   {{"bbRefresh", "Обновить окно", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"RzToolButton1", "Восстановить сотрудника из архива", "edit-undo", {}, nothing, &RzToolButton1},
                    {"RzToolButton4", "Показать/скрыть фотографию", "camera-photo", {},
                     [this] { RzToolButton4Click(); }, &RzToolButton4},
                    {"RzToolButton2", "Показать/скрыть дополнительную информацию", "view-list-details", {}, nothing,
                     &RzToolButton2},
                    {"bbAccess", "Видимость полей", "view-visible", {}, [this] { bbAccessClick(); }, &bbAccess},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"RzToolButton3", "Экспорт списка в Excel", "x-office-spreadsheet", {}, nothing, &RzToolButton3},
                    {"RzToolButton5", "Печать списка...", "document-print", {}, nothing, &RzToolButton5},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    // These buttons have no work behind them in this window: shown, so the
    // toolbar is the one the operator knows, and disabled, so none of them
    // looks as if it did something.
    for (const char* idle : {"RzToolButton1", "RzToolButton2", "RzToolButton3", "RzToolButton5"})
        formActions->action(idle)->setEnabled(false);
    lay->addWidget(toolBar);

    auto* filter = new QFrame(this);
    filter->setObjectName("paFilter");
    filter->setFrameShape(QFrame::StyledPanel);
    auto* fl = new QHBoxLayout(filter);
    fl->addWidget(new QLabel("Фильтр", filter));
    fl->addWidget(new QLabel("Пользователь (текущий)", filter));
    cbUsers = new TComboValues(filter);
    cbUsers->setObjectName("cbUsers");
    cbUsers->setMinimumWidth(260);
    fl->addWidget(cbUsers, 1);
    chbBD = new QCheckBox("за период:", filter);
    chbBD->setObjectName("chbBD");
    fl->addWidget(chbBD);
    AddPeriodRow(filter, fl, {}, bDate, bTime, eDate, eTime);
    // Used only once the box is ticked. On 15 May it runs from 15 April 00:00 to 16 May 00:00; as
    // the end is excluded, tomorrow's midnight is what takes in the whole of today.
    bDate->setDate(QDate::currentDate().addMonths(-1));
    bTime->setTime(QTime(0, 0));
    eDate->setDate(QDate::currentDate().addDays(1));
    eTime->setTime(QTime(0, 0));
    lay->addWidget(filter);

    quHistory = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    splitter = new QSplitter(Qt::Horizontal, this);
    MyDBImage1 = NewPhotoView(splitter, "MyDBImage1", quHistory);
    RzDBGrid2 = new DataGrid(splitter);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setColumns({{"user_fam", "Фамилия", 110},        {"user_name", "Имя", 90},
                           {"user_sname", "Отчество", 110},     {"firm_name", "Фирма", 110},
                           {"dep_name", "Подразделение", 110},  {"pos_name", "Должность", 100},
                           {"phone", "Телефон", 90},             {"address", "Адрес", 120},
                           {"passport", "Паспорт", 100},         {"user_birthdate", "Дата рождения", 90},
                           {"sign_name", "Статус", 80},          {"tabnum", "Таб. номер", 70},
                           {"notes", "Примечание", 120},         {"sex", "Пол", 40},
                           {"first_date", "Дата приема", 90},    {"email", "Е-mail", 110},
                           {"date_record", "Дата изменения", 130}, {"oper_name", "Оператор", 110}});
    RzDBGrid2->setStampFields({"date_record"});
    RzDBGrid2->setDataSet(quHistory);
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplySelectedCellColors(RzDBGrid2);
    // The photo has to be pane 0: RzToolButton4Click toggles that index and closeEvent reads its
    // width.
    splitter->addWidget(MyDBImage1);
    splitter->addWidget(RzDBGrid2);
    splitter->setChildrenCollapsible(true);
    lay->addWidget(splitter, 1);
    resize(1000, 600);
    photoWidth_ = DM->rzView.readInteger("arcuser", "foto", 143);
    // A stored zero or negative width would open the window with no photo to be seen.
    if (photoWidth_ <= 0)
        photoWidth_ = 143;
    splitter->setSizes({photoWidth_, 850});

    PopupMenu1 = RzDBGrid2->createColumnMenu(this, 1);
    PopupMenu1->setObjectName("PopupMenu1");

    // The theme comes first because it can change the font the titles are measured in. The column
    // menu is synced last, from the columns as the restored layout left them.
    ApplyTheme(this);
    RzDBGrid2->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, ArcUsersGridSection);
    SyncColumnMenu(PopupMenu1, RzDBGrid2, 1);
    // The activated signal comes from the operator's choice, not from an index set in code, so
    // filling the combo in ShowArcUsersForm does not start a second load.
    ConnectGuarded(cbUsers, qOverload<int>(&QComboBox::activated), this, [this] { cbUsersChange(); });
}

TfmArcUsers::~TfmArcUsers()
{
    // The window deletes itself on closing, so the global has to be cleared here for
    // ShowArcUsersForm to build a new one. The test keeps another instance from clearing it.
    if (fmArcUsers == this)
        fmArcUsers = nullptr;
}

void TfmArcUsers::RefreshHistory()
{
    // With no employee chosen the list is emptied, so the rows of the former one do not stay on
    // screen.
    if (UserId <= 0) {
        quHistory->close();
        return;
    }
    const bool period = chbBD->isChecked();
    QDateTime from, to;
    // A period that gives none is named to the operator, and the list
    // stands as it was until it does.
    if (period && !ReadNamedPeriod({bDate, bTime, eDate, eTime}, from, to, false))
        return;
    quHistory->close();
    const TUserHistoryQuery q = UserHistoryQuery(UserId, period, from, to);
    RzDBGrid2->measureTitles();
    // The dataset is already closed at this point, so a failed open leaves an empty list and not
    // another employee's rows.
    RunSave(
        this,
        [&] {
            quHistory->setSelectSql(q.sql);
            quHistory->params() = q.params;
            quHistory->open();
        },
        "Не удается построить список изменений.");
}

void TfmArcUsers::cbUsersChange()
{
    // Without a usable choice UserId and the list stay as they were, and a refresh repeats the
    // last valid employee.
    if (cbUsers->currentIndex() < 0 || cbUsers->currentValue().isEmpty())
        return;
    UserId = cbUsers->currentId();
    RefreshHistory();
}

void TfmArcUsers::bbRefreshClick()
{
    RefreshHistory();
}

void TfmArcUsers::RzToolButton4Click()
{
    TogglePane(splitter, 0, photoWidth_);
}

void TfmArcUsers::bbAccessClick()
{
    // The button's position is relative to the toolbar, so the toolbar has to map it to the
    // screen.
    PopupMenu1->popup(toolBar->mapToGlobal(bbAccess->pos() + QPoint(80, 80)));
}

void TfmArcUsers::BtnSetTabsClick()
{
    RzDBGrid2->fitColumns();
}

void TfmArcUsers::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmArcUsers::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid2, ArcUsersGridSection);
    const QList<int> sizes = splitter->sizes();
    // A hidden photo has width 0. The remembered width is written instead: sizes of 0 and 990 with
    // photoWidth_ at 143 store 143, and the next window opens with the photo visible.
    DM->rzView.writeInteger("arcuser", "foto", sizes.value(0) > 0 ? sizes[0] : photoWidth_);
    quHistory->close();
    QWidget::closeEvent(e);
}

void ShowArcUsersForm(int UserId)
{
    // An open window is reused and turned to the new employee, so there is one history window at a
    // time.
    if (!fmArcUsers)
        fmArcUsers = new TfmArcUsers;
    fmArcUsers->UserId = UserId;
    FillUserCombo(fmArcUsers->cbUsers, UserId, true);
    fmArcUsers->RefreshHistory();
    ShowAsMdiChild(fmArcUsers);
    NotifyWindowShown(fmArcUsers->objectName());
}
