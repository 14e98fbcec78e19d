#include "GridReport.h"

#include "DataLink.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <cmath>

namespace report {

QList<GridColumn> gridColumns(const QAbstractItemView* grid, const QHeaderView* header)
{
    QList<GridColumn> out;
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || !header)
        return out;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= model->columnCount())
            continue;
        GridColumn c;
        c.field = modelFieldName(model, logical);
        c.caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        c.visible = !header->isSectionHidden(logical);
        c.width = c.visible ? header->sectionSize(logical) : 0;
        out << c;
    }
    return out;
}

int fitGridReport(Report& report, const QList<GridColumn>& columns, const QString& caption)
{
    for (const char* name : {"PageFooter1", "ReportTitle1", "ReportSummary1", "PageHeader1"})
        if (Band* b = report.findBand(name))
            b->visible = true;
    int x = 0;
    for (const GridColumn& c : columns) {
        Memo* head = report.findMemo("c" + c.field);
        Memo* value = report.findMemo("t" + c.field);
        if (!head || !value)
            continue;
        head->visible = value->visible = c.visible;
        if (!c.visible)
            continue;
        head->left = value->left = x;
        head->width = value->width = c.width;
        // A template may leave the header texts to the grid's own captions.
        if (head->text.isEmpty())
            head->text = c.caption;
        x += c.width;
    }
    if (Memo* m = report.findMemo("meFoot"))
        m->width = x;
    if (Memo* m = report.findMemo("meCapt"))
        m->text = caption;
    if (Memo* m = report.findMemo("meSum"))
        m->width = x;
    if (Page* p = report.findPage("Page1"))
        p->setOrientation(x < kPortraitLimit ? Orientation::Portrait : Orientation::Landscape);
    return x;
}

double gridPaperWidth(int totalWidth)
{
    // Halves go to the even neighbour, as the system has always rounded.
    return std::nearbyint(totalWidth * 21.0 / 73.0);
}

} // namespace report
