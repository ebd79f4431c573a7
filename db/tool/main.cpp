// kvd-demodb: writes the demo company database to an SQLite file or into a server database.
//
//   kvd-demodb --database FILE|URL [--assets N] [--no-entries] [--seed S] [--through yyyy-MM-dd]
//              [--force] [--recreate] [--grant-read USER]
//
// FILE or URL take the forms the application accepts: a path or sqlite:FILE,
// postgresql://USER@HOST:PORT/DATABASE, firebird://USER@HOST:PORT/PATH. The password of a server
// comes from the environment variable KVD_DB_PASSWORD (PostgreSQL also reads its own password
// file).
//
// SQLite: the database is built in a temporary file beside FILE and renamed over it only when
// complete, so a failed run never leaves a half-made database, and --force loses the old file
// only on success.
// Servers: the tables go into the database the URL names (which must exist; the user needs the
// right to create tables there). Tables of the schema already there are an error unless
// --recreate drops them first; a failed run drops the tables it made. --grant-read USER gives
// USER SELECT on every table, and nothing else.

#include "db/connection.h"
#include "db/demodata.h"
#include "db/depreciation.h"
#include "db/schema.h"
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

// A command line refused by parseArguments exits with 2, a run that fails later with 1, so scripts
// can tell the two apart.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Text is converted to the locale's 8-bit encoding here, so callers pass QString throughout and
// leave out the final newline.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// std::exit does not unwind the stack: destructors of the caller's locals are skipped. Call it
// only where no temporary file or open connection is still held by a local object, as in
// parseArguments and in main's handler.
[[noreturn]] void fail(int code, const QString& message)
{
    print(stderr, QStringLiteral("kvd-demodb: ") + message);
    std::exit(code);
}

// Filled by parseArguments, which has already refused options that do not fit the engine. The
// generate functions rely on that and do not check the combination again.
struct Arguments final {
    db::DatabaseUrl url;
    bool force = false;
    bool recreate = false;
    QString grantRead;
    db::DemoOptions options;
};

// Returns only for a usable command line; each refusal ends the process through fail or through
// Qt's parser, so the caller has no error to handle.
Arguments parseArguments(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the demo company database to an SQLite file or into a PostgreSQL or "
                       "Firebird database. Server passwords come from KVD_DB_PASSWORD."));
    parser.addHelpOption();
    // The help text quotes the values of a default-constructed DemoOptions, so it follows any
    // change to those defaults.
    const db::DemoOptions defaults;
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("SQLite file to create (FILE or sqlite:FILE), or the server database to fill: "
                       "postgresql://USER@HOST:PORT/DATABASE, firebird://USER@HOST:PORT/PATH."),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption assets(
        QStringLiteral("assets"),
        QStringLiteral("Number of assets over both companies (default %1).").arg(defaults.assets), QStringLiteral("N"));
    const QCommandLineOption noEntries(QStringLiteral("no-entries"), QStringLiteral("Post no depreciation entries."));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the generator (default %1).").arg(defaults.seed),
                                  QStringLiteral("S"));
    const QCommandLineOption through(
        QStringLiteral("through"),
        QStringLiteral("Month-end through which company 01 has posted depreciation (default %1); "
                       "company 02 is a month behind.")
            .arg(defaults.calculatedThrough.toString(Qt::ISODate)),
        QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("SQLite: replace an existing file."));
    const QCommandLineOption recreate(QStringLiteral("recreate"),
                                      QStringLiteral("Servers: drop the schema's tables first."));
    const QCommandLineOption grantRead(QStringLiteral("grant-read"),
                                       QStringLiteral("Servers: give USER SELECT on every table."),
                                       QStringLiteral("USER"));
    parser.addOptions({database, assets, noEntries, seed, through, force, recreate, grantRead});
    // Handles --help and unknown options itself and exits for them, so the lines below see only
    // options declared above.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        fail(kUsageError, QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));
    Arguments arguments;
    // value() is empty both when the option is absent and when it is given an empty value, so one
    // test covers both.
    if (parser.value(database).isEmpty())
        fail(kUsageError, QStringLiteral("--database FILE|URL is required"));
    try {
        // A malformed URL is a mistake on the command line, so it is caught here and ends with the
        // usage code rather than the failure code main would give.
        arguments.url = db::DatabaseUrl::parse(parser.value(database));
    } catch (const db::DatabaseError& error) {
        fail(kUsageError, QStringLiteral("--database: ") + error.message());
    }
    // The engine decides which of the next options are allowed, so the URL has to be parsed before
    // they are checked.
    const bool sqlite = arguments.url.engine == db::Engine::Sqlite;
    arguments.force = parser.isSet(force);
    arguments.recreate = parser.isSet(recreate);
    arguments.grantRead = parser.value(grantRead);
    if (arguments.force && !sqlite)
        fail(kUsageError, QStringLiteral("--force replaces SQLite files; on a server use --recreate"));
    if (arguments.recreate && sqlite)
        fail(kUsageError, QStringLiteral("--recreate is for server databases; an SQLite file is replaced "
                                         "with --force"));
    if (parser.isSet(grantRead) && sqlite)
        fail(kUsageError, QStringLiteral("--grant-read is for server databases; SQLite has no users"));
    // Later code takes an empty grantRead to mean that no grant was asked for. An empty name given
    // explicitly is refused here, as it would otherwise be ignored without a word.
    if (parser.isSet(grantRead) && arguments.grantRead.isEmpty())
        fail(kUsageError, QStringLiteral("--grant-read needs a user name"));
    arguments.options.postEntries = !parser.isSet(noEntries);
    if (parser.isSet(assets)) {
        bool ok = false;
        // Text that is not a number converts to 0, which is also a valid count, so ok has to be
        // tested too: "abc" fails on ok, "-5" on the range, and "0" passes.
        arguments.options.assets = parser.value(assets).toLongLong(&ok);
        if (!ok || arguments.options.assets < 0)
            fail(kUsageError,
                 QStringLiteral("--assets needs a whole number of at least 0, not \"%1\"").arg(parser.value(assets)));
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        // As with the asset count, a failed conversion yields 0, and only ok tells it from a seed
        // of 0.
        arguments.options.seed = parser.value(seed).toULongLong(&ok);
        if (!ok)
            fail(kUsageError,
                 QStringLiteral("--seed needs an unsigned whole number, not \"%1\"").arg(parser.value(seed)));
    }
    if (parser.isSet(through)) {
        // Text in another form, or a day that does not exist such as 2023-02-29, gives an invalid
        // QDate. A real day within the month, such as 2024-02-28, parses well and is left to the
        // month-end check; 2024-02-29 meets both conditions.
        const QDate date = QDate::fromString(parser.value(through), QStringLiteral("yyyy-MM-dd"));
        if (!db::isLastDayOfMonth(date))
            fail(kUsageError, QStringLiteral("--through needs the last day of a month as yyyy-MM-dd, not \"%1\"")
                                  .arg(parser.value(through)));
        arguments.options.calculatedThrough = date;
    }
    return arguments;
}

