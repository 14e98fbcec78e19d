#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// What the two attendance report windows share: their statements, the run
// of a report over its work sets and the colours of their rows.

// The statements of the windows, word for word, with the run id, the period
// (from 00:00:00 of the first day to 23:59:59 of the last) and the options
// written as numbers and quoted texts.
QString UrvSimpleSql(int runId, const QDate& from, const QDate& to, bool midnight);
QString UrvSql(int runId, const QDate& from, const QDate& to, int limitHours);
QString ZonePassesSql(int runId, const QDate& from, const QDate& to);

// The limit of the extended report: 0 unless limited; the whole number
// typed, or -1 when the text is not one (the run then does not start).
int UrvLimitHours(bool limited, const QString& text);

// A new run id from others_id_gen.
int NewUrvRunId();

// Runs a report: fill writes and commits the run's work rows, open reads the
// results whole. Whatever happens the run's work rows are deleted afterwards
// (urv_zone too when zones), so no run leaves rows behind. A failure rolls
// back, goes to the operator log as the form's error and is shown as "Не
// удается получить отчет."; false then.
bool RunUrvReport(QWidget* form, int runId, bool zones, const std::function<void()>& fill,
                  const std::function<void()>& open);

// How a result row is drawn: a summary row ("y" in either case), a day
// without a shift (end of shift 00:00:00, day rows only), or plainly.
enum class TUrvRowKind { Plain, NoShift, Summary };
TUrvRowKind UrvRowKind(const QVariant& sumstr, const QVariant& endWork);
// 12973661 and 10875131 of the system (blue-green and pale yellow).
inline QColor UrvNoShiftColor() { return QColor(93, 246, 197); }
inline QColor UrvSummaryColor() { return QColor(251, 240, 165); }

#include "DataGrid.h"

// The cell painter of both report grids: summary rows and days without a
// shift on their colours, the shift's start and end of such a day left
// empty.
class TUrvGridDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
