// A controller's events carried in a file: the export from its stored
// position, the import that checks the whole file before writing, and both
// as the controller list runs them.
#include "ModalRunner.h"
#include "NotFiles.h"
#include "SessionFixture.h"

#include "DataSet.h"
#include "ctrl.h"
#include "ctrlevents_io.h"
#include "fmWait.h"
#include "formactions.h"
#include "fr_preview.h"
#include "hardware.h"
#include "machinestore.h"
#include "registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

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

    // The events of `lines` that `which` picks, written as the controller
    // reported them, in one transaction; how many.
    int events(int ctrlId, const QList<TCtrlEventLine>& lines, const std::function<bool(int)>& which)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        int written = 0;
        for (int i = 0; i < lines.size(); ++i)
            if (which(i)) {
                const TCtrlEventLine& l = lines[i];
                dbkit::execSql(dm->IBDB, tr, "execute procedure pr_write_event(:d, :t, :c, :ctrl, :r)",
                               {{"d", l.eventTime}, {"t", l.tokenCode}, {"c", l.eventCode}, {"ctrl", ctrlId},
                                {"r", l.readerNumber}});
                ++written;
            }
        tr.commit();
        return written;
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
    ImportCtrlEvents(dm->IBDB, 6, parsed.lines);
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

// A file that cannot be imported is refused before the question, under a
// headline of its own: no file, too large, a damaged or cut-off line.
TEST_F(CtrlEventsIo, AFileThatCannotBeImportedIsRefusedBeforeTheQuestion)
{
    event(6, "0100000000000001", 0, "2026-03-01 09:00:00", 1);
    const QByteArray good = "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n";
    const QString large = dir.filePath("large.orx");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxCtrlEventFile + 1)); // sparse: no disk is filled
    }
    const QString corrupt = dir.filePath("corrupt.orx");
    write(corrupt, good + good + "0100000000000001\t0\t01.03.2026\t1\r\n" + good);
    const QString truncated = dir.filePath("truncated.orx");
    write(truncated, good + good + "0100000000000001\t0\t01.03.20");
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
                                  .arg(kMaxCtrlEventFile)},
                      {corrupt, "Строка 3: неверное время события"},
                      {truncated, "Строка 3: "}};
    for (const NotAFile& t : things)
        cases.append({t.path, "Файл " + t.path + " не является обычным файлом."});

    const QStringList before = journal(6);
    TfmCtrl& ctrl = list(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        previewHooks().openFileName = [&](const QString&) { return c.path; };
        messages.clear();
        questions.clear();
        const int errors = count("oper_log where msg_type=3");
        QElapsedTimer clock;
        clock.start();
        ctrl.bbImport->click();
        EXPECT_LT(clock.elapsed(), 2000) << "the import waited on the file";
        EXPECT_TRUE(questions.isEmpty()) << questions.join(" | ").toStdString();
        ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages[0].startsWith("Файл не может быть импортирован.\n\n")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.refusal)) << messages[0].toStdString();
        EXPECT_EQ(count("oper_log where msg_type=3"), errors + 1);
        EXPECT_EQ(journal(6), before);
    }
}

