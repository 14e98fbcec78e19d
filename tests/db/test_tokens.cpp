// Delivery of tokens to the controllers: put_token_commands and its kin
// queue commands 7 and 32, the hardware server's answers settle the rights
// and the token's own mark.
#include "DbFixture.h"

#include <QDateTime>

namespace {

// Line 1 with a two-channel access controller (5), a universal controller
// (6) and a third controller (7) the token has no right on; token 100.
struct TokenSite : DbFixture {
    // The readers are 50, 51, 60, 61, 70 and 71. No rights are added here, because which of them
    // exist, and with which flag, is what the tests vary.
    void SetUp() override
    {
        addLine(1);
        addController(5, 1, 1);
        addController(6, 1, 0);
        addController(7, 1, 1);
        for (int ctrl : {5, 6, 7}) {
            addReader(ctrl, 0);
            addReader(ctrl, 1);
        }
        addToken(100, kTokenCode);
    }

    // Counts both queued ('Y') and held ('T') commands as waiting; answered ones drop out. The
    // rows are sorted by controller, so tests may take index 0 for the lowest controller number.
    Rows waiting(int code)
    {
        return rows("select ctrl_id, reader_code_number, command_data, flag from control_commands "
                    "where command_code = :code and flag in ('Y', 'T') order by ctrl_id",
                    P({{"code", code}}));
    }
    // The letters the tests meet are 'Y' while an answer is awaited, 'N' when everything is
    // settled, 'P' when some controllers took the token and others failed, and 'F' when none took
    // it.
    QString tokenFlag(int token = 100)
    {
        return value("select flag from tokens where token_id = :t", P({{"t", token}})).toString();
    }
    // A right belongs to one reader, so it ends as 'N' or 'F' by its own controller's answer; the
    // mixed state 'P' is seen on the token alone.
    QString rightFlag(int reader, int token = 100)
    {
        return value("select flag from access_rights where reader_id = :r and token_id = :t",
                     P({{"r", reader}, {"t", token}}))
            .toString();
    }
};

// Keeps order and repeats, so comparing with {"5", "6"} also proves that no controller was given
// two commands.
QStringList ctrlIds(const Rows& rs)
{
    QStringList ids;
    for (const Row& r : rs)
        ids << r.value("ctrl_id").toString();
    return ids;
}

} // namespace

TEST_F(TokenSite, OneWriteCommandPerControllerThenTheAnswersSettleTheToken)
{
    // A right added without a flag counts as waiting to be written, which is what
    // put_token_commands looks for. Tests that want a right already in the controller pass "N".
    addRight(50, 100);
    addRight(51, 100);
    addRight(60, 100);
    // Firebird delivers posted events at commit. Committing the setup first keeps it apart from
    // what the recorder is meant to observe.
    commit();
    EventRecorder events(file, {"token_writed"});

    exec("execute procedure put_token_commands(100)");
    const Rows queued = waiting(7);
    EXPECT_EQ(ctrlIds(queued), (QStringList{"5", "6"})) << "one command 7 per controller, none for 7";
    for (const Row& r : queued)
        EXPECT_EQ(r.value("reader_code_number").toInt(), 100) << "the token's id travels in reader_code_number";
    EXPECT_EQ(tokenFlag(), "Y") << "the token waits for the controllers";
    commit();
    // The commit just above would have released the event if queueing had posted it, so its
    // absence means something.
    EXPECT_FALSE(events.arrivedBeforeMarker("token_writed")) << "nothing was written yet";

    // One command carries both channels of controller 5, so this single answer settles rights 50
    // and 51 together. Right 60 is still 'Y', and that alone keeps the token at 'Y'.
    answer("command_code = 7 and ctrl_id = 5");
    EXPECT_EQ(tokenFlag(), "Y") << "controller 6 has not answered yet";
    EXPECT_EQ(rightFlag(50), "N");
    EXPECT_EQ(rightFlag(51), "N");
    EXPECT_EQ(rightFlag(60), "Y");
    answer("command_code = 7 and ctrl_id = 6");
    EXPECT_EQ(tokenFlag(), "N");
    // The event posted by the last answer leaves the database with this commit; without it the
    // wait below would run out.
    commit();
    EXPECT_TRUE(events.waitFor("token_writed"));
}

