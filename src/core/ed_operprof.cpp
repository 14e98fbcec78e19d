/*
 * Edits an operator profile: which functions it grants, and which people and readers it can see.
 * Function flags live in a data set with cached updates, while the two scopes are trees rebuilt
 * from the chosen level and the ticks stored for ProfId. The preparing methods set ProfId, the
 * levels and the editing operator's own flags first, because the trees and the flag rules read
 * them. A save collects the ticked nodes into plain values and hands them to SaveOperProfile with
 * a callback that applies the cached flags. Closing the dialog in any way passes through done(),
 * which drops pending changes and ends the reading transaction.
 */
#include "ed_operprof.h"

#include "ed_operprofsave.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "globalex.h"
#include "rights.h"
#include "saveruns.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>
#include <memory>

TfmEdoperProf* fmEdoperProf = nullptr;

// The position in this list also picks the column title in the constructor, so the two lists must
// keep the same order and length.
const QStringList TfmEdoperProf::FlagFields = OperFuncFlagFields();

namespace {

// A flag cell: a ticked box for 'Y', an empty one for anything else; the
// other fields as usual.
class FlagDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!TfmEdoperProf::FlagFields.contains(fieldOf(index))) {
            DataGridDelegate::paint(painter, option, index);
            return;
        }
        // The cell is first drawn without its text, which keeps the selection and background of an
        // ordinary cell, and the box is painted over it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled |
                    (index.data().toString() == QLatin1String("Y") ? QStyle::State_On : QStyle::State_Off);
        const QSize size = style->sizeFromContents(QStyle::CT_CheckBox, &box, {}, cell.widget)
                               .boundedTo(option.rect.size());
        // Centred by half its size: a 16 by 16 box starts 8 pixels left of and above the centre.
        // The size was cut to the cell beforehand, so a low row does not let it spill over.
        box.rect = QRect(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, cell.widget);
    }
};

// One level of a scope tree: the columns of the node's id and text.
struct TreeLevel {
    int idCol;
    int nameCol;
};

// Builds a tree of up to three levels from a select ordered by its levels'
// ids: a node starts whenever its id differs from the previous row's (or a
// node above it started); a row whose id of a level is null (a firm without
// departments) stops above that level. The last level's nodes are ticked by
// leafTicked. The node selected before is selected again.
void FillScopeTree(TCheckTree* tree, const QString& sql, const dbkit::Params& params,
                   const QList<TreeLevel>& levels, const std::function<bool(const dbkit::Query&)>& leafTicked)
{
    // Remembered as level and id, not as a pointer, because clear() destroys the items. Level -1
    // means nothing was selected.
    int selLevel = -1;
    qint64 selId = 0;
    if (QTreeWidgetItem* cur = tree->currentItem()) {
        selLevel = TCheckTree::nodeLevel(cur);
        selId = TCheckTree::nodeId(cur);
    }
    tree->clear();
    // New nodes stay outside the tree until the walk is complete, so the code here still owns them
    // if the query fails halfway.
    QList<QTreeWidgetItem*> tops;
    QList<QTreeWidgetItem*> path(levels.size(), nullptr);
    try {
        WalkQuery(DM->quTOuterRead, sql, params, [&](const dbkit::Query& q) {
            // Rows (1,10,100), (1,10,101), (1,11,null), (2,20,200) give: three nodes; then only
            // leaf 101; then firm 11 without a leaf; then three nodes again. The flag forces new
            // lower nodes under a new parent even when their ids repeat those of the previous row.
            bool started = false;
            for (int k = 0; k < levels.size(); ++k) {
                const QVariant id = q.value(levels[k].idCol);
                if (id.isNull())
                    break;
                if (started || !path[k] || TCheckTree::nodeId(path[k]) != id.toLongLong()) {
                    QTreeWidgetItem* node = TCheckTree::makeNode(q.value(levels[k].nameCol).toString(), id.toLongLong());
                    if (k == 0)
                        tops.append(node);
                    else
                        path[k - 1]->addChild(node);
                    // Ticks are set on the deepest level alone; a branch that ends earlier because
                    // of a null id gets none.
                    if (k == levels.size() - 1 && leafTicked(q))
                        node->setCheckState(0, Qt::Checked);
                    path[k] = node;
                    started = true;
                }
            }
        });
    } catch (...) {
        // Deleting a top node deletes its children too, so this frees all that was built. The tree
        // itself stays empty.
        qDeleteAll(tops);
        throw;
    }
    tree->addTopLevelItems(tops);
    if (selLevel >= 0)
        tree->selectNode(selLevel, selId);
}