TEST_F(CtrlEventsIo, AnImportThatFailsAnywhereWritesNothingAndNamesTheLine)
{
    event(6, "0100000000000001", 0, "2026-03-01 09:00:00", 1);
    const QStringList before = journal(6);
    const QByteArray good = "0100000000000001\t0\t01.03.2026 08:01:02\t1\r\n";
    // Lines each an event of its own, a minute apart from 10:00.
    const auto distinct = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += CtrlEventLineText({"0100000000000001", i % 2, QDateTime(QDate(2026, 3, 2), QTime(10, 0)).addSecs(60 * i), 1});
        return out;
    };
    struct Case {
        const char* what;
        QByteArray file;
        QString named;
    };
    const Case cases[] = {
        // Read well, refused by the database: an event code it does not know.
        {"unknown event code", good + "0100000000000001\t0\t01.03.2026 08:01:02\t999\r\n", "Строка 2: "},
        // The same deep in the third statement of events, after the first
        // two went in.
        {"unknown event code late", distinct(233) + "0100000000000001\t0\t01.03.2026 08:01:02\t999\r\n" + distinct(5),
         "Строка 234: "},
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
    const auto import = [this](const QByteArray& bytes) {
        const TCtrlEventFile f = ParseCtrlEventFile(bytes);
        EXPECT_TRUE(f.ok()) << f.error.toStdString();
        const TCtrlEventsImport r = ImportCtrlEvents(dm->IBDB, 6, f.lines);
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
    EXPECT_EQ(ImportCtrlEvents(dm->IBDB, 5, ParseCtrlEventFile(held).lines).added, 2);
}

// A file of `n` lines over both channels, four kinds of token (two known,
// a stranger's, none), every seventh line alike the one before it; the
// journal holds every third line's event already (one written for each),
// `held` tells which.
struct TMixedFile {
    QList<TCtrlEventLine> lines;
    QList<bool> held;
};

TMixedFile mixedFile(int n)
{
    const QString codes[] = {"0100000000000001", "02000000000000AB", "0300000000000099", ""};
    TMixedFile f;
    const QDateTime start(QDate(2026, 4, 1), QTime(6, 0));
    for (int i = 0; i < n; ++i) {
        if (i % 7 == 1) {
            f.lines << f.lines.last();
            f.held << false;
            continue;
        }
        f.lines << TCtrlEventLine{codes[i % 4], i % 2, start.addSecs(i * 17), i % 5 == 0 ? 2 : 1};
        f.held << (i % 3 == 0);
    }
    return f;
}

// The journal's rows after `afterLogId` as the import's caller reads them:
// every column but the key and the time of writing, in the order written.
QStringList rowsAfter(dbkit::Database& db, dbkit::Transaction& tr, qint64 afterLogId)
{
    dbkit::Query q(db, tr);
    q.setSql("select * from event_log where log_id>:id order by log_id");
    q.setParam("id", afterLogId);
    QStringList out;
    for (q.open(); !q.eof(); q.next()) {
        QStringList row;
        for (int c = 0; c < q.columnCount(); ++c)
            if (q.columnName(c).compare("log_id", Qt::CaseInsensitive) != 0 &&
                q.columnName(c).compare("date_record", Qt::CaseInsensitive) != 0)
                row << q.columnName(c) + "=" + q.value(c).toString();
        out << row.join(' ');
    }
    q.close();
    return out;
}

// Across the statements it writes in, the import writes what one call of
// pr_write_event a new line writes, in the file's order, and nothing for
// what the journal holds.
TEST_F(CtrlEventsIo, AnImportWritesWhatALineByLineCallWouldForTheNewLinesOnly)
{
    for (const int n : {1, 100, 101, 250}) {
        SCOPED_TRACE(n);
        exec("delete from event_log");
        const TMixedFile f = mixedFile(n);
        const int heldCount = events(6, f.lines, [&](int i) { return f.held[i]; });
        const qint64 before = lastLogId(6);
        // What the calls would write, read in their transaction and undone.
        QStringList expected;
        {
            dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
            for (int i = 0; i < n; ++i)
                if (!f.held[i]) {
                    const TCtrlEventLine& l = f.lines[i];
                    dbkit::execSql(dm->IBDB, tr, "execute procedure pr_write_event(:d, :t, :c, 6, :r)",
                                   {{"d", l.eventTime}, {"t", l.tokenCode}, {"c", l.eventCode}, {"r", l.readerNumber}});
                }
            expected = rowsAfter(dm->IBDB, tr, before);
            tr.rollback();
        }
        ASSERT_EQ(expected.size(), n - heldCount);

        const qint64 from = value("select gen_id(event_id_gen, 0) from rdb$database").toLongLong();
        const TCtrlEventsImport r = ImportCtrlEvents(dm->IBDB, 6, f.lines);
        EXPECT_EQ(r.added, n - heldCount);
        EXPECT_EQ(r.present, heldCount);
        EXPECT_FALSE(r.stopped);
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        EXPECT_EQ(rowsAfter(dm->IBDB, tr, from), expected);
        EXPECT_EQ(count("event_log"), n);

        // Once more: every line is there now.
        const TCtrlEventsImport again = ImportCtrlEvents(dm->IBDB, 6, f.lines);
        EXPECT_EQ(again.added, 0);
        EXPECT_EQ(again.present, n);
        EXPECT_EQ(count("event_log"), n);
    }
}

// Stopped at any step, the import leaves the journal and its own temporary
// rows as they were: the next import of the same file goes through whole.
TEST_F(CtrlEventsIo, AnImportStoppedAtAnyStepLeavesNothingWritten)
{
    const TMixedFile f = mixedFile(350);
    const int heldCount = events(6, f.lines, [&](int i) { return f.held[i]; });
    const QStringList before = journal(6);
    struct Case {
        TCtrlEventsImportStep::Stage stage;
        int at; // the step's report at which it is stopped, from 1
    };
    const Case cases[] = {{TCtrlEventsImportStep::Loading, 1},
                          {TCtrlEventsImportStep::Finding, 1},
                          {TCtrlEventsImportStep::Writing, 1},
                          {TCtrlEventsImportStep::Writing, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("stage %1, report %2").arg(int(c.stage)).arg(c.at).toStdString());
        int reports = 0;
        qint64 writtenBefore = -1;
        const TCtrlEventsImport r = ImportCtrlEvents(dm->IBDB, 6, f.lines, [&](const TCtrlEventsImportStep& s) {
            if (s.stage != c.stage || ++reports < c.at)
                return true;
            writtenBefore = s.done;
            return false;
        });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.added, 0);
        EXPECT_EQ(r.present, 0);
        EXPECT_GT(writtenBefore, 0);
        EXPECT_EQ(journal(6), before);
    }
    const TCtrlEventsImport whole = ImportCtrlEvents(dm->IBDB, 6, f.lines);
    EXPECT_EQ(whole.added, f.lines.size() - heldCount);
    EXPECT_EQ(whole.present, heldCount);
    EXPECT_EQ(journal(6).size(), f.lines.size());
}

