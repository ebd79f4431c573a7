// kvd-bench-picklist: the asset pick list of the depreciation report screen on a large company.
//
//   kvd-bench-picklist [--database FILE|URL] [--assets N] [--runs R] [--mark-runs M] [--demodb TOOL]
//                      [--lookup] [--no-screen] [--processes P]
//
// Makes (or reuses, when FILE exists) a demo database of N assets without entries (by default
// 1,666,667, which puts 1,000,000 in company 01), opens the depreciation report screen as the
// application does (the module loaded, IniProc, the screen painted), then opens the asset list
// exactly as the screen's asset lookup does, offscreen, and reports:
// - the time until the first rows are painted, beside the same ordered query's first rows read in
//   this process straight from the database (SQLite's own interface, or a forward-only QSqlQuery
//   where its headers were missing at build time), the two taking turns;
// - the first opening in the process against the later ones;
// - "Marcar todos" + OK over every asset, several times, with the peak memory of each;
// - OK with every asset already in the list.
// With --lookup it opens the lookup list (comp::TLookupDialog, as a lookup button shows it) over
// the same query instead, and reports the first two only. With --no-screen the lists open over the
// bare main window, the screen never opened. With --processes it runs P processes of its own,
// one after the other, each measuring the openings only, and reports the first opening against the
// later ones over the processes (one first opening per process).
// A server database (a postgresql:// or firebird:// URL, filled beforehand by kvd-demodb, its
// password in KVD_DB_PASSWORD) is measured the same way without the in-process reference.
#include "bench/common/measure.h"
#include "bench/common/rawquery.h"
#include "host/comp/lookupdialog.h"
#include "host/comp/picklist.h"
#include "host/loader/moduleloader.h"
#include "host/report/definition.h"
#include "host/data/connection.h"
#include "host/data/dataset.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The screen's asset lookup (qryCdPatr and its fields).
const QStringList kAssetSql{QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO "), QStringLiteral("FROM  BEMATIVO"),
                            QStringLiteral("WHERE CDEMPRESA = :P_CDEMPRESA "), QStringLiteral("ORDER BY NMBEMATIVO")};
// The raw query of the reference: the same columns, company and order.
const QString kRawSql = QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ?1 "
                                       "ORDER BY NMBEMATIVO");
const QString kCaption = QStringLiteral("Bens|Não há bem cadastrado.");

using bench::print;
using bench::statusMiB;

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-picklist: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// Sets the peak resident memory (VmHWM) back to the memory in use now, so that the next peak read
// belongs to what runs in between.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

// Notes when the list's grid has been painted, and when a form (the screen) has.
class TPaintProbe final : public QObject {
public:
    explicit TPaintProbe(const QString& grid) : grid_(grid) {}
    bool painted = false;
    bool formPainted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched->parent() && watched->parent()->objectName() == grid_)
            painted = true;
        if (qobject_cast<vcl::TForm*>(watched))
            formPainted = true;
        return false;
    }

private:
    const QString grid_;
};

void makeDatabase(const QString& tool, const QString& file, qint64 assets)
{
    print(QStringLiteral("making %1 assets in %2 ...").arg(assets).arg(file));
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    maker.start(tool, {QStringLiteral("--database"), file, QStringLiteral("--assets"), QString::number(assets),
                       QStringLiteral("--no-entries")});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        fail(QStringLiteral("%1 failed").arg(tool));
    print(QStringLiteral("made in %1 s").arg(timer.elapsed() / 1000.0, 0, 'f', 1));
}

// Delivers what is pending (the repaint of the window that a list just closed gave back the keyboard
// to), so that an opening timed next starts from the same quiet state as the first.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

struct Run {
    double openMs = 0;  // the query opened (its first rows read)
    double shownMs = 0; // the dialog shown and its grid painted
    int gridRows = 0;
    bool moreRows = false;
};

