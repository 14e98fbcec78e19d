// System messages: the errors the hardware server wrote about the lines,
// filtered by period, type, controller and the operator's scope.

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "SessionFixture.h"
#include "TimeEdit.h"
#include "errors.h"
#include "fr_preview.h"
#include "monitoring.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Line 1 with controllers 7 and 8 in building 1, line 2 with controller 9
// in building 2; one message of each of the seven types, and messages that
// name a command, no command, a lost controller or a lost line.
struct SystemMessages : SessionFixture {
    // The base fixture goes first, because the inserts need the session it sets up. Buildings
    // precede the lines and controllers that refer to them, and the messages come last.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 1)",
              "insert into clients (client_id, client_name, client_ip, build_id) values (2, 'Линия 2', 'host-b', 2)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 1, "
              "'Вход 7', 0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (8, 1, 1, "
              "'Склад 8', 1)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (9, 2, 2, "
              "'Охрана 9', 2)"});
        // Messages 1..7 of types 1..7, one a day from the 1st of March.
        const int ctrls[] = {7, 8, 9, 7, 8, 9, 7};
        // Id and type are both i, and the controllers run 7, 8, 9 in turn: i = 3 gives message 3
        // of type 3 from controller 9 at 10:00 on 2026-03-03. So controller 7 owns messages 1, 4
        // and 7, controller 8 owns 2 and 5, and controller 9 owns 3 and 6. The expected lists in
        // the tests below follow from this.
        for (int i = 1; i <= 7; ++i)
            error(i, i, ctrls[i - 1], QString("2026-03-%1 10:00:00").arg(i, 2, 10, QChar('0')));
    }

    void TearDown() override
    {
        // The form goes before the session it reads from. A test that has already closed it leaves
        // a null pointer, and deleting null does nothing.
        delete fmErrors;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    void error(int id, int type, int ctrl, const QString& at, int command = 12, const QString& data = "01 02",
               int client = -1)
    {
        const int line = client >= 0 ? client : (ctrl == 9 ? 2 : 1);
        exec(QString("insert into error_log (error_id, error, error_data, error_type, session_id, client_id, ctrl_id, "
                     "command_num, date_record) values (%1, 'Ошибка %1', '%2', %3, 5, %4, %5, %6, '%7')")
                 .arg(id)
                 .arg(data)
                 .arg(type)
                 .arg(line)
                 .arg(ctrl)
                 .arg(command)
                 .arg(at));
    }

    // FormActivate is called directly, so the lists are filled without depending on the window
    // system to activate the window.
    TfmErrors& open()
    {
        ShowErrorsForm();
        fmErrors->FormActivate();
        return *fmErrors;
    }

    // Ids are taken in row order, so a comparison with this list checks the sorting as well as the
    // selection.
    QList<int> listed()
    {
        QList<int> ids;
        for (int r = 0; r < fmErrors->quErrors->rowCount(); ++r)
            ids << fmErrors->quErrors->value(r, "error_id").toInt();
        return ids;
    }

    // Types not in the list are unticked, so nothing remains from an earlier choice. The rows
    // change only after a refresh.
    void tickTypes(const QList<int>& types)
    {
        for (QTreeWidgetItem* n : fmErrors->tvType->nodes())
            n->setCheckState(0, types.contains(int(TCheckTree::nodeId(n))) ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(SystemMessages, TheTypeFilterReturnsExactlyTheMessagesOfEachType)
{
    // Two more messages of type 3 make one type return several rows, from different controllers.
    error(8, 3, 9, "2026-03-08 10:00:00");
    error(9, 3, 7, "2026-03-09 10:00:00");
    open();
    const QList<std::pair<int, QString>> types = ErrorTypes();
    // This has to stop the test on failure, since the loop below indexes seven nodes.
    ASSERT_EQ(fmErrors->tvType->nodes().size(), 7);
    for (int i = 0; i < 7; ++i) {
        QTreeWidgetItem* n = fmErrors->tvType->nodes().at(i);
        EXPECT_EQ(TCheckTree::nodeId(n), types.at(i).first);
        EXPECT_EQ(n->text(0), types.at(i).second);
    }
    for (const auto& [type, text] : types) {
        SCOPED_TRACE(type);
        tickTypes({type});
        fmErrors->bbRefreshClick();
        // For the other types the single message has the same number as its type; type 3 gives 9,
        // 8, 3, newest first.
        const QList<int> expected = type == 3 ? QList<int>{9, 8, 3} : QList<int>{type};
        EXPECT_EQ(listed(), expected);
        // The column holds the text of the type, not the number stored in error_log.
        for (int r = 0; r < fmErrors->quErrors->rowCount(); ++r)
            EXPECT_EQ(fmErrors->quErrors->value(r, "error_type").toString(), text);
    }
    // Several ticked types widen the choice: a message of either type is listed.
    tickTypes({4, 6});
    fmErrors->bbRefreshClick();
    EXPECT_EQ(listed(), (QList<int>{6, 4}));
}

TEST_F(SystemMessages, FiltersSelectTheRowsTheOperatorAskedFor)
{
    open();
    EXPECT_EQ(listed(), (QList<int>{7, 6, 5, 4, 3, 2, 1})) << "newest first";
    const auto period = [](TfmErrors& f, QDate from, QTime fromTime, QDate to, QTime toTime) {
        // The period counts only while the limit is off, so the helper clears it first.
        f.chbLimit->setChecked(false);
        f.bDate->setDate(from);
        f.bTime->setTime(fromTime);
        f.eDate->setDate(to);
        f.eTime->setTime(toTime);
    };
    const struct {
        const char* name;
        std::function<void(TfmErrors&)> set;
        QList<int> ids;
    } cases[] = {
        {"the newest three", [](TfmErrors& f) { f.edWork->setValue(3); }, {7, 6, 5}},
        {"the period, ends included",
         [&](TfmErrors& f) { period(f, QDate(2026, 3, 2), QTime(10, 0), QDate(2026, 3, 4), QTime(10, 0)); },
         {4, 3, 2}},
        {"the period is ignored while only the newest are wanted",
         [&](TfmErrors& f) {
             // On its own this period would leave only message 2, so seven rows show that it was
             // ignored. The limit is ticked afterwards because period() clears it.
             period(f, QDate(2026, 3, 2), QTime(0, 0), QDate(2026, 3, 2), QTime(23, 59));
             f.chbLimit->setChecked(true);
         },
         {7, 6, 5, 4, 3, 2, 1}},
        {"controller", [](TfmErrors& f) { f.cbCtrl->selectValue("8"); }, {5, 2}},
        {"controller and type",
         [&](TfmErrors& f) {
             f.cbCtrl->selectValue("7");
             tickTypes({4});
         },
         {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case keeps the filters of the previous one from leaking in.
        delete fmErrors;
        open();
        c.set(*fmErrors);
        fmErrors->bbRefreshClick();
        EXPECT_EQ(listed(), c.ids);
    }
    // Besides showing that valid filters raise no message, this makes sure the exact comparison
    // below sees only the refusal.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // A reversed period is refused and the list stays as it was.
    const QList<int> before = listed();
    // The last case left controller 7 and type 4 chosen, so the list that must survive is message
    // 4 alone.
    period(*fmErrors, QDate(2026, 3, 5), QTime(0, 0), QDate(2026, 3, 4), QTime(0, 0));
    fmErrors->bbRefreshClick();
    EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
    EXPECT_EQ(listed(), before);
}

TEST_F(SystemMessages, ScopeLimitsControllersAndMessages)
{
    exec(Profile(2, "A", "C", {}, {"2, 2, 0"}));
    exec(Profile(3, "A", "R", {}, {"1, 1, 8"}));
    exec(Profile(4, "A", "B", {}, {"1, 0, 0"}));
    // The value -1 heads the choice and is no controller; the rest stand in name order, hence 7,
    // 9, 8 for Вход, Охрана, Склад. The level X, which matches no scope, must give no controllers
    // and no messages rather than all of them.
    const struct {
        const char* level;
        int prof;
        QStringList ctrls;
        QList<int> ids;
    } cases[] = {{"A", 1, {"-1", "7", "9", "8"}, {7, 6, 5, 4, 3, 2, 1}},
                 {"C", 2, {"-1", "9"}, {6, 3}},
                 {"R", 3, {"-1", "8"}, {5, 2}},
                 {"B", 4, {"-1", "7", "8"}, {7, 5, 4, 2, 1}},
                 {"X", 1, {"-1"}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The login comes before the form is opened, so that both the controller choice and the
        // rows are loaded under the new scope.
        login(1, c.prof, "A", c.level);
        delete fmErrors;
        open();
        EXPECT_EQ(fmErrors->cbCtrl->values(), c.ctrls);
        EXPECT_EQ(listed(), c.ids);
    }
}

TEST_F(SystemMessages, RowsShowTheirJoinsAndShortData)
{
    error(10, 1, 7, "2026-03-10 10:00:00", 999);                          // no such command
    error(11, 1, 77, "2026-03-11 10:00:00");                               // no such controller
    error(12, 1, 7, "2026-03-12 10:00:00", 12, "01", 55);                  // no such line
    error(13, 9, 7, "2026-03-13 10:00:00", 12, QString(300, QChar('A'))); // a type the server does not write
    open();
    // Messages 11 and 12 drop out for want of their controller or line, while 10 and 13 stay
    // although their command or type is unknown.
    EXPECT_EQ(listed(), (QList<int>{13, 10, 7, 6, 5, 4, 3, 2, 1}));
    dbkit::DataSet* ds = fmErrors->quErrors;
    const int noCommand = ds->findRow("error_id", 10);
    EXPECT_TRUE(ds->value(noCommand, "command_name").toString().isEmpty());
    EXPECT_EQ(ds->value(noCommand, "client_name").toString(), "Линия 1");
    EXPECT_EQ(ds->value(noCommand, "ctrl_name").toString(), "Вход 7");
    const int unknown = ds->findRow("error_id", 13);
    EXPECT_TRUE(ds->value(unknown, "error_type").toString().isEmpty());
    // Of the 300 characters stored, the list shows the first 127.
    EXPECT_EQ(ds->value(unknown, "error_data").toString(), QString(127, QChar('A')));
    // Message 1 has command 12, which does have a name, so the empty name above comes from the
    // unknown command and not from a broken join.
    EXPECT_FALSE(ds->value(ds->findRow("error_id", 1), "command_name").toString().isEmpty());
}

// Each activation fills the controller choice afresh, with none chosen, and
// lists the messages of every controller the operator may see.
TEST_F(SystemMessages, EachActivationClearsTheControllerChoice)
{
    open();
    fmErrors->cbCtrl->selectValue("8");
    // A real click on the button also checks that it is connected to the refresh.
    QTest::mouseClick(fmErrors->findChild<QToolButton*>("bbRefresh"), Qt::LeftButton);
    EXPECT_EQ(listed(), (QList<int>{5, 2}));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(fmErrors, &activate);
    EXPECT_EQ(fmErrors->cbCtrl->currentIndex(), -1);
    // Three controllers and the -1 entry.
    EXPECT_EQ(fmErrors->cbCtrl->count(), 4);
    EXPECT_EQ(listed(), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
    // A controller that is no longer in the operator's scope drops out.
    exec(Profile(3, "A", "R", {}, {"1, 1, 7"}));
    // The form stays open across the login, so the next activation alone must apply the new scope.
    login(1, 3, "A", "R");
    QApplication::sendEvent(fmErrors, &activate);
    // Controller 7 and the -1 entry remain.
    EXPECT_EQ(fmErrors->cbCtrl->count(), 2);
    EXPECT_EQ(listed(), (QList<int>{7, 4, 1}));
}

TEST_F(SystemMessages, OpenedFromTheMenuLoggedAndPrinted)
{
    // The window can be shown by its key only once it is registered; TearDown clears the registry
    // again.
    registerMonitoringWindows();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Errors));
    ASSERT_TRUE(fmErrors);
    EXPECT_EQ(WindowInstance(WellKnownForms::Errors), fmErrors);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр формы СИСТЕМНЫЕ СООБЩЕНИЯ'"), 1);
    fmErrors->FormActivate();

    QStringList printed;
    // The timer is set before the click because the modal preview holds up click() until it is
    // closed. The lambda then runs inside the preview's event loop, collects the printed texts and
    // closes it.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        if (const auto report = preview->prepared())
            for (const auto& page : report->pages)
                for (const auto& item : page.items)
                    printed << item.text;
        preview->close();
    });
    fmErrors->bbPrint->click();
    // Each text must equal a whole printed item; a part of a longer one does not count. The total
    // is the seven messages from SetUp.
    for (const char* t : {"Системные сообщения", "Время", "Линия связи", "нарушение связи", "Охрана 9",
                             "Всего событий: 7"})
        EXPECT_TRUE(printed.contains(QString(t))) << t;

    fmErrors->bbCloseClick();
    QApplication::processEvents();
    // processEvents() does not reliably deliver deferred deletions outside a running event loop,
    // so they are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmErrors, nullptr);
}

} // namespace
