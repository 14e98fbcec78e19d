// Saving a controller: the rows written for each kind compared with what the
// record encodings give, the commands queued in their order, the
// configuration procedures, the operator's scope, holding and releasing the
// controller's queue, and saves that fail half way leaving nothing behind.
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ctrlconfig.h"
#include "ctrlgrsave.h"
#include "ctrlsave.h"
#include "scopes.h"

#include <ostream>

namespace {

// Stands in nearly every saved name. An apostrophe closes an SQL literal, so a save that pasted
// the name into its statement text instead of binding it would break on this value.
const QString Apostrophes = QStringLiteral("Вход 'Главный'");

// One queued command as the hardware server reads it.
struct TCmd {
    // The expectations below list these four in this order: code, target, reader, data. For code
    // 100 the second field holds the line number (3 or 4), not a controller id.
    int code;
    int ctrl;
    int reader;
    QString data;
    // The defaulted comparison covers the four fields, so comparing two vectors of commands checks
    // their number, their order and the text of their data at once.
    bool operator==(const TCmd&) const = default;
};
// Lets GoogleTest print a readable command when two lists differ. The QString goes through
// toStdString because a standard stream has no output operator for it.
std::ostream& operator<<(std::ostream& os, const TCmd& c)
{
    return os << "{" << c.code << ", " << c.ctrl << ", " << c.reader << ", \"" << c.data.toStdString() << "\"}";
}

// Lines 3 ("host-a", building 1) and 4 ("host-b", building 2); a time zone 10
// for the universal controller's slots; a second shift schedule (2) beside
// the shipped one (1).
struct CtrlSave : SessionFixture {
    // The base set-up has to run first, since the inserts go through the database it prepares.
    // Weekday value 31 of time zone 10 comes back as the last byte 1F of the slot command checked
    // further down.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, build_id) values (3, 'Линия 3', 'host-a', 1)",
              "insert into clients (client_id, client_name, client_ip, build_id) values (4, 'Линия 4', 'host-b', 2)",
              "insert into schedules (schedule_id, name, from_time, to_time, weekday) values (10, 'Днём', "
              "'08:00:00', '20:00:00', 31)",
              "insert into workmask (exec_id, mask_count, name) values (2, 2, 'Сутки через сутки')",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 1, 1)",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 2, 0)"});
    }

    // What the editor hands over for a controller of this kind on line 3.
    static TCtrlEditValues Values(TCtrlKind kind, int number)
    {
        // The two channels differ in nearly every field and a few loops stand out from the rest,
        // so a value written to the wrong channel, loop or column shows up in the row comparisons.
        TCtrlEditValues v;
        v.kind = kind;
        v.ctrl.clientId = 3;
        v.ctrl.name = Apostrophes;
        v.ctrl.number = number;
        // Takes the first mode the kind offers, so the values pass the check that refuses a
        // controller without a mode. Tests that need a changed mode set another one afterwards.
        v.ctrl.modeId = CtrlKindModes(kind).first();
        v.ctrl.priority = 2;
        v.ctrl.notes = "у 'лестницы'";
        // The comparison relies on the order of the kinds in their enum: security, one-door and
        // two-door must come after universal and access. A new kind put between them would change
        // which ones get an indication profile.
        v.ctrl.ledId = kind >= ckSecurity ? 1 : 0;
        v.ctrl.apb = kind == ckAccess;
        v.ctrl.ohr = kind == ckUniversal;
        v.channels[0].description = "Вход";
        v.channels[0].openingTime = 7;
        v.channels[0].closeTime = 5;
        v.channels[0].tokenTypeId = 1;
        v.channels[0].gerkonId = 1;
        v.channels[0].prohId = 2;
        // Channel 1 gets the controlled output and channel 2 opening on power-off. With one
        // distinct bit per lock, the flags stored for channel 2 tell whether they came from its
        // own lock or from lock 1.
        v.channels[0].lock.controlledOutput = true;
        v.channels[1].description = "Выход";
        v.channels[1].openingTime = 4;
        v.channels[1].closeTime = 5;
        v.channels[1].readerType = 3;
        v.channels[1].gerkonId = 5;
        v.channels[1].prohId = 6;
        v.channels[1].lock.opensOnPowerOff = true;
        // Numbers start at 1 while indexes start at 0: index 2 is loop 3, index 7 is loop 8. Loops
        // 1 to 4 go to zone 1 and the later ones to zone 2, so both zones are in use.
        for (int i = 0; i < kLoopCount; ++i) {
            v.loops[i].number = i + 1;
            v.loops[i].zone = i < 4 ? 1 : 2;
            v.loopNames[i] = DefaultLoopName(i + 1);
        }
        v.loops[2].ready = true;
        v.loops[2].type = ltEntryExit;
        v.loops[6].rearmDelay = 300;
        v.loopNames[7] = "Окно 'двор'";
        // Seven slots: 255 means always, 0 means never, and another number is the id of a time
        // zone. Slots 2 and 7 therefore follow time zone 10, which SetUp inserts.
        v.schedSlots = {255, 10, 0, 0, 0, 0, 10};
        // A leading id of 0 marks a combination that has no row yet. The save hands the new ids
        // back in schedMaskIds, and a later save must carry them to reach the same rows.
        v.masks = {{0, "Днём 'и ночью'", 3, false, false}, {0, "Все", 127, false, false}};
        return v;
    }

    // Builds what the editor would remember from opening the controller. UpdateCtrl compares the
    // new values with it to find out what changed, so it has to be built from the values as last
    // stored, before a test edits them. The picture reference is not filled in; the picture test
    // sets it itself.
    static TCtrlLoaded Loaded(const TCtrlEditValues& v, int id)
    {
        TCtrlLoaded l;
        l.ctrlId = id;
        l.clientId = v.ctrl.clientId;
        // A kind with a fixed mode ignores the mode in the edit values. A negative fixedModeId
        // means the kind has none and the chosen mode counts.
        l.modeId = CtrlKindInfo(v.kind).fixedModeId >= 0 ? CtrlKindInfo(v.kind).fixedModeId : v.ctrl.modeId;
        l.invisible = InvisibleValue(v.ctrl.polling);
        l.number = v.ctrl.number;
        // Kinds addressed by serial number keep their number here as well; for the others the
        // serial number is 0 and the number is just the address.
        l.serNum = CtrlKindInfo(v.kind).bySerialNumber ? v.ctrl.number : 0;
        l.ledId = v.ctrl.ledId;
        // Channel ids derive from the controller id: controller 12 has channels 120 and 121. The
        // security controller is left without them because its reader is written once, on
        // creation, and is not edited as a channel.
        if (CtrlKindInfo(v.kind).channelCount > 0 && v.kind != ckSecurity)
            l.channelIds = {id * 10, id * 10 + 1};
        return l;
    }

    // The commands this session queued itself, in their order (the
    // procedures' own commands carry no session).
    QVector<TCmd> sent()
    {
        QVector<TCmd> out;
        // A read-committed transaction of its own sees what the save has committed and nothing
        // that is still pending in another transaction. The row readers below work the same way,
        // so what they return has really been committed.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select command_code, ctrl_id, reader_code_number, command_data from control_commands where "
                 "session_id=77 order by command_id");
        // Columns are read by position, so the order in the select list must stay the order of the
        // fields in TCmd.
        for (q.open(); !q.eof(); q.next())
            out << TCmd{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString()};
        return out;
    }

    // Commands a configuration procedure queued for the controller whose
    // data begins with `prefix` (its parameter number).
    int queuedParams(int ctrlId, const QString& prefix)
    {
        // Callers pass the prefix with its trailing space, as in "03 ", so that it matches a whole
        // first byte. Session 0 keeps out the commands the save queued itself, which sent() reads.
        return count(QString("control_commands where ctrl_id=%1 and session_id=0 and command_data starting with '%2'")
                         .arg(ctrlId)
                         .arg(prefix));
    }

    // Reads the row back field by field for comparison with what CtrlRow builds. GoogleTest's
    // ASSERT macros need a function returning void, so a missing controller is not reported here:
    // it comes back as a default row, which then differs from the expected one.
    TCtrlRow storedCtrl(int id)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select * from controllers where ctrl_id=:id");
        q.setParam("id", id);
        q.open();
        TCtrlRow r;
        if (q.eof())
            return r;
        r.clientId = q.value("client_id").toInt();
        r.ctrlName = q.value("ctrl_name").toString();
        r.addr = q.value("addr").toInt();
        r.raddr = q.value("raddr").toInt();
        r.modeId = q.value("mode_id").toInt();
        r.stateId = q.value("state_id").toInt();
        r.serNum = q.value("ser_num").toInt();
        r.softVersion = q.value("soft_version").toString();
        r.hardVersion = q.value("hard_version").toString();
        r.photoId = q.value("photo_id").toInt();
        r.invisible = q.value("invisible").toString();
        r.priority = q.value("priority").toInt();
        r.notes = q.value("notes").toString();
        r.flag = q.value("flag").toString();
        r.apb = q.value("apb").toString();
        r.ohr = q.value("ohr").toString();
        r.ledId = q.value("led_id").toInt();
        r.priz = q.value("priz").toInt();
        return r;
    }

    // Unlike storedCtrl, this tells a missing row from an empty one. expectRows needs that
    // difference, since a kind with fewer than two channels must have no row for the rest.
    std::optional<TChannelRow> storedChannel(int readerId)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select * from readers where reader_id=:id");
        q.setParam("id", readerId);
        q.open();
        if (q.eof())
            return std::nullopt;
        TChannelRow r;
        r.readerId = q.value("reader_id").toInt();
        r.ctrlId = q.value("ctrl_id").toInt();
        r.readerCodeNumber = q.value("reader_code_number").toInt();
        r.description = q.value("description").toString();
        r.openingTime = q.value("opening_time").toInt();
        r.blockingTime = q.value("blocking_time").toInt();
        r.timeout = q.value("timeout").toInt();
        r.openDelay = q.value("open_delay").toInt();
        r.flag = q.value("flag").toString();
        r.tokenTypeId = q.value("token_type_id").toInt();
        r.readerType = q.value("reader_type").toInt();
        r.lockType = q.value("lock_type").toInt();
        r.readerState = q.value("reader_state").toInt();
        r.invisible = q.value("invisible").toString();
        r.firmId = q.value("firm_id").toInt();
        r.photoId = q.value("photo_id").toInt();
        r.gerkonId = q.value("gerkon_id").toInt();
        r.prohId = q.value("proh_id").toInt();
        r.flags = q.value("flags").toInt();
        return r;
    }

    // The loops of a controller by number: their settings as the columns
    // hold them, name, dev_str and operator.
    struct TStoredLoop {
        TLoopSettings loop;
        QString name;
        QString devStr;
        int operId;
    };
    // Sorting by dev_code_number is what lets callers pair index i with loop i + 1 of the edit
    // values. Without the order the comparison by index would depend on how the database returns
    // the rows.
    QVector<TStoredLoop> storedLoops(int ctrlId)
    {
        QVector<TStoredLoop> out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select * from devices where ctrl_id=:id order by dev_code_number");
        q.setParam("id", ctrlId);
        for (q.open(); !q.eof(); q.next()) {
            TLoopSettings l;
            l.number = q.value("dev_code_number").toInt();
            // The yes/no settings are stored as numbers, and 1 alone counts as set. The same
            // reading applies to the six flags after it.
            l.normallyClosed = q.value("shl_nz").toInt() == 1;
            l.seriesR = q.value("posl").toInt() == 1;
            l.parallelR = q.value("par").toInt() == 1;
            l.ready = q.value("shl_ready").toInt() == 1;
            l.rearm = q.value("shl_vosst").toInt() == 1;
            l.bypass = q.value("shl_bypass").toInt() == 1;
            l.autoBypass = q.value("shl_silence").toInt() == 1;
            l.zone = q.value("zone_num").toInt();
            l.type = LoopTypeFromValue(q.value("shl_type").toInt());
            l.rearmDelay = q.value("shl_timeout").toInt();
            l.exitTime = q.value("shl_tp").toInt();
            l.entryTime = q.value("shl_tz").toInt();
            out << TStoredLoop{l, q.value("dev_name").toString(), q.value("dev_str").toString(),
                               q.value("oper_id").toInt()};
        }
        return out;
    }

    // Counts log entries by type: 7 is a controller added, 8 a controller changed, 3 an error. The
    // text is a LIKE pattern, so "%" matches whatever was logged under that type. It is bound as a
    // parameter, which lets names with apostrophes through unchanged.
    int logged(int type, const QString& text)
    {
        dbkit::Params p;
        p.set("type", type);
        p.set("text", text);
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        return dbkit::selectValue(dm->IBDB, tr,
                                  "select count(*) from oper_log where msg_type=:type and n_msg like :text", p)
            .toInt();
    }

    // The channel settings the save writes for a channel the fixture filled
    // (the controller's one break-in box on every lock).
    static TChannelSettings written(const TCtrlEditValues& v, int ch)
    {
        // The security controller does not take its reader from the channel values, so defaults
        // are expected for it whatever the fixture put into channels[0].
        TChannelSettings s = v.kind == ckSecurity ? TChannelSettings{} : v.channels[ch];
        s.lock.noBreakIns = v.ctrl.noBreakIns;
        return s;
    }

    // Rows, loops and scope of a saved controller against the encodings.
    void expectRows(const TCtrlEditValues& v, int id, bool creating, const TCtrlRow& expectedCtrl)
    {
        // This one comparison covers the whole controller row. The callers build the expected row
        // with CtrlRow, passing no loaded row for a new controller and the loaded one for a
        // change.
        EXPECT_EQ(storedCtrl(id), expectedCtrl);
        const TCtrlKindInfo& info = CtrlKindInfo(v.kind);
        for (int ch = 0; ch < 2; ++ch) {
            const auto stored = storedChannel(ChannelReaderId(id, ch));
            // A channel beyond the kind's count must not exist at all. Skipping it without this
            // check would hide a row written for a channel the controller does not have.
            if (ch >= info.channelCount) {
                EXPECT_FALSE(stored) << "channel " << ch + 1;
                continue;
            }
            ASSERT_TRUE(stored) << "channel " << ch + 1;
            if (v.kind == ckOneDoor && ch == 1)
                continue; // its lock is lock 1's: tested on its own
            // The security controller's reader is written once, with the controller.
            const bool asCreated = creating || v.kind == ckSecurity;
            // The last argument picks the encoding of a new or a changed channel. For the security
            // controller it stays "created" even after an update, because the update leaves that
            // reader alone.
            EXPECT_EQ(*stored, ChannelRow(v.kind, id, ch, written(v, ch), asCreated)) << "channel " << ch + 1;
        }
        const auto loops = storedLoops(id);
        if (v.kind == ckUniversal) {
            // The universal controller has four fixed loops, so the loops in the edit values must
            // leave no trace. They keep operator 1 and an empty dev_str after an update too, which
            // shows that the update does not rewrite them.
            ASSERT_EQ(loops.size(), 4);
            for (int n = 1; n <= 4; ++n) {
                EXPECT_EQ(loops[n - 1].loop, UniversalFixedLoop(n));
                EXPECT_EQ(loops[n - 1].name, UniversalFixedLoopName(n));
                EXPECT_EQ(loops[n - 1].devStr, "");
                EXPECT_EQ(loops[n - 1].operId, 1);
            }
        } else {
            ASSERT_EQ(loops.size(), info.loopCount);
            for (int i = 0; i < loops.size(); ++i) {
                EXPECT_EQ(loops[i].loop, v.loops[i]) << "loop " << i + 1;
                EXPECT_EQ(loops[i].name, v.loopNames[i]);
                // The string is checked both ways: it must be what the encoder gives for the
                // edited loop, and decoding it must give that loop back. A setting dropped by the
                // encoder would pass the first check and fail the second.
                EXPECT_EQ(loops[i].devStr, EncodeDevStr(v.loops[i]));
                EXPECT_EQ(DecodeDevStr(loops[i].devStr), v.loops[i]);
                // New loops are written under operator 1, changed ones under the operator now
                // logged in, so the column also tells whether the update reached the row.
                EXPECT_EQ(loops[i].operId, creating ? 1 : CurOperId);
            }
        }
        // Counts the state rows in which at least one of the three columns is not 9. Zero means
        // that no row of this controller starts or stays with another state after the save.
        EXPECT_EQ(count(QString("state_d where ctrl_id=%1 and (dev_mode<>9 or dev_state<>9 or dev_fstate<>9)").arg(id)),
                  0);
    }
};

