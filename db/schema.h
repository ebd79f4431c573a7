#pragma once
// The company database's schema: tables, keys and the secondary indexes behind the report
// screen's lookups, for SQLite (QSQLITE), PostgreSQL (QPSQL) and Firebird 3 (QIBASE).
//
// Names are uppercase and unquoted. PostgreSQL folds them to lowercase, so there QSqlRecord field
// names come back lowercase while the same SQL text keeps working.
//
// Dates are bound as QDate. QSQLITE stores them as ISO text 'yyyy-MM-dd', which compares and
// sorts correctly as text.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace db {

enum class Engine { Sqlite, PostgreSql, Firebird };

// The engine behind a connection; throws DatabaseError for a driver this schema does not know.
Engine engineOf(const QSqlDatabase& database);

// Every table, parents before children (the order to create and fill them in).
QStringList tableNames();

// The engines an index is made on, as bits.
enum IndexEngines : unsigned {
    kOnSqlite = 1u << unsigned(Engine::Sqlite),
    kOnPostgreSql = 1u << unsigned(Engine::PostgreSql),
    kOnFirebird = 1u << unsigned(Engine::Firebird),
    kOnServers = kOnPostgreSql | kOnFirebird,
    kOnEvery = kOnSqlite | kOnServers,
};

struct SecondaryIndex final {
    QStringView name;
    QStringView table;
    QStringView columns; // comma separated, key order
    unsigned engines = kOnEvery;

    bool madeOn(Engine engine) const { return (engines & (1u << unsigned(engine))) != 0; }
};

// The secondary indexes, each covering the columns its lookup selects.
std::span<const SecondaryIndex> secondaryIndexes();

// Creates the tables with their primary and foreign keys. Fails if any exists. On Firebird also
// the reports' work table LISTACHAVE: a global temporary table where each session writes the keys
// of a report's code lists (that engine has no JSON to bind them as one value).
void createTables(const QSqlDatabase& database);

// Creates the secondary indexes; separate so that a bulk load can fill the tables first.
void createIndexes(const QSqlDatabase& database);

// createTables() then createIndexes().
void createSchema(const QSqlDatabase& database);

// Refreshes what the engine's query planner knows of the tables' contents, after a bulk load:
// PostgreSQL's statistics (ANALYZE), Firebird's index selectivities (its keys' indexes were made
// on empty tables). SQLite plans well enough from the indexes alone and is left as it is.
void updateStatistics(const QSqlDatabase& database);

// The schema's tables that exist in the database, in tableNames() order.
QStringList existingTables(const QSqlDatabase& database);

// Drops the schema's tables that exist, children before parents, with their indexes (on
// Firebird LISTACHAVE as well).
void dropTables(const QSqlDatabase& database);

// Gives `user` SELECT on every table of the schema, and nothing else; on Firebird also INSERT and
// DELETE on LISTACHAVE, whose rows are the session's own. Servers only: throws
// DatabaseError on SQLite, which has no users, and for a name that is not a plain identifier
// (letters, digits and underscores), since a user name cannot be a bound value.
void grantRead(const QSqlDatabase& database, const QString& user);

} // namespace db
