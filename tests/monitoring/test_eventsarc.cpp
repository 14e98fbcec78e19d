// The event archive: the live journal and the dated archive tables listed
// with every event's person, token, firm, access point and controller as
// they were when it happened.
#include "SessionFixture.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataSet.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "delarc.h"
#include "events.h"
#include "eventsarc.h"
#include "monitoring.h"
#include "registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>

namespace {

struct EventsArc : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        registerMonitoringWindows();
        exec(HardwareAndPeople());
        // The installation as it was set up in 2012: every version of its
        // rows dates from the first of January.
        exec({"update users_h set date_record='2012-01-01'", "update firms_h set date_record='2012-01-01'",
              "update readers_h set date_record='2012-01-01'",
              "update controllers_h set date_record='2012-01-01'",
              "update tokens_h set date_record='2012-01-01'"});
        // Иванов became Кузнецов at noon on 25 March.
        exec("insert into users_h (user_id_num, user_id, user_fam, user_name, user_sname, firm_id, dep_id, "
             "date_record) values (9001, 101, 'Кузнецов', 'Иван', 'Иванович', 1, 10, '2012-03-25 12:00:00')");
    }
    void TearDown() override
    {
        delete fmEventsArc;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    void writeEvent(int id, int userId, int tokenId, int readerId, const QString& when)
    {
        exec(QString("insert into event_log (log_id, user_id, token_id, reader_id, event_date, event_code, "
                     "date_record) values (%1, %2, %3, %4, '%5', 1, '%5')")
                 .arg(id)
                 .arg(userId)
                 .arg(tokenId)
                 .arg(readerId)
                 .arg(when));
    }

    TfmEventsArc& open()
    {
        EXPECT_TRUE(ShowRegisteredWindow(WellKnownForms::EventsArc));
        return *fmEventsArc;
    }

    void setPeriod(TfmEventsArc& w, const QString& from, const QString& to)
    {
        w.bDate->setText(from.section(' ', 0, 0));
        w.bTime->setText(from.section(' ', 1, 1));
        w.eDate->setText(to.section(' ', 0, 0));
        w.eTime->setText(to.section(' ', 1, 1));
    }

    // log_id → the value of `column` in the list shown.
    QMap<qint64, QString> shown(TfmEventsArc& w, const QString& column)
    {
        QMap<qint64, QString> r;
        for (int i = 0; i < w.quEvents->rowCount(); ++i)
            r[w.quEvents->value(i, "log_id").toLongLong()] = w.quEvents->value(i, column).toString();
        return r;
    }
};

