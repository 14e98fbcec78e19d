// A controller's events carried in a file: the export from its stored
// position, the import that checks the whole file before writing, and both
// as the controller list runs them.
#include "ModalRunner.h"
#include "NotFiles.h"
#include "SessionFixture.h"

#include "DataSet.h"
#include "ctrl.h"
#include "ctrlevents_io.h"
#include "formguards.h"
#include "fr_preview.h"
#include "hardware.h"
#include "machinestore.h"
#include "registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Access controllers 5 "Вход" and 6 "Склад", channels ctrl * 10 + number;
// tokens 501 and 502. The machine store is a file of a temporary folder.
struct CtrlEventsIo : SessionFixture {
    QTemporaryDir dir;
    QString storePath;
    PreviewHooks savedHooks;

    void SetUp() override
    {
        SessionFixture::SetUp();
        savedHooks = previewHooks();
        storePath = dir.filePath("machine.ini");
        TMachineStore::SetLocation(storePath);
        QStringList s{
            "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (1, "
            "'Линия 1', 'host-a', 1, 'Y', 1)",
            "insert into tokens (token_id, token_code_number, token_code_card) values (501, '0100000000000001', "
            "'000.00001')",
            "insert into tokens (token_id, token_code_number, token_code_card) values (502, '02000000000000AB', "
            "'000.00002')",
        };
        for (const auto& [id, name] : {std::pair{5, "Вход"}, std::pair{6, "Склад"}}) {
            s << QString("insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, "
                         "state_id) values (%1, 1, 1, %1, '%2', 0, 1)")
                     .arg(id)
                     .arg(QString::fromUtf8(name));
            for (int ch = 0; ch < 2; ++ch)
                s << QString("insert into readers (reader_id, ctrl_id, description, reader_code_number) values "
                             "(%1, %2, 'Канал %3', %3)")
                         .arg(id * 10 + ch)
                         .arg(id)
                         .arg(ch);
        }
        exec(s);
    }

    void TearDown() override
    {
        previewHooks() = savedHooks;
        TMachineStore::SetLocation({});
        SetModalRunner(nullptr);
        delete fmCtrl;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // An event as a controller reports it.
    void event(int ctrlId, const QString& code, int reader, const QString& time, int eventCode)
    {
        exec(QString("execute procedure pr_write_event('%1', '%2', %3, %4, %5)")
                 .arg(time, code)
                 .arg(eventCode)
                 .arg(ctrlId)
                 .arg(reader));
    }

    // The controller's journal as the file carries it, oldest first.
    QStringList journal(int ctrlId)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::DataSet ds(dm->IBDB, tr);
        ds.setSelectSql("select t.token_id, r.reader_code_number, e.event_date, e.event_code from event_log e join "
                        "tokens t on e.token_id=t.token_id join readers r on e.reader_id=r.reader_id where "
                        "e.ctrl_id=:ctrl_id order by e.log_id");
        ds.setParam("ctrl_id", ctrlId);
        ds.open();
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << QString("%1/%2/%3/%4")
                       .arg(ds.value(r, "token_id").toInt())
                       .arg(ds.value(r, "reader_code_number").toInt())
                       .arg(ds.value(r, "event_date").toDateTime().toString("yyyy-MM-dd hh:mm:ss"))
                       .arg(ds.value(r, "event_code").toInt());
        return out;
    }

    qint64 lastLogId(int ctrlId)
    {
        return value(QString("select max(log_id) from event_log where ctrl_id=%1").arg(ctrlId)).toLongLong();
    }

    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }

    void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The controller list standing on the controller.
    TfmCtrl& list(int ctrlId)
    {
        registerHardwareWindows();
        ShowCtrlForm();
        fmCtrl->FormActivate();
        EXPECT_TRUE(fmCtrl->quCtrl->locate("ctrl_id", ctrlId));
        return *fmCtrl;
    }
};

