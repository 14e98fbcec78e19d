// The employee browser against the real database: whom each filter lists
// (for a full and a limited operator, whatever is typed), what the delete
// leaves behind, and the pass tab following passes the hardware server makes.
#include "ModalRunner.h"
#include "Peer.h"
#include "PreviewTexts.h"
#include "ServerWakeups.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "test_mdi_fixture.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ReportTemplate.h"
#include "fr_preview.h"
#include "MyDBImage.h"
#include "ed_user.h"
#include "Sql.h"
#include "formactions.h"
#include "mdi.h"
#include "peoplesave.h"
#include "personnel.h"
#include "registry.h"
#include "tokencodes.h"
#include "users.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QBuffer>
#include <QImage>
#include <QSplitter>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// People of HardwareAndPeople (101..104, visitor 105, 106 in firms 1..3),
// with a status, personnel numbers and one token of profile 1 for Иванов.
struct UserBrowser : MdiFixture {

    // The base set-up comes first because dm and the database are used right after it. sview.ini
    // is removed so that each test meets the window with no remembered layout; within one test the
    // file stays, which the reopening test needs.
    void SetUp() override
    {
        MdiFixture::SetUp();
        dm->rzView.setFileName(ProgramDir + "sview.ini");
        QFile::remove(ProgramDir + "sview.ini");
        exec(HardwareAndPeople());
        // The rows are picked to tell near matches apart: 17 against 170 shows that a personnel
        // number is matched whole, and the patronymic with a real _ and % shows that those two are
        // searched for as characters.
        exec({"insert into user_signs (sign_id, sign_name) values (5, 'Уволен')",
              "update users set sign=5 where user_id=104",
              "update users set tabnum=17 where user_id=103",
              "update users set tabnum=170 where user_id=106",
              "update users set user_sname='Ива_нович%' where user_id=106",
              "insert into profiles values (1, 'Офис', '', current_timestamp, 1)",
              tokenSql(11, 101, 1)});
        registerPersonnelWindows();
    }

    // The window goes before the base tears down the database it reads from. Tests that delete the
    // window themselves rely on fmUsers being null afterwards, otherwise it would be deleted twice
    // here.
    void TearDown() override
    {
        if (fmUsers) {
            fmUsers->close();
            delete fmUsers;
        }
        MdiFixture::TearDown();
    }

    // Builds a token whose codes all derive from its id, so different ids get different numbers.
    // For id 11, 11 * 4099 = 45089, which is B021 in hex, so 0100B021000000 goes to
    // TokenCodeWithCrc. Ids up to 4093 fit the six hex digits.
    static QString tokenSql(int id, int user, int profile)
    {
        const QString code = TokenCodeWithCrc("01" + QString("%1").arg(id * 4099, 6, 16, QChar('0')).toUpper() +
                                              "000000");
        // Each arg call fills the lowest markers still open, so the order of the calls has to
        // follow the order of the columns. The four codes go in with one call, which replaces them
        // in a single pass.
        return QString("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, "
                       "token_code_v26, user_id, profile_id) values (%1, %2, %3, %4, %5, %6, %7)")
            .arg(id)
            .arg(Sql::quote(code), Sql::quote(TokenCardCode(code)), Sql::quote(Wiegand26Code(code)),
                 Sql::quote(TokenV26Code(code)))
            .arg(user)
            .arg(profile);
    }

