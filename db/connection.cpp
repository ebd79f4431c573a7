// Opening and dropping named SQLite connections.

#include "db/connection.h"

#include "db/sql.h"

#include <QSqlError>

#include <atomic>

namespace db {

namespace {

QString uniqueConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("kvddb-sqlite-%1").arg(counter.fetch_add(1) + 1);
}

} // namespace

SqliteConnection::SqliteConnection(const QString& filePath, SqliteOpenMode mode)
    : name_(uniqueConnectionName()), filePath_(filePath) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw DatabaseError(QStringLiteral("the Qt SQLite driver (QSQLITE) is not available"));
    QString failure;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        database.setDatabaseName(filePath_);
        // Another process may hold the file briefly (a generator finishing, a second viewer).
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        if (mode == SqliteOpenMode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        database.setConnectOptions(options);
        if (!database.open()) {
            failure = QStringLiteral("cannot open SQLite database \"%1\": %2")
                          .arg(filePath_, database.lastError().text());
        } else {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
                failure = query.lastError().text();
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name_);
        throw DatabaseError(failure);
    }
}

SqliteConnection::~SqliteConnection() {
    {
        QSqlDatabase database = QSqlDatabase::database(name_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase SqliteConnection::database() const {
    return QSqlDatabase::database(name_, false);
}

} // namespace db
