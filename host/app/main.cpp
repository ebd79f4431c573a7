// The host application: a main window with an MDI area and a menu entry that opens the accounting
// depreciation report screen by loading its module and calling IniProc.
//
// Options (each also a setting of the application's configuration file):
//   --database URL   the company database (default: the demo database, created on first run)
//   --reports DIR    the report definitions
//   --locale NAME    the regional settings (default: the environment's, pt_BR under C/POSIX)
//   --module FILE    the module of the screen
//   --open           open the screen at start-up
//   --screenshot PNG save a picture of the main window once the screen is open, and quit
//   --help, --version answered without a display
#include "db/connection.h"
#include "db/demodata.h"
#include "host/data/connection.h"
#include "host/loader/moduleloader.h"
#include "host/report/definition.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "host/vcl/translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#ifndef KVD_DEFAULT_MODULE
#define KVD_DEFAULT_MODULE ""
#endif
#ifndef KVD_VERSION
#define KVD_VERSION ""
#endif
#ifndef KVD_DEFAULT_REPORTS
#define KVD_DEFAULT_REPORTS ""
#endif

namespace {

bool hasDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// The demo database, made and filled the first time (into a temporary file first, so that an
// interrupted generation never leaves a half-filled database behind).
QString ensureDemoDatabase()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("demo.sqlite"));
    if (QFileInfo::exists(file))
        return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    {
        db::SqliteConnection connection(partial);
        QSqlDatabase database = connection.database();
        db::createDemoDatabase(database);
    }
    if (!QFile::rename(partial, file))
        throw vcl::Exception(QStringLiteral("Não foi possível criar o banco de demonstração em %1.")
                                 .arg(QDir::toNativeSeparators(file)));
    return file;
}

// The application's options, described in the language of the translations installed.
struct Options {
    // Qt's help and version options take their descriptions from the translations in force.
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption database{QStringLiteral("database"), QStringLiteral("Banco de dados da empresa (URL)."),
                                QStringLiteral("url")};
    QCommandLineOption reports{QStringLiteral("reports"), QStringLiteral("Diretório das definições de relatório."),
                               QStringLiteral("dir")};
    QCommandLineOption locale{QStringLiteral("locale"), QStringLiteral("Configurações regionais (ex.: pt_BR)."),
                              QStringLiteral("name")};
    QCommandLineOption module{QStringLiteral("module"), QStringLiteral("Arquivo do módulo da tela."),
                              QStringLiteral("file")};
    QCommandLineOption open{QStringLiteral("open"), QStringLiteral("Abre a tela ao iniciar.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Salva uma imagem da janela com a tela aberta e sai."),
                                  QStringLiteral("png")};

    explicit Options(QCommandLineParser& parser) : help(parser.addHelpOption()), version(parser.addVersionOption())
    {
        parser.setApplicationDescription(QStringLiteral("Ativo Fixo: relatórios de depreciação"));
        parser.addOptions({database, reports, locale, module, open, screenshot});
    }
};

