/*
 * Exercises the look and behaviour that the theme gives to windows: palettes, fonts, window size,
 * Qt's Russian texts and dates, and the sorting, wheel and column fitting of DataGrid. The theme
 * lives in global values, which a test sets through ThemeColours or reloads with ReadTheme before
 * ApplyTheme spreads them over a form and its children. Results are then read from palettes or
 * from pixels of a grabbed widget. The grid tests share a five-row database table and drive the
 * grid with synthetic mouse and wheel events, comparing record ids in displayed order. Component
 * tags select a variant of the treatment, so they are set before ApplyTheme runs.
 */
#include "DataGrid.h"
#include "DateField.h"
#include "FileDialogs.h"
#include "ModalRunner.h"
#include "ProgramLook.h"
#include "SessionFixture.h"
#include "theme.h"
#include "themevalues.h"

#include <QAbstractProxyModel>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

// Seven colours that differ from each other and from Qt's defaults.
struct ThemeColours {
    // Writes straight into the global theme values, so an instance has to exist before ApplyTheme
    // and outlive the last comparison with those values.
    ThemeColours()
    {
        ThemeFormColor = 0x010203;
        ThemeBorderColor = 0x040506;
        ThemePanelColor = 0x070809;
        ThemeFieldColor = 0x0A0B0C;
        ThemeCaptionFontColor = 0x0D0E0F;
        ThemeFontColor = 0x101112;
        ThemeLabelColor = 0x131415;
        // The fonts differ in family and size, and just the caption is bold and just the label
        // italic, so a mixed-up font shows in the checks.
        ThemeCaptionFont = {"DejaVu Serif", 12, true, false};
        ThemeTextFont = {"DejaVu Sans Mono", 9, false, false};
        ThemeLabelFont = {"DejaVu Sans", 10, false, true};
    }
    // Reloads the theme from a default-constructed IniFile, so the test values, including later
    // changes to single ones, do not leak into the next test.
    ~ThemeColours() { ReadTheme(IniFile()); }
};

// Reads the role in the palette's current colour group. For an enabled widget that has not been
// shown this is the active group; a disabled widget would give its disabled colour.
QColor colour(QWidget* w, QPalette::ColorRole role)
{
    return w->palette().color(role);
}

// People with Cyrillic names, fetched in id order.
struct Grid : SessionFixture {
    // Declared before the form on purpose: members are destroyed in reverse order, so the form and
    // its grid go first and the grid does not outlive the data set it points to.
    std::unique_ptr<dbkit::DataSet> ds;
    QWidget form;
    // The form owns the grid as its child and deletes it; the reference must not be deleted by
    // hand.
    DataGrid& grid = *new DataGrid(&form);

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec("create table grid_t (id integer, user_name varchar(40), a_date date, num integer, nn integer)");
        // The names are picked to reveal plain code point order, in which Ё stands before А and
        // Ёлкин would come first. The two Авдеев rows create ties that the later sort keys have to
        // settle.
        exec("insert into grid_t values (1, 'Яковлев', '2024-01-02', 2, 1)");
        exec("insert into grid_t values (2, 'Ёлкин', '2024-01-01', 1, 2)");
        exec("insert into grid_t values (3, 'Авдеев', '2024-01-02', 1, 3)");
        exec("insert into grid_t values (4, 'Елисеев', '2024-01-01', 2, 4)");
        exec("insert into grid_t values (5, 'Авдеев', '2024-01-01', 3, 1)");
        ds = std::make_unique<dbkit::DataSet>(dm->IBDB, dm->trRead);
        ds->setSelectSql("select * from grid_t order by id");
        // The positions here are the column numbers the tests click: 0 is the name, 1 the date, 2
        // the id.
        grid.setColumns({{"USER_NAME", "Фамилия", 100, true}, {"A_DATE", "Дата", 80, true}, {"id", "N", 40, true}});
        grid.setDataSet(ds.get());
        ds->open();
    }

    // Walks the grid's rows from the top and maps each through dataSetRow to a row of the data
    // set. The list therefore shows the grid's own sorting, although the query itself is ordered
    // by id.
    QList<int> idsInGridOrder()
    {
        QList<int> ids;
        for (int r = 0; r < ds->rowCount(); ++r)
            ids << ds->value(grid.dataSetRow(r), "id").toInt();
        return ids;
    }

    void clickTitle(int column)
    {
        QHeaderView* h = grid.horizontalHeader();
        // The event goes to the viewport because that is where a header receives its mouse input;
        // the point lies 5 pixels inside the section's left edge, at half height.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }

    void wheel(int delta)
    {
        // The delta is passed as the angle, in eighths of a degree, so 120 is one notch of an
        // ordinary wheel; the pixel delta stays empty. sendEvent delivers at once, which lets a
        // test check the current record on the next line.
        QWheelEvent e(QPointF(10, 10), grid.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.viewport(), &e);
    }
};

} // namespace

