// kvd-bench-rollforward: the "Movimentação do Imobilizado" roll-forward of company 01 over some
// 100,000 assets beside the "Depreciação Contábil por Bem" report on the same database and the
// same filters, each as the engine makes it (query, body, CSV file), with the sqlite3 shell's CSV
// export of each report's own statement as their common reference, all in one run.
//
//   kvd-bench-rollforward [--database FILE] [--assets N] [--runs N] [--index SGINDICE] [--pdf FILE]
//
// Every measured run is a process of its own (this program again, with --run), so that each
// report's peak memory is its own; the runs take turns, report by report, after one unmeasured
// round (a warm page cache for all). A missing database is made first by kvd-demodb.
#include "host/data/connection.h"
#include "host/data/params.h"
#include "host/report/csv.h"
#include "host/report/definition.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace {

// One stream for the printed comparison. runOnce() does not use it: it prints its answer with
// printf, and nothing else may join that line on standard output.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The mark covers the process's whole life and does not go down, which is why each measured run
// gets a process of its own: in a shared one, the larger report would hide the smaller.
long peakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

// Median, lowest and highest of one series, in the unit of the values put in: seconds for the
// times, MiB for the memory.
struct Spread {
    double median = 0, low = 0, high = 0;
};

// Sorts its own copy. Five values give index 2, the true middle; an even number gives the upper of
// the two middle values. An empty series gives three zeros.
Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// The key serves as the value of --run, as part of the file names and as the index of the result
// maps. QMap keeps its keys sorted, so "bem" comes before "movimentacao" in each loop, and
// compare() names both keys again for its final ratio.
const QMap<QString, QString> kReports{
    {QStringLiteral("bem"), QStringLiteral("KVD047-01-bem.json")},
    {QStringLiteral("movimentacao"), QStringLiteral("KVD047-03-movimentacao.json")},
};

// The texts the screen's binding gives the nineteen parameters: company 01, 01/01/2026 to
// 30/11/2026, every record, the index when one is named.
void fillParameters(data::TParams& params, const QSqlDatabase& database, const QString& shortName)
{
    // Without an index these parameters hold a single blank rather than an empty text, and the use
    // flag is N.
    QString code = QStringLiteral(" "), type = QStringLiteral(" "), name = QStringLiteral(" "),
            sg = QStringLiteral(" "), use = QStringLiteral("N");
    if (!shortName.isEmpty()) {
        QSqlQuery q(database);
        // More than one row may match the short name; ordering by CDINDICE makes the choice of the
        // first one repeatable from run to run.
        if (!q.prepare(QStringLiteral("SELECT CDINDICE, CDTPINDICE, NMINDICE FROM INDICE WHERE SGINDICE = ? AND "
                                      "IDPERVALOR = '2' ORDER BY CDINDICE")))
            throw vcl::Exception(q.lastError().text());
        q.bindValue(0, shortName);
        // A failed query and an unknown short name end in the same exception, so the benchmark
        // does not quietly measure the report without the index that was asked for.
        if (!q.exec() || !q.next())
            throw vcl::Exception(QStringLiteral("índice %1 não encontrado").arg(shortName));
        code = q.value(0).toString();
        type = q.value(1).toString();
        name = q.value(2).toString();
        sg = shortName;
        use = QStringLiteral("S");
    }
    // Each of the selection filters is an empty value beside a flag of T, so none of them narrows
    // the report. A change here affects the shell's script and the engine's runs together, as both
    // are prepared from these texts.
    const QMap<QString, QString> texts{
        {"P_CDEMPRESA", "01"},  {"P_PERINI", "01/01/2026"}, {"P_PERFIN", "30/11/2026"},  {"P_CDGRUPOBEM", ""},
        {"P_TCDGRUPOBEM", "T"}, {"P_CDPATRIBEMATIVO", ""},  {"P_TCDPATRIBEMATIVO", "T"}, {"P_CDFILIAL", ""},
        {"P_TCDFILIAL", "T"},   {"P_CDCENTCUST", ""},       {"P_TCDCENTCUST", "T"},      {"P_DTINICIAL", ""},
        {"P_DTFINAL", ""},      {"P_TDATA", "T"},           {"P_CDINDICEFIN", code},     {"P_TPINDICE", type},
        {"P_USAINDICE", use},   {"P_NMINDICE", name},       {"P_SGINDICE", sg}};
    // Goes through the parameters that are already in the list, so they must have been added
    // before. The name is put in upper case to match the keys above; a name without an entry
    // receives a null text.
    for (int i = 0; i < params.Count(); ++i)
        params.Items(i).SetAsString(texts.value(params.Items(i).Name().toUpper()));
}

