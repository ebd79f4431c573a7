// Pagination and placement of a report body's texts and rules on A4 pages.
#include "host/report/layout.h"

#include "host/vcl/exceptions.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <memory>

namespace report {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr int kControl = -2; // shown as a space
constexpr int kMissing = -1; // shown as '?'

// The Windows-1252 byte of a UTF-16 unit.
int winAnsiByte(char16_t c)
{
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        return kControl;
    if (c <= 0xFF)
        return c;
    for (std::size_t i = 0; i < kWinAnsiHigh.size(); ++i)
        if (kWinAnsiHigh[i] == c)
            return static_cast<int>(0x80 + i);
    return kMissing;
}

// Walks the text as Windows-1252 bytes: a surrogate pair (one character) gives one '?'.
template <class F> void forEachByte(QStringView text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int b = winAnsiByte(c);
        if (b == kMissing && QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        if (b == kControl)
            b = ' ';
        else if (b == kMissing)
            b = '?';
        f(static_cast<unsigned char>(b));
    }
}

struct Metrics {
    std::array<double, 256> regular{}; // advance widths in 1/1000 of the font size
    std::array<double, 256> bold{};
};

void recordMetricsError(HPDF_STATUS error, HPDF_STATUS, void* data)
{
    *static_cast<HPDF_STATUS*>(data) = error;
}

Metrics loadMetrics()
{
    // The widths come from the PDF library's own copy of the base-14 font metrics, so that the
    // layout measures exactly what the PDF viewer will lay out.
    HPDF_STATUS error = HPDF_OK;
    const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(
        HPDF_New(recordMetricsError, &error), &HPDF_Free);
    if (!doc)
        throw vcl::Exception(QStringLiteral("Não foi possível iniciar a biblioteca de PDF."));
    Metrics m;
    const auto fill = [&](const char* name, std::array<double, 256>& widths) {
        const HPDF_Font font = HPDF_GetFont(doc.get(), name, "WinAnsiEncoding");
        if (!font || error != HPDF_OK)
            throw vcl::Exception(QStringLiteral("A fonte %1 do PDF não está disponível (erro 0x%2).")
                                     .arg(QString::fromLatin1(name))
                                     .arg(error, 4, 16, QLatin1Char('0')));
        for (int b = 0x20; b < 256; ++b) {
            const HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
            widths[b] = HPDF_Font_TextWidth(font, &byte, 1).width;
        }
        if (error != HPDF_OK)
            throw vcl::Exception(QStringLiteral("Não foi possível medir a fonte %1 do PDF (erro 0x%2).")
                                     .arg(QString::fromLatin1(name))
                                     .arg(error, 4, 16, QLatin1Char('0')));
        for (int b = 0; b < 0x20; ++b)
            widths[b] = widths[' '];
    };
    fill("Helvetica", m.regular);
    fill("Helvetica-Bold", m.bold);
    return m;
}

const Metrics& metrics()
{
    static const Metrics m = loadMetrics();
    return m;
}

// The text made drawable and fitted into the width, with its advance width.
QString fitText(const QString& raw, double maxWidth, double size, bool bold, double* width)
{
    const std::array<double, 256>& w = bold ? metrics().bold : metrics().regular;
    const double scale = size / 1000.0;
    // Most texts are drawable as they stand and are shared, not copied.
    double total = 0;
    bool plain = true;
    for (const QChar ch : raw) {
        const int b = winAnsiByte(ch.unicode());
        if (b < 0) {
            plain = false;
            break;
        }
        total += w[b];
    }
    QString text = raw;
    if (!plain) {
        text = DrawableText(raw);
        total = 0;
        for (const QChar ch : text)
            total += w[winAnsiByte(ch.unicode())];
    }
    total *= scale;
    if (total <= maxWidth + 1e-9) {
        *width = total;
        return text;
    }
    const double ellipsis = w[0x85] * scale;
    if (ellipsis > maxWidth) {
        *width = 0;
        return QString();
    }
    // Longest prefix that leaves room for the ellipsis (the drawable text has one unit per byte).
    double acc = 0;
    qsizetype pos = 0;
    for (; pos < text.size(); ++pos) {
        const double next = acc + w[winAnsiByte(text[pos].unicode())] * scale;
        if (next + ellipsis > maxWidth + 1e-9)
            break;
        acc = next;
    }
    while (pos > 0 && text[pos - 1] == QLatin1Char(' ')) {
        --pos;
        acc -= w[' '] * scale;
    }
    *width = acc + ellipsis;
    return text.left(pos) + QChar(0x2026);
}

// Page measures (points).
constexpr double kA4Short = 210.0 / 25.4 * 72.0;
constexpr double kA4Long = 297.0 / 25.4 * 72.0;
constexpr double kMargin = 10.0 / 25.4 * 72.0;
constexpr double kPad = 2.0;               // space between a cell's edge and its text
constexpr double kIndent = 8.0;            // per group level
constexpr double kHeaderHeight = 68.0;     // from the top margin to the first line, without extra lines
constexpr double kHeaderLineHeight = 11.0; // each further header line (filters, index)
constexpr double kFooterHeight = 14.0;     // the footer text's band above the bottom margin

struct LineStyle {
    double size;
    bool bold;
    double height;
    double baseline; // from the top of the line's band
};

constexpr LineStyle kDetail{7.5, false, 10.5, 7.8};
constexpr LineStyle kGroupHeaderOuter{8.5, true, 16.0, 12.5};
constexpr LineStyle kGroupHeaderInner{8.0, true, 14.0, 10.8};
constexpr LineStyle kGroupFooter{7.5, true, 13.0, 9.8};
constexpr LineStyle kGrandTotal{8.0, true, 16.0, 11.5};
constexpr double kHeadingSize = 7.5;

const LineStyle& styleOf(const ReportLine& line)
{
    switch (line.kind) {
    case LineKind::Detail:
        break;
    case LineKind::GroupHeader:
        return line.level == 0 ? kGroupHeaderOuter : kGroupHeaderInner;
    case LineKind::GroupFooter:
        return kGroupFooter;
    case LineKind::GrandTotal:
        return kGrandTotal;
    }
    return kDetail;
}

enum class HAlign { Left, Center, Right };

HAlign alignOf(const ReportColumn& column)
{
    if (column.format == ColumnFormat::Money || (column.alignment & Qt::AlignRight))
        return HAlign::Right;
    if (column.alignment & Qt::AlignHCenter)
        return HAlign::Center;
    return HAlign::Left;
}

// Appends the text fitted into [boxLeft, boxRight] and placed by the alignment.
void place(PageItems& items, const QString& raw, double boxLeft, double boxRight, double y, double size, bool bold,
           HAlign align, TextRole role, int line, int column)
{
    if (raw.isEmpty() || boxRight <= boxLeft)
        return;
    PageText t;
    t.text = fitText(raw, boxRight - boxLeft, size, bold, &t.width);
    if (t.text.isEmpty())
        return;
    switch (align) {
    case HAlign::Left:
        t.x = boxLeft;
        break;
    case HAlign::Center:
        t.x = (boxLeft + boxRight - t.width) / 2;
        break;
    case HAlign::Right:
        t.x = boxRight - t.width;
        break;
    }
    t.y = y;
    t.size = size;
    t.bold = bold;
    t.boxLeft = boxLeft;
    t.boxRight = boxRight;
    t.role = role;
    t.line = line;
    t.column = column;
    items.texts.push_back(std::move(t));
}

// A heading in at most two lines: whole words on the first, the rest (elided) on the second.
QStringList wrapHeading(const QString& text, double width)
{
    if (TextWidth(text, kHeadingSize, true) <= width)
        return {text};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    qsizetype i = 0;
    for (; i < words.size(); ++i) {
        const QString candidate = first.isEmpty() ? words.at(i) : first + QLatin1Char(' ') + words.at(i);
        if (TextWidth(candidate, kHeadingSize, true) > width)
            break;
        first = candidate;
    }
    if (first.isEmpty() || i == words.size())
        return {text};
    return {first, words.mid(i).join(QLatin1Char(' '))};
}

} // namespace

