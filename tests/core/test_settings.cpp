/*
 * Tests how start-up settings, database names and theme values are read, and then what becomes of
 * an exception thrown in a handler. The handler tests install a TGlobalExHandler and a log writer
 * that keeps its lines, make a guarded handler throw, and check the log line, the state of the
 * write transaction and whether the operator was shown a message. DM, GlobalExHandler, the log
 * writer, the message responder and the theme values are shared by the whole process, so a test
 * that sets them has to put them back before its own objects go.
 */
#include "TestDb.h"
#include "DataSet.h"
#include "FailOnce.h"
#include "fmDM.h"
#include "formactions.h"
#include "globalex.h"
#include "MessageBox.h"
#include "settings.h"
#include "themevalues.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

// The tests run under the program's own application class, because the event handler case in
// AFailingHandlerEndsWhereItWasCalled needs an application object that catches what escapes from
// event().
QApplication* createTestApplication(int& argc, char** argv)
{
    return new TOrvexApplication(argc, argv);
}

TEST(Settings, AFirstStartWithoutSettingsUsesTheDefaults)
{
    // No test may create a file of this name in the shared temporary directory, or the defaults
    // would no longer be what is read.
    const IniFile none(testTempDir() + "/no-settings.ini");
    const TAccessSettings a = ReadAccessSettings(none);
    EXPECT_EQ(a.host, "localhost");
    EXPECT_EQ(a.port, 3050);
    EXPECT_EQ(a.base, "orvex");
    EXPECT_EQ(a.login, "sysdba");
    EXPECT_EQ(a.uslogin, "user");
    EXPECT_FALSE(a.savePswd);
    EXPECT_EQ(DatabaseNameFor(a.host, a.port, a.base, "/opt/orvex/"), "localhost/3050:orvex");
}

TEST(Settings, DatabaseNames)
{
    // A host gives host/port:base, with brackets around an address that has colons of its own. A
    // blank host, even one of spaces, means a local file: the port is dropped, a relative path is
    // resolved against the program directory and tidied, so data/../demo.fdb becomes
    // /opt/orvex/demo.fdb, and an absolute path stays as it is.
    struct {
        QString host;
        int port;
        QString base;
        QString expected;
    } cases[] = {
        {"db1", 3051, "skudorvex", "db1/3051:skudorvex"},
        {"fd00::2", 3050, "skudorvex", "[fd00::2]/3050:skudorvex"},
        {"", 3050, "demo.fdb", "/opt/orvex/demo.fdb"},
        {"  ", 3050, "data/../demo.fdb", "/opt/orvex/demo.fdb"},
        {"", 3050, "/var/lib/orvex/main.fdb", "/var/lib/orvex/main.fdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseNameFor(c.host, c.port, c.base, "/opt/orvex/"), c.expected) << c.base.toStdString();
}

TEST(Theme, AMissingThemeFileGivesTheDefaultTheme)
{
    // Values that differ from the defaults are set first, so that the checks below show that
    // ReadTheme writes the defaults and does not merely leave the variables alone.
    ThemeFormColor = 1;
    ThemeCaptionFont.bold = true;
    ReadTheme(IniFile(testTempDir() + "/no/such/colorview.ini"));
    EXPECT_EQ(ThemeFormColor, 15790830);
    EXPECT_EQ(ThemeBorderColor, 5603424);
    EXPECT_EQ(ThemePanelColor, 13489607);
    EXPECT_EQ(ThemeFieldColor, 16777215);
    EXPECT_EQ(ThemeCaptionFontColor, 16777215);
    EXPECT_EQ(ThemeFontColor, 0);
    EXPECT_EQ(ThemeLabelColor, 0);
    for (const TThemeFont* f : {&ThemeCaptionFont, &ThemeTextFont, &ThemeLabelFont}) {
        EXPECT_EQ(f->name, "Tahoma");
        EXPECT_EQ(f->size, 8);
        EXPECT_FALSE(f->bold);
        EXPECT_FALSE(f->italic);
    }
    // 5603424 is 85 * 65536 + 128 * 256 + 96, so red is 96, green 128 and blue 85. QColor's own
    // packed form has red and blue the other way round.
    EXPECT_EQ(WinColor(ThemeBorderColor), QColor(96, 128, 85)) << "red sits in the low byte";
}

TEST(Theme, ValuesAndStylesAreReadFromTheFile)
{
    // The file gives one flag as 1 and the other as true, and both must count as set. fntTextItal
    // is left out and has to read as false.
    ReadTheme(IniFile(writeTempFile("theme.ini", "[main]\nclForm=255\nfntText=DejaVu Sans\nfntTextSize=11\n"
                                             "fntTextBold=1\nfntCaptItal=true\nclPanels=junk\n")));
    EXPECT_EQ(WinColor(ThemeFormColor), QColor(255, 0, 0));
    EXPECT_EQ(ThemeTextFont.name, "DejaVu Sans");
    EXPECT_EQ(ThemeTextFont.size, 11);
    EXPECT_TRUE(ThemeTextFont.bold);
    EXPECT_FALSE(ThemeTextFont.italic);
    EXPECT_TRUE(ThemeCaptionFont.italic);
    EXPECT_EQ(ThemePanelColor, 13489607) << "a garbage value falls back to the default";
    // The theme values outlive the test, so they are read once more from an ini object without a
    // file, to keep the ones above from reaching later tests.
    ReadTheme(IniFile());
}

TEST(Theme, AThemeFileThatIsADeviceIsToldAndTheDefaultThemeUsed)
{
    TDM dm;
    DM = &dm;
    // Two files are made unusable in different ways: the theme file is an endless device, which a
    // plain read to the end would never finish, and the view file is a directory.
    dm.rzIni.setFileName(writeTempFile("settings.ini", "[colorview]\nfilename=/dev/zero\n"));
    dm.rzIniColor.setFileName(dm.rzIni.readString("colorview", "filename"));
    dm.rzView.setFileName(testTempDir());
    QStringList messages;
    // Takes the place of the message box: it keeps the text and answers at once, so the test does
    // not wait for a click.
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        return QMessageBox::Ok;
    });
    WarnUnusableSettings();
    ThemeFormColor = 1;
    ReadTheme(dm.rzIniColor);
    // The responder refers to the local list and DM to the local data module, so both are cleared
    // before the assertion on the message count, which can leave the test early.
    SetMessageResponder(nullptr);
    DM = nullptr;
    EXPECT_EQ(ThemeFormColor, 15790830);
    // One message naming every file that cannot serve.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("/dev/zero")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(testTempDir())) << messages[0].toStdString();
}

