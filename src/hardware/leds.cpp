#include "leds.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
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

const QString GridSection = QStringLiteral("gr_led");

// Profiles 1, 2 and 3 come with the database and stay.
constexpr int kFirstOwnLedId = 4;

} // namespace

TfmLeds::TfmLeds(QWidget* parent)
    : TRefListForm({"fmLeds", "Параметры индикации", "fmLeds", "led_id",
                    "select * from leds_display where led_id>0 \n"
                    "and led_id not in (0,255)\n"
                    "order by led_name",
                    "select * from leds_display where led_id=:led_id", GridSection, {},
                    [](int& id) { return ShowNewLedsForm(id); }, [](int id) { return id > 0 && ShowEdLedsForm(id); },
                    {}, {}, {}, {}, {}, true, "led_name", {},
                    [this](int id, const QString& name) { return deleteProfile(id, name); }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    beginEditFirstButtons(RzToolbar1, "Добавить", "Изменить", "Удалить", "list-add");
    RzToolbar1->addSeparator();
    closeButton(RzToolbar1, "RzToolButton1");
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

    connect(quPos, &dbkit::DataSet::currentRowChanged, this, &TfmLeds::SetVisButtons);
    // The grid edits nothing on a double click or Enter.
    finishCreate(false);
}

TfmLeds::~TfmLeds()
{
    if (fmLeds == this)
        fmLeds = nullptr;
}

int TfmLeds::CurrentLedId() const
{
    return quPos->currentValue("led_id").toInt();
}

void TfmLeds::SetVisButtons()
{
    formActions->apply();
    const int id = CurrentLedId();
    formActions->action("bbEdit")->setEnabled(id > 0);
    formActions->action("bbDel")->setEnabled(id >= kFirstOwnLedId);
}

bool TfmLeds::deleteProfile(int id, const QString& name)
{
    if (id < kFirstOwnLedId)
        return false;
    QStringList users;
    const QString failed = QStringLiteral("Не удается удалить параметры индикации.");
    if (!RunSave(this, [&] { users = LedProfileUsers(id); }, failed))
        return false;
    if (!users.isEmpty()) {
        ShowMessage(LedProfileInUseText(users), MessageKind::Warning);
        return false;
    }
    return DeleteAsked(this, "Удалить параметры индикации " + Quoted(name) + "?", [&] { DeleteLedProfile(id); },
                       failed, "Параметры индикации " + Quoted(name) + " id=" + QString::number(id) + " удалены");
}

void ShowLedsForm()
{
    if (!fmLeds)
        fmLeds = new TfmLeds;
    AddOperLog(olAction, "Просмотр справочника параметров индикации", WorkstationName);
    fmLeds->OpenList();
    ShowAsMdiChild(fmLeds);
}
