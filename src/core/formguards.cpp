/*
 * Ties a window's actions to rights, runs database work so that its failures are reported, and
 * keeps typed text within what a column can hold. However an action is started, it ends in one
 * triggered handler, which checks the right, unless the action is free, before the work runs.
 * Saves and deletes turn a database error into a message and a false result. Field limits come
 * from ColumnLength, which caches a table's text columns, while a key filter and a change handler
 * clean what the operator enters. Actions are added and bound to buttons first; apply() then shows
 * or hides them.
 */
#include "formguards.h"

#include "fmDM.h"
#include "operlog.h"
#include "session.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Sql.h"
#include "RowSnapshot.h"
#include "Icons.h"
#include "MessageBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QTextLayout>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

TFormActions::TFormActions(QWidget* form, const QString& formName) : QObject(form), form_(form), formName_(formName)
{
}

QAction* TFormActions::make(const QString& name, const QString& text, Entry entry, Handler handler)
{
    auto* action = new QAction(text, form_);
    action->setObjectName(name);
    entry.action = action;
    entries_.push_back(std::move(entry));
    // The lambda keeps the action and looks its entry up at every trigger, because a pointer into
    // entries_ would dangle once a later add makes the vector grow. The null argument makes
    // grantedBy read the flags anew.
    connect(action, &QAction::triggered, this, [this, action, handler = std::move(handler)] {
        const Entry* e = find(action);
        if (e && !e->free && !ActionGranted(grantedBy(*e, nullptr)))
            return;
        handler();
    });
    return action;
}

QAction* TFormActions::add(const QString& name, const QString& text, TFuncFlag flag, Handler handler)
{
    return make(name, text, {nullptr, false, true, flag, {}}, std::move(handler));
}

QAction* TFormActions::add(const QString& name, const QString& text, Granted granted, Handler handler)
{
    // The condition alone decides here: byFlag is false, so Insert merely fills the field and
    // neither grantedBy nor flagOf consults it.
    return make(name, text, {nullptr, false, false, TFuncFlag::Insert, std::move(granted)}, std::move(handler));
}

QAction* TFormActions::add(const QString& name, const QString& text, TFuncFlag flag, Granted also, Handler handler)
{
    return make(name, text, {nullptr, false, true, flag, std::move(also)}, std::move(handler));
}

QAction* TFormActions::addFree(const QString& name, const QString& text, Handler handler)
{
    return make(name, text, {nullptr, true, false, TFuncFlag::Insert, {}}, std::move(handler));
}

void TFormActions::setKey(QAction* action, const QKeySequence& key)
{
    // Not the action's shortcut: a hidden action's key would fall silent,
    // while the operator pressing it should hear why nothing happens. A key
    // that no child takes for itself (a text field keeps Delete) reaches the
    // form, which starts the action.
    if (keys_.isEmpty())
        form_->installEventFilter(this);
    // The first key of the sequence is kept, with its modifiers, as one number; eventFilter builds
    // the same number from the key press. Binding a key again replaces its earlier action.
    keys_.insert(key[0].toCombined(), action);
}

// Serves both the form and the bound views. Enter is first looked up for the view that received
// it; keys from setKey count only once the press has reached the form itself, so a child that
// accepts a key keeps it.
bool TFormActions::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, e);
    const auto* k = static_cast<QKeyEvent*>(e);
    QAction* action = nullptr;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        action = activations_.value(watched);
    if (!action && watched == form_)
        action = keys_.value(k->keyCombination().toCombined());
    if (!action)
        return QObject::eventFilter(watched, e);
    // A disabled action ignores trigger(), yet the key is still taken here and goes no further.
    action->trigger();
    return true;
}

void TFormActions::bindActivation(QAbstractItemView* view, QAction* action)
{
    connect(view, &QAbstractItemView::doubleClicked, action, [action] { action->trigger(); });
    // Enter in the view starts the action too; the view itself would only
    // move on.
    activations_.insert(view, action);
    view->installEventFilter(this);
}

