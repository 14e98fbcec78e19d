#include "journalkit.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "Query.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Firebird takes at most 1,500 values in one "in" list.
constexpr int kInListChunk = 1000;

} // namespace

QString BindIdPlaces(dbkit::Params& p, const QString& prefix, const QList<int>& ids)
{
    QStringList places;
    for (int i = 0; i < ids.size(); ++i) {
        const QString name = prefix + QString::number(i);
        p.set(name, ids.at(i));
        places << ":" + name;
    }
    return places.join(",");
}

void AddIdInList(QString& q, dbkit::Params& p, const QString& column, const QString& prefix, const QList<int>& ids,
                 const QString& tail)
{
    if (ids.isEmpty())
        return;
    QStringList groups;
    for (qsizetype from = 0; from < ids.size(); from += kInListChunk) {
        QStringList places;
        for (qsizetype i = from; i < std::min(ids.size(), from + kInListChunk); ++i) {
            const QString name = prefix + QString::number(i);
            places << ":" + name;
            p.set(name, ids[i]);
        }
        groups << column + " in (" + places.join(",") + ")";
    }
    q += groups.size() == 1 ? " and " + groups.front() + tail : " and (" + groups.join(" or ") + ")" + tail;
}

QGroupBox* AddEventFilterPanel(QWidget* form, int height, QHBoxLayout*& row)
{
    auto* panel = new QGroupBox("Фильтр", form);
    panel->setObjectName("paFilter");
    panel->setFixedHeight(height);
    row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);
    return panel;
}

QGridLayout* AddPeriodGroup(QWidget* panel, QGroupBox*& period)
{
    period = new QGroupBox("Период", panel);
    period->setObjectName("gbPeriod");
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(4, 2, 4, 2);
    pg->setVerticalSpacing(2);
    return pg;
}

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime)
{
    bDate = new TDateField(parent);
    bDate->setObjectName("bDate");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
    bTime->setObjectName("bTime");
    eDate = new TDateField(parent);
    eDate->setObjectName("eDate");
    eTime = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
    eTime->setObjectName("eTime");
    if (narrow) {
        bTime->setMaximumWidth(70);
        eTime->setMaximumWidth(70);
        bDate->setMaximumWidth(110);
        eDate->setMaximumWidth(110);
    }
    grid->addWidget(new QLabel("с", parent), firstRow, 0);
    grid->addWidget(bDate, firstRow, 1);
    grid->addWidget(bTime, firstRow, 2);
    grid->addWidget(new QLabel("по", parent), firstRow + 1, 0);
    grid->addWidget(eDate, firstRow + 1, 1);
    grid->addWidget(eTime, firstRow + 1, 2);
}

void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork)
{
    chbLimit = new QCheckBox("Последние", panel);
    chbLimit->setObjectName("chbLimit");
    chbLimit->setChecked(true);
    edWork = new QSpinBox(panel);
    edWork->setObjectName("edWork");
    edWork->setRange(0, 1000000);
    edWork->setValue(count);
}

QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word)
{
    auto* last = new QHBoxLayout;
    last->addWidget(chbLimit);
    last->addWidget(edWork);
    last->addWidget(new QLabel(word, panel));
    return last;
}

void SetWholeDays(const TPeriodFields& fields, int daysBack)
{
    const QDate today = QDate::currentDate();
    fields.bDate->setDate(today.addDays(-daysBack));
    fields.eDate->setDate(today);
    fields.bTime->setTime(QTime(0, 0, 0));
    fields.eTime->setTime(QTime(23, 59, 59));
}

bool ReadPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, const QString& invalidText,
                MessageKind kind, bool ordered)
{
    const QDate bd = fields.bDate->date(), ed = fields.eDate->date();
    const QTime bt = fields.bTime->time(), et = fields.eTime->time();
    if (!bd.isValid() || !ed.isValid() || !bt.isValid() || !et.isValid()) {
        ShowMessage(invalidText, kind);
        return false;
    }
    begin = QDateTime(bd, bt);
    end = QDateTime(ed, et);
    if (ordered && begin >= end) {
        ShowMessage("Дата конца периода меньше даты начала. Уточните.", kind);
        return false;
    }
    return true;
}

void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params)
{
    ds->close();
    grid->measureTitles();
    ds->setSelectSql(select);
    ds->params() = params;
    ds->open();
}

int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql)
{
    return ds->canFetchMore() ? dbkit::selectValue(DM->IBDB, DM->trRead, sql.count, sql.params).toInt()
                              : ds->rowCount();
}

