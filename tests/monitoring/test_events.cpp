// The live event journal: what each filter of its panel lists (every value
// bound, the operator's scopes kept), the plans its statements read by, and
// the "Последние" list following passes and alarms of orvex-devpoll, taking in
// only what is new.
#include "FailOnce.h"
#include "HeldImport.h"
#include "RecordReads.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"
#include "WrongCheckByte.h"
#include "StopProcess.h"
#include "Peer.h"
#include "StandIn.h"
#include "Wait.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "Query.h"
#include "Sql.h"
#include "Transaction.h"
#include "eventdispatch.h"
#include "formactions.h"
#include "events.h"
#include "registry.h"
#include "sounds.h"
#include "alarm.h"
#include "tokencodes.h"

#include <QCheckBox>
#include <QTest>
#include <QClipboard>
#include <QGuiApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QProcess>

#include <functional>
#include <memory>

namespace {

QString codeOf(int n)
{
    return TokenCodeWithCrc("01" + QString("%1").arg(n, 12, 16, QChar('0')).toUpper());
}

// The people and hardware of HardwareAndPeople, tokens 201 (Иванов, firm 1)
// and 203 (Сидоров, firm 2, a card 001.00203), and six events around today and yesterday:
//   1 pass of 201 at reader 70 (controller 7), yesterday 09:00
//   2 refusal of 203 at reader 80 (controller 8), yesterday 10:00
//   3 loop alarm of loop 70 (controller 9), yesterday 11:00
//   4 pass of 201 at reader 71, today 09:00
//   5 power event of controller 7 (no reader), today 10:00
//   6 pass of 203 at reader 80, three days ago 12:00, written today 12:00
struct Journal : SessionFixture {
    std::unique_ptr<TfmEvents> form;
    QDate today = QDate::currentDate();

    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList s = HardwareAndPeople();
        s << QString("insert into tokens (token_id, token_code_number, token_code_card, user_id) values (201, '%1', "
                     "'001.00201', 101)")
                 .arg(codeOf(201))
          << QString("insert into tokens (token_id, token_code_number, token_code_card, user_id) values (203, '%1', "
                     "'001.00203', 103)")
                 .arg(TokenCodeFromInput("001.00203"));
        exec(s);
        const QDateTime y9(today.addDays(-1), QTime(9, 0));
        addEvent(1, 101, 201, 70, 7, 0, y9, 1);
        addEvent(2, 103, 203, 80, 8, 0, y9.addSecs(3600), 7);
        addEvent(3, 0, 0, 0, 9, 70, y9.addSecs(7200), 24);
        addEvent(4, 101, 201, 71, 7, 0, QDateTime(today, QTime(9, 0)), 1);
        addEvent(5, 0, 0, 0, 7, 0, QDateTime(today, QTime(10, 0)), 30);
        addEvent(6, 103, 203, 80, 8, 0, QDateTime(today.addDays(-3), QTime(12, 0)), 1,
                 QDateTime(today, QTime(12, 0)));
    }
    void TearDown() override
    {
        form.reset();
        SessionFixture::TearDown();
    }

    void addEvent(int id, int user, int token, int reader, int ctrl, int dev, const QDateTime& at, int code,
                  QDateTime written = {})
    {
        if (!written.isValid())
            written = at;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        for (auto [name, v] : std::initializer_list<std::pair<const char*, QVariant>>{
                 {"id", id}, {"user", user}, {"token", token}, {"reader", reader}, {"ctrl", ctrl}, {"dev", dev},
                 {"at", at}, {"code", code}, {"written", written}})
            p.set(name, v);
        dbkit::execSql(dm->IBDB, tr,
                       "insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, dev_id, event_date, "
                       "event_code, date_record) values (:id, :user, :token, :reader, :ctrl, :dev, :at, :code, "
                       ":written)",
                       p);
        tr.commit();
    }

    TfmEvents* open()
    {
        form = std::make_unique<TfmEvents>();
        return form.get();
    }

    // A pass of Сидоров at `reader` (of controller 8), its key to be given.
    static QString doorPass(int reader)
    {
        return QString("insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, "
                       "event_code) values (%1, 103, 203, ") +
               QString::number(reader) + ", 8, current_timestamp, 1)";
    }
    // The newest events of door 80 alone, read.
    TfmEvents* openDoor80()
    {
        TfmEvents* f = open();
        tick(f->tvReaders, 3, 180);
        f->chbAllCtrl->setChecked(false);
        f->bbRefreshClick();
        return f;
    }
    // `count` passes of Иванов at the other door of controller 8 (reader
    // 81), keys from `first` on, committed.
    void writeEvents(qint64 first, qint64 count)
    {
        dm->IBDB.executeImmediate(
            QString("execute block as declare i bigint = %1; begin while (i < %2) do begin "
                    "insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, event_code) "
                    "values (:i, 101, 201, 81, 8, current_timestamp, 1); i = i + 1; end end")
                .arg(first)
                .arg(first + count));
    }

