// ativofixo-relatorio: runs a report of the accounting depreciation report screen from the command
// line, without a window and without a display, into a file of any file output (PDF, CSV, XLSX).
//
// The filter values are put into the screen's own fields (made in memory, never shown) and the
// report runs as the screen's menu button runs it, so that the values are checked by the screen's
// own rules, in its order, with its messages; each message goes to standard error, and the exit
// status says what kind of failure stopped the run (see --help). No prompt, no dialog.
#include "host/cli/filtervalues.h"
#include "host/comp/filtersets.h"
#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/report/definition.h"
#include "host/report/output.h"
#include "host/report/outputfile.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"
#include "screen/variantes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <optional>

#ifndef KVD_DEFAULT_REPORTS
// Becomes the default value of --reports, so a build that defines nothing passes an empty
// directory on to report::SetReportsDirectory.
#define KVD_DEFAULT_REPORTS ""
#endif
#ifndef KVD_VERSION
#define KVD_VERSION "1.0"
#endif

namespace {

// The exit statuses, one per kind of failure.
enum Exit : int {
    kDone = 0,          // the file is complete
    kOther = 1,         // anything else
    kUsage = 2,         // options missing, unknown or contradictory
    kDatabase = 3,      // the database could not be opened
    kDefinition = 4,    // the report definition was not found or cannot be used
    kCompany = 5,       // the company
    kPeriod = 6,        // the period
    kSelection = 7,     // an asset group, asset, branch or cost-centre list
    kAcquisition = 8,   // the acquisition range
    kIndex = 9,         // the index
    kRun = 10,          // the database failed while the report ran
    kFile = 11,         // the file could not be written
};

// Printed by --help after the option list. The numbers are written out by hand, so a change to an
// Exit value has to be repeated here.
const char* const kExitHelp = "Situação de saída:\n"
                              "  0   o arquivo foi gravado por inteiro\n"
                              "  1   outro erro\n"
                              "  2   opções faltando, desconhecidas ou incompatíveis\n"
                              "  3   o banco de dados não pôde ser aberto\n"
                              "  4   a definição do relatório não foi encontrada ou não pode ser usada\n"
                              "  5   empresa\n"
                              "  6   período\n"
                              "  7   grupos de bem, bens, filiais ou centros de custo\n"
                              "  8   período de aquisição\n"
                              "  9   índice\n"
                              " 10   o banco de dados falhou durante o relatório\n"
                              " 11   o arquivo não pôde ser gravado\n";

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The kind of failure that a message of the screen stands for: the field it put the focus on.
Exit kindOfField(const QString& name)
{
    // The tests run from exact names to wide prefixes, and the order matters: btpIndFin also
    // begins with "btp", so it must be matched as the index before the prefix test below would
    // count it as a selection.
    if (name == QLatin1String("edtCdEmpresa"))
        return kCompany;
    // The prefix takes in both ends of the period, DepPeriodoDe and DepPeriodoAte.
    if (name.startsWith(QLatin1String("DepPeriodo")))
        return kPeriod;
    if (name.startsWith(QLatin1String("DepDtAqui")))
        return kAcquisition;
    if (name == QLatin1String("edtSgIndice") || name == QLatin1String("btpIndFin"))
        return kIndex;
    if (name.startsWith(QLatin1String("rbt")) || name.startsWith(QLatin1String("btp")))
        return kSelection;
    // An empty name ends here too, as when a message was shown while nothing in the screen had the
    // focus.
    return kOther;
}

// Messages go to standard error at once; no dialog is ever run (each is refused).
class StandardErrorPresenter final : public vcl::Presenter {
public:
    // Empty until runReport has the screen; a message shown before that sets said but records no
    // field.
    std::function<QString()> focus;
    QString firstFocus;
    bool said = false;

