// The lines of a body kept in a temporary file: every line read back as it was written (kind,
// level, caption, each value with its type), in order, as many times as read, whatever their size.
#include "host/report/linespool.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

namespace {

using report::LineKind;
using report::ReportLine;

ReportLine makeLine(LineKind kind, int level, const QString& caption, std::vector<QVariant> values)
{
    ReportLine line;
    line.kind = kind;
    line.level = level;
    line.caption = caption;
    line.values = std::move(values);
    return line;
}

// Equal in kind, level, caption, and in each value's type and value.
bool same(const ReportLine& a, const ReportLine& b, QString* why)
{
    if (a.kind != b.kind || a.level != b.level || a.caption != b.caption || a.values.size() != b.values.size()) {
        *why = QStringLiteral("line '%1' read as '%2'").arg(a.caption, b.caption);
        return false;
    }
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].metaType() != b.values[i].metaType() || a.values[i] != b.values[i] ||
            a.values[i].isNull() != b.values[i].isNull()) {
            *why = QStringLiteral("value %1 (%2) read as %3 (%4)")
                       .arg(i)
                       .arg(QString::fromLatin1(a.values[i].typeName()), b.values[i].toString(),
                            QString::fromLatin1(b.values[i].typeName()));
            return false;
        }
    return true;
}

std::vector<ReportLine> readAll(report::LineSpool& spool)
{
    std::vector<ReportLine> lines;
    spool.Rewind();
    ReportLine line;
    while (spool.Next(line))
        lines.push_back(line);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(ReportLine)

class tst_LineSpool final : public QObject {
    Q_OBJECT

private slots:
    void linesComeBackAsWritten_data()
    {
        QTest::addColumn<ReportLine>("line");
        QTest::newRow("detail of every kind of value")
            << makeLine(LineKind::Detail, 0, QString(),
                        {QStringLiteral("0001"), QStringLiteral("Máquina de solda – “MIG” €"), QDate(2024, 2, 29),
                         QVariant(qlonglong(-922337203685477580LL)), QVariant(6.6667), QVariant(int(42)), QVariant(),
                         QVariant(QMetaType::fromType<QString>()), QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4))),
                         QVariant(true)});
        QTest::newRow("group header") << makeLine(LineKind::GroupHeader, 1, QStringLiteral("Grupo 02 - Veículos"),
                                                  {QVariant(), QVariant()});
        QTest::newRow("group footer") << makeLine(LineKind::GroupFooter, 2, QStringLiteral("Total do grupo (3 bens)"),
                                                  {QVariant(), QVariant(qlonglong(123456))});
        QTest::newRow("grand total, no values") << makeLine(LineKind::GrandTotal, 0, QStringLiteral("Total geral"), {});
        QTest::newRow("empty text") << makeLine(LineKind::Detail, 0, QString(), {QVariant(QString(""))});
        QTest::newRow("caption over a megabyte")
            << makeLine(LineKind::GroupHeader, 0, QString(700000, QLatin1Char('x')), {QVariant(QStringLiteral("a"))});
    }
    void linesComeBackAsWritten()
    {
        QFETCH(ReportLine, line);
        report::LineSpool spool;
        // Around the line, others, so that it starts and ends away from the file's edges.
        const ReportLine before = makeLine(LineKind::Detail, 0, QString(), {QStringLiteral("antes")});
        spool.Add(before);
        spool.Add(line);
        spool.Add(before);
        QCOMPARE(spool.Count(), std::size_t(3));
        const std::vector<ReportLine> read = readAll(spool);
        QCOMPARE(read.size(), std::size_t(3));
        QString why;
        QVERIFY2(same(line, read[1], &why), qPrintable(why));
        QVERIFY2(same(before, read[2], &why), qPrintable(why));
    }

    // Many lines, over several blocks of the file, in order; read again from the first, and after
    // more lines were added.
    void readingAgainFromTheFirst()
    {
        report::LineSpool spool;
        QCOMPARE(readAll(spool).size(), std::size_t(0));
        const auto numbered = [](int i) {
            return makeLine(
                LineKind::Detail, 0, QString(),
                {QStringLiteral("Bem %1").arg(i), QVariant(qlonglong(i) * 100), QDate(2020, 1, 1).addDays(i)});
        };
        const int count = 30000; // about 2 MiB
        for (int i = 0; i < count; ++i)
            spool.Add(numbered(i));
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<ReportLine> read = readAll(spool);
            QCOMPARE(int(read.size()), count);
            QString why;
            for (int i = 0; i < count; i += 997)
                QVERIFY2(same(numbered(i), read[std::size_t(i)], &why), qPrintable(why));
            QVERIFY2(same(numbered(count - 1), read.back(), &why), qPrintable(why));
        }
        // A reading stopped halfway, then more lines: the next reading has all of them.
        spool.Rewind();
        ReportLine line;
        QVERIFY(spool.Next(line));
        spool.Add(numbered(count));
        const std::vector<ReportLine> read = readAll(spool);
        QCOMPARE(int(read.size()), count + 1);
        QString why;
        QVERIFY2(same(numbered(count), read.back(), &why), qPrintable(why));
        QVERIFY2(same(numbered(0), read.front(), &why), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(tst_LineSpool)
#include "tst_linespool.moc"
