// kvd-bench-picklist: the asset pick list of the depreciation report screen on a large company.
//
//   kvd-bench-picklist [--database FILE|URL] [--assets N] [--runs R] [--demodb TOOL]
//
// Makes (or reuses, when FILE exists) a demo database of N assets without entries, opens the
// asset list exactly as the screen's asset lookup does, offscreen, and reports the time until the
// first rows are painted, beside the time the sqlite3 shell takes for the same query's first 256
// rows, measured in the same run; then the process's peak memory, "Marcar todos" + OK over every
// asset, and OK with every asset already in the list. A server database (a postgresql:// or
// firebird:// URL, filled beforehand by kvd-demodb, its password in KVD_DB_PASSWORD) is measured
// the same way without the shell's baseline.
#include "host/comp/picklist.h"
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
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The screen's asset lookup (qryCdPatr and its fields) and the raw query the shell runs.
const QStringList kAssetSql{QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO "), QStringLiteral("FROM  BEMATIVO"),
                            QStringLiteral("WHERE CDEMPRESA = :P_CDEMPRESA "), QStringLiteral("ORDER BY NMBEMATIVO")};
const QString kShellSql = QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' "
                                         "ORDER BY NMBEMATIVO LIMIT 256");
const QString kCaption = QStringLiteral("Bens|Não há bem cadastrado.");

void print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-picklist: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
double statusMiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

// Notes when the pick list's grid has been painted.
class TPaintProbe final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("grdPesquisaLista"))
            painted = true;
        return false;
    }
};

// The sqlite3 shell's time for the first rows: start, open, query, print, exit.
double shellMilliseconds(const QString& file, int* rows)
{
    QProcess shell;
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {file, kShellSql});
    if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        fail(QStringLiteral("the sqlite3 shell failed: %1").arg(QString::fromLocal8Bit(shell.readAllStandardError())));
    const double elapsed = timer.nsecsElapsed() / 1e6;
    *rows = int(shell.readAllStandardOutput().count('\n'));
    return elapsed;
}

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

