#include "filtersql.h"

#include "Sql.h"

QString LikeContains(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        if (ch == '\\' || ch == '%' || ch == '_')
            escaped += '\\';
        escaped += ch;
    }
    return '%' + escaped + '%';
}

void AddChoiceFilter(QString& where, dbkit::Params& params, const QString& idColumn, int id,
                     const QString& textColumn, const QString& textName, const QString& text)
{
    if (id < 0) {
        AddContainsFilter(where, params, textColumn, textName, text);
        return;
    }
    const QString name = QString(idColumn).section('.', -1);
    where += " and " + idColumn + "=:" + name + " ";
    params.set(name, id);
}

void AddContainsFilter(QString& where, dbkit::Params& params, const QString& column, const QString& name,
                       const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    // The pattern goes in as a text of kContainsPatternLength in the
    // database's character set: a fragment longer than any name, or with a
    // character no name can hold, is contained in nothing.
    constexpr int kContainsPatternLength = 600;
    const QString pattern = LikeContains(text.trimmed().toLower());
    if (pattern.size() > kContainsPatternLength || !Sql::unstorable(pattern).isEmpty()) {
        where += " and 1=0 ";
        return;
    }
    where += " and lower(" + column + ") like cast(:" + name + " as varchar(" +
             QString::number(kContainsPatternLength) + ")) escape '\\' ";
    params.set(name, pattern);
}