    QList<qint64> shown() const
    {
        QList<qint64> ids;
        for (int r = 0; r < form->quEvents->rowCount(); ++r)
            ids << form->quEvents->value(r, "log_id").toLongLong();
        return ids;
    }

    static void tick(TCheckTree* tree, int level, qint64 id)
    {
        for (QTreeWidgetItem* n : tree->nodes(level))
            if (TCheckTree::nodeId(n) == id) {
                n->setCheckState(0, Qt::Checked);
                return;
            }
        ADD_FAILURE() << "no node " << id << " on level " << level;
    }
};

} // namespace

TEST_F(Journal, EachFilterListsItsEvents)
{
    struct Case {
        const char* what;
        std::function<void(TfmEvents*)> set;
        QList<qint64> expected;
    };
    const auto period = [](TfmEvents* f) {
        f->chbLimit->click();
    };
    const Case cases[] = {
        {"the newest three", [](TfmEvents* f) { f->edWork->setText("3"); }, {6, 5, 4}},
        {"the newest, every one", [](TfmEvents*) {}, {6, 5, 4, 3, 2, 1}},
        {"yesterday and today by the controller's time", period, {5, 4, 3, 2, 1}},
        {"by the database's time",
         [&](TfmEvents* f) {
             period(f);
             f->chbBD->setChecked(true);
         },
         {5, 4, 3, 2, 1, 6}},
        {"today only",
         [&](TfmEvents* f) {
             period(f);
             f->bDate->setDate(today);
         },
         {5, 4}},
        {"passes", [](TfmEvents* f) { tick(f->tvEvent, 0, 1); }, {6, 4, 1}},
        {"passes and refusals in the period",
         [&](TfmEvents* f) {
             period(f);
             tick(f->tvEvent, 0, 1);
             tick(f->tvEvent, 0, 7);
         },
         {4, 2, 1}},
        {"one person", [](TfmEvents* f) { tick(f->tvUsers, 2, 103); }, {6, 2}},
        {"a token by its code", [](TfmEvents* f) { f->edToken->setText(codeOf(201)); }, {4, 1}},
        {"a token by its card number", [](TfmEvents* f) { f->edToken->setText("001.00203"); }, {6, 2}},
        {"a code no token ever had", [](TfmEvents* f) { f->edToken->setText(codeOf(999)); }, {}},
        {"a reader with the general events of its controller", [](TfmEvents* f) { tick(f->tvReaders, 3, 170); },
         {5, 1}},
        {"a reader without them",
         [](TfmEvents* f) {
             tick(f->tvReaders, 3, 170);
             f->chbAllCtrl->setChecked(false);
         },
         {1}},
        {"a loop", [](TfmEvents* f) { tick(f->tvReaders, 3, 270); }, {3}},
        {"a person at a reader",
         [](TfmEvents* f) {
             tick(f->tvUsers, 2, 101);
             tick(f->tvReaders, 3, 171);
         },
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmEvents* f = open();
        c.set(f);
        messages.clear();
        f->bbRefreshClick();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(f->laCount->text(), QString("Число событий: %1").arg(c.expected.size()));
    }
}

// Unticking "Последние" leaves its number in sight (greyed, the period then
// rules); ticking it again lists that many newest events.
TEST_F(Journal, UntickingTheNewestKeepsItsNumber)
{
    TfmEvents* f = open();
    f->show();
    f->edWork->clear();
    QTest::keyClicks(f->edWork, "4");
    const QPoint box(5, f->chbLimit->height() / 2);
    QTest::mouseClick(f->chbLimit, Qt::LeftButton, {}, box);
    ASSERT_FALSE(f->chbLimit->isChecked());
    EXPECT_EQ(f->edWork->text(), "4");
    EXPECT_FALSE(f->edWork->isEnabled());
    messages.clear();
    f->bbRefreshClick();
    EXPECT_EQ(shown(), (QList<qint64>{5, 4, 3, 2, 1})) << "the period's events";

    QTest::mouseClick(f->chbLimit, Qt::LeftButton, {}, box);
    ASSERT_TRUE(f->chbLimit->isChecked());
    EXPECT_EQ(f->edWork->text(), "4");
    EXPECT_TRUE(f->edWork->isEnabled());
    f->bbRefreshClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(shown(), (QList<qint64>{6, 5, 4, 3}));
}

// What cannot be used is refused before anything is looked up, with the
// reason, and the list stays as it was.
TEST_F(Journal, FieldsThatCannotBeUsedLeaveTheListAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(TfmEvents*)> set;
        QString message;
    };
    const Case cases[] = {
        {"a typed text", [](TfmEvents* f) { f->edToken->setText("X' OR 1=1 --"); }, "Неверный код жетона!"},
        {"a period that ends where it starts",
         [](TfmEvents* f) {
             f->chbLimit->click();
             f->eDate->setDate(f->bDate->date());
             f->eTime->setText(f->bTime->text());
         },
         "Дата конца периода меньше даты начала. Уточните."},
        {"no number of events", [](TfmEvents* f) { f->edWork->clear(); }, "Неверно указано число событий."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmEvents* f = open();
        f->bbRefreshClick();
        ASSERT_EQ(shown().size(), 6);
        c.set(f);
        messages.clear();
        f->bbRefreshClick();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(shown().size(), 6) << "the list keeps its rows";
        EXPECT_TRUE(f->bbRefresh->isEnabled()) << "the refresh button works again";
    }
}

// Any 16 hexadecimal digits are looked for: a token whose check byte does not
// match its code is found by it.
TEST_F(Journal, ACodeIsLookedForWhateverItsCheckByte)
{
    const QString odd = WithWrongCheckByte(codeOf(205));
    exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id) values (205, '%1', "
                 "'001.00205', 101)")
             .arg(odd));
    addEvent(7, 101, 205, 70, 7, 0, QDateTime(today, QTime(11, 0)), 1);
    TfmEvents* f = open();
    f->edToken->setText(odd.toLower());
    f->bbRefreshClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(shown(), QList<qint64>{7});
}

