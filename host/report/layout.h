// The page layout of a report body: A4 pages in the body's orientation, each with the page header
// (and footer), the column headings and the body lines that fall on it, every text positioned
// once, in points (1/72 inch) from the page's top-left corner. The preview, the printer and the PDF
// file all draw these same items, so what the screen shows is what the file holds.
//
// The columns are fitted to their widest texts: no number, date or code is ever cut. Headings wrap
// onto up to three lines, descriptions and captions onto as many as they need; when the columns
// still do not fit, the table's letters step down to kMinimumTextSize, and past that the layout
// refuses the body with a message naming the column.
//
// Pagination keeps only where each page starts (and, per line, its style, its height in text lines
// and the group header it is in); a page's items are made on demand, so that a body of a hundred
// thousand lines never has every positioned text in memory at once. The lines themselves need not
// be in memory either: a layout can be fitted over lines read one at a time (ColumnMeasure), then
// paginated over the same lines read again, and each page made from its own lines.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace report {

// What a text of the page is, for the backends that treat them differently and for checks.
enum class TextRole { PageHeader, Heading, Detail, GroupHeader, GroupFooter, GrandTotal, PageFooter };

struct KVDHOST_EXPORT PageText {
    QString text;    // as drawn: only characters of the PDF's encoding
    double x = 0;    // start of the baseline
    double y = 0;    // baseline, from the top edge
    double size = 8; // font size in points
    bool bold = false;
    double width = 0;   // advance width of the text
    double boxLeft = 0; // the text never leaves [boxLeft, boxRight]
    double boxRight = 0;
    TextRole role = TextRole::Detail;
    int line = -1;          // index of the body line it belongs to (-1: page header or headings)
    int column = -1;        // index of the column (-1: a caption or a page header text)
    bool continued = false; // a group header repeated at the top of a page, marked as continued
};

struct KVDHOST_EXPORT PageRule {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.5; // stroke width in points
};

struct KVDHOST_EXPORT PageItems {
    std::vector<PageRule> rules;
    std::vector<PageText> texts; // in reading order: page header and footer, headings, then the lines
};

// The page's measures in points; the lines of the body are placed between bodyTop and bodyBottom
// (on the first page the body may start lower: PageLayout::BodyTop).
struct KVDHOST_EXPORT PageFrame {
    double width = 0;
    double height = 0;
    double left = 0;
    double right = 0;
    double top = 0;
    double bodyTop = 0;
    double bodyBottom = 0;
};

// The body lines of one page: [first, end).
struct KVDHOST_EXPORT LineRange {
    std::size_t first = 0;
    std::size_t end = 0;
};

// The size of a detail line's letters at full size, and the smallest the fitting steps down to.
inline constexpr double kDetailTextSize = 7.5;
inline constexpr double kMinimumTextSize = 6.0;

// What fitting the columns needs to know of a body's lines, gathered one line at a time: per column
// and kind of line its widest text (of numbers and dates, with digits of one width, the greatest
// and the least value), and of a description its widest word and its widest whole text.
class KVDHOST_EXPORT ColumnMeasure final {
public:
    explicit ColumnMeasure(const std::vector<ReportColumn>& columns);
    void Add(const ReportLine& line);

private:
    friend class PageLayout;
    struct Extremes {
        QVariant low, high;
    };
    static constexpr int kKinds = 5; // the styles of lines: detail, two of headers, footer, total
    std::vector<ColumnFormat> formats_;
    std::vector<bool> wraps_;
    std::vector<double> base_;  // widest text that must stay whole, at the full size
    std::vector<double> whole_; // a description's widest value on one line
    std::vector<std::array<Extremes, kKinds>> extremes_;
};

class KVDHOST_EXPORT PageLayout final {
public:
    // Fits and paginates the body, which must outlive the layout. Throws vcl::Exception naming the
    // column when the columns do not fit the page even at the smallest letters.
    explicit PageLayout(const ReportBody& body);
    // A layout of lines that are not held: fitted to what `measure` gathered of every line of the
    // body whose `head` (the body without its lines) outlives the layout. Every line is then given
    // once more, in order, to AddLine, and Paginate follows the last; the pages' items are made by
    // Page(index, lines) from each page's own lines. Throws as the constructor above.
    PageLayout(const ReportBody& head, const ColumnMeasure& measure);
    void AddLine(const ReportLine& line);
    void Paginate();

