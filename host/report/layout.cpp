// Fitting, pagination and placement of a report body's texts and rules on A4 pages.
#include "host/report/layout.h"

#include "host/vcl/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace report {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Both marks are negative so that they can't be mistaken for a byte value. Callers must replace
// them with a space or '?' before indexing a width table.
constexpr int kControl = -2; // shown as a space
constexpr int kMissing = -1; // shown as '?'

// The Windows-1252 byte of a UTF-16 unit.
int winAnsiByte(char16_t c)
{
    // U+0080 to U+009F are control characters in Unicode, although the code page uses those byte
    // values for printable signs. They must be caught here, or the next test would pass them
    // through as bytes such as 0x80, which draws the euro sign.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        return kControl;
    if (c <= 0xFF)
        return c;
    // The position in the table gives the byte: U+20AC stands at index 0 and becomes 0x80, U+2026
    // at index 5 becomes 0x85. The zero entries can't match, because a unit of 0 has already been
    // returned as a control.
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
        // The loop index skips the low half here, so "a", an emoji and "b" give the three bytes a,
        // ?, b. A lone surrogate also gives one '?'. DrawableText follows the same rule, so both
        // yield the same number of characters.
        if (b == kMissing && QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        if (b == kControl)
            b = ' ';
        else if (b == kMissing)
            b = '?';
        f(static_cast<unsigned char>(b));
    }
}

// True when every unit of the text is its own Windows-1252 byte (printable ASCII or Latin-1): the
// text is drawable as it stands, as nearly every text of a report is.
bool isPlain(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // 0x7F to 0x9F is excluded because winAnsiByte turns those units into spaces. For a text
        // that passes, the UTF-16 unit itself can index the width tables, which units relies on.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFF)
            return false;
    }
    return true;
}

// The drawable text, shared with the original when nothing had to change.
QString drawable(const QString& text)
{
    return isPlain(text) ? text : DrawableText(text);
}

// Both tables are indexed by Windows-1252 byte. tabularDigits decides whether ColumnMeasure may
// keep only the extreme numbers of a column or has to format and measure each value.
struct Metrics {
    std::array<double, 256> regular{}; // advance widths in 1/1000 of the font size
    std::array<double, 256> bold{};
    bool tabularDigits = true; // every digit as wide as the others, in both faces
};

// The library reports failures through this callback. It leaves the error number in the variable
// passed to HPDF_New as user data, where loadMetrics looks after its calls.
void recordMetricsError(HPDF_STATUS error, HPDF_STATUS, void* data)
{
    *static_cast<HPDF_STATUS*>(data) = error;
}

Metrics loadMetrics()
{
    // The widths come from the PDF library's reading of the very font files that the PDF embeds,
    // so that the layout measures exactly what the PDF viewer will lay out.
    HPDF_STATUS error = HPDF_OK;
    // The document serves only as a holder for the fonts and is never saved. It keeps a pointer to
    // `error`, which is declared before it and therefore outlives it. The deleter frees the
    // document on each way out, the exceptions included.
    const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(
        HPDF_New(recordMetricsError, &error), &HPDF_Free);
    if (!doc)
        throw vcl::Exception(QStringLiteral("Não foi possível iniciar a biblioteca de PDF."));
    Metrics m;
    // Loads one face and fills its table. It runs once for each face on the same document, and a
    // digit of unequal width in either of them clears tabularDigits for both.
    const auto fill = [&](bool bold, std::array<double, 256>& widths) {
        const QString file = ReportFontFile(bold);
        const char* name = HPDF_LoadTTFontFromFile(doc.get(), QFile::encodeName(file).constData(), HPDF_FALSE);
        const HPDF_Font font = name && error == HPDF_OK ? HPDF_GetFont(doc.get(), name, "WinAnsiEncoding") : nullptr;
        if (!font || error != HPDF_OK)
            throw vcl::Exception(QStringLiteral("A fonte dos relatórios '%1' não pôde ser lida (erro 0x%2).")
                                     .arg(QDir::toNativeSeparators(file))
                                     .arg(error, 4, 16, QLatin1Char('0')));
        // Each byte is measured alone, so a text's width is later the plain sum of its bytes'
        // widths. Nothing is added or taken off for pairs of letters.
        for (int b = 0x20; b < 256; ++b) {
            const HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
            widths[b] = HPDF_Font_TextWidth(font, &byte, 1).width;
        }
        // The measuring loop doesn't look for errors itself. The callback would have recorded one
        // from any of the 224 calls, so a single check after the loop is enough.
        if (error != HPDF_OK)
            throw vcl::Exception(QStringLiteral("Não foi possível medir a fonte dos relatórios '%1' (erro 0x%2).")
                                     .arg(QDir::toNativeSeparators(file))
                                     .arg(error, 4, 16, QLatin1Char('0')));
        for (int b = 0; b < 0x20; ++b)
            widths[b] = widths[' '];
        for (int d = '1'; d <= '9'; ++d)
            if (widths[d] != widths['0'])
                m.tabularDigits = false;
    };
    fill(false, m.regular);
    fill(true, m.bold);
    return m;
}

// The fonts are read at the first measurement and kept for the process. Initialization of a local
// static is thread-safe, so layouts on several threads can share it. If loading throws, the static
// stays uninitialized and the next call tries again.
const Metrics& metrics()
{
    static const Metrics m = loadMetrics();
    return m;
}

// Advance width in 1/1000 of the font size.
double units(QStringView text, bool bold)
{
    // Plain texts take the short path, with the unit as the index. Others go through the byte
    // conversion, so a text measures the same before and after it is made drawable.
    const std::array<double, 256>& w = bold ? metrics().bold : metrics().regular;
    double total = 0;
    if (isPlain(text)) {
        for (const QChar ch : text)
            total += w[ch.unicode()];
        return total;
    }
    forEachByte(text, [&](unsigned char b) { total += w[b]; });
    return total;
}

double widthAt(QStringView text, double size, bool bold)
{
    return units(text, bold) * size / 1000.0;
}