// Runs processes of this benchmark one after the other, each measuring the openings only, and
// reports the first opening of each against the median of its later ones.
int measureProcesses(const QString& file, int processes, int runs, bool lookup, bool withScreen)
{
    QStringList arguments{QStringLiteral("--database"), file, QStringLiteral("--runs"), QString::number(runs),
                          QStringLiteral("--openings-only")};
    if (lookup)
        arguments.append(QStringLiteral("--lookup"));
    if (!withScreen)
        arguments.append(QStringLiteral("--no-screen"));
    print(QStringLiteral("%1 processes of %2 openings each, one after the other: %3 over %4")
              .arg(processes)
              .arg(runs)
              .arg(lookup ? QStringLiteral("the lookup list") : QStringLiteral("the pick list"),
                   withScreen ? QStringLiteral("the screen") : QStringLiteral("the bare main window")));
    QList<double> firsts, laters, ratios;
    for (int p = 0; p < processes; ++p) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            fail(QStringLiteral("a process of the benchmark failed"));
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("first-and-later ");
        if (at < 0)
            fail(QStringLiteral("a process of the benchmark printed no openings"));
        const QList<QByteArray> values = out.mid(at + 16).split('\n').first().split(' ');
        firsts.append(values.value(0).toDouble());
        laters.append(values.value(1).toDouble());
        ratios.append(firsts.last() / laters.last());
        print(QStringLiteral("  process %1: first opening %2 ms, later ones' median %3 ms: %4 times")
                  .arg(p + 1)
                  .arg(firsts.last(), 0, 'f', 2)
                  .arg(laters.last(), 0, 'f', 3)
                  .arg(ratios.last(), 0, 'f', 2));
    }
    print(QStringLiteral("  first opening: %1").arg(bench::spread(firsts, QStringLiteral("ms"))));
    print(QStringLiteral("  later openings (each process's median): %1")
              .arg(bench::spread(laters, QStringLiteral("ms"))));
    print(QStringLiteral("  first against later, process by process: %1 (target at most 2)")
              .arg(bench::spread(ratios, QStringLiteral("times"), 2)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietOffscreenNotes();
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The asset pick list on a large company."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Database file; made when missing (default: temporary)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption assetsOption(QStringLiteral("assets"),
                                          QStringLiteral("Assets of a database to be made, 60 % of them in the "
                                                         "company listed (default 1666667: 1,000,000 listed)."),
                                          QStringLiteral("N"), QStringLiteral("1666667"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Openings measured (default 15)."),
                                        QStringLiteral("R"), QStringLiteral("15"));
    const QCommandLineOption markRunsOption(QStringLiteral("mark-runs"),
                                            QStringLiteral("\"Marcar todos\" + OK runs (default 3)."),
                                            QStringLiteral("M"), QStringLiteral("3"));
    const QCommandLineOption toolOption(QStringLiteral("demodb"), QStringLiteral("The demo-database tool."),
                                        QStringLiteral("TOOL"), QStringLiteral(KVD_DEMODB_TOOL));
    const QCommandLineOption lookupOption(QStringLiteral("lookup"),
                                          QStringLiteral("Opens the lookup list instead of the pick list (openings "
                                                         "only)."));
    const QCommandLineOption noScreenOption(QStringLiteral("no-screen"),
                                            QStringLiteral("Opens the lists over the bare main window, without the "
                                                           "screen."));
    const QCommandLineOption processesOption(QStringLiteral("processes"),
                                             QStringLiteral("Processes of its own, each measuring the openings "
                                                            "only (default: this one, everything)."),
                                             QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption openingsOnlyOption(QStringLiteral("openings-only"),
                                                QStringLiteral("Measures the openings only (a process of "
                                                               "--processes)."));
    parser.addOptions({databaseOption, assetsOption, runsOption, markRunsOption, toolOption, lookupOption,
                       noScreenOption, processesOption, openingsOnlyOption});
    parser.process(qapp);
    const int runs = std::max(3, parser.value(runsOption).toInt());
    const int markRuns = std::max(1, parser.value(markRunsOption).toInt());
    const bool lookup = parser.isSet(lookupOption);
    const bool withScreen = !parser.isSet(noScreenOption);
    const int processes = parser.value(processesOption).toInt();
    const bool child = parser.isSet(openingsOnlyOption);
    const bool openingsOnly = lookup || child;
    QApplication::setStyle(QStringLiteral("Fusion"));

    QTemporaryDir scratch;
    QString file = parser.value(databaseOption);
    const bool server = file.startsWith(QLatin1String("postgresql://")) ||
                        file.startsWith(QLatin1String("postgres://")) || file.startsWith(QLatin1String("firebird://"));
    if (file.isEmpty())
        file = scratch.filePath(QStringLiteral("empresa.sqlite"));
    if (server || QFileInfo(file).isFile())
        print(QStringLiteral("reusing %1").arg(file));
    else
        makeDatabase(parser.value(toolOption), file, parser.value(assetsOption).toLongLong());
    if (processes > 0)
        return measureProcesses(file, processes, runs, lookup, withScreen);

    try {
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        report::SetReportsDirectory(QStringLiteral(KVD_REPORTS_DIR));
        vcl::TApplication application;
        data::TdtmDBGeral dataModule;
        dataModule.Connect(file);
        vcl::ScopedRecordingPresenter presenter;
        TPaintProbe probe(lookup ? QStringLiteral("grdPesquisa") : QStringLiteral("grdPesquisaLista"));
        qapp.installEventFilter(&probe);
        // The application as it stands when the user opens the list: its window with its menu and
        // status bar painted, and the screen whose buttons open the lists open and painted (the
        // module loaded as the host loads it).
        vcl::TMainForm* main = application.MainForm();
        main->menuBar()
            ->addMenu(QStringLiteral("&Relatórios"))
            ->addAction(QStringLiteral("Depreciação &Contábil de Bem"));
        main->menuBar()->addMenu(QStringLiteral("&Arquivo"))->addAction(QStringLiteral("&Sair"));
        main->SetDatabaseText(QStringLiteral("Banco de dados: %1").arg(dataModule.Url().displayName()));
        main->show();
        QApplication::processEvents();
        loader::TModule module(QStringLiteral(KVD_MODULE));
        if (withScreen) {
            module.IniProc();
            for (int i = 0; i < 1000 && !probe.formPainted; ++i)
                QApplication::processEvents();
            if (!probe.formPainted)
                fail(QStringLiteral("the screen was never painted"));
            if (!presenter->texts().isEmpty())
                fail(QStringLiteral("the screen showed a message: ") + presenter->texts().join(u'|'));
        }
        main->grab();
        settle();
        print(withScreen ? QStringLiteral("the screen open and painted")
                         : QStringLiteral("the bare main window, no screen open"));

        QObject screen;
        auto* qryCdPatr = new data::TADOIBQuery(&screen, QStringLiteral("qryCdPatr"));
        qryCdPatr->SetSQL(kAssetSql);
        auto* code = new data::TADOIBStringField(
            &screen, qryCdPatr->Query(), QStringLiteral("qryCdPatrCDPATRIBEMATIVO"), QStringLiteral("CDPATRIBEMATIVO"));
        code->SetDisplayLabel(QStringLiteral("Cód.Patrimônio"));
        auto* name = new data::TADOIBStringField(&screen, qryCdPatr->Query(), QStringLiteral("qryCdPatrNMBEMATIVO"),
                                                 QStringLiteral("NMBEMATIVO"));
        name->SetDisplayLabel(QStringLiteral("Nome"));
        name->SetDisplayWidth(50);
        name->SetSize(50);
        auto* dtsCdPatr = new data::TDataSource(&screen, QStringLiteral("dtsCdPatr"));
        dtsCdPatr->DataSet = qryCdPatr->Query();

        QElapsedTimer timer;

        // One opening as the screen's button does it; the script acts once the grid is painted.
        // Every opening takes the same steps, the first included.
        const auto open = [&](QString& list, const std::function<int(QDialog&)>& then) {
            Run run;
            probe.painted = false;
            presenter->dialogScript = [&](QDialog& dialog) {
                for (int i = 0; i < 100 && !probe.painted; ++i)
                    QApplication::processEvents();
                run.shownMs = timer.nsecsElapsed() / 1e6;
                if (!probe.painted)
                    fail(QStringLiteral("the grid was never painted"));
                const QTableView* grid = dialog.findChild<QTableView*>(lookup ? QStringLiteral("grdPesquisa")
                                                                              : QStringLiteral("grdPesquisaLista"));
                run.gridRows = grid->model()->rowCount();
                run.moreRows = grid->model()->canFetchMore({});
                return then(dialog);
            };
            timer.start();
            qryCdPatr->Close();
            qryCdPatr->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
            qryCdPatr->Open();
            run.openMs = timer.nsecsElapsed() / 1e6;
            if (lookup) {
                // As the lookup button shows it.
                comp::TLookupDialog dialog(QApplication::activeWindow(), kCaption.section(u'|', 0, 0),
                                           qryCdPatr->Query());
                vcl::presenter().ExecDialog(dialog);
            } else {
                comp::PesquisaLista(dtsCdPatr, QStringLiteral("CDPATRIBEMATIVO"), kCaption, false, list);
            }
            settle();
            return run;
        };
        const auto cancel = [](QDialog&) { return int(QDialog::Rejected); };

        std::unique_ptr<bench::TRawQuery> raw;
        if (server)
            print(QStringLiteral("\nfirst rows: the pick list (open + dialog + first paint); no in-process reference "
                                 "on a server"));
        else {
            raw = std::make_unique<bench::TRawQuery>(file);
            print(QStringLiteral("\nfirst rows: the pick list (open + dialog + first paint) against the same ordered "
                                 "query's first rows through %1, in turns")
                      .arg(bench::TRawQuery::how()));
        }
        QList<double> shown, reference;
        int gridRows = 256;
        for (int i = 0; i < runs; ++i) {
            QString list;
            const Run run = open(list, cancel);
            shown.append(run.shownMs);
            gridRows = std::max(1, run.gridRows);
            qint64 read = 0;
            if (raw) {
                const bench::TRawQuery::Result r = raw->read(kRawSql, {QStringLiteral("01")}, gridRows);
                reference.append(r.ms);
                read = r.rows;
            }
            print(QStringLiteral("  run %1: pick list %2 (query opened %3, %4 rows in the grid, more to read: %5)%6")
                      .arg(i + 1)
                      .arg(ms(run.shownMs), ms(run.openMs))
                      .arg(run.gridRows)
                      .arg(run.moreRows ? QStringLiteral("yes") : QStringLiteral("no"))
                      .arg(raw ? QStringLiteral("; raw query %1 (%2 rows)")
                                     .arg(QString::number(reference.last(), 'f', 3) + QStringLiteral(" ms"))
                                     .arg(read)
                               : QString()));
        }
        const double hwmFirstRows = statusMiB("VmHWM");
        const QList<double> later = shown.mid(1);
        if (raw)
            bench::report(QStringLiteral("  later openings against the raw query (the first opening left out)"),
                          QStringLiteral("pick list"), later, QStringLiteral("raw query"), reference.mid(1),
                          QStringLiteral("ms"));
        print(
            QStringLiteral("  first opening in the process %1 against the later ones' %2: %3 times (target at most 2)")
                .arg(ms(shown.first()), bench::spread(later, QStringLiteral("ms")))
                .arg(shown.first() / bench::median(later), 0, 'f', 2));
        print(QStringLiteral("  peak memory so far (VmHWM): %1 MiB").arg(hwmFirstRows, 0, 'f', 1));
        if (child) { // for the parent that runs the processes
            // Written without the locale, which gives decimal commas here.
            std::fputs(("first-and-later " + QByteArray::number(shown.first(), 'f', 4) + ' ' +
                        QByteArray::number(bench::median(later), 'f', 4) + '\n')
                           .constData(),
                       stdout);
            std::fflush(stdout);
        }
        if (openingsOnly) {
            qapp.removeEventFilter(&probe);
            return 0;
        }

        // "Marcar todos" and OK: every asset of the company into the list string, a few times, the
        // peak memory of each from the memory in use before it.
        QString all;
        QList<double> clicks, oks, totals, peaks, before;
        const bool peaksReset = resetPeak();
        for (int m = 0; m < markRuns; ++m) {
            all.clear();
            before.append(statusMiB("VmRSS"));
            resetPeak();
            double clickMs = 0;
            double scriptEndMs = 0;
            double scriptStartMs = 0;
            open(all, [&](QDialog& dialog) {
                QElapsedTimer click;
                scriptStartMs = timer.nsecsElapsed() / 1e6;
                click.start();
                dialog.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos"))->click();
                clickMs = click.nsecsElapsed() / 1e6;
                scriptEndMs = timer.nsecsElapsed() / 1e6;
                return int(QDialog::Accepted);
            });
            const double listMs = timer.nsecsElapsed() / 1e6 - scriptEndMs;
            clicks.append(clickMs);
            oks.append(listMs);
            totals.append(timer.nsecsElapsed() / 1e6 - scriptStartMs);
            peaks.append(statusMiB("VmHWM"));
        }
        const qsizetype keys = all.isEmpty() ? 0 : all.count(QLatin1Char(',')) + 1;
        print(QStringLiteral("\nMarcar todos + OK, %1 keys (%2 MiB of list text), %3 runs:")
                  .arg(keys)
                  .arg(all.size() * 2 / 1048576.0, 0, 'f', 1)
                  .arg(markRuns));
        print(QStringLiteral("  the click: %1").arg(bench::spread(clicks, QStringLiteral("ms"), 1)));
        print(QStringLiteral("  OK writing the list: %1").arg(bench::spread(oks, QStringLiteral("ms"), 1)));
        print(QStringLiteral("  click + OK: %1 (target under 500 ms)")
                  .arg(bench::spread(totals, QStringLiteral("ms"), 1)));
        print(
            QStringLiteral("  peak memory of the process during each (VmHWM%1): %2; in use before: %3 (target: peak "
                           "under 100 MiB)")
                .arg(peaksReset ? QStringLiteral(", reset before each") : QStringLiteral(", never reset here"))
                .arg(bench::spread(peaks, QStringLiteral("MiB"), 1), bench::spread(before, QStringLiteral("MiB"), 1)));
        print(QStringLiteral("  rows in the grid's model afterwards: %1").arg(qryCdPatr->Query()->Model()->rowCount()));

        // Opening with every asset already checked, and OK again.
        QString again = all;
        double okStartMs = 0;
        resetPeak();
        const Run prechecked = open(again, [&](QDialog&) {
            okStartMs = timer.nsecsElapsed() / 1e6;
            return int(QDialog::Accepted);
        });
        const double okMs = timer.nsecsElapsed() / 1e6 - okStartMs;
        print(QStringLiteral("\nevery key already in the list: first rows %1, OK writing the list %2, same list: %3")
                  .arg(ms(prechecked.shownMs), ms(okMs))
                  .arg(again == all ? QStringLiteral("yes") : QStringLiteral("NO")));
        print(
            QStringLiteral("  rows in the grid's model afterwards: %1; peak memory during it: %2 MiB (RSS now %3 MiB)")
                .arg(qryCdPatr->Query()->Model()->rowCount())
                .arg(statusMiB("VmHWM"), 0, 'f', 1)
                .arg(statusMiB("VmRSS"), 0, 'f', 1));
        qapp.removeEventFilter(&probe);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