// A restricted operator sees the events of his people and his hardware,
// also when he ticks nothing: firm 2's people, line 2's controller.
TEST_F(Journal, TheOperatorsScopesLimitTheList)
{
    exec(Profile(5, "F", "C", {"0, 2, 0"}, {"0, 2, 0"}));
    login(1, 5, "F", "C");
    TfmEvents* f = open();
    f->bbRefreshClick();
    EXPECT_EQ(shown(), (QList<qint64>{6, 2}));

    // A firm scope alone: the other firms' people and the events of nobody
    // stay out, whatever hardware.
    login(1, 5, "F", "A");
    f = open();
    f->bbRefreshClick();
    EXPECT_EQ(shown(), (QList<qint64>{6, 2}));
}

// Every statement the panel can build prepares on the shipped schema, and a
// day, a person's month and the live refresh read the journal by its indexes.
TEST_F(Journal, StatementsReadTheJournalByItsIndexes)
{
    const auto planOf = [&](const TEventsQuery& q) {
        dbkit::Query query(dm->IBDB, dm->trRead);
        query.setSql(q.sql);
        query.params() = q.params;
        return query.plan();
    };
    TEventsFilter day;
    day.last = false;
    day.begin = QDateTime(today, QTime(0, 0));
    day.end = QDateTime(today, QTime(23, 59, 59));
    TEventsFilter month = day;
    month.begin = month.begin.addMonths(-1);
    month.userIds = {101};
    TEventsFilter last;
    last.eventCodes = {1, 7};
    last.userIds = {101, 103};
    last.ctrlIds = {7, 8};
    last.readerIds = {0, 70, 80};
    last.tokenFilter = true;

    const struct {
        const char* what;
        TEventsQuery q;
        const char* index;
    } cases[] = {
        {"a day", EventsQuery(day), "E ORDER I_EVENT_CDATEDESC"},
        {"a person's month", EventsQuery(month), "E ORDER I_EVENT_CDATEDESC INDEX (FK_EVENT_USER)"},
        {"the newest, every filter", EventsQuery(last), "E ORDER I_EVENT_LOGIDDESC INDEX ("},
        {"the live refresh", NewEventsQuery(last, {{{5, 9}}}), "SORT (E INDEX (PK_EVENT_LOG"},
        {"keys settled after a late commit", SettledEventsQuery(last, {{}, {5, 900000}}),
         "E ORDER I_EVENT_LOGIDDESC INDEX ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString plan = planOf(c.q);
        EXPECT_TRUE(plan.contains(c.index)) << plan.toStdString();
        EXPECT_FALSE(plan.contains("NATURAL")) << plan.toStdString();
    }
    // A period's count and its list from the end walk the same indexes.
    const auto planOfText = [&](const QString& sql, const dbkit::Params& params) {
        dbkit::Query query(dm->IBDB, dm->trRead);
        query.setSql(sql);
        query.params() = params;
        return query.plan();
    };
    const TEventsQuery m = EventsQuery(month);
    EXPECT_TRUE(planOfText(m.reversed, m.params).contains("E ORDER I_EVENT_CDATE INDEX (FK_EVENT_USER)"));
    const QString count = planOfText(m.count, m.params);
    EXPECT_TRUE(count.contains("I_EVENT_CDATE") && count.contains("FK_EVENT_USER")) << count.toStdString();
    TEventsFilter written = month;
    written.dbTime = true;
    const TEventsQuery w = EventsQuery(written);
    const QString byWritten = planOfText(w.count, w.params);
    EXPECT_TRUE(byWritten.contains("INDEX (I_EVENT_DATE")) << byWritten.toStdString();
    EXPECT_TRUE(w.reversed.isEmpty()) << "the other order would walk the journal from its oldest event";
    EXPECT_TRUE(EventsQuery(last).count.isEmpty()) << "the newest events are read whole";
    const QString every = planOf(EventsQuery(last));
    for (const char* index : {"FK_EVENT_CODE", "FK_EVENT_USER", "FK_EVENT_TOKEN", "FK_EVENT_CTRL"})
        EXPECT_TRUE(every.contains(index)) << index;
    EXPECT_FALSE(planOf(NewEventsQuery(last, {{{5, 9}}})).contains("FK_EVENT_"))
        << "the live refresh reads the keys that came";
    // A list of more ids than one "in" takes.
    TEventsFilter many;
    for (int i = 0; i < 2500; ++i)
        many.userIds << 1000 + i;
    many.userIds << 101;
    dbkit::DataSet ds(dm->IBDB, dm->trRead);
    const TEventsQuery q = EventsQuery(many);
    ds.setSelectSql(q.sql);
    ds.params() = q.params;
    ds.open();
    EXPECT_EQ(ds.rowCount(), 2);
}

TEST_F(Journal, TheGridMenuCopiesTheCurrentTokensCodes)
{
    TfmEvents* f = open();
    f->bbRefreshClick();
    f->quEvents->setCurrentRow(1); // event 5: no token
    f->actCopyKey->trigger();
    EXPECT_FALSE(f->actCopyKey->isEnabled());
    f->quEvents->setCurrentRow(2); // event 4: token 201
    EXPECT_TRUE(f->actCopyKey->isEnabled());
    f->actCopyKey->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), codeOf(201));
    f->N1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "001.00201");

    // The column menu hides and shows the key's code.
    QAction* ds = f->PopupMenu1->findChild<QAction*>("mitoken_code_number");
    ASSERT_TRUE(ds);
    const int col = f->RzDBGrid1->findField("token_code_number");
    ds->trigger();
    EXPECT_FALSE(f->RzDBGrid1->column(col).visible);
    ds->trigger();
    EXPECT_TRUE(f->RzDBGrid1->column(col).visible);
}