// The text made drawable and cut to fit into the width, with its advance width.
QString fitText(const QString& raw, double maxWidth, double size, bool bold, double* width)
{
    const std::array<double, 256>& w = bold ? metrics().bold : metrics().regular;
    const double scale = size / 1000.0;
    const QString text = drawable(raw);
    const double total = units(text, bold) * scale;
    // The small tolerance keeps a text whose width equals the box from being cut because of
    // floating-point rounding.
    if (total <= maxWidth + 1e-9) {
        *width = total;
        return text;
    }
    const double ellipsis = w[0x85] * scale;
    // Where not even the ellipsis fits, the result is an empty text of width 0, which place then
    // skips.
    if (ellipsis > maxWidth) {
        *width = 0;
        return QString();
    }
    // Longest prefix that leaves room for the ellipsis (the drawable text has one unit per byte).
    double acc = 0;
    // Example: with a width of 50, an ellipsis of 8 and letters of 6 each, seven letters (42 + 8 =
    // 50) stay and the eighth would make 56, so the result is seven letters and the ellipsis.
    qsizetype pos = 0;
    for (; pos < text.size(); ++pos) {
        const double next = acc + w[winAnsiByte(text[pos].unicode())] * scale;
        if (next + ellipsis > maxWidth + 1e-9)
            break;
        acc = next;
    }
    // Spaces before the ellipsis are dropped together with their width, so that the reported width
    // is still that of the returned text.
    while (pos > 0 && text[pos - 1] == QLatin1Char(' ')) {
        --pos;
        acc -= w[' '] * scale;
    }
    *width = acc + ellipsis;
    return text.left(pos) + QChar(0x2026);
}

// Page measures (points).
constexpr double kA4Short = 210.0 / 25.4 * 72.0;
// A point is 1/72 inch and an inch is 25.4 mm: 297 mm gives about 841.89 points, and the margin of
// 10 mm below about 28.35. The y coordinates in this layout grow downwards from the top of the
// page.
constexpr double kA4Long = 297.0 / 25.4 * 72.0;
constexpr double kMargin = 10.0 / 25.4 * 72.0;
constexpr double kPad = 2.0;               // space between a cell's edge and its text
constexpr double kIndent = 8.0;            // per group level
constexpr double kHeaderLineHeight = 11.0; // each further header line (index, filters, warnings)
constexpr double kHeaderTextSize = 8.0;
constexpr double kFooterTextSize = 7.0;
constexpr double kFooterLineHeight = 8.5;
constexpr double kFooterHeight = 14.0; // the footer's band above the bottom margin, for one line
constexpr double kHeadingSize = 7.5;
constexpr double kHeadingStep = 9.0;
constexpr int kMaxHeadingLines = 3;
// For a style of 8.5 points, each further line of a wrapped text stands 10.2 points below the one
// before.
constexpr double kWrapStep = 1.2;        // a wrapped line's advance, in font sizes
constexpr double kMinimumCaption = 40.0; // a footer's caption beside its sums needs at least this
const QString kContinued = QStringLiteral(" (continuação)");

// The table's letters step down by a thirtieth of their size at a time, to the floor.
constexpr int kScaleSteps = 30;

// The values index kBaseStyles, styles_ and the per-kind extremes of ColumnMeasure, and slots_
// stores them as bytes. A new slot needs its row in kBaseStyles at the same position, and
// SlotCount must stay last.
enum StyleSlot { DetailSlot, OuterHeaderSlot, InnerHeaderSlot, FooterSlot, GrandSlot, SlotCount };

// Measures at full scale, in points: `height` is the band of a line with one text line, and
// `baseline` the distance from the top of that band to the first baseline. fitColumns multiplies
// size, height and baseline by the chosen scale.
struct BaseStyle {
    double size;
    bool bold;
    double height;
    double baseline;
};
constexpr BaseStyle kBaseStyles[SlotCount] = {
    {kDetailTextSize, false, 10.5, 7.8}, // detail
    {8.5, true, 16.0, 12.5},             // outermost group header
    {8.0, true, 14.0, 10.8},             // inner group headers
    {7.5, true, 13.0, 9.8},              // group footer
    {8.0, true, 16.0, 11.5},             // grand total
};

// Only the outermost group level, 0, has its own header style; every deeper level shares the inner
// one. Footers look the same at all levels.
StyleSlot slotOf(const ReportLine& line)
{
    switch (line.kind) {
    case LineKind::Detail:
        break;
    case LineKind::GroupHeader:
        return line.level == 0 ? OuterHeaderSlot : InnerHeaderSlot;
    case LineKind::GroupFooter:
        return FooterSlot;
    case LineKind::GrandTotal:
        return GrandSlot;
    }
    return DetailSlot;
}

enum class HAlign { Left, Center, Right };

// Money goes to the right whatever the definition says. For the other formats the column's flags
// decide, right before centre, and a column with neither flag goes to the left.
HAlign alignOf(const ReportColumn& column)
{
    if (column.format == ColumnFormat::Money || (column.alignment & Qt::AlignRight))
        return HAlign::Right;
    if (column.alignment & Qt::AlignHCenter)
        return HAlign::Center;
    return HAlign::Left;
}

// Appends a text that fits [boxLeft, boxRight], placed by the alignment. The layout made every box
// wide enough; a text that still does not fit is refused rather than drawn cut or across its
// neighbour.
void place(PageItems& items, const QString& raw, double boxLeft, double boxRight, double y, double size, bool bold,
           HAlign align, TextRole role, int line, int column, bool continued = false)
{
    // Empty texts add no item. Code that counts the items added by a call must therefore know that
    // its texts aren't empty, as page does for continued headers.
    if (raw.isEmpty())
        return;
    PageText t;
    t.text = drawable(raw);
    t.width = widthAt(t.text, size, bold);
    // The tolerance of 0.01 points is wider than the 1e-9 that WrapText allows. A line that was
    // wrapped for this very box is therefore not refused because of rounding.
    if (t.width > boxRight - boxLeft + 0.01)
        throw vcl::Exception(QStringLiteral("O texto \"%1\" não coube no seu lugar na página do relatório.").arg(raw));
    switch (align) {
    case HAlign::Left:
        t.x = boxLeft;
        break;
    case HAlign::Center:
        // In a box from 100 to 200, a text 40 wide starts at (100 + 200 - 40) / 2 = 130.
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
    t.continued = continued;
    items.texts.push_back(std::move(t));
}

// A page header's own text: its letters step down to the floor until it fits its box, and only
// past that is it cut.
void placeHeader(PageItems& items, const QString& raw, double boxLeft, double boxRight, double y, double size,
                 bool bold, HAlign align)
{
    if (raw.isEmpty() || boxRight <= boxLeft)
        return;
    const double box = boxRight - boxLeft;
    double fitted = size;
    // The size is rounded down to a quarter of a point. Example: a text of size 11 that measures
    // 230 in a box of 200 gives 9.57 and is drawn at 9.5. Rounding up could make it too wide
    // again.
    const double natural = widthAt(raw, size, bold);
    if (natural > box)
        fitted = std::max(kMinimumTextSize, std::floor(size * box / natural * 4) / 4);
    double width = 0;
    place(items, fitText(raw, box, fitted, bold, &width), boxLeft, boxRight, y, fitted, bold, align,
          TextRole::PageHeader, -1, -1);
}

// The widest word of a text (a description's least width before words break).
double widestWord(QStringView text, double size, bool bold)
{
    double widest = 0;
    qsizetype start = 0;
    // The loop runs one step past the end, so that the last word is closed by the same branch as
    // the others. Runs of spaces give empty words, which are skipped.
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == u' ') {
            if (i > start)
                widest = std::max(widest, widthAt(text.mid(start, i - start), size, bold));
            start = i + 1;
        }
    return widest;
}