// Used both by compare() for the shell's script and by each child process for its own run. Since
// the definition, the texts and the engine are the same, both sides execute the same statement
// with the same values.
report::PreparedReport prepare(const QString& key, const QSqlDatabase& database, const QString& shortName)
{
    const report::ReportDefinition definition =
        report::ReportDefinition::Load(QStringLiteral(KVD_REPORTS_DIR "/") + kReports.value(key));
    data::TParams params;
    // The list is built from what the definition declares, with dates given a date type and
    // everything else a string type, before the texts are put in.
    for (const QString& name : definition.DeclaredParameters())
        params.Add(name, definition.KindOf(name) == report::ParamKind::Date ? data::ftDate : data::ftString);
    fillParameters(params, database, shortName);
    return report::PrepareReport(definition, params, db::Engine::Sqlite);
}

// A bound value as an SQL literal for the shell's ".parameter set".
QString literal(const QVariant& v)
{
    // NULL stays outside the quotes, as it would otherwise be bound as text.
    if (v.isNull())
        return QStringLiteral("NULL");
    // A date is written as 2026-01-01, independent of the regional settings that main() has
    // chosen.
    QString text = v.metaType() == QMetaType::fromType<QDate>() ? v.toDate().toString(Qt::ISODate) : v.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The shell removes the double quotes when it reads the command, and the single quotes then
    // mark an SQL text. With the doubling above, D'Avila is sent as "'D''Avila'".
    return QStringLiteral("\"'%1'\"").arg(text);
}

// One measured run, in this process: query and body, then the CSV file. Prints one line:
// seconds, peak KiB, assets read, body lines.
int runOnce(const QString& database, const QString& key, const QString& shortName, const QString& csv)
{
    data::TdtmDBGeral dataModule;
    dataModule.Connect(database);
    const report::PreparedReport prepared = prepare(key, dataModule.Database(), shortName);
    // The rows the query gave: one per asset read.
    qint64 rows = 0;
    report::RunControl control;
    // The callback keeps the latest number it was given, so after the build the variable holds the
    // last progress reported. It refers to a local variable, which outlives the build.
    control.progress = [&rows](qint64 read) { rows = read; };
    QElapsedTimer timer;
    // Started after connecting and preparing, so the engine's time is for query, body and file.
    // The shell's time, in contrast, includes starting its process.
    timer.start();
    const report::ReportBody body = report::BuildReport(prepared, dataModule.Database(), control);
    report::WriteCsvFile(body, csv);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // runChild() splits this line at the blanks and expects these four fields in this order, so
    // the two have to be changed together. The peak is read here, after the file has been written
    // and while the body is still in memory.
    std::printf("%.6f %ld %lld %zu\n", seconds, peakKib(), static_cast<long long>(rows), body.lines.size());
    return 0;
}

// What compare() gathers for one report over all rounds. The two lists grow together, one entry
// for each measured round, while the two counts are replaced each time and end with those of the
// last run.
struct Measured {
    std::vector<double> seconds;
    std::vector<double> peakMib;
    qint64 assets = 0;
    qint64 lines = 0;
};

// Starts this same program with the given arguments and reads its one-line answer. On failure it
// sets the error, returns false and leaves the collected figures as they were.
bool runChild(const QStringList& arguments, Measured& into, bool keep, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForFinished(3600 * 1000) || p.exitCode() != 0) {
        *error = QStringLiteral("run failed (exit code %1)").arg(p.exitCode());
        return false;
    }
    // simplified() removes the line end and joins runs of blanks, so the split gives exactly the
    // printed fields. Any further output of the child would change their number and be reported as
    // an unexpected answer.
    const QStringList fields = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
    if (fields.size() != 4) {
        *error = QStringLiteral("unexpected answer: %1").arg(fields.join(u' '));
        return false;
    }
    // In the warm-up round keep is false: the run must still succeed and give its counts, but its
    // time and memory are left out. The peak arrives in KiB, so 204800 is stored as 200 MiB.
    if (keep) {
        into.seconds.push_back(fields[0].toDouble());
        into.peakMib.push_back(fields[1].toDouble() / 1024.0);
    }
    into.assets = fields[2].toLongLong();
    into.lines = fields[3].toLongLong();
    return true;
}