void TFormActions::bindEmptyList(DataGrid* grid, QAction* action, Granted when)
{
    // Emptiness is tested at the click, not at the binding, so the link stays right while the grid
    // fills and empties. The extra condition is asked last.
    connect(grid, &DataGrid::blankDoubleClicked, action, [grid, action, when = std::move(when)] {
        if (grid->model() && grid->model()->rowCount() == 0 && (!when || when()))
            action->trigger();
    });
}

void TFormActions::bindButton(QAbstractButton* button, QAction* action)
{
    // The button copies the action's state when the action changes, not at the binding, so bind it
    // before apply() or EnableForRows alters that state.
    const auto follow = [button, action] {
        button->setVisible(action->isVisible());
        button->setEnabled(action->isEnabled());
    };
    connect(action, &QAction::changed, button, follow);
    connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    if (button->icon().isNull() && !action->icon().isNull())
        button->setIcon(action->icon());
}

// The result points into entries_ and holds good until the next add. An action not made by this
// object gives null, which granted() and isFree() answer with false.
const TFormActions::Entry* TFormActions::find(QAction* action) const
{
    for (const Entry& e : entries_)
        if (e.action == action)
            return &e;
    return nullptr;
}

// With rights given, as by apply(), the flag comes from that one reading; null reads the database
// for this call. The entry's own condition is asked only after the flag is granted. An entry with
// neither flag nor condition is refused.
bool TFormActions::grantedBy(const Entry& e, const TFuncRights* rights) const
{
    if (e.free)
        return true;
    if (!e.byFlag)
        return e.custom && e.custom();
    const bool flag = rights ? FlagGranted(*rights, e.flag) : FlagGranted(ReadFormRights(formName_), e.flag);
    return flag && (!e.custom || e.custom());
}

QAction* TFormActions::action(const QString& name) const
{
    for (const Entry& e : entries_)
        if (e.action->objectName() == name)
            return e.action;
    return nullptr;
}

bool TFormActions::granted(QAction* action) const
{
    const Entry* e = find(action);
    return e && grantedBy(*e, nullptr);
}

QList<QAction*> TFormActions::actions() const
{
    QList<QAction*> all;
    for (const Entry& e : entries_)
        all << e.action;
    return all;
}

std::optional<TFuncFlag> TFormActions::flagOf(QAction* action) const
{
    const Entry* e = find(action);
    if (!e || !e->byFlag)
        return std::nullopt;
    return e->flag;
}

bool TFormActions::isFree(QAction* action) const
{
    const Entry* e = find(action);
    return e && e->free;
}

TFuncRights TFormActions::apply()
{
    // One reading serves the whole pass. Free actions are passed over, so a window that hides one
    // itself does not see it shown again here.
    const TFuncRights rights = ReadFormRights(formName_);
    for (const Entry& e : entries_)
        if (!e.free)
            e.action->setVisible(grantedBy(e, &rights));
    return rights;
}

void SetListButtonIcons(std::initializer_list<std::pair<QAbstractButton*, const char*>> icons)
{
    for (const auto& [button, name] : icons)
        button->setIcon(ThemeIcon(QString::fromLatin1(name)));
}

QToolButton* AddActionButton(QToolBar* bar, QAction* action, const QString& iconName)
{
    action->setIcon(ThemeIcon(iconName));
    bar->addAction(action);
    // The toolbar makes the button when the action is added, so it can be looked up only
    // afterwards. The result is null if the toolbar's widget is not a QToolButton.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    if (button)
        button->setObjectName(action->objectName());
    return button;
}

void AddToolButtons(QToolBar* bar, TFormActions* actions, std::initializer_list<TToolButtonDef> buttons)
{
    for (const TToolButtonDef& b : buttons) {
        const QString name = QString::fromLatin1(b.name), text = QString::fromUtf8(b.text);
        // A definition without a flag becomes a free action. The new button is written through
        // b.button, which must therefore point to a variable of the caller.
        QAction* a = b.flag ? actions->add(name, text, *b.flag, b.handler) : actions->addFree(name, text, b.handler);
        *b.button = AddActionButton(bar, a, QString::fromLatin1(b.icon));
        if (b.key != Qt::Key_unknown)
            actions->setKey(a, b.key);
    }
}