    void ShowMessage(vcl::MessageKind, const QString& text) override
    {
        // Only the first message records the focus, because it is the one that explains the stop;
        // later messages may come after the focus has moved. The test must come before said is
        // set.
        if (!said && focus)
            firstFocus = focus();
        said = true;
        say(text);
    }
    // Answers at once as if the user had cancelled, so a caller waiting for a dialog's result
    // never blocks a run that has nobody in front of it.
    int ExecDialog(QDialog&) override { return QDialog::Rejected; }
    // Status text is printed but leaves said alone, so it does not count as a message that
    // explains a failure.
    void ShowStatus(const QString& text) override { say(text); }
};

// The control holding the focus in the screen, or its field.
QString focusedName(QWidget* form)
{
    // QWidget::focusWidget gives the child that last asked for the focus, which works although the
    // form is never shown or activated; QApplication::focusWidget would need an active window.
    QWidget* focus = form->focusWidget();
    // The focus may sit on an inner widget, such as the line edit within a date field. Climbing to
    // the nearest vcl::TWinControl gives the name kindOfField knows; the form itself is left out,
    // since its name tells no field.
    for (QWidget* w = focus; w && w != form; w = w->parentWidget())
        if (dynamic_cast<vcl::TWinControl*>(w))
            return w->objectName();
    return focus ? focus->objectName() : QString();
}

// What main takes from the command line for one run. runReport holds it by reference, also in a
// callback, so it must outlive the run.
struct Options {
    QString database;
    QString reports;
    // main lets through exactly one of --report and --title. A non-empty path here selects the
    // definition by file; otherwise title is looked up among the screen's definitions.
    QString definitionFile;
    QString title;
    QString output;
    QString file;
    QString locale;
    cli::ReportFilterValues values;
};

// Each repetition of the option gives one key, kept whole and in the order given: --group 01
// --group 02 gives "01", "02". Nothing is split at commas, so a code may contain one.
QStringList keysOf(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    QStringList keys;
    for (const QString& v : parser.values(option))
        keys.append(v);
    return keys;
}

QString outputNames()
{
    QStringList names;
    for (const report::FileOutput* o : report::FileOutputs())
        names.append(o->Suffix());
    return names.join(QStringLiteral(", "));
}

// Runs one report and turns the way it ends into an exit status. The steps go from cheap to
// costly: output kind, target folder, database, screen, definition, then the report itself, so a
// simple mistake is told before the database is opened. Needs a living QApplication, because the
// screen is made of widgets.
int runReport(const Options& o)
{
    vcl::InitRegionalSettings(o.locale);
    report::SetReportsDirectory(o.reports);
    auto presenter = std::make_unique<StandardErrorPresenter>();
    // Ownership goes to vcl::SetPresenter, but the object does not move, so this pointer still
    // reaches said and firstFocus. It holds only while no other presenter is installed.
    StandardErrorPresenter* messages = presenter.get();
    vcl::SetPresenter(std::move(presenter));

    // The lookup gives null for an unknown kind, which is a usage error; the message lists the
    // suffixes that would do.
    const report::FileOutput* output = report::FindFileOutput(o.output);
    if (!output) {
        say(QStringLiteral("Saída desconhecida: '%1'. Use uma destas: %2.").arg(o.output, outputNames()));
        return kUsage;
    }
    // A target that cannot be written is said before the report runs.
    try {
        report::CheckOutputTarget(o.file);
        // absolutePath resolves a bare file name against the current directory, so "saida.csv"
        // checks the directory the program was started in.
        const QFileInfo folder(QFileInfo(o.file).absolutePath());
        if (!folder.isDir())
            throw vcl::Exception(QStringLiteral("Não foi possível gravar o arquivo '%1': a pasta '%2' não existe.")
                                     .arg(QDir::toNativeSeparators(o.file),
                                          QDir::toNativeSeparators(folder.absoluteFilePath())));
    } catch (const vcl::Exception& e) {
        say(e.Message());
        return kFile;
    }

    // The application and the data module are declared before the module is started, so that they
    // are destroyed after it has shut down.
    vcl::TApplication application;
    data::TdtmDBGeral dataModule;
    try {
        dataModule.Connect(o.database);
    } catch (const vcl::Exception& e) {
        say(e.Message());
        return kDatabase;
    }

    Cli_kvd04700::StartUp();
    // Shuts the module down on each way out of the function, early returns and exceptions
    // included. Being declared after dataModule, it is destroyed first, while the connection still
    // exists.
    struct ShutDown {
        ~ShutDown() { Cli_kvd04700::ShutDown(); }
    } shutDown;
    try {
        // Creates the screen and leaves it in the global frmDeprContBem, read just below.
        CriaRelDeprCont();
    } catch (const vcl::Exception& e) {
        say(e.Message());
        return kOther;
    }
    TfrmDeprContBem* screen = frmDeprContBem;
    // A message shown while the screen was being created counts as failure even if the form
    // exists. Passing this test also means said is still false, so the first message from here on
    // is the one whose focus gets recorded.
    if (!screen || messages->said)
        return kDefinition;
    // Installed only now because it needs the finished form; it must not be called once the form
    // is gone.
    messages->focus = [screen] { return focusedName(screen); };

    report::ReportDefinition definition;
    try {
        if (!o.definitionFile.isEmpty()) {
            definition = report::ReportDefinition::Load(o.definitionFile);
            // A file named directly could belong to another report, so its code is compared with
            // the one the screen shows. The titles in the other branch come from the screen's own
            // list.
            if (definition.code != screen->lblCodRel->Caption())
                throw vcl::Exception(
                    QStringLiteral("A definição de relatório '%1' é do relatório '%2', não do '%3'.")
                        .arg(QDir::toNativeSeparators(o.definitionFile), definition.code, screen->lblCodRel->Caption()));
        } else {
            QStringList titles;
            bool found = false;
            for (const report::ListedDefinition& d : screen->Definitions()) {
                titles.append(d.title);
                // The title must match exactly, letter case included, and the first match wins.
                // The titles gathered on the way are only used when the loop ends without a match,
                // and then the list is complete.
                if (d.title == o.title) {
                    definition = report::ReportDefinition::Load(d.file);
                    found = true;
                    break;
                }
            }
            if (!found)
                throw vcl::Exception(
                    QStringLiteral("O relatório '%1' não existe. Relatórios de código %2: %3.")
                        .arg(o.title, screen->lblCodRel->Caption(),
                             titles.isEmpty() ? QStringLiteral("nenhum") : titles.join(QStringLiteral("; "))));
        }
    } catch (const vcl::Exception& e) {
        say(e.Message());
        return kDefinition;
    }

    // Comes after the module's start and the screen's creation, since the values go into the
    // form's fields and the module's list strings. An exception here is not caught in this
    // function; main reports it and returns kOther.
    cli::ApplyToScreen(o.values, *screen);
    // The product is 86,400,000, which still fits a 32-bit int.
    screen->rpddPadrao->ProgressDelay = 24 * 3600 * 1000; // waited for: no progress dialog
    // Answers the question for a file name with the --file value. The capture is by reference,
    // which holds because o lives in main until the run is over.
    screen->rpddPadrao->AskFileName = [&o](report::Output) { return o.file; };
    try {
        // The screen's validations run inside this call. A refusal arrives as vcl::EAbort, after
        // the message was shown; the handlers below go from that special case to the general
        // vcl::Exception.
        screen->rpddPadrao->Execute(definition, report::Output::ToFile(output->Suffix()));
    } catch (const vcl::EAbort&) {
        // The screen said why (its message is on standard error); the field tells the kind.
        return messages->said ? kindOfField(messages->firstFocus) : kOther;
    } catch (const data::EDatabaseError& e) {
        // A failure of the database during the run, as opposed to kDatabase, which stands for a
        // connection that was never made.
        say(e.Message());
        return kRun;
    } catch (const vcl::Exception& e) {
        say(e.Message());
        // The exception type does not tell a file failure from another one, so the text decides: a
        // message that quotes the target path, in native separators as given to --file, is taken
        // as a failure to write it.
        return e.Message().contains(QDir::toNativeSeparators(o.file)) ? kFile : kRun;
    }
    // Execute can return without an exception and still leave no file; success is reported only if
    // one is there.
    if (!QFileInfo(o.file).isFile())
        return kFile;
    return kDone;
}

} // namespace