// What was made: time, rows per table and each company's calculated-through month.
QStringList summaryLines(const QString& file, const db::DemoSummary& summary, const QSqlDatabase& database,
                         double seconds)
{
    // The total is measured by the caller before this function is entered, so it leaves out the
    // query below. The two partial times arrive in milliseconds: 1530 is printed as 1.53.
    QStringList lines{QStringLiteral("Created %1 in %2 s (rows %3 s, indexes %4 s)")
                          .arg(file)
                          .arg(seconds, 0, 'f', 2)
                          .arg(summary.loadMilliseconds / 1000.0, 0, 'f', 2)
                          .arg(summary.indexMilliseconds / 1000.0, 0, 'f', 2)};
    // A negative width pads on the right, a positive one on the left. "EMPRESA" gets nine blanks
    // to fill 16 columns, and its count is right-aligned in 12, so the numbers line up.
    for (const auto& [table, rows] : summary.rowCounts)
        lines.append(QStringLiteral("  %1 %2").arg(table, -16).arg(rows, 12));

    // Reads the months back from the finished database instead of echoing the options, so the
    // caller must still have its connection open.
    QSqlQuery query(database);
    db::prepare(query, QStringLiteral("SELECT CDEMPRESA, DTCALCDEPREC FROM EMPRESA ORDER BY CDEMPRESA"));
    db::exec(query);
    while (query.next()) {
        // A NULL date converts to an invalid QDate and is shown as "(none)".
        const QDate through = query.value(1).toDate();
        lines.append(QStringLiteral("  company %1 calculated through %2")
                         .arg(query.value(0).toString(),
                              through.isValid() ? through.toString(Qt::ISODate) : QStringLiteral("(none)")));
    }
    return lines;
}

