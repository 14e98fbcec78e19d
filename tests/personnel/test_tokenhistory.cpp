// The token history: tokens and their rights as they stood at a chosen
// moment, from the versions the database's own triggers write.
#include "SessionFixture.h"
#include "Wait.h"
#include "Peer.h"
#include "NotFiles.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "TimeEdit.h"
#include "all_main.h"
#include "arc_tokens.h"
#include "deskreader.h"
#include "fr_preview.h"
#include "personnel.h"
#include "registry.h"
#include "rightsgrid.h"
#include "tokencodes.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

// Controllers of every kind: 1 universal (reader 10), 2 security (reader
// 20), 3 one-door (readers 30, 31), 4 access (reader 40), 5 two-door
// (readers 50, 51). Token 70 was written on 10.01, 10.02, 10.03 and 10.05.2026
// (owner Иванов, then Петров from 10.03), token 71 first on 01.06.2026.
// Token 70 got access on reader 10 on 10.03 and lost it on 10.05; its other
// rows date from 10.01.
struct TokenHistory : SessionFixture {
    // The code the system's own reader gives for the frame "0123456789".
    const QString code70 = "01896745230100D4";
    // The argument holds fourteen digits and TokenCodeWithCrc() supplies the check byte, so the
    // result has the sixteen digits that the window accepts as a code.
    const QString code71 = TokenCodeWithCrc("01000000000071");

