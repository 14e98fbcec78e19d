#include "leds.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "ed_leds.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmLeds* fmLeds = nullptr;

namespace {

const QString GridSection = QStringLiteral("gr_led");

// Profiles 1, 2 and 3 come with the database and stay.
constexpr int kFirstOwnLedId = 4;

} // namespace

TfmLeds::TfmLeds(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmLeds");
    setWindowTitle("Параметры индикации");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmLeds");
    AddToolButtons(RzToolbar1, formActions,
                   {{"bbAdd", "Добавить", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
                     Qt::Key_Insert},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", "Удалить", "edit-delete", TFuncFlag::Delete, [this] { bbDelTokenClick(); }, &bbDel,
                     Qt::Key_Delete},
                    {"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh}});
    RzToolbar1->addSeparator();
    AddToolButtons(RzToolbar1, formActions,
                   {{"RzToolButton1", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &RzToolButton1}});
    lay->addWidget(RzToolbar1);

    quPos = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quPos->setSelectSql("select * from leds_display where led_id>0 \n"
                        "and led_id not in (0,255)\n"
                        "order by led_name");
    quPos->setRefreshSql("select * from leds_display where led_id=:led_id");

    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid2->setColumns({{"led_name", "Наименование", 352}, {"notes", "Примечание", 177}});
    RzDBGrid2->setDataSet(quPos);
    lay->addWidget(RzDBGrid2, 1);

    // The window is never made smaller than this in either direction.
    setMinimumSize(501, 501);
    resize(600, 520);

    connect(quPos, &dbkit::DataSet::currentRowChanged, this, &TfmLeds::currentChanged);
    connect(quPos, &dbkit::DataSet::reset, this, &TfmLeds::currentChanged);

    ApplyTheme(this);
    RzDBGrid2->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, GridSection);
    CallOnActivation(this, [this] { FormActivate(); });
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

void TfmLeds::currentChanged() { SetVisButtons(); }

void TfmLeds::OpenList() { reopenAt(CurrentLedId()); }

void TfmLeds::reopenAt(int ledId)
{
    quPos->close();
    quPos->open();
    if (!ledId || !quPos->locate("led_id", ledId))
        quPos->first();
    currentChanged();
}

void TfmLeds::SetVisButtons()
{
    formActions->apply();
    const int id = CurrentLedId();
    formActions->action("bbEdit")->setEnabled(id > 0);
    formActions->action("bbDel")->setEnabled(id >= kFirstOwnLedId);
}

void TfmLeds::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmLeds::bbAddClick()
{
    int id = 0;
    if (ShowNewLedsForm(id))
        reopenAt(id);
}

void TfmLeds::bbEditClick()
{
    const int id = CurrentLedId();
    if (!id || !ShowEdLedsForm(id))
        return;
    quPos->refreshRow(quPos->currentRow());
    quPos->locate("led_id", id);
    currentChanged();
}

void TfmLeds::bbDelTokenClick()
{
    const int id = CurrentLedId();
    if (id < kFirstOwnLedId)
        return;
    const QString name = quPos->field("led_name").toString();
    QStringList users;
    const QString failed = QStringLiteral("Не удается удалить параметры индикации.");
    if (!RunSave(this, [&] { users = LedProfileUsers(id); }, failed))
        return;
    if (!users.isEmpty()) {
        ShowMessage(LedProfileInUseText(users), MessageKind::Warning);
        return;
    }
    if (!DeleteAsked(this, "Удалить параметры индикации " + Quoted(name) + "?", [&] { DeleteLedProfile(id); }, failed,
                     "Параметры индикации " + Quoted(name) + " id=" + QString::number(id) + " удалены"))
        return;
    reopenAt(0);
}

void TfmLeds::bbRefreshClick() { OpenList(); }

void TfmLeds::bbCloseClick() { CloseMdiChild(this); }

void TfmLeds::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid2, GridSection);
    quPos->close();
    QWidget::closeEvent(e);
}

void ShowLedsForm()
{
    if (!fmLeds)
        fmLeds = new TfmLeds;
    AddOperLog(olAction, "Просмотр справочника параметров индикации", WorkstationName);
    fmLeds->OpenList();
    ShowAsMdiChild(fmLeds);
}