TEST_F(CtrlSave, NewControllerOfEachKindWritesItsRowsCommandsAndProcedures)
{
    struct Case {
        TCtrlKind kind;
        int number;
        bool setAddr;
        bool channel2Used;
        // A function rather than a ready list, because the id inside the expected commands is
        // known only after the insert. The lambdas capture nothing, so they convert to a plain
        // function pointer.
        QVector<TCmd> (*commands)(int id);
        bool waitsForAddress;
    };
    // The line's command 100 comes first. An address to be set adds 600 with the number as two hex
    // digits, 0x0A giving "0A". Then follows the kind's own command: 21 for access, 17 for
    // security and both door kinds, none for universal. The security controller with setAddr
    // queues 600 but gives the caller nothing to wait for.
    const Case cases[] = {
        {ckUniversal, 0x0A, true, true,
         [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {600, id, 0, "0A"}}; }, true},
        {ckUniversal, 0x3F, false, true, [](int) { return QVector<TCmd>{{100, 3, 0, "3"}}; }, false},
        {ckAccess, 0x05, false, false,
         [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {21, id, 0, "04 00 00 02"}}; }, false},
        {ckAccess, 0x06, true, true,
         [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {600, id, 0, "06"}, {21, id, 0, "04 00 00 02"}}; }, true},
        {ckSecurity, 0x00A5, false, true, [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {17, id, 0, ""}}; },
         false},
        {ckSecurity, 0x00B6, true, true,
         [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {600, id, 0, "B6"}, {17, id, 0, ""}}; }, false},
        {ckOneDoor, 0x1F2E, false, true, [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {17, id, 0, ""}}; },
         false},
        {ckTwoDoor, 0x1F2F, false, true, [](int id) { return QVector<TCmd>{{100, 3, 0, "3"}, {17, id, 0, ""}}; },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("kind %1, number %2").arg(c.kind).arg(c.number).toStdString());
        // Empties the queue left by the previous case, so that sent() returns the commands of this
        // one alone.
        exec("delete from control_commands");
        TCtrlEditValues v = Values(c.kind, c.number);
        // The counter makes the name unique. Without it the second case would be refused, since a
        // new controller may not take a name already in use.
        v.ctrl.name = Apostrophes + QString::number(++n);
        v.setAddr = c.setAddr;
        v.channels[1].used = c.channel2Used;
        // Reset so that the value 3 found after the save can only have been put there by the save.
        SelClientId = 0;

        const TCtrlSaveResult r = InsertCtrl(v);
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        // A transaction still open here would keep its locks and mix this save with the next one.
        EXPECT_FALSE(dm->trWrite.isActive());
        const int id = r.ctrlId;
        // A step of 0 reads the generator without advancing it, so this is the last id it issued,
        // and it must be the one the result reports.
        EXPECT_EQ(id, value("select gen_id(ctrl_id_gen, 0) from rdb$database").toInt());
        EXPECT_EQ(SelClientId, 3);

        TCtrlSettings settings = v.ctrl;
        expectRows(v, id, true, CtrlRow(c.kind, settings, std::nullopt, c.setAddr));
        // While the address is still to be set, raddr stays 0. Otherwise it takes the number at
        // once: 0x3F saved without setting the address gives 63.
        EXPECT_EQ(storedCtrl(id).raddr, c.setAddr ? 0 : c.number);

        const QVector<TCmd> expected = c.commands(id);
        EXPECT_EQ(sent(), expected);
        // Both sides are truth values: the id must be 0 exactly when the case expects no waiting.
        EXPECT_EQ(r.addrCommandId == 0, !c.waitsForAddress);
        if (c.waitsForAddress) {
            EXPECT_EQ(value(QString("select command_code from control_commands where command_id=%1").arg(r.addrCommandId))
                          .toInt(),
                      600);
        }

        // The configuration procedures: parameters always, the time zones of
        // the universal controller, every shift schedule on the others.
        EXPECT_EQ(queuedParams(id, "03 "), 1) << "pr_writectrlparams";
        // One command per slot gives seven, including the slots that are never open. The other
        // kinds have no slots and instead get one command per shift schedule, two here: the
        // shipped one and the one SetUp adds.
        EXPECT_EQ(queuedParams(id, "40 "), c.kind == ckUniversal ? 7 : 0) << "pr_write_sched";
        EXPECT_EQ(queuedParams(id, "50 "), c.kind == ckUniversal ? 0 : 2) << "pr_write_exec";
        EXPECT_EQ(queuedParams(id, "30 ") > 0, c.kind >= ckSecurity) << "pr_writeleds";

        // The seven slots share a single sched_flags row, while the combinations take a row each,
        // hence 1 and 2.
        EXPECT_EQ(count(QString("sched_flags where ctrl_id=%1").arg(id)), c.kind == ckUniversal ? 1 : 0);
        EXPECT_EQ(count(QString("sched_mask where ctrl_id=%1").arg(id)), c.kind == ckUniversal ? 2 : 0);
        EXPECT_EQ(logged(7, "Контроллер \"" + v.ctrl.name + "\" добавлен в систему"), 1);
        // The log is not cleared between cases, so this covers the cases run so far as well.
        EXPECT_EQ(logged(3, "%"), 0);
    }
}

