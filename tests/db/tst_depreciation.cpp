// The depreciation convention: monthly amounts, schedules, their cut-off at the
// calculated-through date and at a disposal, and the book value at disposal.

#include "db/depreciation.h"
#include "db/money.h"

#include <QTest>

#include <numeric>

namespace {

// Scales a whole percentage to the integer rate the depreciation functions take, the unit in which
// 66'667 stands for 6.6667 %. So percent(10) is 100'000.
constexpr qint64 percent(qint64 whole)
{
    return whole * db::kRateScale;
}

qint64 total(const std::vector<db::DepreciationEntry>& entries)
{
    // The qint64{0} start value fixes the type std::accumulate sums in; a plain 0 would carry the
    // running sum in an int and cut off large amounts. An empty schedule gives 0.
    return std::accumulate(entries.begin(), entries.end(), qint64{0},
                           [](qint64 sum, const db::DepreciationEntry& e) { return sum + e.cents; });
}

// Both ends count. Entries are dated at month ends, so a range has to reach the last day of a
// month to take that month in: one ending on 29/06/2025 would leave June out.
qint64 totalBetween(const std::vector<db::DepreciationEntry>& entries, QDate from, QDate to)
{
    qint64 sum = 0;
    for (const db::DepreciationEntry& e : entries) {
        if (e.date >= from && e.date <= to)
            sum += e.cents;
    }
    return sum;
}

} // namespace

// Qt Test calls a _data slot before the slot of the same name, then runs that slot once per row. A
// failing QCOMPARE or QVERIFY returns from the slot at once, so later checks may rely on what
// earlier ones established.
class TestDepreciation final : public QObject {
    Q_OBJECT

private slots:
    void lastDayOfMonth_data();
    void lastDayOfMonth();
    void monthlyAmount_data();
    void monthlyAmount();
    void workedExample();
    void schedule_data();
    void schedule();
    void disposal_data();
    void disposal();
};

void TestDepreciation::lastDayOfMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("leap February") << QDate(2024, 2, 10) << QDate(2024, 2, 29);
    QTest::newRow("common February") << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    // The one row whose date is already its month's last day, hence the one that expects
    // isLastDayOfMonth() to be true.
    QTest::newRow("30-day month") << QDate(2025, 6, 30) << QDate(2025, 6, 30);
    QTest::newRow("December") << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    // A null date has to come back as a null date, not as some real day.
    QTest::newRow("invalid") << QDate() << QDate();
}

void TestDepreciation::lastDayOfMonth()
{
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QCOMPARE(db::lastDayOfMonth(date), expected);
    // Without the isValid() condition the null row would expect true, because two null dates
    // compare equal.
    QCOMPARE(db::isLastDayOfMonth(date), date.isValid() && date == expected);
}

