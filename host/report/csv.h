// The CSV export of a report body, for spreadsheets set to Brazilian Portuguese: UTF-8 with a byte
// order mark, ';' between fields, CRLF between rows, numbers with a decimal comma and no thousands
// separator, dates as dd/MM/yyyy, texts always in double quotes (a quote inside doubled).
//
// The first row holds the column headings; then one row per body line, in order: group headers
// and footers and the grand total carry their caption in the first field.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace report {

// One value as a CSV field (quoted when it is a text).
KVDHOST_EXPORT QByteArray CsvField(const QVariant& value, ColumnFormat format);

// Writes the body; throws vcl::Exception when the device refuses the data.
KVDHOST_EXPORT void WriteCsv(const ReportBody& body, QIODevice& device);

// Writes the body into the file, which is replaced only when the whole file was written; throws
// vcl::Exception naming the file on failure.
KVDHOST_EXPORT void WriteCsvFile(const ReportBody& body, const QString& file);

} // namespace report
