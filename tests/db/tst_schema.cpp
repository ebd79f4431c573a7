// The schema against the report screen's SQL: every lookup prepares, runs and is answered from a
// covering index in key order; dates are ISO text; text fits its declared length; keys hold; a
// disposal is one per asset, for a known reason, with an amount received only for a sale.

#include "testsupport.h"

#include "db/schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>

namespace {

// Binds every :P_... placeholder of `sql` that `values` names.
void bindAll(QSqlQuery& query, const QString& sql, const QVariantMap& values)
{
    // Static, so the pattern is compiled once and not on each call.
    static const QRegularExpression placeholder(QStringLiteral(":P_\\w+"));
    // A placeholder can occur twice in a statement, as :P_TPINDICE does in the index lookup, but
    // one binding by name serves both places.
    QSet<QString> seen;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(sql)) {
        const QString name = match.captured();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        // On failure QVERIFY2 returns from this helper, not from the slot that called it: the test
        // is marked as failed, but the caller goes on.
        QVERIFY2(values.contains(name), qPrintable(QStringLiteral("no value for ") + name));
        query.bindValue(name, values.value(name));
    }
}

// One set of values for the lookupPlans() statements. bindAll() takes just the names a statement
// contains, so surplus entries do no harm. :P_DTINI serves as the exact date of the index value
// lookup and as the start of the entries' period; the two 'T' values switch the index lookup's
// filters off.
const QVariantMap kValues{
    {QStringLiteral(":P_CDEMPRESA"), QStringLiteral("01")}, {QStringLiteral(":P_INDICE"), QStringLiteral("IPCA")},
    {QStringLiteral(":P_CDINDICE"), QStringLiteral("002")}, {QStringLiteral(":P_TINDICE"), QStringLiteral("T")},
    {QStringLiteral(":P_TPINDICE"), QStringLiteral("T")},   {QStringLiteral(":P_DTINI"), QDate(2025, 1, 1)},
    {QStringLiteral(":P_DTFIM"), QDate(2025, 6, 30)},
};

// Shared by the plan test and the result test. The OR conditions on name and type cannot narrow an
// index search, which leaves IDPERVALOR as the one column to seek on, as the expected plan shows.
const QString kIndiceLookup =
    QStringLiteral("SELECT CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE AS INDICE FROM INDICE"
                   " WHERE ((SGINDICE = :P_INDICE) OR (:P_TINDICE = 'T')) AND ((CDTPINDICE = :P_TPINDICE) OR "
                   "(:P_TPINDICE = 'T'))"
                   " AND (IDPERVALOR = '2')");

} // namespace

// The slots share one demo database, built before the first test and dropped after the last, so a
// test has to leave its contents as it found them. Those that write either roll back or use a
// database of their own.
class TestSchema final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lookupPlans_data();
    void lookupPlans();
    void indiceLookup_data();
    void indiceLookup();
    void secondaryIndexesExist();
    void datesAreIsoText_data();
    void datesAreIsoText();
    void textFitsDeclaredLength();
    void foreignKeysHold();
    void disposalRules_data();
    void disposalRules();
    void connectionSettingsRestored();
    void createTablesTwiceFails();

private:
    // Optional so that it can be built in initTestCase() and destroyed in cleanupTestCase()
    // instead of living as long as the test object.
    std::optional<dbtest::DemoDatabase> demo_;
};

void TestSchema::initTestCase()
{
    // Other options keep their defaults. The tests rely on the contents: an asset 000002 of
    // company 01 without a disposal, at least one disposal elsewhere, and the indexes 001 to 003.
    db::DemoOptions options;
    options.assets = 150;
    demo_.emplace(options);
}

void TestSchema::cleanupTestCase()
{
    demo_.reset();
}