TEST(GlobalExceptionHandler, KnownMessagesAreDroppedOthersRollBackAndLog)
{
    TestDb file;
    TDM dm;
    DM = &dm;
    dm.IBDB.setDatabaseName(file.path());
    dm.IBDB.connect();
    dm.IBDB.executeImmediate("create table ex_t (id integer)");

    QList<QPair<QString, int>> logged;
    SetOperLogWriter([&](const QString& text, int type) { logged.append({text, type}); });

    TGlobalExHandler handler;
    GlobalExHandler = &handler;
    QPushButton button;
    button.setObjectName("bbSave");

    for (const char* message : {"Cannot focus a disabled or invisible window", "Cannot make a visible window modal",
                                "Access violation at address 7C91 in module 'ntdll.dll'"}) {
        // Handed over as plain text, without a throw. These messages must leave no line in the
        // log.
        handler.HandleException(&button, QString(message));
    }
    EXPECT_TRUE(logged.isEmpty());

    // Leaves the write transaction open with one unsaved row, so that the handler has something to
    // roll back.
    dbkit::execSql(dm.IBDB, dm.trWrite, "insert into ex_t values (1)");
    ASSERT_TRUE(dm.trWrite.isActive());
    // Out of a handler of the window, as the program runs them.
    QObject::connect(&button, &QPushButton::clicked,
                     Guarded(&button, [] { throw dbkit::DbError("violation of FOREIGN KEY"); }));
    // A queued click runs from the event loop and not from the operator's input, so the failure is
    // logged without a message box.
    QMetaObject::invokeMethod(&button, "click", Qt::QueuedConnection);
    QCoreApplication::processEvents();

    ASSERT_EQ(logged.size(), 1);
    // A log line is the object's name, a space and the error text. The number beside it is the
    // message type, 3 for an error.
    EXPECT_EQ(logged[0].first, "bbSave violation of FOREIGN KEY");
    EXPECT_EQ(logged[0].second, 3);
    EXPECT_FALSE(dm.trWrite.isActive());
    // A separate transaction that sees committed rows: a count of 0 shows that the insert was
    // undone and not committed on the way.
    dbkit::Transaction r(dm.IBDB, dbkit::Transaction::ReadCommittedRead);
    EXPECT_EQ(dbkit::selectValue(dm.IBDB, r, "select count(*) from ex_t").toInt(), 0) << "rolled back";

    SetOperLogWriter(nullptr);
    DM = nullptr;
    GlobalExHandler = nullptr;
}

