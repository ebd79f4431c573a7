// The page layout of a report body: A4 pages in the body's orientation, each with the page header
// (and footer), the column headings and the body lines that fall on it, every text positioned and elided
// once, in points (1/72 inch) from the page's top-left corner. The preview, the printer and the PDF file all
// draw these same items, so what the screen shows is what the file holds.
//
// Pagination keeps only where each page starts; a page's items are made on demand, so that a body
// of a hundred thousand lines never has every positioned text in memory at once.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <vector>

namespace report {

// What a text of the page is, for the backends that treat them differently and for checks.
enum class TextRole { PageHeader, Heading, Detail, GroupHeader, GroupFooter, GrandTotal, PageFooter };

struct KVDHOST_EXPORT PageText {
    QString text;    // as drawn: elided to its box, only characters of the PDF's encoding
    double x = 0;    // start of the baseline
    double y = 0;    // baseline, from the top edge
    double size = 8; // font size in points
    bool bold = false;
    double width = 0;   // advance width of the text
    double boxLeft = 0; // the text never leaves [boxLeft, boxRight]
    double boxRight = 0;
    TextRole role = TextRole::Detail;
    int line = -1;   // index of the body line it belongs to (-1: page header or headings)
    int column = -1; // index of the column (-1: a caption or a page header text)
};

struct KVDHOST_EXPORT PageRule {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.5; // stroke width in points
};

struct KVDHOST_EXPORT PageItems {
    std::vector<PageRule> rules;
    std::vector<PageText> texts; // in reading order: page header and footer, headings, then the lines
};

// The page's measures in points; the lines of the body are placed between bodyTop and bodyBottom.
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

class KVDHOST_EXPORT PageLayout final {
public:
    // Paginates the body, which must outlive the layout.
    explicit PageLayout(const ReportBody& body);

    const ReportBody& Body() const { return *body_; }
    const PageFrame& Frame() const { return frame_; }
    bool Landscape() const { return body_->landscape; }
    int PageCount() const { return static_cast<int>(pageStarts_.size()); }
    LineRange LinesOf(int pageIndex) const;

    // The positioned texts and rules of a page (0-based).
    PageItems Page(int pageIndex) const;

    // Left edge and width of each column on the page.
    double ColumnLeft(std::size_t column) const { return columnLeft_.at(column); }
    double ColumnWidth(std::size_t column) const { return columnWidth_.at(column); }

    // Height that a line of the body takes on the page.
    static double LineHeight(const ReportLine& line);

private:
    void placeColumns();
    void paginate();
    std::size_t breakBefore(std::size_t index) const;
    void addPageHeader(PageItems& items, int pageIndex) const;
    void addLine(PageItems& items, std::size_t index, double top) const;

    const ReportBody* body_;
    PageFrame frame_;
    std::vector<double> columnLeft_;
    std::vector<double> columnWidth_;
    double headerExtra_ = 0;              // height of the further header lines
    std::vector<std::size_t> pageStarts_; // first body line of each page
    PageItems headings_;                  // the same on every page
};

// The text as a page can show it: characters outside Windows-1252 (the PDF fonts' encoding)
// become '?', control characters become spaces.
KVDHOST_EXPORT QString DrawableText(QStringView text);

// The text in Windows-1252 bytes (characters outside it as '?').
KVDHOST_EXPORT QByteArray ToWinAnsi(QStringView text);

// Advance width in points of the text in Helvetica (or Helvetica-Bold) at the size, as the PDF
// viewer lays it out; the screen and the printer use a metric-compatible face.
KVDHOST_EXPORT double TextWidth(QStringView text, double size, bool bold);

// The text cut to fit the width, ending in "…" when it had to be cut (empty when not even the
// ellipsis fits).
KVDHOST_EXPORT QString ElideText(QStringView text, double maxWidth, double size, bool bold);

} // namespace report
