#pragma once
// Checked QtSql helpers for the database layer: the error type, prepare/exec wrappers that throw
// on failure, and a transaction guard that rolls back unless committed.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <stdexcept>

namespace db {

// Raised for every failed database operation; the message carries the driver's text and the SQL.
class DatabaseError final : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Prepares `sql` (values go in as named placeholders, never into the text).
void prepare(QSqlQuery& query, const QString& sql);

// Executes a prepared statement with its currently bound values.
void exec(QSqlQuery& query);

// Executes a statement that takes no values (DDL, pragmas).
void exec(QSqlQuery& query, const QString& sql);
void exec(const QSqlDatabase& database, const QString& sql);

// Begins a transaction; the destructor rolls back unless commit() succeeded, so an exception
// between the two leaves the database as it was.
class Transaction final {
public:
    explicit Transaction(QSqlDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    // A reference, not a copy, so the guard never keeps a connection alive past its owner.
    QSqlDatabase& database_;
    bool open_ = true;
};

} // namespace db