    // The employees a filter lists, in id order.
    QList<int> listed(const TUserFilter& f)
    {
        // Runs the list query without a window. Only the filter is passed in, so whatever limits
        // the operator has must come from the login in force when this is called.
        const TUserListQuery q = UsersListQuery(f);
        dbkit::DataSet ds(dm->IBDB, dm->trRead);
        ds.setSelectSql(q.sql);
        ds.params() = q.params;
        ds.open();
        ds.fetchAll();
        QList<int> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.value(r, "user_id").toInt();
        // Sorted because the tests compare whole lists, while the order the query returns its rows
        // in is not what they are about.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The pointer returned is the same object as fmUsers, so it is dead once a test deletes
    // fmUsers; such a test has to call open() again before using it.
    TfmUsers* open()
    {
        ShowUsersForm();
        return fmUsers;
    }

    // The same list as listed() gives, but taken from the window's own dataset. It must be fetched
    // to the end first, because rowCount() counts only the rows read so far.
    QList<int> shown(TfmUsers* w)
    {
        w->quUsers->fetchAll();
        QList<int> ids;
        for (int r = 0; r < w->quUsers->rowCount(); ++r)
            ids << w->quUsers->value(r, "user_id").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// Each of these helpers sets one field and leaves the rest at their defaults, so a case that fails
// points at one condition of the query.
TUserFilter fam(const QString& t) { TUserFilter f; f.fam = t; return f; }
TUserFilter name(const QString& t) { TUserFilter f; f.name = t; return f; }
TUserFilter otch(const QString& t) { TUserFilter f; f.otch = t; return f; }
TUserFilter firmId(int id) { TUserFilter f; f.firmId = id; return f; }
TUserFilter firmText(const QString& t) { TUserFilter f; f.firmText = t; return f; }
TUserFilter depId(int id) { TUserFilter f; f.depId = id; return f; }
TUserFilter depText(const QString& t) { TUserFilter f; f.depText = t; return f; }
TUserFilter sign(int id) { TUserFilter f; f.signId = id; return f; }
TUserFilter profile(int id) { TUserFilter f; f.profileId = id; return f; }
TUserFilter tabnum(const QString& t) { TUserFilter f; f.tabnum = t; return f; }

// Pasted raw into a quoted literal, this text would end the literal, add a condition that is true
// for everyone and comment out the rest. As a plain value it matches no name.
const QString Injection = QStringLiteral("x' or 1=1 --");
// The same idea for a LIKE pattern: the last quote opens a new literal for whatever follows, so
// the statement would still parse, and its "or" would reach past the operator's own limits. Taken
// as a value it finds nobody.
const QString ScopeBreaker = QStringLiteral("x%' or 1=1 or u.user_fam like '");

TEST_F(UserBrowser, EachFilterListsExactlyItsEmployees)
{
    // The expected lists are in id order, as listed() returns them. An empty list also means that
    // the query ran without an error, which is the point of the very long texts and the foreign
    // letters.
    const struct {
        const char* what;
        TUserFilter filter;
        QList<int> expected;
    } cases[] = {
        {"no filter: employees only, no visitor", {}, {101, 102, 103, 104, 106}},
        {"surname, any case", fam("ИВАН"), {101}},
        {"first name fragment", name("ётр"), {102}},
        {"patronymic fragment", otch("петрович"), {102}},
        {"a % typed is a character, not a wildcard", otch("%"), {106}},
        {"an _ typed is a character, not a wildcard", otch("а_н"), {106}},
        {"firm chosen from the list", firmId(1), {101, 102}},
        {"firm name typed", firmText("бЕт"), {103, 104}},
        {"department chosen", depId(11), {103, 104}},
        {"department name typed", depText("це"), {101, 102}},
        {"status", sign(5), {104}},
        {"profile of a token held", profile(1), {101}},
        {"personnel number, whole", tabnum("17"), {103}},
        {"a personnel number that is no number", tabnum("17 or 1=1"), {}},
        {"quote in the surname", fam(Injection), {}},
        {"quote in the firm text", firmText(Injection), {}},
        {"quote in the department text", depText(ScopeBreaker), {}},
        // Longer than any name: nobody, at and past the pattern's length.
        {"598 letters", fam(QString(598, QChar(u'и'))), {}},
        {"599 letters", fam(QString(599, QChar(u'и'))), {}},
        {"300 percent signs", otch(QString(300, '%')), {}},
        {"a firm name of 2000 letters", firmText(QString(2000, 'x')), {}},
        {"letters the database does not write", fam(QStringLiteral("日本")), {}},
    };
    // EXPECT rather than ASSERT, so that one failing filter does not hide the cases after it; the
    // text in c.what tells which one it was.
    for (const auto& c : cases)
        EXPECT_EQ(listed(c.filter), c.expected) << c.what;
}

// A person whose firm, department, position, status or picture row went
// missing is still an employee the operator must find (and can delete).
TEST_F(UserBrowser, AnEmployeeWithMissingReferencesIsStillListed)
{
    // An inner join to one of the referred tables would drop 102 from the list. Both the plain
    // list and a filtered one are checked, since a filter adds conditions of its own.
    exec("update users set firm_id=99, dep_id=99, pos_id=99, sign=99, photo_id=99 where user_id=102");
    EXPECT_EQ(listed({}), (QList<int>{101, 102, 103, 104, 106}));
    EXPECT_EQ(listed(name("пётр")), QList<int>{102});
}

TEST_F(UserBrowser, OnlyTheTabInViewFollowsTheList)
{
    TfmUsers* w = open();
    // The tab is chosen before the row is, so the move to 101 has to open the token query by
    // itself and leave the pass query shut.
    w->RzPageControl1->setCurrentWidget(w->tshTokens);
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    EXPECT_TRUE(w->quTokens->isOpen());
    EXPECT_FALSE(w->quEvents->isOpen());
    EXPECT_EQ(w->quTokens->rowCount(), 1);
    // 102 holds no token, so the count falling from 1 to 0 shows that the open tab was read again
    // for the new row.
    ASSERT_TRUE(w->quUsers->locate("user_id", 102));
    EXPECT_EQ(w->quTokens->rowCount(), 0);

    // The pass is written while the pass query is closed. It can only show up below if choosing
    // the tab reads the database at that moment, for the employee who is current then.
    exec("insert into event_log (log_id, event_date, event_code, user_id, token_id, reader_id) "
         "values (1, current_timestamp, 1, 102, 0, 70)");
    w->RzPageControl1->setCurrentWidget(w->tshEvents);
    EXPECT_FALSE(w->quTokens->isOpen());
    ASSERT_TRUE(w->quEvents->isOpen());
    EXPECT_EQ(w->quEvents->rowCount(), 1);
    EXPECT_EQ(w->quEvents->field("description").toString(), "Вход");
    // The pass belongs to 102, so moving to 101 must empty the tab again.
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    EXPECT_EQ(w->quEvents->rowCount(), 0);
}

TEST_F(UserBrowser, TheEditorsChangesShowAtOnceOnTheirRow)
{
    // His current schedule: the latest row begun by now.
    exec(QString("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
                 "values (60, 103, 1, '2024-01-01', '2024-01-01 00:00:00')"));
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 103));
    // The runner takes the place of the dialog's modal loop: it gets the dialog, works its widgets
    // and returns the result. Returning d->result() passes on whatever the Save click has set.
    SetModalRunner([](QDialog* d) {
        if (auto* e = qobject_cast<TfmEdUser*>(d)) {
            e->edPhone->setText("+7 111 22 33");
            e->bbSave->click();
        }
        return int(d->result());
    });
    // The editor runs inside trigger() through the runner, so when the call returns the dialog is
    // finished and the row can be checked without waiting.
    w->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(w->CurrentUserId(), 103);
    EXPECT_EQ(w->quUsers->field("phone").toString(), "+7 111 22 33")
        << messages.join("\n").toStdString();
    // The schedule's name comes from another table than the phone, so this checks that the
    // refreshed row still carries its joined columns and not just the field that was edited.
    EXPECT_EQ(w->quUsers->field("exec_name").toString(), "40-часовая неделя");

    SetModalRunner([](QDialog* d) {
        if (auto* e = qobject_cast<TfmEdUser*>(d)) {
            e->edFam->setText("Абрамов");
            e->edName->setText("Абрам");
            e->cbFirm->selectValue("1");
            // Selecting a value from code does not move the focus, so the handler for leaving the
            // firm combo is called by hand before a department is chosen.
            e->cbFirmExit();
            e->cbDep->selectValue("10");
            e->bbSave->click();
        }
        return int(d->result());
    });
    w->formActions->action("bbAdd")->trigger();
    SetModalRunner(nullptr);
    // The id is looked up by surname because the test does not choose it. value() gives 0 through
    // toInt() when no row was saved, and the assert below then shows the messages.
    const int added = value("select user_id from users where user_fam='Абрамов'").toInt();
    ASSERT_GT(added, 0) << messages.join("\n").toStdString();
    EXPECT_EQ(w->CurrentUserId(), added);
    // Five employees from the set-up and the new one make 6; the visitor 105 is not counted.
    EXPECT_EQ(w->laCount->text(), "Число пользователей: 6");
}

TEST_F(UserBrowser, ADoubleClickOnAnEmptyListAddsUnderTheInsertRight)
{
    int editors = 0;
    // Counts the employee editors and cancels every dialog, so nothing is saved and the list is
    // still empty for the second half.
    SetModalRunner([&](QDialog* d) {
        if (qobject_cast<TfmEdUser*>(d))
            ++editors;
        return int(QDialog::Rejected);
    });
    TfmUsers* w = open();
    w->edFam->setText("нет такого");
    w->LoadUsers();
    // If a row were left, the double click could land on it and would no longer test the empty
    // list.
    ASSERT_EQ(w->quUsers->rowCount(), 0);
    // A scrolling view receives its mouse events on the viewport, so the click is sent there and
    // not to the grid itself.
    QTest::mouseDClick(w->RzDBGrid1->viewport(), Qt::LeftButton);
    EXPECT_EQ(editors, 1);

    // Without the insert right nothing opens, and he is told why.
    w->close();
    // The first window was opened with full rights. It is deleted so that open() makes a new one
    // under the limited operator.
    delete fmUsers;
    limitedOperator({"miUser"});
    w = open();
    w->edFam->setText("нет такого");
    w->LoadUsers();
    // Cleared here so that the refusal found below can only come from the double click.
    messages.clear();
    QTest::mouseDClick(w->RzDBGrid1->viewport(), Qt::LeftButton);
    // The runner holds a reference to the local counter, so it is taken away before the test
    // returns.
    SetModalRunner(nullptr);
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(messages.contains("Недостаточно прав для выполнения операции."));
}

// The list is browsed by its keys only: typing a name neither edits it nor
// moves to the row it begins.
TEST_F(UserBrowser, TypedCharactersNeitherMoveNorEditTheList)
{
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    w->RzDBGrid1->setFocus();
    for (const QChar c : QString("Сид")) {
        // Key code 0 with the letter as text: the grid gets typed text that belongs to no
        // navigation key. The event goes straight to the grid, so it arrives whatever window has
        // the focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w->RzDBGrid1, &press);
    }
    EXPECT_EQ(w->quUsers->field("user_id").toInt(), 101);
    EXPECT_EQ(w->quUsers->field("user_fam").toString(), "Иванов");
}

TEST_F(UserBrowser, ThePictureIsTheCurrentEmployees)
{
    QImage img(30, 40, QImage::Format_RGB32);
    // One flat colour, so that neither the JPEG compression nor the scaling can change a sampled
    // pixel by much.
    img.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    {
        // The picture is bound as a parameter because it is binary data. The commit is needed
        // before the window opens: until then other transactions do not see the two changes.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(dm->IBDB, tr, "insert into photoes (photo_id, photo) values (7, :photo)",
                       dbkit::Params({{"photo", jpeg}}));
        dbkit::execSql(dm->IBDB, tr, "update users set photo_id=7 where user_id=102");
        tr.commit();
    }
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 102));
    EXPECT_TRUE(w->MyDBImage1->pictureLoaded());
    EXPECT_EQ(w->MyDBImage1->picture().size(), QSize(30, 40));
    // Scaled with its proportions to the panel's full height.
    w->MyDBImage1->resize(105, 105);
    const QImage shot = w->MyDBImage1->grab().toImage();
    // Column 52 is the middle of the 105 pixels; row 4 is near the top and row 52 is the centre.
    // Scaled to full height the picture covers both. Left at 40 pixels and centred it would cover
    // only about rows 32 to 72, and row 4 would show the background.
    const QColor top = shot.pixelColor(52, 4), middle = shot.pixelColor(52, 52);
    EXPECT_LT(qAbs(top.green() - middle.green()) + qAbs(top.red() - middle.red()), 30)
        << "the photo reaches the top of the panel";
    // 101 has no picture, so the panel has to be emptied and not keep the face of the employee
    // before him.
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    EXPECT_TRUE(w->MyDBImage1->picture().isNull());
}

