// kvd-demodb: writes the demo company database to an SQLite file.
//
//   kvd-demodb --database FILE [--assets N] [--no-entries] [--seed S] [--through yyyy-MM-dd] [--force]
//
// The database is built in a temporary file beside FILE and renamed over it only when complete,
// so a failed run never leaves a half-made database, and --force loses the old file only on
// success.

#include "db/connection.h"
#include "db/demodata.h"
#include "db/depreciation.h"
#include "db/sql.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

[[noreturn]] void fail(int code, const QString& message) {
    print(stderr, QStringLiteral("kvd-demodb: ") + message);
    std::exit(code);
}

struct Arguments final {
    QString database;
    bool force = false;
    db::DemoOptions options;
};

Arguments parseArguments(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the demo company database to an SQLite file."));
    parser.addHelpOption();
    const db::DemoOptions defaults;
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("SQLite file to create."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption assets(
        QStringLiteral("assets"),
        QStringLiteral("Number of assets over both companies (default %1).").arg(defaults.assets),
        QStringLiteral("N"));
    const QCommandLineOption noEntries(QStringLiteral("no-entries"),
                                       QStringLiteral("Post no depreciation entries."));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the generator (default %1).").arg(defaults.seed),
                                  QStringLiteral("S"));
    const QCommandLineOption through(
        QStringLiteral("through"),
        QStringLiteral("Month-end through which company 01 has posted depreciation (default %1); "
                       "company 02 is a month behind.")
            .arg(defaults.calculatedThrough.toString(Qt::ISODate)),
        QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing file."));
    parser.addOptions({database, assets, noEntries, seed, through, force});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        fail(kUsageError,
             QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));
    Arguments arguments;
    arguments.database = parser.value(database);
    if (arguments.database.isEmpty())
        fail(kUsageError, QStringLiteral("--database FILE is required"));
    arguments.force = parser.isSet(force);
    arguments.options.postEntries = !parser.isSet(noEntries);
    if (parser.isSet(assets)) {
        bool ok = false;
        arguments.options.assets = parser.value(assets).toLongLong(&ok);
        if (!ok || arguments.options.assets < 0)
            fail(kUsageError, QStringLiteral("--assets needs a whole number of at least 0, not \"%1\"")
                                  .arg(parser.value(assets)));
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        arguments.options.seed = parser.value(seed).toULongLong(&ok);
        if (!ok)
            fail(kUsageError,
                 QStringLiteral("--seed needs an unsigned whole number, not \"%1\"").arg(parser.value(seed)));
    }
    if (parser.isSet(through)) {
        const QDate date = QDate::fromString(parser.value(through), QStringLiteral("yyyy-MM-dd"));
        if (!db::isLastDayOfMonth(date))
            fail(kUsageError,
                 QStringLiteral("--through needs the last day of a month as yyyy-MM-dd, not \"%1\"")
                     .arg(parser.value(through)));
        arguments.options.calculatedThrough = date;
    }
    return arguments;
}

// What was made: time, rows per table and each company's calculated-through month.
QStringList summaryLines(const QString& file, const db::DemoSummary& summary, const QSqlDatabase& database,
                         double seconds) {
    QStringList lines{QStringLiteral("Created %1 in %2 s (rows %3 s, indexes %4 s)")
                          .arg(file)
                          .arg(seconds, 0, 'f', 2)
                          .arg(summary.loadMilliseconds / 1000.0, 0, 'f', 2)
                          .arg(summary.indexMilliseconds / 1000.0, 0, 'f', 2)};
    for (const auto& [table, rows] : summary.rowCounts)
        lines.append(QStringLiteral("  %1 %2").arg(table, -16).arg(rows, 12));

    QSqlQuery query(database);
    db::prepare(query, QStringLiteral("SELECT CDEMPRESA, DTCALCDEPREC FROM EMPRESA ORDER BY CDEMPRESA"));
    db::exec(query);
    while (query.next()) {
        const QDate through = query.value(1).toDate();
        lines.append(QStringLiteral("  company %1 calculated through %2")
                         .arg(query.value(0).toString(),
                              through.isValid() ? through.toString(Qt::ISODate) : QStringLiteral("(none)")));
    }
    return lines;
}

void generate(const Arguments& arguments) {
    const QFileInfo target(arguments.database);
    if (target.exists() && !target.isFile())
        throw std::runtime_error(
            QStringLiteral("%1 exists and is not a file").arg(arguments.database).toStdString());
    if (target.exists() && !arguments.force)
        throw std::runtime_error(
            QStringLiteral("%1 exists; use --force to replace it").arg(arguments.database).toStdString());
    if (!target.absoluteDir().exists())
        throw std::runtime_error(
            QStringLiteral("directory %1 does not exist").arg(target.absolutePath()).toStdString());

    // Removed on every way out except the final rename.
    QTemporaryFile partial(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!partial.open())
        throw std::runtime_error(QStringLiteral("cannot create a file in %1: %2")
                                     .arg(target.absolutePath(), partial.errorString())
                                     .toStdString());
    partial.close();

    QElapsedTimer timer;
    timer.start();
    QStringList report;
    {
        const db::SqliteConnection connection(partial.fileName());
        QSqlDatabase database = connection.database();
        const db::DemoSummary summary = db::createDemoDatabase(database, arguments.options);
        report = summaryLines(arguments.database, summary, database, timer.elapsed() / 1000.0);
    }

    // Temporary files are private; the database gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(QFile::encodeName(partial.fileName()).constData(), 0666 & ~mask) != 0)
        throw std::runtime_error(
            QStringLiteral("cannot set the permissions of %1").arg(partial.fileName()).toStdString());

    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error)
        throw std::runtime_error(
            QStringLiteral("cannot rename %1 to %2: %3")
                .arg(partial.fileName(), arguments.database, QString::fromStdString(error.message()))
                .toStdString());
    partial.setAutoRemove(false);
    for (const QString& line : report)
        print(stdout, line);
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvd-demodb"));
    const Arguments arguments = parseArguments(app);
    try {
        generate(arguments);
    } catch (const std::exception& error) {
        fail(kFailure, QStringLiteral("error: ") + QString::fromUtf8(error.what()));
    }
    return 0;
}
