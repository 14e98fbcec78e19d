/*
 * Builds the MDI window that lists the LED indication profiles. The work of reading, adding,
 * editing and deleting is done by the base TRefListForm, which is steered by the descriptor of
 * SQL, texts and callbacks that the constructor hands over. This code adds the toolbar and the
 * grid, and ties the current row to the buttons: a row change in quPos leads to SetVisButtons().
 * ShowLedsForm() is the way in. It keeps one window in fmLeds, which the destructor clears, and
 * reads the list again on each call.
 */
#include "leds.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ed_leds.h"
#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmLeds* fmLeds = nullptr;

namespace {

const QString LedsGridSection = QStringLiteral("gr_led");

// Profiles 1, 2 and 3 come with the database and stay.
constexpr int kFirstOwnLedId = 4;

} // namespace

// The `edit` callback tests the id first, so without a current profile the editor is not opened.
// The three `deleteEffects` texts are the Russian forms for counts such as 1, 2 and 5, with %1
// taking the number of controllers that use the profile.
TfmLeds::TfmLeds(QWidget* parent)
    : TRefListForm({.formName = "fmLeds",
                    .caption = "Параметры индикации",
                    .key = "led_id",
                    .nameField = "led_name",
                    .selectSql = "select * from leds_display where led_id>0 \n"
                                 "and led_id not in (0,255)\n"
                                 "order by led_name",
                    .refreshSql = "select * from leds_display where led_id=:led_id",
                    .sharedRead = true,
                    .gridSection = LedsGridSection,
                    .add = [](int& id) { return ShowNewLedsForm(id); },
                    .edit = [](int id) { return id > 0 && ShowEdLedsForm(id); },
                    .deleteQuestion = "Удалить параметры индикации",
                    .deleteEffects = {{"select count(*) from controllers where led_id=:id and ctrl_id>0",
                                       "Их использует %1 контроллер: он останется без параметров индикации.",
                                       "Их используют %1 контроллера: они останутся без параметров индикации.",
                                       "Их используют %1 контроллеров: они останутся без параметров индикации."}},
                    .remove = DeleteLedProfile,
                    .deleteHeadline = "Не удается удалить параметры индикации.",
                    .deleteLog =
                        [](int id, const QString& name) {
                            return "Параметры индикации " + Quoted(name) + " id=" + QString::number(id) + " удалены";
                        }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    beginEditFirstButtons(RzToolbar1, "Добавить", "Изменить", "Удалить", "list-add");
    RzToolbar1->addSeparator();
    closeButton(RzToolbar1, "RzToolButton1");
    // A second name for the close button, not a second button: both pointers refer to the same
    // object.
    RzToolButton1 = bbClose;
    lay->addWidget(RzToolbar1);

    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid2->setColumns({{"led_name", "Наименование", 352}, {"notes", "Примечание", 177}});
    lay->addWidget(RzDBGrid2, 1);

    // The window is never made smaller than this in either direction.
    setMinimumSize(501, 501);
    resize(600, 520);

    // quPos is the base's own data set under another name, so this follows the same current row
    // the grid shows.
    connect(quPos, &dbkit::DataSet::currentRowChanged, this, &TfmLeds::SetVisButtons);
    // The grid edits nothing on a double click or Enter.
    finishCreate(false);
}

TfmLeds::~TfmLeds()
{
    // Only the window that fmLeds points to clears it. Without this the next ShowLedsForm() would
    // use a deleted window.
    if (fmLeds == this)
        fmLeds = nullptr;
}

int TfmLeds::CurrentLedId() const
{
    // SetVisButtons() relies on 0 for "no row", because 0 fails both of its tests.
    return quPos->currentValue("led_id").toInt();
}

void TfmLeds::SetVisButtons()
{
    // The general state of the actions comes first and the conditions of the current row are laid
    // over it; in the other order apply() could undo them. With id 0 both buttons are off, with id
    // 2 only editing is offered, and from id 4 on deleting is too.
    formActions->apply();
    const int id = CurrentLedId();
    formActions->action("bbEdit")->setEnabled(id > 0);
    formActions->action("bbDel")->setEnabled(id >= kFirstOwnLedId);
}

void ShowLedsForm()
{
    // A window that is already there is reused, yet the viewing is logged and the list reread on
    // each call, not just on the first.
    if (!fmLeds)
        fmLeds = new TfmLeds;
    AddOperLog(olAction, "Просмотр справочника параметров индикации", WorkstationName);
    fmLeds->OpenList();
    ShowAsMdiChild(fmLeds);
}