    // The order matters: readers, owners and the profile come first, because the tokens and rights
    // refer to them. Then come the token versions, and last the rights, whose history is dated in
    // bulk before two single changes are laid on top.
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Rows written here get their history stamped by the clock. The updates at the end of the
        // batch move the owners and the profile back to 1 January 2026, so that their names are
        // already known at the date of token 70's first version.
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'arc-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num, ohr) "
            "values (2, 1, 0, 2, 'Б охрана', 3, 2, 4098, 'Y')",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В дверь', 1, 3, 4099)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (4, 1, 0, 4, 'Г цех', 1, 1, 4100)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (5, 1, 0, 5, 'Д двери', 1, 4, 4101)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'пульт', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'дверь 1', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (31, 3, 'дверь 2', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (40, 4, 'цех', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (50, 5, 'левая', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (51, 5, 'правая', 1)",
            "insert into users (user_id, user_fam, user_name, user_sname) values (7, 'Иванов', 'Иван', 'Иванович')",
            "insert into users (user_id, user_fam, user_name, user_sname) values (8, 'Петров', 'Пётр', 'Петрович')",
            "insert into profiles values (1, 'Офис', ' ', current_timestamp, 1)",
            "update users_h set date_record='2026-01-01 00:00:00'",
            "update profiles_h set date_record='2026-01-01 00:00:00'",
            // The installation's own tokens belong to no moment looked at here,
            // whatever the clock says.
            "update tokens_h set date_record='2099-01-01 00:00:00'",
        });
        // Four versions of token 70, each by a real change.
        version("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, notes, "
                "oper_id, flag) values (70, '" + code70 + "', '" + Wiegand26Code(code70) +
                    "', 7, 1, 'первая', 1, 'N')",
                "tokens_h", "token_id_num", 70, "2026-01-10 10:00:00");
        // Changes nothing but the note, so this version differs from the first by its text alone.
        // It is the one in force from 10 February until 10:00 on 10 March.
        version("update tokens set notes='вторая' where token_id=70", "tokens_h", "token_id_num", 70,
                "2026-02-10 10:00:00");
        // Note and owner change in one statement and so make one version. From this moment a
        // search by owner 7 must miss token 70 and a search by owner 8 must find it.
        version("update tokens set notes='третья', user_id=8 where token_id=70", "tokens_h", "token_id_num", 70,
                "2026-03-10 10:00:00");
        // The live row keeps these values. A list for April that shows "четвертая" would therefore
        // have been read from the current table or from too late a version.
        version("update tokens set notes='четвертая' where token_id=70", "tokens_h", "token_id_num", 70,
                "2026-05-10 10:00:00");
        // No profile is given, and the owner is 7, whom token 70 has left by then. On 1 July owner
        // 7 therefore has token 71 and nothing else.
        version("insert into tokens (token_id, token_code_number, token_code_mix, user_id, notes, oper_id, flag) "
                "values (71, '" + code71 + "', '" + Wiegand26Code(code71) + "', 7, 'новый', 1, 'N')",
                "tokens_h", "token_id_num", 71, "2026-06-01 10:00:00");
        // The profile renamed after token 70's third version.
        version("update profiles set profile_name='Склад' where profile_id=1", "profiles_h", "profile_id_num", 1,
                "2026-03-20 10:00:00", "profile_id");

        // Every right starts closed (access_flag 0) and with flag 'N'. Readers of all five
        // controllers get a row, so that the three views of the rights grid have something to show
        // and something to hide.
        for (int reader : {10, 20, 30, 31, 40, 50, 51})
            exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, ohr_flag, "
                         "flag) values (%1, 70, 0, 255, 0, 'N')")
                     .arg(reader));
        // This has no condition and dates the whole rights history, so it must run before the two
        // changes below; after them it would overwrite their dates.
        exec("update access_rights_h set date_record='2026-01-10 10:00:00'");
        // The id passed is a reader number, hence the different key column: the new version is
        // looked up by reader_id=10, not by token.
        version("update access_rights set access_flag=1 where token_id=70 and reader_id=10", "access_rights_h",
                "rights_id_num", 10, "2026-03-10 10:00:00", "reader_id");
        // Takes the access back, so the live row says 0 while the history says 1 between 10 March
        // and 10 May. Tests that look at 1 April can thus tell history from current rights.
        version("update access_rights set access_flag=0 where token_id=70 and reader_id=10", "access_rights_h",
                "rights_id_num", 10, "2026-05-10 10:00:00", "reader_id");
    }

    // The window goes before the base fixture is torn down, since its datasets work on the
    // fixture's database. Deleting a null pointer does nothing, so a test that opened no window
    // needs the check for close() alone.
    void TearDown() override
    {
        if (fmArcTokens)
            fmArcTokens->close();
        delete fmArcTokens;
        SessionFixture::TearDown();
    }

    // Runs a change and dates the version it wrote.
    void version(const QString& change, const QString& table, const QString& num, int id, const QString& when,
                 const QString& key = "token_id")
    {
        // count() takes whatever follows "from", here for example "tokens_h where token_id=70".
        const int before = count(QString("%1 where %2=%3").arg(table, key).arg(id));
        exec(change);
        // Exactly one new version is required, because the update below dates a single row; a
        // second one would keep the clock's time. A failure here leaves this function but not the
        // caller, which goes on with its next statement.
        ASSERT_EQ(count(QString("%1 where %2=%3").arg(table, key).arg(id)), before + 1) << change.toStdString();
        // The row just written is the one with the highest number for this key. For the second
        // version of token 70 this becomes: update tokens_h set date_record='2026-02-10 10:00:00'
        // where token_id_num=(select max(token_id_num) from tokens_h where token_id=70).
        exec(QString("update %1 set date_record='%2' where %3=(select max(%3) from %1 where %4=%5)")
                 .arg(table, when, num, key)
                 .arg(id));
        // The next change gets a moment of its own, so it makes a version of its own.
        QThread::msleep(3);
    }

    // Serves for the first opening and for opening again: the form function is called either way,
    // and the shared pointer tells which window came of it.
    TfmArcTokens* open()
    {
        ShowArcTokensForm();
        return fmArcTokens;
    }

    // Setting the date and time does not rebuild the list by itself; the refresh at the end does.
    // The code and owner filters are used as they stand, so a test sets them before calling this.
    static void listAt(TfmArcTokens* f, const QDateTime& when)
    {
        f->setDate(when.date());
        f->bTime->setTime(when.time());
        f->bbRefreshClick();
    }

    // Values are compared as text, so ids appear as "70". A null or closed dataset gives an empty
    // list just as an open one without rows does; where the difference matters, a test must check
    // isOpen() as well.
    static QStringList column(dbkit::DataSet* ds, const QString& field)
    {
        QStringList out;
        for (int r = 0; ds && ds->isOpen() && r < ds->rowCount(); ++r)
            out << ds->value(r, field).toString();
        return out;
    }

    // The readers (a reader once per shown row) the rights grid shows.
    static QStringList shownReaders(TRightsGrid* g)
    {
        QStringList out;
        // The views hide grid rows and leave them in the model, so hidden ones are skipped here. A
        // grid row number is not taken for a dataset row number; dataSetRow() translates it.
        for (int r = 0; r < g->gridAccess->model()->rowCount(); ++r)
            if (!g->gridAccess->isRowHidden(r))
                out << g->dataSet()->value(g->gridAccess->dataSetRow(r), "reader_id").toString();
        // The order is that of text, which equals the numeric order here because all reader
        // numbers have two digits. Repeated readers are kept, so that the zone rows of reader 20
        // can be counted.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(TokenHistory, ListsEachTokenOnceAsItStoodAtTheMoment)
{
    TfmArcTokens* f = open();
    ASSERT_TRUE(f);
    // Without a date nothing is listed.
    EXPECT_FALSE(f->hasDate());
    EXPECT_FALSE(f->quTokens->isOpen());
    EXPECT_EQ(f->laCount->text(), "Всего записей:");
    EXPECT_FALSE(f->bbPrint->isEnabled());

    // 1 April lies between the third version (10 March) and the fourth (10 May), so the third one
    // must be shown.
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ASSERT_TRUE(f->quTokens->isOpen());
    EXPECT_EQ(column(f->quTokens, "token_id"), QStringList{"70"}) << "token 71 was written later";
    EXPECT_EQ(f->quTokens->field("notes").toString(), "третья");
    EXPECT_EQ(f->quTokens->field("user_name").toString(), "Петров Пётр Петрович");
    // The profile was renamed on 20 March, before the moment asked about. The old name is still
    // right, because it is looked up at the date of the token's version, 10 March, and not at the
    // listed moment.
    EXPECT_EQ(f->quTokens->field("profile_name").toString(), "Офис") << "the profile's name when it was written";
    EXPECT_EQ(f->quTokens->field("period").toString(), "постоянный");
    EXPECT_EQ(f->quTokens->field("zone_name").toString(), "многократный");
    EXPECT_EQ(f->quTokens->field("oper_name").toString().isEmpty(), false);
    EXPECT_EQ(f->laCount->text(), "Показано жетонов: 1");
    EXPECT_TRUE(f->bbPrint->isEnabled());
    EXPECT_TRUE(f->bbExport->isEnabled());

    // Its rights at that moment: access on reader 10, granted on 10.03.
    dbkit::DataSet* rights = f->quEdProf;
    // Nothing but the refresh has been called, so the rights must have opened by themselves for
    // the token that became current.
    ASSERT_TRUE(rights->isOpen());
    const int r10 = rights->findRow("reader_id", 10);
    ASSERT_GE(r10, 0);
    EXPECT_EQ(rights->value(r10, "access_flag").toInt(), 1);
    EXPECT_EQ(rights->value(r10, "access_flag_old").toInt(), 0);
    EXPECT_EQ(rights->value(r10, "ctrl_name").toString(), "А вход");

    // One second before the third version: the second one, no access yet.
    listAt(f, QDateTime(QDate(2026, 3, 10), QTime(9, 59, 59)));
    EXPECT_EQ(column(f->quTokens, "notes"), QStringList{"вторая"});
    EXPECT_EQ(f->quTokens->field("user_name").toString(), "Иванов Иван Иванович");
    EXPECT_EQ(f->quEdProf->value(f->quEdProf->findRow("reader_id", 10), "access_flag").toInt(), 0);

    // Later both tokens, token 70 in its fourth version.
    listAt(f, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    EXPECT_EQ(column(f->quTokens, "token_id"), (QStringList{"70", "71"}));
    EXPECT_EQ(column(f->quTokens, "notes"), (QStringList{"четвертая", "новый"}));
    // field() reads the current row, which is token 70. Its fourth version dates from 10 May,
    // after the renaming of 20 March, hence the new name.
    EXPECT_EQ(f->quTokens->field("profile_name").toString(), "Склад");
    EXPECT_EQ(f->laCount->text(), "Показано жетонов: 2");

    // Before token 70 existed: an empty list, nothing to print.
    listAt(f, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    EXPECT_EQ(f->quTokens->rowCount(), 0);
    EXPECT_FALSE(f->bbPrint->isEnabled());
    // With no current token there is nothing to show rights for, so the dataset must be closed and
    // not left with the rights of the token listed before.
    EXPECT_FALSE(f->quEdProf->isOpen());
}

TEST_F(TokenHistory, TextsOfAVersion)
{
    const QString code72 = TokenCodeWithCrc("01000000000072");
    exec({"insert into zones (zone_id, zone_name) values (3, 'Холл')",
          "update zones_h set date_record='2026-01-01 00:00:00'"});
    // The start of validity is at midnight and its end at 18:30, which exercises both forms of a
    // date in the period text: "01.01.2026" without a time and "31.12.2026 18:30:00" with one.
    // Owner and profile 0 mean that there is none.
    version("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, beg_date, "
            "end_date, one_time, one_time_zone, blocked, block_beg_date, cause_block, oper_id, flag) values (72, '" +
                code72 + "', '" + Wiegand26Code(code72) +
                "', 0, 0, '2026-01-01 00:00:00', '2026-12-31 18:30:00', 'Y', 3, 'Y', '2026-02-01 00:00:00', "
                "'утерян', 1, 'N')",
            "tokens_h", "token_id_num", 72, "2026-02-01 12:00:00");
    // The room renamed later: the list names it as it was.
    version("update zones set zone_name='Вестибюль' where zone_id=3", "zones_h", "zone_id_num", 3,
            "2026-03-01 00:00:00", "zone_id");
    TfmArcTokens* f = open();
    // Token 70 also exists on 1 April, so the code filter is needed to leave token 72 as the
    // single, current row.
    f->edToken->setText(code72);
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ASSERT_EQ(f->quTokens->rowCount(), 1);
    EXPECT_EQ(f->quTokens->field("period").toString(), "01.01.2026 31.12.2026 18:30:00");
    // The room was renamed on 1 March, after this version of 1 February, so the earlier name is
    // expected although the listed moment is in April.
    EXPECT_EQ(f->quTokens->field("zone_name").toString(), "разовый (Холл)");
    EXPECT_EQ(f->quTokens->field("block").toString(), "заблокирован - 01.02.2026 утерян");
    EXPECT_EQ(f->quTokens->field("user_name").toString(), "") << "no owner, and no stray blanks";
    EXPECT_FALSE(f->quTokens->field("oper_name").toString().isEmpty());
}

TEST_F(TokenHistory, TheNavigatorOpensIt)
{
    registerPersonnelWindows();
    // The navigator knows the window by its caption in the tree. The form name found for it is the
    // key for the calls that follow.
    const QString form = NavigatorNodeForm("Ключи и права доступа - архив");
    EXPECT_EQ(form, "fmArcTokens");
    ASSERT_TRUE(FindWindowEntry(form));
    EXPECT_TRUE(ShowRegisteredWindow(form));
    EXPECT_TRUE(fmArcTokens);
    EXPECT_EQ(WindowInstance(form), fmArcTokens);
    // The registration is shared by the process, so it is taken back here and does not reach the
    // tests that run afterwards.
    ClearRegistry();
}

// Opening the window again, from the navigator or the menu, lists what was
// written since at the moment shown, as the refresh button does.
TEST_F(TokenHistory, OpeningAgainRebuildsTheList)
{
    TfmArcTokens* f = open();
    listAt(f, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    ASSERT_EQ(column(f->quTokens, "token_id"), (QStringList{"70", "71"}));
    const QString code72 = TokenCodeWithCrc("01000000000072");
    // Dated 15 June, before the listed 1 July, so the token belongs to the moment already shown
    // but was not there when the list was built.
    version("insert into tokens (token_id, token_code_number, token_code_mix, user_id, notes, oper_id, flag) "
            "values (72, '" + code72 + "', '" + Wiegand26Code(code72) + "', 8, 'ещё', 1, 'N')",
            "tokens_h", "token_id_num", 72, "2026-06-15 10:00:00");
    // The same window must come back with its moment kept. No refresh is called here, so the third
    // token can have come into the list through the opening alone.
    EXPECT_EQ(open(), f);
    EXPECT_EQ(column(f->quTokens, "token_id"), (QStringList{"70", "71", "72"}));
    EXPECT_EQ(f->laCount->text(), "Показано жетонов: 3");
}

TEST_F(TokenHistory, CodeAndOwnerFilterTheVersionAtTheMoment)
{
    TfmArcTokens* f = open();
    f->FormActivate();
    const QDateTime april(QDate(2026, 4, 1), QTime(0, 0));
    const QDateTime july(QDate(2026, 7, 1), QTime(0, 0));
    // An empty code or owner means no filter on it. The filter must apply to the version in force
    // and not to any version: token 70 once belonged to owner 7, yet on 1 July owner 7 gives token
    // 71 alone, while on 1 February it gives token 70. One code is typed in lower case and must be
    // found too.
    const struct {
        QDateTime when;
        QString code;
        QString user;
        QStringList tokens;
    } cases[] = {
        {july, code71, "", {"71"}},
        {july, code70.toLower(), "", {"70"}},
        {april, code71, "", {}},
        // Token 70 belonged to Петров from 10.03 on.
        {april, "", "8", {"70"}},
        {april, "", "7", {}},
        {QDateTime(QDate(2026, 2, 1), QTime(0, 0)), "", "7", {"70"}},
        {july, "", "7", {"71"}},
        {july, "", "", {"70", "71"}},
    };
    for (const auto& c : cases) {
        f->edToken->setText(c.code);
        // The comma expression makes the reset to the blank first entry count as success. For a
        // real owner, selectValue() must find the value, otherwise the case would run with the
        // wrong filter.
        ASSERT_TRUE(c.user.isEmpty() ? (f->cbUsers->setCurrentIndex(0), true) : f->cbUsers->selectValue(c.user));
        listAt(f, c.when);
        EXPECT_EQ(column(f->quTokens, "token_id"), c.tokens)
            << c.when.toString().toStdString() << " " << c.code.toStdString() << " " << c.user.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // A code that no key can have is said to be wrong; the list stays.
    f->cbUsers->setCurrentIndex(0);
    // The first text is not hexadecimal, the second has two digits instead of sixteen. The last
    // case above had no filter and left tokens 70 and 71 listed, so finding both afterwards shows
    // that the refused refresh did not touch the list.
    for (const QString& typed : {QString("01' or ''='"), QString("12")}) {
        messages.clear();
        f->edToken->setText(typed);
        listAt(f, july);
        EXPECT_EQ(messages, QStringList{"Неверный код жетона!"}) << typed.toStdString();
        EXPECT_EQ(column(f->quTokens, "token_id"), (QStringList{"70", "71"}));
    }
    // Any 16 hexadecimal digits are looked for, whatever their check byte.
    const QString odd = "0100000000007200";
    // Guards the example itself: if 00 happened to be the right check byte, the case below would
    // prove nothing about codes with a wrong one.
    ASSERT_FALSE(IsValidTokenCode(odd));
    version("insert into tokens (token_id, token_code_number, token_code_mix, user_id, notes, oper_id, flag) "
            "values (72, '" + odd + "', '" + Wiegand26Code(odd) + "', 7, 'чужой', 1, 'N')",
            "tokens_h", "token_id_num", 72, "2026-06-15 10:00:00");
    messages.clear();
    f->edToken->setText(odd);
    listAt(f, july);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(column(f->quTokens, "token_id"), QStringList{"72"});
}

TEST_F(TokenHistory, ActivationClearsTheOwnerChoiceButNotTheList)
{
    TfmArcTokens* f = open();
    f->FormActivate();
    ASSERT_TRUE(f->cbUsers->selectValue("8"));
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ASSERT_EQ(f->quTokens->rowCount(), 1);
    // Leaving and entering again stands for the operator switching to another window and back.
    f->FormDeactivate();
    f->FormActivate();
    EXPECT_EQ(f->cbUsers->currentIndex(), 0);
    EXPECT_EQ(f->cbUsers->currentText(), "");
    // Owner 8 must still be on offer: the choice is cleared, but the box keeps its entries.
    EXPECT_GE(f->cbUsers->findValue("8"), 0);
    EXPECT_EQ(f->quTokens->rowCount(), 1);
}

TEST_F(TokenHistory, RightsViewsFilterByControllerKind)
{
    TfmArcTokens* f = open();
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ASSERT_TRUE(f->quEdProf->isOpen());
    // Eight zone rows for the security reader, one row for each other reader.
    EXPECT_EQ(f->quEdProf->rowCount(), 8 + 6);
    const QString s20 = "20";
    // Each case lists the readers in the text order of shownReaders(). The security view shows
    // reader 20 eight times and takes just one of the one-door controller's two readers, 30
    // without 31, but both readers of the two-door controller. The additional view keeps only the
    // controllers with doors.
    const struct {
        QRadioButton* button;
        QStringList readers;
        QStringList shown, hidden;
    } cases[] = {
        {f->rights->rbAccess,
         {"10", "30", "31", "40", "50", "51"},
         {"r1", "apb_flag", "description"},
         {"r2", "r3", "r4", "r5", "zone_name"}},
        {f->rights->rbOhr,
         {s20, s20, s20, s20, s20, s20, s20, s20, "30", "40", "50", "51"},
         {"r2", "r3", "zone_name"},
         {"r1", "apb_flag", "r4", "r5", "description"}},
        {f->rights->rbDop, {"30", "31", "50", "51"}, {"r4", "r5", "description"},
         {"r1", "r2", "r3", "apb_flag", "zone_name"}},
    };
    for (const auto& c : cases) {
        c.button->click();
        EXPECT_EQ(shownReaders(f->rights), c.readers) << c.button->text().toStdString();
        DataGrid* g = f->rights->gridAccess;
        for (const QString& col : c.shown)
            EXPECT_FALSE(g->isColumnHidden(g->findField(col))) << c.button->text().toStdString() << " " << col.toStdString();
        for (const QString& col : c.hidden)
            EXPECT_TRUE(g->isColumnHidden(g->findField(col))) << c.button->text().toStdString() << " " << col.toStdString();
        // These columns belong to all three views, so no button may hide them.
        for (const QString& col : QStringList{"ctrl_name", "mask_name", "begin_exec"})
            EXPECT_FALSE(g->isColumnHidden(g->findField(col)));
    }
}

TEST_F(TokenHistory, RightsFollowTheListedMomentNotTheEditedFilter)
{
    TfmArcTokens* f = open();
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    // The operator types another date but does not refresh: the list still
    // shows April, and so must the rights beside it.
    f->setDate(QDate(2026, 7, 1));
    // Leaving the row and coming back makes the current token change, so the rights are read anew.
    // If they were read at the edited date, 1 July, reader 10 would show 0, since its access ended
    // on 10 May; April gives 1.
    f->quTokens->setCurrentRow(-1);
    f->quTokens->first();
    EXPECT_EQ(f->quEdProf->value(f->quEdProf->findRow("reader_id", 10), "access_flag").toInt(), 1);
}

TEST_F(TokenHistory, ButtonsFollowTheRights)
{
    TfmArcTokens* f = open();
    f->FormActivate();
    QApplication::processEvents();
    // isVisibleTo() asks whether the button would show if the window did, so the result does not
    // depend on the window being on the screen.
    EXPECT_TRUE(f->bbExport->isVisibleTo(f));
    EXPECT_TRUE(f->bbPrint->isVisibleTo(f));
    // Withdraws the export right alone, for this form and profile 1. The open window must notice
    // it at its next activation, while printing stays available.
    exec("update oper_func set flag_export='N' where prof_id=1 and func_id=(select func_id from skud_func where "
         "form_name='fmArcTokens')");
    f->FormActivate();
    QApplication::processEvents();
    EXPECT_FALSE(f->bbExport->isVisibleTo(f));
    EXPECT_TRUE(f->bbPrint->isVisibleTo(f));
}

TEST_F(TokenHistory, ExportAndPrintShowTheListedTokens)
{
    TfmArcTokens* f = open();
    listAt(f, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    ASSERT_EQ(f->quTokens->rowCount(), 2);

    // The hooks are shared by the process, so a copy is kept and put back after the export.
    const PreviewHooks saved = previewHooks();
    QTemporaryDir dir;
    QStringList offered, opened;
    // The name is returned without a suffix on purpose: the file is expected at "архив.xlsx", so
    // the export has to add it.
    previewHooks().saveFileName = [&](const QString&, const QString& name) {
        offered << name;
        return dir.filePath("архив");
    };
    // Records the path, so that no outside program is started on the finished workbook.
    previewHooks().openFile = [&](const QString& path) { opened << path; };
    f->bbExport->click();
    const QString path = dir.filePath("архив.xlsx");
    EXPECT_EQ(opened, QStringList{path});
    ASSERT_TRUE(QFile::exists(path)) << messages.join("\n").toStdString();
    QProcess unzip;
    // An .xlsx file is a zip archive, and its cell texts are looked for in the shared strings
    // part. With -p unzip writes that part to standard output and leaves no file behind.
    unzip.start("unzip", {"-p", path, "xl/sharedStrings.xml"});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const QString& text : {code70, code71, QString("четвертая"), QString("Жетон")})
        EXPECT_TRUE(strings.contains(text)) << text.toStdString();
    previewHooks() = saved;

    // The list is wider than a sheet: print it all the same.
    SetMessageResponder([this](const MessageRequest& r) {
        messages << r.text;
        return QMessageBox::Yes;
    });
    QStringList printed;
    // Must be queued before the click: printing opens the preview, and the timer fires in the
    // event loop that runs while it is open. It collects the page texts and closes the preview, so
    // that click() can return.
    QTimer::singleShot(0, [&] {
        if (fmPreview && fmPreview->prepared())
            for (const auto& page : fmPreview->prepared()->pages)
                for (const auto& item : page.items)
                    printed << item.text;
        if (fmPreview)
            fmPreview->close();
    });
    f->bbPrint->click();
    // A string list compares whole items, so the code must be printed as a text of its own and not
    // merely occur inside a longer one.
    EXPECT_TRUE(printed.contains(code70));
    EXPECT_TRUE(printed.contains(code71));
    EXPECT_TRUE(printed.contains("Архив жетонов"));
}

// A pipe, a device or a folder chosen as the workbook is refused with its
// reason before the workbook is built, and stays what it was.
TEST_F(TokenHistory, AnExportOverWhatIsNoFileIsRefusedWithItsReason)
{
    TfmArcTokens* f = open();
    listAt(f, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    ASSERT_EQ(f->quTokens->rowCount(), 2);
    const PreviewHooks saved = previewHooks();
    QTemporaryDir dir;
    QStringList opened;
    previewHooks().openFile = [&](const QString& path) { opened << path; };
    for (const NotAFile& target : MakeNotFileTargets(dir.path(), ".xlsx")) {
        SCOPED_TRACE(target.what);
        const QFileInfo before(target.path);
        // The hook refers to the loop's current target, so it is set anew in each round and must
        // be replaced by the saved hooks once the loop is over.
        previewHooks().saveFileName = [&](const QString&, const QString&) { return target.path; };
        messages.clear();
        f->bbExport->click();
        // A fatal check, because the lines below read messages[0].
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Не удается выполнить экспорт")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("не является обычным файлом")) << messages[0].toStdString();
        const QFileInfo after(target.path);
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
    }
    EXPECT_TRUE(opened.isEmpty());
    previewHooks() = saved;
}

TEST_F(TokenHistory, ReaderCodeShowsItsHistory)
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        SKIP_WITHOUT_PEER("socat is not installed");
    QTemporaryDir dir;
    const QString readerEnd = dir.filePath("reader"), hostEnd = dir.filePath("host");
    QProcess pair;
    // socat joins two pseudo-terminals: what the test writes to the "host" end arrives at the
    // "reader" end, which the window opens as its serial port.
    pair.start(socat, {"pty,raw,echo=0,link=" + readerEnd, "pty,raw,echo=0,link=" + hostEnd});
    ASSERT_TRUE(pair.waitForStarted(5000));
    // A started process does not yet mean that both links exist, and opening the port too early
    // would fail.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(readerEnd) && QFile::exists(hostEnd); }, 5000));
    const QString savedDevice = ReaderComDevice;
    const bool savedOn = ReaderComOn;
    const int savedType = ReaderType;
    ReaderComDevice = readerEnd;
    ReaderComOn = true;
    ReaderType = drOwn;

    TfmArcTokens* f = open();
    // Only the date is set and no refresh is called, so the list can be filled by nothing but the
    // arrival of the code.
    f->setDate(QDate(2026, 7, 1));
    f->FormActivate();
    QFile host(hostEnd);
    ASSERT_TRUE(host.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The literal is split in two because a hexadecimal escape takes every hexadecimal digit that
    // follows; written in one piece, the digits of the frame would become part of "\x02".
    host.write("\x02" "0123456789\r\n");
    host.flush();
    EXPECT_TRUE(waitFor([&] { return f->quTokens->isOpen() && f->quTokens->rowCount() > 0; }, 5000));
    // The digit pairs of the frame arrive in reverse: 01 23 45 67 89 becomes 89 67 45 23 01, with
    // 01 before it and 00 and the check byte D4 after it.
    EXPECT_EQ(f->edToken->text(), code70);
    EXPECT_EQ(column(f->quTokens, "token_id"), QStringList{"70"});

    // Another window active: the port is let go.
    f->FormDeactivate();
    EXPECT_FALSE(f->reader->isOpen());

    host.close();
    ReaderComDevice = savedDevice;
    ReaderComOn = savedOn;
    ReaderType = savedType;
    pair.terminate();
    pair.waitForFinished(3000);
}

// The desktop reader is taken only where the workstation has it switched
// on; one that cannot be opened is written to the journal once, not at every
// activation, in Russian, and the window goes on with typed codes.
TEST_F(TokenHistory, TheReaderIsOpenedOnlyWhenSwitchedOnAndAFailureIsLoggedOnceInRussian)
{
    const QString savedDevice = ReaderComDevice;
    const bool savedOn = ReaderComOn;
    ReaderComDevice = "/nonexistent/ttyX";
    ReaderComOn = false;
    TfmArcTokens* f = open();
    const QString errors = "oper_log where msg_type=3";
    // Errors already in the journal are counted first, so the checks below rest on the difference
    // and not on an empty table.
    const int before = count(errors);
    f->FormActivate();
    EXPECT_FALSE(f->reader->isOpen());
    EXPECT_EQ(count(errors), before) << "a reader switched off is not tried";

    ReaderComOn = true;
    // Three rounds of leaving and entering each meet the same missing device, yet the journal may
    // grow by one entry only.
    for (int i = 0; i < 3; ++i) {
        f->FormDeactivate();
        f->FormActivate();
    }
    // Put back before the checks, because a failing ASSERT leaves the test at once and would
    // otherwise pass the changed settings on to later tests.
    ReaderComDevice = savedDevice;
    ReaderComOn = savedOn;
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_EQ(count(errors), before + 1);
    QString logged = value("select n_msg from oper_log where msg_type=3 order by log_id desc rows 1").toString();
    EXPECT_TRUE(logged.startsWith("fmArcTokens Не удается подключиться к com-порту /nonexistent/ttyX: "))
        << logged.toStdString();
    // The form name, the device path and "com" are the Latin text expected in the entry. Once they
    // are removed, a remaining Latin letter would mean that the reason was not given in Russian.
    logged.remove("fmArcTokens").remove("/nonexistent/ttyX").remove("com-порту");
    static const QRegularExpression latin("[A-Za-z]");
    EXPECT_FALSE(logged.contains(latin)) << "the system's reason in Russian: " << logged.toStdString();
    listAt(f, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    EXPECT_EQ(f->quTokens->rowCount(), 1);
}

} // namespace
