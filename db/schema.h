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
    QStringView method = {}; // the index's kind where it is not the engine's default (PostgreSQL's USING)

    bool madeOn(Engine engine) const { return (engines & (1u << unsigned(engine))) != 0; }
};

// The secondary indexes, each covering the columns its lookup selects.
std::span<const SecondaryIndex> secondaryIndexes();

// The texts a list's search looks for, kept in a table of their own where an engine has no index
// that finds a text at the start of any word of a name: one row per start of the code and per start
// of a word of the name (the rest of the name from there), upper-cased, so that the rows that match
// a text are those with a row that starts with it. The servers keep BEMATIVOBUSCA for the assets,
// written by a trigger of BEMATIVO on every insert, update and delete.
//
// Each text row also holds the name it is of and, in DSINICIO1 to DSINICIO3, its first one, two
// and three characters, each on one text of a row only (null on the row's other texts with the
// same start); an index per length gives the rows of a start in name order, then code and company,
// so that a list in name order finds the first rows of a text that many names have without
// walking past the names that do not match.
struct SearchTexts final {
    QStringView table;       // e.g. BEMATIVOBUSCA
    QStringView textColumn;  // the upper-cased texts
    QStringView keyColumn;   // the code of the row the text is of, named as in the listed table
    QStringView nameColumn;  // the listed table's name column the texts are taken from, and the
                             // texts' own copy of the name
    QStringView scopeColumn; // the listed table's other key column (the company), also the texts'
    QStringView startPrefix; // the start columns' name less the length: DSINICIO
    static constexpr int kStartLengths = 3; // DSINICIO1 .. DSINICIO3
};

// The search texts of a list of codes and names, named as columns of the schema (case ignored), on
// an engine: null when the engine keeps none for them. A column name belongs to one table of the
// schema, or refers to it, so the pair names what the texts are of.
const SearchTexts* searchTextsFor(Engine engine, QStringView codeColumn, QStringView nameColumn);

// The tables the schema keeps on an engine beside tableNames(): Firebird's LISTACHAVE, and the
// servers' BEMATIVOBUSCA. dropTables() drops them, grantRead() lets the reader read them.
QStringList supportTableNames(Engine engine);

// Creates the tables with their primary and foreign keys. Fails if any exists. On Firebird also
// the reports' work table LISTACHAVE: a global temporary table where each session writes the keys
// of a report's code lists (that engine has no JSON to bind them as one value); and the search
// texts' table BEMATIVOBUSCA, empty (createIndexes fills it), as on PostgreSQL.
void createTables(const QSqlDatabase& database);

// Creates the secondary indexes; separate so that a bulk load can fill the tables first. On
// PostgreSQL the trigram index of the codes and names (the pg_trgm extension, made when missing);
// on both servers the search texts of the rows already there, the trigger that keeps them from then
// on (on PostgreSQL with its functions), and their indexes.
void createIndexes(const QSqlDatabase& database);

// createTables() then createIndexes().
void createSchema(const QSqlDatabase& database);

// Refreshes what the engine's query planner knows of the tables' contents, after a bulk load:
// PostgreSQL's statistics and visibility map (VACUUM ANALYZE: outside a transaction there),
// Firebird's index selectivities (its keys' indexes were made on empty tables). SQLite plans well
// enough from the indexes alone and is left as it is.
void updateStatistics(const QSqlDatabase& database);

// The schema's tables that exist in the database, in tableNames() order.
QStringList existingTables(const QSqlDatabase& database);

// Drops the schema's tables that exist, children before parents, with their indexes (on
// Firebird LISTACHAVE, on the servers BEMATIVOBUSCA and on PostgreSQL its trigger's functions as
// well).
void dropTables(const QSqlDatabase& database);

// Gives `user` SELECT on every table of the schema, and nothing else; also SELECT on
// BEMATIVOBUSCA, and on Firebird INSERT and DELETE on LISTACHAVE, whose rows are the session's own. Servers only: throws
// DatabaseError on SQLite, which has no users, and for a name that is not a plain identifier
// (letters, digits and underscores), since a user name cannot be a bound value.
void grantRead(const QSqlDatabase& database, const QString& user);

} // namespace db