// A picture saved in the editor shows in the list's panel as soon as the
// editor closes: a new picture and one put in place of another.
TEST_F(UserBrowser, APictureSavedInTheEditorShowsAtOnce)
{
    // His current schedule, which his editor asks for.
    exec(QString("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
                 "values (60, 103, 1, '2024-01-01', '2024-01-01 00:00:00')"));
    QTemporaryDir dir;
    TfmUsers* w = open();
    // The first round gives him a picture and the second replaces it. The sizes differ in both
    // directions, so the size alone tells whether the panel shows the new picture or the old one.
    for (const QSize size : {QSize(20, 10), QSize(16, 24)}) {
        const QString file = dir.filePath(QString("face%1.bmp").arg(size.width()));
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(file, "BMP"));
        ASSERT_TRUE(w->quUsers->locate("user_id", 103));
        SetModalRunner([&](QDialog* d) {
            if (auto* e = qobject_cast<TfmEdUser*>(d)) {
                // The file is handed to the editor directly, so no file dialog has to be answered.
                e->LoadPhotoFile(file);
                e->bbSave->click();
            }
            return int(d->result());
        });
        w->formActions->action("bbEdit")->trigger();
        SetModalRunner(nullptr);
        EXPECT_EQ(w->CurrentUserId(), 103);
        EXPECT_EQ(w->MyDBImage1->picture().size(), size) << messages.join("\n").toStdString();
    }
}