// The list's import shows its wait window from the file's first bytes on:
// stopped there at any stage (the file read in parts, its lines checked,
// the events written) by "Прервать", Esc, the window's close or the
// program's end (a stop signal ends every event loop), nothing is written,
// and the window is the plain wait window again.
TEST_F(CtrlEventsIo, AnImportStoppedAtAnyStageFromTheWaitWindowOrByTheProgramsEndWritesNothing)
{
    const auto fileOf = [&](const QString& name, int lines) {
        QByteArray text;
        for (const TCtrlEventLine& l : mixedFile(lines).lines)
            text += CtrlEventLineText(l);
        const QString path = dir.filePath(name);
        write(path, text);
        return path;
    };
    // Read in two parts and checked in several slices; looked up in the
    // journal in three slices; imported in a few statements.
    const QString large = fileOf("большой.orx", 50000), middle = fileOf("средний.orx", 12000),
                  small = fileOf("склад.orx", 350);
    ASSERT_GT(QFileInfo(large).size(), 1 << 20);
    TfmCtrl& ctrl = list(6);
    const QStringList before = journal(6);
    ShowWaitWindow();
    HideWaitWindow();
    ASSERT_TRUE(fmWait);

    enum How { Button, Escape, Close, ProgramEnd };
    struct Case {
        const char* stage; // what the wait window says when the stop comes
        const QString* file;
        How how;
        bool asked; // the question came before the stop
    } const cases[] = {
        {"Чтение файла", &large, Button, false},
        {"Чтение файла", &large, ProgramEnd, false},
        {"Разбор строк файла", &large, Escape, false},
        {"Разбор строк файла", &large, Close, false},
        {"Разбор строк файла", &large, ProgramEnd, false},
        {"Поиск событий", &middle, Close, true},
        {"Запись событий", &middle, Button, true},
        {"Запись событий", &middle, ProgramEnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(int(c.how)));
        previewHooks().openFileName = [&](const QString&) { return *c.file; };
        bool acted = false;
        // As the window shows the stage's progress, in the middle of the
        // work.
        const QMetaObject::Connection watch =
            QObject::connect(fmWait->ProgressBar1, &QProgressBar::valueChanged, &ctrl, [&] {
                if (acted || !fmWait->Label1->text().startsWith(QString::fromUtf8(c.stage)))
                    return;
                acted = true;
                switch (c.how) {
                case Button:
                    QTest::mouseClick(fmWait->bbStop, Qt::LeftButton);
                    break;
                case Escape:
                    QTest::keyClick(fmWait, Qt::Key_Escape);
                    break;
                case Close:
                    fmWait->close();
                    break;
                case ProgramEnd:
                    QCoreApplication::exit(0);
                    break;
                }
            });
        messages.clear();
        questions.clear();
        if (c.how == ProgramEnd) {
            QTimer::singleShot(0, &ctrl, [&] {
                ctrl.bbImport->click();
                if (!acted)
                    QCoreApplication::exit(0);
            });
            QCoreApplication::exec();
        } else {
            ctrl.bbImport->click();
        }
        QObject::disconnect(watch);
        EXPECT_TRUE(acted) << "the wait window never showed the stage";
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.how == ProgramEnd)
            EXPECT_EQ(messages, questions) << "the program ends without a word";
        else
            EXPECT_EQ(messages.value(messages.size() - 1),
                      "Импорт событий из файла прерван: в журнал ничего не добавлено.");
        EXPECT_EQ(journal(6), before);
        EXPECT_FALSE(fmWait->isVisible());
        EXPECT_FALSE(fmWait->bbStop->isVisibleTo(fmWait));
        EXPECT_EQ(fmWait->windowModality(), Qt::NonModal);
    }

    // Left alone, it goes through.
    previewHooks().openFileName = [&](const QString&) { return small; };
    messages.clear();
    ctrl.bbImport->click();
    EXPECT_EQ(messages.last(), "Импорт событий из файла выполнен.\nДобавлено в журнал: 350, уже были в журнале: 0.");
    EXPECT_EQ(journal(6).size(), before.size() + 350);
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