// The object name alone decides here: both forms start at 300x200, and fmUsers ends at 320x220
// while fmAlarm stays as it was.
TEST(Theme, EveryWindowButTheAlarmGrowsBy20)
{
    for (const auto& [name, grows] : {std::pair{"fmUsers", true}, std::pair{"fmAlarm", false}}) {
        QWidget form;
        form.setObjectName(name);
        form.resize(300, 200);
        ApplyTheme(&form);
        EXPECT_EQ(form.size(), grows ? QSize(320, 220) : QSize(300, 200)) << name;
    }
}

TEST(Theme, QtsOwnButtonsSpeakRussian)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's Russian catalogue (qt6-translations-l10n) is not installed";
    QMessageBox box(QMessageBox::Question, "Удаление", "Удалить запись?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand marks the keyboard shortcut in a button's text; it is dropped so that just the
    // words are compared.
    const auto text = [&box](QMessageBox::StandardButton b) { return box.button(b)->text().remove('&'); };
    EXPECT_EQ(text(QMessageBox::Yes), "Да");
    EXPECT_EQ(text(QMessageBox::No), "Нет");
    EXPECT_EQ(text(QMessageBox::Cancel), "Отмена");
    EXPECT_TRUE(InstallQtTranslations()) << "a second call changes nothing";
}

// On a machine with an English locale the calendar of a date field names
// its month and days in Russian, and the file dialog calls a folder a folder
// in Russian; numbers meant for SQL keep their point.
TEST(Theme, QtsCalendarAndFileDialogSpeakRussianOnAnEnglishMachine)
{
    // Set before the translations are installed, so the Russian texts below must come from that
    // call and not from the locale of the machine running the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(InstallQtTranslations());

    QWidget form;
    auto* field = new TDateField(&form);
    field->setDate(QDate(2026, 11, 2));
    form.resize(300, 80);
    field->setGeometry(10, 10, 200, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Hidden tool buttons inside the field are skipped, and if several are visible the last one
    // wins. This depends on the form being shown, since isVisible is false for children of a
    // hidden window.
    QToolButton* pick = nullptr;
    for (QToolButton* b : field->findChildren<QToolButton*>())
        if (b->isVisible())
            pick = b;
    ASSERT_TRUE(pick);
    QTest::mouseClick(pick, Qt::LeftButton);
    auto* calendar = field->findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar);
    // This is the object name Qt gives its own month button inside QCalendarWidget; the same goes
    // for the table view looked up below.
    auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text().toLower(), "ноябрь");
    auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_TRUE(days);
    // The calendar's model keeps the day names in its row 0. Looking for "пн" anywhere in that row
    // avoids depending on the first day of the week or on a week number column.
    QStringList heads;
    for (int c = 0; c < days->model()->columnCount(); ++c)
        heads << days->model()->index(0, c).data().toString().toLower();
    EXPECT_TRUE(heads.contains("пн")) << heads.join(" ").toStdString();
    calendar->close();

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("отчеты"));
    QFileDialog dialog(nullptr, "Сохранить отчет", dir.path());
    // A native dialog would have no Qt child widgets, and the search for the file model below
    // would find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    // Column 2 of QFileSystemModel is the file type. The model gathers file details in the
    // background, so the cell may be empty at first and has to be polled.
    const QModelIndex folder = model->index(dir.filePath("отчеты"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folder.data().toString().isEmpty(); }));
    EXPECT_EQ(folder.data().toString(), "Папка");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Тип");
    dialog.close();

    // Neither conversion consults the default locale, so the point stays even where Russian
    // formatting would write "1,5".
    EXPECT_EQ(QString::number(1.5), "1.5");
    EXPECT_EQ(QVariant(1.5).toString(), "1.5");
}

