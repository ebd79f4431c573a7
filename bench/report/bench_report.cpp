// kvd-bench-report: the "Depreciação Contábil por Bem" report of company 01 over some 100,000
// assets, as the engine makes it (query, body, CSV file; then the PDF file), beside baselines
// measured in the same run: the same query exported to CSV by the sqlite3 shell, and LibreOffice's
// headless conversion of that CSV to PDF.
//
//   kvd-bench-report [--database FILE] [--assets N] [--runs N] [--out DIRECTORY] [--index SGINDICE]
//                    [--no-pdf] [--no-office]
//
// A missing database is made first by kvd-demodb (in its own process, so that its memory is not
// this process's peak).
#include "db/connection.h"
#include "host/cli/filtervalues.h"
#include "host/data/connection.h"
#include "host/data/params.h"
#include "host/report/csv.h"
#include "host/report/definition.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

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
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The stream is made on the first call and shared by the functions below. Their lines end in
// Qt::endl, which also flushes, so a progress message such as "making ..." appears before the long
// step it announces.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The kernel keeps this figure as a high-water mark that does not fall when memory is freed, so a
// reading covers everything the process did before it. For RUSAGE_CHILDREN it is the largest
// single child that has ended and been waited for, not the sum of the children.
long peakKib(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

// Takes a copy because it sorts. The element at size / 2 is the middle one of an odd count (index
// 1 of 3) and the upper of the two middle ones of an even count (index 2 of 4); no average is
// taken. An empty list gives 0, so a caller that divides by the result must check for values
// first.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The shortest time is the one least disturbed by other work on the machine. An empty list gives 0
// here too.
double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// main() fills this once from the command line and run() passes it on unchanged. The output, cli
// and xlsxAgainstCsv modes exclude each other by the order in which run() tests them.
struct Options {
    QString database;
    // Used when the database is missing, and in main() for the default file name; an existing
    // database keeps whatever number of assets it has.
    qint64 assets = 170000;
    // Measured runs. The loops go from 0 to this number inclusive, so 3 means four rounds with the
    // first one thrown away. main() keeps it at 1 or more.
    int runs = 3;
    // Where the CSV and PDF files go. Without --out it is a temporary directory that disappears
    // with the process.
    QString outDir;
    // Empty means that no index was named: the command line then gets no --index and the heading
    // does not mention one.
    QString index;
    bool pdf = true;
    bool office = true;
    bool cli = false;    // the command-line program against the screen's CSV button, then stop
    bool xlsxAgainstCsv = false; // the XLSX output against the CSV output, then stop
    QString output;      // only this file output ("csv", "xlsx", "pdf"), then stop
    // Read by runOutput() alone, so it has no effect unless output is set.
    bool whole = false;  // ... written from the whole body instead of line by line
};

// The filter values of this run, as a user leaves them on the screen.
cli::ReportFilterValues filterValues(const QString& index)
{
    // These values must stay equal to the literals that runCommandLine() passes to the other
    // program, and to the period and company printed in the heading; otherwise the two sides would
    // measure different reports.
    cli::ReportFilterValues v;
    v.company = QStringLiteral("01");
    v.periodFrom = QStringLiteral("01/01/2026");
    v.periodTo = QStringLiteral("30/11/2026");
    v.index = index;
    return v;
}

// The parameters as the screen's own binding gives them: the values put into its fields and its
// BeforeGetQueryParams run, so that nothing of its rules is written again here.
void screenParameters(const report::ReportDefinition& definition, const QString& index, TfrmDeprContBem& screen,
                      const vcl::RecordingPresenter& presenter, data::TParams& params)
{
    // The fields must be filled before GetQueryParams is called, because the binding reads its
    // values from them.
    cli::ApplyToScreen(filterValues(index), screen);
    bool bound = false;
    // An EAbort carries no text of its own to show here, so it is swallowed and bound stays false.
    // The check below turns it into an exception that carries the messages recorded by the
    // presenter.
    try {
        bound = screen.rpddPadrao->GetQueryParams(definition, params);
    } catch (const vcl::EAbort&) {
    }
    // A recorded message counts as a refusal even when the binding returned true. The presenter
    // has been recording since run() created it, so a message from start-up also ends the
    // benchmark here rather than letting it measure a doubtful set of parameters.
    if (!bound || !presenter.messages.isEmpty())
        throw vcl::Exception(QStringLiteral("the screen refused the filters: ") + presenter.texts().join(u' '));
}

// A bound value as an SQL literal for the shell's ".parameter set".
QString literal(const QVariant& v)
{
    // NULL goes out without quotes; quoted, it would be bound as a four-letter text.
    if (v.isNull())
        return QStringLiteral("NULL");
    // Dates are written in ISO form, so 30 November 2026 becomes 2026-11-30 whatever the regional
    // settings are. Other types use QVariant's own text.
    QString text = v.metaType() == QMetaType::fromType<QDate>() ? v.toDate().toString(Qt::ISODate) : v.toString();
    // Doubling the quote is SQL's way of keeping it inside a text literal: D'Avila becomes
    // D''Avila.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    // Two layers of quotes, for two readers: the shell takes the double quotes off when it splits
    // the command into arguments, and the single quotes that remain make the value an SQL text.
    // The value 01 is thus written as "'01'".
    return QStringLiteral("\"'%1'\"").arg(text);
}

// Runs a program to its end; the wall-clock seconds, or a negative number when it failed.
double runProcess(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
                  QString* error)
{
    // Standard error goes straight through to this process's own, where it can be seen while the
    // program runs. Standard output is held back and used for the message when the exit code is
    // bad.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // Started before the process is, so the result includes creating the process and loading the
    // program, not just its work.
    timer.start();
    p.start(program, arguments);
    // A program that cannot be started is reported here with QProcess's own reason, apart from one
    // that starts and then fails.
    if (!p.waitForStarted(30000)) {
        *error = p.errorString();
        return -1;
    }
    // Closing the channel gives the program its end of input. The sqlite3 shell reads its script
    // from there and would otherwise wait for more commands until the timeout.
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(timeoutMs)) {
        *error = QStringLiteral("did not end within %1 s").arg(timeoutMs / 1000);
        // The second wait, after the kill, lets the process really end before the QProcess object
        // is destroyed.
        p.kill();
        p.waitForFinished();
        return -1;
    }
    // Read before the exit code is looked at and any output is collected, so that neither adds to
    // the time.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Both tests are needed: a crashed process has no meaningful exit code, and a normal exit can
    // still report an error through its code.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error =
            QStringLiteral("exit code %1: %2").arg(p.exitCode()).arg(QString::fromLocal8Bit(p.readAllStandardOutput()));
        return -1;
    }
    return seconds;
}

