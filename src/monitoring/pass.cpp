#include "pass.h"

#include "PopupUnder.h"
#include "Query.h"
#include "Sql.h"
#include "CheckTree.h"
#include "DataSet.h"
#include "Error.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "formhelpers.h"
#include "journalkit.h"
#include "lookups.h"
#include "events.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TfmPass* fmPass = nullptr;

namespace {

const QString kSection = QStringLiteral("passes");
// A panel shows the newest pass and lets the guard step back through the
// few before it.
constexpr int kPassesKept = 5;

// The person, firm, department, position and photo are joined outer: a
// pass of somebody whose position or photo row is missing is still the
// newest pass at that door and must not be skipped for an older one.
const char* const kPassSelect =
    "select first 5 e.log_id, e.event_date, ph.photo,  c.ctrl_name||' '||r.description ctrl_name,  "
    "u.user_fam||' '||u.user_name||' '||u.user_sname user_name,  case when(r.reader_type=3) then ev.name_t "
    "when(r.reader_type=4) then ev.name_sh else ev.name end event_name,  f.firm_name||' '||d.dep_name dep_name, "
    "p.pos_name  from event_log e  join users u on e.user_id=u.user_id  join readers r on e.reader_id=r.reader_id  "
    "join controllers c  on r.ctrl_id=c.ctrl_id  join event_codes ev on e.event_code=ev.event_code  left join "
    "photoes ph on u.photo_id=ph.photo_id  left join firms f on u.firm_id=f.firm_id left join departments d on "
    "u.dep_id=d.dep_id  left join positions p on u.pos_id=p.pos_id where e.reader_id in (";

// The plan of a panel's statement, sorted newest first: its first two
// streams (the events and the doors, in the order given) as `lead` says,
// every other joined row reached by its key.
QString PanelPlan(const QString& lead)
{
    return " PLAN SORT (JOIN (JOIN (JOIN (JOIN (JOIN (" + lead +
           ", C INDEX (PK_CONTROLLERS), EV INDEX (PK_EVENT_CODES), U INDEX (PK_USERS)), PH INDEX (PK_PHOTOES)), F "
           "INDEX (PK_FIRMS)), D INDEX (PK_DEPARTMENTS)), P INDEX (PK_POSITIONS))) ";
}

// A panel read as a whole takes each of its doors in turn and reads only
// that door's newest passes, down the door's part of i_event_readerdesc
// (door, then key, newest first) to its fifth newest pass; the panel's
// newest five are among them. Walking the journal from its newest row
// instead passes every other door's events first: millions for a door that
// is quiet.
const QString kDoorsLead = QStringLiteral("R INDEX (PK_READERS), E INDEX (I_EVENT_READERDESC)");

const char* const kMenuItems[] = {"Подразделение", "Должность", "Время прохода", "Событие", "Точка доступа"};

// The events that are passes (or refused ones) at a door.
const QString kPassCodeList = QStringLiteral("(1,2,3,4,5,33,34)");
const QString kPassCodes = " and e.event_code in " + kPassCodeList + " ";

// The oldest of a door's newest passes that a panel keeps, 0 for a door
// with fewer.
QString DoorFloor()
{
    return QString("coalesce((select first 1 skip %1 x.log_id from event_log x where x.reader_id = r.reader_id "
                   "and x.event_code in %2 plan (x order i_event_readerdesc) order by x.reader_id desc, x.log_id "
                   "desc), 0)")
        .arg(kPassesKept - 1)
        .arg(kPassCodeList);
}

} // namespace

TPassQuery PassPanelQuery(const QList<int>& readerIds, const TLiveKeys* come)
{
    TPassQuery q;
    const QString doors = Sql::idPlaces(q.params, "reader", readerIds);
    q.sql = kPassSelect + doors + ") " + kPassCodes;
    if (!come) {
        q.sql += " and r.reader_id in (" + doors + ") and e.log_id >= " + DoorFloor() + PanelPlan(kDoorsLead) +
                 " order by e.log_id desc ";
        return q;
    }
    const TLiveKeys runs = come->runsOnly();
    q.sql += " and " + runs.condition("e.log_id", q.params);
    // Only the keys that came are read, each range through the key's
    // index, instead of walking the journal down to a door's passes.
    q.sql += PanelPlan("E INDEX (" + runs.indexes("PK_EVENT_LOG") + "), R INDEX (PK_READERS)") +
             QStringLiteral(" order by e.log_id desc ");
    return q;
}