const QString SaveFailedHeadline = QStringLiteral("Изменения не сохранены.");

void EnableForRows(TFormActions* actions, const dbkit::DataSet* list, std::initializer_list<const char*> names)
{
    // A closed list counts as empty and is not asked for its rows. The state is that of the
    // moment, so call this again after the list opens, closes or changes its row count. The named
    // actions must have been added before.
    const bool rows = list->isOpen() && list->rowCount() > 0;
    for (const char* name : names)
        actions->action(name)->setEnabled(rows);
}

// A database error goes to the log without a message box, unlike in RunGuarded, and the caller is
// not told of it. Other exceptions pass through.
void RunActivation(QObject* form, const std::function<void()>& work)
{
    try {
        work();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, form->objectName() + " " + err.message(), WorkstationName);
    }
}


bool RunSave(QObject* form, const std::function<void()>& work, const QString& headline)
{
    const std::optional<TSaveFailure> failure = TrySave(form, work);
    if (!failure)
        return true;
    ShowMessage(headline + "\n\n" + failure->text, MessageKind::Error);
    return false;
}

// True means the save itself went through. When the failure is marked rowChanged and a reload is
// given, the operator may have the record read again; the result stays false even if that
// succeeds, because the entered data was not saved.
bool RunRowSave(QObject* form, const std::function<void()>& work, const QString& headline,
                const std::function<void()>& reload)
{
    const std::optional<TSaveFailure> failure = TrySave(form, work);
    if (!failure)
        return true;
    if (!failure->rowChanged || !reload) {
        ShowMessage(headline + "\n\n" + failure->text, MessageKind::Error);
        return false;
    }
    if (AskYesNo(headline + "\n\n" + failure->text + "\n\n" + RowReloadQuestion))
        RunGuarded(form, reload, QStringLiteral("Не удается перечитать запись."));
    return false;
}

// Only DbError becomes a log entry, a message and false; another exception leaves the function.
bool RunGuarded(QObject* form, const std::function<void()>& work, const QString& headline)
{
    try {
        work();
        return true;
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, form->objectName() + " " + e.message(), WorkstationName);
        ShowMessage(headline + "\n\n" + DbErrorText(e), MessageKind::Error);
        return false;
    }
}

bool AskDelete(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
               const QString& headline)
{
    // The effects are read before the question, so the operator answers knowing them. If the
    // reading fails, its error is shown and the result is false without a question.
    QString told;
    if (!RunGuarded(form, [&] { told = DeleteEffectsText(id, effects); }, headline))
        return false;
    return AskYesNo(told.isEmpty() ? question : question + "\n\n" + told);
}

bool DeleteAsked(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
                 const std::function<void()>& del, const QString& headline, const QString& logText)
{
    if (!AskDelete(form, question, id, effects, headline))
        return false;
    if (!RunSave(form, del, headline))
        return false;
    // Logged last, so that a delete refused by the operator or failed in the database leaves no
    // entry saying it was done.
    AddOperLog(olDeleted, logText, WorkstationName);
    return true;
}

bool DeleteAsked(QObject* form, const QString& question, const std::function<void()>& del,
                 const QString& headline, const QString& logText)
{
    return DeleteAsked(form, question, 0, {}, del, headline, logText);
}

bool DeleteUnlessRefused(QObject* form, const std::function<QString()>& refusal, const QString& question,
                         const std::function<void()>& del, const QString& headline, const QString& logText,
                         int id, const TDeleteEffects& effects)
{
    // The refusal is worked out before anything is asked. A text is shown as the reason and ends
    // the run; an empty one lets the question follow. A database error on the way also stops the
    // delete.
    QString why;
    if (!RunGuarded(form, [&] { why = refusal(); }, headline))
        return false;
    if (!why.isEmpty()) {
        ShowMessage(why, MessageKind::Warning);
        return false;
    }
    return DeleteAsked(form, question, id, effects, del, headline, logText);
}