TEST(EventTableNames, OnlyTheJournalAndItsDatedArchivesAreTables)
{
    struct {
        const char* name;
        bool table;
    } cases[] = {
        {"EVENT_LOG", true},
        {"event_log_2012_03_26", true},
        {"EVENT_LOG_OHR", false},
        {"EVENT_LOG_2012_3_26", false},
        {"EVENT_LOG_2012_03_26 e, users", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEventTableName(c.name), c.table) << c.name;
    TEventsArcFilter f;
    f.table = "event_log e, rdb$database";
    EXPECT_THROW(EventsArcQuery(f), std::exception);
}

// After the archiving of 26.03.2012 and a rename of the person, the archive
// table and the live journal both list each event with the name the person
// had when it happened; the security journal's table is not offered.
TEST_F(EventsArc, EventsAreListedAsTheyWereWhenTheyHappened)
{
    writeEvent(1, 101, 0, 70, "2012-03-24 09:00:00");
    writeEvent(2, 101, 0, 70, "2012-03-25 13:00:00");
    writeEvent(3, 103, 0, 80, "2012-03-25 14:00:00");
    writeEvent(4, 101, 0, 71, "2012-03-26 10:00:00");
    {
        TfmEventsArc& w = open();
        EXPECT_EQ(w.cbTable->count(), 1);
        EXPECT_EQ(w.cbTable->currentText(), "Текущие события");
        delete fmEventsArc;
    }
    ASSERT_EQ(ArchiveEvents(dm->IBDB, QDate(2012, 3, 26)), 3);
    exec({"update users set user_fam='Смирнов' where user_id=101",
          "update firms set firm_name='Альфа-Новая' where firm_id=1",
          "update readers set description='Главный вход' where reader_id=70",
          "update controllers set ctrl_name='Вход новый' where ctrl_id=7"});

    TfmEventsArc& w = open();
    ASSERT_EQ(w.cbTable->count(), 2);
    EXPECT_EQ(w.cbTable->itemText(1), "Архив от _2012_03_26");
    ASSERT_TRUE(w.cbTable->selectValue("EVENT_LOG_2012_03_26"));
    setPeriod(w, "20.03.2012 00:00:00", "31.03.2012 23:59:59");
    w.bbRefreshClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(w.laCount->text(), "Число событий: 3");
    EXPECT_EQ(shown(w, "user_name"), (QMap<qint64, QString>{{1, "Иванов Иван Иванович"},
                                                            {2, "Кузнецов Иван Иванович"},
                                                            {3, "Сидоров Сидор Сидорович"}}));
    EXPECT_EQ(shown(w, "firm_name"), (QMap<qint64, QString>{{1, "Альфа"}, {2, "Альфа"}, {3, "Бета"}}));
    EXPECT_EQ(shown(w, "description"), (QMap<qint64, QString>{{1, "Вход"}, {2, "Вход"}, {3, "Склад"}}));
    EXPECT_EQ(shown(w, "ctrl_name"), (QMap<qint64, QString>{{1, "Вход 7"}, {2, "Вход 7"}, {3, "Склад 8"}}));
    // Newest first.
    EXPECT_EQ(w.quEvents->value(0, "log_id").toInt(), 3);

    ASSERT_TRUE(w.cbTable->selectValue("EVENT_LOG"));
    w.bbRefreshClick();
    EXPECT_EQ(shown(w, "user_name"), (QMap<qint64, QString>{{4, "Кузнецов Иван Иванович"}}));

    // People ticked in the tree narrow the list to them.
    ASSERT_TRUE(w.cbTable->selectValue("EVENT_LOG_2012_03_26"));
    for (QTreeWidgetItem* n : w.tvUsers->nodes(2))
        if (TCheckTree::nodeId(n) == 103)
            n->setCheckState(0, Qt::Checked);
    w.bbRefreshClick();
    EXPECT_EQ(shown(w, "user_name").keys(), QList<qint64>{3});
}

// An event whose token got its first version after the event is listed with
// an empty token code: the point-in-time joins keep the row.
TEST_F(EventsArc, EventBeforeItsTokenExistedKeepsItsRow)
{
    exec("insert into tokens (token_id, token_code_number, user_id, token_type_id, token_stat_id) "
         "values (601, '00000000000006AB', 101, 0, 0)");
    writeEvent(1, 101, 601, 70, "2012-03-24 09:00:00");
    TfmEventsArc& w = open();
    setPeriod(w, "20.03.2012 00:00:00", "31.03.2012 23:59:59");
    w.bbRefreshClick();
    ASSERT_EQ(w.quEvents->rowCount(), 1);
    EXPECT_TRUE(w.quEvents->value(0, "token_code_number").isNull());
    EXPECT_EQ(w.quEvents->value(0, "user_name").toString(), "Иванов Иван Иванович");
}

// A period left empty or reversed, or a token code that is none, is refused
// before any query runs; the list keeps its rows.
TEST_F(EventsArc, UnusableFilterIsRefused)
{
    writeEvent(1, 101, 0, 70, "2012-03-24 09:00:00");
    TfmEventsArc& w = open();
    setPeriod(w, "20.03.2012 00:00:00", "31.03.2012 23:59:59");
    w.bbRefreshClick();
    ASSERT_EQ(w.quEvents->rowCount(), 1);
    struct {
        QString from, to, token, message;
    } cases[] = {
        {" 00:00:00", "31.03.2012 23:59:59", "", "Уточните период!"},
        {"31.03.2012 23:59:59", "31.03.2012 23:59:59", "", "Дата конца периода меньше даты начала. Уточните."},
        {"31.03.2012 23:59:59", "20.03.2012 00:00:00", "", "Дата конца периода меньше даты начала. Уточните."},
        {"20.03.2012 00:00:00", "31.03.2012 23:59:59", "X' OR 1=1", "Неверный код жетона!"},
    };
    for (const auto& c : cases) {
        messages.clear();
        setPeriod(w, c.from, c.to);
        w.edToken->setText(c.token);
        w.bbRefreshClick();
        EXPECT_EQ(messages, QStringList{c.message}) << c.from.toStdString();
        EXPECT_EQ(w.quEvents->rowCount(), 1);
    }
}

// Enter in a period field runs the query whatever the field holds: a field
// left empty or half-typed is told, and the list keeps its rows.
TEST_F(EventsArc, EnterInAnUnfinishedPeriodFieldSaysWhatIsMissing)
{
    writeEvent(1, 101, 0, 70, "2012-03-24 09:00:00");
    TfmEventsArc& w = open();
    setPeriod(w, "20.03.2012 00:00:00", "31.03.2012 23:59:59");
    w.bbRefreshClick();
    ASSERT_EQ(w.quEvents->rowCount(), 1);
    const struct {
        QLineEdit* field;
        const char* typed;
    } cases[] = {{w.bDate, ""}, {w.bTime, "8:"}, {w.eDate, "31.03.20"}, {w.eTime, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString() + " \"" + c.typed + "\"");
        setPeriod(w, "20.03.2012 00:00:00", "31.03.2012 23:59:59");
        c.field->clear();
        QTest::keyClicks(c.field, c.typed);
        ASSERT_EQ(c.field->text(), c.typed);
        messages.clear();
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(messages, QStringList{"Уточните период!"});
        EXPECT_EQ(w.quEvents->rowCount(), 1);
    }
    // A finished period runs as it did: this one leaves the event out.
    setPeriod(w, "25.03.2012 00:00:00", "31.03.2012 23:59:59");
    messages.clear();
    QTest::keyClick(w.eTime, Qt::Key_Enter);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w.quEvents->rowCount(), 0);
}

