// The token browser against the real database: which tokens each filter
// lists, and what its actions leave in the database and the command queue.
#include "CardCodes.h"
#include "ModalRunner.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "PreviewTexts.h"
#include "Wait.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "deskreader.h"
#include "formactions.h"
#include "mdi.h"
#include "Sql.h"
#include "personnel.h"
#include "registry.h"
#include "rightsgrid.h"
#include "tokencodes.h"
#include "tokens.h"
#include "fr_preview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// People of HardwareAndPeople (101..104 in firms 1 and 2), a kind-3
// controller 10 beside them, profile 1 "Офис", and these tokens:
//   11 Иванов (101): permanent, profile 1, given 10.03.2024 15:00, a failed right on reader 70
//   12 Петров (102): temporary, profile 1, blocked, a pending right on reader 70
//   13 Сидоров (103): one-off in zone 1, no end date
//   14 free, foreign
//   15 Орлова (104): autonomous, written rights on readers 70 and 80
//   16 free, never issued, nothing refers to it
struct TokenBrowser : SessionFixture {

    // Builds the fixture in dependency order: people and hardware first, then the controller,
    // reader, zone and profile that the tokens name, then the tokens, then the rights that join
    // tokens to readers. Tests count on exactly these rows, so a token added here changes the
    // expected lists and the counts of 4 issued tokens further down.
    void SetUp() override
    {
        // The base fixture goes first, because the steps after it run SQL.
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        exec({
            "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (10, 1, 1, "
            "'Дверь 10', 3)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (100, 10, 'Дверь', 0)",
            "insert into zones (zone_id, zone_name) values (1, 'Проходная')",
            "insert into profiles values (1, 'Офис', '', current_timestamp, 1)",
        });
        // The third and fourth arguments are raw SQL lists that must match position by position;
        // string values bring their own quotes.
        addToken(11, 101, "profile_id, give_date", "1, '2024-03-10 15:00:00'");
        addToken(12, 102, "profile_id, one_time, beg_date, end_date, blocked, block_beg_date, cause_block",
                 "1, 'T', '2024-01-02 08:05:00', '2024-12-31 18:30:00', 'Y', '2024-06-01 09:15:30', 'потерян'");
        // One-off, yet without an end date, so both the one-off and the permanent filter list it.
        addToken(13, 103, "one_time, one_time_zone", "'Y', 1");
        addToken(14, 0, "legal", "'N'");
        addToken(15, 104, "legal", "'A'");
        // The insert in addToken has a comma before the extra columns and so needs at least one;
        // an empty note fills the place without giving the token any property a filter looks at.
        addToken(16, 0, "notes", "''");
        exec({
            "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 11, 1, 255, "
            "'F')",
            "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 12, 1, 255, "
            "'Y')",
            "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 15, 1, 255, "
            "'N')",
            "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (80, 15, 1, 255, "
            "'N')",
            // A new right that grants something is born pending: these two were written since.
            "update access_rights set flag='N' where token_id=15",
        });
    }

