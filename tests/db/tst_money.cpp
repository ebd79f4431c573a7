// Exact money and rate conversions, on their own and through a NUMERIC column of SQLite.

#include "db/connection.h"
#include "db/money.h"
#include "db/sql.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <optional>

using OptionalScaled = std::optional<qint64>;
// Makes the optional known to Qt's meta-type system, through which test tables store their cells
// and QFETCH reads them back.
Q_DECLARE_METATYPE(OptionalScaled)

class TestMoney final : public QObject {
    Q_OBJECT

private slots:
    // The parse pair covers text, the fromValue pairs cover QVariants with ordinary and extreme
    // contents, and the round trip sends both conversions through a real column.
    void parse_data();
    void parse();
    void fromValue_data();
    void fromValue();
    void fromValueAtTheRangeLimits_data();
    void fromValueAtTheRangeLimits();
    void sqliteRoundTrip_data();
    void sqliteRoundTrip();
};

void TestMoney::parse_data()
{
    QTest::addColumn<QString>("text");
    // How many decimal places the result keeps: the value is multiplied by 10 to this power, so 2
    // gives cents and 4 gives the scaled rate.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<OptionalScaled>("expected");
    // An empty optional stands for text that cannot be converted, which keeps it apart from a
    // valid 0.
    const OptionalScaled invalid;
    QTest::newRow("cents") << "1234.56" << 2 << OptionalScaled(123'456);
    // Missing fraction digits are padded with zeros: 1234.5 becomes 123'450, not 12'345.
    QTest::newRow("negative, short fraction") << "-1234.5" << 2 << OptionalScaled(-123'450);
    QTest::newRow("half rounds away from zero") << "0.005" << 2 << OptionalScaled(1);
    // The sign does not change the rounding of a half: -0.5 cent becomes -1, mirroring the row
    // above.
    QTest::newRow("negative half") << "-0.005" << 2 << OptionalScaled(-1);
    QTest::newRow("below half") << "0.0049" << 2 << OptionalScaled(0);
    QTest::newRow("whole percent as rate") << "12" << 4 << OptionalScaled(120'000);
    QTest::newRow("rate") << "6.6667" << 4 << OptionalScaled(66'667);
    // Either side of the point may be missing, as here and in the next row, but not both: a lone
    // point is refused below.
    QTest::newRow("no whole part") << ".5" << 2 << OptionalScaled(50);
    QTest::newRow("no fraction digits") << "1." << 2 << OptionalScaled(100);
    QTest::newRow("surrounding spaces, plus") << " +7.25 " << 2 << OptionalScaled(725);
    QTest::newRow("largest NUMERIC(15,2)") << "9999999999999.99" << 2 << OptionalScaled(999'999'999'999'999);
    QTest::newRow("empty") << "" << 2 << invalid;
    QTest::newRow("sign only") << "-" << 2 << invalid;
    QTest::newRow("point only") << "." << 2 << invalid;
    // The point is the one decimal separator accepted; a comma makes the text invalid instead of
    // ending the number at 1.
    QTest::newRow("decimal comma") << "1,5" << 2 << invalid;
    QTest::newRow("exponent") << "1e3" << 2 << invalid;
    QTest::newRow("overflow") << "99999999999999999999" << 2 << invalid;
    // The whole qint64 range and nothing beyond it, rounding included.
    QTest::newRow("largest qint64") << "92233720368547758.07" << 2 << OptionalScaled(INT64_MAX);
    QTest::newRow("one past the largest") << "92233720368547758.08" << 2 << invalid;
    // The negative range reaches one further than the positive one, so this magnitude is valid
    // with a minus sign and refused without it in the row above.
    QTest::newRow("smallest qint64") << "-92233720368547758.08" << 2 << OptionalScaled(INT64_MIN);
    QTest::newRow("one below the smallest") << "-92233720368547758.09" << 2 << invalid;
    // The digits kept are 9223372036854775807 and the dropped 5 rounds them up by one, out of
    // range. The next row ends one lower and lands exactly on the maximum.
    QTest::newRow("rounding past the largest") << "92233720368547758.075" << 2 << invalid;
    QTest::newRow("rounding up to the largest") << "92233720368547758.065" << 2 << OptionalScaled(INT64_MAX);
    QTest::newRow("padding past the largest") << "9223372036854775808" << 0 << invalid;
    // The digits alone fit a qint64, but the two padded zeros make 9223372036854775900, which does
    // not.
    QTest::newRow("padding zeros past the range") << "92233720368547759" << 2 << invalid;
}

void TestMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(OptionalScaled, expected);
    QCOMPARE(db::parseScaledDecimal(text, decimals), expected);
}

// Values as the drivers hand them out: double (SQLite REAL), integer (SQLite INTEGER, Firebird
// scaled), decimal text (PostgreSQL in high precision).
void TestMoney::fromValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<OptionalScaled>("expected");
    QTest::newRow("double") << QVariant(1234.56) << 2 << OptionalScaled(123'456);
    // The sum is slightly more than 0.3 in binary, so scaling has to round to the nearest cent to
    // get 30.
    QTest::newRow("inexact double sum") << QVariant(0.1 + 0.2) << 2 << OptionalScaled(30);
    // An integer from a driver counts whole units, not cents, so it is scaled too: 1000 becomes
    // 100'000.
    QTest::newRow("integer") << QVariant(qlonglong(1000)) << 2 << OptionalScaled(100'000);
    QTest::newRow("decimal text") << QVariant(QStringLiteral("6.6667")) << 4 << OptionalScaled(66'667);
    QTest::newRow("rate double") << QVariant(6.6667) << 4 << OptionalScaled(66'667);
    // A null variant that still carries the type double; it has to give an empty optional, not 0.
    QTest::newRow("null") << QVariant(QMetaType::fromType<double>()) << 2 << OptionalScaled();
}

void TestMoney::fromValue()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(OptionalScaled, expected);
    QCOMPARE(db::scaledFromValue(value, decimals), expected);
    // centsFromValue() has the money scale built in, so it is compared on rows of that scale
    // alone. It returns a plain number and turns null into 0.
    if (decimals == db::kMoneyDecimals)
        QCOMPARE(db::centsFromValue(value), expected.value_or(0));
}

// Values whose scaled form leaves the qint64 range are refused, never wrapped; the last value
// inside the range of each kind still converts.
void TestMoney::fromValueAtTheRangeLimits_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    // Text, so that one column can hold a number as well as the outcome of a thrown error.
    QTest::addColumn<QString>("expected"); // the scaled value, or "refused"
    const QString refused = QStringLiteral("refused");
    // Times 100 this is 9223372036854775800, still 7 below the maximum; the next integer already
    // overflows.
    QTest::newRow("integer inside") << QVariant(qlonglong(92'233'720'368'547'758)) << 2
                                    << QStringLiteral("9223372036854775800");
    QTest::newRow("integer times 100 overflows") << QVariant(qlonglong(92'233'720'368'547'759)) << 2 << refused;
    QTest::newRow("largest integer in cents") << QVariant(qlonglong(INT64_MAX)) << 2 << refused;
    QTest::newRow("negative integer overflows") << QVariant(qlonglong(-92'233'720'368'547'759)) << 2 << refused;
    QTest::newRow("smallest integer unscaled") << QVariant(qlonglong(INT64_MIN)) << 0 << QString::number(INT64_MIN);
    QTest::newRow("unsigned inside") << QVariant(qulonglong(INT64_MAX)) << 0 << QString::number(INT64_MAX);
    // This is 2^63, which a plain cast to qint64 would turn into the smallest negative value.
    QTest::newRow("unsigned above the signed range") << QVariant(qulonglong(INT64_MAX) + 1) << 0 << refused;
    QTest::newRow("largest unsigned") << QVariant(std::numeric_limits<qulonglong>::max()) << 0 << refused;
    // 2^62 × 100 is 25 × 2^64, so a wrapped 64-bit product would be exactly 0 and look like a
    // valid amount.
    QTest::newRow("unsigned overflows when scaled") << QVariant(qulonglong(1) << 62) << 2 << refused;
    // 9 × 10^18 fits below the maximum of about 9.22 × 10^18; 10 × 10^18 in the next row does not.
    QTest::newRow("int at eighteen decimals") << QVariant(9) << 18 << QStringLiteral("9000000000000000000");
    QTest::newRow("int overflows at eighteen decimals") << QVariant(10) << 18 << refused;
    QTest::newRow("double inside") << QVariant(9.2e16) << 2 << QStringLiteral("9200000000000000000");
    QTest::newRow("double above the range") << QVariant(1e17) << 2 << refused;
    // INT64_MAX has no exact double and rounds to 2^63, so a limit check of "not greater than the
    // maximum" in doubles would let this value through.
    QTest::newRow("double at 2^63") << QVariant(9223372036854775808.0) << 0 << refused;
    QTest::newRow("double below the range") << QVariant(-9.3e16) << 2 << refused;
    // Unlike +2^63, this bound is both exactly representable and inside the range.
    QTest::newRow("double -2^63") << QVariant(-9223372036854775808.0) << 0 << QString::number(INT64_MIN);
    QTest::newRow("huge double") << QVariant(1e300) << 2 << refused;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 2 << refused;
    // parseScaledDecimal() answers this text with an empty optional, but from a database value it
    // has to be an error, or it would pass for null.
    QTest::newRow("text above the range") << QVariant(QStringLiteral("92233720368547758.08")) << 2 << refused;
    QTest::newRow("text at the limit") << QVariant(QStringLiteral("-92233720368547758.08")) << 2
                                       << QString::number(INT64_MIN);
    // The factor 10^19 itself exceeds a qint64, so even the value 1 cannot be scaled.
    QTest::newRow("more decimals than a qint64 holds") << QVariant(1) << 19 << refused;
}

void TestMoney::fromValueAtTheRangeLimits()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QString got;
    try {
        const OptionalScaled scaled = db::scaledFromValue(value, decimals);
        // No row expects "null", so a value that silently converts to nothing fails the
        // comparison.
        got = scaled ? QString::number(*scaled) : QStringLiteral("null");
    } catch (const db::DatabaseError&) {
        got = QStringLiteral("refused");
    }
    QCOMPARE(got, expected);
}

void TestMoney::sqliteRoundTrip_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("one cent") << qint64(1);
    // SQLite's NUMERIC affinity stores a whole number such as 1000.00 as an integer, so it can
    // come back in another type than it was written.
    QTest::newRow("whole reais") << qint64(100'000);
    QTest::newRow("odd cents") << qint64(12'345'679);
    QTest::newRow("negative") << qint64(-99);
    // Fifteen significant digits are what a double can carry and give back unchanged.
    QTest::newRow("largest NUMERIC(15,2)") << qint64(999'999'999'999'999);
}

void TestMoney::sqliteRoundTrip()
{
    QFETCH(qint64, cents);
    // Declared before the connection and so destroyed after it: the database file is closed before
    // its directory is removed.
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const db::SqliteConnection connection(dir.filePath(QStringLiteral("money.sqlite")));
    {
        // The inner block ends the handle and the query before the connection goes; Qt expects
        // none of them to be in use when a connection is removed.
        const QSqlDatabase database = connection.database();
        db::exec(database, QStringLiteral("CREATE TABLE T (V NUMERIC(15,2), R NUMERIC(7,4))"));
        QSqlQuery query(database);
        db::prepare(query, QStringLiteral("INSERT INTO T (V, R) VALUES (:V, :R)"));
        query.bindValue(QStringLiteral(":V"), db::valueFromCents(cents));
        query.bindValue(QStringLiteral(":R"), db::valueFromRate(66'667));
        db::exec(query);
        // Preparing again replaces the INSERT, so the same query object now reads the row back.
        db::prepare(query, QStringLiteral("SELECT V, R FROM T"));
        db::exec(query);
        QVERIFY(query.next());
        QCOMPARE(db::centsFromValue(query.value(0)), cents);
        // The rate comes back as an optional, so a column that lost its value would differ from a
        // rate of 0.
        QCOMPARE(db::rateFromValue(query.value(1)), OptionalScaled(66'667));
    }
}

// SQL drivers are plugins that need a QCoreApplication, which this main creates before the tests
// run.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