// Each journal's column menu, popped up under "Видимость полей", lists the
// columns in the journal's own order, not the grid's, and each item still
// hides its own column.
TEST_F(EventsArc, EachJournalsColumnMenuKeepsItsOwnOrder)
{
    const struct {
        QString form;
        TEventJournal* (*window)();
        QStringList items;
    } cases[] = {
        {WellKnownForms::Events,
         [] { return static_cast<TEventJournal*>(fmEvents); },
         {"Время (ctrl)", "Время (БД)", "Код жетона", "Контроллер", "Точка доступа", "Пользователь", "Событие",
          "Фирма", "Тип", "Код DS1990"}},
        {WellKnownForms::EventsArc,
         [] { return static_cast<TEventJournal*>(fmEventsArc); },
         {"Время (ctrl)", "Время (БД)", "Код жетона", "Контроллер", "Точка доступа", "Пользователь", "Событие",
          "Фирма"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        ASSERT_TRUE(ShowRegisteredWindow(c.form));
        TEventJournal* w = c.window();
        ASSERT_TRUE(w);
        QTest::mouseClick(w->bbAccess, Qt::LeftButton);
        QMenu* menu = w->PopupMenu1;
        ASSERT_TRUE(menu->isVisible());
        QStringList items;
        for (QAction* a : menu->actions())
            items << a->text();
        EXPECT_EQ(items, c.items);

        QAction* ctrl = menu->actions().value(3);
        ASSERT_TRUE(ctrl);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ctrl).center());
        EXPECT_FALSE(w->RzDBGrid1->column(w->RzDBGrid1->findField("ctrl_name")).visible);
        menu->hide();
        delete w;
    }
}

} // namespace