TEST_F(TokenSite, TheTokensMarkFollowsTheAnswersOfItsControllers)
{
    struct Case {
        bool ctrl5Ok, ctrl6Ok;
        const char* token;
        const char* right50;
        const char* right60;
    };
    // In the second case controller 5 accepts and controller 6 refuses: right 50 becomes 'N',
    // right 60 'F', and the token 'P'. When both refuse, nothing was written anywhere and the
    // token itself is 'F'.
    const Case cases[] = {
        {true, true, "N", "N", "N"},
        {true, false, "P", "N", "F"},
        {false, false, "F", "F", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("answers %1/%2").arg(c.ctrl5Ok).arg(c.ctrl6Ok).toStdString());
        // The rights are made anew for each case. After a round they read 'N' or 'F', and a failed
        // right would not be queued again by put_token_commands.
        exec("delete from access_rights");
        exec("delete from control_commands");
        addRight(50, 100);
        addRight(60, 100);
        exec("execute procedure put_token_commands(100)");
        answer("ctrl_id = 5", c.ctrl5Ok);
        answer("ctrl_id = 6", c.ctrl6Ok);
        EXPECT_EQ(tokenFlag(), c.token);
        EXPECT_EQ(rightFlag(50), c.right50);
        EXPECT_EQ(rightFlag(60), c.right60);
    }
}

TEST_F(TokenSite, TheCommandCarriesCodesStateAndBothChannels)
{
    // Universal controller 6 takes the time-zone slot byte, access controller
    // 5 the shift schedule; channel 1 of controller 5 has no right.
    addRight(50, 100, "Y", 1, 3);
    // The two channels of controller 6 get different access flags, 0x21 and 1, so that swapped
    // channels would show up in the command.
    addRight(60, 100, "Y", 0x21, 0);
    addRight(61, 100, "Y", 1, 0);
    exec("update access_rights set schedule_flag = 3, exec_id = 1, apb_flag = 'E' where reader_id = 50");
    exec("update access_rights set schedule_flag = 5, exec_id = 2, apb_flag = 'B' where reader_id in (60, 61)");
    exec("execute procedure put_token_commands(100)");

    // Sixteen bytes, the token's two codes, open the command. After them come the state byte, four
    // bytes for channel 0, four for channel 1, and three closing bytes that are the same for both
    // controllers here.
    const QString codes = "00 00 00 00 12 34 56 01 FF FF FF FF 12 34 56 F1";
    const Rows queued = waiting(7);
    ASSERT_EQ(queued.size(), 2u);
    // Channel 1 of controller 5 has no right and is sent as four zero bytes, not left out, so the
    // bytes after it keep their places. The byte after the access flag is 01 although
    // schedule_flag is 3, which shows that this controller type does not take the slot from there.
    EXPECT_EQ(queued[0].value("command_data").toString(),
              codes + " 00 01 01 01 03 00 00 00 00 0C 03 1A");
    // For reader 60 the access flag 0x21 gives 21, schedule_flag 5 gives 05, exec_id 2 gives 02
    // and apb_flag 'B' gives 00. Reader 61 differs in the access flag alone and gives 01 05 02 00.
    EXPECT_EQ(queued[1].value("command_data").toString(),
              codes + " 00 21 05 02 00 01 05 02 00 0C 03 1A");
}