// The tree nodes of a level that a scope row is written for.
QList<QTreeWidgetItem*> ChosenNodes(TCheckTree* tree, int level, bool partlyToo)
{
    QList<QTreeWidgetItem*> out;
    // With partlyToo a node counts as soon as something below it is ticked; without it the node
    // must be ticked in full.
    for (QTreeWidgetItem* n : tree->nodes(level))
        if (TCheckTree::isTicked(n) || (partlyToo && TCheckTree::isPartlyTicked(n)))
            out.append(n);
    return out;
}

// A node's id and its ancestors' ids, top first, padded with zeros to three.
QList<qint64> IdPath(const QTreeWidgetItem* node)
{
    QList<qint64> ids;
    // Walks up from the node and puts each id in front. Firm 10 in building 1 gives 1, 10, 0, and
    // building 1 alone gives 1, 0, 0, so the path has three places whatever the level.
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        ids.prepend(TCheckTree::nodeId(n));
    while (ids.size() < 3)
        ids.append(0);
    return ids;
}

} // namespace

bool MayManageProfiles()
{
    // Both of the current operator's scopes must be full; a limit on people or on readers alone is
    // enough to refuse.
    return CurLevelDep == "A" && CurLevelReader == "A";
}

TfmEdoperProf::TfmEdoperProf(QWidget* parent)
    : QDialog(parent), trFunc(DM->IBDB, dbkit::Transaction::ReadCommittedRead)
{
    setObjectName("fmEdoperProf");
    setWindowTitle("Привилегии операторов - редактирование");
    setModal(true);

    edName = new QLineEdit(this);
    edNotes = new QLineEdit(this);
    LimitToColumn(edName, "oper_profiles", "prof_name");
    LimitToColumn(edNotes, "oper_profiles", "notes");
    auto* objectPanel = new QGroupBox("Объект", this);
    auto* objectForm = new QFormLayout(objectPanel);
    objectForm->addRow("Наименование:", edName);
    objectForm->addRow("Описание:", edNotes);

    quFunc = new dbkit::DataSet(DM->IBDB, trFunc, this);
    quFunc->setSelectSql(OperFuncSelectSql());
    quFunc->setUpdateSql(OperFuncUpdateSql());
    quFunc->setInsertSql(OperFuncInsertSql());
    // Changes to flags stay in memory until applyUpdates in the save, so cancelling the dialog
    // leaves the table untouched. They are written through DM->trWrite, while trFunc serves the
    // reading.
    quFunc->setCachedUpdates(true);
    quFunc->setUpdateTransaction(&DM->trWrite);

    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->addColumn("func_name", "Функция", 220);
    const QStringList flagTitles = {"Ins", "Upd", "Del", "Prn", "Sav", "Brw", "Exc"};
    for (int i = 0; i < FlagFields.size(); ++i)
        RzDBGrid2->addColumn(FlagFields[i], flagTitles[i], 34);
    RzDBGrid2->setDataSet(quFunc);
    RzDBGrid2->setItemDelegate(new FlagDelegate(RzDBGrid2));

    auto* columnBoxes = new QHBoxLayout;
    columnBoxes->addStretch();
    // One box over the grid for each flag. It is a command for the whole column and does not
    // follow the cells: clicked, unlike toggled, comes from the user alone.
    for (int i = 0; i < FlagFields.size(); ++i) {
        auto* box = new QCheckBox(flagTitles[i], this);
        chbColumns.append(box);
        columnBoxes->addWidget(box);
        const QString field = FlagFields[i];
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) { SetFlagColumn(field, on); });
    }
    auto* funcPanel = new QGroupBox("Видимость функций", this);
    auto* funcLayout = new QVBoxLayout(funcPanel);
    funcLayout->addLayout(columnBoxes);
    funcLayout->addWidget(RzDBGrid2, 1);
    connect(RzDBGrid2, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const int col = index.column();
        // The view's row is translated to a row of the data set before use, as the two may differ.
        // Clicks on other columns, such as the function's name, change nothing.
        if (col < 0 || col >= RzDBGrid2->columnCount())
            return;
        const QString field = RzDBGrid2->column(col).fieldName;
        if (FlagFields.contains(field, Qt::CaseInsensitive))
            ToggleFlag(RzDBGrid2->dataSetRow(index.row()), field);
    });

    cbDep = new TComboValues(this);
    cbDep->setPlaceholderText("уровень доступа");
    const QStringList depNames = {"Полный", "Объект", "Фирма", "Подразделение"};
    // These letters are what LevelDep and the profile row hold, in the order of the names above.
    // ChosenScope and BuildUserTree look them up by position, from the widest level to the
    // narrowest.
    cbDep->addValues(depNames, {"A", "B", "F", "D"});
    tvUser = new TCheckTree(this);
    auto* depPanel = new QGroupBox("Видимость подразделений", this);
    auto* depLayout = new QVBoxLayout(depPanel);
    depLayout->addWidget(cbDep);
    depLayout->addWidget(tvUser, 1);

    cbRead = new TComboValues(this);
    cbRead->setPlaceholderText("уровень доступа");
    const QStringList readNames = {"Полный", "Объект", "Линия связи", "Контроллер"};
    cbRead->addValues(readNames, {"A", "B", "C", "R"});
    tvHard = new TCheckTree(this);
    auto* readPanel = new QGroupBox("Видимость считывателей", this);
    auto* readLayout = new QVBoxLayout(readPanel);
    readLayout->addWidget(cbRead);
    readLayout->addWidget(tvHard, 1);
    // The activated signal comes only from a user's choice. Selecting a value in PrepareEdit
    // therefore rebuilds no tree, and that method does it itself.
    ConnectGuarded(cbDep, &QComboBox::activated, this, &TfmEdoperProf::cbDepChange);
    ConnectGuarded(cbRead, &QComboBox::activated, this, &TfmEdoperProf::cbReadChange);

    bbSave = new QPushButton("Сохранить", this);
    bbClose = new QPushButton("Отмена", this);
    for (QPushButton* b : {bbSave, bbClose})
        b->setAutoDefault(false);
    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfmEdoperProf::bbSaveClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* e : {edName, edNotes})
        ConnectGuarded(e, &QLineEdit::returnPressed, this, &TfmEdoperProf::bbSaveClick);

    auto* scopes = new QHBoxLayout;
    scopes->addWidget(depPanel);
    scopes->addWidget(readPanel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbSave);
    buttons->addWidget(bbClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(objectPanel);
    main->addWidget(funcPanel, 2);
    main->addLayout(scopes, 2);
    main->addLayout(buttons);
    resize(760, 720);

    FormCreate();
}