TEST_F(UserBrowser, TheWindowReopensAsItWasLeft)
{
    TfmUsers* w = open();
    EXPECT_TRUE(w->paFilter->isVisible());
    // sizes().value(0) is 0 for a missing pane too. Checking first that the pane has a size gives
    // the zero after reopening its meaning.
    EXPECT_GT(w->detailSplitter->sizes().value(0), 0);
    // The two clicks hide the filter panel and fold the first pane of the splitter. With the
    // changed tab, three things differ from the fresh window checked above.
    w->bbFilterClick();
    w->RzToolButton4Click();
    w->RzPageControl1->setCurrentWidget(w->tshEvents);
    w->close();
    delete fmUsers;

    w = open();
    EXPECT_FALSE(w->paFilter->isVisible());
    EXPECT_FALSE(w->bbFilter->isChecked());
    EXPECT_EQ(w->detailSplitter->sizes().value(0), 0);
    EXPECT_EQ(w->RzPageControl1->currentWidget(), w->tshEvents);
    // Shown again at their remembered sizes.
    w->bbFilterClick();
    EXPECT_EQ(w->paFilter->height(), 121);
    w->RzToolButton4Click();
    EXPECT_GT(w->detailSplitter->sizes().value(0), 0);
}

TEST_F(UserBrowser, TheListReportHoldsEveryEmployeeOfTheList)
{
    // The loop runs inside the database, so 300 people are added with one statement, with ids 1001
    // to 1300. With the five from the set-up the list holds 305.
    dm->IBDB.executeImmediate("execute block as declare n integer = 1; begin while (n <= 300) do begin "
                              "insert into users (user_id, user_fam, user_name, user_sname) values (1000 + :n, "
                              "'Ячменев' || :n, 'Ян', ''); n = n + 1; end end");
    TfmUsers* w = open();
    // The check makes the test worth running: with all rows already read, a report that prints
    // only the rows in memory would pass as well.
    ASSERT_LT(w->quUsers->rowCount(), 305) << "only the first rows are read before printing";
    messages.clear();
    const QStringList texts = PreviewTexts([&] { w->RzToolButton1Click(); });
    // The list's own columns print in turns where they must, unasked.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_TRUE(texts.contains("СОТРУДНИКИ"));
    EXPECT_TRUE(texts.contains("Всего: 305"));
    // The numbers sort as text, so among 1 to 300 the last one is 99, not 300; the surname itself
    // sorts after the other employees.
    EXPECT_TRUE(texts.contains("Ячменев99")) << "the last employee is printed too";
}