TEST_F(TokenSite, ValidityAndBlockingEdgesAreDeferredWrites)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The token became valid yesterday, so its start date lies in the past and needs no deferred
    // write. The other three edges lie ahead and need one each.
    const QDateTime blockFrom = now.addDays(2), blockTo = now.addDays(5), end = now.addDays(10);
    exec("update tokens set beg_date = :b, end_date = :e, blocked = 'Y', block_beg_date = :bb, "
         "block_end_date = :be where token_id = 100",
         P({{"b", now.addDays(-1)}, {"e", end}, {"bb", blockFrom}, {"be", blockTo}}));
    addRight(50, 100);
    exec("execute procedure put_token_commands(100)");

    const QString now7 = waiting(7).at(0).value("command_data").toString();
    // Sixteen bytes written as two digits and a space take 48 characters, so the state byte starts
    // at position 48 and the four bytes of channel 0 at position 51, eleven characters long.
    EXPECT_EQ(now7.mid(48, 2), "00") << "valid now: " << now7.toStdString();

    const Rows plan = rows("select time_exec, command_data from control_plan "
                           "where command_code = 7 and reader_code_number = 100 and flag = 'Y' order by time_exec");
    ASSERT_EQ(plan.size(), 3u);
    struct Edge {
        QDateTime at;
        const char* state;
        const char* channel0;
    };
    // Blocking sends state 01 and takes the access byte from 01 to 00; its end sends state 00 and
    // brings the access byte back to 01; the end of validity sends state 02 with no access. The
    // order matches the query's sort by time_exec.
    const Edge edges[] = {{blockFrom, "01", "00 FF 00 00"}, {blockTo, "00", "01 FF 00 00"}, {end, "02", "00 FF 00 00"}};
    for (size_t i = 0; i < 3; ++i) {
        const QString data = plan[i].value("command_data").toString();
        // The edges are compared by distance, since a time may be off by a millisecond after its
        // trip through the database.
        EXPECT_LE(qAbs(plan[i].value("time_exec").toDateTime().msecsTo(edges[i].at)), 1) << i;
        EXPECT_EQ(data.mid(48, 2), edges[i].state) << data.toStdString();
        EXPECT_EQ(data.mid(51, 11), edges[i].channel0) << data.toStdString();
    }

    // Saving the token again replaces its deferred writes instead of adding more.
    exec("update access_rights set flag = 'Y' where token_id = 100");
    exec("execute procedure put_token_commands(100)");
    // The count does not filter by flag, so old deferred writes that were merely switched off
    // would show here as six rows instead of three.
    EXPECT_EQ(count("select count(*) from control_plan where command_code = 7 and reader_code_number = 100"), 3);
    EXPECT_EQ(waiting(7).size(), 1u) << "the waiting write is brought up to date, not repeated";
}

TEST_F(TokenSite, AMarkedTokenIsWrittenInFullAndAnOutOfServiceControllerHeld)
{
    // Both rights start as already written, so nothing would be queued on their account. Marking
    // the token has to turn them back to 'Y' itself, which is checked at the end.
    addRight(50, 100, "N");
    addRight(60, 100, "N");
    exec("update controllers set invisible = 'T' where ctrl_id = 6");
    // The token test's "rewrite" only marks the token; the trigger queues it.
    exec("update tokens set flag = 'Y' where token_id = 100");

    const Rows queued = waiting(7);
    // The controller out of service still gets its command, but with flag 'T'. waiting() returns
    // such rows as well, so both controllers are listed.
    ASSERT_EQ(ctrlIds(queued), (QStringList{"5", "6"}));
    EXPECT_EQ(queued[0].value("flag").toString(), "Y");
    EXPECT_EQ(queued[1].value("flag").toString(), "T") << "held like the controller's other commands";
    EXPECT_EQ(rightFlag(50), "Y");
    EXPECT_EQ(tokenFlag(), "Y");
}

TEST_F(TokenSite, ATokenWithNothingToWriteIsSettledAtOnce)
{
    // The token has no rights at all here, so the procedure finds no controller to write to.
    exec("execute procedure put_token_commands(100)");
    EXPECT_TRUE(waiting(7).empty());
    exec("update tokens set flag = 'Y' where token_id = 100");
    // The update set 'Y', yet the flag reads 'N' straight after it: the mark is settled within the
    // same statement, because no answer will ever come to clear it.
    EXPECT_EQ(tokenFlag(), "N") << "no controller holds it, so nothing waits";
}

TEST_F(TokenSite, ACancelledOrRepeatedCommandKeepsTheMarkTruthful)
{
    addRight(50, 100);
    exec("execute procedure put_token_commands(100)");
    // Deleting a waiting command is how a write is cancelled. The right must not stay 'Y', as
    // nothing would answer it any more, nor become 'N', as the controller never received it.
    exec("delete from control_commands where command_code = 7");
    EXPECT_EQ(rightFlag(50), "F") << "a cancelled write never reached the controller";
    EXPECT_EQ(tokenFlag(), "F");

    exec("execute procedure put_token_commands(100)");
    EXPECT_TRUE(waiting(7).empty()) << "a failed right is not marked for writing";
    // A failed right needs an explicit mark before it is queued again; calling the procedure alone
    // just showed no effect.
    exec("update access_rights set flag = 'Y' where token_id = 100");
    exec("execute procedure put_token_commands(100)");
    answer("command_code = 7", false);
    EXPECT_EQ(tokenFlag(), "F");
    // The command journal's repeat: a new id, waiting again.
    exec("update control_commands set command_id = gen_id(command_id_gen, 1), flag = 'Y', "
         "response_data = null where command_code = 7 and flag = 'F'");
    // Putting the command back in the queue is enough to return the right and the token to
    // waiting. put_token_commands is not called for a repeat.
    EXPECT_EQ(rightFlag(50), "Y");
    EXPECT_EQ(tokenFlag(), "Y");
    answer("command_code = 7");
    EXPECT_EQ(tokenFlag(), "N");
}

