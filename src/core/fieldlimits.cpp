#include "fieldlimits.h"

#include "fmDM.h"
#include "savekit.h"

#include "MessageBox.h"
#include "Query.h"
#include "Sql.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGlyphRun>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextLayout>

int ColumnLength(const QString& table, const QString& column)
{
    static QHash<QString, QHash<QString, int>> cache;
    const QString t = table.toUpper();
    auto it = cache.find(t);
    if (it == cache.end()) {
        QHash<QString, int> lengths;
        if (DM && DM->IBDB.isConnected()) {
            dbkit::Query q(DM->IBDB, DM->trRead);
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
            typed = k->matches(QKeySequence::Paste) && QGuiApplication::clipboard()
                        ? QGuiApplication::clipboard()->text()
                        : k->text();
        } else if (e->type() == QEvent::InputMethod) {
            typed = static_cast<QInputMethodEvent*>(e)->commitString();
        }
        if (typed.isEmpty() || Sql::unstorable(typed).isEmpty())
            return QObject::eventFilter(watched, e);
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
    for (const char32_t c : chars.toUcs4())
        each << (drawable(c) ? charOf(c) : QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar('0')).toUpper());
    return QStringLiteral("Эти символы нельзя сохранить в базе данных: %1").arg(each.join(' '));
}

void KeepStorableText(QLineEdit* edit)
{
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
    if (const int n = ColumnLength(table, column); n > 0)
        edit->setMaxLength(n);
}

QLineEdit* NewColumnEdit(QWidget* parent, const char* name, const QString& table, const QString& column,
                         int maxChars)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    LimitToColumn(e, table, column);
    if (maxChars > 0 && e->maxLength() > maxChars)
        e->setMaxLength(maxChars);
    return e;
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
        if (bad.isEmpty() && text == typed && (n <= 0 || text.size() <= n))
            return;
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
    return std::max(0, (scrambledColumnLength - lead) / (perByte * bytesPerChar));
}

namespace {

QString CharactersAfter(int n)
{
    return RussianCountForm(n, "символа", "символов", "символов");
}

} // namespace

QString PasswordLengthRefusal(const QString& password, int limit)
{
    if (password.size() <= limit)
        return {};
    return QString("Пароль не может быть длиннее %1 %2: введено %3.")
        .arg(limit)
        .arg(CharactersAfter(limit))
        .arg(password.size());
}

void WatchPasswordLength(std::initializer_list<QLineEdit*> edits, int limit)
{
    for (QLineEdit* edit : edits) {
        edit->setToolTip(QString("Не длиннее %1 %2").arg(limit).arg(CharactersAfter(limit)));
        // Told once as the text passes the limit, not at every key after it.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [limit, told = false](const QString& text) mutable {
            const QString refusal = PasswordLengthRefusal(text, limit);
            if (!refusal.isEmpty() && !told)
                ShowMessage(refusal, MessageKind::Warning);
            told = !refusal.isEmpty();
        });
    }
}
