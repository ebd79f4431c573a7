// The CSV export of a report body, for spreadsheets set to Brazilian Portuguese: UTF-8 with a byte
// order mark, ';' between fields, CRLF between rows, numbers with a decimal comma and no thousands
// separator, dates as dd/MM/yyyy, texts always in double quotes (a quote inside doubled).
//
// The file opens with what the pages' header and footer state (title and code, company, period,
// filters, warnings, how the figures were made, date of issue), one text a row, and an empty row;
// then a row of the column headings and one row per body line, in order: group headers and footers
// and the grand total carry their caption in the first field.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace report {

// One value as a CSV field (quoted when it is a text).
KVDHOST_EXPORT QByteArray CsvField(const QVariant& value, ColumnFormat format);

// The texts of the rows before the headings.
KVDHOST_EXPORT QStringList CsvPreamble(const ReportBody& body);

// Writes the body; throws vcl::Exception when the device refuses the data.
KVDHOST_EXPORT void WriteCsv(const ReportBody& body, QIODevice& device);

// Writes the body into the file, which is replaced only when the whole file was written; throws
// vcl::Exception naming the file on failure.
KVDHOST_EXPORT void WriteCsvFile(const ReportBody& body, const QString& file);

} // namespace report