TEST_F(UserBrowser, ALimitedOperatorSeesOnlyHisPeopleWhateverHeTypes)
{
    // 'F' firm 1, 'D' department 11, 'B' building 2 (firm 2).
    exec(Profile(2, "F", "A", {"0, 1, 0"}, {}));
    exec(Profile(3, "D", "A", {"0, 0, 11"}, {}));
    exec(Profile(4, "B", "A", {"2, 0, 0"}, {}));
    // The filter may only narrow what the operator's profile allows. Firm 2 chosen by an operator
    // of firm 1 therefore gives nobody, and not the people of firm 2.
    const struct {
        int prof;
        const char* level;
        TUserFilter filter;
        QList<int> expected;
    } cases[] = {
        {2, "F", {}, {101, 102}},
        {2, "F", fam(ScopeBreaker), {}},
        {2, "F", firmText(ScopeBreaker), {}},
        {2, "F", firmId(2), {}},
        {2, "F", fam(Injection), {}},
        {3, "D", {}, {103, 104}},
        {3, "D", depText(ScopeBreaker), {}},
        {4, "B", {}, {103, 104}},
        {4, "B", otch(ScopeBreaker), {}},
    };
    for (const auto& c : cases) {
        // The login changes from case to case because the query takes the limits from the current
        // operator; it must come before listed().
        login(1, c.prof, c.level, "A");
        EXPECT_EQ(listed(c.filter), c.expected) << c.level << " " << c.filter.fam.toStdString();
    }
}

TEST_F(UserBrowser, TheWindowFiltersByWhatIsTypedOrChosen)
{
    TfmUsers* w = open();
    EXPECT_EQ(shown(w), (QList<int>{101, 102, 103, 104, 106}));
    EXPECT_EQ(w->laCount->text(), "Число пользователей: 5");

    // Enter in the surname field rebuilds the list.
    w->edFam->setText("рОв");
    // No call to LoadUsers() here: the key press alone has to rebuild the list. The mixed case of
    // the text checks that case does not matter in the window either.
    QTest::keyClick(w->edFam, Qt::Key_Return);
    EXPECT_EQ(shown(w), (QList<int>{102, 103}));

    // A firm chosen filters by its id; the same text typed into another
    // firm's entry filters by name.
    w->edFam->clear();
    const int beta = w->cbFirm->findText("Бета");
    // findText() returns -1 when there is no such entry, and setting that index would leave no
    // firm chosen and hide the reason for a wrong list.
    ASSERT_GT(beta, 0);
    w->cbFirm->setCurrentIndex(beta);
    w->LoadUsers();
    EXPECT_EQ(shown(w), (QList<int>{103, 104}));
    // setEditText() changes the text but leaves the current index on Бета. The window has to
    // notice that the text no longer matches the chosen entry, or it would list firm 2 again.
    w->cbFirm->setEditText("гам");
    w->LoadUsers();
    EXPECT_EQ(shown(w), (QList<int>{106}));

    // Leaving the firm combo with a firm chosen offers its departments.
    w->cbFirm->setCurrentIndex(beta);
    // Setting the index from code does not make the combo lose the focus, so its leave handler is
    // called directly.
    w->cbFirmExit();
    EXPECT_GE(w->cbDep->findText("Склад"), 0);
    // A negative index means the entry is absent: the departments of other firms are not offered.
    EXPECT_LT(w->cbDep->findText("Цех"), 0);
}

// The status filter offers "no status" too, named so rather than left blank,
// and it lists the people of status 0 only.
TEST_F(UserBrowser, TheStatusFilterCanChooseNoStatus)
{
    TfmUsers* w = open();
    w->FormActivate();
    // The blank entry means no filtering by status at all. It has to stay apart from the entry for
    // status 0, which is a filter of its own.
    EXPECT_EQ(w->cbSign->itemText(0), "");
    const int none = w->cbSign->findText("(не определено)");
    ASSERT_GT(none, 0);
    w->cbSign->setCurrentIndex(none);
    w->LoadUsers();
    // Everyone but 104, whom the set-up gave status 5.
    EXPECT_EQ(shown(w), (QList<int>{101, 102, 103, 106}));
    w->cbSign->setCurrentIndex(w->cbSign->findText("Уволен"));
    w->LoadUsers();
    EXPECT_EQ(shown(w), QList<int>{104});
    w->cbSign->setCurrentIndex(0);
    w->LoadUsers();
    EXPECT_EQ(shown(w), (QList<int>{101, 102, 103, 104, 106}));
}