TfmEdoperProf::~TfmEdoperProf()
{
    if (fmEdoperProf == this)
        fmEdoperProf = nullptr;
}

void TfmEdoperProf::FormCreate()
{
    ApplyTheme(this);
}

void TfmEdoperProf::ReadOwnFlags()
{
    // Read once per preparation and kept in memory, so that clicking through the flags needs no
    // query.
    OwnFlags = OperatorFlags(DM->trRead, CurOperId, FlagFields);
}

bool TfmEdoperProf::Holds(int row, const QString& field) const
{
    // The key joins function and flag, so holding "Upd" on one function says nothing about
    // another.
    return OwnFlags.contains(FlagKey(quFunc->value(row, "func_id").toLongLong(), field));
}

void TfmEdoperProf::OpenFunc(int profId)
{
    // The parameter applies to the next open, so the set is closed first; reopening replaces the
    // rows of the profile shown before.
    quFunc->close();
    quFunc->setParam("prof_id", profId);
    quFunc->open();
}

void TfmEdoperProf::PrepareNew()
{
    edName->clear();
    edNotes->clear();
    EditMode = false;
    ProfId = 0;
    ReadOwnFlags();
    // The set has to be open before rows can be appended. The functions themselves come from the
    // query below, not from a stored profile.
    OpenFunc(-1);
    WalkQuery(DM->quTRead, NewOperFuncSql(),
              {}, [this](const dbkit::Query& q) {
                  const int row = quFunc->appendRow();
                  quFunc->setValue(row, "func_id", q.value("func_id"));
                  quFunc->setValue(row, "func_name", q.value("func_name"));
                  // Zero holds the place until the save, whose callback puts the real profile id
                  // into every row.
                  quFunc->setValue(row, "prof_id", 0);
                  for (const QString& f : FlagFields)
                      quFunc->setValue(row, f, "N");
              });
    quFunc->first();
    // The combos show no choice, yet both levels already mean full access. A profile saved without
    // touching them gets "A" twice and no scope rows, since ChosenScope finds no tree level for
    // "A".
    LevelDep = LevelReader = "A";
    cbDep->setCurrentIndex(-1);
    cbRead->setCurrentIndex(-1);
    tvUser->clear();
    tvHard->clear();
}

