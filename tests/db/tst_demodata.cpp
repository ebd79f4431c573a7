// The demo data set: counts, companies and rates, entries posted exactly by the convention and
// within their period, disposals and their share, indexes and their values, determinism and option
// checks.

#include "testsupport.h"

#include "db/depreciation.h"
#include "db/money.h"
#include "db/schema.h"

#include <QSqlQuery>
#include <QTest>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

using AssetKey = std::pair<QString, QString>; // company, patrimony code

// Every asset's entries as stored, by asset.
std::map<AssetKey, std::vector<db::DepreciationEntry>> storedEntries(const QSqlDatabase& database)
{
    // The order by date within each asset matters: callers compare these vectors element by
    // element with a computed schedule and read back() as the latest entry. An asset without
    // entries gets no key at all, so a lookup has to handle end().
    QSqlQuery query(database);
    query.setForwardOnly(true);
    db::prepare(query, QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA, VRDEPRECIACAO"
                                      " FROM MOVDEPRECIACAO ORDER BY CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA"));
    db::exec(query);
    std::map<AssetKey, std::vector<db::DepreciationEntry>> entries;
    while (query.next()) {
        // operator[] creates the vector at an asset's first row. Amounts become whole cents here,
        // so later sums and comparisons use integers rather than the stored values.
        entries[{query.value(0).toString(), query.value(1).toString()}].push_back(
            {query.value(2).toDate(), db::centsFromValue(query.value(3))});
    }
    return entries;
}

// One checksum per table, keyed by name, so that two whole databases can be compared with a single
// map comparison or table by table.
QMap<QString, QByteArray> checksums(const QSqlDatabase& database)
{
    QMap<QString, QByteArray> sums;
    for (const QString& table : db::tableNames())
        sums.insert(table, dbtest::tableChecksum(database, table));
    return sums;
}

// Dates are left at their defaults; only size, seed and posting vary. Tests that compare two
// databases call this twice and differ in one argument, so a difference in content can be traced
// to that argument.
db::DemoOptions smallOptions(quint64 seed, bool entries = true, qint64 assets = 120)
{
    db::DemoOptions options;
    options.assets = assets;
    options.seed = seed;
    options.postEntries = entries;
    return options;
}

} // namespace

// Most checks read one shared demo database with default options, built once before the first
// test. Tests that need another seed, size or posting mode build their own local databases, and
// the option checks use a bare connection. A slot ending in _data supplies the rows for the slot
// of the same name, which Qt Test then runs once per row. The shared database is only queried, so
// the order of the tests does not matter.
class TestDemoData final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowCounts_data();
    void rowCounts();
    void companies();
    void groupRates_data();
    void groupRates();
    void entriesFollowConvention();
    void disposalShareEachYear();
    void entryInvariants_data();
    void entryInvariants();
    void casesPresent_data();
    void casesPresent();
    void indexValuesCoverCalendar();
    void sameOptionsSameContent();
    void otherSeedOtherData();
    void noEntriesChangesOnlyEntries();
    void moreAssetsKeepTheFirst();
    void invalidOptions_data();
    void invalidOptions();

private:
    // Optional because the database is created in initTestCase() and released in
    // cleanupTestCase(), not with the test object; the tests in between dereference it without
    // checking.
    std::optional<dbtest::DemoDatabase> demo_;
};

void TestDemoData::initTestCase()
{
    demo_.emplace(db::DemoOptions{});
}

void TestDemoData::cleanupTestCase()
{
    demo_.reset();
}

void TestDemoData::rowCounts_data()
{
    QTest::addColumn<QString>("table");
    for (const QString& table : db::tableNames())
        QTest::newRow(qPrintable(table)) << table;
}

void TestDemoData::rowCounts()
{
    QFETCH(QString, table);
    // The name is concatenated because a table name cannot be a bound parameter; it comes from
    // db::tableNames().
    const qint64 stored = dbtest::count(demo_->database(), QStringLiteral("SELECT COUNT(*) FROM ") + table);
    // The summary is what the generator reports, the count is what the file holds; the two must
    // agree for every table.
    QCOMPARE(demo_->summary().rowCount(table), stored);
    QVERIFY(stored > 0);
    if (table == u"EMPRESA")
        QCOMPARE(stored, 2);
    // The option is the total over both companies, not a number per company.
    if (table == u"BEMATIVO")
        QCOMPARE(stored, demo_->options().assets);
    // The average includes assets that have no entries at all, such as land at rate zero.
    if (table == u"MOVDEPRECIACAO") // dozens of months per asset on average
        QVERIFY(stored > 10 * demo_->options().assets);
}