bool RequireText(QLineEdit* edit, const QString& message)
{
    if (!edit->text().isEmpty())
        return true;
    QString logged = message;
    // The message follows a colon in the log, hence the small first letter; the test keeps an
    // empty message from being indexed.
    if (!logged.isEmpty())
        logged[0] = logged[0].toLower();
    AddOperLog(olOperError, "Ввод параметров: " + logged, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    edit->setFocus();
    return false;
}

QHBoxLayout* SaveCancelButtons(QDialog* dialog, QPushButton** save, QPushButton** cancel,
                               const std::function<void()>& onSave)
{
    *save = new QPushButton(ThemeIcon("document-save"), QStringLiteral("Сохранить"), dialog);
    (*save)->setObjectName("bbSave");
    *cancel = new QPushButton(ThemeIcon("dialog-cancel"), QStringLiteral("Отмена"), dialog);
    (*cancel)->setObjectName("bbCancel");
    // With auto-default on, Enter in a field could also press one of these buttons.
    // BuildTextFieldsEditor already calls onSave on returnPressed, so one Enter could then save
    // twice.
    for (QPushButton* b : {*save, *cancel})
        b->setAutoDefault(false);
    QObject::connect(*save, &QPushButton::clicked, dialog, [onSave] { onSave(); });
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*save);
    row->addWidget(*cancel);
    return row;
}

void BuildTextFieldsEditor(QDialog* dialog, const QString& boxTitle, const QString& table,
                           const std::vector<TTextFieldDef>& fields, QPushButton** save, QPushButton** cancel,
                           const std::function<void()>& onSave)
{
    auto* lay = new QVBoxLayout(dialog);
    auto* box = new QGroupBox(boxTitle, dialog);
    auto* form = new QFormLayout(box);
    for (const TTextFieldDef& f : fields) {
        auto* edit = new QLineEdit(box);
        edit->setObjectName(f.objectName);
        LimitToColumn(edit, table, f.column);
        form->addRow(f.caption, edit);
        QObject::connect(edit, &QLineEdit::returnPressed, dialog, [onSave] { onSave(); });
        *f.edit = edit;
    }
    lay->addWidget(box);
    lay->addLayout(SaveCancelButtons(dialog, save, cancel, onSave));
}