TEST_F(TokenSite, RewritingOneControllerQueuesOnlyItsMarkedTokens)
{
    addToken(101, "0000000012345702");
    // Both tokens have a marked right on controller 5. Right 60 is marked but on another
    // controller, and right 71 is already written, so neither may produce a command.
    addRight(50, 100);
    addRight(60, 100);
    addRight(51, 101);
    addRight(71, 101, "N");
    exec("execute procedure put_token_commands_ctrl(5)");
    const Rows queued = waiting(7);
    // Two commands for one controller are correct here, because there is one for each token.
    ASSERT_EQ(queued.size(), 2u);
    for (const Row& r : queued)
        EXPECT_EQ(r.value("ctrl_id").toInt(), 5);
    EXPECT_EQ(tokenFlag(100), "Y");
    EXPECT_EQ(tokenFlag(101), "Y");
    // The condition names the controller alone, so the commands of both tokens are answered by
    // this call.
    answer("ctrl_id = 5");
    // Token 101 settles because its other right, 71, was never waiting. Token 100 still has right
    // 60 to be written.
    EXPECT_EQ(tokenFlag(101), "N");
    EXPECT_EQ(rightFlag(60), "Y") << "its right on controller 6 is not taken for written";
}

TEST_F(TokenSite, RightsOnUnusedChannelsAreWithdrawn)
{
    addRight(50, 100, "N", 1, 2);
    addRight(51, 100, "N", 1, 0);
    // The channel goes out of use while the token's right on it is already in the controller.
    exec("update readers set invisible = 'Y' where reader_id = 51");
    exec("execute procedure put_invis_rights(100)");
    const Rows rs = rows("select reader_id, access_flag, ohr_flag, flag from access_rights "
                         "where token_id = 100 order by reader_id");
    // Both rows must remain. The right on 51 is emptied and marked for writing, not deleted,
    // because the controller still holds the old one and has to be sent the empty right.
    ASSERT_EQ(rs.size(), 2u);
    // Reader 50 is in use, so its row keeps both its access flag and its written state.
    EXPECT_EQ(rs[0].value("access_flag").toInt(), 1);
    EXPECT_EQ(rs[0].value("flag").toString(), "N");
    EXPECT_EQ(rs[1].value("access_flag").toInt(), 0);
    EXPECT_EQ(rs[1].value("ohr_flag").toInt(), 0);
    EXPECT_EQ(rs[1].value("flag").toString(), "Y");
}

TEST_F(TokenSite, RemovingATokenQueuesCommand32AndDropsItsPendingWrites)
{
    addRight(50, 100);
    addRight(60, 100);
    exec("execute procedure put_token_commands(100)");
    ASSERT_EQ(waiting(7).size(), 2u);

    // A moment already past means the removal is queued at once; a future one goes to
    // control_plan, as the next test shows. The last argument is the operator, stored as oper_id.
    exec("execute procedure del_token(100, '2000-01-01 00:00:00', 1)");
    EXPECT_TRUE(waiting(7).empty()) << "a write still waiting would put the token back";
    const Rows removal = waiting(32);
    ASSERT_EQ(ctrlIds(removal), (QStringList{"5", "6"}));
    EXPECT_EQ(removal[0].value("reader_code_number").toInt(), 100);
    // A removal needs no more than the two codes: the state and channel bytes that a write carries
    // are absent.
    EXPECT_EQ(removal[0].value("command_data").toString(), "00 00 00 00 12 34 56 01 FF FF FF FF 12 34 56 F1");
    // One call answers the removals of both controllers, after which nothing is waiting and the
    // mark can settle.
    answer("command_code = 32");
    EXPECT_EQ(tokenFlag(), "N");
}

