#include "urvreport.h"

#include "fmDM.h"
#include "formguards.h"
#include "operlog.h"
#include "session.h"
#include "tokenhelpers.h"

#include "Query.h"
#include "Sql.h"
#include "Transaction.h"
#include "DataSet.h"

#include <QTime>
#include <QPainter>
#include <QWidget>

namespace {

QString Period(const QDate& from, const QDate& to)
{
    return Sql::quote(DateText(from) + " 00:00:00") + ", " + Sql::quote(DateText(to) + " 23:59:59");
}

const QString ReaderJoins = " t left join readers re on t.reader_enter=re.reader_id "
                            " left join readers rex on t.reader_exit=rex.reader_id "
                            " left join controllers c on re.ctrl_id=c.ctrl_id "
                            " left join controllers cx on rex.ctrl_id=cx.ctrl_id "
                            " left join users u on t.user_id=u.user_id "
                            " left join firms f on u.firm_id=f.firm_id "
                            " left join departments d on u.dep_id=d.dep_id ";

void DeleteRun(int runId, bool zones)
{
    if (!DM->trWrite.isActive())
        DM->trWrite.start();
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from urv_user where id=" + Sql::num(runId));
    if (zones)
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from urv_zone where id=" + Sql::num(runId));
    DM->trWrite.commit();
}

} // namespace

QString UrvSimpleSql(int runId, const QDate& from, const QDate& to, bool midnight)
{
    return "select * from pr_urv_simple(" + Sql::num(runId) + ", " + Period(from, to) + ", " +
           Sql::quote(midnight ? "Y" : "N") + ");";
}

QString UrvSql(int runId, const QDate& from, const QDate& to, int limitHours)
{
    return "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
           "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name  from pr_urv(" +
           Sql::num(runId) + ", " + Sql::num(runId) + ", " + Period(from, to) + ", " + Sql::num(limitHours) + ")" +
           ReaderJoins + " order by t.user_name, t.nn";
}

QString ZonePassesSql(int runId, const QDate& from, const QDate& to)
{
    return "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
           "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name, u.user_fam||' "
           "'||u.user_name||' '||u.user_sname user_name  from pr_make_zone_passes(" +
           Sql::num(runId) + ", " + Sql::num(runId) + ", " + Period(from, to) + ")" + ReaderJoins +
           " order by t.a_date, u.user_fam, num";
}

int UrvLimitHours(bool limited, const QString& text)
{
    if (!limited)
        return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

int NewUrvRunId()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select gen_id(others_id_gen, 1) from RDB$DATABASE").toInt();
}

bool RunUrvReport(QWidget* form, int runId, bool zones, const std::function<void()>& fill,
                  const std::function<void()>& open)
{
    const bool ok = RunSave(
        form,
        [&] {
            fill();
            open();
        },
        "Не удается получить отчет.");
    // The rows were read whole, so the work set can go now; a failure here
    // must not hide the report, it is only logged.
    try {
        DeleteRun(runId, zones);
    } catch (const std::exception& e) {
        if (DM->trWrite.isActive())
            DM->trWrite.rollback();
        AddOperLog(olError, form->objectName() + " " + QString::fromUtf8(e.what()), WorkstationName);
    }
    return ok;
}

TUrvRowKind UrvRowKind(const QVariant& sumstr, const QVariant& endWork)
{
    const QString kind = sumstr.toString().trimmed();
    if (kind.compare("y", Qt::CaseInsensitive) == 0)
        return TUrvRowKind::Summary;
    if (!sumstr.isNull() && kind != "n")
        return TUrvRowKind::Plain;
    const QTime end = endWork.toTime();
    return !end.isValid() || end == QTime(0, 0) ? TUrvRowKind::NoShift : TUrvRowKind::Plain;
}

void TUrvGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    dbkit::DataSet* ds = grid()->dataSet();
    const int row = ds ? grid()->dataSetRow(index.row()) : -1;
    if (row < 0 || row >= ds->rowCount())
        return DataGridDelegate::paint(painter, option, index);
    const QVariant sumstr = ds->indexOf("sumstr") >= 0 ? ds->value(row, "sumstr") : QVariant();
    const TUrvRowKind kind = UrvRowKind(sumstr, ds->value(row, "end_work"));
    if (kind == TUrvRowKind::Plain)
        return DataGridDelegate::paint(painter, option, index);
    painter->fillRect(option.rect, kind == TUrvRowKind::Summary ? UrvSummaryColor() : UrvNoShiftColor());
    const QString field = fieldOf(index);
    if (kind == TUrvRowKind::NoShift && (field == "begin_work" || field == "end_work"))
        return;
    QStyleOptionViewItem plain(option);
    plain.backgroundBrush = Qt::NoBrush;
    DataGridDelegate::paint(painter, plain, index);
}
