// The reports run from the command line (ativofixo-relatorio) on the test's demo database: help
// and version without a display, each kind of failure with its exit status and, for the filters,
// the very message the screen shows for the same values (the screen of this test given the values
// beside it); the file written is the one the screen's menu writes; a saved set's fields give the
// values the options give.
#include "host/cli/filtervalues.h"
#include "host/comp/filtersets.h"
#include "host/vcl/exceptions.h"
#include "screen/variantes.h"
#include "tests/support/screenenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The title is what both sides pick the report by: base() passes it after --title, and
// screenMessage() looks it up in the screen's list with findText. It has to match the definition's
// title to the letter, accents included.
const QString kBem = QStringLiteral("Depreciação Contábil por Bem");

// A status of -1 means the program did not end normally. No test expects a negative status, so a
// crash or a timeout fails the comparison and cannot pass for a result.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// The program, with no display of any kind in its environment (and the user's settings in
// configHome when given).
Ran runCli(const QStringList& arguments, const QString& configHome = {})
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an offscreen setting made for the test would otherwise reach the
    // program and hide that it needs a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!configHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(KVD_CLI), arguments);
    Ran ran;
    // waitForFinished is also false when the program could not be started or is still running
    // after two minutes. In the last case the QProcess destructor kills it on return.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return ran;
    ran.status = p.exitCode();
    ran.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(p.readAllStandardError());
    return ran;
}

// Gives the file's bytes without the rows that begin with a quoted Emiss, so that files written by
// two separate runs can be compared on the rest. A file that cannot be opened gives an empty
// array, the same as an empty file.
QByteArray withoutIssue(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QList<QByteArray> rows = f.readAll().split('\n');
    rows.removeIf([](const QByteArray& row) { return row.startsWith("\"Emiss"); });
    return rows.join('\n');
}

} // namespace

