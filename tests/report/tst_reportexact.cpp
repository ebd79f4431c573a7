// Exact money in the report engine, on crafted definitions over an empty SQLite database: cents
// from decimal texts that a double cannot hold, totals up to the edge of a qint64, values and
// results out of range refused with a message that names the column and the report, and quotients
// rounded half away from zero on each line before the lines are summed.
#include "db/connection.h"
#include "host/data/params.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("Valores extremos");

using Wide = __int128;

// A decimal text read exactly by the test itself: its digits as an integer and its decimals.
struct Scaled {
    Wide mantissa = 0;
    int decimals = 0;
};

Scaled scaledOf(const QString& text)
{
    Scaled s;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    s.decimals = point < 0 ? 0 : int(text.size() - point - 1);
    for (const QChar c : text)
        if (c.isDigit())
            s.mantissa = s.mantissa * 10 + (c.unicode() - u'0');
    if (text.startsWith(QLatin1Char('-')))
        s.mantissa = -s.mantissa;
    return s;
}

Wide powerOfTen(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// n / d rounded half away from zero.
Wide roundedQuotient(Wide n, Wide d)
{
    const Wide q = n / d, r = n % d;
    const Wide twice = r < 0 ? -2 * r : 2 * r;
    if (twice < (d < 0 ? -d : d))
        return q;
    return (n < 0) != (d < 0) ? q - 1 : q + 1;
}

Wide centsOf(const QString& text)
{
    const Scaled s = scaledOf(text);
    return roundedQuotient(s.mantissa * 100, powerOfTen(s.decimals));
}

// The cents of a / b, from the exact texts.
Wide quotientCents(const QString& a, const QString& b)
{
    const Scaled x = scaledOf(a), y = scaledOf(b);
    return roundedQuotient(x.mantissa * 100 * powerOfTen(y.decimals), y.mantissa * powerOfTen(x.decimals));
}

// A test's expectation as a qlonglong; one outside the range is a mistake in the fixture.
qlonglong narrow(Wide v)
{
    if (v > Wide(INT64_MAX) || v < Wide(INT64_MIN))
        qFatal("an expected value outside the qint64 range");
    return qlonglong(v);
}

QString textOf(Wide v)
{
    return QString::number(narrow(v));
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The rows of `values` (SQL literals, one list per row) as the columns that `names` names, one
// letter each, each row `repeat` times, in that order; K is a row's place.
QString rowsSql(const QList<QStringList>& values, int repeat = 1, const QString& names = QStringLiteral("AB"))
{
    QStringList rows;
    for (qsizetype r = 0; r < values.size(); ++r)
        rows.append(QStringLiteral("(%1, %2)").arg(r).arg(values[r].join(QStringLiteral(", "))));
    QStringList columns;
    for (qsizetype c = 0; c < values.value(0).size(); ++c)
        columns.append(QStringLiteral("R.column%1 AS %2").arg(c + 2).arg(names.at(c)));
    return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                          "SELECT N.I, R.column1 AS K, %2 FROM N, (VALUES %3) R ORDER BY N.I, R.column1")
        .arg(repeat)
        .arg(columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
}

QList<QStringList> quotedRows(const QStringList& texts)
{
    QList<QStringList> rows;
    for (const QString& t : texts)
        rows.append({quoted(t)});
    return rows;
}

// A layout with detail lines, one group over G when asked, and a grand total.
QByteArray layoutOf(const QString& columns, bool grouped = false)
{
    const QString groups =
        grouped ? QStringLiteral(R"(, "groups": [{"field": "G", "footer": "Grupo %G%"}])") : QString();
    return QStringLiteral(R"({"grandTotal": "Total geral", "columns": [%1]%2})").arg(columns, groups).toUtf8();
}

QString moneyColumn(const QString& source, const QString& label)
{
    const QString key = source.contains(QLatin1Char(' ')) ? QStringLiteral("value") : QStringLiteral("field");
    return QStringLiteral(R"({"%1": "%2", "label": "%3", "format": "money", "total": true})").arg(key, source, label);
}

const QString kValue = moneyColumn(QStringLiteral("A"), QStringLiteral("Valor Aquisição"));

const QString kRan = QStringLiteral("(o relatório foi emitido)");

} // namespace

class tst_ReportExact final : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<db::SqliteConnection> connection_;

    report::ReportBody run(const QString& sql, const QByteArray& layout) const
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(layout, &error);
        if (error.error != QJsonParseError::NoError)
            qFatal("layout of a fixture: %s in %s", qPrintable(error.errorString()), layout.constData());
        report::ReportDefinition d;
        d.code = QStringLiteral("KVD047");
        d.title = kTitle;
        d.sql = sql;
        d.layout = report::ReportLayout::Parse(document.object(), d.file);
        const data::TParams params;
        const report::PreparedReport prepared = report::PrepareReport(d, params, db::Engine::Sqlite);
        return report::BuildReport(prepared, connection_->database());
    }

    // The run's message, or kRan when it made a body.
    QString messageOf(const QString& sql, const QByteArray& layout) const
    {
        try {
            run(sql, layout);
        } catch (const vcl::Exception& e) {
            return e.Message();
        }
        return kRan;
    }

    // The values of one column on the lines of a kind, as texts so that a failure shows them.
    static QStringList column(const report::ReportBody& body, report::LineKind kind, std::size_t c)
    {
        QStringList out;
        for (const report::ReportLine& line : body.lines)
            if (line.kind == kind)
                out.append(line.values.at(c).toString());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        connection_ = std::make_unique<db::SqliteConnection>(dir_.filePath(QStringLiteral("vazio.sqlite")));
    }
    void cleanupTestCase() { connection_.reset(); }

    // ---- Totals ---------------------------------------------------------------------------------

    // Decimal texts, as PostgreSQL and Firebird give NUMERIC values, up to a total of exactly the
    // largest (or smallest) qint64 of cents.
    void totalsUpToTheLimitAreExact_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("repeat");
        QTest::newRow("largest total") << QStringList{"46116860184273879.03", "46116860184273879.04"} << 1;
        QTest::newRow("smallest total") << QStringList{"-46116860184273879.04"} << 2;
        QTest::newRow("3,000 lines just inside") << QStringList{"30744573456182.58"} << 3000;
        QTest::newRow("cents a double cannot hold")
            << QStringList{"89999999999999.99", "70368744177663.99", "45035996273704.97"} << 1;
        QTest::newRow("opposite signs") << QStringList{"89999999999999.99", "-89999999999999.98"} << 1000;
    }
    void totalsUpToTheLimitAreExact()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, repeat);
        const report::ReportBody body = run(rowsSql(quotedRows(texts), repeat), layoutOf(kValue));
        QStringList lines;
        Wide total = 0;
        for (int r = 0; r < repeat; ++r)
            for (const QString& t : texts) {
                lines.append(textOf(centsOf(t)));
                total += centsOf(t);
            }
        QCOMPARE(column(body, report::LineKind::Detail, 0), lines);
        QCOMPARE(column(body, report::LineKind::GrandTotal, 0), QStringList{textOf(total)});
    }

    // Nothing that does not fit becomes a figure: the run stops and says which column of which
    // report, and no body is made.
    void outOfRangeStopsTheRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QString>("message");
        const QString total =
            QStringLiteral("O total da coluna '%1' do relatório 'Valores extremos' passa do limite de "
                           "valores do relatório.");
        const QString value =
            QStringLiteral("A coluna '%1' do relatório 'Valores extremos' tem o valor %2, que passa do "
                           "limite de valores do relatório.");
        const QString computed = QStringLiteral("O valor calculado da coluna '%1' do relatório 'Valores extremos' (%2) "
                                                "passa do limite de valores do relatório.");
        const QString quantity =
            QStringLiteral(R"({"field": "A", "label": "Qtde. de Bens", "format": "integer", "total": true})");

        QTest::newRow("3,000 lines of 89.999.999.999.999,99")
            << rowsSql(quotedRows({"89999999999999.99"}), 3000) << layoutOf(kValue)
            << total.arg(QStringLiteral("Valor Aquisição"));
        QTest::newRow("one cent past the largest total")
            << rowsSql(quotedRows({"46116860184273879.04", "46116860184273879.04"})) << layoutOf(kValue)
            << total.arg(QStringLiteral("Valor Aquisição"));
        QTest::newRow("one cent below the smallest total")
            << rowsSql(quotedRows({"-46116860184273879.04", "-46116860184273879.05"})) << layoutOf(kValue)
            << total.arg(QStringLiteral("Valor Aquisição"));
        QTest::newRow("a group's subtotal")
            << rowsSql({{quoted("X"), quoted("46116860184273879.04")}, {quoted("X"), quoted("46116860184273879.04")}},
                       1, QStringLiteral("GA"))
            << layoutOf(kValue, true) << total.arg(QStringLiteral("Valor Aquisição"));
        QTest::newRow("money text beyond a qint64 of cents")
            << rowsSql(quotedRows({"92233720368547758.08"})) << layoutOf(kValue)
            << value.arg(QStringLiteral("Valor Aquisição"), QStringLiteral("92233720368547758.08"));
        QTest::newRow("money integer beyond a qint64 of cents")
            << rowsSql({{QStringLiteral("92233720368547759")}}) << layoutOf(kValue)
            << value.arg(QStringLiteral("Valor Aquisição"), QStringLiteral("92233720368547759"));
        QTest::newRow("integer text beyond a qint64")
            << rowsSql(quotedRows({"9223372036854775808"})) << layoutOf(quantity)
            << value.arg(QStringLiteral("Qtde. de Bens"), QStringLiteral("9223372036854775808"));
        QTest::newRow("integer real beyond a qint64")
            << rowsSql({{QStringLiteral("1e19")}}) << layoutOf(quantity)
            << value.arg(QStringLiteral("Qtde. de Bens"), QVariant(1e19).toString());
        QTest::newRow("integer column with a fraction")
            << rowsSql({{QStringLiteral("2.5")}}) << layoutOf(quantity)
            << QStringLiteral("A coluna 'Qtde. de Bens' do relatório 'Valores extremos' tem o valor 2.5, que não é um "
                              "número inteiro.");
        QTest::newRow("integer total") << rowsSql({{QStringLiteral("9223372036854775807")}, {QStringLiteral("1")}})
                                       << layoutOf(quantity) << total.arg(QStringLiteral("Qtde. de Bens"));
        QTest::newRow("money expression beyond a qint64 of cents")
            << rowsSql({{quoted("92233720368547758.07"), QStringLiteral("2")}})
            << layoutOf(moneyColumn(QStringLiteral("A * B"), QStringLiteral("Dobro")))
            << computed.arg(QStringLiteral("Dobro"), QStringLiteral("A * B"));
        QTest::newRow("expression beyond 128 bits")
            << rowsSql({{quoted("100000000000000000000"), quoted("100000000000000000000")}})
            << layoutOf(moneyColumn(QStringLiteral("A * B - A"), QStringLiteral("Produto")))
            << computed.arg(QStringLiteral("Produto"), QStringLiteral("A * B - A"));
        QTest::newRow("quotient beyond a qint64 of cents")
            << rowsSql({{quoted("92233720368547758.07"), quoted("0.5")}})
            << layoutOf(moneyColumn(QStringLiteral("A / B"), QStringLiteral("Convertido")))
            << computed.arg(QStringLiteral("Convertido"), QStringLiteral("A / B"));
    }
    void outOfRangeStopsTheRun()
    {
        QFETCH(QString, sql);
        QFETCH(QByteArray, layout);
        QTEST(messageOf(sql, layout), "message");
    }

    // ---- Values a double misreads ---------------------------------------------------------------

    // Each line is computed from the exact decimals; the same through doubles comes out a cent off.
    void decimalTextsAreExact_data()
    {
        QTest::addColumn<QString>("operation"); // "A" alone, or "A + B", "A - B", "A / B"
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("cents that a double of reais cannot hold") << "A"
                                                                  << "89999999999999.99"
                                                                  << "0";
        QTest::newRow("sum beyond 2^53 cents") << "A + B"
                                               << "45035996273704.97"
                                               << "44964003726295.02";
        QTest::newRow("difference beyond 2^53 cents") << "A - B"
                                                      << "90071992547409.93"
                                                      << "-0.02";
        QTest::newRow("half a cent below its double") << "A / B"
                                                      << "1.15"
                                                      << "2";
        QTest::newRow("third decimal at a half") << "A / B"
                                                 << "1.005"
                                                 << "1";
    }
    void decimalTextsAreExact()
    {
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        Wide expected = 0;
        double viaDoubles = 0;
        if (operation == QLatin1String("A")) {
            expected = centsOf(a);
            viaDoubles = a.toDouble();
        } else if (operation == QLatin1String("A + B")) {
            expected = centsOf(a) + centsOf(b);
            viaDoubles = a.toDouble() + b.toDouble();
        } else if (operation == QLatin1String("A - B")) {
            expected = centsOf(a) - centsOf(b);
            viaDoubles = a.toDouble() - b.toDouble();
        } else {
            expected = quotientCents(a, b);
            viaDoubles = a.toDouble() / b.toDouble();
        }
        // The fixture is one that doubles get wrong.
        QVERIFY(std::llround(viaDoubles * 100.0) != narrow(expected));
        const report::ReportBody body =
            run(rowsSql({{quoted(a), quoted(b)}}), layoutOf(moneyColumn(operation, QStringLiteral("Valor"))));
        QCOMPARE(column(body, report::LineKind::Detail, 0), QStringList{textOf(expected)});
    }

    // ---- Quotients ------------------------------------------------------------------------------

    // A money quotient is rounded half away from zero on its line; subtotals and the grand total
    // are sums of the rounded lines, not the rounded sum.
    void quotientsRoundEachLine_data()
    {
        QTest::addColumn<QList<QStringList>>("pairs"); // dividend and divisor of each line
        QTest::newRow("eighths") << QList<QStringList>{{"1", "8"}, {"1", "8"}, {"1", "8"}};
        QTest::newRow("negative eighths") << QList<QStringList>{{"-1", "8"}, {"1", "-8"}, {"-1", "8"}};
        QTest::newRow("half cents") << QList<QStringList>{{"0.01", "2"}, {"0.03", "2"}, {"-0.05", "2"}};
        QTest::newRow("thirds") << QList<QStringList>{{"1", "3"}, {"2", "3"}, {"-2", "3"}, {"100", "3"}};
        QTest::newRow("an index of four decimals")
            << QList<QStringList>{{"1000.05", "3.8750"}, {"1234.56", "5.1234"}, {"0.01", "3.8751"}};
        QTest::newRow("large over a small index")
            << QList<QStringList>{{"9999999999999.99", "0.0003"}, {"8999999999999.99", "0.0007"}};
    }
    void quotientsRoundEachLine()
    {
        QFETCH(QList<QStringList>, pairs);
        QList<QStringList> rows;
        QStringList lines;
        Wide sum = 0;
        for (const QStringList& p : pairs) {
            rows.append({quoted("X"), quoted(p[0]), quoted(p[1])});
            lines.append(textOf(quotientCents(p[0], p[1])));
            sum += quotientCents(p[0], p[1]);
        }
        const report::ReportBody body =
            run(rowsSql(rows, 1, QStringLiteral("GAB")),
                layoutOf(moneyColumn(QStringLiteral("A / B"), QStringLiteral("Em USD")), true));
        QCOMPARE(column(body, report::LineKind::Detail, 0), lines);
        QCOMPARE(column(body, report::LineKind::GroupFooter, 0), QStringList{textOf(sum)});
        QCOMPARE(column(body, report::LineKind::GrandTotal, 0), QStringList{textOf(sum)});
    }
};

QTEST_GUILESS_MAIN(tst_ReportExact)
#include "tst_reportexact.moc"
