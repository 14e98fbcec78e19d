#include "tabellogic.h"

#include "Sql.h"

#include <QDate>

QString TabelViewName(TTabelView view)
{
    switch (view) {
    case TTabelView::Urv:
        return QStringLiteral("Отработанное время");
    case TTabelView::Opozd:
        return QStringLiteral("Опоздания");
    case TTabelView::Uhod:
        return QStringLiteral("Ранние уходы");
    case TTabelView::Pere:
        return QStringLiteral("Переработки");
    }
    return {};
}

namespace {

// The value after the first occurrence of `marker` (searched from the third
// character on), up to the marker that follows it ("O" late, "U" early,
// "P" overtime, "N" shortfall to the end of the text).
QString part(const QString& cell, QChar marker)
{
    const int at = int(cell.indexOf(marker, 2));
    if (at < 0)
        return {};
    const QString order = QStringLiteral("OUPN");
    const int i = int(order.indexOf(marker));
    int end = -1;
    if (i + 1 < order.size())
        end = int(cell.indexOf(order.at(i + 1), at + 1));
    return end < 0 ? cell.mid(at + 1) : cell.mid(at + 1, end - at - 1);
}

// The worked time: from the third character up to the first "O".
QString worked(const QString& cell)
{
    const int o = cell.indexOf('O', 2);
    return cell.mid(2, o < 0 ? -1 : o - 2);
}

} // namespace

TTabelCell DecodeTabelCell(const QString& cell, TTabelView view, bool forPrint)
{
    TTabelCell c;
    if (cell.isEmpty())
        return c;
    const QChar kind = cell.at(0);
    c.decoded = true;
    switch (kind.unicode()) {
    case 'P':
        c.text = QStringLiteral("отсутствовал(а)");
        c.color = TabelColorAbsent;
        return c;
    case 'H':
        c.text = QStringLiteral("выходной");
        c.color = TabelColorDayOff;
        return c;
    case 'K':
        c.text = QStringLiteral("командировка");
        c.color = TabelColorTrip;
        return c;
    case 'O':
        c.text = QStringLiteral("по ув. причине");
        c.color = TabelColorExcused;
        return c;
    case 'B':
        c.text = QStringLiteral("больничный");
        c.color = TabelColorSick;
        return c;
    case 'T': {
        c.color = TabelColorOutside;
        // On screen the late and early views have nothing to measure a day
        // without a shift against; the print always gives the worked time.
        if (!forPrint && (view == TTabelView::Opozd || view == TTabelView::Uhod)) {
            c.text = QStringLiteral("выход вне графика");
            return c;
        }
        const QString w = cell.mid(2, 8).trimmed().isEmpty() ? QString() : worked(cell).trimmed();
        c.text = w.isEmpty() ? QStringLiteral("нет данных") : w;
        return c;
    }
    case 'W':
        switch (view) {
        case TTabelView::Urv: {
            const QString w = worked(cell).trimmed();
            c.text = w.isEmpty() ? QStringLiteral("нет данных") : w;
            break;
        }
        case TTabelView::Opozd:
            c.text = part(cell, 'O');
            break;
        case TTabelView::Uhod:
            c.text = part(cell, 'U');
            break;
        case TTabelView::Pere: {
            const QString over = part(cell, 'P').trimmed();
            if (over.isEmpty() || over == QLatin1String("00:00:00")) {
                c.text = part(cell, 'N');
                c.color = TabelColorAbsent;
            } else {
                c.text = over;
                c.color = TabelColorOutside;
            }
            return c;
        }
        }
        if (forPrint)
            c.color = Qt::white;
        return c;
    default:
        return TTabelCell{false, cell, {}};
    }
}

int TabelDaysInMonth(int month, int year)
{
    if (month < 1 || month > 12)
        return 0;
    // The Gregorian rule: a century is a leap year only when divisible by 400.
    return QDate(year, month, 1).daysInMonth();
}

QString TabelDayTitle(int day, int month, int year)
{
    return QString::number(day) + "." + QString::number(month).rightJustified(2, '0') + "." + QString::number(year);
}

namespace {

QString daysTail(int days)
{
    QString s;
    for (int d = 29; d <= 31; ++d)
        if (days >= d)
            s += "\n,t.day" + QString::number(d);
    return s;
}

const char* const kFirstDays = "t.day1, t.day2,t.day3,t.day4,t.day5,t.day6,t.day7,t.day8,t.day9,t.day10,t.day11,"
                               "t.day12,t.day13,t.day14,t.day15,t.day16,t.day17,t.day18,t.day19,t.day20,t.day21,"
                               "t.day22,t.day23,t.day24,t.day25,t.day26,t.day27,t.day28";

} // namespace

// The department is joined to the left: an employee whose department is
// gone is still in the timesheet, with an empty department.
QString TabelSql(int runId, int month, int year)
{
    return QString("select t.USER_NAME, d.dep_name, ") + kFirstDays + daysTail(TabelDaysInMonth(month, year)) +
           "\n, ITOG from pr_tabel (" + Sql::num(runId) + ", " + Sql::num(runId) + "," + Sql::num(month) + ", " +
           Sql::num(year) +
           ",0) t join users u on t.user_id=u.user_id left join departments d on u.dep_id=d.dep_id order by t.user_name";
}

QString T12SimpleSql(int runId, int month, int year, bool midnight)
{
    return QString("select t.USER_NAME, t.dep_name, ") + kFirstDays + daysTail(TabelDaysInMonth(month, year)) +
           "\n, t.days_all from pr_tabel_simple(" + Sql::num(runId) + ", " + Sql::num(month) + ", " +
           Sql::num(year) + "," + Sql::quote(midnight ? "Y" : "N") + ") t order by user_name";
}