TEST_F(CtrlEventsIo, ExportThenImportReproducesTheEventsAndTheExportMovesOn)
{
    event(5, "0100000000000001", 0, "2026-03-01 08:01:02", 1);
    event(5, "02000000000000AB", 1, "2026-03-01 17:45:00", 7);
    event(6, "0100000000000001", 0, "2026-03-01 09:00:00", 1);
    // An event without a token (a door forced open) carries an empty code.
    event(5, "", 0, "2026-03-02 03:04:05", 6);
    TMachineStore store;

    const QString file = dir.filePath("вход.orx");
    TCtrlEventsExport first = ExportCtrlEvents(5, file, store);
    EXPECT_EQ(first.written, 3);
    EXPECT_TRUE(first.positionKept);
    EXPECT_EQ(first.position, lastLogId(5));
    EXPECT_EQ(store.readString("ctrllog5").toLongLong(), lastLogId(5));
    EXPECT_FALSE(store.valueExists("ctrllog6")) << "another controller's position is its own";
    EXPECT_EQ(read(file), QByteArray("0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n"
                                     "02000000000000AB\t1\t01.03.2026 17:45:00\t7\r\n"
                                     "\t0\t02.03.2026 03:04:05\t6\r\n"));

    // Into controller 6: its own event stays, the file's three follow.
    const TCtrlEventFile parsed = ReadCtrlEventFile(file);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    ImportCtrlEvents(6, parsed.lines);
    EXPECT_FALSE(dm->trWrite.isActive());
    QStringList expected = journal(5);
    expected.prepend("501/0/2026-03-01 09:00:00/1");
    EXPECT_EQ(journal(6), expected);

    // Nothing new: an empty file, the position stays.
    const TCtrlEventsExport second = ExportCtrlEvents(5, file, store);
    EXPECT_EQ(second.written, 0);
    EXPECT_EQ(second.position, first.position);
    EXPECT_EQ(read(file), QByteArray());

    // Only what came after the last export.
    event(5, "0100000000000001", 1, "2026-03-03 10:00:00", 1);
    const TCtrlEventsExport third = ExportCtrlEvents(5, file, store);
    EXPECT_EQ(third.written, 1);
    EXPECT_EQ(third.position, lastLogId(5));
    EXPECT_EQ(read(file), QByteArray("0100000000000001\t1\t03.03.2026 10:00:00\t1\r\n"));
    EXPECT_FALSE(store.valueExists("ctrllog6"));
}

