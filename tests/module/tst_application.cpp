// The host application as users start it: the command line answered in the locale's language with
// no display, and Qt's own dialogs (buttons, file and print dialogs) in the language of the locale
// in force.
#include "host/vcl/regional.h"
#include "host/vcl/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Tests the application and a probe program as child processes, and Qt's dialogs inside this
// process. The temporary folder is shared by the tests and serves the application as its home and
// settings folder, so the user's own settings play no part there.
class tst_Application final : public QObject {
    Q_OBJECT

    QTemporaryDir home;

private slots:
    // Qt's file dialog keeps its history per user: in the test's own folder.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config")))); }
    // Runs after each data row and puts Qt's texts back to US English, so that a Portuguese row
    // doesn't decide the language of the next one.
    void cleanup() { vcl::InstallQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The application run with no window system at all, from a home of its own (no settings file).
    void commandLineWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("exitCode");
        // Compared with whole lines of the output, so leading blanks and inner spacing count; a %1
        // is replaced by the program's path at run time.
        QTest::addColumn<QString>("expected"); // a line of what it writes

        QTest::newRow("help, pt_BR") << QStringList{"--help"} << "pt_BR.UTF-8" << 0
                                     << "  -h, --help          Mostra a ajuda nas opções da linha de comando.";
        QTest::newRow("help, usage line") << QStringList{"--help"} << "pt_BR.UTF-8" << 0 << "Uso: %1 [opções]";
        QTest::newRow("help, C environment is pt_BR") << QStringList{"-h"} << "C" << 0 << "Opções:";
        QTest::newRow("help, en_US environment") << QStringList{"--help"} << "en_US.UTF-8" << 0 << "Options:";
        QTest::newRow("help, locale option wins") << QStringList{"--locale", "en_US", "--help"} << "pt_BR.UTF-8" << 0
                                                  << "  -v, --version       Displays version information.";
        QTest::newRow("version") << QStringList{"--version"} << "pt_BR.UTF-8" << 0 << "ativofixo " KVD_VERSION;
        // Refusing the command line gives exit code 1, and the message names the option without
        // its dashes; the code 2 of the last row tells a missing display apart from that.
        QTest::newRow("unknown option, pt_BR")
            << QStringList{"--versao"} << "pt_BR.UTF-8" << 1 << "ativofixo: Opção desconhecida 'versao'.";
        QTest::newRow("unknown option, en_US")
            << QStringList{"--versao"} << "en_US.UTF-8" << 1 << "ativofixo: Unknown option 'versao'.";
        QTest::newRow("no option needs a display")
            << QStringList{} << "pt_BR.UTF-8" << 2 << "Não há tela gráfica disponível (DISPLAY não está definido).";
    }
    void commandLineWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, lang);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variables that could give the child a screen are removed, and so are LANGUAGE,
        // LC_ALL and LC_MESSAGES, which take precedence over LANG for messages: left in, they
        // could override the row's locale on some machines.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), lang);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KVD_APP_FILE), arguments);
        // Also false when the program can't be started, so a wrong path fails here and not in the
        // comparisons below.
        QVERIFY(process.waitForFinished(30000));
        // Checked first because exitCode means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QCOMPARE(process.exitCode(), exitCode);
        const QStringList lines = output.split(QLatin1Char('\n'));
        const QString line =
            expected.contains(QLatin1String("%1")) ? expected.arg(QStringLiteral(KVD_APP_FILE)) : expected;
        QVERIFY2(lines.contains(line), qPrintable(output));
    }

    // Qt's own widgets read the system's locale from the environment, once: the start-up pins it to
    // the locale in force, so that the file dialog's dates are written as the regional settings
    // write them.
    void fileDialogDatesFollowTheLocaleInForce_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("option");   // "-": none
        QTest::addColumn<QString>("expected"); // system locale | file date | locale in force
        QTest::newRow("C environment: pt_BR") << "C"
                                              << "-"
                                              << "pt_BR|18/12/2026 15:30|pt_BR";
        QTest::newRow("no environment: pt_BR") << ""
                                               << "-"
                                               << "pt_BR|18/12/2026 15:30|pt_BR";
        QTest::newRow("POSIX environment, option") << "POSIX"
                                                   << "en_US"
                                                   << "en_US|12/18/26 3:30 PM|en_US";
        QTest::newRow("en_US environment kept") << "en_US.UTF-8"
                                                << "-"
                                                << "en_US|12/18/26 3:30 PM|en_US";
        // LANG says pt_BR but the option de_DE wins, so all three fields turn German: 18.12.26 is
        // the short form of the date that the pt_BR rows show as 18/12/2026.
        QTest::newRow("option wins over pt_BR") << "pt_BR.UTF-8"
                                                << "de_DE"
                                                << "de_DE|18.12.26 15:30|de_DE";
        QTest::newRow("option C is pt_BR") << "en_US.UTF-8"
                                           << "C"
                                           << "pt_BR|18/12/2026 15:30|pt_BR";
    }
    // Runs the probe as a child, because the system locale is read once per process: a second row
    // run in this process would still see the first one's. The probe pins the locale, then prints
    // the three fields, which are compared as one string.
    void fileDialogDatesFollowTheLocaleInForce()
    {
        QFETCH(QString, lang);
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_TIME outrank LANG, so one left from the machine would decide the date
        // instead of the row.
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        // An empty lang leaves LANG unset, which is the case of no environment at all, not a LANG
        // with an empty value.
        if (!lang.isEmpty())
            environment.insert(QStringLiteral("LANG"), lang);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KVD_LOCALE_PROBE), {option});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), expected);
    }

    // Qt's standard dialogs follow the locale in force: Portuguese for pt_BR, English for en_US,
    // and Portuguese again when pt_BR comes back.
    void standardDialogsSpeakTheLocalesLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts"); // Cancel, Yes, file name label, print output label, print title
        QTest::newRow("pt_BR") << "pt_BR"
                               << QStringList{"Cancelar", "&Sim",
                                              "&Nome do arquivo:", "Arquivo de &saída:", "Imprimir"};
        QTest::newRow("en_US") << "en_US" << QStringList{"Cancel", "&Yes", "File &name:", "Output &file:", "Print"};
        // Rows run in this order in one process, so this one shows that Portuguese replaces
        // English again after en_US.
        QTest::newRow("pt_BR again") << "pt_BR"
                                     << QStringList{"Cancelar", "&Sim",
                                                    "&Nome do arquivo:", "Arquivo de &saída:", "Imprimir"};
    }
    void standardDialogsSpeakTheLocalesLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        // Order matters: InitRegionalSettings sets the locale that FormatLocale returns, and the
        // translations must be installed before the dialogs are created, since they take their
        // texts as they are built.
        vcl::InitRegionalSettings(locale);
        QVERIFY(vcl::InstallQtTranslations(vcl::FormatLocale()));

        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        QFileDialog files;
        // A native dialog would have no QLabel to look up, so Qt's own one is asked for.
        files.setOption(QFileDialog::DontUseNativeDialog);
        // fileNameLabel and lOutput are object names inside Qt's dialogs, not part of its public
        // interface; the null checks make a renamed label fail the test instead of crashing it.
        auto* fileName = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(fileName);
        QPrinter printer;
        QPrintDialog print(&printer);
        auto* output = print.findChild<QLabel*>(QStringLiteral("lOutput"));
        QVERIFY(output);
        // Same order as the texts column. The & marks the shortcut letter and stays in what text()
        // returns, so it is part of the comparison.
        const QStringList shown{box.button(QMessageBox::Cancel)->text(), box.button(QMessageBox::Yes)->text(),
                                fileName->text(), output->text(), print.windowTitle()};
        QCOMPARE(shown, texts);
    }
};

QTEST_MAIN(tst_Application)
#include "tst_application.moc"
