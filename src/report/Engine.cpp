#include "Engine.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace report {

// The links a report prints and the row each one stands on.
struct LinkState {
    QList<DataLink*> links;
    QHash<const DataSource*, int> current;

    const DataSource* find(const QString& name) const
    {
        for (DataLink* l : links)
            if (l && l->isBound() && l->userName().compare(name, Qt::CaseInsensitive) == 0)
                return l->source();
        return nullptr;
    }
    int currentRow(const DataSource* s) const { return current.value(s, 0); }
};

namespace {

// Page totals are known only when every page is laid out; the texts keep a
// mark until then.
const QString kTotalPagesMark = QStringLiteral("\x01TP\x01");

struct Segment {
    enum Kind { Text, Field, Date, Time, Page, TotalPages, Line, Count };
    Kind kind;
    QString arg;  // text, field or band name
    QString link; // link named by the field reference
};

std::vector<Segment> compile(const QString& text)
{
    static const QRegularExpression countRe(R"(^COUNT\(\s*(\w+)\s*(?:,\s*\d+\s*)?\)$)",
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression linkFieldRe(R"re(^(\w+)\s*\.\s*"([^"]+)"$)re");
    static const QRegularExpression fieldRe(R"re(^"?(\w+)"?$)re");
    std::vector<Segment> out;
    auto literal = [&](const QString& s) {
        if (s.isEmpty())
            return;
        if (!out.empty() && out.back().kind == Segment::Text)
            out.back().arg += s;
        else
            out.push_back({Segment::Text, s, {}});
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf('[', pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(']', open + 1);
        if (open < 0 || close < 0) {
            literal(text.mid(pos));
            break;
        }
        literal(text.mid(pos, open - pos));
        QString e = text.mid(open + 1, close - open - 1).trimmed();
        if (e.startsWith('<') && e.endsWith('>'))
            e = e.mid(1, e.size() - 2).trimmed();
        QRegularExpressionMatch m;
        if (e.compare("Date", Qt::CaseInsensitive) == 0)
            out.push_back({Segment::Date, {}, {}});
        else if (e.compare("Time", Qt::CaseInsensitive) == 0)
            out.push_back({Segment::Time, {}, {}});
        else if (e.compare("Page#", Qt::CaseInsensitive) == 0 || e.compare("Page", Qt::CaseInsensitive) == 0)
            out.push_back({Segment::Page, {}, {}});
        else if (e.compare("TotalPages#", Qt::CaseInsensitive) == 0)
            out.push_back({Segment::TotalPages, {}, {}});
        else if (e.compare("Line#", Qt::CaseInsensitive) == 0)
            out.push_back({Segment::Line, {}, {}});
        else if ((m = countRe.match(e)).hasMatch())
            out.push_back({Segment::Count, m.captured(1), {}});
        else if ((m = linkFieldRe.match(e)).hasMatch())
            out.push_back({Segment::Field, m.captured(2), m.captured(1)});
        else if ((m = fieldRe.match(e)).hasMatch())
            out.push_back({Segment::Field, m.captured(1), {}});
        else
            literal(text.mid(open, close - open + 1));
        pos = close + 1;
    }
    return out;
}

} // namespace

QString RowContext::text(const QString& field) const
{
    if (!hasRow())
        return {};
    const int f = source_->fieldIndex(field);
    return f < 0 ? QString() : source_->text(row_, f);
}

QVariant RowContext::value(const QString& field) const
{
    if (!hasRow())
        return {};
    const int f = source_->fieldIndex(field);
    return f < 0 ? QVariant() : source_->value(row_, f);
}

QString RowContext::text(const QString& link, const QString& field) const
{
    const DataSource* s = links_ ? links_->find(link) : nullptr;
    if (!s)
        return {};
    const int row = links_->currentRow(s);
    const int f = s->fieldIndex(field);
    return (f < 0 || row < 0 || row >= s->rowCount()) ? QString() : s->text(row, f);
}

class Preparer {
public:
    Preparer(const Report& report, const QList<DataLink*>& links) : report_(report)
    {
        links_.links = links;
        now_ = QDateTime::currentDateTime();
    }

    PreparedReport run(const QString& name);
    Memo* memo(const QString& name) const { return report_.findMemo(name); }
    const Band* band(const QString& name) const { return report_.findBand(name); }
    void showBand(const Band& band, const DataSource* src, int row, int line, bool repeated = false);
    void showHeader(const Band& band);
    void showGroup(const Band& band);
    void endGroup()
    {
        pendingGroup_ = nullptr;
        pendingHeader_ = nullptr;
    }
    void endHeader() { pendingHeader_ = nullptr; }
    // Starts a new page unless these bands, as their memos read now, fit
    // together on this one (or it holds nothing yet).
    void keepTogether(const std::vector<const Band*>& bands);
    void newPage();

private:
    struct Evaluated {
        const Memo* memo;
        QString text;
        double height; // pixels
        bool usesPage;
        double left = 0, width = 0; // pixels, where the current turn puts it
    };

    // The columns of one turn over a page too narrow for all of them:
    // template x from `from` to `to`, printed `shift` pixels further left.
    struct Turn {
        double from = 0, to = 0, shift = 0;
    };
    std::vector<Turn> turnsOf(const Page& page);
    bool inTurn(const Band& band, const Memo& m, double* left, double* width) const;

    void runPage(const Page& page);
    void runTurn(const Page& page);
    void walkData(const Page& page);
    void startPage();
    void finishPage();
    double footerHeight() const;
    bool fits(double heightMm) const { return y_ + heightMm <= pageLimit() + 1e-6; }
    double pageLimit() const { return sheet().height - page_->bottomMargin - footerHeight(); }
    PreparedPage& sheet() { return out_.pages.back(); }
    const PreparedPage& sheet() const { return out_.pages.back(); }
    const std::vector<Segment>& segments(const Memo& m);
    int styleOf(const Memo& m);
    QString evaluate(const Memo& m, const RowContext& ctx, bool* usesPage);
    std::vector<Evaluated> evaluateBand(const Band& band, const RowContext& ctx, double* heightPx);
    void place(const Band& band, std::vector<Evaluated>& memos, double heightPx, const DataSource* src, int row,
              bool repeated);
    const DataSource* sourceOf(const Band& band) const { return links_.find(band.dataLink); }

    const Report& report_;
    LinkState links_;
    QDateTime now_;
    PreparedReport out_;
    const Page* page_ = nullptr;
    double y_ = 0;
    bool pageHasBody_ = false; // something besides the page's own headers is on it
    bool firstSheet_ = true;
    int line_ = 0;
    const Band* pendingHeader_ = nullptr; // the column header of the data band being walked
    // The group whose rows are being printed: its caption band and the row
    // that opened it, shown again on each new page or turn.
    const Band* pendingGroup_ = nullptr;
    const DataSource* groupSource_ = nullptr;
    int groupRow_ = -1;
    // A manual build's caption was printed before its header, and is
    // repeated so.
    bool groupFirst_ = false;
    QHash<QString, int> counts_;
    std::unordered_map<const Memo*, std::pair<QString, std::vector<Segment>>> compiled_;
    std::unordered_map<const Memo*, int> styles_;
    std::vector<std::pair<size_t, size_t>> totalMarks_; // page, item
    bool turning_ = false;
    Turn turn_;
    double keyRight_ = 0;  // the repeated first column ends here
    double printable_ = 0; // the page's width between its margins
};

std::vector<Preparer::Turn> Preparer::turnsOf(const Page& page)
{
    // The data rows say where the columns are.
    std::vector<std::pair<double, double>> columns;
    double right = 0;
    for (const auto& b : page.bands()) {
        if (b->kind != BandKind::MasterData && b->kind != BandKind::DetailData)
            continue;
        for (const auto& m : b->memos())
            if (m->visible) {
                columns.emplace_back(m->left, m->left + m->width);
                right = std::max(right, m->left + m->width);
            }
    }
    printable_ = page.printableWidthPx();
    keyRight_ = 0;
    if (right <= printable_ + 0.5)
        return {};
    std::sort(columns.begin(), columns.end());
    // The first column (the person, as a rule) is repeated in every turn
    // when it leaves room enough for the others.
    for (const auto& c : columns)
        if (c.first < 0.5)
            keyRight_ = std::max(keyRight_, c.second);
    if (keyRight_ > printable_ / 3)
        keyRight_ = 0;
    std::vector<Turn> turns;
    double from = keyRight_;
    const double room = printable_ - keyRight_;
    while (from < right - 0.5) {
        double to = 0;
        double next = 0; // the end of the first column of the turn, should none fit whole
        for (const auto& c : columns) {
            if (c.first < from - 0.5)
                continue;
            if (next == 0 || c.second < next)
                next = c.second;
            if (c.second - from <= room + 0.5)
                to = std::max(to, c.second);
        }
        if (to <= from)
            to = next > from ? next : right;
        turns.push_back({from, to, from - keyRight_});
        from = to;
    }
    return turns;
}

// Where a memo lands in the current turn; false when it has no part in it.
bool Preparer::inTurn(const Band& band, const Memo& m, double* left, double* width) const
{
    *left = m.left;
    *width = m.width;
    if (!turning_)
        return true;
    const double right = m.left + m.width;
    // Titles, totals and footers belong to every turn, as far as the sheet
    // reaches.
    if (band.kind == BandKind::ReportTitle || band.kind == BandKind::ReportSummary ||
        band.kind == BandKind::PageFooter || band.kind == BandKind::GroupHeader) {
        *width = std::min(right, printable_) - m.left;
        return *width >= 1;
    }
    if (right <= keyRight_ + 0.5)
        return true;
    if (m.left >= turn_.from - 0.5 && right <= turn_.to + 0.5) {
        *left = m.left - turn_.shift;
        // A column wider than the whole sheet wraps its texts in what the
        // sheet has.
        *width = std::min(m.width, printable_ - *left);
        return true;
    }
    if (m.left >= turn_.to - 0.5 || (m.left >= keyRight_ - 0.5 && right <= turn_.from + 0.5))
        return false;
    // A memo across the columns (a caption, a total, the page footer): the
    // part of it that lies on the sheet.
    const double l = m.left < keyRight_ + 0.5 ? m.left : std::max(m.left, turn_.from) - turn_.shift;
    const double r = std::min({right - (m.left < keyRight_ + 0.5 ? 0 : turn_.shift), turn_.to - turn_.shift,
                               printable_});
    const double end = m.left < keyRight_ + 0.5 ? std::min(right, printable_) : r;
    if (end - l < 1)
        return false;
    *left = l;
    *width = end - l;
    return true;
}

const std::vector<Segment>& Preparer::segments(const Memo& m)
{
    // A manual build may change a memo's text between bands.
    auto it = compiled_.find(&m);
    if (it == compiled_.end())
        it = compiled_.emplace(&m, std::make_pair(m.text, compile(m.text))).first;
    else if (it->second.first != m.text)
        it->second = std::make_pair(m.text, compile(m.text));
    return it->second.second;
}

int Preparer::styleOf(const Memo& m)
{
    Style s;
    s.font = m.font;
    s.color = m.color;
    s.fill = m.fill;
    s.align = m.align;
    s.wordWrap = m.wordWrap;
    s.frame = m.frame;
    // A manual build may restyle a memo between bands, so the cached index
    // holds only while the memo looks the same.
    auto it = styles_.find(&m);
    if (it != styles_.end() && out_.style(it->second) == s)
        return it->second;
    const int index = out_.styleIndex(s);
    styles_[&m] = index;
    return index;
}

QString Preparer::evaluate(const Memo& m, const RowContext& ctx, bool* usesPage)
{
    *usesPage = false;
    if (m.onText)
        return m.onText(ctx);
    QString out;
    for (const Segment& s : segments(m)) {
        switch (s.kind) {
        case Segment::Text:
            out += s.arg;
            break;
        case Segment::Field:
            if (s.link.isEmpty())
                out += ctx.text(s.arg);
            else if (ctx.hasRow() && links_.find(s.link) == nullptr)
                out += ctx.text(s.arg);
            else
                out += ctx.text(s.link, s.arg);
            break;
        case Segment::Date:
            out += now_.date().toString("dd.MM.yyyy");
            break;
        case Segment::Time:
            out += now_.time().toString("hh:mm:ss");
            break;
        case Segment::Page:
            out += QString::number(out_.pageCount());
            *usesPage = true;
            break;
        case Segment::TotalPages:
            out += kTotalPagesMark;
            break;
        case Segment::Line:
            out += QString::number(ctx.line());
            break;
        case Segment::Count:
            out += QString::number(counts_.value(s.arg.toLower()));
            break;
        }
    }
    return out;
}

std::vector<Preparer::Evaluated> Preparer::evaluateBand(const Band& band, const RowContext& ctx, double* heightPx)
{
    std::vector<Evaluated> list;
    double h = band.height;
    // A data row is the operator's data: a value that wraps onto more lines
    // than the row holds makes the row taller rather than losing its end.
    // Headers, titles and footers keep the heights they were drawn with.
    const bool grows = band.kind == BandKind::MasterData || band.kind == BandKind::DetailData;
    for (const auto& mp : band.memos()) {
        const Memo& m = *mp;
        if (!m.visible)
            continue;
        Evaluated e{&m, {}, m.height, false};
        if (!inTurn(band, m, &e.left, &e.width))
            continue;
        if (m.picture.isNull() && m.pictureField.isEmpty())
            e.text = evaluate(m, ctx, &e.usesPage);
        if ((m.stretch || grows) && !e.text.isEmpty()) {
            const MemoText laid(e.text, m.font, m.align, m.wordWrap, e.width);
            e.height = qMax(m.height, laid.height() + 2 * kGapY);
        }
        h = qMax(h, m.top + e.height);
        list.push_back(std::move(e));
    }
    // Memos that reached the band's bottom keep reaching it, so that the
    // frames of a row stay one height.
    if (h > band.height)
        for (Evaluated& e : list)
            if (e.memo->top + e.memo->height >= band.height - 0.5)
                e.height = h - e.memo->top;
    *heightPx = h;
    return list;
}

void Preparer::place(const Band& band, std::vector<Evaluated>& memos, double heightPx, const DataSource* src, int row,
                    bool repeated)
{
    ++line_;
    PreparedPage& p = sheet();
    const size_t pageIndex = out_.pages.size() - 1;
    for (Evaluated& e : memos) {
        const Memo& m = *e.memo;
        Item it;
        it.rect = QRectF(page_->leftMargin + pxToMm(e.left), y_ + pxToMm(m.top), pxToMm(e.width), pxToMm(e.height));
        it.style = styleOf(m);
        it.band = band.kind;
        it.line = line_;
        it.repeated = repeated;
        if (!m.picture.isNull()) {
            it.picture = m.picture;
        } else if (!m.pictureField.isEmpty()) {
            const RowContext ctx(&links_, src, row, out_.pageCount(), 0);
            it.picture = QImage::fromData(ctx.value(m.pictureField).toByteArray());
            if (it.picture.isNull())
                continue;
        } else {
            it.text = std::move(e.text);
            if (it.text.contains(kTotalPagesMark))
                totalMarks_.emplace_back(pageIndex, p.items.size());
        }
        p.items.push_back(std::move(it));
    }
    y_ += pxToMm(heightPx);
    ++counts_[band.name.toLower()];
}

void Preparer::showBand(const Band& band, const DataSource* src, int row, int line, bool repeated)
{
    if (!band.visible)
        return;
    if (src && row >= 0)
        links_.current[src] = row;
    RowContext ctx(&links_, src, row, out_.pageCount(), line);
    double h = 0;
    std::vector<Evaluated> memos = evaluateBand(band, ctx, &h);
    const bool body = band.kind != BandKind::PageHeader && band.kind != BandKind::PageFooter;
    if (body && !fits(pxToMm(h)) && pageHasBody_) {
        newPage();
        bool usesPage = false;
        for (const Evaluated& e : memos)
            usesPage |= e.usesPage;
        if (usesPage)
            memos = evaluateBand(band, RowContext(&links_, src, row, out_.pageCount(), line), &h);
    }
    place(band, memos, h, src, row, repeated);
    if (body && !repeated)
        pageHasBody_ = true;
}

double Preparer::footerHeight() const
{
    double h = 0;
    for (const auto& b : page_->bands())
        if (b->kind == BandKind::PageFooter && b->visible)
            h += pxToMm(b->height);
    return h;
}

void Preparer::startPage()
{
    PreparedPage p;
    p.width = page_->paperWidth;
    p.height = page_->paperHeight;
    p.leftMargin = page_->leftMargin;
    p.topMargin = page_->topMargin;
    p.rightMargin = page_->rightMargin;
    p.bottomMargin = page_->bottomMargin;
    p.orientation = page_->orientation();
    out_.pages.push_back(std::move(p));
    y_ = page_->topMargin;
    pageHasBody_ = false;
    auto bandsOf = [this](BandKind kind, auto&& f) {
        for (const auto& b : page_->bands())
            if (b->kind == kind)
                f(*b);
    };
    const bool title = firstSheet_;
    firstSheet_ = false;
    if (title && page_->titleBeforeHeader)
        bandsOf(BandKind::ReportTitle, [this](const Band& b) { showBand(b, nullptr, -1, 0); });
    bandsOf(BandKind::PageHeader, [this](const Band& b) { showBand(b, nullptr, -1, 0); });
    if (title && !page_->titleBeforeHeader)
        bandsOf(BandKind::ReportTitle, [this](const Band& b) { showBand(b, nullptr, -1, 0); });
    if (pendingGroup_ && groupFirst_)
        showBand(*pendingGroup_, groupSource_, groupRow_, 0, true);
    if (pendingHeader_ && pendingHeader_->reprintOnNewPage)
        showBand(*pendingHeader_, nullptr, -1, 0, true);
    if (pendingGroup_ && !groupFirst_)
        showBand(*pendingGroup_, groupSource_, groupRow_, 0, true);
}

void Preparer::finishPage()
{
    y_ = pageLimit();
    for (const auto& b : page_->bands())
        if (b->kind == BandKind::PageFooter)
            showBand(*b, nullptr, -1, 0);
}

void Preparer::newPage()
{
    finishPage();
    startPage();
}

void Preparer::showHeader(const Band& band)
{
    showBand(band, nullptr, -1, 0);
    pendingHeader_ = band.visible ? &band : nullptr;
}

void Preparer::showGroup(const Band& band)
{
    showBand(band, nullptr, -1, 0);
    pendingGroup_ = band.visible ? &band : nullptr;
    groupSource_ = nullptr;
    groupRow_ = -1;
    groupFirst_ = true;
}

void Preparer::keepTogether(const std::vector<const Band*>& bands)
{
    double h = 0;
    for (const Band* b : bands) {
        if (!b || !b->visible)
            continue;
        double bh = 0;
        evaluateBand(*b, RowContext(&links_, nullptr, -1, out_.pageCount(), 0), &bh);
        h += bh;
    }
    if (pageHasBody_ && !fits(pxToMm(h)))
        newPage();
}

void Preparer::walkData(const Page& page)
{
    const auto& bands = page.bands();
    const Band* group = nullptr;
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& b = *bands[i];
        if (b.kind == BandKind::ColumnHeader) {
            showHeader(b);
            continue;
        }
        if (b.kind == BandKind::GroupHeader) {
            group = b.visible && !b.groupField.isEmpty() ? &b : nullptr;
            continue;
        }
        if (b.kind != BandKind::MasterData)
            continue;
        const DataSource* src = sourceOf(b);
        const int rows = src ? src->rowCount() : 0;
        const int key = group && src ? src->fieldIndex(group->groupField) : -1;
        QString groupKey;
        for (int r = 0; r < rows; ++r) {
            if (key >= 0 && (r == 0 || src->text(r, key) != groupKey)) {
                groupKey = src->text(r, key);
                // A caption never stays alone at the foot of a page: it goes
                // over with its first row.
                double captionH = 0, rowH = 0;
                evaluateBand(*group, RowContext(&links_, src, r, out_.pageCount(), 0), &captionH);
                evaluateBand(b, RowContext(&links_, src, r, out_.pageCount(), r + 1), &rowH);
                // The caption is not repeated by a page it starts itself.
                pendingGroup_ = nullptr;
                if (pageHasBody_ && !fits(pxToMm(captionH + rowH)))
                    newPage();
                showBand(*group, src, r, 0);
                pendingGroup_ = group;
                groupSource_ = src;
                groupRow_ = r;
                groupFirst_ = false;
            }
            showBand(b, src, r, r + 1);
            for (size_t d = i + 1; d < bands.size() && bands[d]->kind == BandKind::DetailData; ++d) {
                const_cast<DataSource*>(src)->setCurrentRow(r);
                const DataSource* ds = sourceOf(*bands[d]);
                const int drows = ds ? ds->rowCount() : 0;
                for (int dr = 0; dr < drows; ++dr)
                    showBand(*bands[d], ds, dr, dr + 1);
            }
        }
        pendingHeader_ = nullptr;
        pendingGroup_ = nullptr;
        group = nullptr;
    }
}

void Preparer::runPage(const Page& page)
{
    const std::vector<Turn> turns = turnsOf(page);
    if (turns.empty()) {
        turning_ = false;
        runTurn(page);
        return;
    }
    // Each turn reads as a report of its own: its title, its pages, its
    // totals.
    turning_ = true;
    for (const Turn& t : turns) {
        turn_ = t;
        firstSheet_ = true;
        counts_.clear();
        runTurn(page);
    }
    turning_ = false;
}

void Preparer::runTurn(const Page& page)
{
    page_ = &page;
    pendingHeader_ = nullptr;
    pendingGroup_ = nullptr;
    startPage();
    if (report_.onManualBuild) {
        Builder b(*this);
        report_.onManualBuild(b);
    } else {
        walkData(page);
    }
    pendingHeader_ = nullptr;
    pendingGroup_ = nullptr;
    for (const auto& b : page.bands())
        if (b->kind == BandKind::ReportSummary)
            showBand(*b, nullptr, -1, 0);
    finishPage();
}

PreparedReport Preparer::run(const QString& name)
{
    out_.name = name;
    for (const auto& p : report_.pages())
        runPage(*p);
    const QString total = QString::number(out_.pageCount());
    for (auto [page, item] : totalMarks_)
        out_.pages[page].items[item].text.replace(kTotalPagesMark, total);
    return std::move(out_);
}

Memo* Builder::memo(const QString& name) const
{
    return p_.memo(name);
}

void Builder::showBand(const QString& name)
{
    if (const Band* b = p_.band(name))
        p_.showBand(*b, nullptr, -1, 0);
}

namespace {

std::vector<const Band*> bandsNamed(Preparer& p, const QString& first, const QStringList& rest)
{
    std::vector<const Band*> bands{p.band(first)};
    for (const QString& name : rest)
        bands.push_back(p.band(name));
    return bands;
}

} // namespace

void Builder::showHeader(const QString& name, const QStringList& keepWith)
{
    const Band* b = p_.band(name);
    if (!b)
        return;
    // The header before is done: a page this one starts does not repeat it.
    p_.endHeader();
    if (!keepWith.isEmpty())
        p_.keepTogether(bandsNamed(p_, name, keepWith));
    p_.showHeader(*b);
}

void Builder::showGroup(const QString& name, const QStringList& keepWith)
{
    const Band* b = p_.band(name);
    if (!b)
        return;
    // The caption before is done: a page this one starts does not repeat it.
    p_.endGroup();
    p_.keepTogether(bandsNamed(p_, name, keepWith));
    p_.showGroup(*b);
}

void Builder::newPage()
{
    p_.newPage();
}

PreparedReport prepareReport(const Report& report, const QList<DataLink*>& links, const QString& name)
{
    Preparer p(report, links);
    return p.run(name);
}

} // namespace report
