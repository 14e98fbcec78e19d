/*
 * Splits an isql-style script into statements and runs them in order. splitScript walks the text
 * once, copying literals and comments whole so that a terminator inside them does not split, and
 * follows SET TERM as it goes. runScript sorts each statement by its first word: data statements
 * share one transaction, while DDL gets a transaction of its own after the pending work is
 * committed. A failed script therefore keeps whatever was committed before the failure.
 */
#include "Script.h"

#include "Error.h"
#include "Query.h"
#include "Transaction.h"

#include <QRegularExpression>

namespace dbkit {

namespace {

// The statement without leading comments and blanks.
QString stripLeading(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Blanks and comments may alternate, so the loop goes on until neither is next. A comment that
    // is never closed takes the rest of the text.
    for (;;) {
        while (i < n && s[i].isSpace())
            ++i;
        if (i + 1 < n && s[i] == '-' && s[i + 1] == '-') {
            const qsizetype e = s.indexOf('\n', i);
            i = e < 0 ? n : e + 1;
        } else if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
            const qsizetype e = s.indexOf("*/", i + 2);
            i = e < 0 ? n : e + 2;
        } else {
            break;
        }
    }
    return s.mid(i);
}

QString firstWord(const QString& s)
{
    static const QRegularExpression re("^([A-Za-z_]+)");
    const auto m = re.match(s);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

} // namespace

std::vector<ScriptStatement> splitScript(const QString& script)
{
    std::vector<ScriptStatement> out;
    QString term = ";";
    QString cur;
    int line = 1, startLine = 1;
    const qsizetype n = script.size();
    auto flush = [&] {
        const QString body = stripLeading(cur);
        if (!body.trimmed().isEmpty()) {
            static const QRegularExpression setTerm("^SET\\s+TERM\\s+(\\S+)\\s*$",
                                                    QRegularExpression::CaseInsensitiveOption);
            // SET TERM is consumed here and never reaches the server: "SET TERM ^ ;" arrives as
            // "SET TERM ^" and makes "^" the terminator. Other statements keep their leading
            // comments in the text.
            const auto m = setTerm.match(body.trimmed());
            if (m.hasMatch())
                term = m.captured(1);
            else
                out.push_back({cur.trimmed(), startLine});
        }
        cur.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (cur.trimmed().isEmpty() && !c.isSpace())
            startLine = line;
        if (c == '\n')
            ++line;
        // A doubled quote needs no special case: 'it''s' is read as two literals back to back and
        // the text stays the same. An unclosed one runs to the end of the script.
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n && script[j] != c)
                ++j;
            const QString lit = script.mid(i, j - i + 1);
            line += int(lit.count('\n'));
            cur += lit;
            i = j;
        } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            qsizetype j = script.indexOf('\n', i);
            if (j < 0)
                j = n - 1;
            cur += script.mid(i, j - i + 1);
            if (script[j] == '\n')
                ++line;
            i = j;
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            qsizetype j = script.indexOf("*/", i + 2);
            j = j < 0 ? n - 1 : j + 1;
            const QString com = script.mid(i, j - i + 1);
            line += int(com.count('\n'));
            cur += com;
            i = j;
        } else if (QStringView(script).mid(i, term.size()) == term) {
            flush();
            i += term.size() - 1;
        } else {
            cur += c;
        }
    }
    // The last statement may come without a terminator.
    flush();
    return out;
}

void runScript(Database& db, const QString& script, const QString& label)
{
    static const QStringList ddl = {"CREATE", "ALTER", "DROP", "RECREATE", "DECLARE",
                                    "GRANT",  "REVOKE", "COMMENT"};
    static const QRegularExpression setGenerator("^SET\\s+GENERATOR\\b",
                                                 QRegularExpression::CaseInsensitiveOption);
    Transaction work(db, Transaction::Snapshot);
    for (const ScriptStatement& s : splitScript(script)) {
        const QString body = stripLeading(s.text);
        const QString word = firstWord(body);
        try {
            if (word == "COMMIT") {
                work.commit();
            } else if (word == "ROLLBACK") {
                work.rollback();
            } else if (word == "SET" && !setGenerator.match(body).hasMatch()) {
                // isql session settings (dialect, names, autoddl ...)
            } else if (ddl.contains(word)) {
                // Pending rows are committed first so that the DDL sees them, and the DDL is
                // committed at once so that the statements after it can use the new objects. The
                // work transaction starts again on demand, with a fresh snapshot.
                work.commit();
                Transaction tr(db, Transaction::Snapshot);
                execSql(db, tr, body);
                tr.commit();
            } else {
                execSql(db, work, body);
            }
        } catch (const DbError& e) {
            // A rollback that fails as well, for instance on a lost connection, is swallowed so
            // that the first error is the one reported.
            try {
                work.rollback();
            } catch (...) {
            }
            // The line is where the statement starts, not where the server found the error; the
            // codes and the lost-connection flag are passed on for callers that test them.
            throw DbError(QString("%1, line %2: %3").arg(label).arg(s.line).arg(e.message()), e.codes(),
                          e.isLostConnection());
        }
    }
    work.commit();
}

} // namespace dbkit