void TestSchema::lookupPlans_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expectedPlan"); // a fragment of EXPLAIN QUERY PLAN's detail

    // "Covering" means the index alone supplies the selected columns. With the company fixed by
    // equality, its entries already come in name order, so ORDER BY costs nothing.
    QTest::newRow("assets by name") << "SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = "
                                       ":P_CDEMPRESA ORDER BY NMBEMATIVO"
                                    << "SEARCH BEMATIVO USING COVERING INDEX IX_BEMATIVO_NOME (CDEMPRESA=?)";
    // Tables are clustered on their keys: reading the key b-tree is reading the whole row.
    QTest::newRow("companies") << "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA"
                               << "SCAN EMPRESA";
    // The comparison is written with the placeholder first; the key search has to be found all the
    // same.
    QTest::newRow("groups")
        << "SELECT CDGRUPOBEM, NMGRUPOBEM FROM GRUPOBEM WHERE :P_CDEMPRESA = CDEMPRESA ORDER BY CDGRUPOBEM"
        << "SEARCH GRUPOBEM USING PRIMARY KEY (CDEMPRESA=?)";
    QTest::newRow("branches")
        << "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA ORDER BY CDFILIAL"
        << "SEARCH FILIAL USING PRIMARY KEY (CDEMPRESA=?)";
    QTest::newRow("cost centres") << "SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST ORDER BY CDCENTCUST"
                                  << "SCAN CENTCUST";
    QTest::newRow("indexes") << kIndiceLookup << "SEARCH INDICE USING COVERING INDEX IX_INDICE_LOOKUP (IDPERVALOR=?)";
    // Both key columns are fixed, so at most one row is read.
    QTest::newRow("index value")
        << "SELECT VRINDICE FROM MOVINDICE WHERE CDINDICE = :P_CDINDICE AND DTREFIND = :P_DTINI"
        << "SEARCH MOVINDICE USING PRIMARY KEY (CDINDICE=? AND DTREFIND=?)";
    // Equality on the company comes first, then the range on the date, which is the column order
    // an index needs to seek on both. The expected fragment covers the step for M, the table the
    // period narrows down.
    QTest::newRow("entries of a period")
        << "SELECT M.CDPATRIBEMATIVO, B.NMBEMATIVO, M.DTREFERENCIA, M.VRDEPRECIACAO"
           " FROM MOVDEPRECIACAO M JOIN BEMATIVO B"
           " ON B.CDEMPRESA = M.CDEMPRESA AND B.CDPATRIBEMATIVO = M.CDPATRIBEMATIVO"
           " WHERE M.CDEMPRESA = :P_CDEMPRESA AND M.DTREFERENCIA BETWEEN :P_DTINI AND :P_DTFIM"
        << "SEARCH M USING COVERING INDEX IX_MOVDEPREC_DATA (CDEMPRESA=? AND DTREFERENCIA>? AND "
           "DTREFERENCIA<?)";
}

void TestSchema::lookupPlans()
{
    QFETCH(QString, sql);
    QFETCH(QString, expectedPlan);
    const QSqlDatabase database = demo_->database();

    // The statement itself runs against the schema.
    QSqlQuery lookup(database);
    db::prepare(lookup, sql);
    bindAll(lookup, sql, kValues);
    db::exec(lookup);
    // A lookup that finds nothing fails here, so the plan below is checked for a statement known
    // to return rows.
    QVERIFY2(lookup.next(), "the demo data answers every lookup");

    QSqlQuery plan(database);
    // The same statement with the same values, so the plan belongs to the query that has just run.
    db::prepare(plan, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    bindAll(plan, sql, kValues);
    db::exec(plan);
    QStringList steps;
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, with one row per step. The steps are
    // joined so that a single search covers the whole plan and a failure shows all of it.
    while (plan.next())
        steps.append(plan.value(3).toString());
    const QString text = steps.join(QStringLiteral(" | "));
    QVERIFY2(text.contains(expectedPlan), qPrintable(text));
    // Read in index order: no sorting step for ORDER BY.
    QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
}

// The screen's index lookup: 'T' means "any" for short name and type; only indexes expressed as a
// value (IDPERVALOR '2') are offered.
void TestSchema::indiceLookup_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("anyName");
    // Goes into :P_TPINDICE, which is both the wanted type and its own switch; the name has a
    // separate switch in anyName.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << ""
                         << "T"
                         << "T" << QStringList{"001", "002", "003"};
    // Index 001 drops out by name, while 002 and 003 share it and differ in type.
    QTest::newRow("short name shared by two types") << "IPCA"
                                                    << ""
                                                    << "T" << QStringList{"002", "003"};
    // The type filter now separates the two: type 1 keeps 003, and type 2 in the next row keeps
    // 002 even with any name allowed.
    QTest::newRow("short name and daily") << "IPCA"
                                          << ""
                                          << "1" << QStringList{"003"};
    QTest::newRow("monthly of any name") << ""
                                         << "T"
                                         << "2" << QStringList{"002"};
    // IDPERVALOR is tested outside both OR groups, so opening the type filter does not bring such
    // an index back.
    QTest::newRow("expressed as percent: not offered") << "IGPM"
                                                       << ""
                                                       << "T" << QStringList{};
}

void TestSchema::indiceLookup()
{
    QFETCH(QString, shortName);
    QFETCH(QString, anyName);
    QFETCH(QString, type);
    QFETCH(QStringList, expected);
    QSqlQuery query(demo_->database());
    db::prepare(query, kIndiceLookup);
    bindAll(query, kIndiceLookup,
            {{QStringLiteral(":P_INDICE"), shortName},
             {QStringLiteral(":P_TINDICE"), anyName},
             {QStringLiteral(":P_TPINDICE"), type}});
    db::exec(query);
    QStringList codes;
    while (query.next())
        codes.append(query.value(0).toString());
    // The statement has no ORDER BY, so the order of the rows is not guaranteed; sorting makes the
    // comparison independent of it.
    codes.sort();
    QCOMPARE(codes, expected);
}

