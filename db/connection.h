#pragma once
// An SQLite database file opened as its own QSqlDatabase connection, with a unique connection
// name, closed and removed again on destruction.

#include <QSqlDatabase>
#include <QString>

namespace db {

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

} // namespace db
