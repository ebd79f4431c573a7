#pragma once
// Shared fixtures of the database tests: demo databases in temporary directories and checksums of
// table contents.

#include "db/connection.h"
#include "db/demodata.h"
#include "db/sql.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace dbtest {

// One query's single value.
inline QVariant scalar(const QSqlDatabase& database, const QString& sql, const QVariantMap& values = {})
{
    QSqlQuery query(database);
    db::prepare(query, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    db::exec(query);
    if (!query.next())
        throw db::DatabaseError(QStringLiteral("no row from: ") + sql);
    return query.value(0);
}

inline qint64 count(const QSqlDatabase& database, const QString& sql, const QVariantMap& values = {})
{
    return scalar(database, sql, values).toLongLong();
}

// The primary key columns of `table`, in key order.
inline QStringList primaryKey(const QSqlDatabase& database, const QString& table)
{
    QSqlQuery query(database);
    db::prepare(query, QStringLiteral("SELECT name FROM pragma_table_info(:TABLE) WHERE pk > 0 ORDER BY pk"));
    query.bindValue(QStringLiteral(":TABLE"), table);
    db::exec(query);
    QStringList columns;
    while (query.next())
        columns.append(query.value(0).toString());
    return columns;
}

// SHA-256 over every row of `table` in key order, each value with its storage type, so that
// 1000 stored as an integer and as a real differ.
inline QByteArray tableChecksum(const QSqlDatabase& database, const QString& table)
{
    // Table names come from the schema's own list; identifiers cannot be bound.
    QSqlQuery query(database);
    query.setForwardOnly(true);
    db::prepare(query, QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                           .arg(table, primaryKey(database, table).join(QStringLiteral(", "))));
    db::exec(query);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (query.next()) {
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            hash.addData(QByteArray(value.isNull() ? "null" : value.metaType().name()));
            hash.addData(QByteArrayView("="));
            hash.addData(value.toString().toUtf8());
            hash.addData(QByteArrayView("\x1f"));
        }
        hash.addData(QByteArrayView("\x1e"));
    }
    return hash.result().toHex();
}

// A demo database in its own temporary directory, open for the test's lifetime.
class DemoDatabase final {
public:
    explicit DemoDatabase(const db::DemoOptions& options, const QString& fileName = QStringLiteral("demo.sqlite"))
        : options_(options)
    {
        if (!dir_.isValid())
            throw db::DatabaseError(QStringLiteral("no temporary directory"));
        connection_ = std::make_unique<db::SqliteConnection>(dir_.filePath(fileName));
        QSqlDatabase database = connection_->database();
        summary_ = db::createDemoDatabase(database, options);
    }

    QSqlDatabase database() const { return connection_->database(); }
    const db::DemoOptions& options() const { return options_; }
    const db::DemoSummary& summary() const { return summary_; }

private:
    QTemporaryDir dir_;
    db::DemoOptions options_;
    std::unique_ptr<db::SqliteConnection> connection_;
    db::DemoSummary summary_;
};

} // namespace dbtest
