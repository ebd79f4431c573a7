// The body of a report run: what the query returned, arranged as the definition's layout asks
// (detail lines, group headers and footers with subtotals, the grand total), with the texts of
// the page header. Every output (preview, print, PDF, CSV) is made from one body, so that all of
// them show the same figures.
#pragma once

#include "host/export.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace report {

// How a column's values are shown.
enum class ColumnFormat { Text, Date, Money, Rate, Integer };

struct KVDHOST_EXPORT ReportColumn {
    QString field; // column of the query
    QString label; // heading, as shown: placeholders ("%P_SGINDICE%") already filled by the run
    ColumnFormat format = ColumnFormat::Text;
    Qt::Alignment alignment = Qt::AlignLeft;
    double width = 20;  // millimetres on the page
    bool total = false; // summed in group footers and the grand total
    bool wrap = false;  // a description: may wrap onto further lines (other texts are kept whole)
};

enum class LineKind { Detail, GroupHeader, GroupFooter, GrandTotal };

struct KVDHOST_EXPORT ReportLine {
    LineKind kind = LineKind::Detail;
    int level = 0;                // group level of headers and footers (0 = outermost)
    QString caption;              // group headers and footers: e.g. "Filial 0001 - Matriz São Paulo"
    std::vector<QVariant> values; // one per column (footers and totals: the sums, null elsewhere)
};
// Values by format: Text a QString, Date a QDate, Money a qlonglong of cents (123456 is
// R$ 1.234,56), Rate a double in percent (6.6667), Integer a qlonglong; null for no value.
// A footer's or the grand total's caption stands in the leading columns that hold no sum; a group
// header has only its caption.

// The group that a header or footer line stands for: the value of the group's field ("0001") and
// of the other field its header names ("Matriz São Paulo"), for outputs that repeat them on every
// line.
struct KVDHOST_EXPORT GroupNaming {
    std::size_t line = 0; // index in ReportBody::lines
    QString code;
    QString name;
};

struct KVDHOST_EXPORT ReportBody {
    QString code;        // the report code ("KVD047")
    QString title;       // the definition's title
    QString companyName; // header: the company of the run
    QString periodText;  // header: e.g. "Período: 01/01/2025 a 30/06/2025"
    QDateTime issuedAt;  // header: date and time of issue
    bool landscape = true;
    std::vector<ReportColumn> columns;
    std::vector<ReportLine> lines;
    QStringList groupLabels; // per group level, outermost first: what its header calls it ("Filial")
    std::vector<GroupNaming> groupNaming; // by line, in order: the headers' and footers' groups
    QStringList headerLines; // header: further lines under the period (index), may be empty
    QStringList filters;     // header: the filters that made the report ("Grupo de bem: MAQ, VEIC")
    QStringList warnings;    // first page: what the reader must know (depreciation not calculated)
    QString footerText;      // footer: the definition's text, on every page, may be empty
};

// "Emissão: 18/12/2026 21:30", as the page header and the CSV file state the time of issue; empty
// without one.
KVDHOST_EXPORT QString IssueText(const ReportBody& body);

// A value as the report shows it: money in the Brazilian format (1.234,56), dates in the short date
// format of the regional settings, rates with two decimals, empty for a null.
KVDHOST_EXPORT QString FormatValue(const QVariant& value, ColumnFormat format);

} // namespace report