// The file dialogs write a file's date as the program does, in Russian,
// whatever the machine's own locale (the file model asks the machine's).
TEST(Theme, TheFileDialogsWriteDatesInRussianWhateverTheMachinesLocale)
{
    ASSERT_TRUE(InstallQtTranslations());
    QTemporaryDir dir;
    const QString path = dir.filePath("отчет.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    // The bytes must reach the disk before the time is set. Left in the buffer, they would be
    // written by close and the file would be stamped with the current time.
    file.flush();
    const QDateTime when(QDate(2025, 3, 15), QTime(10, 20));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();

    const struct {
        const char* what;
        std::function<QString()> open;
    } dialogs[] = {
        {"open", [&] { return ChooseOpenFile(nullptr, "Открыть", dir.path(), "Все файлы (*)"); }},
        {"save", [&] { return ChooseSaveFile(nullptr, "Сохранить отчет", dir.path(), "PDF (*.pdf)"); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        QString shown, heading;
        // The runner stands in for the modal loop: it receives the dialog, inspects it and returns
        // the result code, so the test does not block waiting for a user. ASSERT macros cannot be
        // used in a lambda that returns a value, hence the EXPECT followed by an early return.
        SetModalRunner([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            EXPECT_TRUE(files);
            if (!files)
                return int(QDialog::Rejected);
            files->setViewMode(QFileDialog::Detail);
            files->show();
            auto* view = files->findChild<QTreeView*>("treeView");
            auto* model = files->findChild<QFileSystemModel*>();
            EXPECT_TRUE(view && model);
            if (!view || !model)
                return int(QDialog::Rejected);
            // Column 3 is the modification date. If the dialog has a proxy model, the text is read
            // through it, as the view would read it, because a proxy can replace the text of the
            // file model.
            const auto dateCell = [&] {
                const QModelIndex source = model->index(path, 3);
                const auto* proxy = files->proxyModel();
                return (proxy ? proxy->mapFromSource(source) : source).data().toString();
            };
            // The outcome of the wait is not checked here; if the date does not arrive, the empty
            // text fails the comparison after the dialog closes.
            QTest::qWaitFor([&] { return !dateCell().isEmpty(); });
            shown = dateCell();
            heading = view->model()->headerData(3, Qt::Horizontal).toString();
            files->close();
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(d.open().isEmpty()) << "cancelled";
        // The lambda captures locals of this loop pass by reference, so it is removed before they
        // go out of scope.
        SetModalRunner(nullptr);
        EXPECT_EQ(shown, "15.03.2025 10:20");
        EXPECT_EQ(heading, "Дата изменения");
    }
}

TEST(Theme, ADisabledControlLooksDisabled)
{
    ReadTheme(IniFile()); // the default theme: white fields on a grey form
    QWidget form;
    auto* edit = new QLineEdit("Администратор", &form);
    auto* spin = new QSpinBox(&form);
    auto* check = new QCheckBox("подключить настольный считыватель", &form);
    auto* button = new QPushButton("Сохранить", &form);
    ApplyTheme(&form);
    struct {
        QWidget* w;
        QPalette::ColorRole role;
    } cases[] = {
        {edit, QPalette::Base},   {edit, QPalette::Text},          {spin, QPalette::Base},
        {spin, QPalette::Text},   {check, QPalette::WindowText},   {button, QPalette::ButtonText},
    };
    // Active and inactive colours must agree, so that a window losing the focus does not change
    // its look, while the disabled colour has to differ from both.
    for (const auto& c : cases) {
        const QPalette& p = c.w->palette();
        EXPECT_EQ(p.color(QPalette::Active, c.role), p.color(QPalette::Inactive, c.role));
        EXPECT_NE(p.color(QPalette::Disabled, c.role), p.color(QPalette::Active, c.role))
            << c.w->metaObject()->className() << " " << c.role;
    }
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base), WinColor(ThemeFormColor));

    // And so it is drawn: the field of a disabled edit is not white.
    form.resize(300, 200);
    edit->setGeometry(10, 10, 200, 24);
    form.show();
    // The sample point is 8 pixels from the right edge and halfway down a 24-pixel edit: right of
    // the short text and inside the frame, so it hits plain background.
    const auto fieldColour = [edit] { return edit->grab().toImage().pixelColor(edit->width() - 8, 12); };
    EXPECT_EQ(fieldColour(), WinColor(ThemeFieldColor));
    edit->setEnabled(false);
    EXPECT_EQ(fieldColour(), WinColor(ThemeFormColor));
}

// Edits are framed in the theme's border colour and a read-only one is
// grey, as drawn.
TEST(Theme, EditsTakeTheBorderColourAndReadOnlyOnesAreGrey)
{
    ThemeColours theme;
    // Replaces two of the fixture colours to make frame and field easy to tell apart; the
    // destructor of theme reloads these as well.
    ThemeBorderColor = 0x3050D0;
    ThemeFieldColor = 0xFFFFFF;
    QWidget form;
    auto* edit = new QLineEdit("Иванов", &form);
    auto* shown = new QLineEdit("только чтение", &form);
    shown->setReadOnly(true);
    ApplyTheme(&form);
    form.resize(300, 200);
    edit->setGeometry(10, 10, 200, 24);
    shown->setGeometry(10, 50, 200, 24);
    form.show();
    for (QLineEdit* e : {edit, shown}) {
        const QImage shot = e->grab().toImage();
        // Samples the outermost pixels, halfway down the left edge and then along the top edge,
        // which is where the frame has to be drawn.
        EXPECT_EQ(shot.pixelColor(0, 12), WinColor(ThemeBorderColor)) << e->text().toStdString();
        EXPECT_EQ(shot.pixelColor(100, 0), WinColor(ThemeBorderColor)) << e->text().toStdString();
    }
    EXPECT_EQ(edit->grab().toImage().pixelColor(edit->width() - 8, 12), QColor(Qt::white));
    EXPECT_EQ(shown->grab().toImage().pixelColor(shown->width() - 8, 12), QColor(0xF2, 0xF2, 0xF2));
    // A window that locks an edit later gets the grey too.
    edit->setReadOnly(true);
    // ApplyTheme is not called again after the lock, so the grey has to follow the read-only
    // property itself.
    EXPECT_EQ(edit->grab().toImage().pixelColor(edit->width() - 8, 12), QColor(0xF2, 0xF2, 0xF2));
}

TEST(Theme, EachKindOfControlTakesItsColours)
{
    ThemeColours theme;
    QWidget form;
    // Gives the widget its parent and tag before the theme is applied; the form then owns it, so
    // nothing here is deleted by hand.
    const auto tagged = [&form](QWidget* w, int tag) {
        w->setParent(&form);
        SetComponentTag(w, tag);
        return w;
    };
    QWidget* accent = tagged(new QFrame, 1);
    QWidget* plain = tagged(new QFrame, 0);
    QWidget* caption = tagged(new QLabel("Сотрудники"), 1);
    QWidget* label = tagged(new QLabel("Фамилия:"), 0);
    QWidget* odd = tagged(new QLabel("как в проекте"), 3);
    QWidget* oddPanel = tagged(new QFrame, 7);
    QWidget* edit = tagged(new QLineEdit, 0);
    QWidget* button = tagged(new QPushButton("Сохранить"), 0);
    QWidget* check = tagged(new QCheckBox("сохранить пароль"), 0);
    QWidget* group = tagged(new QGroupBox, 0);
    auto* tabs = new QTabWidget(&form);
    QWidget* sheet = new QWidget;
    tabs->addTab(sheet, "Жетоны");
    // Taken before ApplyTheme; read afterwards, it would be compared with itself and could not
    // show a change.
    const QColor designText = odd->palette().color(QPalette::WindowText);

    ApplyTheme(&form);

    // The tag separates widgets of one class: a frame tagged 1 gets the panel colour and one
    // tagged 0 the form colour, while a label tagged 1 becomes a caption on the border colour.
    struct {
        QWidget* w;
        QPalette::ColorRole role;
        int expected;
    } cases[] = {
        {&form, QPalette::Window, ThemeFormColor},
        {accent, QPalette::Window, ThemePanelColor},
        {accent, QPalette::Dark, ThemeBorderColor},
        {plain, QPalette::Window, ThemeFormColor},
        {plain, QPalette::Dark, ThemeBorderColor},
        {caption, QPalette::WindowText, ThemeCaptionFontColor},
        {caption, QPalette::Window, ThemeBorderColor},
        {label, QPalette::WindowText, ThemeLabelColor},
        {edit, QPalette::Base, ThemeFieldColor},
        {edit, QPalette::Text, ThemeFontColor},
        {button, QPalette::Button, ThemePanelColor},
        {button, QPalette::ButtonText, ThemeLabelColor},
        {check, QPalette::WindowText, ThemeLabelColor},
        {group, QPalette::Window, ThemeFormColor},
        {sheet, QPalette::Window, ThemePanelColor},
        {tabs->tabBar(), QPalette::WindowText, ThemeLabelColor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour(c.w, c.role), WinColor(c.expected)) << c.w->metaObject()->className() << " " << c.role;
    // A label does not paint its Window colour unless this flag is set, so the palette entry alone
    // would leave the caption's background invisible.
    EXPECT_TRUE(caption->autoFillBackground());
    EXPECT_EQ(caption->font().family(), "DejaVu Serif");
    EXPECT_TRUE(caption->font().bold());
    EXPECT_EQ(label->font().family(), "DejaVu Sans");
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(edit->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(edit->font().pointSize(), 9);
    EXPECT_EQ(colour(odd, QPalette::WindowText), designText) << "other tags keep the design";
    EXPECT_FALSE(oddPanel->autoFillBackground()) << "nor is a panel of another tag filled";
}

TEST_F(Grid, GridsTakeTheFieldColoursAndTheSharedHandlersByTag)
{
    ThemeColours theme;
    auto* multi = new DataGrid(&form);
    SetComponentTag(multi, 1);
    auto* own = new DataGrid(&form);
    SetComponentTag(own, 2);
    int ownClicks = 0;
    // Installed before ApplyTheme, so the test can tell whether theming overwrites a handler the
    // grid already has.
    own->setTitleClickHandler([&ownClicks](DataGrid*, int) { ++ownClicks; });

    ApplyTheme(&form);
    EXPECT_EQ(colour(&grid, QPalette::Base), WinColor(ThemeFieldColor));
    EXPECT_EQ(colour(&grid, QPalette::Text), WinColor(ThemeFontColor));
    EXPECT_EQ(colour(grid.horizontalHeader(), QPalette::Button), WinColor(ThemeFormColor));
    EXPECT_EQ(grid.font().family(), "DejaVu Sans Mono");
    EXPECT_TRUE(grid.styleSheet().contains(WinColor(ThemeBorderColor).name()));
    for (DataGrid* g : {&grid, multi, own})
        EXPECT_TRUE(g->hasWheelHandler() && g->hasTitleClickHandler());
    own->setColumns({{"x", "x", 10, true}});
    dbkit::DataSet empty(dm->IBDB, dm->trRead);
    own->setDataSet(&empty);
    // Emits the header's signal directly, because the form is not shown in this test and there is
    // no laid-out section to click.
    own->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(ownClicks, 1) << "tag 2 keeps the grid's own title click";
}

TEST_F(Grid, TitleClicksSortByCollationAndTurnTheDirection)
{
    ApplyTheme(&form);
    form.show();
    ds->locate("id", 3);
    clickTitle(0);
    // Both Авдеев rows tie on the name and keep the data set's order, 3 before 5. Record 3 was
    // current in the third row and remains current after moving to the top.
    EXPECT_EQ(idsInGridOrder(), (QList<int>{3, 5, 4, 2, 1})) << "Авдеев Авдеев Елисеев Ёлкин Яковлев";
    EXPECT_EQ(ds->field("id").toInt(), 3) << "the current record stays";
    EXPECT_EQ(grid.currentGridRow(), 0);
    clickTitle(0);
    // Turning the direction does not reverse ties: the names now run from Яковлев down, yet 3
    // still precedes 5. A sort that merely flipped the rows would end in 5, 3.
    EXPECT_EQ(idsInGridOrder(), (QList<int>{1, 2, 4, 3, 5}));
    EXPECT_EQ(grid.sortKeys(), (QList<GridSortKey>{{"USER_NAME", Qt::DescendingOrder}}));
    // A click on another title starts ascending again, whatever direction the previous column had.
    clickTitle(2);
    EXPECT_EQ(idsInGridOrder(), (QList<int>{1, 2, 3, 4, 5}));
    clickTitle(2);
    EXPECT_EQ(idsInGridOrder(), (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(readValue(dm->IBDB, "select count(*) from grid_t").toInt(), 5);
}

TEST_F(Grid, TheAttendanceGridsSortByThreeFixedFields)
{
    SetComponentTag(&grid, 1);
    ApplyTheme(&form);
    form.show();
    clickTitle(0); // USER_NAME: user_name, a_date, nn
    // The name tie is settled by the date: record 5 is from 1 January and record 3 from 2 January,
    // so 5 comes first, unlike in the plain sort.
    EXPECT_EQ(idsInGridOrder(), (QList<int>{5, 3, 4, 2, 1}));
    clickTitle(1); // A_DATE: a_date, user_name, nn
    // The rows of 1 January come first, ordered by name: Авдеев 5, Елисеев 4, Ёлкин 2. Those of 2
    // January follow: Авдеев 3, Яковлев 1.
    EXPECT_EQ(idsInGridOrder(), (QList<int>{5, 4, 2, 3, 1}));
    const auto before = idsInGridOrder();
    clickTitle(2); // any other column: nothing
    EXPECT_EQ(idsInGridOrder(), before);

    ds->setObjectName("quDetail"); // the last key becomes num
    // Makes the dates of both Авдеев rows equal so that the third key decides, and sets num and nn
    // against each other. Record 3 has num 1 and nn 9, record 5 has num 3 and nn 7, so the
    // expected 3, 5 proves num is used; nn would give 5, 3.
    exec("update grid_t set a_date='2024-01-01', nn=10-num where user_name='Авдеев'");
    ds->reopen("id");
    clickTitle(0);
    EXPECT_EQ(idsInGridOrder(), (QList<int>{3, 5, 4, 2, 1}));
}

TEST_F(Grid, TheWheelMovesOneRecordInTheGridsOrder)
{
    ApplyTheme(&form);
    form.show();
    // Sorted by name the ids run 3, 5, 4, 2, 1. Starting at 3, one notch down reaches 5 and three
    // more reach 1, the last row; one notch up then returns to 2.
    grid.setSortKeys({{"user_name"}});
    ds->locate("id", 3);
    wheel(-120);
    EXPECT_EQ(ds->field("id").toInt(), 5);
    wheel(-120);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(ds->field("id").toInt(), 1);
    wheel(-120);
    EXPECT_EQ(ds->field("id").toInt(), 1) << "at the last record nothing moves";
    wheel(120);
    EXPECT_EQ(ds->field("id").toInt(), 2);
    wheel(0);
    EXPECT_EQ(ds->field("id").toInt(), 2);
    EXPECT_EQ(grid.currentIndex().row(), grid.currentGridRow());
}

TEST_F(Grid, ColumnsFitTheWidestTextDrawn)
{
    exec("update grid_t set user_name='Константинопольский-Кондратьев' where id=4");
    ds->reopen("id");
    grid.resize(600, 300);
    form.show();
    grid.grab(); // draws every row
    // Must follow the drawing, since the fit relies on the texts painted so far.
    grid.fitColumns();
    const QFontMetrics fm(grid.font());
    const QFontMetrics titles(grid.horizontalHeader()->font());
    // A cell counts as its text plus 4 pixels, a title as its bare text, and 5 pixels go on top of
    // the wider one. A name 200 pixels wide thus gives a column of 209.
    EXPECT_EQ(grid.column(0).width, fm.horizontalAdvance("Константинопольский-Кондратьев") + 4 + 5);
    EXPECT_EQ(grid.columnWidth(0), grid.column(0).width);
    EXPECT_EQ(grid.column(2).width, std::max(titles.horizontalAdvance("N"), fm.horizontalAdvance("5") + 4) + 5);

    // Reopened, the widths are measured afresh from the titles.
    exec("update grid_t set user_name='Ли'");
    ds->reopen("id");
    // Nothing has been painted since the reopen, so just the title counts. Had the earlier long
    // name been remembered, the result would be far wider.
    EXPECT_EQ(grid.fitWidth(0), titles.horizontalAdvance("Фамилия"));
}