// Checks the target, builds the database under a temporary name, sets its permissions, renames it
// and only then reports. Each failure is thrown as an exception, so the temporary file is removed
// while the stack unwinds.
void generateFile(const Arguments& arguments)
{
    const QString file = arguments.url.database;
    const QFileInfo target(file);
    // Tested before --force is considered: a directory or device at that path is refused even with
    // the option.
    if (target.exists() && !target.isFile())
        throw std::runtime_error(QStringLiteral("%1 exists and is not a file").arg(file).toStdString());
    if (target.exists() && !arguments.force)
        throw std::runtime_error(QStringLiteral("%1 exists; use --force to replace it").arg(file).toStdString());
    if (!target.absoluteDir().exists())
        throw std::runtime_error(
            QStringLiteral("directory %1 does not exist").arg(target.absolutePath()).toStdString());

    // Removed on every way out except the final rename.
    QTemporaryFile partial(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    // Opening creates the file and replaces the XXXXXX with a unique part. It lies in the target's
    // directory, which keeps the later rename within one directory.
    if (!partial.open())
        throw std::runtime_error(QStringLiteral("cannot create a file in %1: %2")
                                     .arg(target.absolutePath(), partial.errorString())
                                     .toStdString());
    // Closing keeps the file and its name, and SQLite takes an empty file as a new database.
    // Automatic removal stays in force until partial is destroyed.
    partial.close();

    QElapsedTimer timer;
    timer.start();
    // Declared outside the block because the lines are collected while the connection is open but
    // printed after the rename, so success is not announced for a file that is not yet in place.
    QStringList report;
    {
        // The block ends the connection before the file is renamed. The handle below is declared
        // after the connection and so is destroyed before it; keep that order.
        const db::SqliteConnection connection(partial.fileName());
        QSqlDatabase database = connection.database();
        const db::DemoSummary summary = db::createDemoDatabase(database, arguments.options);
        report = summaryLines(file, summary, database, timer.elapsed() / 1000.0);
    }

    // Temporary files are private; the database gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the pair of calls above. With a umask of 022
    // the mode becomes 0666 & ~022 = 0644. Doing this before the rename means the file does not
    // appear under its final name with private permissions.
    if (::chmod(QFile::encodeName(partial.fileName()).constData(), 0666 & ~mask) != 0)
        throw std::runtime_error(
            QStringLiteral("cannot set the permissions of %1").arg(partial.fileName()).toStdString());

    // std::filesystem::rename replaces an existing file, which QFile::rename refuses to do. The
    // error_code form does not throw for a failed rename, so the message can name both files.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error)
        throw std::runtime_error(QStringLiteral("cannot rename %1 to %2: %3")
                                     .arg(partial.fileName(), file, QString::fromStdString(error.message()))
                                     .toStdString());
    // The temporary name is gone once the rename succeeds, so there is nothing left to remove.
    // Every earlier exit leaves removal on.
    partial.setAutoRemove(false);
    for (const QString& line : report)
        print(stdout, line);
}

// Works directly in the target database, with no temporary copy: a failure is undone by dropping
// the tables. Only the steps inside the inner try are undone that way.
void generateOnServer(const Arguments& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QStringList report;
    {
        // A failed connection throws before any table is touched.
        const db::Connection connection(arguments.url, db::passwordFromEnvironment());
        QSqlDatabase database = connection.database();
        const QString shown = arguments.url.displayName();
        // This check stands outside the inner try on purpose: its exception must not reach the
        // handler that drops tables, or refusing to overwrite would delete the very tables it
        // protects.
        const QStringList existing = db::existingTables(database);
        if (!existing.isEmpty() && !arguments.recreate)
            throw std::runtime_error(QStringLiteral("%1 already has the tables %2; use --recreate to replace them")
                                         .arg(shown, existing.join(QStringLiteral(", ")))
                                         .toStdString());
        // Reached with tables present only when --recreate was given. Nothing below restores the
        // old tables if filling the new ones fails.
        db::dropTables(database);
        try {
            const db::DemoSummary summary = db::createDemoDatabase(database, arguments.options);
            if (!arguments.grantRead.isEmpty()) {
                // All grants take effect together or not at all. If one fails, the guard is
                // destroyed and rolls back before the handler below starts dropping tables on the
                // same connection.
                db::Transaction transaction(database);
                db::grantRead(database, arguments.grantRead);
                transaction.commit();
            }
            // Still inside the try, so a failure while reading the summary also counts as a failed
            // run and removes the tables.
            report = summaryLines(shown, summary, database, timer.elapsed() / 1000.0);
        } catch (const std::exception&) {
            // Tables are committed before they are filled: take them away again.
            try {
                // Has its own try because a second error here would replace the one that caused
                // the cleanup; it is printed instead.
                db::dropTables(database);
            } catch (const db::DatabaseError& error) {
                print(stderr,
                      QStringLiteral("kvd-demodb: cannot drop the tables of the failed run: ") + error.message());
            }
            // The inner handler has finished by now, so this rethrows the original exception, and
            // main reports the real cause.
            throw;
        }
    }
    if (!arguments.grantRead.isEmpty())
        report.append(QStringLiteral("  %1 may read every table").arg(arguments.grantRead));
    for (const QString& line : report)
        print(stdout, line);
}

} // namespace

// Parsing stays outside the try because it ends the process itself; what the generate functions
// throw becomes exit code 1.
int main(int argc, char* argv[])
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvd-demodb"));
    const Arguments arguments = parseArguments(app);
    try {
        if (arguments.url.engine == db::Engine::Sqlite)
            generateFile(arguments);
        else
            generateOnServer(arguments);
    } catch (const std::exception& error) {
        // By now the stack below main has unwound, so temporary files and connections are gone
        // before fail calls std::exit. The messages were encoded as UTF-8 by toStdString and are
        // decoded the same way.
        fail(kFailure, QStringLiteral("error: ") + QString::fromUtf8(error.what()));
    }
    return 0;
}
