// Reading a PostgreSQL result a row at a time, as the server produces it.
//
// Qt's PostgreSQL driver runs a prepared statement as "EXECUTE name (values)", and the server
// finishes such a statement, every row of it, before the client gets the first one: a lookup over
// 600,000 assets waited 0.4 s (2 s without statistics) for its first screenful. Sent through the
// extended protocol with the values as parameters, the same statement streams: its first row
// arrives as soon as the server has it.
#pragma once

#include "host/export.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace data {

// Runs `sql` (positional "?" placeholders, as ParseSql writes them) on a PostgreSQL session with
// the values bound as parameters, never spliced into the text, and returns the forward-only query
// positioned before its first row; each next() reads one more row from the server. The session
// must be given to this query alone until it is finished or destroyed (a session of its own, see
// TdtmDBGeral::OpenStream); a query destroyed early cancels the rest of its statement.
// On failure the query is inactive and lastError() says why. NUMERIC columns come as `precision`
// asks (QSql::HighPrecision: their exact decimal texts), by default as the connection's policy.
//
// The server plans a statement for all its rows; a list read as it is shown wants its first rows
// soon. With StreamPlan::FirstRows the statement runs through a cursor (in a transaction of the
// session's, rolled back when the query finishes), which the server plans for its first rows:
// a search that matches many rows walks the list's index in its order and hands over the first
// at once, instead of finding them all and sorting them. Batches of rows are fetched as they
// are read.
enum class StreamPlan { AllRows, FirstRows };
KVDHOST_EXPORT QSqlQuery ExecStreaming(const QSqlDatabase& database, const QString& sql, const QVariantList& values,
                                       std::optional<QSql::NumericalPrecisionPolicy> precision = std::nullopt,
                                       StreamPlan plan = StreamPlan::AllRows);

// The statement's text with "$1", "$2", ... in place of its "?" placeholders; quoted texts,
// quoted names and comments are left as they are.
KVDHOST_EXPORT QString NumberedPlaceholders(const QString& sql);

} // namespace data
