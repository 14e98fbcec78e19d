/*
 * Builds and searches the tree of a report template: the report owns pages, pages own bands and
 * bands own memos. Every element sits behind its own unique_ptr, so a reference returned by an add
 * method stays valid while more are added. Lookups ignore case, return the first match in the
 * order of adding, and give null when nothing matches.
 */
#include "ReportTemplate.h"

namespace report {

namespace {

// Both conversions read this table, so a band kind without a row has an empty name and cannot be
// read back.
const struct {
    BandKind kind;
    const char* name;
} kBandNames[] = {
    {BandKind::ReportTitle, "title"},   {BandKind::PageHeader, "page-header"},
    {BandKind::ColumnHeader, "header"}, {BandKind::MasterData, "data"},
    {BandKind::DetailData, "detail"},   {BandKind::ReportSummary, "summary"},
    {BandKind::PageFooter, "page-footer"}, {BandKind::Child, "child"},
    {BandKind::GroupHeader, "group-header"},
};

template <typename T>
T* findByName(const std::vector<std::unique_ptr<T>>& list, const QString& name)
{
    for (const auto& p : list)
        if (p->name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

} // namespace

QString bandKindName(BandKind kind)
{
    for (const auto& b : kBandNames)
        if (b.kind == kind)
            return QString::fromLatin1(b.name);
    return {};
}

// Unlike the lookups of bands and memos, this one is case-sensitive; *kind is left untouched when
// the name is unknown.
bool bandKindFromName(const QString& name, BandKind* kind)
{
    for (const auto& b : kBandNames)
        if (name == QLatin1String(b.name)) {
            *kind = b.kind;
            return true;
        }
    return false;
}

Memo& Band::addMemo(const QString& name)
{
    memos_.push_back(std::make_unique<Memo>(name));
    return *memos_.back();
}

Memo* Band::findMemo(const QString& name) const
{
    return findByName(memos_, name);
}

void Page::setOrientation(Orientation o)
{
    // Without this check, asking for Landscape twice would swap 297 x 210 back to 210 x 297.
    if (o == orientation_)
        return;
    orientation_ = o;
    std::swap(paperWidth, paperHeight);
}

Band& Page::addBand(BandKind kind, const QString& name, double height)
{
    bands_.push_back(std::make_unique<Band>(kind, name, height));
    return *bands_.back();
}

Band* Page::findBand(const QString& name) const
{
    return findByName(bands_, name);
}

Page& Report::addPage(const QString& name)
{
    pages_.push_back(std::make_unique<Page>(name));
    return *pages_.back();
}

Page* Report::findPage(const QString& name) const
{
    return findByName(pages_, name);
}

Band* Report::findBand(const QString& name) const
{
    for (const auto& p : pages_)
        if (Band* b = p->findBand(name))
            return b;
    return nullptr;
}

Memo* Report::findMemo(const QString& name) const
{
    for (const auto& p : pages_)
        for (const auto& b : p->bands())
            if (Memo* m = b->findMemo(name))
                return m;
    return nullptr;
}

} // namespace report
