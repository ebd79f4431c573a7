// The report engine's data side: the SQL of a definition made ready for one database engine (list
// parameters and date macros expanded, every value bound), the run of the query into a report body
// (groups, subtotals, grand total, header texts), the run on a worker thread with its own
// connection and a progress dialog with Cancel, and the outputs that draw a body.
#pragma once

#include "host/data/params.h"
#include "host/export.h"
#include "host/report/body.h"
#include "host/report/definition.h"
#include "host/report/definitionlayout.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>

class QWidget;

namespace report {

// The database engines whose SQL differs in what the definitions leave to the engine.
enum class SqlDialect { Sqlite, PostgreSql, Firebird };

// The dialect of a Qt driver name (QSQLITE, QPSQL, QIBASE); throws vcl::Exception for another.
KVDHOST_EXPORT SqlDialect DialectOf(const QString& driverName);

// The definition's SQL for the dialect: every occurrence of a list parameter becomes a subquery
// that yields the list's keys as rows of one column, CDCHAVE (written "x IN (:P_LIST)" or
// "FROM (:P_LIST) K" in the definition), and each "{MONTHSTART(expression)}" the first day of the
// expression's month. Quoted texts and comments are left alone. Throws vcl::Exception for an
// unknown macro or one left open.
KVDHOST_EXPORT QString ExpandSql(const QString& sql, const ReportDefinition& definition, SqlDialect dialect);

// The longest key a list parameter takes on Firebird: the width of LISTACHAVE.CDCHAVE, the work
// table (a global temporary table, each session's rows its own) that holds a run's lists there.
inline constexpr int kListKeyLength = 40;

// A statement with positional placeholders and the value of each.
struct KVDHOST_EXPORT BoundSql {
    QString sql;
    QStringList names; // the parameter of each placeholder
    QVariantList values;
    // Firebird only: the keys of list n + 1, bound as its number, that must be in LISTACHAVE
    // when the statement runs (ExecBound puts them there).
    QList<QStringList> keyLists;
};

// Expands the SQL and converts each parameter's text by its kind (BoundValue). A parameter that
// BeforeGetQueryParams left without a value is bound as null. Throws vcl::Exception for a value
// that is not one of its kind, and on Firebird for a list key longer than kListKeyLength.
KVDHOST_EXPORT BoundSql BindSql(const QString& sql, const ReportDefinition& definition, const data::TParams& params,
                                SqlDialect dialect);

// Runs a bound statement (forward-only unless asked otherwise), after writing its key lists to
// LISTACHAVE (replacing the session's earlier rows there) when it has any. On PostgreSQL the rows
// of a forward-only statement stream from the server, so the session is the statement's until it
// has been read or dropped. `action` names the statement in messages ("o relatório"). Throws
// data::EDatabaseError naming the report when the database fails.
KVDHOST_EXPORT QSqlQuery ExecBound(const QSqlDatabase& database, const BoundSql& bound, const QString& action,
                                   const QString& title, bool forwardOnly = true);

// Everything a run needs, made on the user-interface thread and only read by the worker.
struct KVDHOST_EXPORT PreparedReport {
    ReportDefinition definition;
    ReportLayout layout;
    BoundSql query;
    BoundSql header;                       // empty SQL: the layout has no header query
    QMap<QString, QString> parameterTexts; // by upper-case name: the text that the screen set
};

// Throws vcl::Exception for a layout that is not one, a date text that is not a date or a list
// string that is not one.
KVDHOST_EXPORT PreparedReport PrepareReport(const ReportDefinition& definition, const data::TParams& params,
                                            SqlDialect dialect);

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

// Work done on the worker thread with its own connection.
using ReportJob = std::function<ReportBody(const QSqlDatabase& database, const RunControl& control)>;

// Runs the job on a worker thread with a connection cloned from dtmDBGeral's (opened and removed
// in that thread) and waits for it: a run that ends within delayMs is simply waited for; a longer
// one (any run, with a delay of 0) shows a progress dialog ("dlgProgresso", through the presenter)
// whose Cancel ("btnCancelar") stops the job before its next row. Returns the job's body; throws vcl::EAbort when the
// user cancelled and rethrows the job's own exception.
KVDHOST_EXPORT ReportBody RunInBackground(const ReportJob& job, const QString& title, int delayMs, QWidget* parent);

// The outputs that draw a body. writePdf runs on the worker thread (it must not touch widgets);
// preview and print on the user-interface thread. Installed by default with the page renderers;
// tests replace them.
struct KVDHOST_EXPORT ReportRenderers {
    std::function<void(const ReportBody& body)> preview;
    std::function<void(const ReportBody& body)> print;
    std::function<void(const ReportBody& body, const QString& file)> writePdf;
};
KVDHOST_EXPORT ReportRenderers& Renderers();

} // namespace report
