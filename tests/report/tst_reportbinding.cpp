// What each report parameter receives from the real screen, seen through definitions that select
// their parameters back: the screen's texts as they stand, and the values the engine binds (dates
// read back with the regional settings that wrote them, list strings as their keys). Then keys
// that try to break out of the SQL, and a list of 100,000 keys.
#include "db/money.h"
#include "host/comp/picklist.h"
#include "host/report/designer.h"
#include "tests/support/dialogs.h"
#include "tests/support/screenenv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTableView>
#include <QTest>

namespace {

// echoDefinition() builds a parameter and a column from each name, and
// reportWithoutParametersStillValidates() expects as many echoed values as there are names here. A
// name added here must therefore be one that the screen's binding supplies.
const QStringList kNames{"P_CDEMPRESA",       "P_PERINI",           "P_PERFIN",   "P_CDGRUPOBEM", "P_TCDGRUPOBEM",
                         "P_CDPATRIBEMATIVO", "P_TCDPATRIBEMATIVO", "P_CDFILIAL", "P_TCDFILIAL",  "P_CDCENTCUST",
                         "P_TCDCENTCUST",     "P_DTINICIAL",        "P_DTFINAL",  "P_TDATA",      "P_CDINDICEFIN",
                         "P_TPINDICE",        "P_USAINDICE",        "P_NMINDICE", "P_SGINDICE"};

// A source of exactly one row for the echoes: Firebird has no SELECT without FROM.
const QString kOneRow = QStringLiteral("(SELECT COUNT(*) AS N FROM EMPRESA) UMA");

// Every one of the nineteen as a text, selected back under its own name (cast: a bare parameter in a
// select list has no type on the servers).
QByteArray echoDefinition()
{
    QStringList columns, kinds;
    // P_PERINI, for example, gives the column CAST(:P_PERINI AS VARCHAR(200)) AS P_PERINI and the
    // entry "P_PERINI": "text". The two lists grow together, so no column names an undeclared
    // parameter.
    for (const QString& n : kNames) {
        columns.append(QStringLiteral("CAST(:%1 AS VARCHAR(200)) AS %1").arg(n));
        kinds.append(QStringLiteral("\"%1\": \"text\"").arg(n));
    }
    // The three-argument arg() fills the places in one pass, so a percent sign inside an inserted
    // piece would not be taken for another place.
    return QStringLiteral(R"({"code": "KVD047", "title": "Eco dos parâmetros", "parameters": {%1},
                             "sql": "SELECT %2 FROM %3"})")
        .arg(kinds.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), kOneRow)
        .toUtf8();
}

// The dates as the engine binds them: as dates (SQLite shows them as ISO texts). The servers want
// the parameter cast to have a type; on SQLite a CAST to DATE would make a number of the text.
QByteArray typedEchoDefinition()
{
    // The columns drop the P_ prefix, so results are looked up as PERINI, not P_PERINI. Both %1
    // marks in a column's text are filled by the single arg() call.
    QStringList columns;
    for (const char* name : {"PERINI", "PERFIN", "DTINICIAL", "DTFINAL"})
        columns.append(
            (testenv::onServer() ? QStringLiteral("CAST(:P_%1 AS DATE) AS %1") : QStringLiteral(":P_%1 AS %1"))
                .arg(QLatin1String(name)));
    return QStringLiteral(R"({"code": "KVD047", "title": "Eco tipado",
  "parameters": {"P_PERINI": "date", "P_PERFIN": "date", "P_DTINICIAL": "date", "P_DTFINAL": "date"},
  "sql": "SELECT %1 FROM %2"})")
        .arg(columns.join(QStringLiteral(", ")), kOneRow)
        .toUtf8();
}

// The keys each list yields, a row each, under the list's name.
const QByteArray kListEcho = R"({"code": "KVD047", "title": "Eco das listas",
  "parameters": {"P_CDGRUPOBEM": "list", "P_CDPATRIBEMATIVO": "list", "P_CDFILIAL": "list", "P_CDCENTCUST": "list"},
  "sql": ["SELECT CAST('GRUPOS' AS VARCHAR(10)) AS LISTA, CDCHAVE FROM (:P_CDGRUPOBEM) K",
          "UNION ALL SELECT CAST('BENS' AS VARCHAR(10)), CDCHAVE FROM (:P_CDPATRIBEMATIVO) K",
          "UNION ALL SELECT CAST('FILIAIS' AS VARCHAR(10)), CDCHAVE FROM (:P_CDFILIAL) K",
          "UNION ALL SELECT CAST('CENTROS' AS VARCHAR(10)), CDCHAVE FROM (:P_CDCENTCUST) K"]})";