TEST_F(TokenSite, ARemovalInTheFutureIsDeferred)
{
    addRight(50, 100, "N");
    const QDateTime at = QDateTime::currentDateTime().addDays(3);
    exec("execute procedure del_token(100, :at, 1)", P({{"at", at}}));
    EXPECT_TRUE(waiting(32).empty());
    // The planned row keeps the controller, the token and the operator, so the removal can be
    // carried out later without asking for them again.
    EXPECT_EQ(count("select count(*) from control_plan where command_code = 32 and ctrl_id = 5 "
                    "and reader_code_number = 100 and oper_id = 1"),
              1);
}

TEST_F(TokenSite, DeletingATokenRowTakesItOutOfTheControllers)
{
    addRight(50, 100, "N");
    // This row gives the deletion something to clean up in token_last, which is checked at the end
    // along with the rights.
    exec("insert into token_last (token_id, zone_id, reader_id, event_date, enter) "
         "values (100, 0, 50, current_timestamp, 1)");
    exec("delete from tokens where token_id = 100");
    const Rows removal = waiting(32);
    // The token had a written right on controller 5 alone, hence one removal. Its row is already
    // gone when the checks run, so the command must hold the code itself.
    ASSERT_EQ(removal.size(), 1u) << "the code comes from the token's last version";
    EXPECT_TRUE(removal[0].value("command_data").toString().startsWith("00 00 00 00 12 34 56 01"));
    EXPECT_EQ(count("select count(*) from access_rights where token_id = 100"), 0);
    EXPECT_EQ(count("select count(*) from token_last where token_id = 100"), 0);
}