// The least width at which the heading takes at most kMaxHeadingLines lines (to a hundredth of a
// point): a greedy wrap takes no more lines as the width grows.
double headingNeed(const QString& label)
{
    double low = widestWord(label, kHeadingSize, true);
    double high = std::max(low, widthAt(label, kHeadingSize, true));
    // `low` is the widest word, so no word has to break at any width tried here. An empty label
    // needs no width, and a label that already takes few enough lines at its widest word needs no
    // search.
    if (low <= 0 || WrapText(label, low, kHeadingSize, true).size() <= kMaxHeadingLines)
        return low;
    // Halving keeps two facts: the heading fits its lines at `high` and takes too many at `low`.
    // Returning `high` therefore gives a width that was tried or is the whole label on one line. A
    // gap of 100 points closes in 14 steps.
    while (high - low > 0.01) {
        const double middle = (low + high) / 2;
        if (WrapText(label, middle, kHeadingSize, true).size() <= kMaxHeadingLines)
            high = middle;
        else
            low = middle;
    }
    return high;
}

double millimetres(double points)
{
    return points / 72.0 * 25.4;
}

// "1,23" with the decimal comma, for messages.
QString decimalText(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

bool isNumber(ColumnFormat f)
{
    return f == ColumnFormat::Money || f == ColumnFormat::Integer || f == ColumnFormat::Rate;
}

// Orders numbers exactly when both are whole (cents above 2^53 included).
bool numberLess(const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::LongLong && b.metaType().id() == QMetaType::LongLong)
        return a.toLongLong() < b.toLongLong();
    return a.toDouble() < b.toDouble();
}

// Marks a line with no group header around it, and ends the chain that openHeaders follows. It is
// the largest 32-bit value, so it can't be used as a line index.
constexpr std::uint32_t kNoHeader = std::numeric_limits<std::uint32_t>::max();

} // namespace

// Each unit of the result has exactly one Windows-1252 byte. WrapText and fitText depend on that
// when they index the width tables without checking for the negative marks. Applying it twice
// changes nothing more.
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
    if (isPlain(text))
        return text.toLatin1();
    // The UTF-16 length is an upper bound for the bytes, since a surrogate pair writes only one.
    // The buffer is filled uninitialized and then cut to what was written: "a", an emoji and "b"
    // have four units and leave three bytes.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    forEachByte(text, [&](unsigned char b) { *p++ = static_cast<char>(b); });
    out.truncate(p - out.constData());
    return out;
}

QString ReportFontFile(bool bold)
{
    const QString name =
        bold ? QStringLiteral("LiberationSans-Bold.ttf") : QStringLiteral("LiberationSans-Regular.ttf");
    static const QStringList directories = {
        QStringLiteral("/usr/share/fonts/truetype/liberation"), QStringLiteral("/usr/share/fonts/truetype/liberation2"),
        QStringLiteral("/usr/local/share/fonts"), QDir::home().filePath(QStringLiteral(".local/share/fonts"))};
    // The first directory that has the file wins, and each face is searched for separately. A
    // missing font stops the layout, because no widths could be measured without it.
    for (const QString& directory : directories) {
        const QString file = QDir(directory).filePath(name);
        if (QFileInfo(file).isFile())
            return file;
    }
    throw vcl::Exception(QStringLiteral("A fonte dos relatórios (%1) não está instalada: instale o pacote "
                                        "fonts-liberation.")
                             .arg(name));
}

double TextWidth(QStringView text, double size, bool bold)
{
    return widthAt(text, size, bold);
}