// One ScreenEnv, made in initTestCase, serves all the tests: the program gets its database and
// reports folder through base(), and screenMessage() puts the same values into its screen. State
// therefore carries over from test to test, which is why messages are cleared before a click and
// output files are removed before a run that must not leave one.
class tst_ReportCli final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    QTemporaryDir out;

    // --file and its value stay last: otherFailuresHaveTheirStatus cuts the list at --file to get
    // a run without a file, and would lose whatever came after it.
    QStringList base(const QString& file, const QString& title = kBem) const
    {
        return {QStringLiteral("--database"), s->env.url, QStringLiteral("--reports"), s->env.reportsDir,
                QStringLiteral("--title"), title, QStringLiteral("--output"), QStringLiteral("csv"),
                QStringLiteral("--file"), file};
    }

    // What the screen says for the same values, through its menu's CSV button.
    QString screenMessage(const QStringList& values, const QString& title = kBem)
    {
        TfrmDeprContBem* f = s->screen;
        cli::ReportFilterValues v;
        // value(i) gives an empty string past the end of the list, so a row may stop early: {"99",
        // "01/01/2025", "30/06/2025"} leaves the acquisition dates, the index and the groups
        // empty.
        v.company = values.value(0);
        v.periodFrom = values.value(1);
        v.periodTo = values.value(2);
        v.acquiredFrom = values.value(3);
        v.acquiredTo = values.value(4);
        v.index = values.value(5);
        // The groups stay unset when the text is empty, because splitting an empty string gives a
        // list holding one empty code, which is not the same as no choice.
        if (!values.value(6).isEmpty())
            v.groups = values.value(6).split(u',');
        cli::ApplyToScreen(v, *f);
        // Cleared after the values are in place, so that the text returned comes from the click
        // below and not from an earlier test.
        s->env.presenter->clear();
        // Takes the place of asking the user for a name. fileIsTheScreensFile reads tela.csv
        // afterwards as the screen's side of the comparison.
        f->rpddPadrao->AskFileName = [this](report::Output) { return out.filePath(QStringLiteral("tela.csv")); };
        f->cbbReportNames->setCurrentIndex(f->cbbReportNames->findText(title));
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        return s->env.presenter->texts().value(0);
    }

    // Turns the same seven positions that screenMessage() reads into options. An empty value
    // leaves its option out altogether, and the groups become one option per code: "EDIF,VEIC"
    // gives --group EDIF --group VEIC. The order of the names must follow the positions 0 to 5.
    static QStringList options(const QStringList& values)
    {
        QStringList args;
        const char* names[] = {"--company", "--from", "--to", "--acquired-from", "--acquired-to", "--index"};
        for (int i = 0; i < 6; ++i)
            if (!values.value(i).isEmpty())
                args << QString::fromLatin1(names[i]) << values.value(i);
        if (!values.value(6).isEmpty())
            for (const QString& g : values.value(6).split(u','))
                args << QStringLiteral("--group") << g;
        return args;
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        for (const QString& name : QDir(QStringLiteral(KVD_REPORTS_DIR)).entryList({QStringLiteral("KVD047*.json")}))
            QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(name),
                                QDir(s->env.reportsDir).filePath(name)));
        // The screen already exists when the definitions are copied, so its list is filled again
        // here. The qualified name runs the FormCreate of TfrmDadosGerRel itself, whatever a
        // derived class overrides.
        s->screen->report::TfrmDadosGerRel::FormCreate(s->screen);
        // A delay this long keeps the progress dialog away from these short runs.
        s->screen->rpddPadrao->ProgressDelay = 60000;
    }
    void cleanupTestCase() { s.reset(); }

    // Neither run gives the database, the title or the file, so both must be answered before the
    // program looks for missing options, which would end with status 2.
    void helpAndVersionNeedNoDisplay()
    {
        const Ran help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.startsWith(QStringLiteral("Uso: ativofixo-relatorio")), qPrintable(help.out));
        for (const char* text : {"--company", "--group", "--output", "Situação de saída:", " 11   o arquivo"})
            QVERIFY2(help.out.contains(QString::fromUtf8(text)), text);
        const Ran version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith(QStringLiteral("ativofixo-relatorio ")));
    }

    // Each check of the screen fails from the command line with the screen's message and the exit
    // status of its field; checks run in the screen's order (an empty company is said first).
    void filtersAreCheckedAsTheScreenChecksThem_data()
    {
        QTest::addColumn<QStringList>("values"); // company, from, to, acquired from, acquired to, index, groups
        QTest::addColumn<int>("status");
        QTest::newRow("everything empty") << QStringList{} << 5;
        QTest::newRow("unknown company") << QStringList{"99", "01/01/2025", "30/06/2025"} << 5;
        QTest::newRow("no period") << QStringList{"01", "", ""} << 6;
        // The text has the shape of a date but February has no day 31, so it is refused with the
        // status of the period, as a missing or reversed one is.
        QTest::newRow("not a date") << QStringList{"01", "31/02/2025", "30/06/2025"} << 6;
        QTest::newRow("period backwards") << QStringList{"01", "30/06/2025", "01/01/2025"} << 6;
        // One end of the acquisition range without the other is refused. Both ends empty are
        // accepted, as the next row shows by getting as far as the index check.
        QTest::newRow("acquisition range half given")
            << QStringList{"01", "01/01/2025", "30/06/2025", "01/01/2020", ""} << 8;
        QTest::newRow("unknown index") << QStringList{"01", "01/01/2025", "30/06/2025", "", "", "XYZ"} << 9;
    }
    void filtersAreCheckedAsTheScreenChecksThem()
    {
        QFETCH(QStringList, values);
        QFETCH(int, status);
        const QString file = out.filePath(QStringLiteral("falha.csv"));
        QFile::remove(file);
        // The screen goes first and supplies the expected text. The check below keeps two empty
        // messages from comparing equal, and the screen writes to another file, so falha.csv could
        // come from the program alone.
        const QString expected = screenMessage(values);
        QVERIFY(!expected.isEmpty());
        const Ran ran = runCli(base(file) + options(values));
        QCOMPARE(ran.status, status);
        QCOMPARE(ran.err.trimmed(), expected.trimmed());
        QVERIFY(ran.out.isEmpty());
        QVERIFY(!QFile::exists(file));
    }

    void otherFailuresHaveTheirStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QStringList good = base(out.filePath(QStringLiteral("outro.csv"))) +
                                 QStringList{"--company", "01", "--from", "01/01/2025", "--to", "30/06/2025"};
        // Copies the valid arguments and replaces the value after one option, so that a row has a
        // single fault. The option must be in the list: for an absent one indexOf gives -1 and the
        // first element would be overwritten.
        const auto with = [&](const QString& option, const QString& value) {
            QStringList args = good;
            args[args.indexOf(option) + 1] = value;
            return args;
        };
        QTest::newRow("unknown option") << (good + QStringList{"--cor", "azul"}) << 2 << "Opção desconhecida: cor.";
        // The cut at --file also drops the company and the period that follow it, yet the message
        // names --file alone: those are not missing options but filter values, judged later.
        QTest::newRow("no file") << good.mid(0, good.indexOf(QStringLiteral("--file"))) << 2
                                 << "Faltam opções: --file.";
        QTest::newRow("unknown output") << with(QStringLiteral("--output"), QStringLiteral("doc")) << 2
                                        << "Saída desconhecida: 'doc'";
        QTest::newRow("no such database") << with(QStringLiteral("--database"), QStringLiteral("/nao/existe.sqlite"))
                                          << 3 << "/nao/existe.sqlite";
        QTest::newRow("no such report") << with(QStringLiteral("--title"), QStringLiteral("Outro")) << 4
                                        << "O relatório 'Outro' não existe.";
        QTest::newRow("no such folder") << with(QStringLiteral("--file"), QStringLiteral("/nao/existe/r.csv")) << 11
                                        << "a pasta '/nao/existe' não existe";
    }
    void otherFailuresHaveTheirStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Ran ran = runCli(arguments);
        QCOMPARE(ran.status, status);
        QVERIFY2(ran.err.contains(says), qPrintable(ran.err));
    }

    // The command line writes what the screen's menu writes, CSV and XLSX alike.
    void fileIsTheScreensFile_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("values");
        const QStringList groups{"01", "01/01/2025", "30/06/2025", "", "", "", "EDIF,VEIC"};
        const QStringList dollar{"01", "01/01/2026", "30/11/2026", "", "", "USD", ""};
        QTest::newRow("by asset, two groups") << kBem << groups;
        QTest::newRow("by group, in dollars") << QStringLiteral("Resumo por Grupo de Bem") << dollar;
        QTest::newRow("roll-forward") << QStringLiteral("Movimentação do Imobilizado") << groups;
        QTest::newRow("roll-forward, in dollars") << QStringLiteral("Movimentação do Imobilizado") << dollar;
        QTest::newRow("gains and losses on disposal") << QStringLiteral("Resultado na Baixa de Bens") << dollar;
    }
    void fileIsTheScreensFile()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, values);
        // An empty message means that the screen's export went through, and the run has left its
        // result in tela.csv for the comparison below.
        QVERIFY(screenMessage(values, title).isEmpty());
        const QString screenFile = out.filePath(QStringLiteral("tela.csv"));
        const QString cliFile = out.filePath(QStringLiteral("linha.csv"));
        const Ran ran = runCli(base(cliFile, title) + options(values));
        QCOMPARE(ran.status, 0);
        QVERIFY(ran.err.contains(QStringLiteral("Arquivo gravado: ") + QDir::toNativeSeparators(cliFile)));
        // Two files that could not be read would compare equal as empty arrays, so the screen's
        // side must hold something first.
        QVERIFY(!withoutIssue(screenFile).isEmpty());
        QCOMPARE(withoutIssue(cliFile), withoutIssue(screenFile));

        // These two kinds are checked for being written with more than 1000 bytes, not for their
        // contents. The file is removed first so that its size cannot come from the row before; a
        // missing file has size 0.
        for (const QString& kind : {QStringLiteral("xlsx"), QStringLiteral("pdf")}) {
            const QString file = out.filePath(QStringLiteral("linha.") + kind);
            QFile::remove(file);
            QStringList arguments = base(file, title) + options(values);
            // indexOf matches whole elements, so it finds the value after --output and not a file
            // name that contains the same letters.
            arguments[arguments.indexOf(QStringLiteral("csv"))] = kind;
            QCOMPARE(runCli(arguments).status, 0);
            QVERIFY2(QFile(file).size() > 1000, qPrintable(kind));
        }
    }

    // A saved set, as the store reads it (field name → text), gives the values that the options give.
    void savedSetFieldsGiveTheValues()
    {
        // The dates of a set are in year-month-day form and are kept as text: the period's end
        // comes back as 2025-06-30, unconverted.
        const cli::ReportFilterValues v = cli::ReportFilterValues::FromFieldTexts({
            {variantes::kEmpresa, "01"},
            {variantes::kPeriodoDe, "2025-01-01"},
            {variantes::kPeriodoAte, "2025-06-30"},
            {variantes::kSgIndice, "USD"},
            {variantes::kCdIndice, "7"},
            {variantes::kTGrBem, ""},
            {variantes::kGrBem, "\"EDIF\",\"A \"\"B\"\"\""},
            {variantes::kTFilial, "T"},
            {variantes::kFilial, "\"0001\""},
        });
        QCOMPARE(v.company, QStringLiteral("01"));
        QCOMPARE(v.periodTo, QStringLiteral("2025-06-30"));
        QCOMPARE(v.index, QStringLiteral("USD"));
        QCOMPARE(v.indexCode, QStringLiteral("7"));
        QVERIFY(v.acquiredFrom.isEmpty());
        // The list counts because its marker kTGrBem is empty. Inside a quoted code a doubled
        // quote stands for one, so the text gives the codes EDIF and A "B".
        QCOMPARE(v.groups, std::optional<QStringList>(QStringList{"EDIF", "A \"B\""}));
        QVERIFY(!v.branches);               // "Todos": the list kept in the set does not apply
        QVERIFY(!v.assets && !v.costCentres); // not in the set: "Todos"
        // The empty marker kTBem makes the list count, and its text opens a quote that never
        // closes. That is refused with an exception instead of being read as the code 01.
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, cli::ReportFilterValues::FromFieldTexts(
                                                     {{variantes::kTBem, ""}, {variantes::kBem, "\"01"}}));
    }

    // A set named on the command line is read from the user's store of saved sets, the file the
    // screen writes: its report is the one the same values give as options, and its values are
    // checked as the screen checks them.
    void savedSetsAreReadByName()
    {
        // The program finds this folder through XDG_CONFIG_HOME, so the path given to the store
        // below must be the one it builds under its settings folder.
        QTemporaryDir home;
        comp::FilterSetStore store(QString::fromLatin1(variantes::kScreenCode),
                                   QDir(home.path()).filePath(QStringLiteral("kvd/ativofixo/variantes-KVD04700.json")));
        // The same values as in the set below, in the form the options take: 31/10/2026 here is
        // 2026-10-31 there.
        const QStringList values{QStringLiteral("01"), QStringLiteral("01/01/2026"), QStringLiteral("31/10/2026")};
        comp::FilterValues set{{variantes::kEmpresa, "01"},
                               {variantes::kPeriodoDe, "2026-01-01"},
                               {variantes::kPeriodoAte, "2026-10-31"},
                               {variantes::kTGrBem, "T"},
                               {variantes::kTBem, "T"},
                               {variantes::kTFilial, "T"},
                               {variantes::kTCentCust, "T"}};
        store.Save(QStringLiteral("Fechamento"), set);
        // Replaces the company and leaves the other fields, so the second set can fail on nothing
        // but company 99.
        set.insert(variantes::kEmpresa, QStringLiteral("99"));
        store.Save(QStringLiteral("Empresa antiga"), set);

        const QString byOptions = out.filePath(QStringLiteral("opcoes.csv"));
        QCOMPARE(runCli(base(byOptions) + options(values)).status, 0);
        const QString bySet = out.filePath(QStringLiteral("conjunto.csv"));
        const Ran ran = runCli(base(bySet) + QStringList{QStringLiteral("--set"), QStringLiteral("Fechamento")}, home.path());
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(withoutIssue(bySet), withoutIssue(byOptions));

        const Ran gone = runCli(base(out.filePath(QStringLiteral("antiga.csv"))) +
                                    QStringList{QStringLiteral("--set"), QStringLiteral("Empresa antiga")},
                                home.path());
        // A set with an unknown company ends like that company given as an option, with 5. A set
        // name that does not exist counts as a wrong option, with 2.
        QCOMPARE(gone.status, 5);
        QVERIFY2(gone.err.contains(QStringLiteral("Empresa não cadastrada.")), qPrintable(gone.err));

        const Ran missing = runCli(base(out.filePath(QStringLiteral("outro.csv"))) +
                                       QStringList{QStringLiteral("--set"), QStringLiteral("Outro")},
                                   home.path());
        QCOMPARE(missing.status, 2);
        QVERIFY2(missing.err.contains(QStringLiteral("'Outro'")), qPrintable(missing.err));
    }
};

// QTEST_MAIN makes the application object before the test object, as the widgets of the screen
// need. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ReportCli)
#include "tst_reportcli.moc"