QGridLayout* AddCommandFilterColumns(QWidget* panel, QBoxLayout* row, TCheckTree*& tvOper, QCheckBox*& tickAll,
                                     TCheckTree*& tvCommands, QComboBox*& cbHost, QLineEdit*& edData)
{
    auto* opers = new QVBoxLayout;
    opers->addWidget(new QLabel("Операторы", panel));
    tvOper = new TCheckTree(panel);
    tvOper->setObjectName("tvOper");
    opers->addWidget(tvOper);
    row->addLayout(opers, 1);

    auto* cmds = new QVBoxLayout;
    auto* cmdHead = new QHBoxLayout;
    cmdHead->addWidget(new QLabel("Команды:", panel));
    tickAll = new QCheckBox("отметить/снять все", panel);
    tickAll->setObjectName("CheckBox2");
    cmdHead->addWidget(tickAll);
    cmds->addLayout(cmdHead);
    tvCommands = new TCheckTree(panel);
    tvCommands->setObjectName("tvCommands");
    cmds->addWidget(tvCommands);
    row->addLayout(cmds, 2);

    auto* right = new QGridLayout;
    right->addWidget(new QLabel("Хосты", panel), 0, 0);
    cbHost = new QComboBox(panel);
    cbHost->setObjectName("cbHost");
    right->addWidget(cbHost, 0, 1);
    right->addWidget(new QLabel("Данные:", panel), 1, 0);
    edData = new QLineEdit(panel);
    edData->setObjectName("edData");
    right->addWidget(edData, 1, 1);
    row->addLayout(right, 1);
    return right;
}

void ShowEventKindsOf(const TComboValues* group, TCheckTree* tree)
{
    const QString flag = group->currentValue();
    FillEventCodeTree(tree, flag.isEmpty() ? QChar(' ') : flag.at(0));
}

void ShowPeopleTree(TCheckTree* tree, bool all)
{
    FillUserTree(tree, 0, 0, false, all);
    if (all)
        tree->setAllTicked(true);
}

void SetupJournalGrid(DataGrid* grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    ApplySelectedCellColors(grid);
}

TEventTreeBoxes AddEventFilterTrees(QWidget* panel, QHBoxLayout* row, const TEventTrees& t)
{
    const auto treeBox = [&](const QString& title, const char* name, TCheckTree*& tree, QCheckBox*& all,
                             const char* allName) {
        auto* box = new QGroupBox(title, panel);
        box->setObjectName(name);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(2);
        tree = new TCheckTree(box);
        tree->setHeaderHidden(true);
        all = new QCheckBox("отметить/снять все", box);
        all->setObjectName(allName);
        row->addWidget(box, 1);
        return std::pair{box, v};
    };
    TEventTreeBoxes boxes;

    auto [users, uv] = treeBox("Пользователи", "gbUsers", t.tvUsers, t.CheckBox1, "CheckBox1");
    boxes.users = users;
    TCheckTree* tvUsers = t.tvUsers;
    tvUsers->setObjectName("tvUsers");
    t.CheckBox4 = new QCheckBox("по алф", users);
    t.CheckBox4->setObjectName("CheckBox4");
    uv->addWidget(tvUsers, 1);
    auto* ur = new QHBoxLayout;
    ur->addWidget(t.CheckBox4);
    ur->addWidget(t.CheckBox1);
    uv->addLayout(ur);
    QObject::connect(t.CheckBox1, &QCheckBox::clicked, panel, [tvUsers](bool on) { tvUsers->setAllTicked(on); });

    auto [kinds, kv] = treeBox("События", "gbEvents", t.tvEvent, t.CheckBox2, "CheckBox2");
    boxes.events = kinds;
    TCheckTree* tvEvent = t.tvEvent;
    tvEvent->setObjectName("tvEvent");
    t.cbUsersEvent = new TComboValues(kinds);
    t.cbUsersEvent->setObjectName("cbUsersEvent");
    t.cbUsersEvent->addValues({"Пользовательские", "Системные", "(все события)"}, {"Y", "N", " "});
    t.cbUsersEvent->setCurrentIndex(2);
    kv->addWidget(t.cbUsersEvent);
    kv->addWidget(tvEvent, 1);
    kv->addWidget(t.CheckBox2);
    QObject::connect(t.CheckBox2, &QCheckBox::clicked, panel, [tvEvent](bool on) { tvEvent->setAllTicked(on); });

    auto [devices, dv] = treeBox("Устройства", "gbReaders", t.tvReaders, t.CheckBox3, "CheckBox3");
    boxes.readers = devices;
    TCheckTree* tvReaders = t.tvReaders;
    tvReaders->setObjectName("tvReaders");
    t.chbAllCtrl = new QCheckBox("общие", devices);
    t.chbAllCtrl->setObjectName("chbAllCtrl");
    t.chbAllCtrl->setChecked(true);
    dv->addWidget(tvReaders, 1);
    auto* dr = new QHBoxLayout;
    dr->addWidget(t.chbAllCtrl);
    dr->addWidget(t.CheckBox3);
    dv->addLayout(dr);
    QObject::connect(t.CheckBox3, &QCheckBox::clicked, panel,
                     [tvReaders](bool on) { tvReaders->setAllTicked(on); });
    return boxes;
}

