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

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

#ifndef KVD_DEFAULT_MODULE
#define KVD_DEFAULT_MODULE ""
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

} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "Não há tela gráfica disponível (DISPLAY não está definido).\n"
                             "Para executar a aplicação sem tela, use o Xvfb:\n"
                             "    xvfb-run -a ./run.sh\n"
                             "ou defina QT_QPA_PLATFORM=offscreen para executá-la sem janela visível.\n");
        return 2;
    }
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kvd"));
    QApplication::setApplicationName(QStringLiteral("ativofixo"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ativo Fixo: relatórios de depreciação"));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Banco de dados da empresa (URL)."), QStringLiteral("url"));
    const QCommandLineOption reportsOption(
        QStringLiteral("reports"), QStringLiteral("Diretório das definições de relatório."), QStringLiteral("dir"));
    const QCommandLineOption localeOption(
        QStringLiteral("locale"), QStringLiteral("Configurações regionais (ex.: pt_BR)."), QStringLiteral("name"));
    const QCommandLineOption moduleOption(QStringLiteral("module"), QStringLiteral("Arquivo do módulo da tela."),
                                          QStringLiteral("file"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Abre a tela ao iniciar."));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Salva uma imagem da janela com a tela aberta e sai."),
                                              QStringLiteral("png"));
    parser.addOptions({databaseOption, reportsOption, localeOption, moduleOption, openOption, screenshotOption});
    parser.process(qtApp);

    QSettings settings;
    auto option = [&](const QCommandLineOption& o, const QString& key, const QString& fallback) {
        if (parser.isSet(o))
            return parser.value(o);
        return settings.value(key, fallback).toString();
    };
    vcl::InitRegionalSettings(option(localeOption, QStringLiteral("locale"), QString()));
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
        main->statusBar()->showMessage(QStringLiteral("Banco de dados: %1").arg(dataModule.Url().displayName()));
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
    module.Unload();
    return rc;
}