// Feeds the script through standard input and returns the wall-clock seconds from before the
// process is started to its end, or -1 with the error set. The rows themselves go to the file
// named in the script, not through this process.
double runShell(const QString& sqlite3, const QString& database, const QString& script, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(sqlite3, {QStringLiteral("-readonly"), database});
    p.write(script.toUtf8());
    // Ends the shell's input. Without it the shell would wait for further commands and the run
    // would last until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        *error = QStringLiteral("sqlite3 failed (exit code %1)").arg(p.exitCode());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

int compare(const QString& database, qint64 assets, int runs, const QString& shortName, const QString& pdf)
{
    // This has to be finished before the first child is started: the children connect to the file
    // by name and do not create it.
    if (!QFileInfo::exists(database)) {
        out() << "making " << database << " with " << assets << " assets..." << Qt::endl;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(KVD_DEMODB),
                {QStringLiteral("--database"), database, QStringLiteral("--assets"), QString::number(assets)});
        if (!p.waitForFinished(3600 * 1000) || p.exitCode() != 0) {
            out() << "kvd-demodb failed" << Qt::endl;
            return 1;
        }
    }
    // Holds the CSV files of both the shell and the engine, which are deleted with it when this
    // function returns.
    QTemporaryDir files;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        out() << "sqlite3 shell not found: its reference is skipped" << Qt::endl;
    // The shell's script for each report: its statement as the engine prepares it, the same
    // values bound as parameters.
    std::map<QString, QString> scripts;
    {
        // The block ends the connection before the rounds begin, so this process does not keep the
        // database open beside the processes being measured.
        data::TdtmDBGeral dataModule;
        dataModule.Connect(database);
        for (const QString& key : kReports.keys()) {
            const report::PreparedReport prepared = prepare(key, dataModule.Database(), shortName);
            QString script = QStringLiteral(".parameter init\n");
            for (qsizetype i = 0; i < prepared.query.values.size(); ++i)
                script +=
                    QStringLiteral(".parameter set ?%1 %2\n").arg(i + 1).arg(literal(prepared.query.values.at(i)));
            // Both texts go into one arg() call, which does not look for placeholders in what it
            // has just inserted. The shell's file has a name of its own, such as bem-shell.csv,
            // apart from the engine's bem.csv.
            script += QStringLiteral(".headers on\n.mode csv\n.output %1\n%2;\n")
                          .arg(files.filePath(key + QStringLiteral("-shell.csv")), prepared.query.sql);
            scripts[key] = script;
        }
    }
    out() << "company 01, 01/01/2026 to 30/11/2026"
          << (shortName.isEmpty() ? QString() : QStringLiteral(", índice ") + shortName) << ", database "
          << QFileInfo(database).fileName() << "; " << runs << " measured runs of each, in turns" << Qt::endl;

    std::map<QString, Measured> engine;
    std::map<QString, std::vector<double>> shell;
    // With 5 runs this makes six rounds, of which round 0 is the warm-up. In each round a report's
    // shell run is followed directly by its engine run, then comes the next report, so a slow
    // spell of the machine is shared among them.
    for (int r = 0; r <= runs; ++r) {
        for (const QString& key : kReports.keys()) {
            QString error;
            if (!sqlite3.isEmpty()) {
                const double s = runShell(sqlite3, database, scripts[key], &error);
                // A failure in any round, the warm-up included, ends the comparison with code 1,
                // so the medians printed below rest on complete series.
                if (s < 0) {
                    out() << error << Qt::endl;
                    return 1;
                }
                if (r > 0)
                    shell[key].push_back(s);
            }
            // The database is named explicitly, so the child does not fall back on a default name
            // made from its own --assets value. The presence of --run is what sends it to
            // runOnce().
            QStringList arguments{QStringLiteral("--run"),      key,
                                  QStringLiteral("--database"), database,
                                  QStringLiteral("--csv"),      files.filePath(key + QStringLiteral(".csv"))};
            if (!shortName.isEmpty())
                arguments << QStringLiteral("--index") << shortName;
            if (!runChild(arguments, engine[key], r > 0, &error)) {
                out() << key << ": " << error << Qt::endl;
                return 1;
            }
        }
    }

    const auto seconds = [](const Spread& s) {
        return QStringLiteral("%1 s (%2 to %3)").arg(s.median, 0, 'f', 2).arg(s.low, 0, 'f', 2).arg(s.high, 0, 'f', 2);
    };
    out() << Qt::endl << "medians (lowest to highest):" << Qt::endl;
    for (const QString& key : kReports.keys()) {
        const Measured& m = engine[key];
        const Spread time = spread(m.seconds), memory = spread(m.peakMib);
        out() << "  " << kReports.value(key) << ": " << m.assets << " assets read, " << m.lines << " body lines"
              << Qt::endl;
        // Without the shell there is no reference, so the engine's time is printed alone and no
        // ratio is formed.
        if (!shell[key].empty()) {
            const Spread s = spread(shell[key]);
            out() << "    sqlite3 shell, query to CSV          " << seconds(s) << Qt::endl;
            out() << "    engine, query and body to CSV        " << seconds(time) << "  "
                  << QString::number(time.median / s.median, 'f', 2) << " x the shell (target: at most 1.5)"
                  << Qt::endl;
        } else {
            out() << "    engine, query and body to CSV        " << seconds(time) << Qt::endl;
        }
        out() << "    peak memory of the run's process     "
              << QStringLiteral("%1 MiB (%2 to %3; target: under 300 MiB)")
                     .arg(memory.median, 0, 'f', 0)
                     .arg(memory.low, 0, 'f', 0)
                     .arg(memory.high, 0, 'f', 0)
              << Qt::endl;
    }
    // Both series hold at least one time here, because main() asks for one run or more and a
    // failed run has already returned. Above 1 the roll-forward is the slower report: 3.0 s
    // against 2.0 s gives 1.50.
    const Spread roll = spread(engine[QStringLiteral("movimentacao")].seconds);
    const Spread bem = spread(engine[QStringLiteral("bem")].seconds);
    out() << Qt::endl
          << "roll-forward against the by-asset report: " << QString::number(roll.median / bem.median, 'f', 2)
          << " x its time" << Qt::endl;
    if (!pdf.isEmpty()) {
        // The roll-forward's pages, as the PDF button writes them.
        data::TdtmDBGeral dataModule;
        dataModule.Connect(database);
        const report::PreparedReport prepared =
            prepare(QStringLiteral("movimentacao"), dataModule.Database(), shortName);
        const report::ReportBody body = report::BuildReport(prepared, dataModule.Database());
        QElapsedTimer timer;
        // Started after the body has been built, so the time is for writing the pages alone. This
        // happens in the parent process and after the rounds, so it has no part in the peaks
        // printed above.
        timer.start();
        report::Renderers().writePdf(body, pdf);
        out() << "roll-forward's PDF: " << pdf << ", " << QFileInfo(pdf).size() / 1024 << " KiB in "
              << QString::number(timer.nsecsElapsed() / 1e9, 'f', 2) << " s" << Qt::endl;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform when it is constructed. The children
    // go through here as well and so need no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The fixed-asset roll-forward beside the by-asset report over a large demo database."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("SQLite database (made when missing)."), QStringLiteral("FILE"));
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("Assets of a database to make (190000)."),
                                    QStringLiteral("N"), QStringLiteral("190000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs of each (5)."),
                                  QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption index(QStringLiteral("index"), QStringLiteral("Also convert into this index (USD)."),
                                   QStringLiteral("SGINDICE"));
    const QCommandLineOption runOne(QStringLiteral("run"), QStringLiteral("One measured run of a report (internal)."),
                                    QStringLiteral("REPORT"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("The CSV file of --run."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Also write the roll-forward's PDF file."),
                                 QStringLiteral("FILE"));
    parser.addOptions({database, assets, runs, index, runOne, csv, pdf});
    parser.process(app);

    const qint64 count = parser.value(assets).toLongLong();
    // The default lies in the system's temporary directory and carries the asset count, so a later
    // benchmark with the same count finds the database already made.
    const QString file =
        parser.isSet(database)
            ? parser.value(database)
            : QDir(QDir::tempPath()).filePath(QStringLiteral("kvd-bench-rollforward-%1.sqlite").arg(count));
    try {
        if (parser.isSet(runOne)) {
            // Checked here because looking up an unknown key in kReports would give an empty file
            // name and a less helpful error further on.
            if (!kReports.contains(parser.value(runOne)))
                throw vcl::Exception(QStringLiteral("unknown report %1").arg(parser.value(runOne)));
            // Returning here keeps a child from reaching compare(), which would start children of
            // its own. Its exit code and its one line of output are all that the parent reads.
            return runOnce(file, parser.value(runOne), parser.value(index), parser.value(csv));
        }
        // At least one measured run is enforced, also when the number cannot be read, so the
        // ratios in compare() have a time to divide by.
        return compare(file, count, std::max(1, parser.value(runs).toInt()), parser.value(index), parser.value(pdf));
    } catch (const vcl::Exception& e) {
        std::fprintf(stderr, "kvd-bench-rollforward: %s\n", qPrintable(e.Message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvd-bench-rollforward: %s\n", e.what());
        return 1;
    }
}