QList<int> TickedIds(TCheckTree* tree)
{
    QList<int> ids;
    for (QTreeWidgetItem* n : tree->nodes())
        if (TCheckTree::isTicked(n))
            ids << int(TCheckTree::nodeId(n));
    return ids;
}

void FillHostCombo(QComboBox* cbHost, const QString& hostsSql)
{
    cbHost->setEnabled(false);
    cbHost->clear();
    WalkQuery(DM->quTRead, hostsSql, {}, [cbHost](const dbkit::Query& q) { cbHost->addItem(q.value(0).toString()); });
    cbHost->setCurrentIndex(-1);
    cbHost->setEnabled(true);
}

QMenu* AddCommandRowMenu(QWidget* window, TFormActions* actions, DataGrid* grid, dbkit::DataSet* ds,
                         QAction*& miCancel, QAction*& miOneMore, const TCommandRowHandlers& handlers)
{
    auto* menu = new QMenu(window);
    menu->setObjectName("PopupMenu1");
    miCancel = actions->add("miCancel", "Отменить команду", TFuncFlag::Delete, handlers.cancel);
    miOneMore = actions->add("miOneMore", "Повторить команду", TFuncFlag::Exec, handlers.repeat);
    actions->setKey(miCancel, Qt::Key_Delete);
    menu->addAction(miCancel);
    menu->addAction(miOneMore);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, window, [menu, grid, handlers](const QPoint& pos) {
        handlers.update();
        menu->popup(grid->viewport()->mapToGlobal(pos));
    });
    QObject::connect(ds, &dbkit::DataSet::currentRowChanged, window, [handlers] { handlers.update(); });
    QObject::connect(ds, &dbkit::DataSet::reset, window, [handlers] { handlers.update(); });
    return menu;
}

bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button)
{
    // Asked of the panel itself, not of its window, so that the toggle also
    // holds while the window is not on screen.
    const bool show = panel->isHidden();
    panel->setVisible(show);
    panel->setFixedHeight(show ? height : 0);
    if (button)
        button->setChecked(show);
    return show;
}

void ToggleRuler(QWidget* ruler, QToolButton* button)
{
    ruler->setVisible(ruler->isHidden());
    button->setChecked(!ruler->isHidden());
}

void PopupUnder(QMenu* menu, QWidget* button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void ReportReadFailure(QWidget* window, const QString& headline, const QString& message)
{
    AddOperLog(olError, window->objectName() + " " + message, WorkstationName);
    ShowMessage(headline + "\n\n" + message, MessageKind::Error);
}

void ReportFetchFailures(dbkit::DataSet* ds, QWidget* window, const QString& headline)
{
    QObject::connect(ds, &dbkit::DataSet::fetchFailed, window, [window, headline](const QString& message) {
        ReportReadFailure(window, headline, message);
    });
}

std::unique_ptr<report::Report> GridListReport(const DataGrid* grid, const QString& summary)
{
    auto r = std::make_unique<report::Report>();
    report::Page& page = r->addPage("Page1");
    page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 40)
        .addMemo("meCapt")
        .at(0, 0, 700, 30)
        .withFont("Arial", 14, true);
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    QList<report::ListColumn> printed;
    for (const GridColumn& c : grid->designColumns())
        printed << report::ListColumn{c.fieldName, c.caption, c.width};
    report::addListColumns(head, data, printed);
    report::addListSummaryAndFooter(page, summary);
    return r;
}

std::unique_ptr<report::Report> EventListReport(const QList<report::ListColumn>& columns)
{
    auto r = std::make_unique<report::Report>();
    report::Page& page = r->addPage("Page1");
    page.leftMargin = 10;
    page.topMargin = 5;
    page.rightMargin = 5;
    page.bottomMargin = 10;
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, 700, 24).withFont("Arial", 12, true).withText("[Date] [Time] -  СОБЫТИЯ");
    report::Band& head = page.addBand(report::BandKind::ColumnHeader, "Header1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    report::addListColumns(head, data, columns);
    report::addListSummaryAndFooter(page, "Всего событий: [COUNT(MasterData1,0)]");
    return r;
}