void TestSchema::secondaryIndexesExist()
{
    for (const db::SecondaryIndex& index : db::secondaryIndexes()) {
        const qint64 found = dbtest::count(
            demo_->database(),
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                           "'index' AND name = :NAME AND tbl_name = :TABLE"),
            {{QStringLiteral(":NAME"), index.name.toString()}, {QStringLiteral(":TABLE"), index.table.toString()}});
        // Works both ways: an index meant for SQLite must exist once on its own table, and one
        // meant for other engines must not have been created here.
        QCOMPARE(found, index.madeOn(db::Engine::Sqlite) ? 1 : 0);
    }
}

void TestSchema::datesAreIsoText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("EMPRESA") << "EMPRESA"
                             << "DTCALCDEPREC";
    QTest::newRow("MOVINDICE") << "MOVINDICE"
                               << "DTREFIND";
    QTest::newRow("BEMATIVO") << "BEMATIVO"
                              << "DTAQUISICAO";
    QTest::newRow("MOVDEPRECIACAO") << "MOVDEPRECIACAO"
                                    << "DTREFERENCIA";
}

void TestSchema::datesAreIsoText()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const QSqlDatabase database = demo_->database();
    // Identifiers from the test table above; no values in the text.
    const QString from = QStringLiteral(" FROM %1 WHERE %2 IS NOT NULL").arg(table, column);
    // Makes sure there are dates to look at; with none, the count of bad rows below would be 0
    // without proving anything.
    QVERIFY(dbtest::count(database, QStringLiteral("SELECT COUNT(*)") + from) > 0);
    // Counts rows that are not ISO dates. SQLite's date() returns the plain YYYY-MM-DD form, so
    // '2025-01-01 00:00:00' differs from its result and is counted. For unreadable text it returns
    // NULL, and IS NOT still reports that as a difference, where <> would yield NULL and skip the
    // row.
    QCOMPARE(
        dbtest::count(database, QStringLiteral("SELECT COUNT(*)") + from +
                                    QStringLiteral(" AND (typeof(%1) <> 'text' OR date(%1) IS NOT %1)").arg(column)),
        0);
}

// Declared lengths are what PostgreSQL and Firebird enforce; SQLite would store anything.
void TestSchema::textFitsDeclaredLength()
{
    // Captures the length of CHAR(n) and VARCHAR(n), such as 60 from VARCHAR(60). The anchors
    // leave other types, such as NUMERIC(15,2), unmatched, and the loop skips those columns.
    static const QRegularExpression declared(QStringLiteral("^(?:VAR)?CHAR\\((\\d+)\\)$"));
    const QSqlDatabase database = demo_->database();
    int checked = 0;
    for (const QString& table : db::tableNames()) {
        QSqlQuery columns(database);
        db::prepare(columns, QStringLiteral("SELECT name, type FROM pragma_table_info(:TABLE)"));
        columns.bindValue(QStringLiteral(":TABLE"), table);
        db::exec(columns);
        while (columns.next()) {
            const QRegularExpressionMatch match = declared.match(columns.value(1).toString());
            if (!match.hasMatch())
                continue;
            const QString column = columns.value(0).toString();
            // MAX gives NULL for an empty table or a column of NULLs; COALESCE turns that into 0,
            // which fits in any length. LENGTH counts characters of a text, not bytes.
            const qint64 longest = dbtest::count(
                database, QStringLiteral("SELECT COALESCE(MAX(LENGTH(%1)), 0) FROM %2").arg(column, table));
            QVERIFY2(longest <= match.captured(1).toLongLong(), qPrintable(table + u'.' + column));
            ++checked;
        }
    }
    // Guards against a test that checks nothing: if the declared types were spelled in a way the
    // pattern misses, the loop would pass without comparing a column.
    QVERIFY(checked > 20);
}

void TestSchema::foreignKeysHold()
{
    QSqlQuery query(demo_->database());
    // Examines the stored rows themselves, so it also finds violations written while enforcement
    // was switched off.
    db::exec(query, QStringLiteral("PRAGMA foreign_key_check"));
    QStringList violations;
    // Column 0 is the table holding the offending row and column 2 the table it refers to, so a
    // failure names both ends of the broken key.
    while (query.next())
        violations.append(query.value(0).toString() + u' ' + query.value(2).toString());
    QCOMPARE(violations, QStringList());
}