// Иванов (101) with token 11 (rights on reader 70), an operator account
// bound to him, a pass, an alarm, a schedule row and an absence.
struct UserDelete : UserBrowser {
    // Adds one row for 101 to each table that traces() counts, beside the user and the token he
    // already has. The full state therefore reads 1 everywhere, and a table the delete forgets
    // shows up by name.
    void SetUp() override
    {
        UserBrowser::SetUp();
        exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
              "values (70, 11, 1, 255, 'N')",
              // A new right is born pending: this one was written since.
              "update access_rights set flag='N' where token_id=11",
              "insert into opers (oper_id, oper_name, login, prof_id, user_id) values (5, 'Иванов', 'iv', 1, 101)",
              "insert into event_log (log_id, event_date, event_code, user_id, token_id, reader_id) "
              "values (1, current_timestamp, 1, 101, 11, 70)",
              "insert into event_alarm (log_id, event_date, event_code, user_id, token_id) "
              "values (1, current_timestamp, 21, 101, 11)",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_action) values (1, 101, 0, "
              "current_timestamp)",
              "insert into wt_absence (rec_num, user_id, cause) values (1, 101, 'H')"});
    }

    // Everything that names Иванов, as one text.
    QString traces()
    {
        // count() is given what follows "from", so the table and its condition travel in one
        // string. As the result is a single text, one comparison covers all seven tables and a
        // failure prints every number.
        return QString("users %1 tokens %2 opers %3 events %4 alarms %5 exec %6 absence %7")
            .arg(count("users where user_id=101"))
            .arg(count("tokens where user_id=101"))
            .arg(count("opers where user_id=101"))
            .arg(count("event_log where user_id=101"))
            .arg(count("event_alarm where user_id=101"))
            .arg(count("user_exec where user_id=101"))
            .arg(count("wt_absence where user_id=101"));
    }
};

TEST_F(UserDelete, DeletesTheEmployeeInOneGoLeavingHisTokensFree)
{
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    w->formActions->action("bbDel")->trigger();

    // value(0) gives an empty string when no question was asked, so the test fails here with a
    // message and does not read past the list.
    ASSERT_TRUE(questions.value(0).startsWith("Удалить пользователя Иванов ?\n\n")) << questions.value(0).toStdString();
    // Zero events means that no pass names him any more, not that the passes are gone: the row
    // itself is looked for below by its log_id.
    EXPECT_EQ(traces(), "users 0 tokens 0 opers 0 events 0 alarms 0 exec 0 absence 0");
    // The token stays, free, with its rights withdrawn from the controllers.
    EXPECT_EQ(count("tokens where token_id=11 and user_id=0 and profile_id=0"), 1);
    // Counts what must not be left: a right that still grants access, or one that is withdrawn but
    // not marked 'Y', the mark of a change still waiting to be written.
    EXPECT_EQ(count("access_rights where token_id=11 and (access_flag<>0 or flag<>'Y')"), 0);
    EXPECT_EQ(count("event_log where log_id=1"), 1) << "the pass stays in the journal";
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Иванов Иван Иванович удален.'"), 1);
    EXPECT_FALSE(w->quUsers->locate("user_id", 101));
    EXPECT_EQ(w->laCount->text(), "Число пользователей: 4");
}

// The question names which of his tokens leave the system and which stay
// free for their history, and the status line counts what happened: token
// 17's history was cleared away, so nothing keeps it.
TEST_F(UserDelete, TheQuestionAndTheStatusLineTellWhichTokensGoAndWhichStayFree)
{
    exec({"insert into tokens (token_id, token_code_number, token_code_card, user_id) values (17, "
          "'0100000000000017', '000,00017', 101)",
          "delete from tokens_h where token_id=17"});
    const QString card11 = value("select token_code_card from tokens where token_id=11").toString().trimmed();
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    TfmMDI mdi;
    // The status line belongs to the main window, so a local one is put in place for the delete to
    // write to. The pointer is cleared again before mdi leaves its scope, so that the tear-down
    // does not meet a dead window.
    fmMDI = &mdi;
    w->formActions->action("bbDel")->trigger();
    const QString status = mdi.statusText->text();
    fmMDI = nullptr;
    EXPECT_EQ(questions, QStringList{"Удалить пользователя Иванов ?\n\nЖетон 000,00017 будет удален из системы.\n"
                                     "Жетон " + card11 + " останется в системе свободным: по нему есть история "
                                     "(события, тревоги, реакции или выдача)."});
    EXPECT_EQ(count("tokens where token_id=17"), 0);
    EXPECT_EQ(count("tokens where token_id=11 and user_id=0"), 1);
    EXPECT_EQ(status, "Удалено жетонов: 1, оставлено свободными: 1.");
}