    const ReportBody& Body() const { return *body_; }
    const PageFrame& Frame() const { return frame_; }
    bool Landscape() const { return body_->landscape; }
    int PageCount() const { return static_cast<int>(pageStarts_.size()); }
    LineRange LinesOf(int pageIndex) const;
    // Where the page's lines start: lower on the first page when it carries the body's warnings.
    double BodyTop(int pageIndex) const { return pageIndex == 0 ? frame_.bodyTop + firstPageExtra_ : frame_.bodyTop; }

    // The positioned texts and rules of a page (0-based), from the body's lines.
    PageItems Page(int pageIndex) const;
    // The same, made from the page's own lines (those of LinesOf, in order), for a layout of lines
    // that are not held.
    PageItems Page(int pageIndex, const std::vector<ReportLine>& lines) const;

    // Left edge and width of each column on the page.
    double ColumnLeft(std::size_t column) const { return columnLeft_.at(column); }
    double ColumnWidth(std::size_t column) const { return columnWidth_.at(column); }

    // The size of the table's letters as a share of the full size (1: not stepped down).
    double TextScale() const { return scale_; }

    // Height that a line of the body takes on the page (wrapped texts make it taller).
    double LineHeight(std::size_t index) const;
    // The group headers repeated, marked as continued, at the top of a page (indices of the body's
    // header lines, outermost first).
    std::vector<std::size_t> ContinuedHeaders(int pageIndex) const;

private:
    struct Style {
        double size;
        bool bold;
        double height;
        double baseline; // from the top of the line's band
    };
    struct Header {
        int level = 0;
        QString caption;
    };
    void setUp();
    double heightOf(std::uint8_t slot, int textLines) const;
    LineKind kindOf(std::size_t index) const;
    void fitColumns(const ColumnMeasure& measure);
    std::size_t breakBefore(std::size_t index) const;
    std::vector<std::size_t> openHeaders(std::size_t index) const;
    double continuedHeight(std::size_t index) const;
    double captionRight(const ReportLine& line) const;
    bool sumsBelowCaption(const ReportLine& line) const;
    double tableRight() const;
    QString continuedCaption(std::size_t header) const;
    void addPageHeader(PageItems& items, int pageIndex) const;
    void addLine(PageItems& items, const ReportLine& line, std::size_t index, double top, bool continued) const;
    PageItems page(int pageIndex, const ReportLine* lines) const;

    const ReportBody* body_;
    PageFrame frame_;
    double scale_ = 1;
    Style styles_[5]{};
    std::vector<double> columnLeft_;
    std::vector<double> columnWidth_;
    std::vector<bool> wraps_;              // per column: its texts wrap instead of being kept whole
    std::vector<QStringList> headerBlock_; // the further header lines, wrapped, on every page
    QStringList warningLines_;             // the body's warnings, wrapped, on the first page
    QStringList footerLines_;              // the footer text, wrapped
    double headerRule_ = 0;                // the rule under the page header (pages after the first)
    double firstPageExtra_ = 0;            // height of the warnings on the first page
    std::size_t lineCount_ = 0;
    std::vector<std::uint8_t> slots_;                   // per body line: its style
    std::vector<std::uint8_t> textLines_;               // per body line: its number of text lines (empty: all one)
    std::vector<std::uint32_t> enclosing_;              // per body line: the innermost group header open at it
    std::unordered_map<std::uint32_t, Header> headers_; // group headers (after pagination: those repeated)
    std::vector<std::pair<int, std::uint32_t>> open_;   // while lines are added: the open headers, by level
    bool grouped_ = false;                              // enclosing_ is kept (a group header came)
    bool wrapped_ = false;                              // textLines_ is kept (a line took more than one text line)
    std::vector<std::size_t> pageStarts_;               // first body line of each page
    PageItems headings_;                                // the same on every page (shifted on the first)
};

// The text as a page can show it: characters outside Windows-1252 (the PDF fonts' encoding)
// become '?', control characters become spaces.
KVDHOST_EXPORT QString DrawableText(QStringView text);

// The text in Windows-1252 bytes (characters outside it as '?').
KVDHOST_EXPORT QByteArray ToWinAnsi(QStringView text);

// The TrueType file of the reports' font (Liberation Sans, regular or bold): embedded in the PDF
// files, drawn on the screen and the printer, and measured by the layout. Throws vcl::Exception
// when the font is not installed.
KVDHOST_EXPORT QString ReportFontFile(bool bold);

// Advance width in points of the text in the reports' font at the size, as the PDF viewer lays it
// out.
KVDHOST_EXPORT double TextWidth(QStringView text, double size, bool bold);

// The text broken into lines no wider than the width: at blanks, and inside a word only when the
// word alone is wider than the line.
KVDHOST_EXPORT QStringList WrapText(QStringView text, double width, double size, bool bold);

} // namespace report