void TestDemoData::companies()
{
    QSqlQuery query(demo_->database());
    db::prepare(query, QStringLiteral("SELECT CDEMPRESA, DTCALCDEPREC FROM EMPRESA ORDER BY CDEMPRESA"));
    db::exec(query);
    QStringList codes;
    QList<QDate> through;
    while (query.next()) {
        codes.append(query.value(0).toString());
        through.append(query.value(1).toDate());
    }
    // The second company is calculated one month less far than the first. addMonths() keeps the
    // day where it can, so the month end has to be restored: 2026-02-28 less one month is
    // 2026-01-28, and lastDayOfMonth() makes it 2026-01-31.
    const QDate first = demo_->options().calculatedThrough;
    QCOMPARE(codes, (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    QCOMPARE(through, (QList<QDate>{first, db::lastDayOfMonth(first.addMonths(-1))}));
}

void TestDemoData::groupRates_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<qint64>("percent");
    // Rates are whole percent per year. The qint64 casts are needed because Qt Test requires the
    // streamed type to match the column's type, and a plain 4 would be an int.
    QTest::newRow("buildings") << "EDIF" << qint64(4);
    QTest::newRow("installations") << "INST" << qint64(10);
    QTest::newRow("machinery") << "MAQ" << qint64(10);
    QTest::newRow("furniture") << "MOV" << qint64(10);
    QTest::newRow("vehicles") << "VEIC" << qint64(20);
    QTest::newRow("computers") << "INFO" << qint64(20);
    QTest::newRow("land") << "TERR" << qint64(0);
}

void TestDemoData::groupRates()
{
    QFETCH(QString, group);
    QFETCH(qint64, percent);
    QSqlQuery query(demo_->database());
    db::prepare(query, QStringLiteral("SELECT CDEMPRESA, PCDEPRECANUAL FROM GRUPOBEM WHERE CDGRUPOBEM = :GROUP"
                                      " ORDER BY CDEMPRESA"));
    query.bindValue(QStringLiteral(":GROUP"), group);
    db::exec(query);
    QStringList companies;
    while (query.next()) {
        companies.append(query.value(0).toString());
        // The stored rate is compared in scaled integer form, 20 % as 20 * kRateScale. An empty
        // optional equals no rate, so a value that yields none fails here.
        QCOMPARE(db::rateFromValue(query.value(1)), std::optional(percent * db::kRateScale));
    }
    // Also catches a group missing from one company or from both, in which case the loop above
    // would have checked too little or nothing.
    QCOMPARE(companies, (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
}

// Each asset's stored entries are exactly its schedule under the convention, cut at its
// company's calculated-through date.
void TestDemoData::entriesFollowConvention()
{
    const QSqlDatabase database = demo_->database();
    // A working copy: each asset met below removes its entries, so whatever remains at the end
    // belongs to no asset.
    auto stored = storedEntries(database);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // The asset's own rate takes precedence over its group's. The left join keeps assets without a
    // disposal; their NULL date reads as an invalid QDate, which stands for "not disposed" in the
    // terms.
    db::prepare(
        query,
        QStringLiteral("SELECT B.CDEMPRESA, B.CDPATRIBEMATIVO, B.DTAQUISICAO, B.VRAQUISICAO, B.VRRESIDUAL,"
                       " COALESCE(B.PCDEPRECANUAL, G.PCDEPRECANUAL), E.DTCALCDEPREC, X.DTBAIXA"
                       " FROM BEMATIVO B"
                       " JOIN GRUPOBEM G ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                       " JOIN EMPRESA E ON E.CDEMPRESA = B.CDEMPRESA"
                       " LEFT JOIN BAIXABEM X ON X.CDEMPRESA = B.CDEMPRESA AND X.CDPATRIBEMATIVO = B.CDPATRIBEMATIVO"));
    db::exec(query);
    int assets = 0, none = 0, partial = 0, complete = 0, disposedComplete = 0, disposedPartial = 0;
    while (query.next()) {
        const AssetKey key{query.value(0).toString(), query.value(1).toString()};
        // The terms are filled by position: acquisition date, cost, residual value, rate, disposal
        // date. The disposal is column 7; column 6 is the company's date and goes to the schedule
        // separately.
        const db::DepreciationTerms terms{query.value(2).toDate(), db::centsFromValue(query.value(3)),
                                          db::centsFromValue(query.value(4)), *db::rateFromValue(query.value(5)),
                                          query.value(7).toDate()};
        const QDate through = query.value(6).toDate();
        QVERIFY(through.isValid());
        const std::vector<db::DepreciationEntry> expected = db::depreciationSchedule(terms, through);
        const auto found = stored.find(key);
        const std::vector<db::DepreciationEntry> actual =
            found == stored.end() ? std::vector<db::DepreciationEntry>() : found->second;
        // Compares length, order and content, so a missing, extra or shifted month fails as well
        // as a wrong amount.
        QVERIFY2(actual == expected, qPrintable(key.first + u'/' + key.second));
        if (found != stored.end())
            stored.erase(found);

        qint64 sum = 0;
        for (const db::DepreciationEntry& e : actual)
            sum += e.cents;
        // With a cost of 100000 cents and a residual value of 10000, at most 90000 may be posted.
        // The lower limit of 0 below covers a residual value that is not less than the cost.
        const qint64 depreciable = terms.acquisitionCents - terms.residualCents;
        QVERIFY(sum <= std::max<qint64>(depreciable, 0));
        // The same asset as if it had never been disposed of, without a cut-off date: the
        // reference for how far depreciation would have run.
        db::DepreciationTerms kept = terms;
        kept.disposalDate = QDate();
        const std::vector<db::DepreciationEntry> full = db::depreciationSchedule(kept);
        if (terms.disposalDate.isValid() && !full.empty()) {
            // Nothing after the disposal's month; before it, the entries the asset had anyway.
            QVERIFY(actual.empty() || actual.back().date <= db::lastDayOfMonth(terms.disposalDate));
            // A disposal may only shorten the schedule, not change the amounts before it.
            // std::equal walks the length of the stored entries, so these have to be a leading
            // part of the full schedule.
            QVERIFY(std::equal(actual.begin(), actual.end(), full.begin()));
            // Decides by the month, not the day. If the full schedule ends on 2025-06-30, a
            // disposal on 2025-06-10 counts as complete, one on 2025-05-20 as partial.
            if (full.back().date <= db::lastDayOfMonth(terms.disposalDate))
                ++disposedComplete;
            else
                ++disposedPartial;
        }
        // This count runs beside the disposal counters, not instead of them: a disposed asset is
        // excluded from the first branch, so it also lands in none or partial, even when it was
        // fully depreciated.
        if (!full.empty() && full.back().date <= through && !terms.disposalDate.isValid()) {
            QCOMPARE(sum, depreciable); // fully depreciated: exactly the depreciable amount
            ++complete;
        } else if (actual.empty()) {
            ++none;
        } else {
            ++partial;
        }
        ++assets;
    }
    // Shows that the joins neither dropped an asset, for lack of a group or company, nor repeated
    // one because of a second disposal row.
    QCOMPARE(assets, demo_->options().assets);
    QVERIFY2(stored.empty(), "entries without an asset");
    // The demo holds each situation the report has to show.
    QVERIFY(none > 0);
    QVERIFY(partial > 0);
    QVERIFY(complete > 0);
    // Written off fully depreciated, and written off with value left in the books.
    QVERIFY(disposedComplete > 0);
    QVERIFY(disposedPartial > 0);
}

// Each year from the second of the acquisitions on, some 4 % of the assets still in the books at
// its start and acquired before it are written off (3 to 5 %), over enough assets for the share to
// say something.
void TestDemoData::disposalShareEachYear()
{
    // The share depends on acquisitions and disposals alone, so the entries are not posted for
    // this many assets.
    dbtest::DemoDatabase large(smallOptions(20190101, false, 20000));
    const QSqlDatabase database = large.database();
    // The years are fixed while the periods come from the default options, so changing those
    // defaults means adjusting this range too.
    for (int year = 2020; year <= 2026; ++year) {
        // Dates are compared as ISO text, whose alphabetical order is also the order in time.
        const QVariantMap bounds{{QStringLiteral(":START"), QStringLiteral("%1-01-01").arg(year)},
                                 {QStringLiteral(":END"), QStringLiteral("%1-12-31").arg(year)}};
        // Assets in the books on 1 January: acquired earlier and either not disposed of or
        // disposed of on that day or later. Those written off during the year therefore belong to
        // the base of their own share.
        const qint64 old = dbtest::count(database,
                                         QStringLiteral("SELECT COUNT(*) FROM BEMATIVO B LEFT JOIN BAIXABEM X"
                                                        " ON X.CDEMPRESA = B.CDEMPRESA AND X.CDPATRIBEMATIVO = "
                                                        "B.CDPATRIBEMATIVO WHERE B.DTAQUISICAO < :START"
                                                        " AND (X.DTBAIXA IS NULL OR X.DTBAIXA >= :START)"),
                                         bounds);
        const qint64 disposed = dbtest::count(
            database, QStringLiteral("SELECT COUNT(*) FROM BAIXABEM WHERE DTBAIXA BETWEEN :START AND :END"), bounds);
        // Computed in floating point, since integer division would lose the fraction: 38 of 1000
        // gives 3.8.
        const double share = 100.0 * double(disposed) / double(old);
        QVERIFY2(share >= 3.0 && share <= 5.0,
                 qPrintable(QStringLiteral("%1: %2 of %3 (%4 %)").arg(year).arg(disposed).arg(old).arg(share)));
    }
    // Only old assets: none written off in its year of acquisition.
    QCOMPARE(dbtest::count(database, QStringLiteral("SELECT COUNT(*) FROM BAIXABEM X JOIN BEMATIVO B"
                                                    " ON B.CDEMPRESA = X.CDEMPRESA AND B.CDPATRIBEMATIVO = "
                                                    "X.CDPATRIBEMATIVO WHERE strftime('%Y', X.DTBAIXA) <= "
                                                    "strftime('%Y', B.DTAQUISICAO)")),
             0);
}

// Each query counts violations of a rule of the posted entries, checked in SQL independently of
// the schedule function.
void TestDemoData::entryInvariants_data()
{
    QTest::addColumn<QString>("violations");
    // Joins each entry to its asset. Rows that append this text rely on its aliases M and B and on
    // its leading space.
    const QString entries = QStringLiteral(" FROM MOVDEPRECIACAO M JOIN BEMATIVO B"
                                           " ON B.CDEMPRESA = M.CDEMPRESA AND B.CDPATRIBEMATIVO = M.CDPATRIBEMATIVO");
    // The NULL test is needed because a comparison with NULL is not true in SQL, and entries of a
    // company without a calculated date would otherwise go uncounted.
    QTest::newRow("after calculated-through")
        << "SELECT COUNT(*) FROM MOVDEPRECIACAO M JOIN EMPRESA E ON E.CDEMPRESA = M.CDEMPRESA"
           " WHERE E.DTCALCDEPREC IS NULL OR M.DTREFERENCIA > E.DTCALCDEPREC";
    // An asset acquired on 15 March may have an entry for 31 March, since the limit is 1 March,
    // but none for the end of February.
    QTest::newRow("before acquisition month")
        << "SELECT COUNT(*)" + entries + " WHERE M.DTREFERENCIA < date(B.DTAQUISICAO, 'start of month')";
    // The day after a month end is a 1st, whatever the month's length: 2024-02-29 passes,
    // 2024-02-28 does not.
    QTest::newRow("not on a month end")
        << "SELECT COUNT(*) FROM MOVDEPRECIACAO WHERE strftime('%d', DTREFERENCIA, '+1 day') <> '01'";
    QTest::newRow("not positive") << "SELECT COUNT(*) FROM MOVDEPRECIACAO WHERE VRDEPRECIACAO <= 0";
    // Each amount is rounded to whole cents before it is summed, because sums of reals can exceed
    // the limit by a tiny fraction: 0.1 + 0.2 is more than 0.3, while 10 + 20 is exactly 30. MAX
    // only picks the value that all rows of an asset share.
    QTest::newRow("more than depreciable")
        << "SELECT COUNT(*) FROM (SELECT MAX(ROUND(B.VRAQUISICAO * 100) - ROUND(B.VRRESIDUAL * 100)) AS "
           "DEPRECIABLE,"
           " SUM(ROUND(M.VRDEPRECIACAO * 100)) AS POSTED" +
               entries + " GROUP BY M.CDEMPRESA, M.CDPATRIBEMATIVO) WHERE POSTED > DEPRECIABLE";
    // The number of entries must equal the months spanned, both ends included. From 2024-11 to
    // 2025-02 that is 1 * 12 + 2 - 11 + 1 = 4. The arithmetic turns strftime's text into numbers.
    QTest::newRow("month missing")
        << "SELECT COUNT(*) FROM (SELECT COUNT(*) AS N, MIN(DTREFERENCIA) AS A, MAX(DTREFERENCIA) AS Z"
           " FROM MOVDEPRECIACAO GROUP BY CDEMPRESA, CDPATRIBEMATIVO)"
           " WHERE N <> (strftime('%Y', Z) - strftime('%Y', A)) * 12 + strftime('%m', Z) - strftime('%m', A) "
           "+ 1";
    // Uses the effective rate, so an asset with its own rate in a group at zero may have entries.
    QTest::newRow("entries at rate zero")
        << "SELECT COUNT(*)" + entries +
               " JOIN GRUPOBEM G ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
               " WHERE COALESCE(B.PCDEPRECANUAL, G.PCDEPRECANUAL) = 0";
    // The date modifiers apply from left to right and give the month's last day: 2025-06-10
    // becomes 06-01, then 07-01, then 06-30. The entry for the disposal's own month is thus
    // allowed.
    QTest::newRow("entry after the disposal's month")
        << "SELECT COUNT(*) FROM MOVDEPRECIACAO M JOIN BAIXABEM X"
           " ON X.CDEMPRESA = M.CDEMPRESA AND X.CDPATRIBEMATIVO = M.CDPATRIBEMATIVO"
           " WHERE M.DTREFERENCIA > date(X.DTBAIXA, 'start of month', '+1 month', '-1 day')";
    // The limit is the later of the companies' dates. The second company is calculated a month
    // less far, so its disposals may lie after its own date.
    QTest::newRow("disposal after the demo's last calculated day")
        << "SELECT COUNT(*) FROM BAIXABEM WHERE DTBAIXA > (SELECT MAX(DTCALCDEPREC) FROM EMPRESA)";
    // Together with the next row this ties the amount to reason '1', the sale: other reasons carry
    // no amount, and a sale has a positive one.
    QTest::newRow("amount received without a sale") << "SELECT COUNT(*) FROM BAIXABEM WHERE CDMOTIVOBAIXA <> '1' AND "
                                                       "VRVENDA <> 0";
    QTest::newRow("a sale for nothing") << "SELECT COUNT(*) FROM BAIXABEM WHERE CDMOTIVOBAIXA = '1' AND VRVENDA <= 0";
    QTest::newRow("land scrapped, lost or donated")
        << "SELECT COUNT(*) FROM BAIXABEM X JOIN BEMATIVO B"
           " ON B.CDEMPRESA = X.CDEMPRESA AND B.CDPATRIBEMATIVO = X.CDPATRIBEMATIVO"
           " WHERE B.CDGRUPOBEM = 'TERR' AND X.CDMOTIVOBAIXA <> '1'";
    // The value rows repeat two columns of their index, and the copies must agree.
    QTest::newRow("type or expression differs from the index")
        << "SELECT COUNT(*) FROM MOVINDICE M JOIN INDICE I ON I.CDINDICE = M.CDINDICE"
           " WHERE M.CDTPINDICE <> I.CDTPINDICE OR M.IDPERVALOR <> I.IDPERVALOR";
}

void TestDemoData::entryInvariants()
{
    QFETCH(QString, violations);
    // A count of zero would also hold for empty tables; rowCounts() and casesPresent() make sure
    // there is data for these rules to apply to.
    QCOMPARE(dbtest::count(demo_->database(), violations), 0);
}

void TestDemoData::casesPresent_data()
{
    // A query gives either a count or a comparison, which SQLite returns as 1 or 0, so "greater
    // than zero" serves for both.
    QTest::addColumn<QString>("sql");
    QTest::newRow("own rate") << "SELECT COUNT(*) FROM BEMATIVO WHERE PCDEPRECANUAL IS NOT NULL";
    QTest::newRow("partial residual value")
        << "SELECT COUNT(*) FROM BEMATIVO WHERE VRRESIDUAL > 0 AND VRRESIDUAL < VRAQUISICAO";
    // Such an asset has nothing to depreciate.
    QTest::newRow("residual equals cost") << "SELECT COUNT(*) FROM BEMATIVO WHERE VRRESIDUAL = VRAQUISICAO";
    QTest::newRow("group without depreciation")
        << "SELECT COUNT(*) FROM BEMATIVO B JOIN GRUPOBEM G"
           " ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM WHERE G.PCDEPRECANUAL = 0";
    // Branches are counted as pairs of company and branch code, so equal codes in two companies
    // stay distinct.
    QTest::newRow("every branch used") << "SELECT COUNT(*) = (SELECT COUNT(*) FROM FILIAL) FROM"
                                          " (SELECT DISTINCT CDEMPRESA, CDFILIAL FROM BEMATIVO)";
    QTest::newRow("acquisitions over several years")
        << "SELECT COUNT(DISTINCT strftime('%Y', DTAQUISICAO)) >= 6 FROM BEMATIVO";
    // Disposals for every reason, sales at a gain and at a loss, inside the periods people try first
    // (the current year, the first half of 2025) and acquisitions inside those periods too.
    for (const char* reason : {"1", "2", "3", "4"})
        QTest::newRow(qPrintable(QStringLiteral("disposal for reason %1").arg(reason)))
            << QStringLiteral("SELECT COUNT(*) FROM BAIXABEM WHERE CDMOTIVOBAIXA = '%1'").arg(reason);
    // Cost less everything posted: 50000 with 30000 posted leaves 20000, so a sale at 25000 is a
    // gain. Without COALESCE an asset with no entries would have a NULL book value and drop out of
    // both comparisons. The text needs the aliases B and X of the sales query below.
    const QString bookValue = QStringLiteral(
        "B.VRAQUISICAO - COALESCE((SELECT SUM(M.VRDEPRECIACAO) FROM MOVDEPRECIACAO M WHERE M.CDEMPRESA = X.CDEMPRESA"
        " AND M.CDPATRIBEMATIVO = X.CDPATRIBEMATIVO), 0)");
    const QString sales = QStringLiteral("SELECT COUNT(*) FROM BAIXABEM X JOIN BEMATIVO B ON B.CDEMPRESA = "
                                         "X.CDEMPRESA AND B.CDPATRIBEMATIVO = X.CDPATRIBEMATIVO"
                                         " WHERE X.CDMOTIVOBAIXA = '1' AND X.DTBAIXA <= '2026-10-31' AND ");
    QTest::newRow("sale at a gain") << sales + "X.VRVENDA > " + bookValue;
    QTest::newRow("sale at a loss") << sales + "X.VRVENDA < " + bookValue;
    QTest::newRow("disposals in 2026") << "SELECT COUNT(*) FROM BAIXABEM WHERE DTBAIXA >= '2026-01-01'";
    QTest::newRow("disposals in the first half of 2025")
        << "SELECT COUNT(*) FROM BAIXABEM WHERE DTBAIXA BETWEEN '2025-01-01' AND '2025-06-30'";
    QTest::newRow("acquisitions in 2026") << "SELECT COUNT(*) FROM BEMATIVO WHERE DTAQUISICAO >= '2026-01-01'";
    QTest::newRow("acquisitions in the first half of 2025")
        << "SELECT COUNT(*) FROM BEMATIVO WHERE DTAQUISICAO BETWEEN '2025-01-01' AND '2025-06-30'";
    QTest::newRow("index not expressed as a value") << "SELECT COUNT(*) FROM INDICE WHERE IDPERVALOR <> '2'";
    QTest::newRow("short name shared by two types")
        << "SELECT COUNT(*) FROM (SELECT SGINDICE FROM INDICE GROUP BY SGINDICE"
           " HAVING COUNT(DISTINCT CDTPINDICE) > 1)";
    // Both index types must occur among the indexes expressed as a value, not merely among all
    // indexes.
    QTest::newRow("daily and monthly value indexes")
        << "SELECT COUNT(DISTINCT CDTPINDICE) = 2 FROM INDICE WHERE IDPERVALOR = '2'";
}

void TestDemoData::casesPresent()
{
    QFETCH(QString, sql);
    const qint64 found = dbtest::count(demo_->database(), sql);
    QVERIFY2(found > 0, qPrintable(sql));
}

// A daily index has one value for every calendar day, a monthly one a value on the 1st of every
// month, over at least the acquisition period and the calculated-through month.
void TestDemoData::indexValuesCoverCalendar()
{
    const QSqlDatabase database = demo_->database();
    QSqlQuery query(database);
    // In SQLite a comparison is 1 or 0, so the SUM counts the values dated on the 1st. An index
    // without values disappears in the join, which the final count of indexes detects.
    db::prepare(query, QStringLiteral("SELECT I.CDINDICE, I.CDTPINDICE, COUNT(*), MIN(M.DTREFIND), MAX(M.DTREFIND),"
                                      " SUM(strftime('%d', M.DTREFIND) = '01')"
                                      " FROM INDICE I JOIN MOVINDICE M ON M.CDINDICE = I.CDINDICE"
                                      " GROUP BY I.CDINDICE, I.CDTPINDICE ORDER BY I.CDINDICE"));
    db::exec(query);
    const db::DemoOptions& options = demo_->options();
    int indexes = 0;
    while (query.next()) {
        const QString code = query.value(0).toString();
        const qint64 rows = query.value(2).toLongLong();
        const QDate first = query.value(3).toDate();
        const QDate last = query.value(4).toDate();
        const qint64 onFirstDay = query.value(5).toLongLong();
        QVERIFY2(first <= options.acquiredFrom, qPrintable(code));
        // Compared by month end because a monthly index's last value is dated on the 1st: one of
        // 2026-10-01 covers October up to the 31st.
        QVERIFY2(db::lastDayOfMonth(last) >= std::max(options.acquiredTo, options.calculatedThrough), qPrintable(code));
        // Type "1" is the daily one. daysTo() leaves out the starting day, hence the + 1: from 1
        // to 31 January it gives 30, for 31 rows. A missing day makes the row count too small.
        if (query.value(1).toString() == u"1") {
            QCOMPARE(rows, first.daysTo(last) + 1);
        } else {
            // With every value on a 1st, the row count can be checked against the months spanned,
            // both ends included: 2024-11 to 2025-02 needs 12 + 2 - 11 + 1 = 4.
            QCOMPARE(onFirstDay, rows);
            QCOMPARE(rows, (last.year() - first.year()) * 12 + last.month() - first.month() + 1);
        }
        ++indexes;
    }
    QCOMPARE(indexes, dbtest::count(database, QStringLiteral("SELECT COUNT(*) FROM INDICE")));
}

void TestDemoData::sameOptionsSameContent()
{
    // Two separate files that have nothing but the options in common, so equal checksums mean that
    // the content follows from the options alone.
    const dbtest::DemoDatabase first(smallOptions(7));
    const dbtest::DemoDatabase second(smallOptions(7));
    const QMap<QString, QByteArray> sums = checksums(first.database());
    QCOMPARE(checksums(second.database()), sums);
    QCOMPARE(sums.size(), db::tableNames().size());
}

void TestDemoData::otherSeedOtherData()
{
    const dbtest::DemoDatabase first(smallOptions(7));
    const dbtest::DemoDatabase second(smallOptions(8));
    // Only these tables are required to change with the seed; nothing is asserted about the
    // others.
    for (const QString& table :
         {QStringLiteral("BEMATIVO"), QStringLiteral("MOVDEPRECIACAO"), QStringLiteral("MOVINDICE")})
        QVERIFY2(dbtest::tableChecksum(first.database(), table) != dbtest::tableChecksum(second.database(), table),
                 qPrintable(table));
}

void TestDemoData::noEntriesChangesOnlyEntries()
{
    const dbtest::DemoDatabase with(smallOptions(7, true));
    const dbtest::DemoDatabase without(smallOptions(7, false));
    const QSqlDatabase database = without.database();
    QCOMPARE(dbtest::count(database, QStringLiteral("SELECT COUNT(*) FROM MOVDEPRECIACAO")), 0);
    // Without posting, neither company has a calculated-through date.
    QCOMPARE(dbtest::count(database, QStringLiteral("SELECT COUNT(*) FROM EMPRESA WHERE DTCALCDEPREC IS NULL")), 2);
    const QMap<QString, QByteArray> expected = checksums(with.database());
    const QMap<QString, QByteArray> actual = checksums(database);
    for (const QString& table : db::tableNames()) {
        // Works in both directions: these two tables must differ and all others must match.
        // Posting entries must therefore not shift the random values that go into the other
        // tables.
        const bool same = table != u"MOVDEPRECIACAO" && table != u"EMPRESA";
        QCOMPARE(actual.value(table) == expected.value(table), same);
    }
}

// Streams per company: a bigger demo starts with the smaller one's assets.
void TestDemoData::moreAssetsKeepTheFirst()
{
    const dbtest::DemoDatabase small(smallOptions(7, true, 60));
    const dbtest::DemoDatabase big(smallOptions(7, true, 600));
    // In SQL, joining text with NULL gives NULL, and group_concat skips NULLs, so without the '-'
    // assets lacking their own rate would go unchecked. The upper limit on the code works as a
    // text comparison because the codes are padded with zeros.
    const QString sql = QStringLiteral("SELECT group_concat(CDPATRIBEMATIVO || NMBEMATIVO || DTAQUISICAO"
                                       " || VRAQUISICAO || VRRESIDUAL || COALESCE(PCDEPRECANUAL, '-'), '|')"
                                       " FROM (SELECT * FROM BEMATIVO WHERE CDEMPRESA = :COMPANY AND"
                                       " CDPATRIBEMATIVO <= '000024' ORDER BY CDPATRIBEMATIVO)");
    for (const QString& company : {QStringLiteral("01"), QStringLiteral("02")}) {
        const QVariantMap values{{QStringLiteral(":COMPANY"), company}};
        const QString expected = dbtest::scalar(small.database(), sql, values).toString();
        // Two empty results would compare as equal and prove nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(dbtest::scalar(big.database(), sql, values).toString(), expected);
    }
    // The index values must not depend on the number of assets either.
    QCOMPARE(dbtest::tableChecksum(big.database(), QStringLiteral("MOVINDICE")),
             dbtest::tableChecksum(small.database(), QStringLiteral("MOVINDICE")));
}

void TestDemoData::invalidOptions_data()
{
    QTest::addColumn<qint64>("assets");
    QTest::addColumn<QDate>("through");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Supplies valid defaults, so that each row breaks one rule only and a refusal can be put down
    // to it.
    const db::DemoOptions d;
    QTest::newRow("negative assets") << qint64(-1) << d.calculatedThrough << d.acquiredFrom << d.acquiredTo;
    QTest::newRow("through mid-month") << d.assets << QDate(2026, 11, 15) << d.acquiredFrom << d.acquiredTo;
    QTest::newRow("no through date") << d.assets << QDate() << d.acquiredFrom << d.acquiredTo;
    // The period ends one day before it starts.
    QTest::newRow("empty acquisition period")
        << d.assets << d.calculatedThrough << QDate(2025, 1, 1) << QDate(2024, 12, 31);
}

void TestDemoData::invalidOptions()
{
    QFETCH(qint64, assets);
    QFETCH(QDate, through);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain connection instead of DemoDatabase, whose constructor creates the data itself: the
    // exception would leave no object through which to look at the database afterwards.
    const db::SqliteConnection connection(dir.filePath(QStringLiteral("invalid.sqlite")));
    QSqlDatabase database = connection.database();
    db::DemoOptions options;
    options.assets = assets;
    options.calculatedThrough = through;
    options.acquiredFrom = from;
    options.acquiredTo = to;
    // Requires this exception type, so a database error raised halfway through would not pass as a
    // refusal.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db::createDemoDatabase(database, options));
    QCOMPARE(database.tables(), QStringList()); // refused before anything was written
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