QStringList WrapText(QStringView raw, double width, double size, bool bold)
{
    const QString text = isPlain(raw) ? raw.toString() : DrawableText(raw);
    // A text that fits comes back unchanged, its runs of spaces included, and an empty text gives
    // one empty line. Only a text that really wraps has its spaces reduced to one between words.
    if (widthAt(text, size, bold) <= width + 1e-9)
        return {text};
    const std::array<double, 256>& w = bold ? metrics().bold : metrics().regular;
    const double scale = size / 1000.0;
    QStringList lines;
    QString current;
    double currentWidth = 0;
    const double space = w[' '] * scale;
    // A word wider than a whole line is broken between characters, at least one to a line.
    const auto breakWord = [&](const QString& word) {
        QString piece;
        double pieceWidth = 0;
        for (const QChar ch : word) {
            const double cw = w[winAnsiByte(ch.unicode())] * scale; // drawable: every unit has its byte
            // Testing for an empty piece lets each line take at least one character, so that even
            // a width narrower than a letter moves forward instead of adding empty lines.
            if (!piece.isEmpty() && pieceWidth + cw > width + 1e-9) {
                lines.append(piece);
                piece.clear();
                pieceWidth = 0;
            }
            piece += ch;
            pieceWidth += cw;
        }
        // The rest of a broken word stays open as the current line, so the next word can follow it
        // there when there is room.
        current = piece;
        currentWidth = pieceWidth;
    };
    // Words go greedily onto the current line. Example: width 50, a space of 3 and words of 20, 25
    // and 10: the first two take 48, the third would make 61 and starts a new line. A text of
    // spaces alone that is too wide has no words and gives no lines.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double ww = widthAt(word, size, bold);
        if (!current.isEmpty() && currentWidth + space + ww <= width + 1e-9) {
            current += QLatin1Char(' ') + word;
            currentWidth += space + ww;
            continue;
        }
        if (!current.isEmpty())
            lines.append(current);
        current.clear();
        currentWidth = 0;
        if (ww <= width + 1e-9) {
            current = word;
            currentWidth = ww;
        } else {
            breakWord(word);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The layout

// ---------------------------------------------------------------------------------------------
// What fitting needs of the lines

ColumnMeasure::ColumnMeasure(const std::vector<ReportColumn>& columns)
    : base_(columns.size(), 0.0), whole_(columns.size(), 0.0), extremes_(columns.size())
{
    // The extremes are indexed by StyleSlot, so the array's size in the class must equal the
    // number of slots.
    static_assert(kKinds == SlotCount);
    for (const ReportColumn& c : columns) {
        formats_.push_back(c.format);
        wraps_.push_back(c.wrap && c.format == ColumnFormat::Text);
    }
}

// Collects widths at full size, one line at a time, so the lines needn't be kept. Group headers
// are left out because their captions run across the whole table and wrap there, without belonging
// to a column.
void ColumnMeasure::Add(const ReportLine& line)
{
    if (line.kind == LineKind::GroupHeader)
        return;
    const StyleSlot slot = slotOf(line);
    const BaseStyle& s = kBaseStyles[slot];
    const bool tabular = metrics().tabularDigits;
    // A line may carry fewer values than there are columns, and the missing ones count as empty.
    const std::size_t count = std::min(formats_.size(), line.values.size());
    for (std::size_t c = 0; c < count; ++c) {
        const QVariant& v = line.values[c];
        if (v.isNull() || !v.isValid())
            continue;
        const ColumnFormat format = formats_[c];
        if (wraps_[c]) {
            // `base_` gets the width below which a word would break, `whole_` the width that keeps
            // the text on one line. fitColumns tries the second, up to the column's planned width,
            // before it falls back to the first.
            const QString text = v.toString();
            base_[c] = std::max(base_[c], widestWord(text, s.size, s.bold));
            whole_[c] = std::max(whole_[c], widthAt(text, s.size, s.bold));
        } else if ((isNumber(format) || format == ColumnFormat::Date) && tabular) {
            // With digits of one width, the widest number is the greatest or the least.
            Extremes& e = extremes_[c][slot];
            // With digits of one width, the first date found in each kind of line stands for all
            // the others.
            if (format == ColumnFormat::Date) {
                if (e.high.isNull())
                    e.high = v;
            } else {
                // Both ends are kept, since a sign can make the least number the wider one: of
                // -1234, 7 and 300, the values -1234 and 300 remain. They are formatted only in
                // fitColumns, so a number column costs at most ten formatted texts instead of one
                // per line.
                if (e.low.isNull() || numberLess(v, e.low))
                    e.low = v;
                if (e.high.isNull() || numberLess(e.high, v))
                    e.high = v;
            }
        } else {
            base_[c] = std::max(base_[c], widthAt(FormatValue(v, format), s.size, s.bold));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The layout

PageLayout::PageLayout(const ReportBody& body) : body_(&body)
{
    // The order matters: setUp gives the frame and the header's depth that fitColumns builds on,
    // AddLine wraps texts in the finished column widths, and Paginate needs the height of every
    // line. The body is kept by pointer, so it must outlive the layout.
    setUp();
    ColumnMeasure measure(body.columns);
    for (const ReportLine& line : body.lines)
        measure.Add(line);
    fitColumns(measure);
    slots_.reserve(body.lines.size());
    for (const ReportLine& line : body.lines)
        AddLine(line);
    Paginate();
}

// For a body whose lines aren't held in memory: the caller has measured them before, and
// afterwards passes each one to AddLine in order, calls Paginate, and draws pages through the Page
// overload that takes the lines. `head` is kept by pointer and must outlive the layout.
PageLayout::PageLayout(const ReportBody& head, const ColumnMeasure& measure) : body_(&head)
{
    setUp();
    fitColumns(measure);
}

void PageLayout::setUp()
{
    const ReportBody& body = *body_;
    frame_.width = body.landscape ? kA4Long : kA4Short;
    frame_.height = body.landscape ? kA4Short : kA4Long;
    frame_.left = kMargin;
    frame_.right = frame_.width - kMargin;
    frame_.top = kMargin;
    const double fullWidth = frame_.right - frame_.left;

    // The further header lines (the definition's, then the filters) are on every page; the
    // warnings only on the first. Each wraps at the page's width.
    for (const QString& line : body.headerLines)
        headerBlock_.push_back(WrapText(line, fullWidth, kHeaderTextSize, false));
    if (!body.filters.isEmpty())
        headerBlock_.push_back(WrapText(body.filters.join(QStringLiteral(" · ")), fullWidth, kHeaderTextSize, false));
    for (const QString& warning : body.warnings)
        warningLines_ += WrapText(warning, fullWidth, kHeaderTextSize, true);
    qsizetype headerLines = 0;
    for (const QStringList& block : headerBlock_)
        headerLines += block.size();
    // The first three header rows end at 37 points below the top; each further text line adds 11
    // and the rule stands 5 lower. With two further lines the rule is at top + 64.
    headerRule_ = frame_.top + 37 + static_cast<double>(headerLines) * kHeaderLineHeight + 5;
    // The room for the warnings is kept apart from headerRule_, because only the first page has
    // them. There it shifts the rule, the column headings and the lines by the same amount.
    firstPageExtra_ = static_cast<double>(warningLines_.size()) * kHeaderLineHeight;
    if (!body.footerText.isEmpty())
        footerLines_ = WrapText(body.footerText, fullWidth, kFooterTextSize, false);
    // Without a footer text the body reaches down to the margin. With one, the band takes 14
    // points for its first line and 8.5 for each other, so three lines take 31.
    frame_.bodyBottom =
        frame_.height - kMargin -
        (footerLines_.isEmpty() ? 0.0
                                : kFooterHeight + static_cast<double>(footerLines_.size() - 1) * kFooterLineHeight);
    wraps_.reserve(body.columns.size());
    for (const ReportColumn& c : body.columns)
        wraps_.push_back(c.wrap && c.format == ColumnFormat::Text);
}

// An outermost group header at full scale has a height of 16 and a size of 8.5, so three text
// lines take 16 + 2 × 8.5 × 1.2 = 36.4 points. Zero text lines count as one.
double PageLayout::heightOf(std::uint8_t slot, int textLines) const
{
    const Style& s = styles_[slot];
    return s.height + std::max(0, textLines - 1) * s.size * kWrapStep;
}

double PageLayout::LineHeight(std::size_t index) const
{
    // An empty textLines_ means that no line wraps, so each has one text line.
    return heightOf(slots_.at(index), textLines_.empty() ? 1 : textLines_[index]);
}

// Reads the kind back from the stored slot, so pagination works without the lines themselves. It
// must stay the inverse of slotOf.
LineKind PageLayout::kindOf(std::size_t index) const
{
    switch (slots_[index]) {
    case OuterHeaderSlot:
    case InnerHeaderSlot:
        return LineKind::GroupHeader;
    case FooterSlot:
        return LineKind::GroupFooter;
    case GrandSlot:
        return LineKind::GrandTotal;
    default:
        return LineKind::Detail;
    }
}

double PageLayout::tableRight() const
{
    return columnLeft_.empty() ? frame_.right : columnLeft_.back() + columnWidth_.back();
}

double PageLayout::captionRight(const ReportLine& line) const
{
    // A footer's caption runs up to the first column that holds a sum; when that leaves it no
    // room, it takes the table's width and the sums go on the line below it.
    const bool grand = line.kind == LineKind::GrandTotal;
    const double left = frame_.left + kPad + (grand ? 0 : line.level * kIndent);
    const std::size_t count = std::min(body_->columns.size(), line.values.size());
    // Example with the caption starting at 30: a first sum's column at 90 leaves 90 - 2 - 30 = 58
    // points, so the caption ends at 88. A column at 60 leaves only 28, less than the minimum of
    // 40, so the caption takes the table's width.
    for (std::size_t c = 0; c < count; ++c)
        if (!line.values[c].isNull())
            return columnLeft_[c] - kPad - left >= kMinimumCaption ? columnLeft_[c] - kPad : tableRight() - kPad;
    return tableRight() - kPad;
}

bool PageLayout::sumsBelowCaption(const ReportLine& line) const
{
    const std::size_t count = std::min(body_->columns.size(), line.values.size());
    for (std::size_t c = 0; c < count; ++c)
        if (!line.values[c].isNull())
            return captionRight(line) > columnLeft_[c];
    return false;
}

void PageLayout::fitColumns(const ColumnMeasure& measure)
{
    const std::vector<ReportColumn>& columns = body_->columns;
    const std::size_t n = columns.size();
    const double available = frame_.right - frame_.left;
    // The measure must have been built from the same columns in the same order. Only their number
    // can be checked here.
    if (measure.formats_.size() != n)
        throw vcl::Exception(
            QStringLiteral("As medidas das colunas não são as do relatório \"%1\".").arg(body_->title));

    // What each column must hold whole, measured at the full size: its widest value in each kind
    // of line, its heading in at most three lines, a description's widest word.
    std::vector<double> base = measure.base_;
    const std::vector<double>& whole = measure.whole_;
    for (std::size_t c = 0; c < n; ++c) {
        for (int slot = 0; slot < SlotCount; ++slot)
            for (const QVariant* v : {&measure.extremes_[c][slot].low, &measure.extremes_[c][slot].high})
                if (!v->isNull()) {
                    // The kept extremes are formatted and measured now, each in the style of its
                    // own kind of line, since a bold total can be wider than the greatest detail
                    // value.
                    const BaseStyle& s = kBaseStyles[slot];
                    base[c] = std::max(base[c], widthAt(FormatValue(*v, columns[c].format), s.size, s.bold));
                }
        base[c] = std::max(base[c], headingNeed(DrawableText(columns[c].label)));
    }

    // The widths the definition asks for, shared out over the printable width in proportion.
    std::vector<double> preferred(n, 0.0);
    double asked = 0;
    for (const ReportColumn& c : columns)
        asked += std::max(c.width, 1.0);
    // Requested widths count only in relation to each other: 50, 100 and 50 over 500 points give
    // 125, 250 and 125. A width below 1 counts as 1, so that a column without one still gets a
    // share.
    for (std::size_t c = 0; c < n; ++c)
        preferred[c] = asked > 0 ? available * std::max(columns[c].width, 1.0) / asked : 0;

    // The largest letters at which every column holds its widest text: first with descriptions
    // kept at their planned width (or on one line, when that is less), and only when that does not
    // fit even at the smallest letters, with descriptions wrapped down to their widest word.
    std::vector<double> need(n, 0.0);
    bool fits = false;
    // The scale applies to all the letters of the table, and its floor is where the detail text
    // reaches kMinimumTextSize.
    const int floorStep = static_cast<int>(std::lround(kScaleSteps * kMinimumTextSize / kDetailTextSize));
    for (int pass = 0; pass < 2 && !fits; ++pass)
        for (int step = kScaleSteps; step >= floorStep && !fits; --step) {
            scale_ = double(step) / kScaleSteps;
            double total = 0;
            for (std::size_t c = 0; c < n; ++c) {
                // Letters shrink with the scale but the padding doesn't: a base of 60 at scale 0.9
                // needs 54 + 4 = 58 points.
                need[c] = base[c] * scale_ + 2 * kPad;
                if (pass == 0 && wraps_[c])
                    need[c] = std::max(need[c], std::min(preferred[c], whole[c] * scale_ + 2 * kPad));
                total += need[c];
            }
            fits = total <= available + 1e-6;
        }
    // `need` still holds the last attempt, at the smallest letters and with descriptions wrapped.
    // The message names the column that exceeds its planned width the most.
    if (!fits) {
        std::size_t worst = 0;
        for (std::size_t c = 1; c < n; ++c)
            if (need[c] - preferred[c] > need[worst] - preferred[worst])
                worst = c;
        double total = 0;
        for (const double w : need)
            total += w;
        throw vcl::Exception(
            QStringLiteral("O relatório \"%1\" não cabe na largura da página nem com letras de %2 pt: a coluna "
                           "\"%3\" precisa de %4 mm e as colunas juntas de %5 mm, mas a página tem %6 mm. Use "
                           "menos colunas ou a página deitada.")
                .arg(body_->title, QString::number(kMinimumTextSize).replace(QLatin1Char('.'), QLatin1Char(',')),
                     columns[worst].label, decimalText(millimetres(need[worst]), 0), decimalText(millimetres(total), 0),
                     decimalText(millimetres(available), 0)));
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        const BaseStyle& b = kBaseStyles[slot];
        styles_[slot] = {b.size * scale_, b.bold, b.height * scale_, b.baseline * scale_};
    }

    // Each column as the definition asks, widened to what it must hold; the room for that comes
    // from the columns that have more than they need, in proportion to what they can spare.
    std::vector<double> width(n, 0.0);
    double total = 0, spare = 0;
    for (std::size_t c = 0; c < n; ++c) {
        width[c] = std::max(preferred[c], need[c]);
        total += width[c];
        spare += width[c] - need[c];
    }
    const double excess = total - available;
    double x = frame_.left;
    for (std::size_t c = 0; c < n; ++c) {
        // Example: 500 available, preferred 300 and 200, needed 220 and 260. The widths start at
        // 300 and 260, 60 too many; only the first can spare anything (80), so it gives 60 and
        // ends at 240. The needs together fit the page, so the excess isn't more than the spare
        // and no column drops below its need.
        if (excess > 0 && spare > 0)
            width[c] -= excess * (width[c] - need[c]) / spare;
        columnLeft_.push_back(x);
        columnWidth_.push_back(width[c]);
        x += width[c];
    }

    // The headings, bottom-aligned in a band as deep as the deepest one.
    const double headingSize = kHeadingSize * scale_;
    std::vector<QStringList> parts(n);
    int depth = 1;
    for (std::size_t c = 0; c < n; ++c) {
        parts[c] = WrapText(columns[c].label, width[c] - 2 * kPad, headingSize, true);
        depth = std::max(depth, int(parts[c].size()));
    }
    const double step = kHeadingStep * scale_;
    const double firstBaseline = headerRule_ + 2 + 9.5 * scale_;
    for (std::size_t c = 0; c < n; ++c) {
        // In a band three lines deep, a heading of one line starts at the third, so that all
        // headings end on the same baseline.
        const int firstLine = depth - int(parts[c].size());
        for (qsizetype p = 0; p < parts[c].size(); ++p)
            place(headings_, parts[c].at(p), columnLeft_[c] + kPad, columnLeft_[c] + width[c] - kPad,
                  firstBaseline + (firstLine + p) * step, headingSize, true, alignOf(columns[c]), TextRole::Heading, -1,
                  int(c));
    }
    const double ruleY = firstBaseline + (depth - 1) * step + 3.5 * scale_;
    headings_.rules.push_back({frame_.left, ruleY, tableRight(), ruleY, 0.5});
    // Known only now, since it depends on the scale and on the deepest heading. The headings and
    // this top are stored as for a page without warnings; page moves the headings down on the
    // first page.
    frame_.bodyTop = ruleY + 2;
}

// Records only what pagination needs of a line: its slot, its number of text lines and the header
// around it. The line itself isn't kept, so lines must arrive in report order, after fitColumns
// and before Paginate.
void PageLayout::AddLine(const ReportLine& line)
{
    const std::vector<ReportColumn>& columns = body_->columns;
    const double left = frame_.left + kPad;
    const double right = tableRight() - kPad;
    const std::size_t i = lineCount_++;
    const StyleSlot slot = slotOf(line);
    slots_.push_back(std::uint8_t(slot));
    // Counts of text lines and enclosing headers are kept only from the first line that needs them.
    qsizetype count = 1;
    const auto innermost = [&] { return open_.empty() ? kNoHeader : open_.back().second; };
    const Style& s = styles_[slot];
    std::uint32_t enclosing = kNoHeader;
    switch (line.kind) {
    case LineKind::Detail:
        // The description that wraps into the most lines sets the height of the whole row. Null
        // values and columns that don't wrap leave it at one.
        for (std::size_t c = 0; c < columns.size() && c < line.values.size(); ++c) {
            if (!wraps_[c] || line.values[c].isNull())
                continue;
            const QString text = line.values[c].toString();
            const double box = columnWidth_[c] - 2 * kPad;
            if (widthAt(text, s.size, s.bold) > box + 1e-9)
                count = std::max(count, WrapText(text, box, s.size, s.bold).size());
        }
        enclosing = innermost();
        break;
    case LineKind::GroupHeader: {
        const double l = left + line.level * kIndent;
        if (widthAt(line.caption, s.size, s.bold) > right - l + 1e-9)
            count = WrapText(line.caption, right - l, s.size, s.bold).size();
        // A new header ends the groups at its own level and deeper ones: with levels 0, 1 and 2
        // open, a header of level 1 leaves only level 0, which becomes its enclosing header. That
        // is why the header is pushed only after `enclosing` has been read.
        while (!open_.empty() && open_.back().first >= line.level)
            open_.pop_back();
        enclosing = innermost();
        open_.emplace_back(line.level, std::uint32_t(i));
        headers_.emplace(std::uint32_t(i), Header{line.level, line.caption});
        // The lines before the first header get the mark for no header, so that enclosing_ can be
        // indexed by line number from here on. A report without groups leaves the vector empty.
        if (!grouped_)
            enclosing_.assign(i, kNoHeader);
        grouped_ = true;
        break;
    }
    case LineKind::GroupFooter:
    case LineKind::GrandTotal: {
        const bool grand = line.kind == LineKind::GrandTotal;
        const double l = left + (grand ? 0 : line.level * kIndent);
        const double r = captionRight(line);
        const QString caption = grand && line.caption.isEmpty() ? QStringLiteral("Total geral") : line.caption;
        // Sums that don't fit beside the caption take one more text line, which has to be counted
        // here or the next line would be drawn over them.
        const qsizetype below = sumsBelowCaption(line) ? 1 : 0;
        if (below || widthAt(caption, s.size, s.bold) > r - l + 1e-9)
            count = WrapText(caption, r - l, s.size, s.bold).size() + below;
        // A footer still belongs to the group it closes, so the header is read before the group is
        // popped. If the footer comes first on a page, its group's header is repeated above it.
        // The grand total belongs to no group.
        enclosing = grand ? kNoHeader : innermost();
        if (grand)
            open_.clear();
        while (!open_.empty() && open_.back().first >= line.level)
            open_.pop_back();
        break;
    }
    }
    if (grouped_)
        enclosing_.push_back(enclosing);
    // The first line that takes more than one text line fills in a count of 1 for all lines before
    // it. From then on every line adds its own count, held in one byte and therefore capped at
    // 255.
    if (count > 1 && !wrapped_) {
        textLines_.assign(i, 1);
        wrapped_ = true;
    }
    if (wrapped_)
        textLines_.push_back(std::uint8_t(std::min<qsizetype>(count, 255)));
}

std::vector<std::size_t> PageLayout::openHeaders(std::size_t index) const
{
    std::vector<std::size_t> out;
    if (enclosing_.empty() || index >= enclosing_.size())
        return out;
    for (std::uint32_t h = enclosing_[index]; h != kNoHeader; h = enclosing_[h])
        out.push_back(h);
    std::reverse(out.begin(), out.end());
    return out;
}

QString PageLayout::continuedCaption(std::size_t header) const
{
    return headers_.at(std::uint32_t(header)).caption + kContinued;
}

double PageLayout::continuedHeight(std::size_t index) const
{
    double height = 0;
    for (const std::size_t h : openHeaders(index)) {
        const std::uint8_t slot = slots_[h];
        const Style& s = styles_[slot];
        const double l = frame_.left + kPad + headers_.at(std::uint32_t(h)).level * kIndent;
        const double r = tableRight() - kPad;
        // The suffix can push a caption onto one more line than the header had in its first place.
        // The height is therefore worked out anew instead of taken from LineHeight.
        height += heightOf(slot, int(WrapText(continuedCaption(h), r - l, s.size, s.bold).size()));
    }
    return height;
}

std::vector<std::size_t> PageLayout::ContinuedHeaders(int pageIndex) const
{
    // The first page starts with the report's first line, so it has no header to repeat.
    if (pageIndex <= 0)
        return {};
    return openHeaders(pageStarts_.at(std::size_t(pageIndex)));
}

LineRange PageLayout::LinesOf(int pageIndex) const
{
    const std::size_t page = static_cast<std::size_t>(pageIndex);
    const std::size_t first = pageStarts_.at(page);
    // The range is half-open, and the last page ends at the line count. A report without lines has
    // one page with the empty range 0 to 0.
    const std::size_t end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : lineCount_;
    return {first, end};
}

void PageLayout::Paginate()
{
    const std::size_t n = lineCount_;
    pageStarts_.clear();
    // The first page exists even without lines, so that an empty report still shows its header.
    pageStarts_.push_back(0);
    double available = frame_.bodyBottom - BodyTop(0);
    double used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double height = LineHeight(i);
        double needed = height;
        if (kindOf(i) == LineKind::GroupHeader) {
            // Group headers stay on the page of the first line they head.
            std::size_t j = i + 1;
            for (; j < n && kindOf(j) == LineKind::GroupHeader; ++j)
                needed += LineHeight(j);
            // A header is moved together with the headers directly below it and the first other
            // line. At full scale, an outer header of 16, an inner one of 14 and a line of 10.5
            // need 40.5 points, or all of them go to the next page.
            if (j < n)
                needed += LineHeight(j);
        }
        // The first line of a page is placed even when it is taller than the page. Without this
        // test it would be moved over again and again.
        if (i > pageStarts_.back() && used + needed > available + 1e-6) {
            const std::size_t start = breakBefore(i);
            pageStarts_.push_back(start);
            available = frame_.bodyBottom - frame_.bodyTop;
            // A page that starts inside groups first repeats their headers.
            used = continuedHeight(start);
            // The break may lie before line i. Lines from there up to i were already counted on
            // the old page and now take room on the new one.
            for (std::size_t j = start; j < i; ++j)
                used += LineHeight(j);
        }
        used += height;
    }
    // Only the headers that pages repeat are still needed.
    std::unordered_map<std::uint32_t, Header> repeated;
    for (int page = 1; page < PageCount(); ++page)
        for (const std::size_t h : ContinuedHeaders(page))
            repeated.emplace(std::uint32_t(h), headers_.at(std::uint32_t(h)));
    // After this, headers_ answers only for headers that some page repeats. continuedCaption and
    // page ask for no others, and `at` would throw for one. The open groups are dropped as well,
    // so AddLine can't go on from here.
    headers_ = std::move(repeated);
    open_.clear();
}

std::size_t PageLayout::breakBefore(std::size_t index) const
{
    // Totals do not open a page: the last detail line they close goes over with them (and the
    // group headers right above it), unless that would empty the page.
    const auto closing = [&](std::size_t i) {
        return kindOf(i) == LineKind::GroupFooter || kindOf(i) == LineKind::GrandTotal;
    };
    if (!closing(index))
        return index;
    const std::size_t pageStart = pageStarts_.back();
    // Example: header 10, detail 11, footers 12 and 13, and footer 13 no longer fits. The walk
    // goes back to 12, takes detail 11 along and then header 10, so the new page starts at 10.
    std::size_t first = index;
    while (first > pageStart && closing(first - 1))
        --first;
    // With no detail line directly above the totals, nothing can go over with them, and the page
    // breaks at the line itself.
    if (first <= pageStart || kindOf(first - 1) != LineKind::Detail)
        return index;
    std::size_t start = first - 1;
    while (start > pageStart && kindOf(start - 1) == LineKind::GroupHeader)
        --start;
    // Breaking at the current page's own start would leave that page without lines, so then the
    // totals go over alone.
    return start > pageStart ? start : index;
}

void PageLayout::addPageHeader(PageItems& items, int pageIndex) const
{
    const PageFrame& f = frame_;
    const double w = f.right - f.left;
    const double top = f.top;
    // The boxes of one row must not overlap: the company name takes the left 62 percent and the
    // code the right 30. The title is centred in the middle half, and the issue text starts 4
    // points to the right of it.
    placeHeader(items, body_->companyName, f.left, f.left + w * 0.62, top + 10, 10, true, HAlign::Left);
    placeHeader(items, body_->code, f.right - w * 0.3, f.right, top + 9, 8, false, HAlign::Right);
    placeHeader(items, body_->title, f.left + w * 0.25, f.right - w * 0.25, top + 25, 11, true, HAlign::Center);
    placeHeader(items, IssueText(*body_), f.right - w * 0.25 + 4, f.right, top + 25, 8, false, HAlign::Right);
    placeHeader(items, body_->periodText, f.left, f.left + w * 0.62, top + 37, 8, false, HAlign::Left);
    // PageCount is final only after Paginate, so pages can't be drawn while lines are still being
    // added.
    placeHeader(items, QStringLiteral("Página %1 de %2").arg(pageIndex + 1).arg(PageCount()), f.right - w * 0.3,
                f.right, top + 37, 8, false, HAlign::Right);
    double y = top + 37;
    for (const QStringList& block : headerBlock_)
        for (const QString& line : block) {
            y += kHeaderLineHeight;
            place(items, line, f.left, f.right, y, kHeaderTextSize, false, HAlign::Left, TextRole::PageHeader, -1, -1);
        }
    double rule = headerRule_;
    if (pageIndex == 0) {
        for (const QString& line : warningLines_) {
            y += kHeaderLineHeight;
            place(items, line, f.left, f.right, y, kHeaderTextSize, true, HAlign::Left, TextRole::PageHeader, -1, -1);
        }
        rule += firstPageExtra_;
    }
    items.rules.push_back({f.left, rule, f.right, rule, 0.8});
    if (!footerLines_.isEmpty()) {
        const double footerRule = f.bodyBottom + 3;
        items.rules.push_back({f.left, footerRule, f.right, footerRule, 0.3});
        // The last footer line stands 2 points above the margin and the others are counted upwards
        // from it, 8.5 points apart. With two lines the first is at last - 8.5.
        const double last = f.height - kMargin - 2;
        for (qsizetype k = 0; k < footerLines_.size(); ++k)
            place(items, footerLines_.at(k), f.left, f.right,
                  last - static_cast<double>(footerLines_.size() - 1 - k) * kFooterLineHeight, kFooterTextSize, false,
                  HAlign::Left, TextRole::PageFooter, -1, -1);
    }
}

// Draws one line with its band starting at `top`. `index` is the line's number in the whole report
// and goes into each text item. `continued` marks a group header repeated at the top of a page,
// which gets the suffixed caption.
void PageLayout::addLine(PageItems& items, const ReportLine& line, std::size_t index, double top, bool continued) const
{
    const Style& style = styles_[slotOf(line)];
    const std::vector<ReportColumn>& columns = body_->columns;
    const double y = top + style.baseline;
    const double step = style.size * kWrapStep;
    const int lineIndex = static_cast<int>(index);
    const double tableLeft = frame_.left;
    const std::size_t count = std::min(columns.size(), line.values.size());
    // A text wrapped into its box, one line under the other.
    const auto wrapped = [&](const QString& text, double l, double r, TextRole role, int column) {
        const QStringList parts = WrapText(text, r - l, style.size, style.bold);
        for (qsizetype k = 0; k < parts.size(); ++k)
            place(items, parts.at(k), l, r, y + k * step, style.size, style.bold, HAlign::Left, role, lineIndex, column,
                  continued);
        return parts.size();
    };
    const auto values = [&](std::size_t from, TextRole role, double y) {
        for (std::size_t c = from; c < count; ++c) {
            const QVariant& v = line.values[c];
            if (v.isNull())
                continue;
            const double l = columnLeft_[c] + kPad;
            const double r = columnLeft_[c] + columnWidth_[c] - kPad;
            if (wraps_[c])
                wrapped(v.toString(), l, r, role, int(c));
            else
                place(items, FormatValue(v, columns[c].format), l, r, y, style.size, style.bold, alignOf(columns[c]),
                      role, lineIndex, static_cast<int>(c));
        }
    };

    switch (line.kind) {
    case LineKind::Detail:
        values(0, TextRole::Detail, y);
        break;
    case LineKind::GroupHeader:
        wrapped(continued ? continuedCaption(index) : line.caption, tableLeft + kPad + line.level * kIndent,
                tableRight() - kPad, TextRole::GroupHeader, -1);
        break;
    case LineKind::GroupFooter:
    case LineKind::GrandTotal: {
        const bool grand = line.kind == LineKind::GrandTotal;
        const TextRole role = grand ? TextRole::GrandTotal : TextRole::GroupFooter;
        // Stays at `count` when the footer holds no sums, so the loop over the values then draws
        // nothing.
        std::size_t firstValue = count;
        for (std::size_t c = 0; c < count; ++c)
            if (!line.values[c].isNull()) {
                firstValue = c;
                break;
            }
        const QString caption = grand && line.caption.isEmpty() ? QStringLiteral("Total geral") : line.caption;
        const qsizetype captionLines =
            wrapped(caption, tableLeft + kPad + (grand ? 0 : line.level * kIndent), captionRight(line), role, -1);
        values(firstValue, role, sumsBelowCaption(line) ? y + captionLines * step : y);
        // The rule is drawn inside the total's own band, just below its top, so it takes no height
        // that pagination would have to count.
        const double ruleY = top + (grand ? 2.0 : 1.5) * scale_;
        items.rules.push_back({tableLeft, ruleY, tableRight(), ruleY, grand ? 0.8 : 0.3});
        break;
    }
    }
}

PageItems PageLayout::Page(int pageIndex) const
{
    const LineRange range = LinesOf(pageIndex);
    // This overload indexes the body's own lines, so the body must hold every line that was added.
    // A layout built from a head and measures uses the overload that is given the page's lines.
    if (body_->lines.size() != lineCount_)
        throw vcl::Exception(QStringLiteral("As linhas do relatório \"%1\" não estão na memória.").arg(body_->title));
    return page(pageIndex, body_->lines.data() + range.first);
}

PageItems PageLayout::Page(int pageIndex, const std::vector<ReportLine>& lines) const
{
    const LineRange range = LinesOf(pageIndex);
    // The caller must pass exactly the lines of LinesOf(pageIndex), in order. Only their number is
    // checked; other lines of the same number would be drawn at heights that were worked out for
    // the right ones.
    if (lines.size() != range.end - range.first)
        throw vcl::Exception(QStringLiteral("A página %1 do relatório \"%2\" recebeu %3 linhas em vez de %4.")
                                 .arg(pageIndex + 1)
                                 .arg(body_->title)
                                 .arg(lines.size())
                                 .arg(range.end - range.first));
    return page(pageIndex, lines.data());
}

// `lines` points to the first line of this page, not of the report. Nothing in the layout changes
// here, so pages can be drawn in any order and more than once.
PageItems PageLayout::page(int pageIndex, const ReportLine* lines) const
{
    const LineRange range = LinesOf(pageIndex);
    PageItems items;
    items.texts.reserve(headings_.texts.size() + 16 + (range.end - range.first) * body_->columns.size());
    addPageHeader(items, pageIndex);
    const double shift = pageIndex == 0 ? firstPageExtra_ : 0.0;
    // The headings were placed once in fitColumns and are copied for each page, since the first
    // page moves its copies down by the room of the warnings.
    for (PageText t : headings_.texts) {
        t.y += shift;
        items.texts.push_back(std::move(t));
    }
    for (PageRule r : headings_.rules) {
        r.y1 += shift;
        r.y2 += shift;
        items.rules.push_back(r);
    }
    double top = BodyTop(pageIndex);
    for (const std::size_t h : ContinuedHeaders(pageIndex)) {
        const Header& header = headers_.at(std::uint32_t(h));
        ReportLine line;
        line.kind = LineKind::GroupHeader;
        line.level = header.level;
        line.caption = header.caption;
        // Each text line of a caption adds one item, and a continued caption isn't empty because
        // of its suffix. The growth of the list is therefore the number of lines drawn, and the
        // height matches what continuedHeight reserved.
        const std::size_t before = items.texts.size();
        addLine(items, line, h, top, true);
        top += heightOf(slots_[h], int(items.texts.size() - before));
    }
    for (std::size_t i = range.first; i < range.end; ++i) {
        // The array is indexed from the start of the page, while the index passed on is the one in
        // the report, which slots_, textLines_ and the text items use.
        addLine(items, lines[i - range.first], i, top, false);
        top += LineHeight(i);
    }
    return items;
}

} // namespace report