void TfmEdoperProf::PrepareEdit(int profId)
{
    EditMode = true;
    ProfId = profId;
    ReadOwnFlags();
    WalkQuery(DM->quTRead, OperProfileSql(), dbkit::Params({{"prof_id", profId}}),
              [this, profId](const dbkit::Query& q) {
                  // The snapshot is passed to SaveOperProfile for an edit; it is taken from the
                  // same row that fills the fields, so both describe one state.
                  LoadedRow = dbkit::RowSnapshot::taken("oper_profiles", "prof_id", profId, q, OperProfileColumns);
                  edName->setText(q.value("prof_name").toString());
                  edNotes->setText(q.value("notes").toString());
                  // Trimmed because levels are compared with single letters, and a padded value
                  // would match no entry of the combo and no branch of the tree building.
                  LevelDep = q.value("level_dep").toString().trimmed();
                  LevelReader = q.value("level_reader").toString().trimmed();
              });
    if (!cbDep->selectValue(LevelDep))
        cbDep->setCurrentIndex(-1);
    if (!cbRead->selectValue(LevelReader))
        cbRead->setCurrentIndex(-1);
    // Both trees read ProfId and the levels set above, so they cannot be built earlier.
    BuildUserTree();
    BuildHardTree();
    OpenFunc(profId);
}

