// The rights grid widget as the operator uses it: clicks with their
// question, default shift schedule and status hook, the "Начало" date
// editor, and rights that cannot be shown.
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "rightsgrid.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>

namespace {

// Controllers of kind 0 (1, reader 10), 2 (2, reader 20) and 3 (3, readers
// 30 and 31); a grid holds the default rows of token (or profile) 70.
struct GridFixture : SessionFixture {
    int asked = 0;
    bool answer = true;
    // The grid gets only a raw pointer to these rows, so an earlier grid must be gone before
    // makeGrid() replaces them.
    std::unique_ptr<dbkit::DataSet> ds;

    void SetUp() override
    {
        SessionFixture::SetUp();
        // Controller 3 has two readers so that a change made for a whole controller can be told
        // from a change to one row.
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'grid-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (2, 1, 0, 2, 'Б охрана', 3, 2, 4098)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В дверь', 1, 3, 4099)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'пульт', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (31, 3, 'выход', 1)",
        });
        // The reply is read from answer when the question comes, so a test can change it between
        // clicks. Only questions are counted, but the text of each message is kept.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            ++asked;
            return answer ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        // The rows were opened on the data module's connection and read transaction, so they go
        // before the base fixture's teardown.
        ds.reset();
        SessionFixture::TearDown();
    }

    // The rows are filled in before the grid is attached and shown, so it starts on a complete
    // set. Updates are cached and not applied here: the tests read results back from ds, not from
    // the tables.
    std::unique_ptr<TRightsGrid> makeGrid(TRightsLayout layout, TRightsGrid::Mode mode)
    {
        ds = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
        ds->setCachedUpdates(true);
        ds->setSelectSql(EmptyRightsRowsSql(layout, mode == TRightsGrid::Mode::Profile));
        ds->open();
        AddDefaultRightsRows(*ds, layout, mode == TRightsGrid::Mode::Profile ? "profile_id" : "token_id", 70);
        auto grid = std::make_unique<TRightsGrid>(layout, mode);
        grid->resize(900, 400);
        grid->setDataSet(ds.get());
        grid->show();
        return grid;
    }

    // The first row of the reader (its first zone row on kind 2).
    int rowOf(int readerId) const
    {
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, "reader_id").toInt() == readerId)
                return r;
        return -1;
    }
};