namespace {
// The data module on a fresh database, with the exception handler installed
// and the operator log's lines kept.
struct HandlerOnDb {
    // Members are destroyed in reverse order, so the database file must stay declared before the
    // data module that is connected to it.
    TestDb file;
    TDM dm;
    TGlobalExHandler handler;
    QStringList logged;

    HandlerOnDb()
    {
        DM = &dm;
        dm.IBDB.setDatabaseName(file.path());
        dm.IBDB.connect();
        SetOperLogWriter([this](const QString& text, int) { logged << text; });
        GlobalExHandler = &handler;
    }
    // The body runs before the members are destroyed, so the global pointers and the writer, which
    // holds this object's address, are cleared while their targets still exist.
    ~HandlerOnDb()
    {
        SetOperLogWriter(nullptr);
        DM = nullptr;
        GlobalExHandler = nullptr;
    }
    // A copy would leave DM, GlobalExHandler and the log writer pointing into the first object.
    HandlerOnDb(const HandlerOnDb&) = delete;
    HandlerOnDb& operator=(const HandlerOnDb&) = delete;
};
} // namespace

// A handler that fails while a save holds the write transaction, called by a
// signal of the save's own doing, gives the whole save up: its commit rolls
// everything back and says so, and nothing of it is written, neither what
// came before the failure nor what came after.
TEST(GlobalExceptionHandler, AHandlerFailingInsideASaveGivesTheWholeSaveUp)
{
    HandlerOnDb on;
    TDM& dm = on.dm;
    // Created outside trWrite, so the table outlives the rollback and can be counted at the end.
    dm.IBDB.executeImmediate("create table ex_t (id integer)");
    QWidget form;
    auto* chbInd = new QCheckBox(&form);
    chbInd->setObjectName("chbInd");
    ConnectGuarded(chbInd, &QCheckBox::toggled, &form, [] { throw dbkit::DbError("violation of FOREIGN KEY"); });

    try {
        dbkit::TransactionGuard guard(dm.trWrite);
        dbkit::execSql(dm.IBDB, dm.trWrite, "insert into ex_t values (1)");
        // The box starts unticked, so this emits toggled at once, inside the call. The guarded
        // handler's exception is caught there and setChecked returns normally, which is why the
        // save goes on to its second insert.
        chbInd->setChecked(true);
        dbkit::execSql(dm.IBDB, dm.trWrite, "insert into ex_t values (2)");
        // The save learns of the failure here: the commit has to throw, although both inserts went
        // through without an error.
        guard.commit();
        ADD_FAILURE() << "the save was committed";
    } catch (const dbkit::DbError& e) {
        EXPECT_EQ(e.message(), "Операция прервана: изменения не сохранены.");
    }
    // One line, for the handler. The refusal thrown by the commit is caught by the test and does
    // not reach the log.
    EXPECT_EQ(on.logged, QStringList{"chbInd violation of FOREIGN KEY"});
    EXPECT_FALSE(dm.trWrite.isActive());
    dbkit::Transaction r(dm.IBDB, dbkit::Transaction::ReadCommittedRead);
    EXPECT_EQ(dbkit::selectValue(dm.IBDB, r, "select count(*) from ex_t").toInt(), 0) << "nothing of the save";
}

