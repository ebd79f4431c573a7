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

// Where the lines of a run go as they are made, instead of into the body (a file written as the
// report runs). Begin receives the body without lines, before the first line: its columns, header
// texts and warnings are known then, and its groupNaming grows with the lines (the naming of a
// header or footer is in it when that line arrives).
class KVDHOST_EXPORT LineSink {
public:
    virtual ~LineSink();
    virtual void Begin(const ReportBody& head) = 0;
    virtual void Add(ReportLine&& line) = 0;
    // After the last line, while the body is still the one Begin received.
    virtual void End() = 0;
};

// Runs the report's queries on an open connection, forward-only, and arranges the rows: lines in
// the order of the groups' fields (stable: within a group, in the query's order), a header line
// when a group starts, a footer line with the sums of its lines when it ends, the grand total at
// the end. Throws vcl::EAbort when cancelled, data::EDatabaseError when the database fails and
// vcl::Exception when the layout names something the query does not return.
// With a sink, the lines go to it and the body returned has none; the rows wait for the groups'
// order in a temporary file, so that memory does not grow with the report.
KVDHOST_EXPORT ReportBody BuildReport(const PreparedReport& report, const QSqlDatabase& database,
                                      const RunControl& control = {}, LineSink* sink = nullptr);

} // namespace report