// Printing is the one action that needs a right ("fmEvents" print); it is
// checked again when it runs, whatever way it is started.
TEST_F(Journal, PrintNeedsItsRight)
{
    TfmEvents* f = open();
    EXPECT_TRUE(f->formActions->action("bbPrint")->isVisible());
    exec("update oper_func set flag_print = 'N' where prof_id = 1 and func_id = "
         "(select func_id from skud_func where form_name = 'fmEvents')");
    f->SetVisButtons();
    EXPECT_FALSE(f->formActions->action("bbPrint")->isVisible());
    EXPECT_TRUE(f->formActions->action("bbRefresh")->isVisible());
    messages.clear();
    f->formActions->action("bbPrint")->trigger();
    EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
}

// The names come from the rows the events name; an event whose person or
// token row is gone stays listed, without the name.
TEST_F(Journal, RowsShowTheirNamesAndStayWhenANamedRowIsGone)
{
    exec("update readers set reader_type = 3 where reader_id = 71");
    addEvent(7, 999, 998, 70, 7, 0, QDateTime::currentDateTime(), 1);
    TfmEvents* f = open();
    f->bbRefreshClick();
    ASSERT_EQ(shown(), (QList<qint64>{7, 6, 5, 4, 3, 2, 1}));
    const struct {
        int row;
        const char* field;
        QString text;
    } cases[] = {
        {0, "user_name", ""},
        {0, "event_name", "Проход"},
        {3, "user_name", "Иванов Иван Иванович"},
        {3, "firm_name", "Альфа"},
        {3, "token_code_card", "001.00201"},
        {3, "token_code_number", codeOf(201)},
        {3, "description", "Выход"},
        {3, "event_name", "Проход через турникет"},
        {3, "rtype_name", "турникет"},
        {3, "ctrl_name", "Вход 7"},
        {4, "description", "Шлейф 1"},
        {4, "event_name", "Тревога шлейфа"},
        {4, "rtype_name", "дверь"},
        {5, "user_name", "Сидоров Сидор Сидорович"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f->FieldText(c.row, c.field), c.text) << c.row << " " << c.field;
    // The grid and its print read the same texts.
    const int col = f->RzDBGrid1->dataModel()->fields().indexOf("USER_NAME");
    ASSERT_GE(col, 0);
    EXPECT_EQ(f->RzDBGrid1->model()->index(3, col).data().toString(), "Иванов Иван Иванович");
}

// "Последние" takes in what is new at its top and keeps its number of rows;
// a period list does not change by itself.
TEST_F(Journal, TheNewestListTakesInOnlyWhatIsNew)
{
    TfmEvents* f = open();
    f->edWork->setText("4");
    f->bbRefreshClick();
    ASSERT_EQ(shown(), (QList<qint64>{6, 5, 4, 3}));
    int resets = 0;
    QObject::connect(f->quEvents, &dbkit::DataSet::reset, [&] { ++resets; });

    addEvent(7, 103, 203, 80, 8, 0, QDateTime::currentDateTime(), 1);
    addEvent(8, 0, 0, 0, 9, 70, QDateTime::currentDateTime(), 24);
    f->RefreshNewEvents();
    EXPECT_EQ(shown(), (QList<qint64>{8, 7, 6, 5}));
    EXPECT_EQ(f->liveRows, 2) << "only the new rows were read";
    f->RefreshNewEvents();
    EXPECT_EQ(f->liveRows, 2) << "nothing new, nothing read";
    EXPECT_EQ(resets, 0) << "the list was never read again as a whole";

    // A new event that the filter leaves out is never listed.
    f->edWork->setText("20");
    tick(f->tvEvent, 0, 1);
    f->bbRefreshClick();
    addEvent(9, 0, 0, 0, 9, 70, QDateTime::currentDateTime(), 24);
    addEvent(10, 101, 201, 70, 7, 0, QDateTime::currentDateTime(), 1);
    f->RefreshNewEvents();
    EXPECT_EQ(shown(), (QList<qint64>{10, 7, 6, 4, 1}));
}

// Two hardware servers: one writes an event and commits it only after the
// other has written and committed a later one. The list shows the later one
// at its pass and the earlier one, in its place, at the pass after its
// commit, each once.
TEST_F(Journal, AnEventThatCommitsAfterALaterOneStillComesIn)
{
    RegisterEventsWindow();
    struct Forget {
        ~Forget()
        {
            fmEvents = nullptr;
            ClearRegistry();
        }
    } forget;
    fmEvents = open();
    form->bbRefreshClick();
    ASSERT_EQ(shown(), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    const QString pass = "insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, "
                         "event_code) values (%1, 101, 201, 70, 7, current_timestamp, 1)";
    SecondWorkstation slow(file), quick(file);
    dbkit::Transaction held(slow.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(slow.db(), held, pass.arg(7));
    quick.commit({pass.arg(8)});
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(shown(), (QList<qint64>{8, 6, 5, 4, 3, 2, 1}));

    held.commit();
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(shown(), (QList<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(form->laCount->text(), "Число событий: 8");
    RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0});
    EXPECT_EQ(shown(), (QList<qint64>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// A pass held in its transaction when the journal opens, behind the 2,000
// keys that a stopped import consumed, is listed once it commits.
TEST_F(Journal, AnEventHeldFarBackWhenTheListOpensIsListedOnceCommitted)
{
    const QString event = "insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, "
                          "event_code) values (%1, 101, 201, 70, 7, current_timestamp, 1)";
    SecondWorkstation pass(file), import(file);
    dbkit::Transaction held(pass.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(pass.db(), held, event.arg(7));
    dbkit::Transaction stopped(import.db(), dbkit::Transaction::ReadCommittedWrite);
    WriteImport(import.db(), stopped, 8, 2000);
    stopped.rollback();
    addEvent(2008, 103, 203, 80, 8, 0, QDateTime::currentDateTime(), 1);
    addEvent(2009, 103, 203, 80, 8, 0, QDateTime::currentDateTime(), 1);

    TfmEvents* f = open();
    f->bbRefreshClick();
    const QList<qint64> before{2009, 2008, 6, 5, 4, 3, 2, 1};
    ASSERT_EQ(shown(), before);
    f->RefreshNewEvents();
    EXPECT_EQ(shown(), before);
    held.commit();
    f->RefreshNewEvents();
    EXPECT_EQ(shown(), (QList<qint64>{2009, 2008, 7, 6, 5, 4, 3, 2, 1}));
}

// An import held in its transaction while passes commit above its keys, then
// committed: each refresh reads a bounded number of rows, however many the
// import holds, and the list is the newest 20 as a fresh read lists them.
TEST_F(Journal, ALargeLateCommitCostsEachRefreshABoundedRead)
{
    constexpr int imported = 40000;
    constexpr qint64 bound =
        2 * (TNewRowsTracker::RecentKeys + TNewRowsTracker::NewKeys + TNewRowsTracker::SliceKeys) + 100;
    TfmEvents* f = open();
    f->bbRefreshClick();
    SecondWorkstation import(file);
    dbkit::Transaction held(import.db(), dbkit::Transaction::ReadCommittedWrite);
    WriteImport(import.db(), held, 7, imported);
    for (const int pass : {imported + 7, imported + 8}) {
        addEvent(pass, 101, 201, 70, 7, 0, QDateTime::currentDateTime(), 1);
        f->RefreshNewEvents();
    }
    EXPECT_EQ(shown().mid(0, 3), (QList<qint64>{imported + 8, imported + 7, 6}));

    held.commit();
    for (int refresh = 0; refresh < 3; ++refresh) {
        const qint64 start = RecordsRead(dm->IBDB);
        f->RefreshNewEvents();
        EXPECT_LE(RecordsRead(dm->IBDB) - start, bound) << "refresh " << refresh;
    }
    QList<qint64> newest{imported + 8, imported + 7};
    for (qint64 k = imported + 6; newest.size() < 20; --k)
        newest << k;
    EXPECT_EQ(shown(), newest);
}

// A list filtered by one door (checked on each row), opened while a pass of
// that door is held below 60,000 events of another door of its controller:
// every key below the
// newest may still come. Once the pass commits, each refresh reads a
// bounded number of records, however many settled at once, and the pass
// comes within a few refreshes.
TEST_F(Journal, ARowFilteredListReadsWhatSettledABoundedSliceARefresh)
{
    constexpr int others = 60000;
    constexpr qint64 bound = 2 * TNewRowsTracker::SettledSliceRows + TNewRowsTracker::RecentKeys +
                             TNewRowsTracker::NewKeys + TNewRowsTracker::SliceKeys + 100;
    SecondWorkstation late(file);
    dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), held, doorPass(80).arg(7));
    writeEvents(8, others);
    TfmEvents* f = openDoor80();
    ASSERT_EQ(shown(), (QList<qint64>{6, 2}));

    held.commit();
    qint64 most = 0;
    for (int refresh = 0; refresh < others / TNewRowsTracker::SettledSliceRows + 3; ++refresh) {
        const qint64 start = RecordsRead(dm->IBDB);
        f->RefreshNewEvents();
        most = std::max(most, RecordsRead(dm->IBDB) - start);
    }
    EXPECT_LE(most, bound) << "records read by one refresh at most";
    EXPECT_EQ(shown(), (QList<qint64>{7, 6, 2}));
}

// What settled and is left for later slices is read on without waiting for
// another event: a quiet site may see none for hours.
TEST_F(Journal, WhatSettledIsReadOnWithoutAnotherEvent)
{
    SecondWorkstation late(file);
    dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), held, doorPass(80).arg(7));
    writeEvents(8, 3 * TNewRowsTracker::SettledSliceRows);
    openDoor80();
    held.commit();
    form->RefreshNewEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QList<qint64>{7, 6, 2}; }, 20000));
}

