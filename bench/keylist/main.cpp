// kvd-bench-keylist: what a report's code list costs on the company database the URL names. A
// definition that counts the company's assets in a list runs with lists of growing length (the
// company's own asset codes first, then codes no asset has), through the report engine as a run
// binds and executes it. Its reference, in turns with it in the same run, is the same query with
// the keys in a temporary table, written and read on a session of its own: a temporary table made
// once per session and emptied before each run (on Firebird the session's rows of the global
// temporary table LISTACHAVE), the keys inserted by prepared statements in a transaction (500 to a
// statement, one on Firebird), and the count with the list as a subquery of that table.
//
//   kvd-bench-keylist --database URL [--keys N[,N...]] [--runs N]
//
// The password of a server database comes from KVD_DB_PASSWORD, as for the application.
#include "bench/common/measure.h"
#include "db/connection.h"
#include "db/schema.h"
#include "host/comp/picklist.h"
#include "host/data/connection.h"
#include "host/data/params.h"
#include "host/report/definition.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace {

const QString kEngineSql =
    QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO IN (:P_L)");

[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw vcl::Exception(what + QStringLiteral(": ") + error.text());
}

// The reference's session and its temporary table of keys.
class TTemporaryKeys final {
public:
    TTemporaryKeys(const db::DatabaseUrl& url, const QString& password)
        : connection_(url, password), firebird_(url.engine == db::Engine::Firebird)
    {
        if (!firebird_) {
            QSqlQuery q(connection_.database());
            // A reader's PostgreSQL sessions start read-only, which forbids making even a
            // temporary table; the reader's rights still allow it nothing else.
            if (url.engine == db::Engine::PostgreSql &&
                !q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE")))
                fail(QStringLiteral("the session's transactions"), q.lastError());
            if (!q.exec(QStringLiteral("CREATE TEMPORARY TABLE KVD_CHAVES (CDCHAVE VARCHAR(40) NOT NULL PRIMARY KEY)")))
                fail(QStringLiteral("the temporary table"), q.lastError());
        }
    }

    // Empties the table, writes the keys and counts; the milliseconds of the writing and of the
    // count.
    qint64 run(const QStringList& keys, double* fillMs, double* queryMs)
    {
        QSqlDatabase db = connection_.database();
        QElapsedTimer timer;
        timer.start();
        if (!db.transaction())
            fail(QStringLiteral("a transaction"), db.lastError());
        {
            QSqlQuery clear(db);
            if (!clear.exec(firebird_ ? QStringLiteral("DELETE FROM LISTACHAVE")
                                      : QStringLiteral("DELETE FROM KVD_CHAVES")))
                fail(QStringLiteral("emptying the temporary table"), clear.lastError());
            // SQLite and PostgreSQL take 500 keys to a statement (multi-row VALUES); Firebird 3 has
            // no multi-row VALUES and takes one key a statement.
            const qsizetype perStatement = firebird_ ? 1 : 500;
            const auto insertSql = [&](qsizetype rows) {
                if (firebird_)
                    return QStringLiteral("INSERT INTO LISTACHAVE (NRLISTA, CDCHAVE) VALUES (1, ?)");
                QStringList values(rows, QStringLiteral("(?)"));
                return QStringLiteral("INSERT INTO KVD_CHAVES (CDCHAVE) VALUES ") + values.join(QLatin1Char(','));
            };
            QSqlQuery full(db);
            bool fullPrepared = false;
            for (qsizetype start = 0; start < keys.size(); start += perStatement) {
                const qsizetype rows = std::min(perStatement, keys.size() - start);
                QSqlQuery partial(db);
                QSqlQuery& insert = rows == perStatement ? full : partial;
                if ((&insert == &partial || !std::exchange(fullPrepared, true)) && !insert.prepare(insertSql(rows)))
                    fail(QStringLiteral("the insert"), insert.lastError());
                for (qsizetype r = 0; r < rows; ++r)
                    insert.bindValue(int(r), keys.at(start + r));
                if (!insert.exec())
                    fail(QStringLiteral("writing the keys"), insert.lastError());
            }
        }
        if (!db.commit())
            fail(QStringLiteral("the commit"), db.lastError());
        *fillMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        qint64 counted = -1;
        {
            QSqlQuery count(db);
            count.setForwardOnly(true);
            const QString list = firebird_ ? QStringLiteral("SELECT CDCHAVE FROM LISTACHAVE WHERE NRLISTA = 1")
                                           : QStringLiteral("SELECT CDCHAVE FROM KVD_CHAVES");
            if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO "
                                           "IN (%1)")
                                .arg(list)) ||
                !count.next())
                fail(QStringLiteral("the count"), count.lastError());
            counted = count.value(0).toLongLong();
        }
        *queryMs = timer.nsecsElapsed() / 1e6;
        return counted;
    }