TEST_F(UserDelete, TheDeleteCommitsItselfUnlessItsCallerHoldsTheSave)
{
    // Starts listening before anything is deleted, so the wake-up cannot slip by.
    ServerWakeups wakeups(file);
    const QString before = traces();
    {
        // Inside a caller's save that is then given up, nothing of it stays.
        dbkit::TransactionGuard caller(dm->trWrite);
        DeleteUser(101);
        // The counts do not see uncommitted changes, so an unchanged text here means that the
        // delete has not committed on its own.
        EXPECT_EQ(traces(), before) << "the caller commits, not the delete";
    }
    EXPECT_EQ(traces(), before);

    // With no transaction open the delete has to start, commit and close its own; the inactive
    // trWrite and the emptied tables show both ends of that.
    DeleteUser(101);
    EXPECT_FALSE(dm->trWrite.isActive());
    EXPECT_EQ(traces(), "users 0 tokens 0 opers 0 events 0 alarms 0 exec 0 absence 0");
    // Database events arrive on their own time after the commit, so the test waits for the count
    // and does not read it once.
    EXPECT_TRUE(waitFor([&] { return wakeups.count > 0; })) << "the wake-up went out with the delete";
}

TEST_F(UserDelete, NoOrAFailureChangesNothing)
{
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    const QString before = traces();
    ASSERT_EQ(before, "users 1 tokens 1 opers 1 events 1 alarms 1 exec 1 absence 1");

    // From here the fixture answers "No" to questions; the answer is set back to "Yes" before the
    // second half, which has to get as far as the database.
    answerYes = false;
    w->bbDelClick();
    EXPECT_EQ(traces(), before);

    // Another workstation holds his row: the delete fails as a whole and
    // says so.
    answerYes = true;
    auto db = other();
    // The second connection changes his row and does not commit, so the row stays locked while
    // bbDelClick() runs. The lock is released only after the click, or the delete would succeed.
    dbkit::Transaction lock(*db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*db, lock, "update users set notes='занят' where user_id=101");
    messages.clear();
    w->bbDelClick();
    lock.rollback();
    EXPECT_EQ(traces(), before);
    // The rights belong to the token and not to his own row. Finding them as they were shows that
    // the steps done before the failure were undone too.
    EXPECT_EQ(count("access_rights where token_id=11 and access_flag=1 and flag='N'"), 1);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Не удается удалить сотрудника.")) << messages.last().toStdString();
    // Neither the refused question nor the failed delete may leave a line in the operators'
    // journal that says he was deleted.
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
}

TEST_F(UserDelete, AnOperatorWithoutTheDeleteRightCannotDeleteByKey)
{
    // miUser lets the operator open the window and gives no right to delete. The login has to come
    // before open(), since the visible actions depend on it.
    limitedOperator({"miUser"});
    TfmUsers* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    EXPECT_FALSE(w->formActions->action("bbDel")->isVisible());
    w->RzDBGrid1->setFocus();
    // Hiding the action does not stop the key, which goes to the grid. The right must therefore be
    // checked on this path too, and before the question is asked.
    QTest::keyClick(w->RzDBGrid1, Qt::Key_Delete);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("users where user_id=101"), 1);
    EXPECT_TRUE(messages.contains("Недостаточно прав для выполнения операции."));
}

TEST_F(UserBrowser, WithdrawingATokenLeavesItFreeAndTheTabEmpty)
{
    exec("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 11, 1, 255, 'N')");
    TfmUsers* w = open();
    w->RzPageControl1->setCurrentWidget(w->tshTokens);
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    ASSERT_EQ(w->quTokens->rowCount(), 1);
    EXPECT_EQ(w->quTokens->field("zone_name").toString(), "постоянный");
    // The card's code is read before the withdrawal so that the question can be compared with its
    // full text.
    const QString card = value("select token_code_card from tokens where token_id=11").toString().trimmed();
    w->tbDelTokenClick();
    EXPECT_EQ(questions.value(0), "Удалить жетон?\n\nЖетон " + card +
                                      " останется в системе свободным: по нему есть история (события, тревоги, "
                                      "реакции или выдача).");
    EXPECT_EQ(count("tokens where token_id=11 and user_id=0"), 1);
    EXPECT_EQ(count("access_rights where token_id=11 and access_flag<>0"), 0);
    // The tab is read again by the handler itself: the test neither moves to another row nor
    // reloads the list.
    EXPECT_EQ(w->quTokens->rowCount(), 0);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg starting with 'Удаление жетона '"), 1);
}