TEST_F(CtrlEventsIo, EveryLineIsCheckedAndTheFirstBadOneIsNamed)
{
    const QByteArray good = "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n";
    struct Case {
        const char* what;
        QByteArray file;
        int badLine;
    };
    const Case cases[] = {
        {"good lines, LF alone too", good + "\t1\t01.03.2026 7:05:09\t6\n", 0},
        {"empty file", "", 0},
        {"last line without its event code", good + good + "0100000000000001\t0\t01.03.2026 08:01:02\r\n", 3},
        {"cut inside the last line", good + "0100000000000001\t0\t01.03.2026 08:01:02\t1", 2},
        {"blank line", good + "\r\n" + good, 2},
        {"reader not a number", good + "0100000000000001\tA\t01.03.2026 08:01:02\t1\r\n", 2},
        {"negative code", "0100000000000001\t0\t01.03.2026 08:01:02\t-1\r\n", 1},
        {"five fields", "0100000000000001\t0\t01.03.2026 08:01:02\t1\t1\r\n", 1},
        {"month 13", "0100000000000001\t0\t01.13.2026 08:01:02\t1\r\n", 1},
        {"hour 25", "0100000000000001\t0\t01.03.2026 25:01:02\t1\r\n", 1},
        {"year first", "0100000000000001\t0\t2026-03-01 08:01:02\t1\r\n", 1},
        {"short token code", "01000000000001\t0\t01.03.2026 08:01:02\t1\r\n", 1},
        {"quote in the code", "0100000000000'01\t0\t01.03.2026 08:01:02\t1\r\n", 1},
        {"not text", good + QByteArray("\xC0\xC1\t0\t01.03.2026 08:01:02\t1\r\n"), 2},
        {"year 1", good + "0100000000000001\t0\t01.01.0001 00:00:00\t1\r\n", 2},
        {"year 9999", "0100000000000001\t0\t31.12.9999 23:59:59\t1\r\n", 1},
        {"year 1999", "0100000000000001\t0\t31.12.1999 23:59:59\t1\r\n", 1},
        {"CR alone ends the lines", "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\t1\t01.03.2026 7:05:09\t6\r", 0},
        {"cut between CR and LF", good + "\t1\t01.03.2026 7:05:09\t6\r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCtrlEventFile f = ParseCtrlEventFile(c.file);
        EXPECT_EQ(f.badLine, c.badLine) << f.error.toStdString();
        if (c.badLine) {
            EXPECT_TRUE(f.lines.isEmpty());
            EXPECT_TRUE(f.error.startsWith(QString("Строка %1: ").arg(c.badLine))) << f.error.toStdString();
        }
    }
    // The time stands as written: a one-digit hour is that hour. Whatever
    // ends the lines, they are the same events.
    for (const char* end : {"\n", "\r", "\r\n"}) {
        const TCtrlEventFile f = ParseCtrlEventFile("0100000000000001\t0\t01.03.2026 08:01:02\t1" + QByteArray(end) +
                                                    "\t1\t01.03.2026 7:05:09\t6" + end);
        ASSERT_EQ(f.lines.size(), 2) << f.error.toStdString();
        EXPECT_EQ(f.lines[0], (TCtrlEventLine{"0100000000000001", 0, QDateTime(QDate(2026, 3, 1), QTime(8, 1, 2)), 1}));
        EXPECT_EQ(f.lines[1], (TCtrlEventLine{"", 1, QDateTime(QDate(2026, 3, 1), QTime(7, 5, 9)), 6}));
    }
}

TEST_F(CtrlEventsIo, ALongLineOrFieldIsToldCutShort)
{
    // A message box paints what it is given: the whole of a huge field took
    // minutes and a gigabyte.
    const QByteArray good = "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n";
    const QByteArray digits(20000000, '7');
    const QByteArray longCode(100, 'A');
    struct Case {
        const char* what;
        QByteArray file;
        QString error;
    };
    const Case cases[] = {
        {"a field of twenty million digits", good + "0100000000000001\t" + digits + "\t01.03.2026 08:01:02\t1\r\n",
         "Строка 2: строка слишком длинная (20000039 символов, допускается не более 256)"},
        {"the same at the file's cut end", good + good + "0100000000000001\t" + digits,
         "Строка 3: строка слишком длинная (20000017 символов, допускается не более 256)"},
        {"a line just over the limit", good + QByteArray(257, '1') + "\r\n",
         "Строка 2: строка слишком длинная (257 символов, допускается не более 256)"},
        {"a long token code", longCode + "\t0\t01.03.2026 08:01:02\t1\r\n",
         "Строка 1: неверный код жетона \"" + QString(32, 'A') + "…\" (100 символов)"},
        {"a short bad field stays whole", "0100000000000001\t0\t01.03.2026 08:01:02\t1x\r\n",
         "Строка 1: неверный код события \"1x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCtrlEventFile f = ParseCtrlEventFile(c.file);
        EXPECT_FALSE(f.ok());
        EXPECT_TRUE(f.lines.isEmpty());
        EXPECT_EQ(f.error.left(300).toStdString(), c.error.toStdString());
        EXPECT_LT(f.error.size(), 300);
    }
}

TEST_F(CtrlEventsIo, AnImportFromWhatIsNoFileOrTooLargeReadsNothing)
{
    const QString large = dir.filePath("large.orx");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxCtrlEventFile + 1)); // sparse: no disk is filled
    }
    auto things = MakeNotFiles(dir.path(), ".orx");
    ASSERT_EQ(things.size(), 4u);
    PipeRelease release(things);
    struct Case {
        QString path;
        QString refusal;
    };
    QList<Case> cases{{large, QString("Файл %1 слишком велик (%2 байт, допускается не более %3).")
                                  .arg(large)
                                  .arg(kMaxCtrlEventFile + 1)
                                  .arg(kMaxCtrlEventFile)}};
    for (const NotAFile& t : things)
        cases.append({t.path, "Файл " + t.path + " не является обычным файлом."});

    const QStringList before = journal(6);
    TfmCtrl& ctrl = list(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        previewHooks().openFileName = [&](const QString&) { return c.path; };
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        ctrl.bbImport->click();
        EXPECT_LT(clock.elapsed(), 2000) << "the import waited on the file";
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith("Ошибка при вставке данных в журнал событий. Операция отменена."))
            << messages.last().toStdString();
        EXPECT_TRUE(messages.last().contains(c.refusal)) << messages.last().toStdString();
        EXPECT_EQ(journal(6), before);
    }
}