TEST_F(GridFixture, TokenClicksAskDefaultTheShiftAndReportArmRights)
{
    struct Case {
        const char* what;
        TRightsLayout layout;
        bool individual; // chbInd before the click
        bool answer;
        int reader;
        const char* field;
        // A row that ends with an arm right takes the owner's shift when exec_id is 0 and keeps a
        // schedule already set, as 7 in the last case.
        int execBefore;
        int ohrBefore;
        // With individual rights already on, no case expects a question. Where one is asked, Yes
        // checks chbInd and No leaves it clear.
        int asked;
        bool individualAfter;
        // This and armReported follow from the rights the row holds after the click, not from what
        // the click changed: reader 20 starts and ends with ohr_flag 1, yet the shift is loaded
        // and the right reported.
        bool shiftLoaded;
        bool armReported;
        int accessAfter;
        int ohrAfter;
    } cases[] = {
        {"name column asks and only switches", TRightsLayout::ZoneRow, false, true, 10, "ctrl_name", 255, 0, 1, true,
         false, false, 0, 0},
        {"schedule column is no click", TRightsLayout::ZoneRow, false, true, 10, "mask_name", 255, 0, 0, false, false,
         false, 0, 0},
        {"No ends the click", TRightsLayout::ZoneRow, false, false, 10, "r1", 255, 0, 1, false, false, false, 0, 0},
        {"zone column without individual rights ignores", TRightsLayout::ZoneColumn, false, true, 10, "r1", 255, 0, 0,
         false, false, false, 0, 0},
        {"access on kind 0", TRightsLayout::ZoneRow, true, true, 10, "r1", 0, 0, 0, true, false, false, 1, 0},
        {"arm on kind 3 takes the owner's shift", TRightsLayout::ZoneRow, true, true, 30, "r2", 0, 0, 0, true, true,
         true, 0, 1},
        {"a toggle adding nothing still takes the shift and reports the arm right", TRightsLayout::ZoneRow, true,
         true, 20, "r1", 0, 1, 0, true, true, true, 0, 1},
        {"a set shift is kept", TRightsLayout::ZoneRow, true, true, 30, "r2", 7, 0, 0, true, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked = 0;
        answer = c.answer;
        auto grid = makeGrid(c.layout, TRightsGrid::Mode::Token);
        int shifts = 0;
        int arms = 0;
        // The 9 and the name returned here must turn up in exec_id and mask_name of the clicked
        // row.
        grid->loadUserShift = [&] {
            ++shifts;
            return TRightsGrid::TShift{9, QDateTime(QDate(2024, 1, 8), QTime(0, 0)), "Сутки"};
        };
        grid->armRightGiven = [&] { ++arms; };
        // asked was reset above, so the cases that start with chbInd checked and expect no
        // question also show that checking it from code asks nothing.
        grid->chbInd->setChecked(c.individual);
        const int row = rowOf(c.reader);
        ASSERT_GE(row, 0);
        // access_flag keeps the value of the default row, where the bit of r1 is clear: the click
        // on reader 10 has to give 1.
        ds->setValue(row, "exec_id", c.execBefore);
        ds->setValue(row, "ohr_flag", c.ohrBefore);
        grid->clickCell(row, c.field);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(grid->chbInd->isChecked(), c.individualAfter);
        EXPECT_EQ(shifts > 0, c.shiftLoaded);
        EXPECT_EQ(arms > 0, c.armReported);
        EXPECT_EQ(ds->value(row, "access_flag").toInt(), c.accessAfter);
        EXPECT_EQ(ds->value(row, "ohr_flag").toInt(), c.ohrAfter);
        EXPECT_EQ(ds->value(row, "exec_id").toInt(), c.shiftLoaded ? 9 : c.execBefore);
        if (c.shiftLoaded) {
            EXPECT_EQ(ds->value(row, "mask_name").toString(), "Сутки");
        }
    }
}

TEST_F(GridFixture, BeginExecTakesOnlyADateActuallyChosen)
{
    auto grid = makeGrid(TRightsLayout::ZoneRow, TRightsGrid::Mode::Profile);
    // The default rows carry this start too: the test never writes it to reader 10, yet expects to
    // find it there at the end.
    const QVariant weekly = QDateTime(QDate(2012, 3, 26), QTime(0, 0));
    for (int reader : {30, 31}) {
        ds->setValue(rowOf(reader), "exec_id", 7);
        ds->setValue(rowOf(reader), "begin_exec", weekly);
    }
    ds->setCurrentRow(rowOf(30));
    // Opens the editor on the current row, so setCurrentRow() has to come first. The ASSERT leaves
    // only the lambda: on failure the test is marked failed but goes on.
    const auto focusStart = [&] {
        grid->gridAccess->setCurrentIndex(
            grid->gridAccess->model()->index(grid->gridAccess->currentGridRow(), grid->gridAccess->findField("begin_exec")));
        grid->focusCell("begin_exec");
        ASSERT_TRUE(grid->cbBeginExec->isVisible());
    };
    focusStart();
    // A weekly start is offered as today.
    EXPECT_EQ(grid->cbBeginExec->date(), QDate::currentDate());

    // Leaving the editor (opening its calendar does so) chooses nothing.
    emit grid->cbBeginExec->editingFinished();
    // The editor shows today while the rows still hold 2012, so writing whatever differs from the
    // row would fail here.
    EXPECT_EQ(ds->value(rowOf(30), "begin_exec"), weekly);
    EXPECT_EQ(ds->value(rowOf(31), "begin_exec"), weekly);

    // A day picked in the calendar goes to every shown row of the controller.
    const QDate picked(2025, 1, 6);
    emit grid->cbBeginExec->calendarWidget()->clicked(picked);
    for (int reader : {30, 31})
        EXPECT_EQ(ds->value(rowOf(reader), "begin_exec").toDateTime().date(), picked) << reader;
    EXPECT_FALSE(grid->cbBeginExec->isVisible());
    // Other controllers keep theirs.
    EXPECT_EQ(ds->value(rowOf(10), "begin_exec"), weekly);

    // A typed date counts once the editor is left.
    ds->setCurrentRow(rowOf(31));
    // Now the current row is reader 31 and the result is read from reader 30, so a typed date too
    // has to reach the controller's other row.
    focusStart();
    EXPECT_EQ(grid->cbBeginExec->date(), picked);
    const QDate typed(2025, 2, 3);
    grid->cbBeginExec->setDate(typed);
    emit grid->cbBeginExec->editingFinished();
    EXPECT_EQ(ds->value(rowOf(30), "begin_exec").toDateTime().date(), typed);
}

TEST_F(GridFixture, ARightBeyondAByteIsReportedOnceAndDrawnAsAnError)
{
    // Built without makeGrid(), since the bad values must be in the rows before setDataSet() sees
    // them. Declared before the grid, the rows also outlive it.
    dbkit::DataSet rows(DM->IBDB, DM->trRead);
    rows.setCachedUpdates(true);
    rows.setSelectSql(EmptyRightsRowsSql(TRightsLayout::ZoneColumn, false));
    rows.open();
    AddDefaultRightsRows(rows, TRightsLayout::ZoneColumn, "token_id", 70);
    // Two rows are wrong, 256 being the first value past the range, but a single message is
    // expected and it names the first of them.
    rows.setValue(0, "access_flag", 300);
    rows.setValue(1, "ohr_flag", 256);
    TRightsGrid grid(TRightsLayout::ZoneColumn, TRightsGrid::Mode::ReadOnly);
    grid.setDataSet(&rows);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("А вход")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("access_flag = 300")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("от 0 до 255"));
}

} // namespace
