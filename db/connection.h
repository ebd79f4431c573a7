#pragma once
// Connections of the database layer: the URL that names a company database (an SQLite file, a
// PostgreSQL or a Firebird server database, in the forms the application accepts), an SQLite file
// opened as its own named connection, and a read-write connection to any of the three engines.

#include "db/schema.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace db {

// Why a text names no database; each program words it in its own language.
enum class UrlProblem {
    None,
    Empty,           // nothing given
    UnknownScheme,   // a kind of database that is none of the three
    Malformed,       // a server URL without "//", without a host, or otherwise unreadable
    Password,        // a server URL that carries a password
    QueryOrFragment, // "?..." or "#...": options that would otherwise be dropped unseen
    BadPort,         // a port that is not a whole number from 1 to 65535
    NoDatabase,      // no file, database name or path
    SqliteAuthority, // an SQLite URL with a user, password or host: a file has none
};

// Where a company database lives. The password never travels in it.
struct DatabaseUrl final {
    Engine engine = Engine::Sqlite;
    QString host;
    int port = -1;
    QString database; // SQLite: the file; PostgreSQL: the database name; Firebird: path or alias
    QString user;

    // Accepts a plain file path, "sqlite:FILE", "sqlite:///ABSOLUTE/FILE", "file:///FILE",
    // "postgresql://USER@HOST:PORT/DATABASE" (or "postgres://") and
    // "firebird://USER@HOST:PORT/PATH". Throws DatabaseError for a text it cannot read, for one
    // that carries a password and for options after "?" or "#".
    static DatabaseUrl parse(const QString& text);
    // The same reading without throwing: the URL, or why there is none (in *problem, and in
    // *scheme the scheme of an unknown kind).
    static std::optional<DatabaseUrl> read(const QString& text, UrlProblem* problem, QString* scheme = nullptr);

    // The Qt driver of the engine: QSQLITE, QPSQL or QIBASE.
    QString driverName() const;
    // The database as it may be shown (never a password).
    QString displayName() const;
};

// A text given as a database address as it may be shown: whatever stands between the start of
// a user part and a later "@" after its first ":" (something:something@) is hidden, and so is
// the rest of a URL after "?" or "#".
QString maskedAddress(const QString& text);

// The password for server databases: the environment variable KVD_DB_PASSWORD, empty when unset
// (PostgreSQL then falls back to its own password file). The one source of both programs.
QString passwordFromEnvironment();

enum class SqliteOpenMode {
    ReadWrite, // creates the file when missing
    ReadOnly,  // fails when the file is missing
};

// Owns one named connection of the calling thread. Every QSqlQuery and QSqlDatabase copy
// obtained from it must be gone before it is destroyed, or Qt cannot drop the connection.
class SqliteConnection final {
public:
    // Opens `filePath`; throws DatabaseError when the driver is missing or the file cannot be
    // opened. Foreign keys are enforced on the connection.
    explicit SqliteConnection(const QString& filePath, SqliteOpenMode mode = SqliteOpenMode::ReadWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // A handle to the open connection.
    QSqlDatabase database() const;
    const QString& connectionName() const { return name_; }
    const QString& filePath() const { return filePath_; }

private:
    QString name_;
    QString filePath_;
};

// A read-write connection to the database a URL names, on any engine, with a unique connection
// name, closed and removed again on destruction. The same lifetime rule as SqliteConnection.
class Connection final {
public:
    // Throws DatabaseError naming the database (never the password) when it cannot be opened.
    Connection(const DatabaseUrl& url, const QString& password);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase database() const;
    const DatabaseUrl& url() const { return url_; }

private:
    DatabaseUrl url_;
    QString name_;
};

} // namespace db