TEST_F(CtrlSave, UniversalControllerSlotsAreWrittenBeforeTheProcedureThatSendsThem)
{
    TCtrlEditValues v = Values(ckUniversal, 0x0A);
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved) << r.message.toStdString();
    // Joins slots 1, 2, 3 and 7, the flag and the operator into one string: 255, 10, 0, then 10
    // followed directly by Y and 1. A null in one of the columns would make the whole expression
    // null and fail the comparison.
    EXPECT_EQ(value(QString("select schedule_id1 || ',' || schedule_id2 || ',' || schedule_id3 || ',' || schedule_id7 "
                            "|| flag || oper_id from sched_flags where ctrl_id=%1")
                        .arg(r.ctrlId))
                  .toString(),
              "255,10,0,10Y1");
    // Slot 1 always (00:00-23:59 every day), slot 2 the time zone 10, slot 3 never.
    EXPECT_EQ(queuedParams(r.ctrlId, "40 01 00 00 17 3B FF"), 1);
    // The bytes are hex: parameter 40, slot 02, from 08 00, to 14 00, which is 20:00, then 1F for
    // weekday value 31. Finding the real times here proves that the slot row was already written
    // when the procedure read it.
    EXPECT_EQ(queuedParams(r.ctrlId, "40 02 08 00 14 00 1F"), 1);
    EXPECT_EQ(queuedParams(r.ctrlId, "40 03 00 00 00 00 00"), 1);

    // Asserted because both entries are indexed below. They stand in the order of v.masks.
    ASSERT_EQ(r.schedMaskIds.size(), 2);
    EXPECT_EQ(value(QString("select mask_name || '/' || schedule_flag from sched_mask where schedmask_id=%1")
                        .arg(r.schedMaskIds[0]))
                  .toString(),
              "Днём 'и ночью'/3");

    // A later save rewrites, adds and removes combinations by the ids it was given.
    v.masks[0].schedmaskId = r.schedMaskIds[0];
    v.masks[0].scheduleFlag = 5;
    // Marks the combination as edited, so that the save rewrites the row under its id.
    v.masks[0].changed = true;
    v.masks[1].schedmaskId = r.schedMaskIds[1];
    v.masks[1].deleted = true;
    // Id 0 makes this one an insert, next to one rewrite and one removal in the same save.
    v.masks << TSchedMaskEdit{0, "Новая", 64, false, false};
    v.schedSlots[2] = 255;
    const TCtrlSaveResult u = UpdateCtrl(v, Loaded(v, r.ctrlId));
    ASSERT_TRUE(u.saved) << u.message.toStdString();
    // The result keeps an entry for each combination handed in, the removed one included, whose id
    // becomes 0. The indexes of the two lists therefore stay aligned and the new id is found at
    // index 2.
    ASSERT_EQ(u.schedMaskIds.size(), 3);
    EXPECT_EQ(u.schedMaskIds[0], r.schedMaskIds[0]);
    EXPECT_EQ(u.schedMaskIds[1], 0);
    // Two rows before, one removed and one added, so two again; the checks around this line tell
    // which two.
    EXPECT_EQ(count(QString("sched_mask where ctrl_id=%1").arg(r.ctrlId)), 2);
    EXPECT_EQ(count(QString("sched_mask where schedmask_id=%1 and schedule_flag=5").arg(r.schedMaskIds[0])), 1);
    EXPECT_EQ(count(QString("sched_mask where schedmask_id=%1 and mask_name='Новая' and schedule_flag=64")
                        .arg(u.schedMaskIds[2])),
              1);
    EXPECT_EQ(count(QString("sched_flags where ctrl_id=%1 and schedule_id3=255").arg(r.ctrlId)), 1);
    EXPECT_EQ(queuedParams(r.ctrlId, "40 03 00 00 17 3B FF"), 1) << "the waiting slot command is brought up to date";
}