TEST_F(CtrlEventsIo, AnImportThatFailsAnywhereWritesNothingAndNamesTheLine)
{
    event(6, "0100000000000001", 0, "2026-03-01 09:00:00", 1);
    const QStringList before = journal(6);
    const QByteArray good = "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n";
    struct Case {
        const char* what;
        QByteArray file;
        QString named;
    };
    const Case cases[] = {
        {"corrupt third line", good + good + "0100000000000001\t0\t01.03.2026\t1\r\n" + good, "Строка 3: "},
        {"truncated file", good + good + "0100000000000001\t0\t01.03.20", "Строка 3: "},
        // Read well, refused by the database: an event code it does not know.
        {"unknown event code", good + "0100000000000001\t0\t01.03.2026 08:01:02\t999\r\n", "Строка 2: "},
        // Channels 0 and 1 only: never stored as an event of no reader.
        {"reader the controller does not have", good + good + "0100000000000001\t7\t01.03.2026 08:01:02\t1\r\n",
         "Строка 3: у контроллера нет считывателя 7"},
    };
    TfmCtrl& ctrl = list(6);
    const QString path = dir.filePath("склад.orx");
    previewHooks().openFileName = [&](const QString& filter) {
        EXPECT_EQ(filter, "Файлы экспорта Орвекс *.orx|*.ORX");
        return path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path, c.file);
        messages.clear();
        questions.clear();
        const int errors = count("oper_log where msg_type=3");
        ctrl.bbImport->click();
        EXPECT_EQ(journal(6), before);
        EXPECT_FALSE(dm->trWrite.isActive());
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].startsWith("Вы выбрали импорт событий для контроллера Склад\n из файла " + path));
        ASSERT_EQ(messages.size(), 2) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages[1].startsWith("Ошибка при вставке данных в журнал событий. Операция отменена."));
        EXPECT_TRUE(messages[1].contains(c.named)) << messages[1].toStdString();
        EXPECT_EQ(count("oper_log where msg_type=3"), errors + 1);
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmCtrl Строка'"), errors + 1);
    }

    // The same file made whole goes in, after the question.
    write(path, good + good);
    messages.clear();
    ctrl.bbImport->click();
    EXPECT_EQ(messages.last(), "Импорт событий из файла выполнен.\nДобавлено в журнал: 2, уже были в журнале: 0.");
    EXPECT_EQ(journal(6).size(), before.size() + 2);

    // Again: the events are there already.
    messages.clear();
    ctrl.bbImport->click();
    EXPECT_EQ(messages.last(), "Импорт событий из файла выполнен.\nДобавлено в журнал: 0, уже были в журнале: 2.");
    EXPECT_EQ(journal(6).size(), before.size() + 2);

    // Answered No: nothing.
    answerYes = false;
    messages.clear();
    ctrl.bbImport->click();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(journal(6).size(), before.size() + 2);
}

TEST_F(CtrlEventsIo, AnEventTheJournalHoldsIsNotWrittenAgain)
{
    // Held already: one written by the controller with the hundredths the
    // file does not carry, and a stranger's card.
    exec("insert into event_log (ctrl_id, reader_id, token_id, event_date, event_code) values (6, 60, 501, "
         "'2026-03-01 09:00:00.5000', 1)");
    event(6, "0300000000000099", 1, "2026-03-01 09:10:00", 2);
    const QStringList before = journal(6);
    const QByteArray held = "0100000000000001\t0\t01.03.2026 09:00:00\t1\r\n"
                            "0300000000000099\t1\t01.03.2026 09:10:00\t2\r\n";
    // Two passes of the same card within one second are two events.
    const QByteArray twice = "02000000000000AB\t1\t01.03.2026 09:20:00\t1\r\n"
                             "02000000000000AB\t1\t01.03.2026 09:20:00\t1\r\n";
    // Alike but for one thing each: reader, second, code, token, none held.
    const QByteArray near = "0100000000000001\t1\t01.03.2026 09:00:00\t1\r\n"
                            "0100000000000001\t0\t01.03.2026 09:00:01\t1\r\n"
                            "0100000000000001\t0\t01.03.2026 09:00:00\t2\r\n"
                            "02000000000000AB\t0\t01.03.2026 09:00:00\t1\r\n";
    const auto import = [](const QByteArray& bytes) {
        const TCtrlEventFile f = ParseCtrlEventFile(bytes);
        EXPECT_TRUE(f.ok()) << f.error.toStdString();
        const TCtrlEventsImport r = ImportCtrlEvents(6, f.lines);
        return std::pair{r.added, r.present};
    };
    EXPECT_EQ(import(held + twice + near), std::pair(6, 2));
    const QStringList once = journal(6);
    EXPECT_EQ(once.size(), before.size() + 6);
    EXPECT_EQ(once.count("502/1/2026-03-01 09:20:00/1"), 2);

    // The same file again, and a file that overlaps it by one event.
    EXPECT_EQ(import(held + twice + near), std::pair(0, 8));
    EXPECT_EQ(import(twice.left(twice.size() / 2) + "02000000000000AB\t1\t01.03.2026 09:20:00\t1\r\n" +
                     "02000000000000AB\t1\t01.03.2026 09:21:00\t1\r\n"),
              std::pair(1, 2));
    EXPECT_EQ(journal(6).size(), once.size() + 1);
    // Another controller's journal is its own.
    EXPECT_EQ(ImportCtrlEvents(5, ParseCtrlEventFile(held).lines).added, 2);
}