void TfmEdoperProf::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TfmEdoperProf::FormActivate()
{
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdoperProf::ToggleFlag(int row, const QString& field)
{
    // A click can map to no row of the set, so the range is tested before the value is read.
    if (row < 0 || row >= quFunc->rowCount())
        return;
    const bool granted = quFunc->value(row, field).toString() == QLatin1String("Y");
    // Withdrawing a flag is open to anyone in this editor; granting it needs the same flag in the
    // operator's own rights.
    if (!granted && !ActionGranted(Holds(row, field)))
        return;
    quFunc->setValue(row, field, granted ? "N" : "Y");
}

void TfmEdoperProf::SetFlagColumn(const QString& field, bool granted)
{
    // Rows he may not grant are passed over silently. If he holds a flag on two of three
    // functions, ticking sets those two to "Y" and unticking sets all three to "N".
    for (int row = 0; row < quFunc->rowCount(); ++row)
        if (!granted || Holds(row, field))
            quFunc->setValue(row, field, granted ? "Y" : "N");
}

void TfmEdoperProf::cbDepChange()
{
    // The rebuilt tree takes its ticks from the stored profile, so ticks made at the previous
    // level and not saved are gone, even after switching back.
    LevelDep = cbDep->currentValue();
    BuildUserTree();
}

void TfmEdoperProf::cbReadChange()
{
    LevelReader = cbRead->currentValue();
    BuildHardTree();
}

void TfmEdoperProf::BuildUserTree()
{
    // The editing operator offers only the people he sees himself.
    const QString sql = PeopleScopeSql(LevelDep, CurLevelDep);
    // Leaves before the level is used as an index; for a level outside the list below, last would
    // be -1.
    if (sql.isEmpty()) {
        tvUser->clear();
        return;
    }
    const QStringList columns = {"build_id", "firm_id", "dep_id"};
    const int last = QStringList{"B", "F", "D"}.indexOf(LevelDep);
    QList<TreeLevel> levels;
    // The select gives an id and a name for each level, side by side: level 1 uses columns 2 and
    // 3. For "F" last is 1, so buildings and firms are shown and a firm is ticked by the id in
    // column 2.
    for (int k = 0; k <= last; ++k)
        levels.append({2 * k, 2 * k + 1});
    const QSet<qint64> ticked = ScopeIds("oper_dep", columns[last], ProfId);
    FillScopeTree(tvUser, sql, dbkit::Params({{"cur_prof", CurProfId}}), levels,
                  [&](const dbkit::Query& q) { return ticked.contains(q.value(2 * last).toLongLong()); });
}

void TfmEdoperProf::BuildHardTree()
{
    // Buildings and lines only as far as the editing operator sees them;
    // controllers are all offered.
    const QString sql = HardwareScopeSql(LevelReader, CurLevelReader);
    if (LevelReader == "B") {
        const QSet<qint64> ticked = ScopeIds("oper_readers", "build_id", ProfId);
        FillScopeTree(tvHard, sql, dbkit::Params({{"cur_prof", CurProfId}}), {{0, 1}},
                      [&](const dbkit::Query& q) { return ticked.contains(q.value(0).toLongLong()); });
    } else if (LevelReader == "C") {
        const QSet<qint64> ticked = ScopeIds("oper_readers", "client_id", ProfId);
        FillScopeTree(tvHard, sql, dbkit::Params({{"cur_prof", CurProfId}}), {{0, 3}, {1, 2}},
                      [&](const dbkit::Query& q) { return ticked.contains(q.value(1).toLongLong()); });
    } else if (LevelReader == "R") {
        // This select takes the edited profile, not the operator's own, and brings the tick with
        // it: column 6 above zero ticks the controller, so no separate set of ids is read.
        FillScopeTree(tvHard, sql, dbkit::Params({{"prof_id", ProfId}}), {{0, 1}, {2, 3}, {4, 5}},
                      [](const dbkit::Query& q) { return q.value(6).toInt() > 0; });
    } else {
        tvHard->clear();
    }
}

TScopeRows TfmEdoperProf::ChosenScope(TCheckTree* tree, const QStringList& levels, const QString& level) const
{
    // A middle level counts when partly ticked too, the last level only when
    // ticked.
    TScopeRows rows;
    // Also the depth of the tree nodes to collect: "D" gives 2. Full access is not in the list and
    // gives -1, which leaves the paths empty.
    rows.level = levels.indexOf(level);
    if (rows.level >= 0)
        for (const QTreeWidgetItem* n : ChosenNodes(tree, rows.level, rows.level < 2))
            rows.paths.append(IdPath(n));
    return rows;
}

void TfmEdoperProf::bbSaveClick()
{
    // The right is read again now: one withdrawn while the editor was open
    // writes nothing.
    const TFuncRights rights = ReadFormRights("fmOperProf");
    // An edit needs the right to update and a new profile the right to insert, both on top of full
    // access to people and readers.
    if (!ActionGranted(MayManageProfiles() && (EditMode ? rights.Update() : rights.Insert())))
        return;
    const QString name = edName->text();
    if (name.isEmpty()) {
        ShowMessage("Не указано наименование профиля", MessageKind::Warning);
        edName->setFocus();
        return;
    }
    TOperProfValues values;
    values.name = name;
    values.notes = edNotes->text();
    values.levelDep = LevelDep;
    values.levelReader = LevelReader;
    // The ticks are copied to plain values before the save begins, so the saving code does not
    // depend on the widgets.
    values.people = ChosenScope(tvUser, {"B", "F", "D"}, LevelDep);
    values.hardware = ChosenScope(tvHard, {"B", "C", "R"}, LevelReader);
    int id = ProfId;
    const bool saved = RunRowSave(this, [&] {
        // The callback receives the profile's id. New rows get it before they are applied, since
        // until then they carry 0; rows of an edited profile already have it.
        id = SaveOperProfile(ProfId, values, EditMode ? &LoadedRow : nullptr, [this](int newId) {
            if (!EditMode)
                for (int row = 0; row < quFunc->rowCount(); ++row)
                    quFunc->setValue(row, "prof_id", newId);
            quFunc->applyUpdates();
        });
        // Called after SaveOperProfile has returned. Until then the cached changes can still be
        // cancelled if the save fails.
        quFunc->commitUpdates();
    }, QStringLiteral("Изменения не сохранены."), [this] {
        // Cached changes are dropped before PrepareEdit, which closes and reopens the set with the
        // stored flags.
        quFunc->cancelUpdates();
        PrepareEdit(ProfId);
    });
    if (!saved)
        return;
    // Taken over only after success, because runOperProfEditor passes it on to the caller.
    ProfId = id;
    if (EditMode)
        AddOperLog(olChanged, "Изменение профиля оператора " + Quoted(name), WorkstationName);
    else
        AddOperLog(olAdded, "Добавление профиля оператора " + Quoted(name), WorkstationName);
    Saved = true;
    accept();
}

void TfmEdoperProf::done(int r)
{
    // Whatever was not saved is dropped with the form.
    if (quFunc->hasPendingUpdates())
        quFunc->cancelUpdates();
    // The set is closed before the transaction it reads in is committed.
    quFunc->close();
    trFunc.commit();
    tvUser->clear();
    tvHard->clear();
    cbDep->setCurrentIndex(-1);
    cbRead->setCurrentIndex(-1);
    QDialog::done(r);
}

namespace {

bool runOperProfEditor(const std::function<void(TfmEdoperProf*)>& prepare, int* newId)
{
    auto form = std::make_unique<TfmEdoperProf>(QApplication::activeWindow());
    fmEdoperProf = form.get();
    prepare(form.get());
    RunModal(form.get());
    // The caller's variable is written only after a save, so a cancelled dialog leaves its old
    // value.
    if (newId && form->Saved)
        *newId = form->ProfId;
    return form->Saved;
}

} // namespace

bool ShowNewOperProfForm(int& profId)
{
    // A new profile's id goes back through profId, so the calling list can find the added row.
    return runOperProfEditor([](TfmEdoperProf* f) { f->PrepareNew(); }, &profId);
}

bool ShowEdOperProfForm(int profId)
{
    // The administrator's profile is not edited here.
    if (profId <= 1)
        return false;
    return runOperProfEditor([profId](TfmEdoperProf* f) { f->PrepareEdit(profId); }, nullptr);
}