// Gives a text column's length in characters, or 0 where none is known: no connection, an unknown
// name, a column of another type. Names are compared in upper case, as Firebird keeps unquoted
// ones. A cached table is not read again while the program runs, so a column changed meanwhile
// keeps its old length here.
int ColumnLength(const QString& table, const QString& column)
{
    static QHash<QString, QHash<QString, int>> cache;
    const QString t = table.toUpper();
    auto it = cache.find(t);
    if (it == cache.end()) {
        QHash<QString, int> lengths;
        if (DM && DM->IBDB.isConnected()) {
            dbkit::Query q(DM->IBDB, DM->trRead);
            // Firebird pads system names with spaces; without the trim the lookup by column name
            // would miss.
            q.setSql("select trim(rf.rdb$field_name), f.rdb$character_length, f.rdb$field_type "
                     "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                     "where rf.rdb$relation_name = :t");
            q.setParam("t", t);
            for (q.open(); !q.eof(); q.next()) {
                const int type = q.value(2).toInt();
                // 14 char, 37 varchar
                if (type == 14 || type == 37)
                    lengths.insert(q.value(0).toString().toUpper(), q.value(1).toInt());
            }
            q.close();
        }
        if (lengths.isEmpty())
            return 0; // not cached: the next window asks again once connected
        it = cache.insert(t, lengths);
    }
    return it->value(column.toUpper(), 0);
}

namespace {

// A character above U+FFFF takes two QChars, so the size may be 2; the cursor arithmetic in
// withoutUnstorable counts on it.
QString charOf(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Whether the message box can show the character: a printing one that the
// box's font, or a font it falls back on, has a glyph for.
bool drawable(char32_t c)
{
    if (!QChar::isPrint(c) || QChar::isMark(c))
        return false;
    // Laying the character out, rather than asking one font, brings in Qt's fallback fonts. Glyph
    // 0 is a font's sign for a missing character.
    QTextLayout layout(charOf(c), QApplication::font("QMessageBox"));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return !runs.isEmpty();
}

QString normalized(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// text without the characters the database cannot hold; `cursor` (a
// position in text) moves back by what was taken out before it.
QString withoutUnstorable(const QString& text, int& cursor)
{
    // Positions count QChars, as Qt's cursors do. Say X cannot be stored: in aXb with the cursor
    // at 2, X starts at 1, before the cursor, so the result is ab with the cursor at 1.
    QString kept;
    int at = 0, newCursor = cursor;
    for (const char32_t c : text.toUcs4()) {
        const QString ch = charOf(c);
        if (Sql::unstorable(ch).isEmpty())
            kept += ch;
        else if (at < cursor)
            newCursor -= int(ch.size());
        at += int(ch.size());
    }
    cursor = qMax(0, newCursor);
    return kept;
}

// The text typed is judged as it would be stored: composed (NFC), so that a
// letter typed as its base and a combining mark is the letter. `cursor`
// follows.
QString composed(const QString& text, int& cursor)
{
    const QString out = normalized(text);
    // The cursor becomes the composed length of the text before it: и and a combining breve,
    // cursor 2, turn into the single letter й, cursor 1.
    if (out.size() != text.size())
        cursor = int(normalized(text.left(cursor)).size());
    return out;
}

// A field's text and selection, as a key in it would meet them.
struct TFieldState {
    QString text;
    int selStart = 0;
    int selEnd = 0;
};

// A field that is not a QLineEdit is taken for a QPlainTextEdit without a check, so pass no other
// kind. Without a selection, both ends are the cursor's position.
TFieldState stateOf(QObject* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        return {edit->text(), start, start + int(edit->selectedText().size())};
    }
    const QTextCursor c = static_cast<QPlainTextEdit*>(field)->textCursor();
    return {static_cast<QPlainTextEdit*>(field)->toPlainText(), c.selectionStart(), c.selectionEnd()};
}

// Refuses a key or an input method's text that would bring only characters
// the database cannot hold, before the field takes it: the field keeps its
// text, its cursor and its selection (taking the characters out afterwards
// would have lost what they were typed over). What else is typed, pasted or
// dropped is cleaned when the text has changed.
class TStorableKeys : public QObject {
public:
    explicit TStorableKeys(QObject* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        QString typed;
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // A paste key brings the clipboard's text, not its own, so that is what gets judged.
            // An input method's text counts once it is committed.
            typed = k->matches(QKeySequence::Paste) && QGuiApplication::clipboard()
                        ? QGuiApplication::clipboard()->text()
                        : k->text();
        } else if (e->type() == QEvent::InputMethod) {
            typed = static_cast<QInputMethodEvent*>(e)->commitString();
        }
        if (typed.isEmpty() || Sql::unstorable(typed).isEmpty())
            return QObject::eventFilter(watched, e);
        // A mixture passes: in aX the a is worth keeping, and the change handler takes X out
        // afterwards. The cursor argument is a throwaway.
        int none = 0;
        if (!withoutUnstorable(typed, none).isEmpty())
            return QObject::eventFilter(watched, e);
        const TFieldState s = stateOf(field_);
        // A combining mark typed after its letter makes a letter that can be
        // stored.
        const QString bad =
            Sql::unstorable(normalized(s.text.left(s.selStart) + typed + s.text.mid(s.selEnd)));
        if (bad.isEmpty())
            return QObject::eventFilter(watched, e);
        ShowMessage(UnstorableTextMessage(bad), MessageKind::Warning);
        return true;
    }

private:
    QObject* field_;
};

void refuseUnstorableKeys(QObject* field, std::initializer_list<QObject*> watched)
{
    // The filter belongs to the field and reads that field's state, even when the event came to
    // another watched object. Null entries are skipped, so the result of a failed cast may be
    // passed.
    auto* filter = new TStorableKeys(field);
    for (QObject* w : watched)
        if (w)
            w->installEventFilter(filter);
}

} // namespace

QString UnstorableTextMessage(const QString& chars)
{
    // A character the box cannot draw would show as an empty square or
    // nothing at all: it is named by its code.
    QStringList each;
    // Four digits are the least, not the most: a zero-width space gives U+200B, while characters
    // above U+FFFF take five or six.
    for (const char32_t c : chars.toUcs4())
        each << (drawable(c) ? charOf(c) : QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar('0')).toUpper());
    return QStringLiteral("Эти символы нельзя сохранить в базе данных: %1").arg(each.join(' '));
}

