// Benchmarks of the company database: generating demo data, and the asset and entry lookups of
// the report screen with their covering indexes against the same statements forced to scan.
//
// KVD_BENCH_ASSETS        assets of the lookup database, without entries (default 1000000)
// KVD_BENCH_ENTRY_ASSETS  assets of the database with entries (default 20000)

#include "db/connection.h"
#include "db/demodata.h"
#include "db/sql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

qint64 sizeFromEnvironment(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Runs the statement and reads its rows, all of them or the first `limit` (a lookup's first
// screenful: what the user waits for).
qint64 readRows(const QSqlDatabase& database, const QString& sql, const QVariantMap& values, qint64 limit = 0)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    db::prepare(query, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    db::exec(query);
    qint64 rows = 0;
    while ((limit == 0 || rows < limit) && query.next()) {
        query.value(0);
        query.value(1);
        ++rows;
    }
    return rows;
}

} // namespace

class BenchDatabase final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void generate_data();
    void generate();
    void assetLookup_data();
    void assetLookup();
    void entriesOfPeriod_data();
    void entriesOfPeriod();

private:
    QTemporaryDir dir_;
    std::unique_ptr<db::SqliteConnection> assets_;
    std::unique_ptr<db::SqliteConnection> entries_;
};

void BenchDatabase::initTestCase()
{
    QVERIFY(dir_.isValid());
    db::DemoOptions lookup;
    lookup.assets = sizeFromEnvironment("KVD_BENCH_ASSETS", 1'000'000);
    lookup.postEntries = false;
    assets_ = std::make_unique<db::SqliteConnection>(dir_.filePath(QStringLiteral("assets.sqlite")));
    QSqlDatabase database = assets_->database();
    db::createDemoDatabase(database, lookup);

    db::DemoOptions posted;
    posted.assets = sizeFromEnvironment("KVD_BENCH_ENTRY_ASSETS", 20'000);
    entries_ = std::make_unique<db::SqliteConnection>(dir_.filePath(QStringLiteral("entries.sqlite")));
    database = entries_->database();
    db::createDemoDatabase(database, posted);
}

void BenchDatabase::cleanupTestCase()
{
    assets_.reset();
    entries_.reset();
}

void BenchDatabase::generate_data()
{
    QTest::addColumn<qint64>("assets");
    QTest::addColumn<bool>("entries");
    QTest::newRow("20000 assets with entries") << qint64(20'000) << true;
    QTest::newRow("100000 assets without entries") << qint64(100'000) << false;
}

void BenchDatabase::generate()
{
    QFETCH(qint64, assets);
    QFETCH(bool, entries);
    static int run = 0; // a new file for every iteration of every row
    QBENCHMARK
    {
        const db::SqliteConnection connection(dir_.filePath(QStringLiteral("generated-%1.sqlite").arg(++run)));
        QSqlDatabase database = connection.database();
        db::DemoOptions options;
        options.assets = assets;
        options.postEntries = entries;
        db::createDemoDatabase(database, options);
    }
}

// The statement runs once with its index and once on the same connection inside a transaction
// that dropped the index (rolled back afterwards), which is the plan the engine falls back to.
class WithoutIndex final {
public:
    WithoutIndex(QSqlDatabase& database, const QString& index) : transaction_(database)
    {
        if (!index.isEmpty())
            db::exec(database, QStringLiteral("DROP INDEX ") + index);
    }

private:
    db::Transaction transaction_; // never committed
};

void BenchDatabase::assetLookup_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("covering index, all rows") << qint64(0) << QString();
    QTest::newRow("no index, all rows") << qint64(0) << QStringLiteral("IX_BEMATIVO_NOME");
    QTest::newRow("covering index, first 50 rows") << qint64(50) << QString();
    QTest::newRow("no index, first 50 rows") << qint64(50) << QStringLiteral("IX_BEMATIVO_NOME");
}

void BenchDatabase::assetLookup()
{
    QFETCH(qint64, limit);
    QFETCH(QString, dropped);
    const QString sql = QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = "
                                       ":P_CDEMPRESA ORDER BY NMBEMATIVO");
    const QVariantMap values{{QStringLiteral(":P_CDEMPRESA"), QStringLiteral("01")}};
    QSqlDatabase database = assets_->database();
    const WithoutIndex without(database, dropped);
    qint64 rows = 0;
    QBENCHMARK
    {
        rows = readRows(database, sql, values, limit);
    }
    QVERIFY(rows > 0);
}

void BenchDatabase::entriesOfPeriod_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::newRow("covering index") << QString();
    QTest::newRow("primary key only") << QStringLiteral("IX_MOVDEPREC_DATA");
}

void BenchDatabase::entriesOfPeriod()
{
    QFETCH(QString, dropped);
    const QString sql =
        QStringLiteral("SELECT M.CDPATRIBEMATIVO, M.VRDEPRECIACAO, B.NMBEMATIVO FROM MOVDEPRECIACAO M JOIN BEMATIVO B"
                       " ON B.CDEMPRESA = M.CDEMPRESA AND B.CDPATRIBEMATIVO = M.CDPATRIBEMATIVO"
                       " WHERE M.CDEMPRESA = :P_CDEMPRESA AND M.DTREFERENCIA BETWEEN :P_DTINI AND :P_DTFIM");
    const QVariantMap values{{QStringLiteral(":P_CDEMPRESA"), QStringLiteral("01")},
                             {QStringLiteral(":P_DTINI"), QDate(2025, 1, 1)},
                             {QStringLiteral(":P_DTFIM"), QDate(2025, 6, 30)}};
    QSqlDatabase database = entries_->database();
    const WithoutIndex without(database, dropped);
    qint64 rows = 0;
    QBENCHMARK
    {
        rows = readRows(database, sql, values);
    }
    QVERIFY(rows > 0);
}

QTEST_GUILESS_MAIN(BenchDatabase)
#include "bench_db.moc"