QString DrawableText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const int b = winAnsiByte(c);
        if (b == kControl) {
            out += QLatin1Char(' ');
        } else if (b == kMissing) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            out += QLatin1Char('?');
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QByteArray ToWinAnsi(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    forEachByte(text, [&](unsigned char b) { *p++ = static_cast<char>(b); });
    out.truncate(p - out.constData());
    return out;
}

double TextWidth(QStringView text, double size, bool bold)
{
    const std::array<double, 256>& w = bold ? metrics().bold : metrics().regular;
    double total = 0;
    forEachByte(text, [&](unsigned char b) { total += w[b]; });
    return total * size / 1000.0;
}

QString ElideText(QStringView text, double maxWidth, double size, bool bold)
{
    double width = 0;
    return fitText(text.toString(), maxWidth, size, bold, &width);
}

PageLayout::PageLayout(const ReportBody& body) : body_(&body)
{
    frame_.width = body.landscape ? kA4Long : kA4Short;
    frame_.height = body.landscape ? kA4Short : kA4Long;
    frame_.left = kMargin;
    frame_.right = frame_.width - kMargin;
    frame_.top = kMargin;
    // Further header lines push the headings and the body down; a footer text takes the foot.
    headerExtra_ = static_cast<double>(body.headerLines.size()) * kHeaderLineHeight;
    frame_.bodyTop = kMargin + kHeaderHeight + headerExtra_;
    frame_.bodyBottom = frame_.height - kMargin - (body.footerText.isEmpty() ? 0.0 : kFooterHeight);
    placeColumns();
    paginate();
}

