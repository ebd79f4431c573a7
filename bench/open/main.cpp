// kvd-bench-open: opening the depreciation report screen, against a bare Qt form of 35 controls in
// the design's fonts in an MDI area (kvd-bench-open-bare), in the same run.
//
//   kvd-bench-open [--runs N]
//
// The first opening of a screen in a process is the one the user waits for (fonts, styles and
// the first text layouts are loaded then), so every opening runs in a process of its own, the
// screen and the bare form taking turns. Each process starts as the application does (Fusion
// style, the company database opened, the main window with its MDI area, menu and status bar
// shown and painted; here also the module loaded) and then measures, in-process, from the creation (IniProc; the bare
// form's construction) to the form's first paint, and leaves. The parent measures each process whole, from its start to
// its end. Both are printed with medians, spreads and the ratios.
//
// With --child DATABASE it is one such process of the screen: it prints "created MS" and leaves.
#include "bench/common/measure.h"
#include "db/connection.h"
#include "db/demodata.h"
#include "host/data/connection.h"
#include "host/loader/moduleloader.h"
#include "host/report/definition.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cstdio>

using bench::print;

namespace {

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-open: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// Notes the first paint event of any form in the MDI area.
class TFirstPaint final : public QObject {
public:
    QMdiArea* area = nullptr;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<vcl::TForm*>(watched))
            seen = true;
        return false;
    }
};

// IniProc until the first paint, in milliseconds (a function of its own, so that a profiler can
// be told to count only this).
[[gnu::noinline]] double openScreen(loader::TModule& module, const TFirstPaint& paint)
{
    QElapsedTimer timer;
    timer.start();
    module.IniProc();
    for (int i = 0; i < 1000 && !paint.seen; ++i)
        QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// One process of the screen: the application's start, the module loaded, then IniProc until the
// screen's first paint.
int child(const QString& database)
{
    vcl::ScopedRecordingPresenter presenter;
    QApplication::setStyle(QStringLiteral("Fusion"));
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    report::SetReportsDirectory(QStringLiteral(KVD_REPORTS_DIR));
    vcl::TApplication application;
    data::TdtmDBGeral dataModule;
    dataModule.Connect(database);
    // The main window as the application shows it before the user opens a screen: its menu and
    // status bar painted (so the application's own font is in use already).
    vcl::TMainForm* main = application.MainForm();
    main->menuBar()->addMenu(QStringLiteral("&Relatórios"))->addAction(QStringLiteral("Depreciação &Contábil de Bem"));
    main->menuBar()->addMenu(QStringLiteral("&Arquivo"))->addAction(QStringLiteral("&Sair"));
    main->statusBar()->showMessage(QStringLiteral("Banco de dados: %1").arg(dataModule.Url().displayName()));
    main->show();
    QApplication::processEvents();
    loader::TModule module(QStringLiteral(KVD_MODULE));
    module.Load();

    TFirstPaint paint;
    qApp->installEventFilter(&paint);
    const double ms = openScreen(module, paint);
    qApp->removeEventFilter(&paint);
    if (!paint.seen)
        fail(QStringLiteral("the screen was never painted"));
    if (!presenter->texts().isEmpty())
        fail(QStringLiteral("the screen showed a message: ") + presenter->texts().join(u'|'));
    std::printf("created %.3f\n", ms);
    std::fflush(stdout);
    module.Unload();
    return 0;
}

struct Process {
    double wholeMs = 0;
    double createdMs = 0;
};

Process runProcess(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("%1 failed").arg(program));
    Process r;
    r.wholeMs = timer.nsecsElapsed() / 1e6;
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("created ");
    if (at < 0)
        fail(QStringLiteral("%1 printed no time").arg(program));
    r.createdMs = out.mid(at + 8).trimmed().split('\n').first().toDouble();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietOffscreenNotes();
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opening the screen against a bare 35-control form."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Processes of each (default 21)."),
                                        QStringLiteral("N"), QStringLiteral("21"));
    const QCommandLineOption childOption(QStringLiteral("child"), QStringLiteral("One process of the screen."),
                                         QStringLiteral("DATABASE"));
    const QCommandLineOption coldOption(QStringLiteral("cold-index"),
                                        QStringLiteral("Each screen process with an empty cache folder: its report "
                                                       "definitions read and checked, and their index written."));
    parser.addOptions({runsOption, childOption, coldOption});
    parser.process(qapp);
    if (parser.isSet(childOption))
        return child(parser.value(childOption));
    const int runs = std::max(3, parser.value(runsOption).toInt());

    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("empresa.sqlite"));
    {
        db::SqliteConnection maker(file);
        QSqlDatabase database = maker.database();
        db::createDemoDatabase(database);
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QStringLiteral(KVD_BARE);
    // The processes keep what a user's cache folder keeps (the index of the report definitions)
    // in the run's own folder: as the application finds it after its first opening, or, with
    // --cold-index, empty for each screen process.
    const bool cold = parser.isSet(coldOption);
    int folders = 0;
    const auto cacheFolder = [&] {
        const QString folder = scratch.filePath(QStringLiteral("cache-%1").arg(cold ? ++folders : 0));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder));
    };
    // One of each first, not counted: the files they read come into the system's cache.
    cacheFolder();
    runProcess(self, {QStringLiteral("--child"), file});
    runProcess(bare, {file});
    QList<double> screenCreated, bareCreated, screenWhole, bareWhole;
    for (int i = 0; i < runs; ++i) {
        const bool screenFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == screenFirst) {
                cacheFolder();
                const Process p = runProcess(self, {QStringLiteral("--child"), file});
                screenCreated.append(p.createdMs);
                screenWhole.append(p.wholeMs);
            } else {
                const Process p = runProcess(bare, {file});
                bareCreated.append(p.createdMs);
                bareWhole.append(p.wholeMs);
            }
        }
    }
    print(QStringLiteral("opening the screen against a bare 35-control form in the design's fonts in an MDI area, "
                         "%1 processes of each, in turns; the report definitions' index %2")
              .arg(runs)
              .arg(cold ? QStringLiteral("empty in each screen process (--cold-index)")
                        : QStringLiteral("made by the first process, not counted")));
    bench::report(QStringLiteral("\nin-process, creation (IniProc; the bare form's construction) to the first paint"),
                  QStringLiteral("screen"), screenCreated, QStringLiteral("bare form"), bareCreated,
                  QStringLiteral("ms"), 1.2);
    bench::report(QStringLiteral("\nwhole processes, start to end (application start, opening, first paint, exit)"),
                  QStringLiteral("screen"), screenWhole, QStringLiteral("bare form"), bareWhole, QStringLiteral("ms"),
                  1.1);
    return 0;
}