// A detail read again as its master moves is a handler of the window too: a
// detail that cannot be read ends there, logged under the window's name, the
// master where it was moved, and the next move reads the detail again.
TEST(GlobalExceptionHandler, ADetailThatCannotBeReadEndsInItsWindow)
{
    HandlerOnDb on;
    TDM& dm = on.dm;
    // Owns both data sets. It is declared after the fixture object, so they are deleted before the
    // database they read from.
    QWidget form;
    form.setObjectName("fmUsers");
    auto* master = new dbkit::DataSet(dm.IBDB, dm.trRead, &form);
    auto* detail = new dbkit::DataSet(dm.IBDB, dm.trRead, &form);
    master->setSelectSql("select func_id, form_name from skud_func order by func_id");
    // The alias gives this select a word that the master's does not have, so FailOnce can pick it
    // out. The parameter mas_func_id takes func_id from the master's current row.
    detail->setSelectSql("select form_name as detail_probe from skud_func where func_id=:mas_func_id");
    detail->setMaster(master);
    master->open();
    detail->open();
    // Rows 1 and 2 are visited below, so three rows are the least the test can work with.
    ASSERT_GE(master->rowCount(), 3);
    {
        // The block ends the forced failure before the next move, which has to read the detail
        // normally.
        FailOnce failing("detail_probe");
        EXPECT_NO_THROW(master->setCurrentRow(1));
        EXPECT_TRUE(failing.failed);
    }
    // The data sets were given no names, so the line carries that of the form that owns them.
    EXPECT_EQ(on.logged, QStringList{"fmUsers Ошибка чтения (проверка)"});
    EXPECT_EQ(master->currentRow(), 1);
    master->setCurrentRow(2);
    EXPECT_EQ(detail->field("detail_probe"), master->field("form_name"));
}

// An error out of the operator's own click is told to him in Russian; the
// same error out of a timer or a queued call only reaches the log.
TEST(GlobalExceptionHandler, TheOperatorHearsOfAFailureHeStartedHimself)
{
    QList<QPair<QString, int>> logged;
    SetOperLogWriter([&](const QString& text, int type) { logged.append({text, type}); });
    QStringList shown;
    SetMessageResponder([&](const MessageRequest& r) {
        shown << r.text;
        return QMessageBox::Ok;
    });
    TGlobalExHandler handler;
    GlobalExHandler = &handler;
    QPushButton button("Сохранить");
    button.setObjectName("bbSave");
    QObject::connect(&button, &QPushButton::clicked, Guarded(&button, [] {
                         throw dbkit::DbError("lock conflict on no wait transaction", {335544345});
                     }));
    // The button must be visible for the simulated mouse click further down to reach it.
    button.show();

    // The same button and the same error as in the mouse click below; what differs is that no
    // input event of the operator started it.
    QMetaObject::invokeMethod(&button, "click", Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty());
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Действие не выполнено.")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("другом рабочем месте")) << shown[0].toStdString();
    // Both failures were logged, while the second alone was shown.
    EXPECT_EQ(logged.size(), 2);

    SetMessageResponder(nullptr);
    SetOperLogWriter(nullptr);
    GlobalExHandler = nullptr;
}

namespace {
// An object whose own event handler fails, as a window's may.
class FailingReceiver : public QObject {
public:
    // Fails on the User event alone and passes the rest to QObject, so the object otherwise
    // behaves normally.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw dbkit::DbError("violation of PRIMARY or UNIQUE KEY");
        return QObject::event(e);
    }
};
// A window whose handlers fail, as one whose database read does.
class FailingForm : public QWidget {
public:
    int chosen = -1;
    void cbFirmChange(int index)
    {
        // Stored before the throw, so the test can tell that the signal's argument arrived
        // although the handler failed.
        chosen = index;
        throw dbkit::DbError("violation of PRIMARY or UNIQUE KEY");
    }
    void chbLimitClick() { throw dbkit::DbError("violation of PRIMARY or UNIQUE KEY"); }
};
} // namespace