// There is no "parameters" entry at all, and the count covers the whole table, so nothing set on
// the screen can change its result.
const QByteArray kNoParameters = R"({"code": "KVD047", "title": "Sem parâmetros",
  "sql": "SELECT COUNT(*) AS N FROM BEMATIVO"})";

// Keys that would break out of the SQL or of the JSON text if either were made by writing them in:
// a quote, a parenthesis and a comment; both quotes; a comma; a JSON array's end and start. Short
// enough to be branch codes (VARCHAR(8)): the servers, unlike SQLite, refuse longer values.
QStringList awkwardKeys()
{
    // The order matters: keysThatTryToBreakOutAreJustValues_data() takes the keys at positions 0
    // and 2. The longest, the JSON one, has 7 characters.
    return {QStringLiteral("'); --"), QStringLiteral("A\"B'C"), QStringLiteral("D,E"), QStringLiteral("\"],[\"01")};
}

// The keys sorted: a list's rows come in no promised order.
QStringList sorted(QStringList keys)
{
    // The list is taken by value, so the caller's own order stays as it was. listEcho() sorts the
    // same way, which makes the two comparable.
    keys.sort();
    return keys;
}

} // namespace

// Qt Test runs the private slots as tests and feeds those with a matching _data slot one row at a
// time. A test calls open() for a fresh screen, sets fields or key lists, then runs a report
// through run() or an echo helper. The engine hands the finished body to the BodyReady hook, which
// stores it in bodies, and the checks read the last one. Messages are checked through shown(), so
// a run that stops can be told from one that yields no rows.
class tst_ReportBinding final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Taken from the environment in open(), so a test has to call open() before it touches the
    // screen.
    TfrmDeprContBem* f = nullptr;
    // Filled by the BodyReady hook and emptied by open(). Several runs in one test add up here, so
    // the newest result is last().
    QList<report::ReportBody> bodies;
    // One folder for the whole test object, removed when that object is destroyed.
    QTemporaryDir out;
    // Not reset by open(), so file names stay distinct across all the tests that share the folder.
    int runs = 0;

    QStringList shown() const { return s->env.presenter->texts(); }

    // Leaves a screen that is ready to run: company 01 and the first half of 2025. A test then
    // sets just the fields it is about.
    void open(const QString& locale = QStringLiteral("pt_BR"))
    {
        s = std::make_unique<testenv::ScreenEnv>(true, locale);
        f = s->screen;
        s->env.writeReport(QStringLiteral("KVD047-eco.json"), echoDefinition());
        s->env.writeReport(QStringLiteral("KVD047-eco-tipado.json"), typedEchoDefinition());
        s->env.writeReport(QStringLiteral("KVD047-eco-listas.json"), kListEcho);
        s->env.writeReport(QStringLiteral("KVD047-sem-parametros.json"), kNoParameters);
        // The one definition that is not written out in this test but copied from the reports
        // folder. QFile::copy() refuses to overwrite, so it also fails if a file of that name is
        // already there.
        QVERIFY(QFile::copy(QStringLiteral(KVD_REPORTS_DIR "/KVD047-01-bem.json"),
                            QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-01-bem.json"))));
        // The qualified name calls exactly this class's FormCreate, with no virtual dispatch. It
        // comes after the five definitions are in the folder, and any message it shows fails the
        // next check.
        f->report::TfrmDadosGerRel::FormCreate(f);
        QVERIFY(shown().isEmpty());
        bodies.clear();
        f->rpddPadrao->ProgressDelay = 60000;
        // Answers in place of a file prompt. The counter goes up first, so the first run gets
        // saida-1.csv and the next saida-2.csv.
        f->rpddPadrao->AskFileName = [this](report::Output) {
            return out.filePath(QStringLiteral("saida-%1.csv").arg(++runs));
        };
        // Keeps a copy of the body, so that a test can read its columns and lines after the run
        // has ended.
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        // These variables are not members of the screen, so a new screen does not reset them.
        // Without the clearing, an index found by one test could still be there in the next.
        StCDIndice.clear();
        StTpIndice.clear();
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepPeriodoAte->SetText(QStringLiteral("30/06/2025"));
    }

    // Runs the report through its menu button; false when nothing was produced.
    bool run(const QString& title) { return testenv::runChosenReport(f, title, bodies); }

    // The one line of an echo, by column.
    QMap<QString, QVariant> echo(const QString& title)
    {
        // The map stays empty when the run produced nothing or the body does not have exactly one
        // line. A caller then sees missing values rather than those of some other row.
        QMap<QString, QVariant> values;
        if (!run(title))
            return values;
        const report::ReportBody& body = bodies.last();
        if (body.lines.size() != 1)
            return values;
        // Columns and values are matched by position. Field names are put in upper case so that
        // lookups work whatever case the database reports.
        for (std::size_t c = 0; c < body.columns.size(); ++c)
            values.insert(body.columns[c].field.toUpper(), body.lines[0].values[c]);
        return values;
    }
    QMap<QString, QVariant> screenEcho() { return echo(QStringLiteral("Eco dos parâmetros")); }
    QMap<QString, QVariant> typedEcho() { return echo(QStringLiteral("Eco tipado")); }
    // The keys of each list, sorted, by list.
    QMap<QString, QStringList> listEcho()
    {
        // A list without keys gives no rows and so no entry, and value() then returns an empty
        // list. A failed run looks the same, so a check for an empty list needs another list's
        // keys beside it, as in selectorsListThenAllAgain().
        QMap<QString, QStringList> keys;
        if (!run(QStringLiteral("Eco das listas")))
            return keys;
        const report::ReportBody& body = bodies.last();
        // Column 0 is the list's name and column 1 a key. Keys are appended, not merged, so a key
        // that came back twice would show.
        for (const report::ReportLine& line : body.lines)
            if (line.kind == report::LineKind::Detail)
                keys[line.values.at(0).toString()].append(line.values.at(1).toString());
        for (QStringList& list : keys)
            list.sort();
        return keys;
    }

private slots:
    // Qt Test calls this after every test function and data row, failed ones included, so no
    // environment is carried into the next open().
    void cleanup() { s.reset(); }

    void reportWithoutParametersStillValidates()
    {
        open();
        // Shows first that a normal run works, so that the refusal further down can be put down to
        // the empty company.
        QCOMPARE(screenEcho().size(), kNames.size()); // the echo reaches all nineteen
        const QMap<QString, QVariant> none = echo(QStringLiteral("Sem parâmetros"));
        QCOMPARE(none.value(QStringLiteral("N")).toString(), QStringLiteral("60"));
        // The binding's validations run whatever the report declares.
        f->edtCdEmpresa->SetText(QString());
        QVERIFY(!run(QStringLiteral("Sem parâmetros")));
        QCOMPARE(shown(), QStringList{QStringLiteral("Empresa deve ser Informada.")});
    }

    void whatTheScreenSets_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("acquiredFrom");
        QTest::addColumn<QString>("acquiredTo");
        // A row lists just the parameters it is about; those it leaves out are not checked.
        QTest::addColumn<QStringList>("expected"); // NAME=value
        // With nothing selected, the "all" flags are T and their key texts are empty. The four
        // index parameters are a single space, not an empty text, and the space after the equals
        // sign is part of the expected value.
        QTest::newRow("defaults") << "01"
                                  << "01/01/2025"
                                  << "30/06/2025"
                                  << ""
                                  << ""
                                  << QStringList{"P_CDEMPRESA=01",     "P_PERINI=01/01/2025", "P_PERFIN=30/06/2025",
                                                 "P_TDATA=T",          "P_DTINICIAL=",        "P_DTFINAL=",
                                                 "P_TCDGRUPOBEM=T",    "P_CDGRUPOBEM=",       "P_TCDPATRIBEMATIVO=T",
                                                 "P_CDPATRIBEMATIVO=", "P_TCDFILIAL=T",       "P_CDFILIAL=",
                                                 "P_TCDCENTCUST=T",    "P_CDCENTCUST=",       "P_USAINDICE=N",
                                                 "P_CDINDICEFIN= ",    "P_TPINDICE= ",        "P_NMINDICE= ",
                                                 "P_SGINDICE= "};
        // The code typed as "1" reaches the report padded to "01".
        QTest::newRow("one-digit company") << "1"
                                           << "01/01/2025"
                                           << "30/06/2025"
                                           << ""
                                           << "" << QStringList{"P_CDEMPRESA=01"};
        // Giving a range turns P_TDATA from T to an empty text.
        QTest::newRow("acquisition range")
            << "02"
            << "01/01/2025"
            << "30/06/2025"
            << "01/01/2020"
            << "31/12/2021"
            << QStringList{"P_CDEMPRESA=02", "P_TDATA=", "P_DTINICIAL=01/01/2020", "P_DTFINAL=31/12/2021"};
        // A period that starts and ends on the same day is accepted.
        QTest::newRow("equal period dates") << "01"
                                            << "15/05/2025"
                                            << "15/05/2025"
                                            << ""
                                            << "" << QStringList{"P_PERINI=15/05/2025", "P_PERFIN=15/05/2025"};
    }
    void whatTheScreenSets()
    {
        QFETCH(QString, company);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, acquiredFrom);
        QFETCH(QString, acquiredTo);
        QFETCH(QStringList, expected);
        open();
        f->edtCdEmpresa->SetText(company);
        f->DepPeriodoDe->SetText(from);
        f->DepPeriodoAte->SetText(to);
        f->DepDtAquiDe->SetText(acquiredFrom);
        f->DepDtAquiAte->SetText(acquiredTo);
        const QMap<QString, QVariant> got = screenEcho();
        // On failure this prints the screen's messages, which tell why no row came back.
        QVERIFY2(!got.isEmpty(), qPrintable(shown().join(QLatin1Char('\n'))));
        // Each pair is split at its first equals sign, and the name is put back before comparing
        // so that a failure names the parameter. The null check is needed as well: a null and an
        // empty text both turn into "", so the comparison alone would let a null through.
        for (const QString& pair : expected) {
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            QCOMPARE(name + QLatin1Char('=') + got.value(name).toString(), pair);
            QVERIFY2(!got.value(name).isNull(), qPrintable(name)); // set, not left unbound
        }
        QVERIFY(shown().isEmpty());
    }

    void selectorsListThenAllAgain()
    {
        open();
        // The group's list through the real pick list: the first two groups by code.
        QTest::mouseClick(f->rbtLisGrB, Qt::LeftButton);
        // The script has to be in place before the click, because the click opens the dialog that
        // the script answers.
        s->env.presenter->dialogScript = testenv::checkFirstRows(2);
        QTest::mouseClick(f->btpGrB, Qt::LeftButton);
        QCOMPARE(stCdGrBem, QStringLiteral("\"EDIF\",\"INFO\""));
        f->rbtLisFil->SetChecked(true);
        // The other three lists skip the dialog and store their keys in the same encoded form that
        // a pick leaves: each key in double quotes, separated by commas.
        stCdFilial = comp::EncodeKeyList({QStringLiteral("0002"), QStringLiteral("0004")});
        f->rbtLisCenC->SetChecked(true);
        stCdCentCust = comp::EncodeKeyList({QStringLiteral("2000")});
        f->rbtLisBem->SetChecked(true);
        stBem = comp::EncodeKeyList({QStringLiteral("000002"), QStringLiteral("000006")});

        // A chosen list empties its "all" flag. A parameter declared as text receives the encoded
        // string itself, while listEcho() below shows the same string taken apart into one row per
        // key.
        QMap<QString, QVariant> got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_TCDGRUPOBEM")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_CDGRUPOBEM")).toString(), QStringLiteral("\"EDIF\",\"INFO\""));
        QCOMPARE(got.value(QStringLiteral("P_TCDFILIAL")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_CDFILIAL")).toString(), QStringLiteral("\"0002\",\"0004\""));
        QCOMPARE(got.value(QStringLiteral("P_TCDCENTCUST")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_TCDPATRIBEMATIVO")).toString(), QString());
        QMap<QString, QStringList> lists = listEcho();
        QCOMPARE(lists.value(QStringLiteral("GRUPOS")), (QStringList{"EDIF", "INFO"}));
        QCOMPARE(lists.value(QStringLiteral("FILIAIS")), (QStringList{"0002", "0004"}));
        QCOMPARE(lists.value(QStringLiteral("CENTROS")), QStringList{"2000"});
        QCOMPARE(lists.value(QStringLiteral("BENS")), (QStringList{"000002", "000006"}));

        // Back on "Todos": the flag again, and no keys.
        QTest::mouseClick(f->rbtTodGrB, Qt::LeftButton);
        // Just two of the four selectors go back. The cost centres and assets must keep their
        // keys, which shows that the selectors do not affect one another.
        f->rbtTodFil->SetChecked(true);
        got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_TCDGRUPOBEM")).toString(), QStringLiteral("T"));
        QCOMPARE(got.value(QStringLiteral("P_CDGRUPOBEM")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_TCDFILIAL")).toString(), QStringLiteral("T"));
        QCOMPARE(got.value(QStringLiteral("P_CDFILIAL")).toString(), QString());
        lists = listEcho();
        QCOMPARE(lists.value(QStringLiteral("GRUPOS")), QStringList());
        QCOMPARE(lists.value(QStringLiteral("FILIAIS")), QStringList());
        QCOMPARE(lists.value(QStringLiteral("CENTROS")), QStringList{"2000"});
        QCOMPARE(lists.value(QStringLiteral("BENS")), (QStringList{"000002", "000006"}));
        QVERIFY(shown().isEmpty());
    }

    void listWithoutPickStopsTheRun()
    {
        open();
        QTest::mouseClick(f->rbtLisGrB, Qt::LeftButton);
        s->env.presenter->dialogScript = testenv::checkFirstRows(1);
        QTest::mouseClick(f->btpGrB, Qt::LeftButton);
        QCOMPARE(stCdGrBem, QStringLiteral("\"EDIF\""));
        // Without this value, the empty flag checked below would prove nothing, since it might
        // have been empty from the start.
        stTCdGrBem = QStringLiteral("T"); // as a previous run with "Todos" left it
        QTest::mouseClick(f->rbtLisFil, Qt::LeftButton);
        QVERIFY(!run(QStringLiteral("Eco dos parâmetros")));
        QCOMPARE(shown(), QStringList{QStringLiteral("Filial deve ser informada.")});
        QCOMPARE(stTCdGrBem, QString()); // the group was dealt with before the branch stopped the run
        QVERIFY(bodies.isEmpty());
    }

    void indexThenNoIndex()
    {
        open();
        f->edtSgIndice->SetText(QStringLiteral("USD"));
        QMap<QString, QVariant> got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_USAINDICE")).toString(), QStringLiteral("S"));
        QCOMPARE(got.value(QStringLiteral("P_CDINDICEFIN")).toString(), QStringLiteral("001"));
        QCOMPARE(got.value(QStringLiteral("P_TPINDICE")).toString(), QStringLiteral("1"));
        QCOMPARE(got.value(QStringLiteral("P_SGINDICE")).toString(), QStringLiteral("USD"));
        QCOMPARE(got.value(QStringLiteral("P_NMINDICE")).toString(), QStringLiteral("Dólar comercial - venda"));
        // The second echo uses the same screen, so a value left over from USD would show up in it.
        f->edtSgIndice->SetText(QString());
        got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_USAINDICE")).toString(), QStringLiteral("N"));
        for (const char* name : {"P_CDINDICEFIN", "P_TPINDICE", "P_NMINDICE", "P_SGINDICE"})
            QCOMPARE(got.value(QString::fromLatin1(name)).toString(), QStringLiteral(" "));
        QVERIFY(shown().isEmpty());
    }

    void blankShortNameIsNoIndex()
    {
        open();
        // Two spaces are not treated as an empty field. Where the empty text in indexThenNoIndex()
        // runs without an index, these stop the run with a message, which is compared in full,
        // trailing space included.
        f->edtSgIndice->SetText(QStringLiteral("  "));
        QVERIFY(!run(QStringLiteral("Eco dos parâmetros")));
        QCOMPARE(shown(), QStringList{QStringLiteral("Índice Finaceiro não cadastrado. ")});
        QVERIFY(bodies.isEmpty());
    }

    void datesAreReadWithTheSettingsThatWroteThem_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("pt_BR") << "pt_BR";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
    }
    void datesAreReadWithTheSettingsThatWroteThem()
    {
        QFETCH(QString, locale);
        open(locale);
        // SetDate() replaces the day-first texts from open(), so the field writes the date in the
        // locale under test. 5 December is chosen to tell: en_US writes the month first, and
        // reading that text day first would give 12 May, a valid but wrong date.
        f->DepPeriodoDe->SetDate(QDateTime(QDate(2025, 1, 31), QTime()));
        f->DepPeriodoAte->SetDate(QDateTime(QDate(2025, 12, 5), QTime()));
        QMap<QString, QVariant> got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_PERINI")).toString(), vcl::DateToStr(QDate(2025, 1, 31)));
        QMap<QString, QVariant> typed = typedEcho();
        // The expected text holds on both kinds of database: SQLite returns the ISO text, and a
        // QDate in a QVariant also turns into ISO form.
        QCOMPARE(typed.value(QStringLiteral("PERINI")).toString(), QStringLiteral("2025-01-31"));
        QCOMPARE(typed.value(QStringLiteral("PERFIN")).toString(), QStringLiteral("2025-12-05"));
        // No acquisition range: both dates are bound as nulls.
        QVERIFY(typed.value(QStringLiteral("DTINICIAL")).isNull());
        // When the range is empty, the text echo gives empty strings for these two parameters, but
        // as dates they must be null.
        QVERIFY(typed.value(QStringLiteral("DTFINAL")).isNull());
        f->DepDtAquiDe->SetDate(QDateTime(QDate(2020, 2, 29), QTime()));
        f->DepDtAquiAte->SetDate(QDateTime(QDate(2021, 11, 3), QTime()));
        typed = typedEcho();
        QCOMPARE(typed.value(QStringLiteral("DTINICIAL")).toString(), QStringLiteral("2020-02-29"));
        QCOMPARE(typed.value(QStringLiteral("DTFINAL")).toString(), QStringLiteral("2021-11-03"));
        QVERIFY(shown().isEmpty());
    }

    void keysThatTryToBreakOutAreJustValues_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("found");
        const QStringList present = awkwardKeys();
        const QString& drop = present.at(0);
        const QString& comma = present.at(2);
        QTest::newRow("all present") << present << present;
        // Five keys are listed and two exist, so the report must show two assets. The others carry
        // statements or conditions that would change the data or widen the result if they became
        // part of the SQL.
        QTest::newRow("some absent") << QStringList{drop, QStringLiteral("'); DROP TABLE BEMATIVO; --"),
                                                    QStringLiteral("X'); DELETE FROM BEMATIVO; --"), comma,
                                                    QStringLiteral("0001\" OR \"1\"=\"1")}
                                     << QStringList{drop, comma};
        // The first key would make a condition true for all rows if spliced in, and the percent
        // sign would match anything in a LIKE. As plain values they match nothing, and the run
        // must still succeed with no detail lines.
        QTest::newRow("none present") << QStringList{QStringLiteral("') OR ('1'='1"), QStringLiteral("%")}
                                      << QStringList{};
    }
    void keysThatTryToBreakOutAreJustValues()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, found);
        open();
        // One branch per awkward key, each with one asset whose code is the key too.
        QList<QVariantList> branches, assets;
        // The same text is both branch code and asset code, so one expected list serves the pass
        // by branch and the pass by asset.
        for (const QString& key : awkwardKeys()) {
            branches.append({QStringLiteral("01"), key, QStringLiteral("Filial ") + key});
            assets.append({QStringLiteral("01"), key, QStringLiteral("Bem ") + key, QStringLiteral("MAQ"), key,
                           QStringLiteral("2000"), QDate(2024, 1, 10), db::valueFromCents(100000),
                           db::valueFromCents(0), QVariant(QMetaType::fromType<double>())});
        }
        s->env.insertRows(QStringLiteral("FILIAL"), {"CDEMPRESA", "CDFILIAL", "NMFILIAL"}, branches);
        s->env.insertRows(QStringLiteral("BEMATIVO"),
                          {"CDEMPRESA", "CDPATRIBEMATIVO", "NMBEMATIVO", "CDGRUPOBEM", "CDFILIAL", "CDCENTCUST",
                           "DTAQUISICAO", "VRAQUISICAO", "VRRESIDUAL", "PCDEPRECANUAL"},
                          assets);
        // Gives -1 when the query does not return exactly one row, so a failed query cannot pass
        // for a real count.
        const auto count = [&] {
            const QList<QVariantList> rows = s->env.select(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO"));
            return rows.size() == 1 ? rows.first().value(0).toInt() : -1;
        };
        const int before = count();
        // The 60 assets that reportWithoutParametersStillValidates() counts, plus the 4 inserted
        // above.
        QCOMPARE(before, 64);

        for (const bool byAsset : {false, true}) {
            // Both selectors go back to "all" first. Otherwise the branch list from the first pass
            // would still narrow the second.
            f->rbtTodFil->SetChecked(true);
            f->rbtTodBem->SetChecked(true);
            if (byAsset) {
                f->rbtLisBem->SetChecked(true);
                stBem = comp::EncodeKeyList(listed);
            } else {
                f->rbtLisFil->SetChecked(true);
                stCdFilial = comp::EncodeKeyList(listed);
            }
            QVERIFY2(run(QStringLiteral("Depreciação Contábil por Bem")), qPrintable(shown().join(QLatin1Char('\n'))));
            QStringList codes;
            for (const report::ReportLine& line : bodies.last().lines)
                if (line.kind == report::LineKind::Detail)
                    codes.append(line.values[0].toString());
            // The sets compare the codes without regard to order, and the size check below catches
            // what sets hide: an asset printed twice.
            QCOMPARE(QSet<QString>(codes.begin(), codes.end()), QSet<QString>(found.begin(), found.end()));
            QCOMPARE(codes.size(), found.size());
            // The echo gives back all the listed keys, whether or not an asset has them. In the
            // "some absent" row that is five keys, against two assets in the report. It is a run
            // of its own and adds another body.
            QCOMPARE(listEcho().value(byAsset ? QStringLiteral("BENS") : QStringLiteral("FILIAIS")), sorted(listed));
        }
        // An unchanged count shows that none of the DELETE or DROP texts was carried out.
        QCOMPARE(count(), before);
        QVERIFY(shown().isEmpty());
    }

    void aHundredThousandKeys()
    {
        open();
        // A period wider than the one from open(), since the check below expects a line for each
        // asset picked from these eight years.
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2019"));
        f->DepPeriodoAte->SetText(QStringLiteral("31/12/2026"));
        QStringList real;
        for (const QVariantList& row :
             s->env.select(QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' ORDER BY 1")))
            real.append(row.value(0).toString());
        QCOMPARE(real.size(), 36);
        // The real codes spread among keys that no asset has, every third of them left out.
        QStringList keys;
        QStringList wanted;
        // A real code comes up at each multiple of 2777, and positions divisible by 3 are skipped.
        // At i = 0 the first code is left out; at i = 2777 the second goes in, just before
        // Z0002777. The last of the 36 comes at i = 97195, before the list is full, so 24 codes
        // are listed and 12 must stay out of the report.
        for (int i = 0; keys.size() < 100000; ++i) {
            if (i % 2777 == 0 && i / 2777 < real.size()) {
                const QString code = real.at(i / 2777);
                if ((i / 2777) % 3 != 0) {
                    keys.append(code);
                    wanted.append(code);
                }
            }
            keys.append(QStringLiteral("Z%1").arg(i, 7, 10, QLatin1Char('0')));
        }
        // A pass can add two keys and so overshoot by one; this cuts the surplus. The last real
        // code lies well before the end, so the cut cannot remove a wanted one.
        keys = keys.mid(0, 100000);
        QCOMPARE(keys.size(), 100000);
        f->rbtLisBem->SetChecked(true);
        stBem = comp::EncodeKeyList(keys);
        QVERIFY2(run(QStringLiteral("Depreciação Contábil por Bem")), qPrintable(shown().join(QLatin1Char('\n'))));
        QStringList codes;
        for (const report::ReportLine& line : bodies.last().lines)
            if (line.kind == report::LineKind::Detail)
                codes.append(line.values[0].toString());
        // wanted follows the ORDER BY of the query above, so sorting the report's codes is enough
        // to compare the lists, and a missing, extra or repeated asset fails.
        codes.sort();
        QCOMPARE(codes, wanted);
        // The report proves just the 24 keys that have assets. This proves that the whole list
        // arrived, with nothing cut off.
        QCOMPARE(listEcho().value(QStringLiteral("BENS")).size(), 100000);
    }
};

// Supplies main() with the application object that the widgets need. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_ReportBinding)
#include "tst_reportbinding.moc"