private:
    db::Connection connection_;
    bool firebird_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Company database URL."),
                                      QStringLiteral("URL"));
    const QCommandLineOption keys(QStringLiteral("keys"), QStringLiteral("List lengths, comma separated."),
                                  QStringLiteral("N,..."), QStringLiteral("0,1000,10000,100000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per length (default 5)."),
                                  QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({database, keys, runs});
    parser.process(app);
    try {
        if (!parser.isSet(database))
            throw vcl::Exception(QStringLiteral("--database is required"));
        data::TdtmDBGeral module;
        module.Connect(parser.value(database));
        const QSqlDatabase db = module.Database();
        const db::Engine dialect = db::engineOf(db);
        TTemporaryKeys temporary(db::DatabaseUrl::parse(parser.value(database)), db::passwordFromEnvironment());

        QStringList codes;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'")))
                throw vcl::Exception(QStringLiteral("cannot read the asset codes"));
            while (q.next())
                codes.append(q.value(0).toString().trimmed());
        }
        report::ReportDefinition definition;
        definition.title = QStringLiteral("Lista");
        definition.kinds.insert(QStringLiteral("P_L"), report::ParamKind::List);

        const int runCount = std::max(1, parser.value(runs).toInt());
        bench::print(QStringLiteral("engine %1, %2 assets of company 01; %3 runs per length, the engine and the "
                                    "temporary table in turns")
                         .arg(db.driverName())
                         .arg(codes.size())
                         .arg(runCount));
        for (const QString& lengthText : parser.value(keys).split(u',')) {
            const int length = lengthText.toInt();
            QStringList list = codes.mid(0, length);
            for (int i = 0; list.size() < length; ++i)
                list.append(QStringLiteral("X%1").arg(i, 9, 10, QLatin1Char('0')));
            data::TParams params;
            params.Add(QStringLiteral("P_L")).SetAsString(comp::EncodeKeyList(list));
            QList<double> bindMs, runMs, engineMs, fillMs, queryMs, referenceMs;
            qint64 counted = -1;
            qint64 referenceCounted = -1;
            for (int r = 0; r < runCount; ++r) {
                QElapsedTimer timer;
                timer.start();
                const report::BoundSql bound = report::BindSql(kEngineSql, definition, params, dialect);
                bindMs.append(timer.nsecsElapsed() / 1e6);
                timer.restart();
                {
                    QSqlQuery q = report::ExecBound(db, bound, QStringLiteral("a contagem"), definition.title);
                    if (q.next())
                        counted = q.value(0).toLongLong();
                }
                runMs.append(timer.nsecsElapsed() / 1e6);
                engineMs.append(bindMs.last() + runMs.last());
                double fill = 0;
                double query = 0;
                referenceCounted = temporary.run(list, &fill, &query);
                fillMs.append(fill);
                queryMs.append(query);
                referenceMs.append(fill + query);
            }
            bench::report(QStringLiteral("\n%1 keys: %2 counted by the engine, %3 through the temporary table%4")
                              .arg(length)
                              .arg(counted)
                              .arg(referenceCounted)
                              .arg(counted == referenceCounted ? QString() : QStringLiteral(" (DIFFERENT)")),
                          QStringLiteral("engine, bind + run"), engineMs,
                          QStringLiteral("temporary table, write + count"), referenceMs, QStringLiteral("ms"));
            bench::print(QStringLiteral("  engine's bind %1; run %2")
                             .arg(bench::spread(bindMs, QStringLiteral("ms"), 2),
                                  bench::spread(runMs, QStringLiteral("ms"), 2)));
            bench::print(QStringLiteral("  temporary table's writing %1; count %2")
                             .arg(bench::spread(fillMs, QStringLiteral("ms"), 2),
                                  bench::spread(queryMs, QStringLiteral("ms"), 2)));
        }
    } catch (const vcl::Exception& error) {
        std::fprintf(stderr, "kvd-bench-keylist: %s\n", error.Message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvd-bench-keylist: %s\n", error.what());
        return 1;
    }
    return 0;
}