// The text is padded on the right to 46 characters and the number on the left to 8, so the columns
// line up: 2.5 seconds is printed as "2.50" after four blanks.
void row(const QString& what, double seconds, const QString& note = QString())
{
    out() << QStringLiteral("  %1 %2 s  %3").arg(what, -46).arg(seconds, 8, 'f', 2).arg(note) << Qt::endl;
}

// One file output alone, as the menu runs it (the lines written as they are made) or from the whole
// body, so that the process's peak memory is that way's.
int runOutput(const Options& o, const report::PreparedReport& prepared, data::TdtmDBGeral& dataModule, const QDir& dir)
{
    // The result is a null pointer when no output goes by that name, which ends the program with
    // code 1 before anything is built.
    const report::FileOutput* output = report::FindFileOutput(o.output);
    if (!output) {
        out() << "no file output " << o.output << Qt::endl;
        return 1;
    }
    const QString file = dir.filePath(QStringLiteral("engine.") + output->Suffix());
    std::vector<double> times;
    qint64 lines = 0;
    // Round 0 warms the caches and is not recorded. It still counts towards the peak memory, which
    // does no harm to the figure, as it does the same work as the rounds after it.
    for (int r = 0; r <= o.runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        // Both branches keep their objects in a block of their own, so the body or the sink is
        // destroyed before the timer is read and the time of that is included. The two ways can
        // therefore be compared.
        if (o.whole) {
            const report::ReportBody body = report::BuildReport(prepared, dataModule.Database());
            output->Write(body, file);
            lines = qint64(body.lines.size());
        } else {
            // The sink receives the lines while the report is being built. The braces stand for a
            // default run control, without a progress callback of ours.
            report::FileOutputSink sink(*output, file);
            report::BuildReport(prepared, dataModule.Database(), {}, &sink);
        }
        if (r > 0)
            times.push_back(timer.nsecsElapsed() / 1e9);
    }
    // front() and back() below need at least one value, which holds because main() does not let
    // runs fall under 1 and each round after the first adds a time.
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    out() << output->Name() << (o.whole ? " from the whole body" : " written line by line") << ", "
          << QFileInfo(o.database).fileName() << ": median " << QString::number(median(times), 'f', 2) << " s (best "
          << QString::number(sorted.front(), 'f', 2) << ", worst " << QString::number(sorted.back(), 'f', 2) << ", "
          << times.size() << " runs), " << QFileInfo(file).size() / 1024 << " KiB"
          << (o.whole ? QStringLiteral(", %1 body lines").arg(lines) : QString()) << "; peak memory "
          << peakKib() / 1024 << " MiB" << Qt::endl;
    return 0;
}