TPassQuery PassSettledQuery(const QList<int>& readerIds, const TLiveKeys& come)
{
    TPassQuery q;
    q.sql = "select first 5 e.log_id from event_log e where e.reader_id in (" +
            Sql::idPlaces(q.params, "reader", readerIds) + ")" + kPassCodes + "and " +
            come.settledCondition("e.log_id", q.params) +
            // Walked down the key within the span, past only the keys of
            // the panel's doors: a door that saw nothing of an import's
            // million keys does not read their rows.
            " PLAN (E ORDER I_EVENT_LOGIDDESC INDEX (I_EVENT_READER)) order by e.log_id desc";
    return q;
}

QList<int> ParseDoorList(const QString& text)
{
    QList<int> ids;
    for (QString part : text.split(',', Qt::SkipEmptyParts)) {
        part.remove('\'');
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

TfmPass::TfmPass(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmPass");
    setWindowTitle("Проходы");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);

    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmPass");
    AddToolButtons(RzToolbar1, formActions,
                   {{"Button1", "Применить настройки", "dialog-ok-apply", {}, [this] { Button1Click(); }, &Button1},
                    {"BtnZoomOut", "Уменьшить шрифт", "zoom-out", {}, [this] { BtnZoomOutClick(); }, &BtnZoomOut},
                    {"BtnZoomIn", "Увеличить шрифт", "zoom-in", {}, [this] { BtnZoomInClick(); }, &BtnZoomIn},
                    {"bbAccess", "Видимость полей", "view-list-details", {}, [this] { bbAccessClick(); }, &bbAccess},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    RzToolbar1->addSeparator();
    RzToolbar1->addWidget(new QLabel(" Число панелей просмотра: ", RzToolbar1));
    edNum = new QLineEdit("4", RzToolbar1);
    edNum->setObjectName("edNum");
    edNum->setValidator(new QIntValidator(1, PanelCount, edNum));
    edNum->setMaximumWidth(40);
    RzToolbar1->addWidget(edNum);
    chbCover = new QCheckBox("Поверх всех окон при обновлении", RzToolbar1);
    chbCover->setObjectName("chbCover");
    RzToolbar1->addWidget(chbCover);
    lay->addWidget(RzToolbar1);

    auto* row = new QHBoxLayout;
    for (int i = 0; i < PanelCount; ++i)
        buildPanel(i, row);
    lay->addLayout(row, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    for (int item = 0; item < 5; ++item) {
        QAction* a = PopupMenu1->addAction(kMenuItems[item]);
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, [this, item](bool on) {
            for (Panel& p : panels) {
                QLabel* const labels[] = {p.laFirm, p.laPos, p.laDate, p.laEvent, p.laCtrl};
                labels[item]->setVisible(on);
            }
        });
    }
    connect(edNum, &QLineEdit::textChanged, this, &TfmPass::edNumChange);
    resize(1100, 600);

    // Creation.
    ApplyTheme(this);
    LoadSettings();
    FillReaderTree(panels[0].tvReaders);
    for (int i = 1; i < PanelCount; ++i)
        for (int t = 0; t < panels[0].tvReaders->topLevelItemCount(); ++t)
            panels[i].tvReaders->addTopLevelItem(panels[0].tvReaders->topLevelItem(t)->clone());
    for (Panel& p : panels) {
        p.tvReaders->expandAll();
        for (QTreeWidgetItem* n : p.tvReaders->nodes(3))
            n->setCheckState(0, p.stored.contains(int(TCheckTree::nodeId(n))) ? Qt::Checked : Qt::Unchecked);
    }
    OpenPanels();
}

TfmPass::~TfmPass()
{
    if (fmPass == this)
        fmPass = nullptr;
}

void TfmPass::buildPanel(int i, QHBoxLayout* row)
{
    Panel& p = panels[i];
    const QString n = QString::number(i + 1);
    p.RzPageControl = new QTabWidget(this);
    p.RzPageControl->setObjectName("RzPageControl" + n);
    p.RzPageControl->setTabPosition(QTabWidget::South);

    auto* passes = new QWidget(p.RzPageControl);
    auto* v = new QVBoxLayout(passes);
    v->setContentsMargins(4, 4, 4, 4);
    const auto label = [&](const char* name) {
        auto* l = new QLabel(passes);
        l->setObjectName(name + n);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return l;
    };
    p.laName = label("laName");
    QFont bold = p.laName->font();
    bold.setBold(true);
    p.laName->setFont(bold);
    v->addWidget(p.laName);
    p.photo = new TMyDBImage(passes);
    p.photo->setObjectName("DBImage" + n);
    p.photo->setProportional(true);
    p.photo->setStretch(true);
    p.photo->setReadOnly(true);
    p.photo->setTextIfEmpty("(нет фото)");
    v->addWidget(p.photo, 1);
    p.laFirm = label("laFirm");
    p.laPos = label("laPos");
    p.laDate = label("laDate");
    p.laCtrl = label("laCtrl");
    p.laEvent = label("laEvent");
    for (QLabel* l : {p.laFirm, p.laPos, p.laDate, p.laCtrl, p.laEvent})
        v->addWidget(l);
    auto* steps = new QHBoxLayout;
    p.btnOlder = new QToolButton(passes);
    p.btnOlder->setObjectName("btnOlder" + n);
    p.btnOlder->setIcon(ThemeIcon("go-previous"));
    p.btnOlder->setToolTip("Предыдущий проход");
    p.btnNewer = new QToolButton(passes);
    p.btnNewer->setObjectName("btnNewer" + n);
    p.btnNewer->setIcon(ThemeIcon("go-next"));
    p.btnNewer->setToolTip("Следующий проход");
    steps->addStretch();
    steps->addWidget(p.btnOlder);
    steps->addWidget(p.btnNewer);
    steps->addStretch();
    v->addLayout(steps);
    connect(p.btnOlder, &QToolButton::clicked, this, [this, i] { StepPanel(i, 1); });
    connect(p.btnNewer, &QToolButton::clicked, this, [this, i] { StepPanel(i, -1); });
    p.RzPageControl->addTab(passes, "Проходы");

    auto* settings = new QWidget(p.RzPageControl);
    auto* sv = new QVBoxLayout(settings);
    auto* doors = new QGroupBox("Двери", settings);
    auto* dv = new QVBoxLayout(doors);
    p.tvReaders = new TCheckTree(doors);
    p.tvReaders->setObjectName("tvReaders" + n);
    p.tvReaders->setHeaderHidden(true);
    dv->addWidget(p.tvReaders);
    sv->addWidget(doors);
    p.RzPageControl->addTab(settings, "Настройки");

    p.quUser = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    p.photo->setDataSource(p.quUser);
    p.photo->setDataField("photo");
    connect(p.quUser, &dbkit::DataSet::currentRowChanged, this, [this, i] { showRow(i); });
    connect(p.quUser, &dbkit::DataSet::reset, this, [this, i] { showRow(i); });
    row->addWidget(p.RzPageControl, 1);
}

void TfmPass::showRow(int i)
{
    Panel& p = panels[i];
    const bool any = p.quUser->isOpen() && !p.quUser->eof();
    const auto text = [&](const char* field) { return any ? p.quUser->field(field).toString().trimmed() : QString(); };
    p.laName->setText(text("user_name"));
    p.laFirm->setText(text("dep_name"));
    p.laPos->setText(text("pos_name"));
    p.laDate->setText(any ? p.quUser->field("event_date").toDateTime().toString("dd.MM.yyyy hh:mm:ss") : QString());
    p.laCtrl->setText(text("ctrl_name"));
    p.laEvent->setText(text("event_name"));
    const int row = p.quUser->currentRow();
    p.btnOlder->setEnabled(any && row + 1 < p.quUser->rowCount());
    p.btnNewer->setEnabled(any && row > 0);
}

void TfmPass::StepPanel(int i, int step)
{
    dbkit::DataSet* ds = panels[i].quUser;
    if (!ds->isOpen())
        return;
    const int row = ds->currentRow() + step;
    if (row >= 0 && row < ds->rowCount())
        ds->setCurrentRow(row);
}

void TfmPass::setFonts(int nameSize, int otherSize)
{
    nameFont_ = std::max(1, nameSize);
    otherFont_ = std::max(1, otherSize);
    for (Panel& p : panels) {
        QFont f = p.laName->font();
        f.setPointSize(nameFont_);
        p.laName->setFont(f);
        p.laName->setMinimumHeight(nameFont_ + 10);
        for (QLabel* l : {p.laFirm, p.laPos, p.laDate, p.laCtrl, p.laEvent}) {
            QFont o = l->font();
            o.setPointSize(otherFont_);
            l->setFont(o);
            l->setMinimumHeight(otherFont_ + 10);
        }
    }
}

void TfmPass::LoadSettings()
{
    edNum->setText(DM->rzView.readString(kSection, "num", "4"));
    edNumChange();
    for (int i = 0; i < PanelCount; ++i)
        panels[i].stored = ParseDoorList(DM->rzView.readString(kSection, "p" + QString::number(i + 1)));
    setFonts(DM->rzView.readInteger(kSection, "fontn", 10), DM->rzView.readInteger(kSection, "font", 8));
}

void TfmPass::SaveSettings()
{
    DM->rzView.writeString(kSection, "num", edNum->text());
    for (int i = 0; i < PanelCount; ++i) {
        QStringList quoted;
        for (QTreeWidgetItem* n : panels[i].tvReaders->nodes(3))
            if (TCheckTree::isTicked(n))
                quoted << "'" + QString::number(TCheckTree::nodeId(n)) + "'";
        DM->rzView.writeString(kSection, "p" + QString::number(i + 1), quoted.join(","));
    }
    DM->rzView.writeInteger(kSection, "font", panels[0].laFirm->font().pointSize());
    DM->rzView.writeInteger(kSection, "fontn", panels[0].laName->font().pointSize());
}

QString EmptyPanelsText(const QList<int>& panelNumbers)
{
    if (panelNumbers.size() == 1)
        return QString("Не выбрано ни одной точки доступа для панели %1.").arg(panelNumbers.first());
    QStringList numbers;
    for (int n : panelNumbers)
        numbers << QString::number(n);
    return "Не выбрано ни одной точки доступа для панелей " + numbers.join(", ") + ".";
}

bool TfmPass::openPanel(int i)
{
    Panel& p = panels[i];
    QList<int> ids;
    for (QTreeWidgetItem* n : p.tvReaders->nodes(3))
        if (TCheckTree::isTicked(n))
            ids << int(TCheckTree::nodeId(n));
    if (ids.isEmpty())
        return false;
    const TPassQuery q = PassPanelQuery(ids);
    p.quUser->close();
    p.quUser->setSelectSql(q.sql);
    p.quUser->params() = q.params;
    p.quUser->open();
    p.readerIds = ids;
    p.opened = true;
    p.lastLogId = p.quUser->rowCount() > 0 ? p.quUser->value(0, "log_id").toLongLong() : 0;
    p.quUser->first();
    showRow(i);
    return true;
}

void TfmPass::OpenPanels()
{
    try {
        live_.restart();
        // Every panel with doors opens; those without are named together,
        // so that one apply tells the operator all that is left to tick.
        QList<int> empty;
        for (int i = 0; i < visible_; ++i)
            if (!openPanel(i))
                empty << i + 1;
        if (!empty.isEmpty())
            ShowMessage(EmptyPanelsText(empty), MessageKind::Warning);
    } catch (const dbkit::DbError& e) {
        ReportReadFailure(this, "Не удается прочитать проходы.", e.message());
    }
}

bool TfmPass::CheckPasses()
{
    if (std::none_of(std::begin(panels), std::end(panels), [](const Panel& p) { return p.opened; }))
        return false;
    bool changed = false;
    // Only what came since the last look is read, passes that committed
    // after newer ones included: the panels' reads stop there, also for a
    // door whose newest pass lies far back.
    // A pass below the oldest a full panel shows does not join it; below
    // the lowest of them, none.
    const auto lowest = [](const Panel& p) {
        return p.quUser->rowCount() >= kPassesKept ? p.quUser->value(kPassesKept - 1, "log_id").toLongLong() : 0;
    };
    const auto reads = [this](int i) {
        const Panel& p = panels[i];
        return i < visible_ && p.opened && p.quUser->isOpen();
    };
    qint64 floor = -1;
    for (int i = 0; i < PanelCount; ++i)
        if (reads(i))
            floor = floor < 0 ? lowest(panels[i]) : std::min(floor, lowest(panels[i]));
    const TLiveLook look = live_.look(std::max<qint64>(floor, 0));
    for (int i = PanelCount - 1; i >= 0 && look.come.any(); --i) {
        Panel& p = panels[i];
        if (!reads(i))
            continue;
        const TLiveKeys come = look.come.above(lowest(p));
        int n = 0;
        if (!come.runs.isEmpty()) {
            const TPassQuery q = PassPanelQuery(p.readerIds, &come);
            n += p.quUser->mergeRowsFrom(q.sql, q.params, "log_id");
        }
        if (come.hasSettled()) {
            const TPassQuery keys = PassSettledQuery(p.readerIds, come);
            dbkit::Query q(DM->IBDB, DM->trRead);
            q.setSql(keys.sql);
            q.params() = keys.params;
            TLiveKeys found;
            for (q.open(); !q.eof(); q.next())
                found.runs.prepend({q.value(0).toLongLong(), q.value(0).toLongLong()});
            q.close();
            if (found.any()) {
                const TPassQuery q = PassPanelQuery(p.readerIds, &found);
                n += p.quUser->mergeRowsFrom(q.sql, q.params, "log_id");
            }
        }
        if (n == 0)
            continue;
        p.quUser->dropRowsFrom(kPassesKept);
        p.quUser->first();
        showRow(i);
        // A late pass older than the one shown joins the steps back; the
        // panel changes when its newest pass does.
        const qint64 newest = p.quUser->value(0, "log_id").toLongLong();
        if (newest != p.lastLogId)
            changed = true;
        p.lastLogId = newest;
    }
    // Only once every panel has read: a read that failed is looked for
    // again by the next look.
    live_.take(look);
    if (changed && chbCover->isChecked()) {
        QWidget* top = window();
        if (top->isMinimized())
            top->showNormal();
        top->raise();
        top->activateWindow();
        // Inside the workstation the monitor is one frame among others:
        // raising the main window alone leaves it behind the frame in front.
        ShowAsMdiChild(this);
    }
    return changed;
}

void TfmPass::Button1Click()
{
    OpenPanels();
}

void TfmPass::BtnZoomInClick()
{
    setFonts(nameFont_ + 1, otherFont_ + 1);
}

void TfmPass::BtnZoomOutClick()
{
    setFonts(nameFont_ - 1, otherFont_ - 1);
}

void TfmPass::bbAccessClick()
{
    PopupUnder(PopupMenu1, bbAccess);
}

void TfmPass::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmPass::edNumChange()
{
    bool ok = false;
    const int n = edNum->text().trimmed().toInt(&ok);
    if (!ok || n < 1 || n > PanelCount)
        return;
    visible_ = n;
    for (int i = 0; i < PanelCount; ++i)
        panels[i].RzPageControl->setVisible(i < n);
}

void TfmPass::closeEvent(QCloseEvent* e)
{
    for (Panel& p : panels)
        p.quUser->close();
    SaveSettings();
    QWidget::closeEvent(e);
}

void ShowPassForm()
{
    if (!fmPass)
        fmPass = new TfmPass;
    ShowAsMdiChild(fmPass);
}

void RegisterPassWindow()
{
    RegisterWindow({WellKnownForms::Pass, "Проходы", "miPass", [] { ShowPassForm(); },
                    [] { return static_cast<QWidget*>(fmPass); }});
    // Passes and alarms: each panel takes in the new passes at its doors.
    RegisterEventHook(EvPass, WellKnownForms::Pass, [](const TDbEvent&) {
        if (fmPass)
            fmPass->CheckPasses();
    });
}