double PageLayout::LineHeight(const ReportLine& line)
{
    return styleOf(line).height;
}

LineRange PageLayout::LinesOf(int pageIndex) const
{
    const std::size_t page = static_cast<std::size_t>(pageIndex);
    const std::size_t first = pageStarts_.at(page);
    const std::size_t end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : body_->lines.size();
    return {first, end};
}

void PageLayout::placeColumns()
{
    const std::vector<ReportColumn>& columns = body_->columns;
    double total = 0;
    for (const ReportColumn& c : columns)
        total += std::max(c.width, 1.0) / 25.4 * 72.0;
    // The columns share the printable width in proportion to their widths: a definition made for
    // the other orientation still fits, and the rules span the page.
    const double available = frame_.right - frame_.left;
    const double factor = total > 0 ? available / total : 1.0;
    double x = frame_.left;
    for (const ReportColumn& c : columns) {
        const double w = std::max(c.width, 1.0) / 25.4 * 72.0 * factor;
        columnLeft_.push_back(x);
        columnWidth_.push_back(w);
        x += w;
    }
    const double tableRight = columns.empty() ? frame_.right : x;

    const double headingTop = frame_.top + headerExtra_ + 44.0;
    const double baselines[2] = {headingTop + 9.5, headingTop + 18.5};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double boxLeft = columnLeft_[i] + kPad;
        const double boxRight = columnLeft_[i] + columnWidth_[i] - kPad;
        const QStringList parts = wrapHeading(DrawableText(columns[i].label), boxRight - boxLeft);
        // A heading of one line sits on the lower line, next to the values.
        const int firstLine = parts.size() == 1 ? 1 : 0;
        for (qsizetype p = 0; p < parts.size(); ++p)
            place(headings_, parts.at(p), boxLeft, boxRight, baselines[firstLine + p], kHeadingSize, true,
                  alignOf(columns[i]), TextRole::Heading, -1, static_cast<int>(i));
    }
    const double ruleY = frame_.top + headerExtra_ + 66.0;
    headings_.rules.push_back({frame_.left, ruleY, tableRight, ruleY, 0.5});
}

void PageLayout::paginate()
{
    const std::vector<ReportLine>& lines = body_->lines;
    const double available = frame_.bodyBottom - frame_.bodyTop;
    pageStarts_.push_back(0);
    double used = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double height = LineHeight(lines[i]);
        double needed = height;
        if (lines[i].kind == LineKind::GroupHeader) {
            // Group headers stay on the page of the first line they head.
            std::size_t j = i + 1;
            for (; j < lines.size() && lines[j].kind == LineKind::GroupHeader; ++j)
                needed += LineHeight(lines[j]);
            if (j < lines.size())
                needed += LineHeight(lines[j]);
        }
        if (used > 0 && used + needed > available + 1e-6) {
            const std::size_t start = breakBefore(i);
            pageStarts_.push_back(start);
            used = 0;
            for (std::size_t j = start; j < i; ++j)
                used += LineHeight(lines[j]);
        }
        used += height;
    }
}

std::size_t PageLayout::breakBefore(std::size_t index) const
{
    // Totals do not open a page: the last detail line they close goes over with them (and the
    // group headers right above it), unless that would empty the page.
    const std::vector<ReportLine>& lines = body_->lines;
    const auto closing = [&](std::size_t i) {
        return lines[i].kind == LineKind::GroupFooter || lines[i].kind == LineKind::GrandTotal;
    };
    if (!closing(index))
        return index;
    const std::size_t pageStart = pageStarts_.back();
    std::size_t first = index;
    while (first > pageStart && closing(first - 1))
        --first;
    if (first <= pageStart || lines[first - 1].kind != LineKind::Detail)
        return index;
    std::size_t start = first - 1;
    while (start > pageStart && lines[start - 1].kind == LineKind::GroupHeader)
        --start;
    return start > pageStart ? start : index;
}