TEST_F(CtrlEventsIo, AStoreThatCannotBeWrittenOrReadStillExports)
{
    event(5, "0100000000000001", 0, "2026-03-01 08:01:02", 1);
    event(5, "0100000000000001", 1, "2026-03-01 08:01:09", 1);
    const QString file = dir.filePath("out.orx");

    // The store's path is taken by a folder: nothing can be written there.
    const QString blocked = dir.filePath("blocked.ini");
    ASSERT_TRUE(QDir().mkpath(blocked));
    TMachineStore unwritable(blocked);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TCtrlEventsExport r = ExportCtrlEvents(5, file, unwritable);
        EXPECT_EQ(r.written, 2) << "the position was not kept: every event again";
        EXPECT_FALSE(r.positionKept);
        EXPECT_EQ(r.position, 0);
        EXPECT_EQ(read(file).count('\n'), 2);
    }

    // A value that is not a number reads as no position.
    write(storePath, "[Orvex]\nctrllog5=abc\n");
    TMachineStore garbled(storePath);
    EXPECT_EQ(ExportCtrlEvents(5, file, garbled).written, 2);
    EXPECT_EQ(garbled.readString("ctrllog5").toLongLong(), lastLogId(5));

    // The list's button says the export was done.
    TMachineStore::SetLocation(blocked);
    TfmCtrl& ctrl = list(5);
    QString proposed;
    previewHooks().saveFileName = [&](const QString& filter, const QString& name) {
        EXPECT_EQ(filter, "Файлы экспорта Орвекс *.orx|*.ORX");
        proposed = name;
        return dir.filePath("из списка");
    };
    messages.clear();
    ctrl.bbExport->click();
    EXPECT_EQ(proposed, "Вход.orx");
    EXPECT_EQ(messages, QStringList{"Экспорт событий в файл выполнен."});
    EXPECT_EQ(read(dir.filePath("из списка.orx")).count('\n'), 2);

    // A file that cannot be written is said, and the position stays.
    TMachineStore::SetLocation(storePath);
    const qint64 kept = TMachineStore().readString("ctrllog5").toLongLong();
    event(5, "0100000000000001", 1, "2026-03-01 08:02:00", 1);
    previewHooks().saveFileName = [&](const QString&, const QString&) { return dir.filePath("нет/такой/папки.orx"); };
    messages.clear();
    ctrl.bbExport->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Экспорт событий в файл не выполнен.")) << messages[0].toStdString();
    EXPECT_EQ(TMachineStore().readString("ctrllog5").toLongLong(), kept);
}

TEST_F(CtrlEventsIo, ExportAndImportNeedTheirRights)
{
    TfmCtrl& ctrl = list(5);
    bool asked = false;
    previewHooks().saveFileName = [&](const QString&, const QString&) {
        asked = true;
        return QString();
    };
    previewHooks().openFileName = [&](const QString&) {
        asked = true;
        return QString();
    };
    // Withdrawn while the window is open: the buttons still show, the
    // actions refuse before any dialog.
    exec("update oper_func set flag_export='N', flag_load='N' where prof_id=1 and func_id=(select func_id from "
         "skud_func where form_name='fmCtrl')");
    messages.clear();
    ctrl.bbExport->click();
    ctrl.bbImport->click();
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages, QStringList(2, "Недостаточно прав для выполнения операции."));
    // The next activation hides them.
    ctrl.FormActivate();
    EXPECT_FALSE(ctrl.formActions->action("bbExport")->isVisible());
    EXPECT_FALSE(ctrl.formActions->action("bbImport")->isVisible());
    EXPECT_TRUE(ctrl.formActions->action("bbReadToken")->isVisible());
}

} // namespace