// A pass held while more keys than a stopped import ever consumes are
// written after it comes once committed, to a list open throughout or
// opened meanwhile.
TEST_F(Journal, AnEventHeldFarBehindTheNewestComesOnceCommitted)
{
    constexpr qint64 far = 3 * 1024 * 1024;
    for (const bool openThroughout : {true, false}) {
        SCOPED_TRACE(openThroughout ? "open throughout" : "opened meanwhile");
        exec("delete from event_log where log_id > 6");
        TfmEvents* f = openThroughout ? openDoor80() : nullptr;
        SecondWorkstation late(file);
        dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(late.db(), held, doorPass(80).arg(7));
        if (f)
            f->RefreshNewEvents();
        addEvent(far, 101, 201, 70, 7, 0, QDateTime::currentDateTime(), 1);
        if (!f)
            f = openDoor80();
        f->RefreshNewEvents();
        EXPECT_EQ(shown(), (QList<qint64>{6, 2}));
        held.commit();
        for (int refresh = 0; refresh < 3; ++refresh)
            f->RefreshNewEvents();
        EXPECT_EQ(shown(), (QList<qint64>{7, 6, 2}));
    }
}

// A refresh whose read of the new events fails leaves them to the next one.
TEST_F(Journal, NewEventsWhoseReadFailedComeWithTheNextRefresh)
{
    TfmEvents* f = open();
    f->bbRefreshClick();
    addEvent(7, 101, 201, 70, 7, 0, QDateTime::currentDateTime(), 1);
    {
        FailOnce fail("live_lo");
        EXPECT_THROW(f->RefreshNewEvents(), dbkit::DbError);
        EXPECT_TRUE(fail.failed);
    }
    EXPECT_EQ(shown().first(), 6);
    f->RefreshNewEvents();
    EXPECT_EQ(shown(), (QList<qint64>{7, 6, 5, 4, 3, 2, 1}));
}

