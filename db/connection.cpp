// Database URLs and the named connections opened from them.

#include "db/connection.h"

#include "db/sql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>

namespace db {

namespace {

QString uniqueConnectionName(QStringView kind)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("kvddb-%1-%2").arg(kind).arg(counter.fetch_add(1) + 1);
}

// Opens the named SQLite connection, or removes it again and returns why it failed.
QString openSqlite(const QString& name, const QString& filePath, SqliteOpenMode mode)
{
    QString failure;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(filePath);
        // Another process may hold the file briefly (a generator finishing, a second viewer).
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        if (mode == SqliteOpenMode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        database.setConnectOptions(options);
        if (!database.open()) {
            failure =
                QStringLiteral("cannot open SQLite database \"%1\": %2").arg(filePath, database.lastError().text());
        } else {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
                failure = query.lastError().text();
        }
    }
    if (!failure.isEmpty())
        QSqlDatabase::removeDatabase(name);
    return failure;
}

void requireDriver(const QString& driver)
{
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("the Qt database driver %1 is not available").arg(driver));
}

void closeAndRemove(const QString& name)
{
    {
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// The same forms, in the same order of checks, as the application's own reading of the URL, so
// that the generator and the application always agree on which database a text names.
DatabaseUrl DatabaseUrl::parse(const QString& text)
{
    DatabaseUrl out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw DatabaseError(QStringLiteral("no database given"));
    const qsizetype colon = trimmed.indexOf(u':');
    // A colon at position 1 is a drive letter, not a scheme.
    const QString scheme = colon > 1 ? trimmed.left(colon).toLower() : QString();
    if (scheme.isEmpty() || scheme == u"file") {
        out.engine = Engine::Sqlite;
        out.database = scheme.isEmpty() ? trimmed : QUrl(trimmed).toLocalFile();
    } else if (scheme == u"sqlite") {
        out.engine = Engine::Sqlite;
        QString rest = trimmed.mid(colon + 1);
        if (rest.startsWith(QStringLiteral("//")))
            rest = rest.mid(2);
        out.database = rest;
    } else if (scheme == u"postgresql" || scheme == u"postgres" || scheme == u"firebird") {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw DatabaseError(
                QStringLiteral("invalid database URL: %1").arg(QUrl(trimmed).toDisplayString(QUrl::RemovePassword)));
        if (!url.password().isEmpty())
            throw DatabaseError(QStringLiteral("a database URL cannot carry the password; "
                                               "give it in the environment variable KVD_DB_PASSWORD"));
        out.engine = scheme == u"firebird" ? Engine::Firebird : Engine::PostgreSql;
        out.host = url.host();
        out.port = url.port(-1);
        out.user = url.userName();
        out.database = url.path();
        // A PostgreSQL database name, or a Firebird alias or file path (which keeps its own slash).
        if (out.database.startsWith(u'/'))
            out.database = out.database.mid(1);
    } else {
        throw DatabaseError(QStringLiteral("unknown kind of database: %1").arg(scheme));
    }
    if (out.database.isEmpty())
        throw DatabaseError(QStringLiteral("the database URL does not say which database to open"));
    return out;
}

QString DatabaseUrl::driverName() const
{
    switch (engine) {
    case Engine::Sqlite:
        return QStringLiteral("QSQLITE");
    case Engine::PostgreSql:
        return QStringLiteral("QPSQL");
    case Engine::Firebird:
        return QStringLiteral("QIBASE");
    }
    return {};
}

QString DatabaseUrl::displayName() const
{
    if (engine == Engine::Sqlite)
        return QDir::toNativeSeparators(database);
    const QString who = user.isEmpty() ? QString() : user + u'@';
    const QString where = host + (port > 0 ? QStringLiteral(":%1").arg(port) : QString());
    const QString scheme = engine == Engine::PostgreSql ? QStringLiteral("postgresql") : QStringLiteral("firebird");
    return QStringLiteral("%1://%2%3/%4").arg(scheme, who, where, database);
}

QString passwordFromEnvironment()
{
    return qEnvironmentVariable("KVD_DB_PASSWORD");
}

SqliteConnection::SqliteConnection(const QString& filePath, SqliteOpenMode mode)
    : name_(uniqueConnectionName(u"sqlite")), filePath_(filePath)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw DatabaseError(QStringLiteral("the Qt SQLite driver (QSQLITE) is not available"));
    const QString failure = openSqlite(name_, filePath_, mode);
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

SqliteConnection::~SqliteConnection()
{
    closeAndRemove(name_);
}

QSqlDatabase SqliteConnection::database() const
{
    return QSqlDatabase::database(name_, false);
}

Connection::Connection(const DatabaseUrl& url, const QString& password)
    : url_(url), name_(uniqueConnectionName(u"connection"))
{
    requireDriver(url_.driverName());
    if (url_.engine == Engine::Sqlite) {
        const QString failure = openSqlite(name_, url_.database, SqliteOpenMode::ReadWrite);
        if (!failure.isEmpty())
            throw DatabaseError(failure);
        return;
    }
    QString failure;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(url_.driverName(), name_);
        database.setHostName(url_.host);
        if (url_.port > 0)
            database.setPort(url_.port);
        database.setDatabaseName(url_.database);
        database.setUserName(url_.user);
        if (!password.isEmpty())
            database.setPassword(password);
        // A server that does not answer fails the run instead of hanging it.
        if (url_.engine == Engine::PostgreSql)
            database.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!database.open()) {
            failure = QStringLiteral("cannot open database %1: %2")
                          .arg(url_.displayName(), database.lastError().text().trimmed());
            // Drivers do not quote the password back; this keeps it so should one ever do.
            if (!password.isEmpty())
                failure.replace(password, QStringLiteral("********"));
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name_);
        throw DatabaseError(failure);
    }
}

Connection::~Connection()
{
    closeAndRemove(name_);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(name_, false);
}

} // namespace db
