/*
 * Runs two list windows over the security section tables: one shows the sections with the loops of
 * the current one, the other chains sectors, the sections of the current sector and the loops of
 * the current section. When a data set reports a row change or a reset, a slot stores the new id,
 * updates the buttons and refills the loop list. Adding and editing go to the editor forms,
 * deleting to the write functions of sectionsave. Each window has a global pointer, filled by its
 * Show function and cleared by its destructor. The list SQL is built once, in the constructor,
 * from the operator's scope at that moment.
 */
#include "sections.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "Sql.h"
#include "client.h"
#include "commandqueue.h"
#include "ed_section.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "zonelist.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmSections* fmSections = nullptr;
TfmTSections* fmTSections = nullptr;

namespace {

const QString SectionGrid = QStringLiteral("gr_section");
const QString TSectionGrid = QStringLiteral("gr_tsection");

// "controller - loop" for each loop of the section, in the operator's scope.
void fillLoopList(QListWidget* list, int sectionId)
{
    // Clearing comes before the id check, so an id of 0 or below leaves an empty list instead of
    // the loops of the section shown before.
    list->clear();
    if (sectionId <= 0)
        return;
    // The list is disabled while rows are added. Both ways out enable it again; the catch branch
    // does so before passing the error on, otherwise one failed read would leave the list greyed
    // out.
    list->setEnabled(false);
    try {
        WalkQuery(DM->quTRead, SectionLoopListSql(sectionId, CurLevelReader, CurProfId), {},
                  [list](const dbkit::Query& q) {
                      // SectionLoopListSql sorts by ctrl_name, so lines that begin with the same
                      // controller name stand together.
                      list->addItem(q.value("ctrl_name").toString() + " - " + q.value("dev_name").toString());
                  });
    } catch (...) {
        list->setEnabled(true);
        throw;
    }
    list->setEnabled(true);
}

// "Удалить зону" of either window.
QString sectionDeleteQuestion(const QString& name)
{
    // The warning agrees with DeleteSection, which sets section_id of the section's loops to 0 and
    // keeps the loops. Both windows ask this same question.
    return "Удалить раздел " + Quoted(name) + "? Шлейфы раздела останутся без раздела.";
}

const QString SectionDeleteFailed = QStringLiteral("Не удается удалить раздел.");

QString sectionDeleteLog(int sectionId, const QString& name)
{
    return "Раздел " + Quoted(name) + " id=" + QString::number(sectionId) + " удален";
}

QToolBar* makeBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

QListWidget* makeLoopList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName("lbLoops");
    // The list only displays loops and no code here reads a selection from it, so its rows cannot
    // be selected.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// The sections window.

TfmSections::TfmSections(QWidget* parent)
    : TRefListForm({.formName = "fmSections",
                    .caption = "Разделы",
                    .key = "section_id",
                    .nameField = "section_name",
                    .selectSql = SectionListSql(CurLevelReader, CurProfId),
                    .sharedRead = true,
                    .gridSection = SectionGrid,
                    .add = [](int& id) { return ShowNewSectionForm(id); },
                    .edit = [](int id) { return id > 0 && ShowEdSectionForm(id); },
                    .deleteAsk = sectionDeleteQuestion,
                    .remove = [](int id) { DeleteSection(id); },
                    .deleteHeadline = SectionDeleteFailed,
                    .deleteLog = sectionDeleteLog},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = makeBar(this);
    beginButtons(bar, "Новая зона", "Удалить зону");
    endButtons(bar);
    lay->addWidget(bar);

    // quZone and grSections are second names for the base form's quExec and RzDBGrid1, so whatever
    // is set here changes the objects the base form works with.
    quZone->setObjectName("quZone");

    auto* split = new QSplitter(Qt::Vertical, this);
    grSections->setObjectName("grSections");
    grSections->setColumns({{"num", "Номер", 60},
                            {"section_name", "Раздел", 200},
                            {"tsection_name", "Сектор", 160},
                            {"notes", "Описание", 240}});
    split->addWidget(TitledPane(split, "Разделы", grSections));
    lbLoops = makeLoopList(split);
    split->addWidget(TitledPane(split, "Каналы в составе раздела", lbLoops));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    resize(720, 520);

    // lbLoops must exist before these connections, because currentChanged asks for its row count.
    // A reset is handled like a row move, so the id and the buttons are taken anew from the data
    // after it.
    ConnectGuarded(quZone, &dbkit::DataSet::currentRowChanged, this, &TfmSections::currentChanged);
    ConnectGuarded(quZone, &dbkit::DataSet::reset, this, &TfmSections::currentChanged);
    finishCreate();
}

TfmSections::~TfmSections()
{
    // The comparison leaves the global pointer alone when some other instance is destroyed.
    if (fmSections == this)
        fmSections = nullptr;
}

// Follows the current row, but queries the loops only if the id differs from the stored one or the
// list is empty: a reset that lands on the same section with five loops shown costs no query. A
// database error goes to the operation log and not to the caller, so moving through the rows goes
// on.
void TfmSections::currentChanged()
{
    const int id = quZone->currentValue("section_id").toInt();
    // An empty list counts as a move, so a read that failed before its first row is tried again at
    // the next signal. A section without loops is therefore queried at each signal too.
    const bool moved = id != SectionId || lbLoops->count() == 0;
    SectionId = id;
    EnableForRows(formActions, quZone);
    if (moved) {
        try {
            FillLoopList();
        } catch (const dbkit::DbError& err) {
            AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        }
    }
}

void TfmSections::FillLoopList() { fillLoopList(lbLoops, SectionId); }

void TfmSections::listOpened()
{
    // The list selects ids above 0 and having no row gives 0, so -1 differs from both and the
    // comparison in currentChanged succeeds even when the list reopens on the same section.
    SectionId = -1; // the loop list is read again
    currentChanged();
}

// Creates the window on the first call. OpenList runs on each call, so asking for a window that
// already exists opens its list again.
void ShowSectionsForm()
{
    if (!fmSections)
        fmSections = new TfmSections;
    fmSections->OpenList();
    ShowAsMdiChild(fmSections);
}

// ---------------------------------------------------------------------------
// The sectors window.

TfmTSections::TfmTSections(QWidget* parent)
    : TRefListForm({.formName = "fmTSections",
                    .caption = "Разделы",
                    .key = "tsection_id",
                    .nameField = "tsection_name",
                    .selectSql = TSectionListSql(CurLevelReader, CurProfId),
                    .gridSection = TSectionGrid,
                    .add = [](int& id) { return ShowNewTSectionForm(id); },
                    .edit = [](int id) { return id > 0 && ShowEdTSectionForm(id); },
                    // The question, the delete and the log tell how many
                    // sections go with the sector.
                    .deleteRefusal =
                        [this](int id) {
                            // The number is read once and kept, so the question, the delete and
                            // the log agree; this callback has to run before those three.
                            // DeleteTSection compares the number with the rows it really deletes.
                            sectorSections_ = TSectionSectionCount(id);
                            return QString();
                        },
                    .deleteAsk =
                        [this](const QString& name) {
                            // With 3 sections the text names the sector, adds "(3)" and warns
                            // about their loops; with 0 it asks about the sector alone.
                            return sectorSections_ ? "Удалить сектор " + Quoted(name) +
                                                         " вместе с входящими в него разделами (" +
                                                         QString::number(sectorSections_) +
                                                         ")? Шлейфы этих разделов останутся без раздела."
                                                   : "Удалить сектор " + Quoted(name) + "?";
                        },
                    .remove = [this](int id) { DeleteTSection(id, sectorSections_); },
                    .deleteHeadline = "Не удается удалить сектор.",
                    .deleteLog =
                        [this](int id, const QString& name) {
                            return "Сектор " + Quoted(name) + " id=" + QString::number(id) +
                                   " удален, удалено разделов: " + QString::number(sectorSections_);
                        }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = makeBar(this);
    // Insert and Delete go to the grid that has the focus (eventFilter).
    beginButtons(bar, "Новый сектор", "Удалить сектор", false);
    endButtons(bar);
    lay->addWidget(bar);

    auto* sectionBar = makeBar(this);
    sectionActions = new TFormActions(this, "fmSections");
    AddToolButtons(sectionBar, sectionActions,
                   {{"bbAddSection", "Новая зона", "list-add", TFuncFlag::Insert, [this] { bbAddSectionClick(); },
                     &bbAddSection},
                    {"bbEditSection", "Изменить", "document-edit", TFuncFlag::Update,
                     [this] { bbEditSectionClick(); }, &bbEditSection},
                    {"bbDelSection", "Удалить зону", "edit-delete", TFuncFlag::Delete, [this] { bbDelSectionClick(); },
                     &bbDelSection}});

    quTSections->setObjectName("quTSections");
    // This set reads in the window's own transaction and not in DM->trRead, which is why the
    // destructor has to delete it by hand.
    quSections = new dbkit::DataSet(DM->IBDB, *trRead, this);
    quSections->setObjectName("quSections");
    quSections->setSelectSql(TSectionSectionsSql(CurLevelReader, CurProfId));
    // The query selects by :mas_tsection_id, and this link supplies the value from the current
    // sector, so no slot here passes the sector's id on.
    quSections->setMaster(quTSections);

    auto* split = new QSplitter(Qt::Vertical, this);
    grTSections->setObjectName("grTSections");
    grTSections->setColumns({{"tsection_name", "Секторы", 240}, {"notes", "Описание", 300}});
    split->addWidget(TitledPane(split, "Секторы", grTSections));
    grSections = MakeListGrid(
        split, "grSections",
        {{"num", "Номер", 60}, {"section_name", "Раздел", 200}, {"notes", "Описание", 280}}, quSections);
    split->addWidget(TitledPane(split, "Разделы в составе сектора", grSections, sectionBar));
    lbLoops = makeLoopList(split);
    split->addWidget(TitledPane(split, "Каналы в составе раздела", lbLoops));
    lay->addWidget(split, 1);
    resize(680, 620);

    sectionActions->bindActivation(grSections, sectionActions->action("bbEditSection"));
    // Insert and Delete act on the grid that has the focus: a key meant for a
    // section must never delete its sector.
    grTSections->installEventFilter(this);
    grSections->installEventFilter(this);
    // The sector slot only stores the id and updates buttons. The loops are refilled by
    // sectionChanged, when the section set reports its own reset or row change.
    connect(quTSections, &dbkit::DataSet::currentRowChanged, this, &TfmTSections::tsectionChanged);
    connect(quTSections, &dbkit::DataSet::reset, this, &TfmTSections::tsectionChanged);
    ConnectGuarded(quSections, &dbkit::DataSet::currentRowChanged, this, &TfmTSections::sectionChanged);
    ConnectGuarded(quSections, &dbkit::DataSet::reset, this, &TfmTSections::sectionChanged);
    // The sectors' fitting starts afresh whenever a list of the window opens,
    // the sections of the next sector as well as the sectors themselves.
    connect(quSections, &dbkit::DataSet::reset, grTSections, &DataGrid::measureTitles);
    finishCreate();
}

TfmTSections::~TfmTSections()
{
    // The sections read in the window's transaction, which goes before the
    // widget's children: their grid goes first, then they.
    quSections->disconnect();
    // With its signals cut above, the set can no longer call sectionChanged on a window that is
    // being torn down.
    delete grSections;
    delete quSections;
    if (fmTSections == this)
        fmTSections = nullptr;
}

void TfmTSections::tsectionChanged()
{
    TSectionId = quTSections->currentValue("tsection_id").toInt();
    UpdateButtons();
}

// Unlike the sections window, this reads the loops on each call without comparing ids, so callers
// can use it to force a refresh. With no current section the id is 0 and the loop list is just
// emptied. A failed read is logged and does not reach the caller.
void TfmTSections::sectionChanged()
{
    SectionId = quSections->currentValue("section_id").toInt();
    UpdateButtons();
    try {
        FillLoopList();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmTSections::FillLoopList() { fillLoopList(lbLoops, SectionId); }

void TfmTSections::listOpened()
{
    // The sections follow the current sector from here on.
    if (!quSections->isOpen())
        quSections->open();
    // Both slots are called directly, so the ids, buttons and loops are right even if the section
    // set was already open and sent no signal.
    tsectionChanged();
    sectionChanged();
}

// Reads the sections of the current sector again and returns to the given one; 0 means there is
// none to look for. The result of locate is not checked: a section saved into another sector is
// not in this list, which then stands on some other row.
void TfmTSections::reopenSections(int locateId)
{
    quSections->close();
    quSections->open();
    if (locateId)
        quSections->locate("section_id", locateId);
    // An edit can change the loops while the section stays the same, so the loop list is refreshed
    // here and does not depend on a signal from locate.
    sectionChanged();
}

void TfmTSections::UpdateButtons()
{
    EnableForRows(formActions, quTSections);
    // A new section can go into any sector; editing and deleting need one to
    // stand on (never the placeholder 0).
    EnableForRows(sectionActions, quSections, {"bbEditSection", "bbDelSection"});
}

void TfmTSections::SetVisButtons()
{
    TRefListForm::SetVisButtons();
    sectionActions->apply();
    // Comes last, so that the state that depends on the rows is laid over what the two calls above
    // have set.
    UpdateButtons();
}

// Sends Insert and Delete to the action of the grid that received the key. Returning true ends the
// key's handling, so the grid does not act on it as well. Other keys leave the action null and go
// to the base class.
bool TfmTSections::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == grTSections || watched == grSections)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool sectors = watched == grTSections;
        QAction* a = nullptr;
        if (key == Qt::Key_Insert)
            a = sectors ? formActions->action("bbAdd") : sectionActions->action("bbAddSection");
        else if (key == Qt::Key_Delete)
            a = sectors ? formActions->action("bbDel") : sectionActions->action("bbDelSection");
        if (a) {
            a->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfmTSections::bbAddSectionClick()
{
    // The editor fills in the id of the section it created; when it returns false, the list stays
    // as it is.
    int id = 0;
    if (!ShowNewSectionForm(id))
        return;
    reopenSections(id);
    // The editor has told the new section's host; the host of the section
    // the list now stands on is told as well (the same queue row when both
    // are one host).
    const QString host =
        quSections->isOpen() && !quSections->eof() ? quSections->field("client_ip").toString() : QString();
    // The host is empty when the list has no row or its section is bound to no host; then there is
    // no server to tell. After a section was added to another sector, the row here is a different
    // section, possibly on a different host.
    if (!host.isEmpty())
        RunSave(this, [&] { ReloadHardwareServer(host); }, "Не удается поставить в очередь команду перезагрузки.");
}

void TfmTSections::bbEditSectionClick()
{
    // The id is tested here too and not left to the button state, because a double click or
    // another activation of the grid is bound to the same action.
    if (SectionId > 0 && ShowEdSectionForm(SectionId))
        reopenSections(SectionId);
}

void TfmTSections::bbDelSectionClick()
{
    if (SectionId <= 0)
        return;
    // The id and name are copied before the question is shown, so the section deleted and logged
    // is the one the operator was asked about, even if SectionId changes meanwhile.
    const int id = SectionId;
    const QString name = quSections->field("section_name").toString();
    if (!DeleteAsked(this, sectionDeleteQuestion(name), [id] { DeleteSection(id); }, SectionDeleteFailed,
                     sectionDeleteLog(id, name)))
        return;
    // The deleted section cannot be found again, so 0 leaves the list on the row where opening
    // puts it.
    reopenSections(0);
}

void TfmTSections::closeEvent(QCloseEvent* e)
{
    // The sections are closed before the base class handles the event; listOpened finds them
    // closed and opens them again.
    quSections->close();
    TRefListForm::closeEvent(e);
}

void ShowTSectionsForm()
{
    if (!fmTSections) {
        fmTSections = new TfmTSections;
        fmTSections->OpenList();
    }
    ShowAsMdiChild(fmTSections);
}