// The XLSX output against the CSV output, both written line by line as the menu writes them,
// taking turns.
int runXlsxAgainstCsv(const Options& o, const report::PreparedReport& prepared, data::TdtmDBGeral& dataModule,
                      const QDir& dir)
{
    // The two lists get one entry each per measured round, so they end with the same length and
    // the machine's other work falls on both formats about equally.
    std::vector<double> csvTimes, xlsxTimes;
    for (int r = 0; r <= o.runs; ++r)
        for (const QString& suffix : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            // The sink is made before the timer starts, so creating it is not part of the time for
            // either format.
            report::FileOutputSink sink(*report::FindFileOutput(suffix), dir.filePath(QStringLiteral("par.") + suffix));
            QElapsedTimer timer;
            timer.start();
            report::BuildReport(prepared, dataModule.Database(), {}, &sink);
            if (r > 0)
                (suffix == QLatin1String("csv") ? csvTimes : xlsxTimes).push_back(timer.nsecsElapsed() / 1e9);
        }
    // Takes its own copy to sort and needs a non-empty list: 2.41, 2.30 and 2.35 give "2.30 to
    // 2.41 s".
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 to %2 s").arg(v.front(), 0, 'f', 2).arg(v.back(), 0, 'f', 2);
    };
    out() << "XLSX against CSV, written line by line, " << QFileInfo(o.database).fileName() << ", " << o.runs
          << " runs each, taking turns:" << Qt::endl
          << "  CSV   median " << QString::number(median(csvTimes), 'f', 2) << " s (" << spread(csvTimes) << "), "
          << QFileInfo(dir.filePath(QStringLiteral("par.csv"))).size() / 1024 << " KiB" << Qt::endl
          << "  XLSX  median " << QString::number(median(xlsxTimes), 'f', 2) << " s (" << spread(xlsxTimes) << "), "
          << QFileInfo(dir.filePath(QStringLiteral("par.xlsx"))).size() / 1024 << " KiB" << Qt::endl
          << "  ratio " << QString::number(median(xlsxTimes) / median(csvTimes), 'f', 2) << " (target: at most 3)"
          << Qt::endl;
    return 0;
}