TEST_F(CtrlSave, ChannelsFollowTheDoorSensorsAndTheOneDoorLock)
{
    struct Case {
        TCtrlKind kind;
        bool doorSensors;
        bool update;
        int gerkon2, proh2, flags2;
    };
    // The controlled output is the bit that only the fixture's first lock has. The other three are
    // expected in both masks, although the fixture sets none of them explicitly.
    const int lock1 = rfControlledOutput | rfOpenButton | rfBreakInEvents | rfJumper;
    const int lock2 = rfOpensOnPowerOff | rfOpenButton | rfBreakInEvents | rfJumper;
    // Channel 2 of the one-door controller is expected with the mask of lock 1, although its own
    // values ask for opening on power-off. The access controller stores 0 for its locks. With the
    // door sensors off, both sensor fields of channel 2 become 0 even though the values carry 5
    // and 6.
    const Case cases[] = {
        {ckTwoDoor, true, false, 5, 6, lock2},  {ckTwoDoor, true, true, 5, 6, lock2},
        {ckTwoDoor, false, false, 0, 0, lock2}, {ckOneDoor, true, false, 5, 6, lock1},
        {ckOneDoor, true, true, 5, 6, lock1},   {ckAccess, true, false, 5, 6, 0},
        {ckAccess, false, true, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("kind %1, sensors %2, update %3").arg(c.kind).arg(c.doorSensors).arg(c.update).toStdString());
        // Here n still has its value from before the increment below: the first case gets serial
        // number 0x100, the sixth, an access controller, address 6. Each controller thus has a
        // number of its own.
        TCtrlEditValues v = Values(c.kind, CtrlKindInfo(c.kind).bySerialNumber ? 0x100 + n : n + 1);
        v.ctrl.name = QString("Дверь %1").arg(++n);
        // Cases that update are created with the sensors on. When the update then turns them off,
        // the zeros must come from clearing stored values and not from a row that never held them.
        v.doorSensors = c.doorSensors || c.update;
        TCtrlSaveResult r = InsertCtrl(v);
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        if (c.update) {
            v.doorSensors = c.doorSensors;
            r = UpdateCtrl(v, Loaded(v, r.ctrlId));
            ASSERT_TRUE(r.saved) << r.message.toStdString();
        }
        const auto ch1 = storedChannel(r.ctrlId * 10);
        const auto ch2 = storedChannel(r.ctrlId * 10 + 1);
        // Stops the test before the optionals are dereferenced, which would be undefined for a
        // missing row.
        ASSERT_TRUE(ch1 && ch2);
        EXPECT_EQ(ch2->gerkonId, c.gerkon2);
        EXPECT_EQ(ch2->prohId, c.proh2);
        EXPECT_EQ(ch1->gerkonId, c.doorSensors ? 1 : 0);
        EXPECT_EQ(ch2->flags, c.flags2);
        EXPECT_EQ(ch1->flags, c.kind >= ckOneDoor ? lock1 : 0);
    }

    // "не генерировать взломы" clears the break-in bit of every lock.
    TCtrlEditValues v = Values(ckTwoDoor, 0x200);
    v.ctrl.name = "Без взломов";
    v.ctrl.noBreakIns = true;
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    // Masking with the complement drops the break-in bit alone, so the expectation also requires
    // that the other lock bits stay as they were.
    EXPECT_EQ(storedChannel(r.ctrlId * 10)->flags, lock1 & ~rfBreakInEvents);
    EXPECT_EQ(storedChannel(r.ctrlId * 10 + 1)->flags, lock2 & ~rfBreakInEvents);
    EXPECT_EQ(storedCtrl(r.ctrlId).priz, 1);
}

