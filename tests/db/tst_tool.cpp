// kvd-demodb from the command line: refuses bad arguments and existing files, writes complete
// databases only.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// What one run of the tool left behind. An exitCode still at -1 means the run never ended
// normally, and since the tests expect only 0, 1 or 2, such a run fails their exit code check.
struct Run final {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the tool ends. QProcess buffers both channels meanwhile, so they can be read one
// after the other afterwards.
Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KVD_DEMODB_EXECUTABLE), arguments);
    Run run;
    // A tool that fails to start, runs past 120 seconds or crashes returns the untouched Run, with
    // empty texts as well. On a timeout, the QProcess destructor kills the child.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Opens its own connection for each call, so it counts what the tool's process stored in the file.
// `table` is pasted into the SQL because identifiers cannot be bound; pass literals only.
qint64 rows(const QString& file, const QString& table)
{
    const db::SqliteConnection connection(file, db::SqliteOpenMode::ReadOnly);
    return dbtest::count(connection.database(), QStringLiteral("SELECT COUNT(*) FROM ") + table);
}

} // namespace

// Qt Test pairs each slot with its _data slot and runs it once per row; every row gets a fresh
// temporary directory.
class TestTool final : public QObject {
    Q_OBJECT

private slots:
    void refuses_data();
    void refuses();
    void creates_data();
    void creates();
};

// Rows with unusable arguments expect exit code 2, rows where the file system stands in the way
// expect 1. `message` is a fragment that stderr must contain.
void TestTool::refuses_data()
{
    QTest::addColumn<QStringList>(
        "arguments"); // FILE: a file in the test's directory; MISSING: one in a directory that does not exist
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no database") << QStringList{"--assets", "5"} << false << 2 << "--database";
    QTest::newRow("assets not a number") << QStringList{"--database", "FILE", "--assets", "many"} << false << 2
                                         << "--assets";
    QTest::newRow("negative assets") << QStringList{"--database", "FILE", "--assets", "-3"} << false << 2 << "--assets";
    // A valid date, but November ends on the 30th, so the message differs from that of the
    // unreadable date in the next row.
    QTest::newRow("through mid-month") << QStringList{"--database", "FILE", "--through", "2026-11-15"} << false << 2
                                       << "last day of a month";
    QTest::newRow("through not a date") << QStringList{"--database", "FILE", "--through", "30/11/2026"} << false << 2
                                        << "--through";
    QTest::newRow("seed not a number") << QStringList{"--database", "FILE", "--seed", "x"} << false << 2 << "--seed";
    QTest::newRow("existing file") << QStringList{"--database", "FILE", "--assets", "5"} << true << 1 << "--force";
    QTest::newRow("missing directory") << QStringList{"--database", "MISSING"} << false << 1 << "does not exist";
}

void TestTool::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fileExists);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("FILE"));
    const QByteArray content("not a database, keep me");
    if (fileExists) {
        // The inner scope matters: the QFile destructor flushes and closes the file before the
        // tool starts.
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(content);
    }
    // The placeholders are replaced only here because the directory does not exist yet when the
    // rows are built. Only whole arguments match, so "--database" stays as it is.
    for (QString& argument : arguments) {
        if (argument == u"FILE")
            argument = file;
        else if (argument == u"MISSING")
            argument = dir.filePath(QStringLiteral("missing/demo.sqlite"));
    }

    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    if (fileExists) {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), content);
    }
    // Nothing else is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), fileExists ? QStringList{QStringLiteral("FILE")} : QStringList());
}

void TestTool::creates_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("replacesFile");
    QTest::addColumn<bool>("entries");
    QTest::newRow("with entries") << QStringList{} << false << true;
    QTest::newRow("without entries") << QStringList{"--no-entries"} << false << false;
    // 2025-02-28 is a month's last day, as 2025 is no leap year, so --through accepts it.
    QTest::newRow("forced over a file") << QStringList{"--force", "--seed", "99", "--through", "2025-02-28"} << true
                                        << true;
}

void TestTool::creates()
{
    QFETCH(QStringList, options);
    QFETCH(bool, replacesFile);
    QFETCH(bool, entries);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("demo.sqlite"));
    if (replacesFile) {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }

    // No row's options contain --assets, so the count of 40 holds for all of them.
    const Run run = runTool(
        QStringList{QStringLiteral("--database"), file, QStringLiteral("--assets"), QStringLiteral("40")} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(rows(file, QStringLiteral("BEMATIVO")), 40);
    const qint64 posted = rows(file, QStringLiteral("MOVDEPRECIACAO"));
    QCOMPARE(posted > 0, entries);
    // The report names each table with the count that is really there.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("BEMATIVO\\s+40\\n"))), qPrintable(run.out));
    // The whitespace before the number and the line break after it pin the whole figure: a count
    // of 40 matches neither 140 nor 400.
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("MOVDEPRECIACAO\\s+%1\\n").arg(posted))),
             qPrintable(run.out));
    // A leftover working file beside the database would lengthen this list and fail the row.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("demo.sqlite")});
}

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