// A period of many blocks of events, several to a second: the grid's jump
// to the end reads the end and not the middle, and from there up every event
// is in its place, none missing or shown twice where blocks meet. Events
// that come meanwhile join at the top when the list is read again, the
// current event staying current.
TEST_F(Journal, ALongPeriodJumpsToItsEndAndReadsUpFromThere)
{
    const QDate day = today.addDays(-2);
    const QDateTime from(day, QTime(0, 0)), to(day, QTime(23, 59, 59));
    {
        dm->IBDB.executeImmediate(
            "execute block as declare n integer = 0; begin while (n < 1500) do "
            "begin insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, dev_id, "
            "event_date, event_code) values (1000 + :n, iif(mod(:n, 3) = 0, 103, 101), 0, 70, 7, 0, "
            "dateadd(:n / 3 second to cast(" +
            Sql::dateTime(QDateTime(day, QTime(8, 0))) +
            " as timestamp)), iif(mod(:n, 5) = 0, 7, 1)); n = n + 1; end end");
    }
    const auto expected = [&](const QString& where) {
        QList<qint64> ids;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select log_id from event_log where event_date between :a and :b" + where +
                 " order by event_date desc, log_id desc");
        q.setParam("a", from);
        q.setParam("b", to);
        for (q.open(); !q.eof(); q.next())
            ids << q.value(0).toLongLong();
        return ids;
    };
    const struct {
        const char* what;
        std::function<void(TfmEvents*)> set;
        QString where;
    } cases[] = {
        {"the whole day", [](TfmEvents*) {}, ""},
        {"one person", [](TfmEvents* f) { tick(f->tvUsers, 2, 101); }, " and user_id = 101"},
        {"refusals", [](TfmEvents* f) { tick(f->tvEvent, 0, 7); }, " and event_code = 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<qint64> want = expected(c.where);
        TfmEvents* f = open();
        f->resize(900, 500);
        f->show();
        f->chbLimit->click();
        f->bDate->setDate(day);
        f->eDate->setDate(day);
        c.set(f);
        f->bbRefreshClick();
        ASSERT_EQ(f->quEvents->rowCount(), want.size());
        EXPECT_EQ(f->laCount->text(), QString("Число событий: %1").arg(want.size()));

        QTest::keyClick(f->RzDBGrid1, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(f->quEvents->currentRow(), want.size() - 1);
        EXPECT_EQ(f->quEvents->field("log_id").toLongLong(), want.last());
        if (want.size() > 1024) {
            EXPECT_FALSE(f->quEvents->isRowRead(want.size() / 2)) << "the middle is not read to reach the end";
        }
        EXPECT_FALSE(f->FieldText(want.size() - 1, "user_name").isEmpty()) << "names of rows read from the end";

        QList<qint64> up;
        for (int r = f->quEvents->rowCount() - 1; r >= 0; --r)
            up.prepend(f->quEvents->value(r, "log_id").toLongLong());
        EXPECT_EQ(up, want);
    }

    // Read again after new events of the period came, standing near the end.
    TfmEvents* f = form.get();
    const int stood = f->quEvents->rowCount() - 3;
    f->quEvents->setCurrentRow(stood);
    const qint64 record = f->quEvents->field("log_id").toLongLong();
    for (int i = 0; i < 4; ++i)
        addEvent(5000 + i, 101, 201, 70, 7, 0, QDateTime(day, QTime(20, 0, i)), 7);
    f->chbLimit->setChecked(true); // the live refresh follows only while "Последние" is ticked
    f->RefreshNewEvents();
    EXPECT_EQ(f->quEvents->field("log_id").toLongLong(), record);
    EXPECT_EQ(f->quEvents->currentRow(), stood + 4);
    const QList<qint64> now = expected(" and event_code = 7");
    ASSERT_EQ(f->quEvents->rowCount(), now.size());
    for (int r : {0, 3, 4, stood + 3, stood + 4, int(now.size()) - 1})
        EXPECT_EQ(f->quEvents->value(r, "log_id").toLongLong(), now[r]) << "row " << r;
}

// --- with the hardware-server stand-in as a separate process ---------------

namespace {

const QString kJournalHost = "journal-test";

// Line 1 of this host: a universal controller 1 (channels 10 and 11) whose
// time zone 1 is closed today and 2 always open, and a security controller 2
// with loop 201. Token 70 of Иванов may pass at channel 10 in zone 1 and at
// channel 11 in zone 2, written before the stand-in starts.
struct LiveJournal : SessionFixture {
    QProcess devpoll;
    std::unique_ptr<TfmEvents> form;
    dbkit::EventAlerter* alerter = nullptr;
    std::unique_ptr<TEventDispatch> dispatch;

    void SetUp() override
    {
        SessionFixture::SetUp();
        const int today = QDate::currentDate().dayOfWeek() - 1;
        exec({"insert into clients (client_id, client_name, client_ip, com_number, build_id) "
              "values (1, 'Линия 1', 'journal-test', 5, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
              "values (1, 1, 0, 1, 'Вход', 1, 0, 4097)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num, ohr) "
              "values (2, 1, 0, 0, 'Охрана', 3, 2, 4098, 'Y')",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
              "values (10, 1, 'вход', 0, 1)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
              "values (11, 1, 'выход', 1, 1)",
              "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type) "
              "values (201, 2, 'шлейф1', 1, 1)",
              "insert into users (user_id, user_fam, user_name, user_sname) values (7, 'Иванов', 'Иван', 'Иванович')",
              "insert into tokens (token_id, token_code_number, token_code_mix, user_id) "
              "values (70, '0100000000000001', '0000000000000A01', 7)",
              QString("insert into schedules (schedule_id, name, from_time, to_time, weekday) "
                      "values (10, 'не сегодня', '00:00:00', '23:59:59', %1)")
                  .arg(0x7F & ~(1 << today)),
              "insert into schedules (schedule_id, name, from_time, to_time, weekday) "
              "values (11, 'всегда', '00:00:00', '23:59:59', 127)",
              "update or insert into sched_flags (ctrl_id, schedule_id1, schedule_id2) values (1, 10, 11) "
              "matching (ctrl_id)",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (10, 70, 1, 1, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (11, 70, 1, 2, 'N')",
              // Written: a new right is marked for writing whatever it says.
              "update access_rights set flag = 'N' where token_id = 70"});
        LiveEventsOn = true;
        SoundOn = false;
        NeedAlarm = false;
    }
    void TearDown() override
    {
        StopProcess(devpoll);
        if (HasFailure())
            std::fprintf(stderr, "orvex-devpoll:\n%s\n", devpoll.readAllStandardError().constData());
        form.reset();
        dispatch.reset();
        ClearRegistry();
        SessionFixture::TearDown();
    }

    void listen()
    {
        alerter = new dbkit::EventAlerter(dm->IBDB, form.get());
        dispatch = std::make_unique<TEventDispatch>(std::function<void()>{}, AlarmPopups());
        QObject::connect(alerter, &dbkit::EventAlerter::eventAlert, dispatch.get(),
                         [this](const QString& name, int) { dispatch->Dispatch(name); });
        alerter->setEvents({"event_pass", "event_no_pass", "event_alarm"});
        alerter->registerEvents();
    }

    QString writeScenario(const QByteArray& steps)
    {
        const QString path = file.path() + ".scenario";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(steps);
        return path;
    }

    void startDevpoll(const QStringList& extra)
    {
        if (!QFileInfo::exists(DEVPOLL_PROGRAM))
            SKIP_WITHOUT_PEER("orvex-devpoll is not built");
        devpoll.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", kJournalHost, "--poll-ms", "200"} + extra);
        ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
        ASSERT_TRUE(waitForStandIn(
            [&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }));
    }

    QStringList column(const QString& field) const
    {
        QStringList v;
        for (int r = 0; r < form->quEvents->rowCount(); ++r)
            v << form->FieldText(r, field);
        return v;
    }
};

} // namespace

TEST_F(LiveJournal, TheNewestListShowsEachPassRefusalAndAlarmOfTheStandIn)
{
    RegisterEventsWindow();
    form = std::make_unique<TfmEvents>();
    fmEvents = form.get();
    form->show();
    form->bbRefreshClick();
    ASSERT_EQ(form->quEvents->rowCount(), 0);
    int resets = 0;
    QObject::connect(form->quEvents, &dbkit::DataSet::reset, [&] { ++resets; });
    listen();

    // One step a second: each arrives on its own.
    const QString scenario = writeScenario("1 1 1 0100000000000001 pass   # zone 2: open\n"
                                           "2 1 0 0100000000000001 pass   # zone 1: closed today\n"
                                           "3 1 0 0100000000000009 pass   # unknown token\n"
                                           "4 2 1 loop 3 24\n");
    startDevpoll({"--scenario", scenario});
    ASSERT_TRUE(waitForStandIn([&] { return form->quEvents->rowCount() >= 4; }))
        << "shown: " << column("event_name").join("; ").toStdString();

    EXPECT_EQ(column("event_name").join("; ").toStdString(),
              "Тревога шлейфа; Доступ запрещен: неизвестный жетон; Доступ запрещен: вне временной зоны; Проход");
    EXPECT_EQ(column("user_name").mid(2).join("; ").toStdString(), "Иванов Иван Иванович; Иванов Иван Иванович");
    EXPECT_EQ(resets, 0) << "the list was never read again as a whole";
    EXPECT_EQ(form->liveRows, 4) << "each event was read once";
    EXPECT_GE(form->liveReads, 4) << "each event came with a refresh of its own";
    EXPECT_EQ(form->laCount->text(), "Число событий: 4");
    fmEvents = nullptr;
}