    // The window is closed and deleted while the database is still up, and the registry is emptied
    // before the base fixture goes down. Some tests delete the window themselves, so fmTokens must
    // read as null once its window is gone, or this would delete it twice.
    void TearDown() override
    {
        if (fmTokens) {
            fmTokens->close();
            delete fmTokens;
        }
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // Adds a token whose code comes from its id by codeOf, so a test can find or type the code
    // knowing the id alone. The card, mix and V26 forms are derived from that same code and agree
    // with it. User 0 makes the token free.
    void addToken(int id, int user, const QString& columns, const QString& values)
    {
        // The values are filled in last, so a percent sign in them is not taken for a placeholder.
        // The four quoted codes go in with one arg call, which replaces them in a single pass for
        // the same reason.
        const QString code = codeOf(id);
        exec(QString("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, "
                     "token_code_v26, user_id, %1) values (%2, %3, %4, %5, %6, %7, %8)")
                 .arg(columns)
                 .arg(id)
                 .arg(Sql::quote(code), Sql::quote(TokenCardCode(code)),
                      Sql::quote(Wiegand26Code(code)), Sql::quote(TokenV26Code(code)))
                 .arg(user)
                 .arg(values));
    }

    // The tokens a filter lists, in id order.
    QList<int> listed(const TTokenFilter& f, bool nameIndex = true)
    {
        // Runs the browser's query on its own, without a window, so a wrong list points at the
        // query and not at the form. The flag tells the query builder whether the index on
        // people's names exists.
        const TTokenListQuery q = TokenListQuery(f, nameIndex);
        dbkit::DataSet ds(dm->IBDB, dm->trRead);
        ds.setSelectSql(q.sql);
        ds.params() = q.params;
        ds.open();
        return idsOf(ds);
    }

    // Takes the rows read so far, which for a list fetched while scrolling can be fewer than the
    // query finds; the lists compared through it are short. Sorting takes the display order out of
    // the comparison, so expected lists are written in ascending order.
    static QList<int> idsOf(const dbkit::DataSet& ds)
    {
        QList<int> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.value(r, "token_id").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Whatever the window has to see as it opens, such as the reader settings, the operator or
    // extra tokens, is set before this call. The reference is good until the test or TearDown
    // deletes the window.
    TfmTokens& open()
    {
        ShowTokensForm();
        EXPECT_TRUE(fmTokens);
        return *fmTokens;
    }

    // The window's list rebuilt as the refresh button would, without its rest.
    QList<int> rebuild(TfmTokens& f)
    {
        // Calls the loader directly, so a test can rebuild several times in a row without waiting
        // for the refresh button to be enabled again.
        f.LoadTokens();
        return idsOf(*f.quTokens);
    }

    // ASSERT needs a void function and ends this helper alone: after a failed locate the test
    // itself goes on.
    void stand(TfmTokens& f, int tokenId) { ASSERT_TRUE(f.quTokens->locate("token_id", tokenId)); }

    // The rights grid's row of controller ctrl made current.
    void standOnController(TfmTokens& f, int ctrl) { ASSERT_TRUE(f.quEdProf->locate("ctrl_id", ctrl)); }

    // Compares the whole message text, and returns the count so that a test can demand exactly one
    // entry rather than at least one.
    int oplog(int type, const QString& text)
    {
        return count(QString("oper_log where msg_type=%1 and n_msg=%2").arg(type).arg(Sql::quote(text)));
    }
};

TEST_F(TokenBrowser, EachFilterListsItsTokens)
{
    // A case starts from a default filter, changes what it names and leaves the rest, so the
    // default of listing issued tokens holds unless the case switches it off.
    struct Case {
        const char* what;
        std::function<void(TTokenFilter&)> set;
        QList<int> expected;
    };
    // Token 11 was given on 10 March at 15:00. A period ending on march10 must list it, so the end
    // day counts up to midnight; a period starting on 11 March must not.
    const QDate march1(2024, 3, 1), march10(2024, 3, 10);
    const std::vector<Case> cases = {
        {"default: issued tokens only", [](TTokenFilter&) {}, {11, 12, 13, 15}},
        {"free tokens too, the shipped ones among them", [](TTokenFilter& f) { f.issued = false; },
         {1, 2, 11, 12, 13, 14, 15, 16}},
        {"one-off", [](TTokenFilter& f) { f.oneTime = true; }, {13}},
        {"temporary: an end date", [](TTokenFilter& f) { f.temporary = true; }, {12}},
        {"permanent: no end date", [](TTokenFilter& f) { f.permanent = true; }, {11, 13, 15}},
        {"the three kinds together, free ones never",
         [](TTokenFilter& f) { f.oneTime = f.temporary = f.permanent = true, f.issued = false; },
         {11, 12, 13, 15}},
        {"one-off or temporary", [](TTokenFilter& f) { f.oneTime = f.temporary = true; }, {12, 13}},
        {"blocked", [](TTokenFilter& f) { f.blocked = true; }, {12}},
        {"foreign", [](TTokenFilter& f) { f.foreign = true, f.issued = false; }, {14}},
        {"autonomous", [](TTokenFilter& f) { f.autonomous = true; }, {15}},
        {"foreign or autonomous", [](TTokenFilter& f) { f.foreign = f.autonomous = true, f.issued = false; },
         {14, 15}},
        {"not written", [](TTokenFilter& f) { f.notWritten = true; }, {11}},
        {"waiting", [](TTokenFilter& f) { f.waiting = true; }, {12}},
        {"not written or waiting", [](TTokenFilter& f) { f.notWritten = f.waiting = true; }, {11, 12}},
        {"a code", [](TTokenFilter& f) { f.code = codeOf(12); }, {12}},
        {"a quote as the code finds nothing", [](TTokenFilter& f) { f.code = "' OR ''='"; }, {}},
        {"a profile", [](TTokenFilter& f) { f.profileId = 1; }, {11, 12}},
        {"given up to the day, afternoon included",
         [&](TTokenFilter& f) { f.given = true, f.givenFrom = march1, f.givenTo = march10; },
         {11}},
        {"given after it", [&](TTokenFilter& f) { f.given = true, f.givenFrom = march10.addDays(1),
                                                  f.givenTo = march10.addDays(30); },
         {}},
        {"not seen since April",
         [](TTokenFilter& f) { f.old = true, f.oldDate = QDate(2024, 4, 1); },
         {12, 13, 15}},
    };
    // Feeds the "not seen since April" case: token 11 passed on 1 May, after the limit of 1 April,
    // and drops out. Tokens 12, 13 and 15 have no event at all and count as not seen.
    exec("insert into event_log (log_id, token_id, event_date, event_code) values (1, 11, '2024-05-01 10:00:00', 1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh filter for each case, so that no setting leaks into the next one.
        TTokenFilter f;
        c.set(f);
        EXPECT_EQ(listed(f), c.expected);
        // A database made before the people's name index lists the same.
        EXPECT_EQ(listed(f, false), c.expected);
    }
}

TEST_F(TokenBrowser, AnOperatorLimitedToAFirmSeesItsPeoplesTokensOnly)
{
    // The limit comes from the operator's profile and not from the filter: the same default filter
    // gives 11, 12, 13 and 15 to an unlimited operator. Of the people 101 to 104, the first two
    // are in the permitted firm.
    exec(Profile(2, "F", "A", {"1, 1, 0"}, {}));
    login(1, 2, "F", "A");
    EXPECT_EQ(listed(TTokenFilter{}), (QList<int>{11, 12}));
}

TEST_F(TokenBrowser, ListShowsTheComputedColumns)
{
    TfmTokens& f = open();
    // Tokens 11, 12, 13 and 15; the free ones 14 and 16 are left out until the box for them is
    // cleared below.
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 4");
    stand(f, 12);
    // The period is shown to the minute, while the blocking time two lines down keeps its seconds.
    EXPECT_EQ(f.quTokens->field("period").toString(), "02.01.2024 08:05 - 31.12.2024 18:30");
    EXPECT_EQ(f.quTokens->field("zone_name").toString(), "временный");
    EXPECT_EQ(f.quTokens->field("block").toString(), "заблокирован 01.06.2024 09:15:30 потерян");
    // A single blank, not an empty text. Token 12 has a pending right on reader 70, but that alone
    // does not fill this column.
    EXPECT_EQ(f.quTokens->field("the_flag").toString(), " ");
    EXPECT_EQ(f.quTokens->field("profile_name").toString(), "Офис");
    EXPECT_EQ(f.quTokens->field("user_name").toString(), "Петров Пётр Петрович");
    // The kind shares a column with the zone: a one-off token adds its zone in brackets, and a
    // token without an end date that is not one-off reads as permanent.
    stand(f, 13);
    EXPECT_EQ(f.quTokens->field("zone_name").toString(), "разовый (Проходная)");
    EXPECT_EQ(f.quTokens->field("period").toString(), "");
    stand(f, 15);
    EXPECT_EQ(f.quTokens->field("the_legal").toString(), "автономный");
    EXPECT_EQ(f.quTokens->field("zone_name").toString(), "постоянный");
    // Token 14 belongs to nobody, so it enters the list only with this box cleared. Having no
    // holder, it shows no kind either, although it has no end date.
    f.chbReserv->setChecked(false);
    rebuild(f);
    stand(f, 14);
    EXPECT_EQ(f.quTokens->field("the_legal").toString(), "сторонний!");
    EXPECT_EQ(f.quTokens->field("zone_name").toString(), "");
}

TEST_F(TokenBrowser, ALongListIsReadAsScrolledInNameOrderAndCountedWhole)
{
    // 600 more people, each with a token; their names sort after the fixture's.
    dm->IBDB.executeImmediate("execute block as declare n integer = 1; begin while (n <= 600) do begin "
         "insert into users (user_id, user_fam, user_name, user_sname) values (1000 + :n, "
         "'Ячменев' || lpad(:n, 4, '0'), 'Ян', ''); "
         "insert into tokens (token_id, token_code_number, user_id) values (1000 + :n, lpad(1000 + :n, 16, '0'), "
         "1000 + :n); n = n + 1; end end");
    // 4 tokens of the fixture and 600 new ones make 604. The label must show that at once, while
    // the data set still holds fewer rows, so the number cannot come from counting the rows read.
    TfmTokens& f = open();
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 604");
    EXPECT_LT(f.quTokens->rowCount(), 604);
    // People in name order, then the tokens of the long tail.
    QStringList names;
    // Орлова has token 15 but comes second, which shows the order goes by name and not by id. The
    // last name ends in a blank because the empty patronymic is still joined on.
    for (int r = 0; r < 5; ++r)
        names << f.quTokens->value(r, "user_name").toString();
    EXPECT_EQ(names, (QStringList{"Иванов Иван Иванович", "Орлова Анна Павловна", "Петров Пётр Петрович",
                                  "Сидоров Сидор Сидорович", "Ячменев0001 Ян "}));

    // The last token stays current through a rebuild: the list reads on to it.
    ASSERT_TRUE(f.quTokens->locate("token_id", 1600));
    // Token 1600 belongs to the last name in the order, so keeping it current forces the rebuilt
    // list to read through to its end.
    rebuild(f);
    EXPECT_EQ(f.CurrentTokenId(), 1600);
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 604");

    // Scrolled to the end, the grid reads the rest.
    rebuild(f);
    f.resize(900, 700);
    f.show();
    // Scrolling to the bottom asks the model for more rows and processing events lets it fetch
    // them. The bound of 20 passes turns a grid that stops reading into a failed check instead of
    // an endless loop.
    for (int i = 0; i < 20 && f.quTokens->canFetchMore(); ++i) {
        f.gridTokens->scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_EQ(f.quTokens->rowCount(), 604);
    // The grid's model has to grow with the data set, or rows that were read would not be shown.
    EXPECT_EQ(f.gridTokens->model()->rowCount(), 604);
}

TEST_F(TokenBrowser, ADatabaseWithoutThePeoplesNameIndexListsAllTheSame)
{
    // The index is dropped before the window opens, since the list is loaded at opening.
    dm->IBDB.executeImmediate("drop index i_users_names");
    TfmTokens& f = open();
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 4");
    // The first row is still the first name in order, so without the index the list is sorted all
    // the same.
    EXPECT_EQ(f.quTokens->field("user_name").toString(), "Иванов Иван Иванович");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(TokenBrowser, TypedCodesAndReaderCodesFilterTheList)
{
    TfmTokens& f = open();
    // The card form printed on a card finds its token, as the full code does.
    f.edToken->setText(TokenCardCode(codeOf(12)));
    EXPECT_EQ(rebuild(f), QList<int>{12});
    // Codes are accepted in lower case too.
    f.edToken->setText(codeOf(13).toLower());
    EXPECT_EQ(rebuild(f), QList<int>{13});
    // Enter in the code field rebuilds the list as the refresh button does.
    f.edToken->setText(codeOf(11));
    QTest::keyClick(f.edToken, Qt::Key_Return);
    // Reads the rows as they stand instead of calling rebuild, because the key press itself has to
    // have reloaded the list.
    EXPECT_EQ(idsOf(*f.quTokens), QList<int>{11});
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Anything else is said to be no code, and finds nothing.
    for (const QString typed : {"'", "12' or 1=1 --", "日本", "😀"}) {
        messages.clear();
        f.edToken->setText(typed);
        // Typed text that is no code must give an empty list, not an SQL error and not the whole
        // list: the second sample would match every row if it were pasted into the statement.
        EXPECT_EQ(rebuild(f), QList<int>{}) << typed.toStdString();
        EXPECT_EQ(messages, QStringList{"Неверный код жетона!"});
        EXPECT_EQ(f.laCount->text(), "Показано жетонов: 0");
    }
    // Sixteen hex digits are a code, whatever their check byte.
    messages.clear();
    // Well formed but held by no token: the list is empty as before, and the missing message is
    // what tells the two cases apart.
    f.edToken->setText("0100000000000000");
    EXPECT_EQ(rebuild(f), QList<int>{});
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // A code from the desktop reader becomes the filter: the own protocol
    // sends the five bytes after the family in reverse order.
    f.edToken->clear();
    // The reader kind tells the handler how to read the frame. It is set for this one call and put
    // back, so nothing later takes a reader to be connected.
    ReaderType = drOwn;
    QByteArray frame;
    // Digits 0 and 1 of the code are the family. The loop takes the pairs at 10, 8, 6, 4 and 2, so
    // the code 01896745230100D4 would be sent as 0123456789. The last two bytes are not sent, and
    // the handler has to supply them.
    for (int i = 10; i >= 2; i -= 2)
        frame += codeOf(15).mid(i, 2).toLatin1();
    f.ApdComPort1->ApdComPort1TriggerAvail(frame);
    ReaderType = drNone;
    EXPECT_EQ(f.edToken->text(), codeOf(15));
    EXPECT_EQ(idsOf(*f.quTokens), QList<int>{15});
}

TEST_F(TokenBrowser, TheReaderIsHeldWhileTheWindowIsActiveAndLetGoForTheEditor)
{
    // socat joins two pseudo-terminals, so what the test writes at one end arrives at the other as
    // if from a serial reader. Where socat is missing the test is skipped.
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        SKIP_WITHOUT_PEER("socat is not installed");
    QTemporaryDir dir;
    const QString readerEnd = dir.filePath("reader"), hostEnd = dir.filePath("host");
    QProcess pair;
    pair.start(socat, {"pty,raw,echo=0,link=" + readerEnd, "pty,raw,echo=0,link=" + hostEnd});
    ASSERT_TRUE(pair.waitForStarted(5000));
    // A started process does not mean that the links exist yet; the window tries the port as it
    // opens, so both ends are awaited first.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(readerEnd) && QFile::exists(hostEnd); }, 5000));
    // The reader settings are globals that outlive the test, so the device is kept here and put
    // back at the end.
    const QString savedDevice = ReaderComDevice;
    ReaderComDevice = readerEnd;
    ReaderComOn = true;
    ReaderComPort = 1;
    ReaderType = drOwn;
    // The own protocol's frame "0123456789" is this code.
    exec("insert into tokens (token_id, token_code_number, user_id) values (20, '01896745230100D4', 106)");

    TfmTokens& f = open();
    EXPECT_TRUE(f.ApdComPort1->isOpen());
    QFile host(hostEnd);
    ASSERT_TRUE(host.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The literal is split after the start byte because a hex escape takes in all hex digits that
    // follow it, and would swallow the digits of the frame.
    host.write("\x02" "0123456789\r\n");
    host.flush();
    // The bytes arrive through the event loop, so the result is awaited. Both conditions are
    // needed: the token is current, and the list has been narrowed to it.
    EXPECT_TRUE(waitFor([&] { return f.CurrentTokenId() == 20 && f.quTokens->rowCount() == 1; }, 5000));
    EXPECT_EQ(f.edToken->text(), "01896745230100D4");

    // The token editor reads the reader itself while it is open.
    bool heldDuringEditor = true;
    // The runner stands in for the dialog's own loop and looks at the port at the moment the
    // editor would be open. The flag starts as true, so the check also fails if the editor is
    // never reached.
    SetModalRunner([&](QDialog*) {
        heldDuringEditor = f.ApdComPort1->isOpen();
        return 0;
    });
    f.bbEditClick();
    SetModalRunner(nullptr);
    EXPECT_FALSE(heldDuringEditor);
    // Closing the editor must hand the port back to the list without the window being activated
    // anew.
    EXPECT_TRUE(f.ApdComPort1->isOpen());

    // Another window active: the port is let go.
    f.FormDeactivate();
    EXPECT_FALSE(f.ApdComPort1->isOpen());

    host.close();
    ReaderComDevice = savedDevice;
    ReaderComOn = false;
    ReaderType = drNone;
    // socat would run on by itself, so it is stopped and waited for.
    pair.terminate();
    pair.waitForFinished(3000);
}

namespace {

// The desktop reader switched on at a port that cannot be opened while it
// lives, and put back afterwards; what the status line then says first.
struct UnopenableReader {
    // Member initialisers run before the constructor's body, so the device is saved before the
    // body clears it. The expected text names the same port 250 that the body sets.
    const QString device = ReaderComDevice;
    const QString said = "Не удается подключиться к com-порту " + ReaderPortName(250) + ": ";
    UnopenableReader()
    {
        ReaderComDevice.clear();
        ReaderComOn = true;
        ReaderComPort = 250;
    }
    ~UnopenableReader()
    {
        ReaderComOn = false;
        ReaderComDevice = device;
    }
};

} // namespace

// The list works on with typed codes; the status line names the device and
// the system's reason.
TEST_F(TokenBrowser, AReaderThatCannotBeOpenedIsToldInTheStatusLine)
{
    // Declared first and so destroyed last: the reader settings stay unopenable until both windows
    // are gone.
    const UnopenableReader reader;
    TfmMDI mdi;
    fmMDI = &mdi;
    TfmTokens& f = open();
    // Activation is where the window takes the port, so it is called directly instead of relying
    // on the window system to activate it.
    f.FormActivate();
    // Both results are copied out first, because the list must be deleted and fmMDI reset before
    // the local main window goes out of scope.
    const bool opened = f.ApdComPort1->isOpen();
    const QString status = mdi.statusText->text();
    fmTokens->close();
    delete fmTokens;
    fmMDI = nullptr;
    EXPECT_FALSE(opened);
    EXPECT_TRUE(status.startsWith(reader.said)) << status.toStdString();
    EXPECT_GT(status.size(), reader.said.size()) << "the system's reason follows";
}

// Restored at start-up, the list whose reader cannot be opened keeps the
// reader's reason on the status line: the connection's word does not cover
// it.
TEST_F(TokenBrowser, ARestoredListKeepsItsReadersReasonOnTheStatusLine)
{
    const UnopenableReader reader;
    QTemporaryDir dir;
    // The settings go to a file in a temporary directory, so the test neither reads nor changes
    // settings kept elsewhere.
    dm->rzIni.setFileName(dir.filePath("settings.ini"));
    // The stored form names are each closed by a semicolon. The name and the registration that
    // follows must both be in place before StartSession, which reopens the windows on the list.
    dm->rzIni.writeString("forms", "opened", WellKnownForms::Tokens + ";");
    registerPersonnelWindows();
    TfmMDI mdi;
    mdi.show();
    mdi.StartSession();
    const QString status = mdi.statusText->text();
    // If the list was not restored there is nothing to delete, and the check below reports the
    // failure.
    if (fmTokens) {
        fmTokens->close();
        delete fmTokens;
    }
    EXPECT_TRUE(status.startsWith(reader.said)) << status.toStdString();
}

// "выданные с … по …" with its end before its start is refused as every
// period is, instead of listing no token without a word.
TEST_F(TokenBrowser, AReversedGivenPeriodIsRefusedAndTheListStays)
{
    TfmTokens& f = open();
    f.show();
    const int shown = f.quTokens->rowCount();
    ASSERT_GT(shown, 0);
    // The click goes near the left edge at half height, where the box is drawn; the centre of a
    // wide check box can lie beyond its label and miss.
    QTest::mouseClick(f.chbGive, Qt::LeftButton, {}, QPoint(5, f.chbGive->height() / 2));
    ASSERT_TRUE(f.chbGive->isChecked());
    f.gDate->setDate(QDate(2024, 3, 20));
    f.eDate->setDate(QDate(2024, 3, 1));
    messages.clear();
    QTest::mouseClick(f.bbRefresh, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
    // The refusal comes before the list is touched: the row count is the one taken before the
    // click.
    EXPECT_EQ(f.quTokens->rowCount(), shown) << "the list stays as it was";

    // In order, the period lists the token given in it.
    f.eDate->setDate(QDate(2024, 3, 31));
    f.gDate->setDate(QDate(2024, 3, 1));
    messages.clear();
    // This click works without any wait in between, so a refused refresh must not leave the button
    // resting as a completed one does.
    QTest::mouseClick(f.bbRefresh, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(idsOf(*f.quTokens), QList<int>{11});
    // Ends by hand the rest that the successful refresh started.
    f.Timer1Timer();
}

TEST_F(TokenBrowser, RebuildKeepsTheCurrentTokenAndTheButtonRests)
{
    TfmTokens& f = open();
    stand(f, 13);
    rebuild(f);
    EXPECT_EQ(f.CurrentTokenId(), 13);

    // Two clicks in a row: the second finds the button resting and the
    // token added between them is not listed yet.
    QApplication::setActiveWindow(&f);
    f.bbRefresh->click();
    EXPECT_FALSE(f.bbRefresh->isEnabled());
    EXPECT_TRUE(f.Timer1->isActive());
    addToken(17, 106, "notes", "''");
    // A click on a disabled button does nothing, so the count stays at 4 although token 17 is
    // already in the database.
    f.bbRefresh->click();
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 4");
    // The timer's handler is called directly, which spares the test the real waiting time.
    f.Timer1Timer();
    EXPECT_TRUE(f.bbRefresh->isEnabled());
    f.bbRefresh->click();
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 5");

    // The slow search for unseen tokens runs only when the operator agrees.
    f.Timer1Timer();
    f.chbOld->setChecked(true);
    f.dOld->setDate(QDate(2024, 4, 1));
    // Declining the question must leave the list as it was, with its 5 tokens.
    answerYes = false;
    f.bbRefresh->click();
    EXPECT_EQ(questions, QStringList{"Вы выбрали поиск устаревших жетонов - этот процесс займет длительное время. "
                                     "Продолжить?"});
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 5");
    f.Timer1Timer();
    answerYes = true;
    // Gives token 11 an event after 1 April, so that the agreed search has one token to leave out:
    // of the 5 issued ones, 12, 13, 15 and 17 remain.
    exec("insert into event_log (log_id, token_id, event_date, event_code) values (1, 11, '2024-05-01 10:00:00', 1)");
    f.bbRefresh->click();
    EXPECT_EQ(f.laCount->text(), "Показано жетонов: 4");
}

TEST_F(TokenBrowser, WithoutRowsNothingActsOnAToken)
{
    TfmTokens& f = open();
    // The code is well formed but belongs to no token, so the list comes up empty with no
    // complaint about the code.
    f.edToken->setText(codeOf(99));
    rebuild(f);
    messages.clear();
    // Zero stands for "no row" and is also an id that a careless update could name, which is why
    // the handlers are called below in spite of their disabled buttons.
    EXPECT_EQ(f.CurrentTokenId(), 0);
    for (const char* name : {"bbDel", "bbEdit", "bbPrint", "tbBlock"})
        EXPECT_FALSE(f.formActions->action(name)->isEnabled()) << name;
    // The menu items get their enabled state in this handler, so it runs before they are looked
    // at.
    f.PopupMenu3Popup();
    EXPECT_FALSE(f.N1->isEnabled());
    EXPECT_FALSE(f.N4->isEnabled());
    EXPECT_FALSE(f.MenuItem7->isEnabled());
    // Reached anyway, they touch nothing: no unblocking of a token 0.
    f.tbBlockClick();
    f.N1Click();
    f.N4Click();
    f.bbDelClick();
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("tokens where token_id=0 and flag='Y'"), 0);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TokenBrowser, TheBlockHintFollowsTheRowAtTheLastRead)
{
    TfmTokens& f = open();
    stand(f, 11);
    f.UpdateButtons();
    // The hint names what a click would do, not the state the token is in.
    EXPECT_EQ(f.tbBlock->toolTip(), "Заблокировать жетон");
    stand(f, 12);
    f.UpdateButtons();
    EXPECT_EQ(f.tbBlock->toolTip(), "Разблокировать жетон");
    // Unblocking runs on the row current at the click.
    f.tbBlockClick();
    EXPECT_EQ(value("select blocked from tokens where token_id=12").toString(), "N");
    // The row on screen is read again after the change, and the hint turns over with it.
    EXPECT_EQ(f.quTokens->field("blocked").toString(), "N");
    EXPECT_EQ(f.tbBlock->toolTip(), "Заблокировать жетон");
}

TEST_F(TokenBrowser, EachGuardedActionIsRefusedWithoutItsRightHoweverItIsStarted)
{
    enum class Way { Button, Key, DoubleClick, Enter };
    // Each row pairs one way of starting an action with the single right it needs. Keyboard and
    // mouse routes are listed beside the button because hiding the button does not stop them.
    const struct {
        const char* action;
        const char* flag;
        Way way;
        const char* done; // what the action shows when it runs: a dialog's class, or "?" for a question
    } cases[] = {
        {"bbDel", "flag_delete", Way::Button, "?"},
        {"bbDel", "flag_delete", Way::Key, "?"},
        {"bbEdit", "flag_update", Way::Button, "TfrmEdTokenNEw"},
        {"bbEdit", "flag_update", Way::DoubleClick, "TfrmEdTokenNEw"},
        {"bbEdit", "flag_update", Way::Enter, "TfrmEdTokenNEw"},
        {"bbPrint", "flag_print", Way::Button, "TfmPreview"},
    };
    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')",
          "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)"});
    // The operator and profile are switched before the window opens, so that it works under the
    // new profile from the start.
    CurOperId = 2;
    CurProfId = 2;
    QStringList opened;
    // Records which dialog would have opened and returns 0, so no editor is run or saved.
    SetModalRunner([&](QDialog* d) {
        opened << d->metaObject()->className();
        return 0;
    });
    TfmTokens& f = open();
    QApplication::setActiveWindow(&f);
    for (const auto& c : cases)
        for (bool granted : {false, true}) {
            SCOPED_TRACE(std::string(c.action) + " way " + std::to_string(int(c.way)) + (granted ? " granted" : ""));
            // The old row goes first, leaving the profile with one right row for this window and
            // only the tested flag in it.
            exec("delete from oper_func where prof_id=2");
            exec(QString("insert into oper_func (prof_id, func_id, %1) values (2, 4, '%2')")
                     .arg(c.flag, granted ? "Y" : "N"));
            // Activation makes the window take up the changed rights; the visibility check after
            // it depends on that.
            f.FormActivate();
            QApplication::processEvents();
            EXPECT_EQ(f.findChild<QToolButton*>(c.action)->isVisible(), granted);
            stand(f, 11);
            messages.clear();
            questions.clear();
            opened.clear();
            // The whole list is wider than a sheet: printing asks first.
            answerYes = QString(c.done) == "TfmPreview";
            if (QString(c.done) == "TfmPreview")
                QTimer::singleShot(0, [&] {
                    if (QWidget* m = QApplication::activeModalWidget()) {
                        opened << m->metaObject()->className();
                        m->close();
                    }
                });
            f.gridTokens->setFocus();
            switch (c.way) {
            case Way::Button: // reached even while hidden
                f.formActions->action(c.action)->trigger();
                break;
            case Way::Key:
                QTest::keyClick(f.gridTokens, Qt::Key_Delete);
                break;
            case Way::DoubleClick:
                emit f.gridTokens->doubleClicked(f.gridTokens->currentIndex());
                break;
            case Way::Enter:
                QTest::keyClick(f.gridTokens, Qt::Key_Return);
                break;
            }
            // When printing is refused, no dialog loop has run the timer. It fires here and finds
            // no modal window, instead of closing a dialog of the next round.
            QApplication::processEvents();
            EXPECT_EQ(messages.count("Недостаточно прав для выполнения операции."), granted ? 0 : 1);
            if (QString(c.done) == "?")
                EXPECT_EQ(questions.size(), granted ? 1 : 0);
            else
                EXPECT_EQ(opened, granted ? QStringList{c.done} : QStringList{});
        }
    SetModalRunner(nullptr);
    // All delete questions were answered with no, so the token still has its holder.
    EXPECT_EQ(value("select user_id from tokens where token_id=11").toInt(), 101);
}

TEST_F(TokenBrowser, DeleteAsksAndKeepsAnIssuedTokenAsAFreeOne)
{
    // The code as blank-separated byte pairs, the form in which it stands inside command data.
    const QString pairs = CodePairs(codeOf(11));
    // A second right puts token 11 on another controller as well. Of the two deferred commands,
    // one carries its code and the other that of token 15, to show that the cleanup goes by the
    // code.
    exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (80, 11, 1, 255, "
          "'N')",
          "insert into control_plan (command_id, ctrl_id, reader_code_number, command_code, command_data, flag, "
          "time_exec) values (501, 8, 0, 35, '06 " + pairs + "', 'Y', '2030-01-01 00:00:00')",
          "insert into control_plan (command_id, ctrl_id, reader_code_number, command_code, command_data, flag, "
          "time_exec) values (502, 8, 0, 35, '06 " + CodePairs(codeOf(15)) + "', 'Y', '2030-01-01 00:00:00')"});
    TfmTokens& f = open();
    stand(f, 11);

    answerYes = false;
    f.bbDelClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(value("select user_id from tokens where token_id=11").toInt(), 101);

    // Its issue is history: the question says the row stays, free.
    EXPECT_EQ(questions.value(0), "Жетон " + TokenCardCode(codeOf(11)) +
                                      " (Иванов Иван Иванович) останется в системе свободным: по нему есть история "
                                      "(события, тревоги, реакции или выдача). Продолжить?");

    answerYes = true;
    questions.clear();
    f.bbDelClick();
    EXPECT_EQ(questions.size(), 1);
    // In SQL, joining a null to a text gives null, so the cleared issue date is turned into a dash
    // to keep the other two values readable.
    EXPECT_EQ(value("select user_id || '/' || profile_id || '/' || coalesce(give_date, '-') from tokens "
                    "where token_id=11")
                  .toString(),
              "0/0/-");
    // Rows of the right may remain, but they must grant nothing.
    EXPECT_EQ(count("access_rights where token_id=11 and (access_flag<>0 or schedule_flag<>0)"), 0);
    // Taken out of both controllers that held it; the deferred command that
    // carried its code went, another token's stayed.
    EXPECT_EQ(count("control_commands where command_code=32 and reader_code_number=11 and ctrl_id in (7, 8)"), 2);
    EXPECT_EQ(count("control_plan where command_id=501"), 0);
    EXPECT_EQ(count("control_plan where command_id=502"), 1);
    EXPECT_EQ(oplog(9, "Удаление жетона " + TokenCardCode(codeOf(11)) + " (Иванов Иван Иванович)"), 1);
    EXPECT_FALSE(f.quTokens->locate("token_id", 11)); // no longer issued
}

TEST_F(TokenBrowser, DeletingSeveralTokensAsksOnceAndDeletesUnusedRowsOutright)
{
    TfmTokens& f = open();
    // Token 16 is free and shows up only with this box cleared. For the same reason token 15 is
    // still listed at the end, when it has become free.
    f.chbReserv->setChecked(false);
    rebuild(f);
    f.gridTokens->clearSelection();
    for (int id : {15, 16}) {
        const int row = f.quTokens->findRow("token_id", id);
        // Grid rows and data set rows may be numbered differently, so the grid row is looked up by
        // the data set row it shows.
        for (int g = 0; g < f.gridTokens->model()->rowCount(); ++g)
            if (f.gridTokens->dataSetRow(g) == row)
                f.gridTokens->selectionModel()->select(f.gridTokens->model()->index(g, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Builds the token's name as the question writes it. A free token has no holder, and trimming
    // leaves empty brackets.
    const auto label = [&f](int id) {
        const int row = f.quTokens->findRow("token_id", id);
        return f.quTokens->value(row, "token_code_card").toString() + " (" +
               f.quTokens->value(row, "user_name").toString().trimmed() + ")";
    };
    // Taken before the delete, which removes one of the rows and clears the name in the other.
    const QString kept = label(15), removed = label(16);
    TfmMDI mdi;
    fmMDI = &mdi;
    f.bbDelClick();
    const QString status = mdi.statusText->text();
    // The main window is local to this test, so the global pointer is reset before it goes.
    fmMDI = nullptr;
    // The question tells the split the delete then makes: 16 never served
    // anyone and goes, 15 was issued and stays free.
    EXPECT_EQ(questions, QStringList{"Жетон " + removed + " будет удален из системы.\nЖетон " + kept +
                                     " останется в системе свободным: по нему есть история (события, тревоги, "
                                     "реакции или выдача). Продолжить?"});
    EXPECT_EQ(status, "Удалено жетонов: 1, оставлено свободными: 1.");
    EXPECT_EQ(value("select user_id from tokens where token_id=15").toInt(), 0);
    EXPECT_EQ(count("tokens where token_id=16"), 0);
    EXPECT_EQ(count("control_commands where command_code=32 and reader_code_number=15"), 2);
    EXPECT_EQ(idsOf(*f.quTokens), (QList<int>{1, 2, 11, 12, 13, 14, 15}));
}

TEST_F(TokenBrowser, AFailedDeleteChangesNothingAndSaysWhy)
{
    TfmTokens& f = open();
    stand(f, 11);
    // Another workstation holds the token's row.
    auto otherDb = other();
    // The update is left uncommitted, which keeps the row locked so that the window's own change
    // to it fails.
    dbkit::Transaction lock(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, lock, "update tokens set notes='занят' where token_id=11");
    f.bbDelClick();
    // Released before the checks, so that they read the committed state and meet no lock.
    lock.rollback();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Не удается удалить пропуск.")) << messages.last().toStdString();
    EXPECT_EQ(value("select user_id from tokens where token_id=11").toInt(), 101);
    // The right and the command queue are as untouched as the token: the steps of a delete stand
    // or fall together.
    EXPECT_EQ(count("access_rights where token_id=11 and access_flag=1"), 1);
    EXPECT_EQ(count("control_commands"), 0);
    // The failure is also logged, under the window's name.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmTokens '"), 1);
}

TEST_F(TokenBrowser, RequeueMarksEveryRightAndQueuesEachControllerOnce)
{
    TfmTokens& f = open();
    stand(f, 15);
    f.PopupMenu3Popup();
    ASSERT_TRUE(f.N1->isEnabled());
    f.N1->trigger();
    // Both rights were written before, so a count of zero means that each was marked again.
    EXPECT_EQ(count("access_rights where token_id=15 and flag<>'Y'"), 0);
    EXPECT_EQ(value("select flag from tokens where token_id=15").toString(), "Y");
    // Token 15 has one reader on each of two controllers, and each of them gets exactly one
    // command, checked separately so that two on one side cannot hide none on the other.
    EXPECT_EQ(count("control_commands where command_code=7 and reader_code_number=15 and flag='Y' and ctrl_id=7"), 1);
    EXPECT_EQ(count("control_commands where command_code=7 and reader_code_number=15 and flag='Y' and ctrl_id=8"), 1);
    // This entry names the full code, unlike the delete entry, which uses the card form.
    EXPECT_EQ(oplog(2, codeOf(15) + " - Перепрограммирование жетона"), 1);

    // A blocked token is not offered.
    stand(f, 12);
    f.PopupMenu3Popup();
    EXPECT_FALSE(f.N1->isEnabled());
}

TEST_F(TokenBrowser, AntiPassbackResetGoesToTheRightsRowsController)
{
    // Gives token 11 a right on the reader of controller 10, the kind-3 one, beside its right on
    // controller 7. The same token then shows the command both refused and offered, depending on
    // the rights row.
    exec("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (100, 11, 1, 255, "
         "'N')");
    TfmTokens& f = open();
    stand(f, 11);
    standOnController(f, 7);
    f.PopupMenu3Popup();
    EXPECT_FALSE(f.N4->isEnabled());
    // The handler checks the controller again itself, so calling it past the disabled menu item
    // queues nothing.
    f.N4Click();
    EXPECT_EQ(count("control_commands where command_code=38"), 0);

    standOnController(f, 10);
    f.PopupMenu3Popup();
    ASSERT_TRUE(f.N4->isEnabled());
    f.N4->trigger();
    QString data;
    // The command data ends in a blank: each pair is followed by one, whereas the joined pairs
    // have blanks only in between.
    for (const QString& p : CodePairs(Wiegand26Code(codeOf(11))).split(' '))
        data += p + ' ';
    EXPECT_EQ(count("control_commands where command_code=38 and ctrl_id=10 and command_data=" +
                    Sql::quote(data)),
              1);
    // Counted without regard to the controller, to show that no other one got the command.
    EXPECT_EQ(count("control_commands where command_code=38"), 1);
}

TEST_F(TokenBrowser, TokenWritedReReadsTheCurrentRow)
{
    // The window's reaction to events is installed by this registration, and TearDown clears it
    // again.
    registerPersonnelWindows();
    exec("update tokens set flag='Y' where token_id=15");
    TfmTokens& f = open();
    stand(f, 15);
    EXPECT_EQ(f.quTokens->field("the_flag").toString(), "ожидание");
    // The table still holds Y at this point, so the new text comes from the event and not from a
    // changed flag.
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_EQ(f.quTokens->field("the_flag").toString(), "синхронизация");
    exec("update tokens set flag='N' where token_id=15");
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_EQ(f.quTokens->field("the_flag").toString(), " ");
    // Reading the row again must not move the operator to another token.
    EXPECT_EQ(f.CurrentTokenId(), 15);

    // Not while the slow search for unseen tokens is shown.
    exec("update tokens set flag='Y' where token_id=15");
    // Ticking the box is enough, with no rebuild. The table says Y, but the column keeps its old
    // blank because the event is passed over.
    f.chbOld->setChecked(true);
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_EQ(f.quTokens->field("the_flag").toString(), " ");
}

TEST_F(TokenBrowser, FormatUpdateFillsTheDerivedCodeForms)
{
    // Empties the derived forms of an issued and of a free token, to show that the update covers
    // both.
    exec("update tokens set token_code_card='0', token_code_mix='', token_code_v26='' where token_id in (11, 14)");
    TfmTokens& f = open();
    f.RzToolButton1Click();
    EXPECT_EQ(messages, QStringList{"Готово"});
    for (int id : {11, 14}) {
        const QString code = codeOf(id);
        EXPECT_EQ(value(QString("select token_code_card || '/' || token_code_mix || '/' || token_code_v26 from "
                                "tokens where token_id=%1")
                            .arg(id))
                      .toString(),
                  TokenCardCode(code) + "/" + Wiegand26Code(code) + "/" + TokenV26Code(code));
    }
    // The history table is covered by the update too, in a pass of its own after the tokens.
    EXPECT_EQ(count("tokens_h where token_code_card='0'"), 0);

    // Nothing left to do: still done.
    messages.clear();
    f.RzToolButton1Click();
    EXPECT_EQ(messages, QStringList{"Готово"});

    // A code that cannot be read stops the update with the pass undone; the
    // history's pass does not start.
    exec({"update tokens set token_code_card='0' where token_id=11",
          "insert into tokens (token_id, token_code_number, token_code_card) values (30, 'НЕ КОД', '0')"});
    messages.clear();
    f.RzToolButton1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Упс... :(")) << messages[0].toStdString();
    // Token 11 could have been filled, but it shares the pass with token 30, whose code cannot be
    // read. Both still hold 0, so the pass was rolled back as a whole.
    EXPECT_EQ(count("tokens where token_code_card='0'"), 2);
    // One entry over the whole test: the two runs that ended well logged no error.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmTokens '"), 1);
}

TEST_F(TokenBrowser, PrintListsEveryTokenOfTheListWithTheCount)
{
    dm->IBDB.executeImmediate("execute block as declare n integer = 1; begin while (n <= 300) do begin "
                              "insert into users (user_id, user_fam, user_name, user_sname) values (1000 + :n, "
                              "'Ячменев', 'Ян', ''); insert into tokens (token_id, token_code_number, "
                              "token_code_card, user_id) values (1000 + :n, lpad(1000 + :n, 16, '0'), "
                              "'999.' || (1000 + :n), 1000 + :n); n = n + 1; end end");
    TfmTokens& f = open();
    // Without this the test would prove nothing: the printout has to read on past the rows the
    // window has loaded.
    ASSERT_LT(f.quTokens->rowCount(), 304) << "only the first rows are read before printing";
    const QStringList texts = PreviewTexts([&] { f.bbPrintClick(); });
    EXPECT_TRUE(texts.contains("Жетоны"));
    // 4 issued tokens and 300 new ones. The last new one has id 1300 and the card text 999.1300,
    // checked next.
    EXPECT_TRUE(texts.contains("Всего пользователей: 304"));
    EXPECT_TRUE(texts.contains("999.1300")) << "the last token is printed too";
}

} // namespace

TEST_F(TokenBrowser, TheRightsOfTheCurrentTokenShowEveryReaderWithAccessArmAndDisarm)
{
    // Access on the door, arm and disarm on the security controller's reader
    // (a kind the access view of the editors leaves out).
    exec("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (90, 11, 6, 255, "
         "'N')");
    TfmTokens& f = open();
    stand(f, 11);
    DataGrid* g = f.gridAccess->gridAccess;
    QStringList shown;
    // Takes the headings of the visible columns, left to right in model order, so a column wrongly
    // shown, hidden or moved changes the list.
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c))
            shown << g->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown, (QStringList{"Контроллер", "Считыватель", "Доступ", "Охрана", "Снятие с охр", "Временные зоны",
                                  "Двойной проход"}));
    const int row = f.quEdProf->findRow("reader_id", 90);
    ASSERT_GE(row, 0);
    // Being in the data set is not enough: the grid can hide rows, and this one must be visible.
    EXPECT_TRUE(f.gridAccess->rowShown(row));
    // The stored access value is 6, that is 2 + 4 without the 1 of plain access. The cells for
    // access, arm and disarm therefore come out as 0, 1 and 1.
    const TRightsCells cells = CalcRightsCells(f.gridAccess->valuesOf(row), TRightsLayout::ZoneColumn);
    EXPECT_EQ((std::vector<int>{cells.r[0], cells.r[1], cells.r[2]}), (std::vector<int>{0, 1, 1}));
}