void PageLayout::addPageHeader(PageItems& items, int pageIndex) const
{
    const PageFrame& f = frame_;
    const double w = f.right - f.left;
    const double top = f.top;
    const auto header = [&](const QString& text, double l, double r, double y, double size, bool bold, HAlign a) {
        place(items, text, l, r, y, size, bold, a, TextRole::PageHeader, -1, -1);
    };
    header(body_->companyName, f.left, f.left + w * 0.62, top + 10, 10, true, HAlign::Left);
    header(body_->code, f.right - w * 0.3, f.right, top + 9, 8, false, HAlign::Right);
    header(body_->title, f.left + w * 0.25, f.right - w * 0.25, top + 25, 11, true, HAlign::Center);
    if (body_->issuedAt.isValid())
        header(QStringLiteral("Emissão: %1 %2")
                   .arg(FormatValue(QVariant(body_->issuedAt.date()), ColumnFormat::Date),
                        body_->issuedAt.time().toString(QStringLiteral("HH:mm"))),
               f.right - w * 0.25 + 4, f.right, top + 25, 8, false, HAlign::Right);
    header(body_->periodText, f.left, f.left + w * 0.62, top + 37, 8, false, HAlign::Left);
    header(QStringLiteral("Página %1 de %2").arg(pageIndex + 1).arg(PageCount()), f.right - w * 0.3, f.right, top + 37,
           8, false, HAlign::Right);
    double y = top + 37;
    for (const QString& line : body_->headerLines) {
        y += kHeaderLineHeight;
        header(line, f.left, f.right, y, 8, false, HAlign::Left);
    }
    items.rules.push_back({f.left, top + headerExtra_ + 42, f.right, top + headerExtra_ + 42, 0.8});
    if (!body_->footerText.isEmpty()) {
        const double rule = f.bodyBottom + 3;
        items.rules.push_back({f.left, rule, f.right, rule, 0.3});
        place(items, body_->footerText, f.left, f.right, f.height - kMargin - 2, 7, false, HAlign::Left,
              TextRole::PageFooter, -1, -1);
    }
}

void PageLayout::addLine(PageItems& items, std::size_t index, double top) const
{
    const ReportLine& line = body_->lines[index];
    const LineStyle& style = styleOf(line);
    const std::vector<ReportColumn>& columns = body_->columns;
    const double y = top + style.baseline;
    const int lineIndex = static_cast<int>(index);
    const double tableLeft = frame_.left;
    const double tableRight = columns.empty() ? frame_.right : columnLeft_.back() + columnWidth_.back();
    const std::size_t count = std::min(columns.size(), line.values.size());
    const auto values = [&](std::size_t from, TextRole role) {
        for (std::size_t c = from; c < count; ++c) {
            const QVariant& v = line.values[c];
            if (v.isNull())
                continue;
            const double l = columnLeft_[c] + kPad;
            const double r = columnLeft_[c] + columnWidth_[c] - kPad;
            place(items, FormatValue(v, columns[c].format), l, r, y, style.size, style.bold, alignOf(columns[c]), role,
                  lineIndex, static_cast<int>(c));
        }
    };

    switch (line.kind) {
    case LineKind::Detail:
        values(0, TextRole::Detail);
        break;
    case LineKind::GroupHeader:
        place(items, line.caption, tableLeft + kPad + line.level * kIndent, tableRight - kPad, y, style.size, true,
              HAlign::Left, TextRole::GroupHeader, lineIndex, -1);
        break;
    case LineKind::GroupFooter:
    case LineKind::GrandTotal: {
        const bool grand = line.kind == LineKind::GrandTotal;
        const TextRole role = grand ? TextRole::GrandTotal : TextRole::GroupFooter;
        // The caption runs up to the first column that holds a sum.
        std::size_t firstValue = count;
        for (std::size_t c = 0; c < count; ++c)
            if (!line.values[c].isNull()) {
                firstValue = c;
                break;
            }
        const double captionRight = firstValue < count ? columnLeft_[firstValue] - kPad : tableRight - kPad;
        const QString caption = grand && line.caption.isEmpty() ? QStringLiteral("Total geral") : line.caption;
        place(items, caption, tableLeft + kPad + (grand ? 0 : line.level * kIndent), captionRight, y, style.size, true,
              HAlign::Left, role, lineIndex, -1);
        values(firstValue, role);
        const double ruleY = top + (grand ? 2.0 : 1.5);
        items.rules.push_back({tableLeft, ruleY, tableRight, ruleY, grand ? 0.8 : 0.3});
        break;
    }
    }
}

PageItems PageLayout::Page(int pageIndex) const
{
    const LineRange range = LinesOf(pageIndex);
    PageItems items;
    items.texts.reserve(headings_.texts.size() + 8 + (range.end - range.first) * body_->columns.size());
    addPageHeader(items, pageIndex);
    items.texts.insert(items.texts.end(), headings_.texts.begin(), headings_.texts.end());
    items.rules.insert(items.rules.end(), headings_.rules.begin(), headings_.rules.end());
    double top = frame_.bodyTop;
    for (std::size_t i = range.first; i < range.end; ++i) {
        addLine(items, i, top);
        top += LineHeight(body_->lines[i]);
    }
    return items;
}

} // namespace report