void TestDepreciation::monthlyAmount_data()
{
    QTest::addColumn<qint64>("depreciable");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("expected");
    // The result is depreciable × rate / 12'000'000: 12 months, 100 for the percentage and 10'000
    // for the rate's scale. Here 12'000'000 × 100'000 / 12'000'000 = 100'000 cents.
    QTest::newRow("R$ 120.000,00 at 10 %") << qint64(12'000'000) << percent(10) << qint64(100'000);
    // 100'000 × 100'500 / 12'000'000 is exactly 837.5. The next row lowers the rate by its
    // smallest step, so the pair pins the rounding border from both sides.
    QTest::newRow("exact half rounds up") << qint64(100'000) << qint64(100'500) << qint64(838);   // 837,5
    QTest::newRow("below half rounds down") << qint64(100'000) << qint64(100'499) << qint64(837); // 837,49
    QTest::newRow("6.6667 %") << qint64(1'000'000) << qint64(66'667) << qint64(5'556);            // 5555,58
    QTest::newRow("rounds to zero") << qint64(1) << percent(10) << qint64(0);
    QTest::newRow("zero rate") << qint64(1'000'000) << qint64(0) << qint64(0);
    // A negative rate gives 0, not a negative amount that would raise the book value month by
    // month.
    QTest::newRow("negative rate") << qint64(1'000'000) << -percent(10) << qint64(0);
    QTest::newRow("nothing to depreciate") << qint64(0) << percent(10) << qint64(0);
    // The depreciable amount is cost less residual, so a residual 500,00 above cost arrives here
    // as -50'000 and must also give 0.
    QTest::newRow("residual above cost") << qint64(-50'000) << percent(10) << qint64(0);
    // Largest NUMERIC(15,2) times largest NUMERIC(7,4): overflows 64 bits on the way.
    QTest::newRow("largest values") << qint64(999'999'999'999'999) << qint64(9'999'999) << qint64(833'333'249'999'999);
}

void TestDepreciation::monthlyAmount()
{
    QFETCH(qint64, depreciable);
    QFETCH(qint64, rate);
    QFETCH(qint64, expected);
    QCOMPARE(db::monthlyDepreciationCents(depreciable, rate), expected);
}

// R$ 120.000,00 bought on 15/03/2024 at 10 % a year, no residual value.
void TestDepreciation::workedExample()
{
    // The trailing {} leaves the disposal date unset, so the schedule runs until the amount is
    // used up.
    const db::DepreciationTerms terms{QDate(2024, 3, 15), 12'000'000, 0, percent(10), {}};
    const std::vector<db::DepreciationEntry> full = db::depreciationSchedule(terms);

    // 12'000'000 / 100'000 = 120 equal entries with no remainder.
    QCOMPARE(full.size(), std::size_t(120));
    // Bought on the 15th, yet March carries a full month's amount. The parentheses around the
    // entry keep the preprocessor from splitting the braced list at its comma into extra macro
    // arguments.
    QCOMPARE(full.front(), (db::DepreciationEntry{QDate(2024, 3, 31), 100'000}));
    // March 2024 is entry 1, so entry 120 lies 119 months later, in February 2034.
    QCOMPARE(full.back(), (db::DepreciationEntry{QDate(2034, 2, 28), 100'000}));
    QCOMPARE(total(full), qint64(12'000'000));

    // March to December 2024 is ten month ends, the last of them falling on the cut-off date
    // itself.
    const std::vector<db::DepreciationEntry> through2024 = db::depreciationSchedule(terms, QDate(2024, 12, 31));
    QCOMPARE(through2024.size(), std::size_t(10));
    QCOMPARE(total(through2024), qint64(1'000'000));

    // Six month ends from January to June, with both bounds being entry dates themselves: 6 ×
    // 100'000.
    QCOMPARE(totalBetween(full, QDate(2025, 1, 31), QDate(2025, 6, 30)), qint64(600'000));
}

void TestDepreciation::schedule_data()
{
    QTest::addColumn<QDate>("acquired");
    QTest::addColumn<qint64>("acquisition");
    QTest::addColumn<qint64>("residual");
    QTest::addColumn<qint64>("rate");
    // A null date means no cut-off. Rows with a count of 0 fill the columns after it with
    // placeholders, since schedule() returns before reading them.
    QTest::addColumn<QDate>("through");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDate>("firstDate");
    QTest::addColumn<QDate>("lastDate");
    QTest::addColumn<qint64>("monthly");
    QTest::addColumn<qint64>("lastCents");
    QTest::addColumn<bool>("complete"); // the entries add up to the whole depreciable amount

    const QDate none;
    QTest::newRow("even, full schedule") << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << percent(10) << none
                                         << 120 << QDate(2024, 3, 31) << QDate(2034, 2, 28) << qint64(100'000)
                                         << qint64(100'000) << true;
    // R$ 1.000,00 at 10 %: 8,33 a month, 120 × 8,33 = 999,60, a 121st entry of 0,40.
    QTest::newRow("uneven, remainder last")
        << QDate(2024, 1, 31) << qint64(100'000) << qint64(0) << percent(10) << none << 121 << QDate(2024, 1, 31)
        << QDate(2034, 1, 31) << qint64(833) << qint64(40) << true;
    // 8,375 rounds up to 8,38: 119 × 8,38 = 997,22, the 120th takes 2,78.
    QTest::newRow("rounded up, short last")
        << QDate(2024, 2, 10) << qint64(100'000) << qint64(0) << qint64(100'500) << none << 120 << QDate(2024, 2, 29)
        << QDate(2034, 1, 31) << qint64(838) << qint64(278) << true;
    // R$ 50.000,00 less R$ 10.000,00 residual at 20 %: 666,67 a month, last 666,47.
    QTest::newRow("residual value") << QDate(2021, 7, 1) << qint64(5'000'000) << qint64(1'000'000) << percent(20)
                                    << none << 60 << QDate(2021, 7, 31) << QDate(2026, 6, 30) << qint64(66'667)
                                    << qint64(66'647) << true;
    // 1'000'000 × 66'667 / 12'000'000 rounds to 5'556. 179 entries make 994'524, which leaves
    // 5'476 for the 180th, in November 2035.
    QTest::newRow("6.6667 %") << QDate(2020, 12, 24) << qint64(1'000'000) << qint64(0) << qint64(66'667) << none << 180
                              << QDate(2020, 12, 31) << QDate(2035, 11, 30) << qint64(5'556) << qint64(5'476) << true;
    // A cut-off on a month end keeps that month: March to December gives 10 entries. A cut
    // schedule does not reach the depreciable amount, hence false for complete.
    QTest::newRow("cut at calculated-through")
        << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << percent(10) << QDate(2024, 12, 31) << 10
        << QDate(2024, 3, 31) << QDate(2024, 12, 31) << qint64(100'000) << qint64(100'000) << false;
    // December's entry is dated the 31st, after the cut-off on the 15th, so it is left out whole
    // rather than prorated; 9 entries remain.
    QTest::newRow("cut mid-month") << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << percent(10)
                                   << QDate(2024, 12, 15) << 9 << QDate(2024, 3, 31) << QDate(2024, 11, 30)
                                   << qint64(100'000) << qint64(100'000) << false;
    QTest::newRow("cut in acquisition month")
        << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << percent(10) << QDate(2024, 3, 31) << 1
        << QDate(2024, 3, 31) << QDate(2024, 3, 31) << qint64(100'000) << qint64(100'000) << false;
    // A cut-off beyond the last entry adds nothing: the result equals the uncut 121 entries.
    QTest::newRow("through after the end")
        << QDate(2024, 1, 31) << qint64(100'000) << qint64(0) << percent(10) << QDate(2040, 12, 31) << 121
        << QDate(2024, 1, 31) << QDate(2034, 1, 31) << qint64(833) << qint64(40) << true;
    QTest::newRow("through before acquisition")
        << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << percent(10) << QDate(2024, 2, 29) << 0 << none
        << none << qint64(0) << qint64(0) << false;
    // With a monthly amount of 0 the depreciable amount would never be used up, so the schedule
    // must be empty instead of endless.
    QTest::newRow("zero rate") << QDate(2024, 3, 15) << qint64(12'000'000) << qint64(0) << qint64(0) << none << 0
                               << none << none << qint64(0) << qint64(0) << false;
    QTest::newRow("residual equals cost") << QDate(2024, 3, 15) << qint64(800'000) << qint64(800'000) << percent(10)
                                          << none << 0 << none << none << qint64(0) << qint64(0) << false;
    // 5 × 100'000 / 12'000'000 is about 0.04 cent and rounds to 0. That gives no entries either,
    // although 5 cents are still depreciable.
    QTest::newRow("monthly rounds to zero") << QDate(2024, 3, 15) << qint64(5) << qint64(0) << percent(10) << none << 0
                                            << none << none << qint64(0) << qint64(0) << false;
}

void TestDepreciation::schedule()
{
    QFETCH(QDate, acquired);
    QFETCH(qint64, acquisition);
    QFETCH(qint64, residual);
    QFETCH(qint64, rate);
    QFETCH(QDate, through);
    QFETCH(int, count);
    QFETCH(QDate, firstDate);
    QFETCH(QDate, lastDate);
    QFETCH(qint64, monthly);
    QFETCH(qint64, lastCents);
    QFETCH(bool, complete);

    const std::vector<db::DepreciationEntry> entries =
        db::depreciationSchedule({acquired, acquisition, residual, rate, {}}, through);
    QCOMPARE(entries.size(), std::size_t(count));
    // front() and back() are undefined on an empty vector, so the checks below need at least one
    // entry.
    if (entries.empty())
        return;

    QCOMPARE(entries.front().date, firstDate);
    QCOMPARE(entries.back().date, lastDate);
    QCOMPARE(entries.back().cents, lastCents);
    // Ties count, monthly amount and last entry together: for R$ 1.000,00 at 10 % it is 120 × 833
    // + 40 = 100'000.
    QCOMPARE(total(entries), (count - 1) * monthly + lastCents);
    // Compares in both directions: a full schedule has to reach cost less residual exactly, and a
    // cut one must not.
    QCOMPARE(total(entries) == acquisition - residual, complete);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Consecutive month ends from the acquisition month on, all but the last the same amount.
        const QDate month = QDate(acquired.year(), acquired.month(), 1).addMonths(static_cast<int>(i));
        // The month is counted from day 1 because addMonths() clamps days a month lacks; the month
        // end is then derived for each month on its own, such as 29/02/2024 after 31/01/2024.
        QCOMPARE(entries[i].date, db::lastDayOfMonth(month));
        if (i + 1 < entries.size())
            QCOMPARE(entries[i].cents, monthly);
    }
    // The remainder never makes the last entry larger than a normal month and never leaves an
    // entry of 0: 40 cents left over become an entry of their own instead of being added to the
    // one before.
    QVERIFY(lastCents > 0 && lastCents <= monthly);
}

// A disposal stops the schedule after its month (whatever its day) and leaves the entries before
// it as they were without it.
void TestDepreciation::disposal_data()
{
    QTest::addColumn<QDate>("disposed");
    QTest::addColumn<QDate>("through");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDate>("lastDate");
    QTest::addColumn<qint64>("bookValue");
    // R$ 120.000,00 from 15/03/2024 at 10 %: R$ 1.000,00 a month, 120 months to 28/02/2034.
    const QDate none;
    // March 2024 to June 2025 is 16 entries: 12'000'000 - 16 × 100'000 = 10'400'000.
    QTest::newRow("first day of a month: that month in full")
        << QDate(2025, 6, 1) << none << 16 << QDate(2025, 6, 30) << qint64(10'400'000);
    QTest::newRow("last day of a month") << QDate(2025, 6, 30) << none << 16 << QDate(2025, 6, 30)
                                         << qint64(10'400'000);
    // Bought and disposed of in the same month still costs one full month: 12'000'000 - 100'000.
    QTest::newRow("in the acquisition month")
        << QDate(2024, 3, 20) << none << 1 << QDate(2024, 3, 31) << qint64(11'900'000);
    QTest::newRow("after the schedule ended: the whole schedule")
        << QDate(2036, 5, 10) << none << 120 << QDate(2034, 2, 28) << qint64(0);
    QTest::newRow("in the schedule's last month")
        << QDate(2034, 2, 1) << none << 120 << QDate(2034, 2, 28) << qint64(0);
    // The schedule stops at the earlier limit, here after 10 entries, but the book value still
    // counts the 16 months up to the disposal, because it does not depend on the
    // calculated-through date.
    QTest::newRow("calculated through before the disposal: what is posted")
        << QDate(2025, 6, 10) << QDate(2024, 12, 31) << 10 << QDate(2024, 12, 31) << qint64(10'400'000);
    QTest::newRow("calculated through after the disposal: nothing after it")
        << QDate(2025, 6, 10) << QDate(2026, 11, 30) << 16 << QDate(2025, 6, 30) << qint64(10'400'000);
    // No month end from March on lies within the disposal month, so the book value stays at the
    // full cost.
    QTest::newRow("before the acquisition month: no entry")
        << QDate(2024, 2, 10) << none << 0 << none << qint64(12'000'000);
}

void TestDepreciation::disposal()
{
    QFETCH(QDate, disposed);
    QFETCH(QDate, through);
    QFETCH(int, count);
    QFETCH(QDate, lastDate);
    QFETCH(qint64, bookValue);
    db::DepreciationTerms terms{QDate(2024, 3, 15), 12'000'000, 0, percent(10), {}};
    // Computed before the disposal date is set, with the same cut-off, so the two schedules differ
    // by the disposal alone.
    const std::vector<db::DepreciationEntry> kept = db::depreciationSchedule(terms, through);
    terms.disposalDate = disposed;
    const std::vector<db::DepreciationEntry> entries = db::depreciationSchedule(terms, through);
    QCOMPARE(entries.size(), std::size_t(count));
    if (count > 0)
        QCOMPARE(entries.back().date, lastDate);
    // Earlier entries never change: the schedule with the disposal is the start of the one without.
    QVERIFY(entries.size() <= kept.size());
    // The three-iterator std::equal reads as many elements from kept as entries has; the size
    // check before it keeps that within bounds.
    QVERIFY(std::equal(entries.begin(), entries.end(), kept.begin()));
    for (const db::DepreciationEntry& e : entries)
        QVERIFY(e.date <= db::lastDayOfMonth(disposed));
    // Takes the terms without `through`, so the rows that differ only in cut-off expect the same
    // value.
    QCOMPARE(db::bookValueAtDisposalCents(terms), bookValue);
}

// Runs the tests under a QCoreApplication, with no display needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDepreciation)
#include "tst_depreciation.moc"
