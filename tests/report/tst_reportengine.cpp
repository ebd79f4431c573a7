// The report engine around the figures: finding and reading definitions (missing and malformed
// files), the SQL made for the engine, the values as pages and CSV show them, the run on the
// worker thread with its progress dialog and Cancel, errors of the database, and the outputs
// behind the menu buttons.
#include "host/comp/picklist.h"
#include "host/report/bodybuilder.h"
#include "host/report/csv.h"
#include "host/report/definitionindex.h"
#include "host/report/designer.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "tests/support/screenenv.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace {

// Must equal the title inside KVD047-01-bem.json to the letter: choose() looks it up in the list,
// and several tests compare it with the title of the finished body.
const QString kBem = QStringLiteral("Depreciação Contábil por Bem");

// A query that never ends by itself, and one of a known length; the layout keeps only totals.
QByteArray countingDefinition(const QString& title, qint64 rows)
{
    // The recursion yields I + 1 while I < rows, so rows = 3 gives 1, 2, 3, exactly that many
    // rows. With 0 there is no WHERE and the recursion has no end, which is what the Cancel test
    // needs.
    const QString limit = rows > 0 ? QStringLiteral(" WHERE I < %1").arg(rows) : QString();
    // UM is 1 in each row, so its grand total equals the number of rows read and can be checked
    // without keeping detail lines. The title goes into the JSON unescaped, so it must hold no
    // quotes or backslashes. Both values go in through one arg() call, so a "%2" inside the title
    // would not be replaced by the limit.
    return QStringLiteral(R"({"code": "KVD047", "title": "%1",
      "sql": "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N%2) SELECT I, 1 AS UM FROM N",
      "layout": {"details": false, "grandTotal": "Total",
                 "columns": [{"label": "Linhas"}, {"field": "UM", "format": "integer", "total": true}]}})")
        .arg(title, limit)
        .toUtf8();
}

// Reads the count out of the progress dialog's text: "1.234 registros lidos" gives 1234 once the
// thousands points are removed. A label without a count gives -1, which keeps "nothing said yet"
// apart from "0 rows read".
qint64 rowsIn(const QString& label)
{
    static const QRegularExpression number(QStringLiteral("([0-9.]+) registros lidos"));
    const QRegularExpressionMatch m = number.match(label);
    return m.hasMatch() ? m.captured(1).remove(QLatin1Char('.')).toLongLong() : -1;
}

// Tells whether a run has left its database connection registered. Qt keeps connection names for
// the whole process, so a leftover shows here even after the worker has ended. The check depends
// on the prefix "kvdReport-": with another prefix in the engine it would answer false whatever was
// left open.
bool workerConnectionsLeft()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("kvdReport-")))
            return true;
    return false;
}

} // namespace