// A failing handler ends where the program called it, whichever way it was
// started, and never unwinds through Qt's frames back to the caller: Qt does
// not clean up after an exception. An event handler's failure is caught by
// the application object as the last resort.
TEST(GlobalExceptionHandler, AFailingHandlerEndsWhereItWasCalled)
{
    QStringList logged, shown;
    SetOperLogWriter([&](const QString& text, int) { logged << text; });
    SetMessageResponder([&](const MessageRequest& r) {
        shown << r.text;
        return QMessageBox::Ok;
    });
    TGlobalExHandler handler;
    GlobalExHandler = &handler;
    QWidget form;
    form.setObjectName("fmUsers");
    TFormActions actions(&form, "fmUsers");
    // One failure serves the action, the guarded slot and the line edit, so the log lines in the
    // table differ in the name alone.
    const auto fail = [] { throw dbkit::DbError("violation of PRIMARY or UNIQUE KEY"); };
    QAction* refresh = actions.addFree("bbRefresh", "Обновить", fail);
    // The button itself is given no object name here; the log line is expected to start with the
    // name its action was added under.
    auto* bbRefresh = new QPushButton("Обновить", &form);
    actions.bindButton(bbRefresh, refresh);
    auto* bbSave = new QPushButton("Сохранить", &form);
    bbSave->setObjectName("bbSave");
    // Guarded wraps a callable for an ordinary connect, whereas ConnectGuarded below makes the
    // connection itself and passes the signal's arguments on.
    QObject::connect(bbSave, &QPushButton::clicked, Guarded(bbSave, fail));
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(bbRefresh);
    layout->addWidget(bbSave);
    form.show();
    FailingReceiver receiver;
    receiver.setObjectName("receiver");
    // Handlers of a window connected straight to their widgets' signals.
    FailingForm window;
    auto* cbFirm = new QComboBox(&window);
    cbFirm->setObjectName("cbFirm");
    auto* chbLimit = new QCheckBox("Ограничить", &window);
    chbLimit->setObjectName("chbLimit");
    auto* edName = new QLineEdit(&window);
    edName->setObjectName("edName");
    // activated has to be narrowed to its int form, the one whose argument cbFirmChange takes.
    ConnectGuarded(cbFirm, qOverload<int>(&QComboBox::activated), &window, &FailingForm::cbFirmChange);
    ConnectGuarded(chbLimit, &QCheckBox::clicked, &window, &FailingForm::chbLimitClick);
    QString typed;
    ConnectGuarded(edName, &QLineEdit::textChanged, &window, [&](const QString& text) {
        typed = text;
        fail();
    });
    auto* windowLayout = new QVBoxLayout(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{cbFirm, chbLimit, edName})
        windowLayout->addWidget(w);
    window.show();

    // The last field is true just for the simulated mouse clicks. click(), trigger(), setText()
    // and a direct emit are the program's doing, so for them the failure is logged and not shown,
    // even on the same button.
    struct {
        const char* way;
        std::function<void()> start;
        QString logged;
        bool told;
    } cases[] = {
        {"the action triggered", [&] { refresh->trigger(); }, "bbRefresh", false},
        {"its button clicked by the program", [&] { bbRefresh->click(); }, "bbRefresh", false},
        {"its button clicked by the operator", [&] { QTest::mouseClick(bbRefresh, Qt::LeftButton); }, "bbRefresh",
         true},
        {"a guarded slot called", [&] { bbSave->click(); }, "bbSave", false},
        {"a window's handler connected guarded, its box ticked by the program", [&] { chbLimit->click(); },
         "chbLimit", false},
        {"a window's handler connected guarded, its box ticked by the operator",
         [&] { QTest::mouseClick(chbLimit, Qt::LeftButton); }, "chbLimit", true},
        {"a window's handler given the signal's argument", [&] { emit cbFirm->activated(2); }, "cbFirm", false},
        {"a lambda given the signal's argument", [&] { edName->setText("Альфа"); }, "edName", false},
        {"a guarded slot clicked by the operator", [&] { QTest::mouseClick(bbSave, Qt::LeftButton); }, "bbSave", true},
        {"an event handler",
         [&] {
             // The event queue takes ownership of the event and deletes it. Delivery goes through
             // the application object, which is where the exception from event() has to stop.
             QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
             QCoreApplication::processEvents();
         },
         "receiver", false},
    };
    // Each way must return to its caller without an exception and leave exactly one log line. Both
    // lists are emptied first, so a line left by one case cannot satisfy the next.
    for (const auto& c : cases) {
        logged.clear();
        shown.clear();
        EXPECT_NO_THROW(c.start()) << c.way;
        ASSERT_EQ(logged.size(), 1) << c.way;
        EXPECT_EQ(logged[0], c.logged + " violation of PRIMARY or UNIQUE KEY") << c.way;
        EXPECT_EQ(shown.size(), c.told ? 1 : 0) << c.way;
    }
    // The handlers stored these before they failed: 2 is the index emitted by the combo box case,
    // and the text is what setText was given.
    EXPECT_EQ(window.chosen, 2);
    EXPECT_EQ(typed, "Альфа");

    SetMessageResponder(nullptr);
    SetOperLogWriter(nullptr);
    GlobalExHandler = nullptr;
}