TEST_F(UserBrowser, TokenEditorsMarkTheWaitEvenWhenCancelledAndABlockedTokenIsUnblocked)
{
    QStringList dialogs;
    // Notes the class of every dialog and cancels it. The number of notes later proves that
    // unblocking opens none.
    SetModalRunner([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    TfmUsers* w = open();
    w->RzPageControl1->setCurrentWidget(w->tshTokens);
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    ASSERT_EQ(w->CurrentTokenId(), 11);

    w->tbEditTokenClick();
    EXPECT_TRUE(w->TokenWritePending);
    // Reset by hand, so that the mark seen after the next click can only come from the blocking
    // dialog.
    w->TokenWritePending = false;
    w->tbBlockTokenClick();
    EXPECT_TRUE(w->TokenWritePending);
    EXPECT_EQ(dialogs.size(), 2) << dialogs.join(' ').toStdString();
    // The blocking dialog was cancelled, so the token is still not blocked although the wait is
    // marked.
    EXPECT_EQ(value("select blocked from tokens where token_id=11").toString(), "N");

    // The block runs from 2024 to 2099, so it is in force whenever the test runs. It is written
    // past the window, which learns of it only through LoadUsers().
    exec("update tokens set blocked='Y', block_beg_date='2024-01-01 00:00:00', block_end_date='2099-01-01 "
         "00:00:00', cause_block='потерян' where token_id=11");
    w->LoadUsers();
    // The reload has to come back to the same employee and his token; otherwise the click below
    // would act on another one.
    ASSERT_EQ(w->CurrentTokenId(), 11);
    EXPECT_TRUE(w->quTokens->field("block").toString().startsWith("заблокирован 01.01.2024 00:00 по 01.01.2099"));
    EXPECT_EQ(w->tbBlockToken->toolTip(), "Разблокировать жетон");
    w->tbBlockTokenClick();
    SetModalRunner(nullptr);
    EXPECT_EQ(dialogs.size(), 2) << "no dialog to unblock";
    EXPECT_EQ(value("select blocked from tokens where token_id=11").toString(), "N");
    EXPECT_EQ(w->tbBlockToken->toolTip(), "Заблокировать жетон");
}

TEST_F(UserBrowser, AWrittenTokenClearsTheWaitOnlyOnceItsMarkIsOff)
{
    // Marked as waiting without queueing its commands.
    exec("execute block as begin rdb$set_context('USER_TRANSACTION', 'ORVEX_QUEUE', '1'); "
         "update tokens set flag='Y' where token_id=11; end");
    TfmUsers* w = open();
    w->RzPageControl1->setCurrentWidget(w->tshTokens);
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    // Set directly, as the editors would leave it, so the test needs no dialog.
    w->TokenWritePending = true;
    // Plays the arrival of the event without a server. The token still has flag 'Y', so this event
    // must have been about some other token and the wait goes on.
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_TRUE(w->TokenWritePending);
    EXPECT_EQ(w->quTokens->field("the_flag").toString(), "ожидание");
    exec("update tokens set flag='N' where token_id=11");
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_FALSE(w->TokenWritePending);
    // A token that is not waiting shows a single space here, not an empty text.
    EXPECT_EQ(w->quTokens->field("the_flag").toString(), " ");
}

// The whole road: a pass the hardware server makes reaches the open
// browser's pass tab through the database's event.
TEST_F(UserBrowser, ThePassTabShowsAPassMadeByTheHardwareServer)
{
    if (!QFileInfo(DEVPOLL_PROGRAM).isExecutable())
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    // The address 'users-test' is the same word the server program is started with below, which
    // ties it to this line and its controller. The last statement marks the right as already
    // written, since a new one is born pending.
    exec({"insert into clients (client_id, client_name, client_ip, com_number, build_id) "
          "values (5, 'Линия 5', 'users-test', 5, 0)",
          "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
          "values (50, 5, 0, 1, 'Проходная', 1, 0, 4097)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
          "values (500, 50, 'турникет', 0, 1)",
          "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (500, 11, 1, 255, "
          "'Y')",
          "update access_rights set flag='N' where token_id=11"});
    const QString code = value("select token_code_number from tokens where token_id=11").toString();
    const QString scenario = testTempDir() + "/userpass.txt";
    {
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("1 50 0 %1 pass\n").arg(code).toUtf8());
    }
    TfmMDI mdi;
    // The main window and its session are in place before the browser opens, because the event
    // from the database has to find its way through them.
    fmMDI = &mdi;
    mdi.StartSession();
    SoundOn = false;
    TfmUsers* w = open();
    w->RzPageControl1->setCurrentWidget(w->tshEvents);
    ASSERT_TRUE(w->quUsers->locate("user_id", 101));
    ASSERT_TRUE(w->quEvents->isOpen());
    // The tab is empty before the server starts, so one row appearing in it is enough to prove the
    // pass arrived.
    ASSERT_EQ(w->quEvents->rowCount(), 0);

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "users-test", "--poll-ms", "200", "--scenario",
                                    scenario});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // The outcome is kept and asserted last. An assert here would leave the test at once, with the
    // program still running and fmMDI pointing at a window about to be destroyed.
    const bool seen = waitForStandIn([&] { return w->quEvents->rowCount() > 0; });
    StopProcess(devpoll);
    // The browser is deleted here and not left to the tear-down, which runs after mdi is already
    // gone.
    fmUsers->close();
    delete fmUsers;
    fmMDI = nullptr;
    // On failure the message shows whose passes reached the journal and what the server program
    // wrote to its error output, which separates a pass never made from one never shown.
    ASSERT_TRUE(seen) << "events: " << value("select list(user_id) from event_log").toString().toStdString()
                      << devpoll.readAllStandardError().toStdString();
}

} // namespace