void TestSchema::disposalRules_data()
{
    // Written as SQL expressions and not bound, so that a row can also use subqueries, as the last
    // one does.
    QTest::addColumn<QString>("values"); // of BAIXABEM: company, asset, date, reason, amount
    QTest::addColumn<bool>("accepted");
    // Asset 000002 of company 01 is a fixed case, never written off by the demo.
    QTest::newRow("a sale with its amount") << "'01', '000002', '2025-03-10', '1', 1500.00" << true;
    // Together with the next row it isolates the amount: same asset, date and reason, accepted
    // with 0 and refused with 10.00.
    QTest::newRow("a scrapping without an amount") << "'01', '000002', '2025-03-10', '2', 0" << true;
    QTest::newRow("a scrapping with an amount") << "'01', '000002', '2025-03-10', '2', 10.00" << false;
    QTest::newRow("a donation with an amount") << "'01', '000002', '2025-03-10', '4', 10.00" << false;
    QTest::newRow("a negative amount") << "'01', '000002', '2025-03-10', '1', -1.00" << false;
    QTest::newRow("an unknown reason") << "'01', '000002', '2025-03-10', '9', 0" << false;
    // Refused by the foreign key, so this row depends on the connection enforcing foreign keys.
    QTest::newRow("an unknown asset") << "'01', 'XXXXXX', '2025-03-10', '2', 0" << false;
    // Company and asset are read from BAIXABEM itself. Reason and amount repeat the accepted
    // scrapping, so they cannot be the cause of the refusal.
    QTest::newRow("an asset written off twice")
        << "(SELECT CDEMPRESA FROM BAIXABEM LIMIT 1), (SELECT CDPATRIBEMATIVO FROM BAIXABEM LIMIT 1),"
           " '2025-03-10', '2', 0"
        << false;
}

void TestSchema::disposalRules()
{
    QFETCH(QString, values);
    QFETCH(bool, accepted);
    QSqlDatabase database = demo_->database();
    // The asset must have no disposal yet. Otherwise the accepted rows would fail as duplicates,
    // and the refused ones would be refused for the wrong reason.
    QCOMPARE(dbtest::count(database, QStringLiteral("SELECT COUNT(*) FROM BAIXABEM WHERE CDEMPRESA = '01' AND "
                                                    "CDPATRIBEMATIVO = '000002'")),
             0);
    // Never committed. Without the rollback the first accepted sale would stay and make the next
    // accepted row a second disposal of the same asset.
    db::Transaction transaction(database); // rolled back: the demo stays as it was
    QSqlQuery query(database);
    // Calls QSqlQuery::exec() directly because it reports a refusal by returning false, and here a
    // refusal is an expected result to compare.
    const bool done = query.exec(
        QStringLiteral("INSERT INTO BAIXABEM (CDEMPRESA, CDPATRIBEMATIVO, DTBAIXA, CDMOTIVOBAIXA, VRVENDA) SELECT %1")
            .arg(values));
    QVERIFY2(done == accepted, qPrintable(query.lastError().text()));
}

// The generator switches the connection to bulk-load settings and back.
void TestSchema::connectionSettingsRestored()
{
    // Uses a new database of its own, because the demo database has already been through the
    // generator and its earlier settings can no longer be read.
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const db::SqliteConnection connection(dir.filePath(QStringLiteral("settings.sqlite")));
    // The order matters: the last check picks foreign_keys by its position, index 2.
    const QStringList pragmas{QStringLiteral("journal_mode"), QStringLiteral("synchronous"),
                              QStringLiteral("foreign_keys"), QStringLiteral("cache_size"), QStringLiteral("threads")};
    // Reads through the same connection each time. Settings such as synchronous, foreign_keys and
    // cache_size belong to a connection, so a second one would show its own values.
    const auto read = [&] {
        QStringList values;
        for (const QString& pragma : pragmas)
            values.append(dbtest::scalar(connection.database(), QStringLiteral("PRAGMA ") + pragma).toString());
        return values;
    };
    const QStringList before = read();
    {
        QSqlDatabase database = connection.database();
        db::DemoOptions options;
        // A handful of assets is enough, since the settings and not the data are compared.
        options.assets = 10;
        db::createDemoDatabase(database, options);
    }
    // Compares the whole list, so a single setting left at its bulk-load value fails the test.
    QCOMPARE(read(), before);
    QCOMPARE(before.at(2), QStringLiteral("1")); // the helper enforces foreign keys
}

void TestSchema::createTablesTwiceFails()
{
    // The demo database already has the tables. Creating them again has to raise an error, not
    // pass silently over the existing ones.
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, db::createTables(demo_->database()));
}

// Qt Test runs the slots in the order of their declaration, with initTestCase() first and
// cleanupTestCase() last wherever they are declared.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