// The regional settings named by the command line, else by the user's settings file, else the
// environment's. The file is read by its path: a QSettings of the default location reads the
// system's locale on the way, before it could be pinned.
QString localeName(const QCommandLineParser& parser, const Options& options)
{
    if (parser.isSet(options.locale))
        return parser.value(options.locale);
    const QString file =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("%1/%2.conf")
                          .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName()));
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("locale")).toString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("kvd"));
    QCoreApplication::setApplicationName(QStringLiteral("ativofixo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVD_VERSION));

    // The locale first, before anything reads the system's: Qt's own widgets (the dates of the
    // file dialog) take it from the environment once.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QCommandLineParser first;
        const Options firstOptions(first);
        (void)first.parse(arguments);
        vcl::PinEnvironmentLocale(localeName(first, firstOptions));
    }
    // The command line is read before the window system is needed, so that --help, --version and a
    // wrong option answer in the locale's language with no display.
    {
        QCoreApplication core(argc, argv);
        vcl::InitRegionalSettings();
        vcl::InstallQtTranslations(vcl::FormatLocale());
        QCommandLineParser parser;
        const Options options(parser);
        // Qt's own options (-platform, -style) are only known once the window system is up; with no
        // display nothing else runs, so a wrong option is told here.
        if (parser.parse(QCoreApplication::arguments()) || parser.isSet(options.help) ||
            parser.isSet(options.version) || !hasDisplay())
            parser.process(core); // answers --help, --version and a wrong option, and exits for them
    }
    if (!hasDisplay()) {
        std::fprintf(stderr, "Não há tela gráfica disponível (DISPLAY não está definido).\n"
                             "Para executar a aplicação sem tela, use o Xvfb:\n"
                             "    xvfb-run -a ./run.sh\n"
                             "ou defina QT_QPA_PLATFORM=offscreen para executá-la sem janela visível.\n");
        return 2;
    }
    QApplication qtApp(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    vcl::InstallQtTranslations(vcl::FormatLocale());

    // Qt's own options (-platform, -style) are gone from the arguments now; a wrong option of ours
    // is told and ends the run.
    QCommandLineParser parser;
    const Options options(parser);
    parser.process(qtApp);
    const QCommandLineOption& databaseOption = options.database;
    const QCommandLineOption& reportsOption = options.reports;
    const QCommandLineOption& moduleOption = options.module;
    const QCommandLineOption& openOption = options.open;
    const QCommandLineOption& screenshotOption = options.screenshot;

    QSettings settings;
    auto option = [&](const QCommandLineOption& o, const QString& key, const QString& fallback) {
        if (parser.isSet(o))
            return parser.value(o);
        return settings.value(key, fallback).toString();
    };
    report::SetReportsDirectory(option(reportsOption, QStringLiteral("reports"), QStringLiteral(KVD_DEFAULT_REPORTS)));
    const QString modulePath = option(moduleOption, QStringLiteral("module"), QStringLiteral(KVD_DEFAULT_MODULE));

    vcl::TApplication application;
    data::TdtmDBGeral dataModule;
    vcl::TMainForm* main = application.MainForm();
    main->setWindowTitle(application.Title);

    const bool connected = vcl::Dispatch([&] {
        QString url = option(databaseOption, QStringLiteral("database"), QString());
        if (url.isEmpty())
            url = ensureDemoDatabase();
        dataModule.Connect(url);
        main->SetDatabaseText(QStringLiteral("Banco de dados: %1").arg(dataModule.Url().displayName()));
    });

    loader::TModule module(modulePath);
    auto openScreen = [&] {
        if (!vcl::Dispatch([&] { module.IniProc(); }))
            vcl::Screen()->SetCursor(vcl::crDefault); // the application's error handling restores it
    };
    QMenu* reports = main->menuBar()->addMenu(QStringLiteral("&Relatórios"));
    QAction* openAction = reports->addAction(QStringLiteral("Depreciação &Contábil de Bem"));
    openAction->setObjectName(QStringLiteral("actRelDeprCont"));
    openAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    openAction->setEnabled(connected);
    QObject::connect(openAction, &QAction::triggered, main, openScreen);
    QMenu* file = main->menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->insertAction(nullptr, file->addAction(QStringLiteral("&Sair"), main, &QWidget::close));

    // The size, place and maximised state of the last run (a picture is always taken at the
    // window's own size, and leaves the settings as they were).
    const bool keepWindowState = !parser.isSet(screenshotOption);
    if (keepWindowState)
        main->RestoreWindowState(settings);
    main->show();
    if (connected && (parser.isSet(openOption) || parser.isSet(screenshotOption)))
        QTimer::singleShot(0, main, openScreen);
    if (parser.isSet(screenshotOption)) {
        const QString target = parser.value(screenshotOption);
        QTimer::singleShot(1500, main, [main, target] {
            const bool saved = main->grab().save(target);
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "Imagem salva em" : "Não foi possível salvar",
                         qPrintable(target));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    const int rc = QApplication::exec();
    if (keepWindowState)
        main->SaveWindowState(settings);
    module.Unload();
    return rc;
}