// A hardware server may commit many answers together. Whatever order they
// come in, the token waits until the last of its rights commands is
// answered, including one of another code and one that is held.
TEST_F(TokenSite, AnswersInOneTransactionSettleTheTokenOnlyAtTheLastInAnyOrder)
{
    // Controllers 8, 9 and 10 receive writes together with 5 and 6. Controller 11 gets no right,
    // so that the removal added by hand is its one command.
    for (int ctrl : {8, 9, 10, 11}) {
        addController(ctrl, 1, 1);
        addReader(ctrl, 0);
    }
    // Zero means that the case has no removal or no held command. A held controller must be left
    // out of order, because it is answered separately after the loop.
    struct Case {
        const char* name;
        QList<int> order;  // controllers answered, one at a time
        int removalOn = 0; // a waiting removal (32) on this controller, answered last
        int heldOn = 0;    // this controller's command 7 held instead
    };
    const Case cases[] = {
        {"in queue order", {5, 6, 8, 9, 10}},
        {"backwards", {10, 9, 8, 6, 5}},
        {"mixed", {8, 5, 10, 6, 9}},
        {"a removal waits after the writes", {5, 6, 8, 9, 10}, 11},
        {"a removal waits, backwards", {10, 9, 8, 6, 5}, 11},
        {"a held write stays waiting", {5, 6, 8, 9}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("delete from control_commands");
        exec("delete from access_rights");
        for (int reader : {50, 60, 80, 90, 100})
            addRight(reader, 100);
        exec("execute procedure put_token_commands(100)");
        // The removal is inserted directly because del_token would also drop the writes still
        // waiting, and this case needs both kinds at once.
        if (c.removalOn)
            exec("insert into control_commands (command_id, ctrl_id, reader_code_number, command_code, flag) "
                 "values (gen_id(command_id_gen, 1), :c, 100, 32, 'Y')",
                 P({{"c", c.removalOn}}));
        if (c.heldOn)
            exec("update control_commands set flag = 'T' where ctrl_id = :c", P({{"c", c.heldOn}}));
        ASSERT_EQ(tokenFlag(), "Y");
        for (int ctrl : c.order) {
            answer(QString("command_code = 7 and ctrl_id = %1").arg(ctrl));
            // The token may settle inside the loop only when no other command is left. In queue
            // order, 5, 6, 8 and 9 leave it at 'Y' and 10 turns it to 'N'; with a removal on
            // controller 11 all five answers leave it at 'Y'.
            const bool last = ctrl == c.order.last() && !c.removalOn && !c.heldOn;
            EXPECT_EQ(tokenFlag(), last ? "N" : "Y") << "after controller " << ctrl;
        }
        if (c.removalOn) {
            answer(QString("command_code = 32 and ctrl_id = %1").arg(c.removalOn));
            EXPECT_EQ(tokenFlag(), "N");
        }
        if (c.heldOn) {
            EXPECT_EQ(tokenFlag(), "Y") << "the held write has not been answered";
            answer(QString("ctrl_id = %1").arg(c.heldOn));
            EXPECT_EQ(tokenFlag(), "N");
        }
        // A settled token must not leave any right behind as waiting or failed.
        EXPECT_EQ(count("select count(*) from access_rights where token_id = 100 and flag <> 'N'"), 0);
    }
}

// What an answer reads does not grow with the answers committed before it in
// the same transaction: the token's rows answered earlier keep their
// "waiting" index entries until the commit, and no later answer walks them
// again. Counted in page fetches, which do not depend on the machine's load.
TEST_F(TokenSite, AnAnswerCostsTheSameWhateverTheAnswersBeforeItInItsTransaction)
{
    constexpr int kControllers = 60;
    // Controllers 11 to 70 keep clear of the fixture's 5, 6 and 7. addReader returns the new
    // reader's id, which addRight takes directly.
    for (int ctrl = 11; ctrl < 11 + kControllers; ++ctrl) {
        addController(ctrl, 1, 1);
        addRight(addReader(ctrl, 0), 100);
    }
    exec("execute procedure put_token_commands(100)");
    // Ends the transaction that queued the commands, so the rows being answered are committed ones
    // and the measured transaction holds nothing but answers.
    commit();
    const QList<qint64> ids = [&] {
        QList<qint64> r;
        for (const Row& row : rows("select command_id from control_commands where reader_code_number = 100 "
                                   "and flag = 'Y' order by command_id"))
            r << row.value("command_id").toLongLong();
        return r;
    }();
    // Guards the indexing of ids below: fewer commands than controllers would read past the end of
    // the list.
    ASSERT_EQ(ids.size(), kControllers);
    // Read in a transaction of its own: the monitoring tables keep one
    // snapshot per transaction.
    const auto fetches = [&] {
        dbkit::Transaction mon(*db, dbkit::Transaction::ReadCommittedRead);
        // The counter belongs to the whole connection, so it includes the work of the test's main
        // transaction as well as this query's own. The latter falls into each measured range alike
        // and hardly affects the comparison.
        const qint64 n = dbkit::selectValue(*db, mon,
                                            "select i.mon$page_fetches from mon$attachments a "
                                            "join mon$io_stats i on i.mon$stat_id = a.mon$stat_id "
                                            "where a.mon$attachment_id = current_connection")
                             .toLongLong();
        mon.commit();
        return n;
    };
    // Answers the commands from index from up to, but not including, to, and returns the page
    // fetches spent on them. Each command is addressed by its id, so finding it costs the same in
    // every range. There must be no commit in between, since the cost of uncommitted earlier
    // answers is the thing measured.
    const auto answerRange = [&](int from, int to) {
        const qint64 before = fetches();
        for (int i = from; i < to; ++i)
            exec("update control_commands set flag = 'X', response_data = '0' where command_id = :id",
                 P({{"id", ids[i]}}));
        return fetches() - before;
    };
    // With 60 commands the ranges are 0 to 9, 10 to 48 and 49 to 58, so the two that are compared
    // hold ten answers each. Command 59 is left out because the final answer also settles the
    // token, which is extra work.
    const qint64 first = answerRange(0, 10);
    answerRange(10, kControllers - 11);
    const qint64 last = answerRange(kControllers - 11, kControllers - 1);
    // A fifth is allowed for ordinary variation: if the first ten took 1000 fetches, the last ten
    // may take 1200. Walking all earlier answers again would make the cost grow with their number.
    EXPECT_LE(last, first + first / 5) << "first ten answers " << first << " page fetches, last ten " << last;
    // Fifty-nine of the sixty are answered, so the token must still be waiting.
    EXPECT_EQ(tokenFlag(), "Y");
    answerRange(kControllers - 1, kControllers);
    EXPECT_EQ(tokenFlag(), "N");
}