// Tests that need the screen call open() themselves; those that exercise the SQL, value or CSV
// functions alone do without it. Clicks on the screen's buttons return when the run is over, so
// each test checks messages, bodies and files straight after the click, with no waiting.
class tst_ReportEngine final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Borrowed from s, which owns the screen. It is valid from open() until cleanup() and is not
    // reset to null afterwards, so a test must call open() before touching it.
    TfrmDeprContBem* f = nullptr;
    // Filled by the BodyReady hook, one entry for each run that came to a finished body. Its size
    // therefore tells a completed run from one that failed, was cancelled or never started.
    QList<report::ReportBody> bodies;
    // Lives as long as the test object, not one test, so files made by one test or data row are
    // still there for the next. Tests that need a name to be free remove it first.
    QTemporaryDir out;
    QString nextFile;

    // The messages gathered by the presenter since the start of the test or the last clear().
    // Because they add up, comparing the size with 1 also proves that later steps added no
    // message.
    QStringList shown() const { return s->env.presenter->texts(); }

    // Builds the screen with the two report definitions copied from the reports folder, beside the
    // one the environment has already, so three are listed. A QVERIFY that fails in here returns
    // from open() alone: the failure is recorded, but the calling test goes on.
    void open()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        // QFile::copy does not overwrite, so the environment's folder must not hold these names
        // already.
        for (const char* name : {"KVD047-01-bem.json", "KVD047-02-grupo.json"})
            QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(QString::fromLatin1(name)),
                                QDir(s->env.reportsDir).filePath(QString::fromLatin1(name))));
        // The screen exists before the copies do, so the list has to be made again to take them
        // in.
        relist();
        QVERIFY(shown().isEmpty());
        bodies.clear();
        nextFile = out.filePath(QStringLiteral("saida.csv"));
        // The result is ignored because a missing file is the usual case. Removing it matters for
        // the tests that check that a failed or cancelled run leaves no file.
        QFile::remove(nextFile);
        // Long enough that the short runs of most tests end without a progress dialog. The tests
        // about the dialog set it to 0.
        f->rpddPadrao->ProgressDelay = 60000;
        // Takes the place of the file dialog. It reads nextFile when the output is asked for, not
        // now, so a test may change the name after open().
        f->rpddPadrao->AskFileName = [this](report::Output) { return nextFile; };
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        // The reports run with these parameters unless a test sets others. The dates are typed day
        // first, as the Brazilian settings read them: January to June 2025.
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepPeriodoAte->SetText(QStringLiteral("30/06/2025"));
    }
    // Repeats what the screen does on opening. Naming the base class in the call bypasses virtual
    // dispatch, so the derived form's own FormCreate, if it has one, is not run again.
    void relist() { f->report::TfrmDadosGerRel::FormCreate(f); }
    QStringList listed() const
    {
        QStringList titles;
        for (int i = 0; i < f->cbbReportNames->count(); ++i)
            titles.append(f->cbbReportNames->itemText(i));
        return titles;
    }
    // findText matches the whole title, letter case included, so "Grupo de BEM" is not found as
    // "Grupo de Bem". If the title is missing, the check returns before setCurrentIndex(-1) could
    // leave the list without a choice, and the calling test carries on after the recorded failure.
    void choose(const QString& title)
    {
        const int index = f->cbbReportNames->findText(title);
        QVERIFY2(index >= 0, qPrintable(title));
        f->cbbReportNames->setCurrentIndex(index);
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check has
    // returned early. Hooks that captured a test's local variables by reference are still stored
    // at this point although those variables are gone, so destroying the screen must not call
    // them.
    void cleanup() { s.reset(); }

    // ---- Definitions ----------------------------------------------------------------------------

    void definitionsAreListedByTitle()
    {
        open();
        s->env.writeReport(QStringLiteral("KVD048-01.json"),
                           R"({"code": "KVD048", "title": "Outro relatório", "sql": "SELECT 1"})");
        relist();
        // In the order of their files; the other report code's file is not this screen's.
        QCOMPARE(listed(),
                 (QStringList{kBem, QStringLiteral("Resumo por Grupo de Bem"), QStringLiteral("Parâmetros")}));
        QVERIFY(shown().isEmpty());
    }

    // The definitions of a code are the files that Qt's name filter CODE*.json gives, letter
    // case aside, in the order of their names: no other file, no directory, no hidden file.
    void definitionFilesAreThoseOfTheNameFilter()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // All the files hold the same valid definition with the same title. What sets them apart
        // is the file name alone, which is why the comparison below uses def.file and not the
        // title.
        const QByteArray valid = R"({"code": "KVD047", "title": "T", "sql": "SELECT 1"})";
        // Seven of these match: KVD047.json, -01, -02 in small letters, KVD0470 (the star takes
        // the extra 0), -ç, -b and -a. The others fail by a leading character, a suffix after
        // .json, a shorter code or the missing point. The link to a file, made below, is the
        // eighth.
        for (const char* name :
             {"KVD047.json", "KVD047-01.json", "kvd047-02.JSON", "KVD0470.json", "XKVD047.json", "KVD047-03.json.bak",
              "KVD04.json", ".KVD047-oculto.json", "KVD047-ç.json", "KVD047json", "Kvd047-b.Json", "KVD047-a.json"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(valid);
        }
        // Its name matches the filter, so only its being a folder can keep it out.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("KVD047-pasta.json")));
        // Links: to a file (listed), to a folder and to nothing (not listed).
        const auto link = [&](const char* target, const char* name) {
            QVERIFY(QFile::link(dir.filePath(QString::fromLatin1(target)), dir.filePath(QString::fromLatin1(name))));
        };
        link("KVD047-a.json", "KVD047-elo.json");
        link("KVD047-pasta.json", "KVD047-elo-pasta.json");
        link("KVD047-nenhum.json", "KVD047-elo-quebrado.json");
        const QString code = QStringLiteral("KVD047");
        // Qt's own answer is the yardstick. Without QDir::CaseSensitive the name filter ignores
        // case, while QDir::Name without IgnoreCase sorts capitals first, so the KVD047 names come
        // before Kvd047-b and kvd047-02.
        const QStringList expected =
            QDir(dir.path()).entryList({code + QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
        // Guards the yardstick itself: if the files were not created as meant, two equally short
        // lists would still compare as equal.
        QCOMPARE(expected.size(), 8);
        const report::FoundDefinitions found = report::FindDefinitions(dir.path(), code);
        QVERIFY2(found.errors.isEmpty(), qPrintable(found.errors.join(u'|')));
        QStringList names;
        for (const report::ListedDefinition& def : found.definitions)
            names.append(QFileInfo(def.file).fileName());
        QCOMPARE(names, expected);
    }

    void malformedDefinitionGivesOneMessage_data()
    {
        // Qt Test turns a bare literal in a data row into a QString, so values for this column
        // must be wrapped in QByteArray. The message column takes literals as they are.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{\"code\": \"KVD047\", ") << "está mal formada";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "não é um objeto";
        QTest::newRow("no SQL") << QByteArray(R"({"code": "KVD047", "title": "X"})")
                                << "faltam o código, o título ou o SQL";
        // The file name begins with KVD047, so the file is found for this screen. The code written
        // inside it has to agree as well.
        QTest::newRow("other code") << QByteArray(R"({"code": "KVD099", "title": "X", "sql": "SELECT 1"})")
                                    << "é do relatório 'KVD099'";
        QTest::newRow("unknown kind")
            << QByteArray(R"({"code": "KVD047", "title": "X", "sql": "SELECT :P_A", "parameters": {"P_A": "número"}})")
            << "tipo desconhecido 'número'";
        QTest::newRow("unknown format")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A", "layout": {"columns": [{"field": "A", "format": "moeda"}]}})")
            << "a coluna 1 tem o formato desconhecido \"moeda\"";
        // The column gives no format, and such a column counts as one that cannot be summed. The
        // counting definition above totals UM because it says "integer".
        QTest::newRow("total of a text")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A", "layout": {"columns": [{"field": "A", "total": true}]}})")
            << "a coluna 1 soma valores que não são de dinheiro nem inteiros";
        // An unknown item is reported and not passed over, so a slip in "columns" cannot silently
        // cost the report its columns.
        QTest::newRow("misspelt item")
            << QByteArray(R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"colums": []}})")
            << "o layout tem o item desconhecido \"colums\"";
        // Each part of a layout has its own items: one of another part is unknown there.
        QTest::newRow("a column's unknown item")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A", "layout": {"columns": [{"field": "A"}, {"field": "A", "header": "B"}]}})")
            << "a coluna 2 tem o item desconhecido \"header\"";
        QTest::newRow("a header's unknown item")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"header": {"field": "A"}}})")
            << "o cabeçalho tem o item desconhecido \"field\"";
        QTest::newRow("a filter's unknown item")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"header": {"filters": [{"label": "A", "text": "B", "align": "left"}]}}})")
            << "o filtro 1 do cabeçalho tem o item desconhecido \"align\"";
        QTest::newRow("a filter without its label")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"header": {"filters": [{"text": "B"}]}}})")
            << "o filtro 1 do cabeçalho não tem \"label\"";
        QTest::newRow("a line's unknown item")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"footer": [{"text": "A", "total": true}]}})")
            << "a linha 1 do rodapé tem o item desconhecido \"total\"";
        QTest::newRow("a column's format that is not a text")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A", "layout": {"columns": [{"field": "A", "format": 5}]}})")
            << "em a coluna 1, \"format\" deve ser um texto";
        QTest::newRow("a column's flag that is not true or false")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A", "layout": {"columns": [{"field": "A", "wrap": "sim"}]}})")
            << "em a coluna 1, \"wrap\" deve ser true ou false";
        QTest::newRow("bad expression") << QByteArray(
                                               "{\"code\": \"KVD047\", \"title\": \"X\", \"sql\": \"SELECT 1 AS A\", "
                                               "\"layout\": {\"columns\": [{\"value\": \"A + (B\"}]}}")
                                        << "a expressão \"A + (B\" tem um parêntese sem fechar";
        // Lets Qt write the JSON, so quotes and line breaks in the SQL are escaped. The row with
        // only comments needs a real line break after "-- nada", or the second comment would be
        // part of the first.
        const auto withSql = [](const QString& sql) {
            return QJsonDocument(QJsonObject{{"code", "KVD047"}, {"title", "X"}, {"sql", sql}}).toJson();
        };
        // Puts an expression into the single column of an otherwise valid definition, so the
        // expression is the one thing left to refuse.
        const auto withValue = [](const QString& value) {
            const QJsonObject column{{"value", value}};
            return QJsonDocument(QJsonObject{{"code", "KVD047"},
                                             {"title", "X"},
                                             {"sql", "SELECT 1 AS A"},
                                             {"layout", QJsonObject{{"columns", QJsonArray{column}}}}})
                .toJson();
        };
        // A reader that recursed without a bound overflowed the stack on these.
        QTest::newRow("parentheses nested 30,000 deep")
            << withValue(QString(30000, u'(') + QStringLiteral("A") + QString(30000, u')'))
            << "aninha parênteses e sinais em mais de 64 níveis";
        // A sign opens a level just as a parenthesis does, and both count towards the same bound
        // of 64. Checking parentheses alone would let this chain through to the recursion.
        QTest::newRow("50,000 minus signs") << withValue(QString(50000, u'-') + QStringLiteral("A"))
                                            << "aninha parênteses e sinais em mais de 64 níveis";
        // A report only reads: one query, checked outside texts and comments.
        QTest::newRow("a transaction") << withSql("BEGIN EXCLUSIVE") << "o SQL do relatório começa com BEGIN";
        QTest::newRow("a temporary table")
            << withSql("CREATE TEMP TABLE T (A INTEGER)") << "o SQL do relatório começa com CREATE";
        QTest::newRow("a session setting")
            << withSql("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE") << "começa com SET";
        // A second command is what is refused, not the semicolon: queriesThatOnlyReadAreAccepted
        // ends its query with one and runs.
        QTest::newRow("two commands") << withSql("SELECT 1; COMMIT") << "tem mais de um comando";
        QTest::newRow("a row lock") << withSql("SELECT CDEMPRESA FROM EMPRESA FOR UPDATE") << "usa UPDATE";
        // SHARE is reported together with the FOR before it, whereas FOR UPDATE is reported by
        // UPDATE alone, a word that is refused wherever it stands as a command.
        QTest::newRow("a shared lock") << withSql("SELECT CDEMPRESA FROM EMPRESA FOR SHARE") << "usa FOR SHARE";
        QTest::newRow("a key lock") << withSql("SELECT CDEMPRESA FROM EMPRESA FOR KEY SHARE") << "usa FOR KEY";
        QTest::newRow("Firebird's lock") << withSql("SELECT CDEMPRESA FROM EMPRESA WITH LOCK") << "usa LOCK";
        // WITH is an allowed first word, so checking the beginning is not enough: the words after
        // it have to be looked through too. PostgreSQL accepts writing commands inside WITH.
        QTest::newRow("a write inside WITH")
            << withSql("WITH D AS (DELETE FROM EMPRESA RETURNING CDEMPRESA) SELECT * FROM D") << "usa DELETE";
        QTest::newRow("a write to the key lists")
            << withSql("WITH X AS (SELECT 1 AS A) INSERT INTO LISTACHAVE SELECT 1, 'A' FROM X") << "usa INSERT";
        QTest::newRow("a table made by a query") << withSql("SELECT * INTO T FROM EMPRESA") << "usa INTO";
        // The SELECT stands inside a comment and does not count, so nothing remains to be run.
        QTest::newRow("only comments") << withSql("-- nada\n/* SELECT 1 */") << "só tem comentários ou está vazio";
        // The words in any case, said in capitals; a letter that is an ASCII one in capitals counts.
        QTest::newRow("a write in small letters")
            << withSql("update EMPRESA set NMEMPRESA = 'x'") << "começa com UPDATE";
        QTest::newRow("a lock in mixed case") << withSql("select CDEMPRESA from EMPRESA For Share") << "usa FOR SHARE";
        QTest::newRow("a write after accented names")
            << withSql("WITH DESCRIÇÃO AS (SELECT 1 AS A) Insert INTO T SELECT A FROM DESCRIÇÃO") << "usa INSERT";
        QTest::newRow("a dotless i") << withSql("SELECT * ınto T FROM EMPRESA") << "usa INTO";
        // The header has a query of its own, held to the same rule as the main one. The message
        // says "cabeçalho" so that the reader knows which of the two to correct.
        QTest::newRow("a header query that writes")
            << QByteArray(R"({"code": "KVD047", "title": "X", "sql": "SELECT 1 AS A",
                "layout": {"header": {"sql": "UPDATE EMPRESA SET NMEMPRESA = 'x'"}}})")
            << "o SQL do cabeçalho começa com UPDATE";
        QTest::newRow("a kind that is not a text")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT :P_PERINI", "parameters": {"P_PERINI": 5}})")
            << "dá ao parâmetro P_PERINI um tipo que não é texto";
        // Groups, columns, filters and lines are counted from 1 in the messages.
        QTest::newRow("group without field")
            << QByteArray(
                   R"({"code": "KVD047", "title": "X", "sql": "SELECT 1", "layout": {"groups": [{"header": "H"}]}})")
            << "o grupo 1 não tem \"field\"";
    }
    // Puts one bad definition beside the three good ones. It must cost exactly one message,
    // holding both the reason and the file's name, and must not keep the others from being listed
    // or run.
    void malformedDefinitionGivesOneMessage()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        open();
        s->env.writeReport(QStringLiteral("KVD047-99-ruim.json"), json);
        relist();
        QCOMPARE(shown().size(), 1);
        QVERIFY2(shown().first().contains(message), qPrintable(shown().first()));
        QVERIFY2(shown().first().contains(QStringLiteral("KVD047-99-ruim.json")), qPrintable(shown().first()));
        // The good ones stay listed and usable.
        QCOMPARE(listed().size(), 3);
        choose(kBem);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(bodies.size(), 1);
        // Still the one message from the listing: running a good definition does not report the
        // bad file again.
        QCOMPARE(shown().size(), 1);
    }

    // Three moments at which definitions can be missing or spoilt: between listing and running,
    // with the title still in the list, and when the screen opens. A run reads the file anew, so
    // the first two are noticed without a new listing.
    void missingDefinitions()
    {
        open();
        // A file gone since the screen opened: the report's message, nothing run.
        choose(kBem);
        // The list is not made again, so the title can still be chosen although its file is gone.
        QVERIFY(QFile::remove(QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-01-bem.json"))));
        QTest::mouseClick(f->btnVisualizar, Qt::LeftButton);
        const QString missing = QStringLiteral("O arquivo contendo a definição do relatório de código 'KVD047' não foi "
                                               "encontrado no diretório '%1'.")
                                    .arg(QDir::toNativeSeparators(s->env.reportsDir));
        QCOMPARE(shown(), QStringList{missing});
        QVERIFY(bodies.isEmpty());
        // A file spoilt since the screen opened: one message naming it, no crash.
        s->env.presenter->clear();
        choose(QStringLiteral("Resumo por Grupo de Bem"));
        s->env.writeReport(QStringLiteral("KVD047-02-grupo.json"), "{ nada");
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(shown().size(), 1);
        QVERIFY2(shown().first().contains(QStringLiteral("KVD047-02-grupo.json")), qPrintable(shown().first()));
        QVERIFY(!QFile::exists(nextFile));
        // No definition at all when the screen opens.
        s->env.presenter->clear();
        // Also removes the environment's own definition, so that none is left for the code.
        for (const QString& name : QDir(s->env.reportsDir).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(s->env.reportsDir).filePath(name)));
        relist();
        QCOMPARE(shown(), QStringList{missing});
        QCOMPARE(f->cbbReportNames->count(), 0);
        s->env.presenter->clear();
        // With an empty list there is nothing to choose. The button must give the message again
        // and not run with no definition.
        QTest::mouseClick(f->btnImprimir, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{missing});
    }

    // The index of valid definitions lists a file whose content it holds; any other file is read
    // and checked, so a change shows at the next opening however small it is.
    void definitionIndexListsOnlyWhatItHoldsUnchanged_data()
    {
        // Names the branch that the test takes below; an empty text changes nothing. The other two
        // columns give the titles expected afterwards and a part of the expected message, empty
        // when none may appear.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("message");
        const QString grupo = QStringLiteral("Resumo por Grupo de Bem");
        const QString teste = QStringLiteral("Parâmetros"); // KVD047-teste.json, the screen's own
        QTest::newRow("nothing") << "" << QStringList{kBem, grupo, teste} << "";
        // "Bem" and "BEM" have the same length, so comparing sizes cannot reveal the change. The
        // content has to be looked at.
        QTest::newRow("title, same size")
            << "title" << QStringList{kBem, QStringLiteral("Resumo por Grupo de BEM"), teste} << "";
        // JSON keys depend on letter case, so "sqL" leaves the definition without its SQL while
        // the file keeps its size.
        QTest::newRow("broken, same size") << "break" << QStringList{kBem, teste} << "está incompleta";
        QTest::newRow("file removed") << "remove" << QStringList{kBem, teste} << "";
        // KVD047-03.json comes after 02-grupo and before teste in name order, so its title is
        // expected third.
        QTest::newRow("file added") << "add" << QStringList{kBem, grupo, QStringLiteral("Outro"), teste} << "";
        QTest::newRow("index garbage") << "garbage" << QStringList{kBem, grupo, teste} << "";
        QTest::newRow("index cut short") << "truncate" << QStringList{kBem, grupo, teste} << "";
        QTest::newRow("no cache folder") << "nofolder" << QStringList{kBem, grupo, teste} << "";
    }
    void definitionIndexListsOnlyWhatItHoldsUnchanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, titles);
        QFETCH(QString, message);
        open();
        const QString grupoFile = QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-02-grupo.json"));
        // Loads what the listing inside open() has saved. Its three entries follow the order of
        // the file names, so entries[0] is KVD047-01-bem.json.
        report::DefinitionIndex index(s->env.reportsDir, QStringLiteral("KVD047"));
        QCOMPARE(index.Entries().size(), 3);
        QVERIFY(QFileInfo::exists(index.FilePath()));

        // What the index holds is what is listed: a title given by the index alone shows.
        QList<report::IndexedDefinition> entries = index.Entries();
        entries[0].title = QStringLiteral("Do índice");
        index.SetEntries(entries);
        index.Save();
        relist();
        QCOMPARE(listed().first(), QStringLiteral("Do índice"));
        // Running it reads the file: the report has the file's title.
        choose(QStringLiteral("Do índice"));
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().title, kBem);
        // Puts the true title back, so that the changes below start from an index that agrees with
        // the files.
        entries[0].title = kBem;
        index.SetEntries(entries);
        index.Save();

        // Changes a file in place. The contains() check stops a replacement that finds nothing
        // from passing as a change. readAll() leaves the position at the end, hence the seek, and
        // resize() would drop leftover bytes if the new content were shorter. Here f is the file,
        // not the screen.
        const auto rewrite = [](const QString& file, const QByteArray& from, const QByteArray& to) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            QVERIFY(bytes.contains(from));
            bytes.replace(from, to);
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(bytes), bytes.size());
            QVERIFY(f.resize(bytes.size()));
        };
        if (change == QLatin1String("title"))
            rewrite(grupoFile, "Grupo de Bem\"", "Grupo de BEM\"");
        else if (change == QLatin1String("break"))
            rewrite(grupoFile, "\"sql\"", "\"sqL\"");
        else if (change == QLatin1String("remove"))
            QVERIFY(QFile::remove(grupoFile));
        else if (change == QLatin1String("add"))
            s->env.writeReport(QStringLiteral("KVD047-03.json"),
                               R"({"code": "KVD047", "title": "Outro", "sql": "SELECT 1"})");
        else if (change == QLatin1String("garbage") || change == QLatin1String("truncate")) {
            // Both changes leave the index at half its length. "garbage" first overwrites the
            // whole of it with 0xFF bytes, so no readable part remains, while "truncate" keeps a
            // correct beginning that breaks off.
            QFile file(index.FilePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            QVERIFY(file.seek(0));
            if (change == QLatin1String("garbage"))
                file.write(QByteArray(bytes.size(), '\xff'));
            QVERIFY(file.resize(bytes.size() / 2));
        } else if (change == QLatin1String("nofolder")) {
            // The cache folder's place taken by a file: nothing can be kept, nothing is said.
            const QString blocked = out.filePath(QStringLiteral("bloqueado"));
            QFile block(blocked);
            QVERIFY(block.open(QIODevice::WriteOnly));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
        }
        // The loop below counts messages from zero, so those of the steps before must go.
        s->env.presenter->clear();
        // The first opening meets the change and renews the index; the second works from the
        // renewed index. Both must list the same titles, which shows that what was saved is right
        // and not just what was read from the files.
        for (int opening = 0; opening < 2; ++opening) {
            relist();
            QCOMPARE(listed(), titles);
            if (message.isEmpty()) {
                QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'|')));
            } else {
                QCOMPARE(shown().size(), opening + 1); // a broken file is reported at every opening
                QVERIFY2(shown().last().contains(message), qPrintable(shown().last()));
            }
        }
        // The index holds the valid files as they are now.
        const report::DefinitionIndex after(s->env.reportsDir, QStringLiteral("KVD047"));
        QStringList indexed;
        for (const report::IndexedDefinition& e : after.Entries())
            indexed.append(e.title);
        // Where the cache folder cannot exist, a newly loaded index has no entries, although the
        // listing was complete. In the other cases it holds the expected titles, so a broken file
        // is not kept in it.
        QCOMPARE(indexed, change == QLatin1String("nofolder") ? QStringList{} : titles);
    }

    // A file that has settled is taken by its status alone; one written just now, or whose status
    // differs, is read and compared with the index's hash.
    void definitionIndexTakesSettledFilesByTheirStatus()
    {
        open();
        const QString code = QStringLiteral("KVD047");
        QTemporaryDir settled; // files written a while ago
        QVERIFY(settled.isValid());
        const QString bem = QDir(settled.path()).filePath(QStringLiteral("KVD047-01-bem.json"));
        QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(QStringLiteral("KVD047-01-bem.json")), bem));
        const qint64 written = QDateTime::currentMSecsSinceEpoch();
        // The wait must stay longer than the time after which the index takes a file as settled.
        // If it were shorter, the first check below would read the file and get its real title.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > written + 3200, 5000);
        // Saves an index whose first entry has a false title and a wrong hash, then lets the
        // caller change its status as well. A listing that shows "Do índice" has therefore trusted
        // the status; one that shows the file's title has read the content. The old index is
        // removed first, so each case starts from entries made from the files.
        const auto forge = [&](const QString& directory, auto change) {
            QFile::remove(report::DefinitionIndex(directory, code).FilePath()); // made anew from the files
            // Called for its effect, not its result: it reads the files and saves a new index.
            report::FindDefinitions(directory, code);
            report::DefinitionIndex index(directory, code);
            QList<report::IndexedDefinition> entries = index.Entries();
            QVERIFY(!entries.isEmpty());
            entries[0].title = QStringLiteral("Do índice");
            entries[0].hash ^= 1; // the content would not match
            change(entries[0]);
            index.SetEntries(entries);
            index.Save();
        };
        const auto first = [&](const QString& directory) {
            const report::FoundDefinitions found = report::FindDefinitions(directory, code);
            return found.definitions.isEmpty() ? QString() : found.definitions.first().title;
        };
        forge(settled.path(), [](report::IndexedDefinition&) {});
        QCOMPARE(first(settled.path()), QStringLiteral("Do índice"));
        // One nanosecond is enough to make the status differ. The file is then read, the forged
        // hash does not match, and the title comes from the file. The size case below follows the
        // same path.
        forge(settled.path(), [](report::IndexedDefinition& e) { e.status.modifiedNs += 1; });
        QCOMPARE(first(settled.path()), kBem);
        forge(settled.path(), [](report::IndexedDefinition& e) { e.size += 1; });
        QCOMPARE(first(settled.path()), kBem);
        // Written just now: read, whatever its status says.
        QTemporaryDir fresh;
        QVERIFY(QFile::copy(bem, QDir(fresh.path()).filePath(QStringLiteral("KVD047-01-bem.json"))));
        forge(fresh.path(), [](report::IndexedDefinition&) {});
        QCOMPARE(first(fresh.path()), kBem);
    }

    // The definition itself is well formed, so listing it gives no message. That the query does
    // not return NMEMPRESA is known only once it runs, and the error must then reach the user from
    // the worker once, leaving no file and no connection.
    void layoutNamingAnAbsentFieldIsOneMessage()
    {
        open();
        s->env.writeReport(QStringLiteral("KVD047-90.json"), R"({"code": "KVD047", "title": "Campo ausente",
            "sql": "SELECT CDEMPRESA FROM EMPRESA", "layout": {"columns": [{"field": "NMEMPRESA"}]}})");
        relist();
        choose(QStringLiteral("Campo ausente"));
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{QStringLiteral(
                              "O relatório 'Campo ausente' usa o campo NMEMPRESA, que a consulta não devolve.")});
        QVERIFY(!QFile::exists(nextFile));
        QVERIFY(!workerConnectionsLeft());
    }

    // ---- SQL for the engine ---------------------------------------------------------------------

    void listsAndMacrosAreExpanded_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expanded");
        // On SQLite a list parameter carries all its keys as one JSON text, and json_each turns
        // that text into rows. The SQL stays the same however many keys there are.
        const QString keys = QStringLiteral("SELECT value AS CDCHAVE FROM json_each(:P_L)");
        QTest::newRow("list") << "X IN (:P_L)" << QStringLiteral("X IN (%1)").arg(keys);
        // The kind is found whatever the case of the name, so :p_l is expanded too, but the text
        // keeps the spelling of the query. :P_T is no list and stays untouched, also between
        // parentheses.
        QTest::newRow("list twice, text beside")
            << "(:P_T = 'T') OR X IN (:P_L) OR Y IN (:p_l)"
            << QStringLiteral("(:P_T = 'T') OR X IN (%1) OR Y IN (%2)")
                   .arg(keys, QStringLiteral("SELECT value AS CDCHAVE FROM json_each(:p_l)"));
        // The same characters five times: in a text, in a quoted name, in two kinds of comment and
        // as a real parameter. Only the last may be expanded.
        QTest::newRow("quoted and commented") << "':P_L' \":P_L\" -- :P_L\n/* :P_L */ :P_L"
                                              << QStringLiteral("':P_L' \":P_L\" -- :P_L\n/* :P_L */ %1").arg(keys);
        // The second colon of a cast must not be taken as the start of a parameter called TEXT.
        QTest::newRow("cast") << "X::TEXT"
                              << "X::TEXT";
        QTest::newRow("month start") << "{MONTHSTART(B.DTAQUISICAO)} = D"
                                     << "date(B.DTAQUISICAO, 'start of month') = D";
        // The macro ends at its own closing parenthesis. Neither the one in quotes nor the one
        // that closes COALESCE may end it, and the macro's name is accepted in small letters.
        QTest::newRow("month start of an expression") << "{monthstart(COALESCE(A, :P_D, ')'))}"
                                                      << "date(COALESCE(A, :P_D, ')'), 'start of month')";
    }
    void listsAndMacrosAreExpanded()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expanded);
        report::ReportDefinition d;
        d.title = QStringLiteral("T");
        d.kinds.insert(QStringLiteral("P_L"), report::ParamKind::List);
        d.kinds.insert(QStringLiteral("P_D"), report::ParamKind::Date);
        QCOMPARE(report::ExpandSql(sql, d, db::Engine::Sqlite), expanded);
    }

    // Words of writing commands inside texts, quoted names and comments are data, not commands.
    void queriesThatOnlyReadAreAccepted()
    {
        open();
        // The parts of a query given as an array must be joined by line breaks: the second ends in
        // a "--" comment, which would otherwise swallow the FROM that follows. P_INTO shows that
        // forbidden words are matched whole, and OR 1 = 1 returns rows whatever value the
        // parameter has.
        const QJsonArray sql{
            QStringLiteral("WITH E AS (SELECT CDEMPRESA, 'DELETE; INSERT' AS \"UPDATE\" FROM EMPRESA)"),
            QStringLiteral("SELECT CDEMPRESA, \"UPDATE\" -- FOR UPDATE; DROP"),
            QStringLiteral(" FROM E /* COMMIT */ WHERE :P_INTO = :P_INTO OR 1 = 1;")};
        s->env.writeReport(QStringLiteral("KVD047-80.json"),
                           QJsonDocument(QJsonObject{{"code", "KVD047"},
                                                     {"title", "Só leitura"},
                                                     {"sql", sql},
                                                     {"parameters", QJsonObject{{"P_INTO", "text"}}}})
                               .toJson());
        relist();
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
        choose(QStringLiteral("Só leitura"));
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(bodies.size(), 1);
        // A report with lines proves that the query was not just accepted but ran with its FROM
        // intact.
        QVERIFY(!bodies.first().lines.empty());
    }

    // Functions nested without end are refused before the expansion recursion runs out of stack.
    void deeplyNestedFunctionsAreRefused()
    {
        report::ReportDefinition d;
        d.title = QStringLiteral("Funções");
        // Well formed on purpose, with as many closings as openings, so the depth is the one
        // reason to refuse it.
        const QString sql = QStringLiteral("{MONTHSTART(").repeated(100000) + QStringLiteral("D") +
                            QStringLiteral(")}").repeated(100000);
        try {
            report::ExpandSql(sql, d, db::Engine::Sqlite);
            QFAIL("the expansion took 100,000 nested functions");
        } catch (const vcl::Exception& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("em mais de 16 níveis")), qPrintable(e.Message()));
        }
        // Sixteen levels are still expanded.
        const QString sixteen =
            QStringLiteral("{MONTHSTART(").repeated(16) + QStringLiteral("D") + QStringLiteral(")}").repeated(16);
        // One "start of month" for each level shows that all sixteen were expanded, down to the
        // innermost, and that the bound itself is still allowed.
        QCOMPARE(report::ExpandSql(sixteen, d, db::Engine::Sqlite).count(QStringLiteral("start of month")), 16);
    }

    // Each parameter once, in order, whatever its case, for any number of them: the list of a
    // definition with 50,000 parameters is made at once (it took minutes when every name was
    // compared with every other).
    void declaredParametersAreEachOnce()
    {
        report::ReportDefinition d;
        QStringList names;
        for (int i = 0; i < 50000; ++i)
            names.append(QStringLiteral(":P%1").arg(i));
        // The last two repeat P7 in both cases. They must not lengthen the list of declared names,
        // but each is a place of its own when values are bound.
        d.sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(", :p7, :P7");
        d.layout.headerSql = QStringLiteral("SELECT :p0, :P_H");
        d.kinds.insert(QStringLiteral("P_H"), report::ParamKind::Text);
        d.kinds.insert(QStringLiteral("P_SHOWN"), report::ParamKind::Text);
        const QStringList declared = d.DeclaredParameters();
        // 50,000 names from the main SQL, then P_H from the header query, then P_SHOWN, which
        // appears in the kinds alone. :p0 in the header adds nothing, since P0 is known already.
        QCOMPARE(declared.size(), 50002);
        QCOMPARE(declared.first(), QStringLiteral("P0"));
        QCOMPARE(declared.at(49999), QStringLiteral("P49999"));
        QCOMPARE(declared.mid(50000), (QStringList{"P_H", "P_SHOWN"}));
        data::TParams params;
        for (const QString& name : declared)
            params.Add(name, data::ftString);
        params.ParamByName(QStringLiteral("p49999")).SetAsString(QStringLiteral("x"));
        QCOMPARE(params.Items(49999).AsString(), QStringLiteral("x"));
        const report::BoundSql bound = report::BindSql(d.sql, d, params, db::Engine::Sqlite);
        // The same number as above by another count: here it is the places in the main SQL, 50,000
        // names plus the repeated :p7 and :P7. The header's parameters are not part of this query.
        QCOMPARE(bound.values.size(), qsizetype(50002));
        QCOMPARE(bound.values.at(49999).toString(), QStringLiteral("x"));
    }

    void expansionPerEngine_data()
    {
        QTest::addColumn<QString>("sql");
        // Carried as an int, which Qt Test can store and print as it is, and turned back into the
        // engine in the test.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("expanded"); // empty: refused with `message`
        QTest::addColumn<QString>("message");
        const int sqlite = int(db::Engine::Sqlite), postgres = int(db::Engine::PostgreSql),
                  firebird = int(db::Engine::Firebird);
        QTest::newRow("unknown macro") << "{LASTDAY(X)}" << sqlite << ""
                                       << "O SQL do relatório 'T' usa a função desconhecida {LASTDAY}.";
        QTest::newRow("unclosed macro") << "{MONTHSTART(X}" << sqlite << ""
                                        << "O SQL do relatório 'T' tem a função {MONTHSTART(...)} sem fechar.";
        QTest::newRow("list on SQLite") << "X IN (:P_L)" << sqlite
                                        << "X IN (SELECT value AS CDCHAVE FROM json_each(:P_L))"
                                        << "";
        // The parameter holds the same kind of JSON text as on SQLite, but it has to be cast, and
        // another function makes the rows.
        QTest::newRow("list on PostgreSQL")
            << "X IN (:P_L)" << postgres
            << "X IN (SELECT value AS CDCHAVE FROM json_array_elements_text(CAST(:P_L AS json)))"
            << "";
        // Here the parameter is a number and the keys are rows of LISTACHAVE.
        // firebirdListsAreNumbered shows where the number comes from.
        QTest::newRow("list on Firebird")
            << "X IN (:P_L)" << firebird << "X IN (SELECT CDCHAVE FROM LISTACHAVE WHERE NRLISTA = :P_L)"
            << "";
        // Goes back by the day of the month less one: for 15 March, 1 - 15 = -14 days gives 1
        // March. The parameter now stands in the SQL twice and is cast in both places, while
        // outside the macro, as in the next row, it is left bare.
        QTest::newRow("month of a parameter on Firebird")
            << "{MONTHSTART(:P_D)}" << firebird
            << "DATEADD(DAY, 1 - EXTRACT(DAY FROM CAST(:P_D AS DATE)), CAST(:P_D AS DATE))"
            << "";
        QTest::newRow("plain SQL on Firebird") << "X = :P_D" << firebird << "X = :P_D"
                                               << "";
    }
    void expansionPerEngine()
    {
        QFETCH(QString, sql);
        QFETCH(int, dialect);
        QFETCH(QString, expanded);
        QFETCH(QString, message);
        report::ReportDefinition d;
        d.title = QStringLiteral("T");
        d.kinds.insert(QStringLiteral("P_L"), report::ParamKind::List);
        QString got, error;
        try {
            got = report::ExpandSql(sql, d, db::Engine(dialect));
        } catch (const vcl::Exception& e) {
            error = e.Message();
        }
        // Compared first, so that an unexpected refusal shows its message and not just an empty
        // result. After an exception got is still empty, which is why refused rows expect an empty
        // text.
        QCOMPARE(error, message);
        QCOMPARE(got, expanded);
    }

    // On Firebird a list travels as its number; its keys wait in the statement for LISTACHAVE.
    void firebirdListsAreNumbered()
    {
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        report::ReportDefinition d;
        d.title = QStringLiteral("T");
        d.kinds.insert(QStringLiteral("P_A"), report::ParamKind::List);
        d.kinds.insert(QStringLiteral("P_B"), report::ParamKind::List);
        data::TParams params;
        params.Add(QStringLiteral("P_A"))
            .SetAsString(comp::EncodeKeyList({QStringLiteral("01"), QStringLiteral("a'b")}));
        params.Add(QStringLiteral("P_B")).SetAsString(QString());
        params.Add(QStringLiteral("P_C")).SetAsString(QStringLiteral("x"));
        // Four places for three parameters: P_A stands twice, to show that a list is numbered once
        // and its number used again.
        const report::BoundSql bound = report::BindSql(
            QStringLiteral("A IN (:P_A) AND B IN (:P_B) OR A IN (:P_A) OR C = :P_C"), d, params, db::Engine::Firebird);
        QCOMPARE(bound.names, (QStringList{"P_A", "P_B", "P_A", "P_C"}));
        QCOMPARE(bound.values, (QVariantList{1, 2, 1, QStringLiteral("x")}));
        // The list in second place is empty but keeps its number. Its subquery then finds no rows,
        // so the condition matches nothing and the SQL stays valid.
        QCOMPARE(bound.keyLists, (QList<QStringList>{{"01", "a'b"}, {}}));
        // Keys travel apart from the SQL, so the quote in a'b needs no escaping and cannot end a
        // text in the statement.
        QVERIFY(!bound.sql.contains(QStringLiteral("a'b")));

        // One character over the limit of 40. The message carries the key itself in its middle, so
        // the beginning and the end are compared separately.
        params.FindParam(QStringLiteral("P_B"))
            ->SetAsString(comp::EncodeKeyList({QString(report::kListKeyLength + 1, u'K')}));
        QString error;
        try {
            report::BindSql(QStringLiteral("B IN (:P_B)"), d, params, db::Engine::Firebird);
        } catch (const vcl::Exception& e) {
            error = e.Message();
        }
        QVERIFY2(error.startsWith(
                     QStringLiteral("O parâmetro P_B do relatório 'T' recebeu um valor inválido: o código '")) &&
                     error.endsWith(QStringLiteral("' passa de 40 caracteres.")),
                 qPrintable(error));
    }

    void valuesAreBoundByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QString>("error");
        const int date = int(report::ParamKind::Date), list = int(report::ParamKind::List),
                  text = int(report::ParamKind::Text);
        QTest::newRow("date") << date << "29/02/2024" << QVariant(QDate(2024, 2, 29)) << "";
        // A date left empty becomes a null that still has the date type, not a variant without a
        // type.
        QTest::newRow("empty date") << date << "" << QVariant(QMetaType::fromType<QDate>()) << "";
        QTest::newRow("not a date") << date << "31/02/2024" << QVariant() << "O valor '31/02/2024' não é uma data.";
        // The incoming form quotes each code and doubles the quotes inside it, so the comma in
        // "São, Paulo" does not part two codes. On the way out the same quotes are escaped with
        // backslashes, as JSON wants them.
        QTest::newRow("list") << list << "\"01\",\"A \"\"B\"\"\",\"São, Paulo\""
                              << QVariant(QStringLiteral("[\"01\",\"A \\\"B\\\"\",\"São, Paulo\"]")) << "";
        // No codes give an empty array and not a null, so the list is expanded into no rows.
        QTest::newRow("empty list") << list << "" << QVariant(QStringLiteral("[]")) << "";
        QTest::newRow("not a list") << list << "01,02" << QVariant() << "Lista de códigos mal formada na posição 1.";
        // Text is passed on exactly as typed: the spaces around it stay, and the quote is not
        // escaped because the value is bound, not written into the SQL.
        QTest::newRow("text") << text << " a'b " << QVariant(QStringLiteral(" a'b ")) << "";
    }
    void valuesAreBoundByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QVariant, bound);
        QFETCH(QString, error);
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        QVariant got;
        QString message;
        try {
            got = report::BoundValue(report::ParamKind(kind), text);
        } catch (const vcl::Exception& e) {
            message = e.Message();
        }
        QCOMPARE(message, error);
        QCOMPARE(got, bound);
        // Two variants can hold equal dates and still differ in being null, which decides whether
        // the database receives NULL, so this is compared separately.
        QCOMPARE(got.isNull(), bound.isNull());
    }

    void expressionsComputeLineValues_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariantList>("values"); // of A, B, C in the order they appear
        QTest::addColumn<QString>("result");      // the exact decimal, or "null"
        QTest::newRow("precedence") << "A + B * C" << QVariantList{1, 2, 3} << "7";
        QTest::newRow("parentheses") << "(A + B) * C" << QVariantList{1, 2, 3} << "9";
        // Read from the right, 2 - 3 would come first and give 11.
        QTest::newRow("left to right") << "A - B - C" << QVariantList{10, 2, 3} << "5";
        QTest::newRow("negation and numbers") << "-A / 4 + 0.5" << QVariantList{10} << "-2";
        QTest::newRow("null operand") << "A + B" << QVariantList{1, QVariant()} << "null";
        QTest::newRow("not a number") << "A + B" << QVariantList{1, QStringLiteral("abc")} << "null";
        QTest::newRow("division by zero") << "A / B" << QVariantList{1, 0} << "null";
        QTest::newRow("division by a zero text") << "A / B" << QVariantList{1, QStringLiteral("0.00")} << "null";
        QTest::newRow("text number") << "A * 2" << QVariantList{QStringLiteral("1.25")} << "2.5";
        QTest::newRow("decimal texts add exactly")
            << "A + B" << QVariantList{QStringLiteral("0.1"), QStringLiteral("0.2")} << "0.3";
        // Each double is first taken as its short decimal text and then added exactly. Added as
        // doubles they would give 0.30000000000000004.
        QTest::newRow("doubles read as their decimals") << "A + B" << QVariantList{0.1, 0.2} << "0.3";
        QTest::newRow("quotient to eighteen decimals") << "A / B" << QVariantList{1, 3} << "0.333333333333333333";
        // The 19th decimal of 0.666... is 6, so the 18th goes up from 6 to 7, away from zero also
        // for a negative value.
        QTest::newRow("quotient rounded half away") << "A / B" << QVariantList{-2, 3} << "-0.666666666666666667";
        QTest::newRow("beyond a double's digits")
            << "A * B" << QVariantList{QStringLiteral("92233720368547758.07"), 100} << "9223372036854775807";
        // The operands have 18 and 9 decimals. Written without their points, they have 29 and 13
        // digits, and their product, about 1.2 × 10^41, is beyond the 1.7 × 10^38 that a signed
        // 128-bit integer holds. The 27 decimals are then cut back to 18.
        QTest::newRow("product beyond 128 bits, scaled back")
            << "A * B"
            << QVariantList{QStringLiteral("12345678901.123456789012345678"), QStringLiteral("1000.123456789")}
            << "12347203058998.614539480097392679"; // ...392678|7639...: rounded up at the 18th decimal
    }
    void expressionsComputeLineValues()
    {
        QFETCH(QString, expression);
        QFETCH(QVariantList, values);
        QFETCH(QString, result);
        const report::ColumnExpression e = report::ColumnExpression::Parse(expression);
        // Evaluate() takes its values by position, so there must be exactly as many as the fields
        // the expression found.
        QCOMPARE(e.Fields().size(), values.size());
        const std::optional<report::Decimal> got = e.Evaluate(std::vector<QVariant>(values.begin(), values.end()));
        QCOMPARE(got ? got->ToString() : QStringLiteral("null"), result);
    }

    // ---- Values as shown ------------------------------------------------------------------------

    void valuesAsPagesAndCsvShowThem_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("csv");
        const int money = int(report::ColumnFormat::Money), rate = int(report::ColumnFormat::Rate),
                  date = int(report::ColumnFormat::Date), text = int(report::ColumnFormat::Text),
                  integer = int(report::ColumnFormat::Integer);
        // Money is kept as whole cents: 123456789 is 1.234.567,89. The page groups the thousands
        // with points; the CSV leaves them out.
        QTest::newRow("money") << QVariant(qlonglong(123456789)) << money << "1.234.567,89"
                               << "1234567,89";
        QTest::newRow("small money") << QVariant(qlonglong(50)) << money << "0,50"
                                     << "0,50";
        QTest::newRow("negative money") << QVariant(qlonglong(-123450)) << money << "-1.234,50"
                                        << "-1234,50";
        QTest::newRow("zero") << QVariant(qlonglong(0)) << money << "0,00"
                              << "0,00";
        // Cents beyond a double's 53 bits, up to both ends of a qint64, shown to the cent.
        QTest::newRow("money above 2^53 cents")
            << QVariant(qlonglong(9'007'199'254'740'993)) << money << "90.071.992.547.409,93"
            << "90071992547409,93";
        QTest::newRow("largest money") << QVariant(qlonglong(INT64_MAX)) << money << "92.233.720.368.547.758,07"
                                       << "92233720368547758,07";
        // The hardest value for code that drops the sign first: 9223372036854775808 does not fit
        // in a qint64, so negating INT64_MIN would overflow.
        QTest::newRow("smallest money") << QVariant(qlonglong(INT64_MIN)) << money << "-92.233.720.368.547.758,08"
                                        << "-92233720368547758,08";
        QTest::newRow("money as a double, in a body made by hand") << QVariant(123456.0) << money << "1.234,56"
                                                                   << "1234,56";
        // Equal to 2^53 + 1, which a double would turn into ...992. Unlike money, an integer gets
        // no thousands points on the page either.
        QTest::newRow("integer above 2^53")
            << QVariant(qlonglong(9'007'199'254'740'993)) << integer << "9007199254740993"
            << "9007199254740993";
        // The page rounds a rate to two decimals and fills them up, while the CSV gives the value
        // as it is: 10,00 against 10 here, and 6,67 against 6,6667 in the next row.
        QTest::newRow("whole rate") << QVariant(10.0) << rate << "10,00"
                                    << "10";
        QTest::newRow("rate with decimals") << QVariant(6.6667) << rate << "6,67"
                                            << "6,6667";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << date << "05/03/2024"
                              << "05/03/2024";
        QTest::newRow("integer") << QVariant(qlonglong(12)) << integer << "12"
                                 << "12";
        QTest::newRow("text with quote and semicolon")
            << QVariant(QStringLiteral("Sala \"A\"; 2º")) << text << "Sala \"A\"; 2º"
            << "\"Sala \"\"A\"\"; 2º\"";
        // Texts are quoted in the CSV even when they look like numbers, and their zeros are kept.
        QTest::newRow("code with zeros") << QVariant(QStringLiteral("000123")) << text << "000123"
                                         << "\"000123\"";
        QTest::newRow("line break") << QVariant(QStringLiteral("a\nb")) << text << "a\nb"
                                    << "\"a\nb\"";
        // Nothing at all in either output, not 0,00 and not a pair of quotes.
        QTest::newRow("null") << QVariant() << money << ""
                              << "";
    }
    void valuesAsPagesAndCsvShowThem()
    {
        QFETCH(QVariant, value);
        QFETCH(int, format);
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        // QTEST compares directly with the data column of that name, so page and csv need no
        // QFETCH.
        QTEST(report::FormatValue(value, report::ColumnFormat(format)), "page");
        QTEST(QString::fromUtf8(report::CsvField(value, report::ColumnFormat(format))), "csv");
    }

    void csvOfABody()
    {
        report::ReportBody body;
        body.columns = {{QStringLiteral("A"), QStringLiteral("Grupo; nome"), report::ColumnFormat::Text},
                        {QStringLiteral("B"), QStringLiteral("Valor"), report::ColumnFormat::Money}};
        // A line's label goes into the first column, whose own value is null here and in the
        // footer. The detail line has no label, so there the column's value is written.
        body.lines.push_back(
            {report::LineKind::GroupHeader, 0, QStringLiteral("Grupo \"X\""), {QVariant(), QVariant()}});
        body.lines.push_back({report::LineKind::Detail, 0, QString(), {QStringLiteral("Açúcar"), qlonglong(150)}});
        body.lines.push_back({report::LineKind::GroupFooter, 0, QStringLiteral("Total"), {QVariant(), qlonglong(150)}});
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        report::WriteCsv(body, buffer);
        // The UTF-8 mark comes first, and each line ends in CR LF. The group header still has its
        // separator, with an empty field after it. The literal is broken before "car" because a
        // hexadecimal escape takes all the hex digits that follow: \xBA with "ca" behind it would
        // be read as one number.
        QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF\"Grupo; nome\";\"Valor\"\r\n"
                                           "\"Grupo \"\"X\"\"\";\r\n"
                                           "\"A\xC3\xA7\xC3\xBA"
                                           "car\";1,50\r\n"
                                           "\"Total\";1,50\r\n"));
    }

    // ---- The run --------------------------------------------------------------------------------

    void longRunShowsProgressAndEnds()
    {
        open();
        s->env.writeReport(QStringLiteral("KVD047-91.json"), countingDefinition(QStringLiteral("Contagem"), 300000));
        relist();
        choose(QStringLiteral("Contagem"));
        f->rpddPadrao->ProgressDelay = 0;
        QStringList labels;
        // Called with each dialog in place of a user. qWaitFor keeps processing events, which lets
        // the label change while the script waits. If the run does not close the dialog within two
        // minutes, the script rejects it, so the test fails instead of hanging.
        s->env.presenter->dialogScript = [&labels](QDialog& dialog) {
            auto* progress = qobject_cast<QProgressDialog*>(&dialog);
            if (!progress)
                return int(QDialog::Rejected);
            // The dialog is updated while the worker reads, until the run closes it.
            const bool ended = QTest::qWaitFor(
                [&] {
                    if (labels.isEmpty() || labels.last() != progress->labelText())
                        labels.append(progress->labelText());
                    return !progress->isVisible();
                },
                120000);
            return ended ? dialog.result() : int(QDialog::Rejected);
        };
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(s->env.presenter->dialogs, QStringList{QStringLiteral("dlgProgresso")});
        QCOMPARE(bodies.size(), 1);
        // The layout has no detail lines, so the last line is the grand total. Its second value is
        // the sum of UM, one for each row read.
        QCOMPARE(bodies.first().lines.back().values[1].toLongLong(), 300000);
        QVERIFY(QFile::exists(nextFile));
        QVERIFY(shown().isEmpty());
        QVERIFY2(!labels.isEmpty() && rowsIn(labels.first()) >= 0, qPrintable(labels.join(QLatin1Char('|'))));
        QVERIFY(!workerConnectionsLeft());
    }

    void cancelStopsTheRun()
    {
        open();
        // Without Cancel this run would never end.
        s->env.writeReport(QStringLiteral("KVD047-92.json"), countingDefinition(QStringLiteral("Sem fim"), 0));
        relist();
        choose(QStringLiteral("Sem fim"));
        f->rpddPadrao->ProgressDelay = 0;
        // Kept outside the script and checked after the click. The script returns an int, and a
        // failing QVERIFY inside it would have to return without a value.
        qint64 seenRows = -1;
        int updates = 0;
        bool readingSeen = false;
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            auto* progress = qobject_cast<QProgressDialog*>(&dialog);
            if (!progress)
                return int(QDialog::Rejected);
            QString last;
            // The worker reads on while this thread keeps the dialog up to date.
            const bool reading = QTest::qWaitFor(
                [&] {
                    if (progress->labelText() != last) {
                        last = progress->labelText();
                        ++updates;
                    }
                    seenRows = rowsIn(last);
                    return seenRows >= 50000 && updates >= 3;
                },
                120000);
            readingSeen = reading;
            // Rejecting stops the run too, so that a missing button fails the test instead of hanging it.
            auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
            if (!cancel)
                return int(QDialog::Rejected);
            QTest::mouseClick(cancel, Qt::LeftButton);
            return dialog.result();
        };
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QVERIFY(readingSeen);
        QVERIFY2(seenRows >= 50000, qPrintable(QString::number(seenRows)));
        QVERIFY(updates >= 3);
        // Stopped silently: nothing produced, nothing shown, the worker's connection gone.
        QVERIFY(bodies.isEmpty());
        QVERIFY(!QFile::exists(nextFile));
        QVERIFY(shown().isEmpty());
        QVERIFY(!workerConnectionsLeft());
        // The screen runs the next report as usual.
        f->rpddPadrao->ProgressDelay = 60000;
        choose(kBem);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(bodies.size(), 1);
    }

    // Calls the builder directly on this thread, without a screen or worker. The row at which the
    // cancel comes is then exact, which it could not be with two threads.
    void cancelIsSeenBetweenRows()
    {
        testenv::Env env;
        report::ReportDefinition d;
        d.title = QStringLiteral("Contagem");
        d.code = QStringLiteral("KVD047");
        d.sql = QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1000) "
                               "SELECT I FROM N");
        data::TParams params;
        const report::PreparedReport prepared = report::PrepareReport(d, params, db::Engine::Sqlite);
        std::atomic<bool> cancel{false};
        qint64 last = 0;
        qint64 stopAt = 7;
        report::RunControl control;
        control.cancel = &cancel;
        // Called with the number of rows read so far. Setting the flag in the call for row 7 means
        // the builder must look at it before row 8, and last would show it if it did not.
        control.progress = [&](qint64 rows) {
            last = rows;
            if (rows == stopAt)
                cancel = true;
        };
        bool aborted = false;
        try {
            report::BuildReport(prepared, env.dataModule->Database(), control);
        } catch (const vcl::EAbort&) {
            aborted = true;
        }
        QVERIFY(aborted);
        QCOMPARE(last, 7);
        // Without the cancel the same run reads every row.
        cancel = false;
        // No row count equals -1, so the flag stays false to the end. The same prepared report
        // serves both runs, which shows that an aborted build leaves it fit for use.
        stopAt = -1;
        // Without a layout each row gives one line and no totals are added.
        QCOMPARE(report::BuildReport(prepared, env.dataModule->Database(), control).lines.size(), std::size_t(1000));
        QCOMPARE(last, 1000);
    }

    void databaseErrorIsOneMessage()
    {
        open();
        // The table goes after the screen has opened, so the error arises in the run. The text
        // after the prefix comes from the database, so the test looks just for the table's name in
        // it.
        testenv::execOn(s->env.dbPath, {QStringLiteral("DROP TABLE MOVDEPRECIACAO")});
        choose(kBem);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(shown().size(), 1);
        QVERIFY2(
            shown().first().startsWith(QStringLiteral("Erro ao preparar o relatório Depreciação Contábil por Bem: ")),
            qPrintable(shown().first()));
        QVERIFY2(shown().first().contains(QStringLiteral("MOVDEPRECIACAO")), qPrintable(shown().first()));
        QVERIFY(!QFile::exists(nextFile));
        QVERIFY(!workerConnectionsLeft());
    }

    // ---- Outputs --------------------------------------------------------------------------------

    void menuButtonsReachTheirOutputs()
    {
        open();
        // The renderers are shared by the whole process, so the replacements below would otherwise
        // stay in force for later tests.
        const report::ReportRenderers saved = report::Renderers();
        QStringList calls;
        QThread* pdfThread = nullptr;
        report::Renderers().preview = [&](const report::ReportBody& b) {
            calls << QStringLiteral("preview ") + b.title;
        };
        report::Renderers().print = [&](const report::ReportBody& b) { calls << QStringLiteral("print ") + b.title; };
        // The menu's PDF is written from the lines as the run makes them.
        struct RecordingWriter final : report::FileWriter {
            // Set by openPdf below and called from Finish(), so the recorder runs on whichever
            // thread closes the output. The lines themselves are not needed here.
            std::function<void()> finished;
            void Add(const report::ReportLine&) override {}
            void Finish() override { finished(); }
        };
        // Must not be called for the menu's PDF. If it were, its entry would upset the comparison
        // of calls below.
        report::Renderers().writePdf = [&](const report::ReportBody& b, const QString&) {
            calls << QStringLiteral("whole pdf ") + b.title;
        };
        report::Renderers().openPdf = [&](const report::ReportBody& head, const QString& file) {
            auto writer = std::make_unique<RecordingWriter>();
            // The title and file name are copied into the function, since the references given to
            // openPdf need not last until the writer finishes.
            writer->finished = [&, title = head.title, name = QFileInfo(file).fileName()] {
                pdfThread = QThread::currentThread();
                calls << QStringLiteral("pdf %1 %2").arg(title, name);
            };
            return std::unique_ptr<report::FileWriter>(std::move(writer));
        };
        QList<report::Output> asked;
        f->rpddPadrao->AskFileName = [&](report::Output o) {
            asked.append(o);
            return out.filePath(o == report::Output::Pdf ? QStringLiteral("r.pdf") : QStringLiteral("r.csv"));
        };
        choose(kBem);
        QTest::mouseClick(f->btnVisualizar, Qt::LeftButton);
        QTest::mouseClick(f->btnImprimir, Qt::LeftButton);
        QTest::mouseClick(f->btnExportarPdf, Qt::LeftButton);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        // Restored before the first check, because a failing QCOMPARE leaves the function at once
        // and the replacements refer to its local variables.
        report::Renderers() = saved;
        // The CSV has no entry: its file on disk, checked below, is the proof that it was written.
        QCOMPARE(calls, (QStringList{QStringLiteral("preview ") + kBem, QStringLiteral("print ") + kBem,
                                     QStringLiteral("pdf %1 r.pdf").arg(kBem)}));
        // The preview and the printer ask for no file name; each export asks once.
        QCOMPARE(asked, (QList<report::Output>{report::Output::Pdf, report::Output::Csv}));
        QVERIFY(pdfThread && pdfThread != QThread::currentThread()); // written off the user-interface thread
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("r.csv"))));
        QCOMPARE(bodies.size(), 4);
        QVERIFY(shown().isEmpty());
    }

    // An empty name stands for a user who closes the file dialog without choosing. The run must
    // then not start, and nothing is said, since this is no error.
    void noFileNameMeansNoRun()
    {
        open();
        f->rpddPadrao->AskFileName = [](report::Output) { return QString(); };
        choose(kBem);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QTest::mouseClick(f->btnExportarPdf, Qt::LeftButton);
        QVERIFY(bodies.isEmpty());
        QVERIFY(shown().isEmpty());
        // A file that cannot be written is one message, in Portuguese, saying where and why.
        f->rpddPadrao->AskFileName = [this](report::Output) { return out.filePath(QStringLiteral("nada/r.csv")); };
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown().first(), QStringLiteral("Não foi possível gravar o arquivo '%1': a pasta '%2' não existe. "
                                                 "Nada foi gravado.")
                                      .arg(QDir::toNativeSeparators(out.filePath(QStringLiteral("nada/r.csv"))),
                                           QDir::toNativeSeparators(out.filePath(QStringLiteral("nada")))));
    }

    // A name that is a device or a folder is never written over, by either file output.
    // A name that is a special file (a pipe here, which stands for a device: the test makes its
    // own, so that a fault never touches the machine's) or a folder is never written over.
    void outputsWriteOnlyOverFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("CSV over a pipe") << "fila" << false;
        QTest::newRow("PDF over a pipe") << "fila" << true;
        QTest::newRow("CSV over a folder") << "pasta" << false;
        QTest::newRow("PDF over a folder") << "pasta" << true;
    }
    void outputsWriteOnlyOverFiles()
    {
        QFETCH(QString, target);
        QFETCH(bool, pdf);
        open();
        // mkpath also succeeds when the folder exists already, which it does from the second row
        // on, as the output folder outlives each row.
        QVERIFY(QDir(out.path()).mkpath(QStringLiteral("pasta")));
        const QString fifo = out.filePath(QStringLiteral("fila"));
        // mkfifo fails when the name is taken, and the pipe of the row before is still there.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString file = out.filePath(target);
        f->rpddPadrao->AskFileName = [&](report::Output) { return file; };
        choose(kBem);
        // Opening a pipe for writing waits until someone reads from it, and nobody does here. An
        // output that opened the target before looking at its kind would hang at this click.
        QTest::mouseClick(pdf ? f->btnExportarPdf : f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(shown().size(), 1);
        QVERIFY2(shown().first().contains(QStringLiteral("não de um arquivo comum")), qPrintable(shown().first()));
        const QFileInfo after(file);
        // The target must still be there and still be a pipe or a folder, which also rules out an
        // output that writes elsewhere and then renames its file over the name.
        QVERIFY(after.exists() && !after.isFile());
    }
};

// With Qt Widgets in use this creates the QApplication that the screen and its dialogs need. The
// class is declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(tst_ReportEngine)
#include "tst_reportengine.moc"
