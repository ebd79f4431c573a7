// The statement of a report run: the definition's SQL made ready for one database engine (list
// parameters and date macros expanded, every value converted by its parameter's kind and bound),
// and its execution, which on Firebird first writes the key lists to the session's work table.
// The engine is db::Engine, the one the connection reaches.
#pragma once

#include "db/schema.h"
#include "host/data/params.h"
#include "host/export.h"
#include "host/report/definition.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

// The value that a parameter's text is bound as: a date text becomes a date (read with the
// regional settings that wrote it; an empty text a null date), a list string the JSON array text
// of its keys (the list expansion reads it), a text stays as it stands. Throws vcl::Exception for
// a text that is not of its kind.
KVDHOST_EXPORT QVariant BoundValue(ParamKind kind, const QString& text);

// The definition's SQL for the engine: every occurrence of a list parameter becomes a subquery
// that yields the list's keys as rows of one column, CDCHAVE (written "x IN (:P_LIST)" or
// "FROM (:P_LIST) K" in the definition), and each "{MONTHSTART(expression)}" the first day of the
// expression's month. Quoted texts and comments are left alone. Throws vcl::Exception for an
// unknown macro or one left open.
KVDHOST_EXPORT QString ExpandSql(const QString& sql, const ReportDefinition& definition, db::Engine engine);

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
                                db::Engine engine);

// Runs a bound statement (forward-only unless asked otherwise), after writing its key lists to
// LISTACHAVE (replacing the session's earlier rows there) when it has any. On PostgreSQL the rows
// of a forward-only statement stream from the server, so the session is the statement's until it
// has been read or dropped. `action` names the statement in messages ("o relatório"). Throws
// data::EDatabaseError naming the report when the database fails.
KVDHOST_EXPORT QSqlQuery ExecBound(const QSqlDatabase& database, const BoundSql& bound, const QString& action,
                                   const QString& title, bool forwardOnly = true);

// Everything a run needs, made on the user-interface thread and only read by the worker.
struct KVDHOST_EXPORT PreparedReport {
    ReportDefinition definition; // its layout included
    BoundSql query;
    BoundSql header;                       // empty SQL: the layout has no header query
    QMap<QString, QString> parameterTexts; // by upper-case name: the text that the screen set
};

// Throws vcl::Exception for a date text that is not a date or a list string that is not one.
KVDHOST_EXPORT PreparedReport PrepareReport(const ReportDefinition& definition, const data::TParams& params,
                                            db::Engine engine);

} // namespace report
