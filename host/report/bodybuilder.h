// The body of a report run made from its query's rows: detail lines in the order of the groups'
// fields, a header line when a group starts, a footer line with the sums of its lines when it
// ends, the grand total at the end, and the header texts.
#pragma once

#include "host/export.h"
#include "host/report/body.h"
#include "host/report/statement.h"

#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>

namespace report {

struct KVDHOST_EXPORT RunControl {
    const std::atomic<bool>* cancel = nullptr;  // checked before each row
    std::function<void(qint64 rows)> progress;  // after each row read
    std::function<void(const QString&)> notice; // the body's warnings, as soon as they are known
};

// Runs the report's queries on an open connection, forward-only, and arranges the rows: lines in
// the order of the groups' fields (stable: within a group, in the query's order), a header line
// when a group starts, a footer line with the sums of its lines when it ends, the grand total at
// the end. Throws vcl::EAbort when cancelled, data::EDatabaseError when the database fails and
// vcl::Exception when the layout names something the query does not return.
KVDHOST_EXPORT ReportBody BuildReport(const PreparedReport& report, const QSqlDatabase& database,
                                      const RunControl& control = {});

} // namespace report
