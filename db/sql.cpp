// Checked QtSql helpers: every failure becomes a DatabaseError naming the statement.

#include "db/sql.h"

#include <QSqlError>

namespace db {

namespace {

// Builds the text shared by all errors in this file. The statement goes on its own line with runs
// of whitespace collapsed, so "SELECT *\n   FROM T" is shown as "in: SELECT * FROM T".
QString describe(const QSqlError& error, const QString& what, const QString& sql)
{
    QString text = what + QStringLiteral(": ") + error.text().trimmed();
    // Begin and commit pass an empty string, having no statement to show.
    if (!sql.isEmpty())
        text += QStringLiteral("\n  in: ") + sql.simplified();
    return text;
}

} // namespace

DatabaseError::DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

void prepare(QSqlQuery& query, const QString& sql)
{
    if (!query.prepare(sql))
        throw DatabaseError(describe(query.lastError(), QStringLiteral("cannot prepare statement"), sql));
}

void exec(QSqlQuery& query)
{
    // The prepared text is not passed in, so the message takes it from the query itself.
    if (!query.exec())
        throw DatabaseError(describe(query.lastError(), QStringLiteral("statement failed"), query.lastQuery()));
}

void exec(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw DatabaseError(describe(query.lastError(), QStringLiteral("statement failed"), sql));
}

void exec(const QSqlDatabase& database, const QString& sql)
{
    // The query dies on return, so result rows cannot be read through this overload.
    QSqlQuery query(database);
    exec(query, sql);
}

Transaction::Transaction(QSqlDatabase& database) : database_(database)
{
    // A throw here means the destructor does not run, so no rollback is tried for a transaction
    // that did not begin.
    if (!database_.transaction())
        throw DatabaseError(describe(database_.lastError(), QStringLiteral("cannot begin transaction"), QString()));
}

Transaction::~Transaction()
{
    // Cannot throw from here; a failed rollback is reported and the connection keeps the error.
    if (open_ && !database_.rollback())
        qWarning("kvddb: rollback failed: %s", qPrintable(database_.lastError().text()));
}

void Transaction::commit()
{
    if (!database_.commit())
        throw DatabaseError(describe(database_.lastError(), QStringLiteral("cannot commit transaction"), QString()));
    // Reached only after a successful commit. If commit throws, open_ is still true and the
    // destructor rolls back.
    open_ = false;
}

} // namespace db