struct Run {
    double openMs = 0;  // the query opened (its first rows read)
    double shownMs = 0; // the dialog shown and its grid painted
    int gridRows = 0;
    bool moreRows = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The asset pick list on a large company."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Database file; made when missing (default: temporary)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption assetsOption(QStringLiteral("assets"),
                                          QStringLiteral("Assets of a database to be made (default 1000000)."),
                                          QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Openings measured (default 7)."),
                                        QStringLiteral("R"), QStringLiteral("7"));
    const QCommandLineOption toolOption(QStringLiteral("demodb"), QStringLiteral("The demo-database tool."),
                                        QStringLiteral("TOOL"), QStringLiteral(KVD_DEMODB_TOOL));
    parser.addOptions({databaseOption, assetsOption, runsOption, toolOption});
    parser.process(qapp);
    const int runs = std::max(2, parser.value(runsOption).toInt());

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

    try {
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        vcl::TApplication application;
        data::TdtmDBGeral dataModule;
        dataModule.Connect(file);
        // The application as it stands when the user opens the list: its window painted.
        application.MainForm()->show();
        QApplication::processEvents();
        application.MainForm()->grab();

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

        vcl::ScopedRecordingPresenter presenter;
        TPaintProbe probe;
        qapp.installEventFilter(&probe);
        QElapsedTimer timer;

        // One opening as the screen's button does it; the script acts once the grid is painted.
        const auto open = [&](QString& list, const std::function<int(QDialog&)>& then) {
            Run run;
            probe.painted = false;
            presenter->dialogScript = [&](QDialog& dialog) {
                for (int i = 0; i < 100 && !probe.painted; ++i)
                    QApplication::processEvents();
                run.shownMs = timer.nsecsElapsed() / 1e6;
                if (!probe.painted)
                    fail(QStringLiteral("the grid was never painted"));
                const QTableView* grid = dialog.findChild<QTableView*>(QStringLiteral("grdPesquisaLista"));
                run.gridRows = grid->model()->rowCount();
                run.moreRows = grid->model()->canFetchMore({});
                return then(dialog);
            };
            timer.start();
            qryCdPatr->Close();
            qryCdPatr->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
            qryCdPatr->Open();
            run.openMs = timer.nsecsElapsed() / 1e6;
            comp::PesquisaLista(dtsCdPatr, QStringLiteral("CDPATRIBEMATIVO"), kCaption, false, list);
            return run;
        };
        const auto cancel = [](QDialog&) { return int(QDialog::Rejected); };

        print(server ? QStringLiteral("\nfirst rows: the pick list (open + dialog + first paint)")
                     : QStringLiteral(
                           "\nfirst rows: the pick list (open + dialog + first paint) against the sqlite3 shell"));
        QList<double> shown;
        QList<double> shell;
        int shellRows = 0;
        for (int i = 0; i < runs; ++i) {
            if (!server)
                shell.append(shellMilliseconds(file, &shellRows));
            QString list;
            const Run run = open(list, cancel);
            shown.append(run.shownMs);
            print(QStringLiteral("  run %1: pick list %2 (query opened %3, %4 rows in the grid, more to read: %5)%6")
                      .arg(i + 1)
                      .arg(ms(run.shownMs), ms(run.openMs))
                      .arg(run.gridRows)
                      .arg(run.moreRows ? QStringLiteral("yes") : QStringLiteral("no"))
                      .arg(server
                               ? QString()
                               : QStringLiteral("; sqlite3 shell %1 (%2 rows)").arg(ms(shell.last())).arg(shellRows)));
        }
        const double hwmFirstRows = statusMiB("VmHWM");
        const double warmList = median(shown.mid(1));
        if (server) {
            print(QStringLiteral("  first opening: pick list %1; median of the later ones %2")
                      .arg(ms(shown.first()), ms(warmList)));
        } else {
            const double warmShell = median(shell.mid(1));
            print(QStringLiteral("  first opening: pick list %1, shell %2, ratio %3")
                      .arg(ms(shown.first()), ms(shell.first()))
                      .arg(shown.first() / shell.first(), 0, 'f', 2));
            print(QStringLiteral("  median of the later ones: pick list %1, shell %2, ratio %3 (target at most 1.5)")
                      .arg(ms(warmList), ms(warmShell))
                      .arg(warmList / warmShell, 0, 'f', 2));
        }
        print(QStringLiteral("  peak memory so far (VmHWM): %1 MiB (target under 150)").arg(hwmFirstRows, 0, 'f', 1));

        // "Marcar todos" and OK: every asset of the company into the list string.
        QString all;
        double clickMs = 0;
        double scriptEndMs = 0;
        open(all, [&](QDialog& dialog) {
            QElapsedTimer click;
            click.start();
            dialog.findChild<QPushButton*>(QStringLiteral("btnMarcarTodos"))->click();
            clickMs = click.nsecsElapsed() / 1e6;
            scriptEndMs = timer.nsecsElapsed() / 1e6;
            return int(QDialog::Accepted);
        });
        const double listMs = timer.nsecsElapsed() / 1e6 - scriptEndMs;
        const qsizetype keys = all.isEmpty() ? 0 : all.count(QLatin1Char(',')) + 1;
        print(QStringLiteral("\nMarcar todos + OK: %1 keys; the click %2, OK writing the list %3 (%4 MiB of text)")
                  .arg(keys)
                  .arg(ms(clickMs), ms(listMs))
                  .arg(all.size() * 2 / 1048576.0, 0, 'f', 1));
        print(QStringLiteral("  rows in the grid's model afterwards: %1; peak memory now: %2 MiB")
                  .arg(qryCdPatr->Query()->Model()->rowCount())
                  .arg(statusMiB("VmHWM"), 0, 'f', 1));

        // Opening with every asset already checked, and OK again.
        QString again = all;
        double okStartMs = 0;
        const Run prechecked = open(again, [&](QDialog&) {
            okStartMs = timer.nsecsElapsed() / 1e6;
            return int(QDialog::Accepted);
        });
        const double okMs = timer.nsecsElapsed() / 1e6 - okStartMs;
        print(QStringLiteral("\nevery key already in the list: first rows %1, OK writing the list %2, same list: %3")
                  .arg(ms(prechecked.shownMs), ms(okMs))
                  .arg(again == all ? QStringLiteral("yes") : QStringLiteral("NO")));
        print(QStringLiteral("  rows in the grid's model afterwards: %1; peak memory now: %2 MiB (RSS %3 MiB)")
                  .arg(qryCdPatr->Query()->Model()->rowCount())
                  .arg(statusMiB("VmHWM"), 0, 'f', 1)
                  .arg(statusMiB("VmRSS"), 0, 'f', 1));
        qapp.removeEventFilter(&probe);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