// A pipe, a device, a folder or a link to a device where the file should
// go is said and left as it is, and the events not written stay to export.
TEST_F(CtrlEventsIo, AnExportOverWhatIsNoFileIsRefusedAndThePositionStays)
{
    event(5, "0100000000000001", 0, "2026-03-01 08:01:02", 1);
    TMachineStore store;
    ASSERT_EQ(ExportCtrlEvents(5, dir.filePath("first.orx"), store).written, 1);
    const QString position = store.readString("ctrllog5");
    event(5, "0100000000000001", 1, "2026-03-01 08:05:00", 1);

    const auto things = MakeNotFileTargets(dir.path(), ".orx");
    ASSERT_EQ(things.size(), 4u);
    TfmCtrl& ctrl = list(5);
    for (const NotAFile& t : things) {
        SCOPED_TRACE(t.what);
        const mode_t kind = KindAt(t.path);
        previewHooks().saveFileName = [&](const QString&, const QString&) { return t.path; };
        messages.clear();
        ctrl.bbExport->click();
        EXPECT_EQ(messages, QStringList{"Экспорт событий в файл не выполнен.\n\nОшибка: Файл " + t.path +
                                        " не является обычным файлом."});
        EXPECT_EQ(KindAt(t.path), kind);
        EXPECT_EQ(KindAt(things[1].path), mode_t(S_IFCHR));
        EXPECT_EQ(TMachineStore().readString("ctrllog5"), position);
    }

    previewHooks().saveFileName = [&](const QString&, const QString&) { return dir.filePath("second.orx"); };
    messages.clear();
    ctrl.bbExport->click();
    EXPECT_EQ(messages, QStringList{"Экспорт событий в файл выполнен."});
    EXPECT_EQ(read(dir.filePath("second.orx")), QByteArray("0100000000000001\t1\t01.03.2026 08:05:00\t1\r\n"));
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