TEST_F(CtrlSave, UnusedChannelOfTheAccessControllerIsMarkedSo)
{
    TCtrlEditValues v = Values(ckAccess, 5);
    v.channels[1].used = false;
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    const auto ch2 = storedChannel(r.ctrlId * 10 + 1);
    ASSERT_TRUE(ch2);
    // Marking the channel unused overrides what the fixture filled in: token type 3, hidden, and a
    // fixed description in place of "Выход". The row itself must still exist, as the kind has two
    // channels.
    EXPECT_EQ(ch2->tokenTypeId, 3);
    EXPECT_EQ(ch2->invisible, "Y");
    EXPECT_EQ(ch2->description, "канал не используется");
    // Compares just the first two commands, the line's and the controller's own; the check does
    // not depend on what may follow them.
    EXPECT_EQ(sent().mid(0, 2), (QVector<TCmd>{{100, 3, 0, "3"}, {21, r.ctrlId, 0, "04 00 00 02"}}));
}

TEST_F(CtrlSave, ChangedControllerQueuesTheCommandsOfWhatChanged)
{
    struct Case {
        const char* what;
        TCtrlKind kind;
        int number;
        std::function<void(TCtrlEditValues&)> change;
        QVector<TCmd> (*commands)(int id);
        bool waitsForAddress;
    };
    // A move tells the new line first and the old one second. A changed number sends 601, or 600
    // when the operator asked to set the address, and only then is there a command to wait for.
    // Leaving event polling is announced to the line by its command 100. The case without such a
    // change must queue nothing in this session.
    const Case cases[] = {
        {"nothing", ckUniversal, 5, [](TCtrlEditValues&) {}, [](int) { return QVector<TCmd>{}; }, false},
        {"moved to line 4", ckUniversal, 5, [](TCtrlEditValues& v) { v.ctrl.clientId = 4; },
         [](int) { return QVector<TCmd>{{100, 4, 0, "4"}, {100, 3, 0, "3"}}; }, false},
        {"address 05 to 06", ckUniversal, 5, [](TCtrlEditValues& v) { v.ctrl.number = 6; },
         [](int id) { return QVector<TCmd>{{601, id, 0, "06"}}; }, false},
        {"address set to 06", ckAccess, 5,
         [](TCtrlEditValues& v) {
             v.ctrl.number = 6;
             v.setAddr = true;
         },
         [](int id) { return QVector<TCmd>{{600, id, 0, "06"}}; }, true},
        {"serial number", ckSecurity, 0xA5, [](TCtrlEditValues& v) { v.ctrl.number = 0xA6; },
         [](int id) { return QVector<TCmd>{{601, id, 0, "A6"}}; }, false},
        {"events not polled", ckTwoDoor, 0xA7, [](TCtrlEditValues& v) { v.ctrl.polling.noEventPolling = true; },
         [](int) { return QVector<TCmd>{{100, 3, 0, "3"}}; }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCtrlEditValues v = Values(c.kind, c.number);
        v.ctrl.name = QString("Изменяемый %1").arg(++n);
        const TCtrlSaveResult created = InsertCtrl(v);
        ASSERT_TRUE(created.saved) << created.message.toStdString();
        // Taken before the change below, so that it still describes the stored controller. Built
        // afterwards it would equal the new values and the save would find nothing changed.
        const TCtrlLoaded loaded = Loaded(v, created.ctrlId);
        exec("delete from control_commands");

        c.change(v);
        // These edits are made in every case, the one called "nothing" included. Its empty command
        // list therefore shows that a new name, channel description or loop setting queues no
        // command in this session.
        v.ctrl.name += " 'новый'";
        v.channels[0].description = "Главный вход";
        v.loops[1].bypass = true;
        v.loopNames[1] = "Коридор";
        const TCtrlSaveResult r = UpdateCtrl(v, loaded);
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        EXPECT_FALSE(dm->trWrite.isActive());
        EXPECT_EQ(r.ctrlId, created.ctrlId);
        EXPECT_EQ(sent(), c.commands(created.ctrlId));
        EXPECT_EQ(r.addrCommandId != 0, c.waitsForAddress);

        // The part of the old row that the encoding of a changed controller builds on: mode,
        // serial number, indication profile and the two versions. The versions come from the
        // kind's table, which is what creation stored.
        TCtrlRow loadedRow;
        loadedRow.modeId = loaded.modeId;
        loadedRow.serNum = loaded.serNum;
        loadedRow.ledId = loaded.ledId;
        loadedRow.softVersion = CtrlKindInfo(c.kind).softVersion;
        loadedRow.hardVersion = CtrlKindInfo(c.kind).hardVersion;
        expectRows(v, created.ctrlId, false, CtrlRow(c.kind, v.ctrl, loadedRow, v.setAddr));
        EXPECT_EQ(SelClientId, v.ctrl.clientId);
        // The queue was emptied after creation, so this one command comes from the update. The
        // configuration procedure runs on a changed controller whatever was changed.
        EXPECT_EQ(queuedParams(created.ctrlId, "03 "), 1) << "pr_writectrlparams";
        EXPECT_EQ(logged(8, "Параметры Контроллера \"" + v.ctrl.name + "\" изменены."), 1);
    }
    EXPECT_EQ(logged(3, "%"), 0);
}

TEST_F(CtrlSave, ChangedModeAndIndicationProfile)
{
    TCtrlEditValues v = Values(ckAccess, 5);
    TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    v.ctrl.modeId = 1;
    // The loaded state is built from fresh values with the original mode, because v already
    // carries mode 1. Passing v to both sides would hide the change.
    r = UpdateCtrl(v, Loaded(Values(ckAccess, 5), r.ctrlId));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(storedCtrl(r.ctrlId).flag, "Y") << "the door mode changed";

    TCtrlEditValues s = Values(ckSecurity, 0xA5);
    s.ctrl.name = "Охрана";
    r = InsertCtrl(s);
    ASSERT_TRUE(r.saved);
    // Creation queued the profile commands as well. They have to go, or the count after the
    // unchanged save would not be 0.
    exec("delete from control_commands");
    const TCtrlLoaded loaded = Loaded(s, r.ctrlId);
    ASSERT_TRUE(UpdateCtrl(s, loaded).saved);
    EXPECT_EQ(queuedParams(r.ctrlId, "30 "), 0) << "the profile did not change";
    EXPECT_EQ(storedCtrl(r.ctrlId).flag, "N");
    s.ctrl.ledId = 2;
    // Reuses the loaded state with profile 1, so profile 2 counts as a change and the LED
    // parameters are queued again.
    ASSERT_TRUE(UpdateCtrl(s, loaded).saved);
    EXPECT_GT(queuedParams(r.ctrlId, "30 "), 0);
    EXPECT_EQ(storedCtrl(r.ctrlId).ledId, 2);
}

TEST_F(CtrlSave, NotInUseHoldsTheControllersQueueAndInUseReleasesIt)
{
    TCtrlEditValues v = Values(ckAccess, 5);
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    const int id = r.ctrlId;
    // The flag gives a command's state in the queue: Y is waiting, T is held, X is done. Holding
    // turns Y into T, and releasing turns it back.
    const QString waiting = QString("control_commands where ctrl_id=%1 and flag='Y'").arg(id);
    const QString held = QString("control_commands where ctrl_id=%1 and flag='T'").arg(id);
    const int queued = count(waiting);
    ASSERT_GT(queued, 2);
    exec(QString("update control_commands set flag='X' where ctrl_id=%1 and command_code=21 and command_data "
                 "starting with '03 '")
             .arg(id)); // one already done: stays done
    exec("delete from control_commands where session_id=77");
    // Counted after one command was marked done and this session's own were deleted. What is left
    // is the procedures' waiting commands, the exact set that must be held.
    const int before = count(waiting);

    // Not in use: waiting commands held, no configuration written, the line
    // told that the controller left its polling; the new address is sent.
    v.ctrl.polling.notInUse = true;
    v.ctrl.number = 6;
    TCtrlSaveResult u = UpdateCtrl(v, Loaded(Values(ckAccess, 5), id));
    ASSERT_TRUE(u.saved) << u.message.toStdString();
    EXPECT_EQ(count(held), before);
    // The one waiting command is the new address, queued after the others were held. Holding the
    // queue later in the save would catch it too, and the controller would never get its address.
    EXPECT_EQ(count(waiting), 1);
    EXPECT_EQ(sent(), (QVector<TCmd>{{100, 3, 0, "3"}, {601, id, 0, "06"}}));
    EXPECT_EQ(count(QString("control_commands where ctrl_id=%1 and flag='X'").arg(id)), 1);
    EXPECT_EQ(storedCtrl(id).invisible, "T");

    // Back in use: everything held is released and the configuration is
    // brought up to date in the same rows.
    exec("delete from control_commands where session_id=77");
    // Built from the values just saved, so it already says "not in use" and address 6. The next
    // save then sees a single change, the return to use, and sends no address.
    TCtrlLoaded loaded = Loaded(v, id);
    v.ctrl.polling.notInUse = false;
    u = UpdateCtrl(v, loaded);
    ASSERT_TRUE(u.saved) << u.message.toStdString();
    EXPECT_EQ(count(held), 0);
    // The procedures reuse the rows of waiting commands instead of adding new ones. The command
    // marked done is not reused, so its parameter gets a new row: everything released plus one.
    EXPECT_EQ(count(waiting), before + 1) << "the done parameter is queued again";
    EXPECT_EQ(sent(), (QVector<TCmd>{{100, 3, 0, "3"}}));
}

// The address dialog of a changed controller waits on the rows and commands
// already committed; a forced exit or an address taken ends the save before
// the time-zone slots, the procedures and the release of held commands.
TEST_F(CtrlSave, TheAddressDialogOfAChangedControllerComesBeforeItsSlotsAndProcedures)
{
    struct {
        const char* what;
        bool goesOn;
    } cases[] = {{"forced exit or address taken", false}, {"address set", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCtrlEditValues v = Values(ckUniversal, 5 + n);
        v.ctrl.name = QString("Адресуемый %1").arg(++n);
        const TCtrlSaveResult made = InsertCtrl(v);
        ASSERT_TRUE(made.saved) << made.message.toStdString();
        const int id = made.ctrlId;
        const TCtrlLoaded loaded = Loaded(v, id);
        // Its time-zone writes held, everything else gone.
        exec(QString("delete from control_commands where ctrl_id=%1 and command_data not starting with '40 '").arg(id));
        // Puts the remaining commands on hold by hand. Whether they are still held at the end
        // shows if the save got as far as its release step.
        exec(QString("update control_commands set flag='T' where ctrl_id=%1").arg(id));
        const QString held = QString("control_commands where ctrl_id=%1 and flag='T'").arg(id);
        const int heldBefore = count(held);
        ASSERT_GT(heldBefore, 0);

        v.setAddr = true;
        // The counter was already raised, so the addresses are 0x21 and 0x22, both different from
        // the 5 and 6 the controllers were created with.
        v.ctrl.number = 0x20 + n;
        v.schedSlots[1] = 255;
        int dialogs = 0;
        // The callback stands in for the dialog. The save calls it with the id of its 600 command,
        // and the returned value decides whether the save goes on with the slots, the procedures
        // and the release.
        const TCtrlSaveResult r = UpdateCtrl(v, loaded, [&](int commandId) {
            ++dialogs;
            // No transaction may be open while an operator looks at a dialog, and the hardware
            // server sees the 600 command only once it is committed.
            EXPECT_FALSE(dm->trWrite.isActive());
            EXPECT_EQ(count(QString("control_commands where command_id=%1 and command_code=600").arg(commandId)), 1);
            EXPECT_EQ(storedCtrl(id).addr, v.ctrl.number);
            EXPECT_EQ(queuedParams(id, "03 "), 0) << "no procedure before the dialog";
            return c.goesOn;
        });
        // Saved in both cases: stopping at the dialog does not undo the rows already committed, so
        // the caller is still told of success.
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        EXPECT_EQ(dialogs, 1);
        // Slot 2 was 10 and is edited to 255. The old value after a stopped save shows that the
        // slots are written after the dialog.
        EXPECT_EQ(value(QString("select schedule_id2 from sched_flags where ctrl_id=%1").arg(id)).toInt(),
                  c.goesOn ? 255 : 10);
        EXPECT_EQ(queuedParams(id, "03 ") > 0, c.goesOn) << "pr_writectrlparams";
        EXPECT_EQ(count(held), c.goesOn ? 0 : heldBefore);
    }
}

TEST_F(CtrlSave, NewControllerStaysInTheScopeOfAnOperatorWhoSeesHardwareByController)
{
    exec("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (5, 'По контроллерам', 'A', "
         "'R')");
    // Logs operator 1 in under profile 5 with level R, where the profile's own rows decide which
    // hardware is visible. Without a new row the operator would lose sight of the controller just
    // created.
    login(1, 5, "A", "R");
    int n = 0;
    for (TCtrlKind kind : {ckAccess, ckSecurity, ckTwoDoor}) {
        SCOPED_TRACE(kind);
        TCtrlEditValues v = Values(kind, CtrlKindInfo(kind).bySerialNumber ? 0x300 + n : n + 1);
        v.ctrl.name = QString("Видимый %1").arg(++n);
        const TCtrlSaveResult r = InsertCtrl(v);
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        EXPECT_EQ(count(QString("oper_readers where prof_id=5 and build_id=1 and client_id=3 and ctrl_id=%1 and "
                                "reader_id=%2")
                            .arg(r.ctrlId)
                            .arg(r.ctrlId * 10)),
                  1);
    }
    // Level A is not limited to listed hardware, so saving under it must add no rows.
    login(1, 1, "A", "A");
    TCtrlEditValues v = Values(ckAccess, 9);
    v.ctrl.name = "Для всех";
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(count(QString("oper_readers where ctrl_id=%1").arg(r.ctrlId)), 0);
}

TEST_F(CtrlSave, AControllerStandsInTheBuildingOfItsLine)
{
    const TCtrlEditValues v = Values(ckAccess, 5);
    const TCtrlSaveResult made = InsertCtrl(v);
    ASSERT_TRUE(made.saved) << made.message.toStdString();
    const int id = made.ctrlId;
    // One profile per level and place: B names a building, C a line, R a controller, with 0 in the
    // columns below that level. Profiles 6 to 8 point at the controller's first place, 9 and 10 at
    // the place it moves to.
    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (6, 'Корпус А', 'A', 'B')",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (7, 'Линия 3', 'A', 'C')",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (8, 'Контроллер', 'A', 'R')",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (9, 'Корпус Б', 'A', 'B')",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (10, 'Линия 4', 'A', 'C')",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (6, 1, 0, 0, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (7, 1, 3, 0, 0)",
          QString("insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (8, 1, 3, %1, 0)")
              .arg(id),
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (9, 2, 0, 0, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (10, 2, 4, 0, 0)"});
    // Whether the profile sees the controller where the group editor offers
    // it, and its channels where the zone editor and the read-back list them.
    const auto seen = [&](const QString& level, int prof) {
        bool inGroupEditor = false;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(CtrlGrAvailableSql(0, level, prof));
        for (q.open(); !q.eof(); q.next())
            inGroupEditor |= q.value("ctrl_id").toInt() == id;
        // The condition is empty when the level sets no limit, and the query below then leaves out
        // its "and", which would otherwise end the statement with nothing after it.
        const QString readers = ScopeCondition(TScopeList::Readers, level, prof, "r");
        const int channels =
            count(QString("readers r where r.ctrl_id=%1%2").arg(id).arg(readers.isEmpty() ? "" : " and " + readers));
        // Both lists must agree: the two channels are visible when the controller is offered, and
        // neither is when it is not.
        EXPECT_EQ(channels, inGroupEditor ? 2 : 0) << level.toStdString() << " profile " << prof;
        return inGroupEditor;
    };
    struct {
        const char* level;
        int prof;
        bool onLine3, onLine4;
    } cases[] = {
        {"A", 1, true, true},   {"B", 6, true, false},  {"C", 7, true, false}, {"R", 8, true, true},
        {"B", 9, false, true},  {"C", 10, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seen(c.level, c.prof), c.onLine3) << c.level << " profile " << c.prof << " on line 3";

    TCtrlEditValues moved = v;
    moved.ctrl.clientId = 4;
    ASSERT_TRUE(UpdateCtrl(moved, Loaded(v, id)).saved);
    for (const auto& c : cases)
        EXPECT_EQ(seen(c.level, c.prof), c.onLine4) << c.level << " profile " << c.prof << " on line 4";
}

TEST_F(CtrlSave, ChecksRefuseBeforeAnythingIsWritten)
{
    const TCtrlSaveResult first = InsertCtrl(Values(ckAccess, 5));
    ASSERT_TRUE(first.saved);
    exec("delete from control_commands");
    const int ctrls = count("controllers");
    struct Case {
        const char* what;
        std::function<void(TCtrlEditValues&)> change;
        QString message;
        TCtrlSaveFocus focus;
        bool update;
    };
    // The "name taken" case changes nothing: the fixture's values already carry the name of the
    // first controller. The focus tells the editor which field to go to.
    const Case cases[] = {
        {"no mode", [](TCtrlEditValues& v) { v.ctrl.modeId = -1; }, "Не указан режим дверей!", TCtrlSaveFocus::Mode,
         false},
        {"no priority", [](TCtrlEditValues& v) { v.ctrl.priority = -1; }, "Не указан приоритет опроса!",
         TCtrlSaveFocus::Priority, false},
        {"empty name", [](TCtrlEditValues& v) { v.ctrl.name = "  "; }, "Не указано наименование!",
         TCtrlSaveFocus::Name, false},
        {"name taken", [](TCtrlEditValues&) {}, "Контроллер с таким наименованием уже существует!",
         TCtrlSaveFocus::Name, false},
        {"no mode on update", [](TCtrlEditValues& v) { v.ctrl.modeId = -1; }, "Не указан режим дверей!",
         TCtrlSaveFocus::Mode, true},
        {"no priority on update", [](TCtrlEditValues& v) { v.ctrl.priority = -1; }, "Не указан приоритет опроса!",
         TCtrlSaveFocus::Priority, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Number 7 differs from the first controller's 5, so the refusal in the "name taken" case
        // is about the name and not the address.
        TCtrlEditValues v = Values(ckAccess, 7);
        c.change(v);
        const TCtrlSaveResult r = c.update ? UpdateCtrl(v, Loaded(Values(ckAccess, 5), first.ctrlId)) : InsertCtrl(v);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(count("controllers"), ctrls);
        EXPECT_EQ(count("control_commands"), 0);
        EXPECT_FALSE(dm->trWrite.isActive());
    }

    // An existing controller keeps its name whatever another one is called.
    exec("insert into controllers (ctrl_id, client_id, ctrl_name, state_id) values (500, 3, 'Другой', 1)");
    TCtrlEditValues v = Values(ckAccess, 5);
    v.ctrl.name = "Другой";
    const TCtrlSaveResult r = UpdateCtrl(v, Loaded(Values(ckAccess, 5), first.ctrlId));
    EXPECT_TRUE(r.saved) << r.message.toStdString();
    EXPECT_EQ(storedCtrl(first.ctrlId).ctrlName, "Другой");
}

TEST_F(CtrlSave, PictureIsStoredWithTheControllerAndRemovedByReference)
{
    TCtrlEditValues v = Values(ckAccess, 5);
    v.pictureChange = TPictureChange::New;
    // The length is passed explicitly: one byte for the escape and 17 characters after it make 18.
    // The first byte is not ASCII, so a picture converted to text on its way to the database would
    // not compare equal.
    v.picture = QByteArray("\x89PNG picture bytes", 18);
    const TCtrlSaveResult r = InsertCtrl(v);
    ASSERT_TRUE(r.saved);
    ASSERT_GT(r.photoId, 0);
    EXPECT_EQ(storedCtrl(r.ctrlId).photoId, r.photoId);
    EXPECT_EQ(value(QString("select photo from photoes where photo_id=%1").arg(r.photoId)).toByteArray(), v.picture);
    EXPECT_EQ(count(QString("photoes where photo_id=%1 and oper_id=1").arg(r.photoId)), 1);

    // Unchanged keeps it; removed clears the reference and leaves the row.
    TCtrlLoaded loaded = Loaded(v, r.ctrlId);
    // Loaded() leaves the reference at 0. Without this line the unchanged save would not know
    // which picture the controller already has.
    loaded.photoId = r.photoId;
    v.pictureChange = TPictureChange::Unchanged;
    TCtrlSaveResult u = UpdateCtrl(v, loaded);
    ASSERT_TRUE(u.saved);
    EXPECT_EQ(u.photoId, r.photoId);
    EXPECT_EQ(storedCtrl(r.ctrlId).photoId, r.photoId);
    v.pictureChange = TPictureChange::Removed;
    u = UpdateCtrl(v, loaded);
    ASSERT_TRUE(u.saved);
    EXPECT_EQ(u.photoId, 0);
    EXPECT_EQ(storedCtrl(r.ctrlId).photoId, 0);
    EXPECT_EQ(count(QString("photoes where photo_id=%1").arg(r.photoId)), 1);
}

// A save that fails half way: a trigger refuses one statement of it.
TEST_F(CtrlSave, NewControllerThatFailsHalfWayLeavesNothingBehind)
{
    // The three triggers are active together, yet each case trips just one: command 17 is not
    // queued for universal or access controllers, only the universal one writes combinations, and
    // only the last case uses the broken description.
    exec({"CREATE TRIGGER test_refuse_read_all FOR control_commands ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.command_code = 17) THEN EXCEPTION orvex_error 'сбой очереди'; END",
          "CREATE TRIGGER test_refuse_mask FOR sched_mask ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.mask_name = 'Все') THEN EXCEPTION orvex_error 'сбой маски'; END",
          "CREATE TRIGGER test_refuse_reader FOR readers ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.description = 'Сломанный') THEN EXCEPTION orvex_error 'сбой канала'; END"});
    struct Case {
        const char* what;
        TCtrlKind kind;
        std::function<void(TCtrlEditValues&)> change;
        QString error;
    };
    const Case cases[] = {
        {"command 17 refused", ckTwoDoor, [](TCtrlEditValues&) {}, "сбой очереди"},
        {"slot combination refused", ckUniversal, [](TCtrlEditValues& v) { v.setAddr = true; }, "сбой маски"},
        {"channel 2 refused", ckAccess, [](TCtrlEditValues& v) { v.channels[1].description = "Сломанный"; },
         "сбой канала"},
    };
    // Taken before the first failure and compared after each one, so rows left behind by an
    // earlier case would show up in the later ones too.
    const int ctrls = count("controllers"), readers = count("readers"), devices = count("devices"),
              photos = count("photoes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCtrlEditValues v = Values(c.kind, 0x0A);
        c.change(v);
        // The picture has a table of its own, so its row must vanish together with the
        // controller's when the save fails.
        v.pictureChange = TPictureChange::New;
        v.picture = "picture";
        SelClientId = 0;
        const TCtrlSaveResult r = InsertCtrl(v);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.ctrlId, 0) << "no id of a controller that was not written";
        EXPECT_TRUE(r.message.startsWith("Не удается сохранить параметры контроллера!")) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.error)) << r.message.toStdString();
        EXPECT_FALSE(dm->trWrite.isActive());
        EXPECT_EQ(count("controllers"), ctrls);
        EXPECT_EQ(count("readers"), readers);
        EXPECT_EQ(count("devices"), devices);
        EXPECT_EQ(count("photoes"), photos);
        EXPECT_EQ(count("sched_flags"), 0);
        EXPECT_EQ(count("sched_mask"), 0);
        EXPECT_EQ(count("control_commands"), 0);
        // The three error texts differ, so exactly one entry for this one means the failure was
        // logged once and not tried again.
        EXPECT_EQ(logged(3, "fmEditCtrl %" + c.error + "%"), 1);
        EXPECT_EQ(logged(7, "%"), 0);
    }
}

TEST_F(CtrlSave, ChangedControllerThatFailsKeepsItsRowsAndQueue)
{
    TCtrlEditValues v = Values(ckTwoDoor, 0xA5);
    const TCtrlSaveResult created = InsertCtrl(v);
    ASSERT_TRUE(created.saved);
    const int id = created.ctrlId;
    const TCtrlLoaded loaded = Loaded(v, id);
    const int queue = count("control_commands");
    // A snapshot from before the failing save; the stored row has to equal it field by field
    // afterwards.
    const TCtrlRow row = storedCtrl(id);
    exec("CREATE TRIGGER test_refuse_loop FOR devices ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN "
         "IF (NEW.dev_name = 'Сломанный') THEN EXCEPTION orvex_error 'сбой шлейфа'; END");

    v.ctrl.name = "Переименован";
    v.ctrl.clientId = 4;
    v.ctrl.number = 0xA6;
    v.ctrl.polling.notInUse = true;
    // Loop 8 is the one the trigger refuses. The save also changes name, line, number, polling and
    // picture, so a good deal of other work has to be undone with it.
    v.loopNames[7] = "Сломанный";
    v.pictureChange = TPictureChange::New;
    v.picture = "picture";
    const int photos = count("photoes");
    const TCtrlSaveResult r = UpdateCtrl(v, loaded);
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.message.startsWith(
        "Не удается сохранить параметры контроллера. Повторите попытку или обратитесь к администрутору СКД."))
        << r.message.toStdString();
    EXPECT_EQ(storedCtrl(id), row);
    // The move, the new number and leaving use would each queue or hold commands. An unchanged
    // count, together with no held ones, shows that the queue is rolled back along with the rows.
    EXPECT_EQ(count("control_commands"), queue);
    EXPECT_EQ(count(QString("control_commands where ctrl_id=%1 and flag='T'").arg(id)), 0);
    EXPECT_EQ(count("photoes"), photos);
    EXPECT_EQ(storedLoops(id)[1].name, v.loopNames[1]);
    EXPECT_EQ(logged(3, "fmEditCtrl %сбой шлейфа%"), 1) << "no retry: it was no lock";
    EXPECT_EQ(logged(8, "%"), 0);

    // The controller row itself gone (another workstation deleted it).
    v.loopNames[7] = "8й шлейф";
    // The loop name is valid again at this point, so the trigger stays quiet and the missing row
    // is what makes the save fail. The message differs as well: it no longer suggests trying
    // again.
    exec(QString("delete from controllers where ctrl_id=%1").arg(id));
    const TCtrlSaveResult gone = UpdateCtrl(v, loaded);
    EXPECT_FALSE(gone.saved);
    EXPECT_TRUE(gone.message.startsWith(
        "Не удается сохранить параметры контроллера. Обратитесь к администрутору СКД."))
        << gone.message.toStdString();
    // The update must not bring a deleted controller back by inserting it anew.
    EXPECT_EQ(count(QString("controllers where ctrl_id=%1").arg(id)), 0);
}

TEST_F(CtrlSave, ARowLockedByAnotherWorkstationIsRetriedAFewTimesThenReported)
{
    TCtrlEditValues v = Values(ckAccess, 5);
    const TCtrlSaveResult created = InsertCtrl(v);
    ASSERT_TRUE(created.saved);
    SecondWorkstation db(file);
    // The other connection changes the row and keeps its transaction open, so the save below runs
    // into a lock on exactly the row it needs.
    db.hold({QString("update controllers set notes='занят' where ctrl_id=%1").arg(created.ctrlId)});

    v.ctrl.notes = "моё";
    const TCtrlSaveResult r = UpdateCtrl(v, Loaded(v, created.ctrlId));
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.message.startsWith("Не удается сохранить параметры контроллера. Обратитесь к администрутору СКД."))
        << r.message.toStdString();
    // Each attempt is logged, so three entries mean three tries before the operator gets the
    // message. An error that is not a lock is logged once, as in the test above.
    EXPECT_EQ(logged(3, "fmEditCtrl %deadlock%"), 3);
    db.release();

    // Once the other save is over, the same save goes through.
    const TCtrlSaveResult again = UpdateCtrl(v, Loaded(v, created.ctrlId));
    EXPECT_TRUE(again.saved) << again.message.toStdString();
    EXPECT_EQ(storedCtrl(created.ctrlId).notes, "моё");
}

} // namespace