// Qt's own notices (of the platform, of the paths) are not this program's to say.
void quietNotices(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug, info and warning messages are dropped unless KVD_DEBUG is set, whatever its value.
    // After a fatal message Qt still ends the program once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("KVD_DEBUG"))
        say(message);
}

// Reads the command line, merges a saved set with the options given, and hands the result to
// runReport. Help, version and usage errors are answered before a QApplication exists, so they
// cost no start-up of the window system.
int main(int argc, char* argv[])
{
    // Installed first, so that notices from the Qt calls below already pass through the filter.
    qInstallMessageHandler(quietNotices);
    // The saved sets are the user's, in the file the screen keeps them in.
    cli::SetFilterSetReader([](const QString& name, QString* error) -> std::optional<QMap<QString, QString>> {
        try {
            const comp::FilterSetStore store(QString::fromLatin1(variantes::kScreenCode));
            std::optional<comp::FilterValues> values = store.Read(name);
            if (!values)
                *error = QStringLiteral("Não há conjunto de filtros salvo com o nome '%1' em %2.").arg(name, store.File());
            // Empty when the set does not exist, with the reason already in *error, as
            // FilterSetReader requires.
            return values;
        } catch (const vcl::Exception& e) {
            *error = e.Message();
            return std::nullopt;
        }
    });
    // Never a display: the screen's fields live in memory only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Collected by hand because QCoreApplication::arguments() needs an application object. The
    // program's name stays as the first entry, which the parser skips.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gera um relatório de depreciação contábil de bem num arquivo, sem janela e sem tela.\n"
                       "Os filtros são conferidos como na tela, na mesma ordem e com as mesmas mensagens.\n"
                       "Datas como dd/mm/aaaa; cada lista recebe um código por opção (repita a opção)."));
    // Declared as a plain option instead of through addHelpOption, so that the text can be put
    // into Portuguese and the exit status list added before it is printed.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e sai."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Mostra a versão e sai."));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Banco de dados da empresa (URL)."),
                                      QStringLiteral("url"));
    const QCommandLineOption reports(QStringLiteral("reports"), QStringLiteral("Diretório das definições de relatório."),
                                     QStringLiteral("dir"), QStringLiteral(KVD_DEFAULT_REPORTS));
    const QCommandLineOption reportFile(QStringLiteral("report"), QStringLiteral("Arquivo da definição do relatório."),
                                        QStringLiteral("arquivo"));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QStringLiteral("Título do relatório, entre os do código KVD047 no diretório."),
                                   QStringLiteral("título"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("Tipo de arquivo: pdf, csv ou xlsx."),
                                    QStringLiteral("tipo"));
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("Arquivo a gravar."), QStringLiteral("arquivo"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Código da empresa."),
                                     QStringLiteral("código"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Início do período."), QStringLiteral("data"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Fim do período."), QStringLiteral("data"));
    const QCommandLineOption acquiredFrom(QStringLiteral("acquired-from"),
                                          QStringLiteral("Início do período de aquisição."), QStringLiteral("data"));
    const QCommandLineOption acquiredTo(QStringLiteral("acquired-to"), QStringLiteral("Fim do período de aquisição."),
                                        QStringLiteral("data"));
    const QCommandLineOption index(QStringLiteral("index"), QStringLiteral("Sigla do índice."),
                                   QStringLiteral("sigla"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("Grupo de bem da lista (repetível)."),
                                   QStringLiteral("código"));
    const QCommandLineOption asset(QStringLiteral("asset"), QStringLiteral("Bem da lista (repetível)."),
                                   QStringLiteral("código"));
    const QCommandLineOption branch(QStringLiteral("branch"), QStringLiteral("Filial da lista (repetível)."),
                                    QStringLiteral("código"));
    const QCommandLineOption costCentre(QStringLiteral("cost-centre"),
                                        QStringLiteral("Centro de custo da lista (repetível)."),
                                        QStringLiteral("código"));
    const QCommandLineOption savedSet(QStringLiteral("set"),
                                      QStringLiteral("Conjunto de filtros salvo; as opções de filtro dadas "
                                                     "tomam o lugar dos valores dele."),
                                      QStringLiteral("nome"));
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("Configurações regionais (padrão: pt_BR)."), QStringLiteral("nome"),
                                    QStringLiteral("pt_BR"));
    parser.addOptions({help, version, database, reports, reportFile, title, output, file, company, from, to,
                       acquiredFrom, acquiredTo, index, group, asset, branch, costCentre, savedSet, locale});
    // Unlike process(), parse() neither prints nor exits: it returns false for an unknown option
    // or a missing value, and the messages and exit status stay with this function.
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.isSet(help)) {
        QString text = parser.helpText();
        // With no application object Qt writes the placeholder <executable_name>, and with no
        // translation installed its headings are in English. A replacement whose text is not found
        // changes nothing.
        text.replace(QStringLiteral("Usage: <executable_name>"), QStringLiteral("Uso: ativofixo-relatorio"));
        text.replace(QStringLiteral("[options]"), QStringLiteral("[opções]"));
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpções:\n"));
        std::printf("%s\n%s", text.toLocal8Bit().constData(), kExitHelp);
        return kDone;
    }
    if (parsed && parser.isSet(version)) {
        std::printf("ativofixo-relatorio %s\n", KVD_VERSION);
        return kDone;
    }
    if (!parsed) {
        const QStringList unknown = parser.unknownOptionNames();
        // Qt's own text names the option between quotes.
        const QString text = parser.errorText();
        // Takes what stands between the first two quotes. In "Missing value after '--from'." the
        // opening quote is at 20 and the closing one at 27, so mid(21, 6) gives "--from". Without
        // a quote the whole text is used.
        const qsizetype open = text.indexOf(QLatin1Char('\''));
        const QString named = open >= 0 ? text.mid(open + 1, text.indexOf(QLatin1Char('\''), open + 1) - open - 1)
                                        : text;
        say(unknown.isEmpty() ? QStringLiteral("Falta o valor da opção %1.").arg(named)
                              : QStringLiteral("Opção desconhecida: %1.").arg(unknown.join(QStringLiteral(", "))));
        say(QStringLiteral("Use --help para ver as opções."));
        return kUsage;
    }
    QStringList missing;
    // All missing options are gathered before anything is said, so one run names them all.
    for (const auto* o : {&database, &output, &file})
        if (!parser.isSet(*o))
            missing.append(QStringLiteral("--") + o->names().constFirst());
    // The two are equal when neither or both are given; either way the choice of one is missing.
    if (parser.isSet(reportFile) == parser.isSet(title))
        missing.append(QStringLiteral("--report ou --title (um dos dois)"));
    // No argument is taken by position, so a stray word stops the run. Missing options are told
    // first if both problems occur.
    if (!missing.isEmpty() || !parser.positionalArguments().isEmpty()) {
        say(missing.isEmpty() ? QStringLiteral("Argumentos a mais: %1").arg(parser.positionalArguments().join(u' '))
                              : QStringLiteral("Faltam opções: %1.").arg(missing.join(QStringLiteral(", "))));
        say(QStringLiteral("Use --help para ver as opções."));
        return kUsage;
    }

    Options o;
    o.database = parser.value(database);
    o.reports = parser.value(reports);
    o.definitionFile = parser.value(reportFile);
    o.title = parser.value(title);
    o.output = parser.value(output);
    o.file = parser.value(file);
    o.locale = parser.value(locale);
    // The values: a saved set's first, if one is named; then each option given.
    if (parser.isSet(savedSet)) {
        QString error;
        const std::optional<cli::ReportFilterValues> set = cli::ReadFilterSet(parser.value(savedSet), &error);
        if (!set) {
            say(error);
            // A set that cannot be read ends the run, even if the options given would have covered
            // every filter.
            return kUsage;
        }
        o.values = *set;
    }
    // Tests whether the option was given, not whether it has text: --acquired-from "" clears the
    // saved set's date, while leaving the option out keeps it.
    const auto text = [&](const QCommandLineOption& option, QString& value) {
        if (parser.isSet(option))
            value = parser.value(option);
    };
    text(company, o.values.company);
    text(from, o.values.periodFrom);
    text(to, o.values.periodTo);
    text(acquiredFrom, o.values.acquiredFrom);
    text(acquiredTo, o.values.acquiredTo);
    // Kept, the old code and type would still point to the index chosen for the set's short name;
    // cleared, the index is found from the new short name.
    if (parser.isSet(index)) { // the set's choice among indexes of its short name goes with it
        o.values.indexCode.clear();
        o.values.indexType.clear();
    }
    text(index, o.values.index);
    const auto list = [&](const QCommandLineOption& option, std::optional<QStringList>& value) {
        if (parser.isSet(option))
            value = keysOf(parser, option);
    };
    list(group, o.values.groups);
    list(asset, o.values.assets);
    list(branch, o.values.branches);
    list(costCentre, o.values.costCentres);

    // Must exist before runReport creates the screen's widgets. It may remove Qt's own options
    // from argv, which no longer matters, as the arguments were copied and parsed above.
    QApplication app(argc, argv);
    // The same names as the window application's, since Qt derives the default settings and data
    // locations from them.
    QApplication::setOrganizationName(QStringLiteral("kvd"));
    QApplication::setApplicationName(QStringLiteral("ativofixo"));
    try {
        // Failures that runReport recognises come back as a status; an exception that escapes it
        // is printed below and ends as kOther.
        return runReport(o);
    } catch (const vcl::Exception& e) {
        say(e.Message());
    } catch (const std::exception& e) {
        // Standard exceptions carry bytes in what(), taken here as text in the local encoding,
        // while vcl::Exception already holds a QString.
        say(QString::fromLocal8Bit(e.what()));
    }
    return kOther;
}