// The command-line program against the screen's own CSV button in this process, taking turns: the
// same report, the same filters, a CSV file each.
int runCommandLine(const Options& o, const report::ReportDefinition& definition, TfrmDeprContBem& screen,
                   const QDir& dir)
{
    // Each side writes to a file of its own, so neither overwrites the other's result and both can
    // be compared after a run with --out.
    const QString cliCsv = dir.filePath(QStringLiteral("linha.csv"));
    const QString screenCsv = dir.filePath(QStringLiteral("tela.csv"));
    // The literals repeat filterValues(): a change to company or period has to be made in both
    // places. The report is chosen by its title, taken from the definition that the screen side
    // executes.
    QStringList arguments{QStringLiteral("--database"), o.database, QStringLiteral("--reports"),
                          QStringLiteral(KVD_REPORTS_DIR), QStringLiteral("--title"), definition.title,
                          QStringLiteral("--output"), QStringLiteral("csv"), QStringLiteral("--file"), cliCsv,
                          QStringLiteral("--company"), QStringLiteral("01"), QStringLiteral("--from"),
                          QStringLiteral("01/01/2026"), QStringLiteral("--to"), QStringLiteral("30/11/2026")};
    if (!o.index.isEmpty())
        arguments << QStringLiteral("--index") << o.index;
    screen.rpddPadrao->ProgressDelay = 3600 * 1000;
    // Answers the screen's question for a file name with a fixed path, so no dialog has to be
    // served. The lambda refers to a local variable and may be called only while this function is
    // running.
    screen.rpddPadrao->AskFileName = [&](report::Output) { return screenCsv; };
    std::vector<double> cliTimes, screenTimes;
    for (int r = 0; r <= o.runs; ++r) {
        QString error;
        // The time covers the whole life of the other program: start-up, connection, binding and
        // file. The screen's side below runs in a process that has already done its start-up, and
        // that difference is what the ratio shows.
        const double s = runProcess(QStringLiteral(KVD_CLI), arguments, {}, 3600 * 1000, &error);
        if (s < 0) {
            out() << "ativofixo-relatorio failed: " << error << Qt::endl;
            return 1;
        }
        // The fields are filled again in each round, before the timer starts, so that every
        // execution begins from the same filters and filling them is not measured.
        cli::ApplyToScreen(filterValues(o.index), screen);
        QElapsedTimer timer;
        timer.start();
        screen.rpddPadrao->Execute(definition, report::Output::Csv);
        const double t = timer.nsecsElapsed() / 1e9;
        if (r > 0) {
            cliTimes.push_back(s);
            screenTimes.push_back(t);
        }
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 to %2 s").arg(v.front(), 0, 'f', 2).arg(v.back(), 0, 'f', 2);
    };
    out() << "command line against the screen, CSV of " << QFileInfo(o.database).fileName() << ", " << o.runs
          << " runs each, taking turns:" << Qt::endl
          << "  screen's CSV button (this process)   median " << QString::number(median(screenTimes), 'f', 2)
          << " s (" << spread(screenTimes) << ")" << Qt::endl
          << "  ativofixo-relatorio (whole process)  median " << QString::number(median(cliTimes), 'f', 2) << " s ("
          << spread(cliTimes) << ")" << Qt::endl
          << "  ratio " << QString::number(median(cliTimes) / median(screenTimes), 'f', 2) << " (target: at most 1.2)"
          << Qt::endl;
    return 0;
}