void KeepStorableText(QLineEdit* edit)
{
    // The mark keeps a second call from adding another filter and handler, which would show the
    // message twice.
    if (edit->property("orvexStorableText").toBool())
        return;
    edit->setProperty("orvexStorableText", true);
    // An editable combo box hands its keys to its line edit past the line
    // edit's filters.
    refuseUnstorableKeys(edit, {edit, qobject_cast<QComboBox*>(edit->parentWidget())});
    // Pasted, dropped or composed text is judged composed, and characters
    // the column cannot hold are taken out at once and named, rather than
    // failing the save with the statement.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
        // textEdited comes from the operator's input and not from setText(), so the correction
        // below does not start this handler again, and text set by the program is not cleaned
        // here.
        int cursor = edit->cursorPosition();
        const QString text = composed(typed, cursor);
        const QString bad = Sql::unstorable(text);
        if (bad.isEmpty() && text == typed)
            return;
        const QString kept = withoutUnstorable(text, cursor);
        edit->setText(kept);
        edit->setCursorPosition(cursor);
        if (!bad.isEmpty())
            ShowMessage(UnstorableTextMessage(bad), MessageKind::Warning);
    });
}

void LimitToColumn(QLineEdit* edit, const QString& table, const QString& column)
{
    KeepStorableText(edit);
    // The length is asked for once: a field set up while no connection is open stays without the
    // column's limit.
    if (const int n = ColumnLength(table, column); n > 0)
        edit->setMaxLength(n);
}

void LimitToColumn(QComboBox* combo, const QString& table, const QString& column)
{
    if (combo->lineEdit())
        LimitToColumn(combo->lineEdit(), table, column);
}

void LimitToColumn(QPlainTextEdit* memo, const QString& table, const QString& column)
{
    const int n = ColumnLength(table, column);
    refuseUnstorableKeys(memo, {memo});
    // A memo has no length of its own: what is typed or pasted past the
    // column's length is cut off at once, the cursor staying at the end, as
    // are the characters the database cannot hold (judged composed).
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, n] {
        const QString typed = memo->toPlainText();
        int cursor = memo->textCursor().position();
        QString text = composed(typed, cursor);
        const QString bad = Sql::unstorable(text);
        if (!bad.isEmpty())
            text = withoutUnstorable(text, cursor);
        // setPlainText() below fires textChanged again, so the handler re-enters itself; a pass
        // with nothing left to correct returns here and ends that.
        if (bad.isEmpty() && text == typed && (n <= 0 || text.size() <= n))
            return;
        // Cutting after the cleaning keeps removed characters from using up the length: with n = 3
        // and X unstorable, aXbc becomes abc and loses nothing more.
        if (n > 0 && text.size() > n)
            text = text.left(n);
        memo->setPlainText(text);
        memo->moveCursor(QTextCursor::End);
        if (!bad.isEmpty())
            ShowMessage(UnstorableTextMessage(bad), MessageKind::Warning);
    });
}

int MaxPasswordLength(int scrambledColumnLength)
{
    // The scrambled text: up to 5 characters of filler, then for each UTF-8
    // byte two symbols each followed by up to 4 of filler; a character typed
    // in a field takes at most 3 bytes.
    constexpr int lead = 5, perByte = 2 * 5, bytesPerChar = 3;
    // A column of 128 gives (128 - 5) / 30 = 4 characters, rounded down so that the longest
    // scrambling still fits. Anything under 35 gives 0.
    return std::max(0, (scrambledColumnLength - lead) / (perByte * bytesPerChar));
}
