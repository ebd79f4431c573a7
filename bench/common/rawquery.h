// The benchmarks' reference for a query: its rows read in this process on a connection of its own,
// straight from an SQLite database, through SQLite's own interface (KVD_SQLITE_API, when its headers
// were there at build time) or else a forward-only QSqlQuery. Every column of every row read is
// fetched as text, as a caller that shows the rows would.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#ifdef KVD_SQLITE_API
#include <sqlite3.h>
#endif

namespace bench {

class TRawQuery final {
public:
    struct Result {
        double ms = 0;
        qint64 rows = 0;      // rows read, the one that stopped the reading included
        bool stopped = false; // a row began with the prefix
    };

    explicit TRawQuery(const QString& file)
    {
#ifdef KVD_SQLITE_API
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            die(QStringLiteral("SQLite cannot open %1").arg(file));
#else
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection());
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            die(db.lastError().text());
#endif
    }
    ~TRawQuery()
    {
#ifdef KVD_SQLITE_API
        sqlite3_close(db_);
#else
        QSqlDatabase::removeDatabase(connection());
#endif
    }
    TRawQuery(const TRawQuery&) = delete;
    TRawQuery& operator=(const TRawQuery&) = delete;

    static QString how()
    {
#ifdef KVD_SQLITE_API
        return QStringLiteral("SQLite's own interface");
#else
        return QStringLiteral("a forward-only QSqlQuery");
#endif
    }

    // Prepares the statement (positional parameters ?1, ?2 ... bound to the texts), reads up to
    // maxRows rows (all when negative), or up to the first whose column prefixColumn begins with
    // prefix, and finishes the statement: all of it timed.
    Result read(const QString& sql, const QStringList& params, qint64 maxRows, int prefixColumn = -1,
                const QByteArray& prefix = {})
    {
        Result r;
        QElapsedTimer timer;
        timer.start();
#ifdef KVD_SQLITE_API
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            die(QString::fromUtf8(sqlite3_errmsg(db_)));
        QList<QByteArray> values;
        for (const QString& p : params)
            values.append(p.toUtf8());
        for (qsizetype i = 0; i < values.size(); ++i)
            if (sqlite3_bind_text(statement, int(i + 1), values[i].constData(), int(values[i].size()), SQLITE_STATIC) !=
                SQLITE_OK)
                die(QString::fromUtf8(sqlite3_errmsg(db_)));
        const int columns = sqlite3_column_count(statement);
        int step = SQLITE_ROW;
        while ((maxRows < 0 || r.rows < maxRows) && (step = sqlite3_step(statement)) == SQLITE_ROW) {
            ++r.rows;
            for (int c = 0; c < columns; ++c) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                const int bytes = sqlite3_column_bytes(statement, c);
                if (c == prefixColumn && value && bytes >= prefix.size() &&
                    QByteArrayView(value, prefix.size()) == prefix)
                    r.stopped = true;
            }
            if (r.stopped)
                break;
        }
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            die(QString::fromUtf8(sqlite3_errmsg(db_)));
        sqlite3_finalize(statement);
#else
        QSqlQuery q(QSqlDatabase::database(connection()));
        q.setForwardOnly(true);
        if (!q.prepare(QString(sql).replace(QRegularExpression(QStringLiteral("\\?\\d+")), QStringLiteral("?"))))
            die(q.lastError().text());
        for (const QString& p : params)
            q.addBindValue(p);
        if (!q.exec())
            die(q.lastError().text());
        const QString textPrefix = QString::fromUtf8(prefix);
        while ((maxRows < 0 || r.rows < maxRows) && q.next()) {
            ++r.rows;
            for (int c = 0; c < q.record().count(); ++c) {
                const QString value = q.value(c).toString();
                if (c == prefixColumn && value.startsWith(textPrefix))
                    r.stopped = true;
            }
            if (r.stopped)
                break;
        }
        if (q.lastError().isValid())
            die(q.lastError().text());
#endif
        r.ms = timer.nsecsElapsed() / 1e6;
        return r;
    }

private:
    [[noreturn]] static void die(const QString& message)
    {
        std::fputs(("raw query: " + message + '\n').toLocal8Bit().constData(), stderr);
        std::exit(1);
    }
#ifdef KVD_SQLITE_API
    sqlite3* db_ = nullptr;
#else
    static QString connection()
    {
        return QStringLiteral("bench-raw-query");
    }
#endif
};

} // namespace bench