// Prepares the database, the application objects and the bound statement once, then hands over to
// one of the single modes or makes the full comparison. Everything measured afterwards uses the
// same prepared statement or the same screen. Returns the process's exit code; errors that are
// thrown reach main().
int run(const Options& o)
{
    // An existing file is used as it is, whatever --assets says, so a second benchmark with the
    // same database skips this step.
    if (!QFileInfo::exists(o.database)) {
        out() << "making " << o.database << " with " << o.assets << " assets..." << Qt::endl;
        QString error;
        const double s = runProcess(
            QStringLiteral(KVD_DEMODB),
            {QStringLiteral("--database"), o.database, QStringLiteral("--assets"), QString::number(o.assets)}, {},
            3600 * 1000, &error);
        if (s < 0) {
            out() << "kvd-demodb failed: " << error << Qt::endl;
            return 1;
        }
        out() << "  made in " << s << " s" << Qt::endl;
    }
    QDir().mkpath(o.outDir);
    const QDir dir(o.outDir);

    // Declared first so that it is destroyed last: it has to be in place for whatever the objects
    // below report, and screenParameters() reads the messages it collects.
    vcl::ScopedRecordingPresenter presenter;
    vcl::TApplication application;
    data::TdtmDBGeral dataModule;
    dataModule.Connect(o.database);
    report::SetReportsDirectory(QStringLiteral(KVD_REPORTS_DIR));
    Cli_kvd04700::StartUp();
    // A local object whose destructor calls the module's ShutDown, so that it happens on each
    // return and also when an exception leaves this function. Being declared after the data module
    // and the application, it runs before those two are destroyed.
    struct ShutDown {
        ~ShutDown() { Cli_kvd04700::ShutDown(); }
    } shutDown;
    // This makes the form that frmDeprContBem points to on the next line, so it has to come before
    // the pointer is used.
    CriaRelDeprCont();
    TfrmDeprContBem& screen = *frmDeprContBem;
    const report::ReportDefinition definition =
        report::ReportDefinition::Load(QStringLiteral(KVD_REPORTS_DIR "/KVD047-01-bem.json"));
    data::TParams params;
    screenParameters(definition, o.index, screen, *presenter, params);
    // Turns the definition and the bound parameters into the SQL text and its ordered values. The
    // shell's script and the engine's runs both take them from here, which is what makes their
    // times comparable.
    const report::PreparedReport prepared = report::PrepareReport(definition, params, db::Engine::Sqlite);

    // The single modes come before anything else is measured, so the peak memory that runOutput()
    // prints is not raised by another way of making the report. When several are given, --output
    // wins, then --cli.
    if (!o.output.isEmpty())
        return runOutput(o, prepared, dataModule, dir);
    if (o.cli)
        return runCommandLine(o, definition, screen, dir);
    if (o.xlsxAgainstCsv)
        return runXlsxAgainstCsv(o, prepared, dataModule, dir);

    out() << "report: " << definition.title
          << (o.index.isEmpty() ? QString() : QStringLiteral(" (índice ") + o.index + u')')
          << ", company 01, 01/01/2026 to 30/11/2026, database " << QFileInfo(o.database).fileName() << Qt::endl;

    // The shell's script: the same statement with the same values, bound as parameters.
    QString script = QStringLiteral(".parameter init\n");
    // The list counts from 0 and SQLite's numbered parameters from 1, hence i + 1. A first value
    // of 01 gives the line: .parameter set ?1 "'01'".
    for (qsizetype i = 0; i < prepared.query.values.size(); ++i)
        script += QStringLiteral(".parameter set ?%1 %2\n").arg(i + 1).arg(literal(prepared.query.values.at(i)));
    const QString shellCsv = dir.filePath(QStringLiteral("shell.csv"));
    // The two texts are passed to a single arg() call, which fills both places in one pass, so a %
    // followed by a digit in the path is not taken for a placeholder. The rows go to the file, as
    // the engine's do, and not through a pipe.
    script += QStringLiteral(".headers on\n.mode csv\n.output %1\n%2;\n").arg(shellCsv, prepared.query.sql);
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        out() << "  sqlite3 shell not found: its baseline is skipped" << Qt::endl;

    // The shell and the engine take turns, after one unmeasured run each (a warm page cache for
    // both), so that the machine's other work weighs on both alike.
    std::vector<double> shellTimes, bodyTimes, csvTimes, totalTimes, workerTimes;
    report::ReportBody body;
    const QString engineCsv = dir.filePath(QStringLiteral("engine.csv"));
    // A missing shell is treated like a failed one: its turns are skipped and the engine is still
    // measured.
    bool shellFailed = sqlite3.isEmpty();
    for (int r = 0; r <= o.runs; ++r) {
        if (!shellFailed) {
            QString error;
            const double s =
                runProcess(sqlite3, {QStringLiteral("-readonly"), o.database}, script.toUtf8(), 600000, &error);
            if (s < 0) {
                out() << "  sqlite3 failed: " << error << Qt::endl;
                shellFailed = true;
                // Times taken before a failure are dropped too. The empty list then leaves out the
                // shell's line, the ratios and the LibreOffice step.
                shellTimes.clear();
            } else if (r > 0) {
                shellTimes.push_back(s);
            }
        }
        // The engine: query and body, then the CSV file, as the screen's CSV button runs them.
        body = report::ReportBody();
        QElapsedTimer timer;
        timer.start();
        body = report::BuildReport(prepared, dataModule.Database());
        const double b = timer.nsecsElapsed() / 1e9;
        report::WriteCsvFile(body, engineCsv);
        // The timer keeps running through both steps, so the CSV part is a difference: 3.0 s in
        // total with 2.2 s for the body leaves 0.8 s for the file.
        const double t = timer.nsecsElapsed() / 1e9;
        if (r > 0) {
            bodyTimes.push_back(b);
            csvTimes.push_back(t - b);
            totalTimes.push_back(t);
        }
        // The whole way the screen's CSV button takes: worker thread, cloned connection, the CSV
        // written there line by line as the run makes the lines.
        timer.restart();
        // The job uses the database it is handed rather than the data module's, because a Qt SQL
        // connection may be used only in the thread that made it. It writes over the file made
        // just above, so the size printed later is that of this run's file.
        const report::ReportJob job = [&](const QSqlDatabase& database, const report::RunControl& control) {
            report::FileOutputSink sink(*report::FindFileOutput(QStringLiteral("csv")), engineCsv);
            return report::BuildReport(prepared, database, control, &sink);
        };
        report::RunInBackground(job, definition.title, 3600 * 1000, nullptr);
        if (r > 0)
            workerTimes.push_back(timer.nsecsElapsed() / 1e9);
    }
    // Read before the PDF is made. As the mark does not fall again, the CSV runs could not be told
    // apart from the PDF afterwards.
    const long peakAfterCsv = peakKib();

    // Counts detail lines alone; the body also holds lines of other kinds, which is why the two
    // numbers printed below can differ.
    qint64 details = 0;
    for (const report::ReportLine& line : body.lines)
        details += line.kind == report::LineKind::Detail ? 1 : 0;
    out() << "  " << details << " assets, " << body.lines.size() << " body lines, " << body.columns.size()
          << " columns; CSV " << QFileInfo(engineCsv).size() / 1024 << " KiB (shell's "
          << QFileInfo(shellCsv).size() / 1024 << " KiB)" << Qt::endl
          << Qt::endl;

    out() << "median and best of " << o.runs << " runs:" << Qt::endl;
    const auto times = [](const std::vector<double>& v) {
        return QStringLiteral("%1 s (best %2 s)").arg(median(v), 6, 'f', 2).arg(best(v), 5, 'f', 2);
    };
    // Medians are divided by medians and best times by best times: 3.00 s against the shell's 2.00
    // s gives "1.50 x the shell". Without shell times the text is empty, which also avoids
    // dividing by zero.
    const auto ratio = [&](const std::vector<double>& v) {
        return shellTimes.empty() ? QString()
                                  : QStringLiteral("  %1 x the shell (best: %2 x)")
                                        .arg(median(v) / median(shellTimes), 0, 'f', 2)
                                        .arg(best(v) / best(shellTimes), 0, 'f', 2);
    };
    const auto line = [&](const QString& what, const std::vector<double>& v, const QString& note = QString()) {
        out() << QStringLiteral("  %1 %2%3").arg(what, -52).arg(times(v), note) << Qt::endl;
    };
    if (!shellTimes.empty())
        line(QStringLiteral("sqlite3 shell, query to CSV"), shellTimes);
    line(QStringLiteral("engine, query to CSV (worker thread, as the screen)"), workerTimes,
         ratio(workerTimes) + QStringLiteral(" (target: at most 1.5)"));
    line(QStringLiteral("engine on this thread, query to CSV"), totalTimes, ratio(totalTimes));
    line(QStringLiteral("  of which query and body"), bodyTimes);
    line(QStringLiteral("  of which CSV from the body"), csvTimes);

    long peakAfterPdf = peakAfterCsv;
    // Negative means that no PDF was made, either because of --no-pdf or because the writer
    // failed. The comparison with LibreOffice tests for it.
    double pdfSeconds = -1;
    if (o.pdf) {
        const QString pdf = dir.filePath(QStringLiteral("engine.pdf"));
        QElapsedTimer timer;
        timer.start();
        try {
            // Writes from the body of the last round, so the time is that of the pages alone,
            // without the query.
            report::Renderers().writePdf(body, pdf);
            pdfSeconds = timer.nsecsElapsed() / 1e9;
            row(QStringLiteral("engine, PDF from the body"), pdfSeconds,
                QStringLiteral("%1 KiB").arg(QFileInfo(pdf).size() / 1024));
        } catch (const vcl::Exception& e) {
            out() << "  PDF writer failed: " << e.Message() << Qt::endl;
        }
        peakAfterPdf = peakKib();
    }

    if (o.office) {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // The conversion reads the file written by the shell, so it needs at least one measured
        // shell run as well as the program itself.
        if (soffice.isEmpty() || shellTimes.empty()) {
            out() << "  LibreOffice (soffice) not found: its CSV to PDF baseline is skipped" << Qt::endl;
        } else {
            // Children that have already ended, such as the sqlite3 runs, are in this figure. It
            // is printed beside the later one: if the two are equal, the conversion did not raise
            // the mark.
            const long childrenBefore = peakKib(RUSAGE_CHILDREN);
            QString error;
            // The profile must be given as an absolute file URL, or LibreOffice stops at start-up.
            const QString profile =
                QUrl::fromLocalFile(QFileInfo(dir.filePath(QStringLiteral("lo-profile"))).absoluteFilePath())
                    .toString();
            const double s = runProcess(soffice,
                                        {QStringLiteral("-env:UserInstallation=") + profile,
                                         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                         QStringLiteral("pdf"), QStringLiteral("--outdir"), o.outDir, shellCsv},
                                        {}, 3600 * 1000, &error);
            if (s < 0)
                out() << "  LibreOffice failed: " << error << Qt::endl;
            else {
                // LibreOffice names its result after the input file, so shell.csv becomes
                // shell.pdf in the output directory.
                row(QStringLiteral("LibreOffice, shell's CSV to PDF"), s,
                    QStringLiteral("%1 KiB, peak of the child processes %2 MiB (before: %3 MiB)")
                        .arg(QFileInfo(dir.filePath(QStringLiteral("shell.pdf"))).size() / 1024)
                        .arg(peakKib(RUSAGE_CHILDREN) / 1024)
                        .arg(childrenBefore / 1024));
                // Above 1 the engine is the faster one: 60 s against 4 s gives 15.0.
                if (pdfSeconds > 0)
                    out() << "  engine's PDF: " << QString::number(s / pdfSeconds, 'f', 1)
                          << " times faster than LibreOffice (target: at least 15)" << Qt::endl;
            }
        }
    }
    out() << Qt::endl
          << "peak memory of this process: " << peakAfterCsv / 1024 << " MiB after the CSV runs, "
          << peakAfterPdf / 1024 << " MiB after the PDF (target: under 300 MiB)" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is being constructed, so this must come
    // first. It lets the program run without a display, and a value that is already set is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The depreciation report over a large demo database."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("SQLite database (made when missing)."), QStringLiteral("FILE"));
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("Assets of a database to make (170000)."),
                                    QStringLiteral("N"), QStringLiteral("170000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured runs (3)."), QStringLiteral("N"),
                                  QStringLiteral("3"));
    const QCommandLineOption outDir(QStringLiteral("out"), QStringLiteral("Directory of the files written."),
                                    QStringLiteral("DIRECTORY"));
    const QCommandLineOption index(QStringLiteral("index"), QStringLiteral("Also convert into this index (USD)."),
                                   QStringLiteral("SGINDICE"));
    const QCommandLineOption noPdf(QStringLiteral("no-pdf"), QStringLiteral("Skip the engine's PDF."));
    const QCommandLineOption noOffice(QStringLiteral("no-office"), QStringLiteral("Skip LibreOffice."));
    const QCommandLineOption only(QStringLiteral("output"),
                                  QStringLiteral("Only this file output (csv, xlsx, pdf), as the menu writes it."),
                                  QStringLiteral("SUFFIX"));
    const QCommandLineOption whole(QStringLiteral("whole"),
                                   QStringLiteral("With --output: write the file from the whole body."));
    const QCommandLineOption commandLine(QStringLiteral("cli"),
                                         QStringLiteral("The command-line program against the screen's CSV button."));
    const QCommandLineOption xlsxCsv(QStringLiteral("xlsx-vs-csv"),
                                     QStringLiteral("The XLSX output against the CSV output, line by line."));
    parser.addOptions({database, assets, runs, outDir, index, noPdf, noOffice, only, whole, commandLine, xlsxCsv});
    parser.process(app);

    Options o;
    o.assets = parser.value(assets).toLongLong();
    // Zero, negative numbers and text that is not a number, which toInt() turns into 0, all become
    // 1. The functions above rely on having at least one measured time.
    o.runs = std::max(1, parser.value(runs).toInt());
    // The default name carries the number of assets, for example kvd-bench-report-170000.sqlite,
    // so databases of different sizes lie side by side and each is found again by the next run
    // with the same number.
    o.database = parser.isSet(database)
                     ? parser.value(database)
                     : QDir(QDir::tempPath()).filePath(QStringLiteral("kvd-bench-report-%1.sqlite").arg(o.assets));
    // Must live until run() has returned, since the directory and its files are deleted by its
    // destructor. Files that are to be kept need --out.
    QTemporaryDir temporary;
    o.outDir = parser.isSet(outDir) ? parser.value(outDir) : temporary.path();
    o.index = parser.value(index);
    o.pdf = !parser.isSet(noPdf);
    o.office = !parser.isSet(noOffice);
    o.output = parser.value(only);
    o.whole = parser.isSet(whole);
    o.cli = parser.isSet(commandLine);
    o.xlsxAgainstCsv = parser.isSet(xlsxCsv);
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvd-bench-report: %s\n", e.what());
        return 1;
    }
}
