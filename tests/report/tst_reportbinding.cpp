// What each report parameter receives from the real screen, seen through definitions that select
// their parameters back: the screen's texts as they stand, and the values the engine binds (dates
// read back with the regional settings that wrote them, list strings as their keys). Then keys
// that try to break out of the SQL, and a list of 100,000 keys.
#include "host/comp/picklist.h"
#include "host/report/designer.h"
#include "tests/support/dialogs.h"
#include "tests/support/screenenv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTableView>
#include <QTest>

namespace {

const QStringList kNames{"P_CDEMPRESA",       "P_PERINI",           "P_PERFIN",   "P_CDGRUPOBEM", "P_TCDGRUPOBEM",
                         "P_CDPATRIBEMATIVO", "P_TCDPATRIBEMATIVO", "P_CDFILIAL", "P_TCDFILIAL",  "P_CDCENTCUST",
                         "P_TCDCENTCUST",     "P_DTINICIAL",        "P_DTFINAL",  "P_TDATA",      "P_CDINDICEFIN",
                         "P_TPINDICE",        "P_USAINDICE",        "P_NMINDICE", "P_SGINDICE"};

// Every one of the nineteen as a text, selected back under its own name.
QByteArray echoDefinition()
{
    QStringList columns, kinds;
    for (const QString& n : kNames) {
        columns.append(QStringLiteral(":%1 AS %1").arg(n));
        kinds.append(QStringLiteral("\"%1\": \"text\"").arg(n));
    }
    return QStringLiteral(R"({"code": "KVD047", "title": "Eco dos parâmetros", "parameters": {%1},
                             "sql": "SELECT %2"})")
        .arg(kinds.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")))
        .toUtf8();
}

// The values as the engine binds them: dates as dates (SQLite shows them as ISO texts), lists as
// the keys they hold.
const QByteArray kTypedEcho = R"({"code": "KVD047", "title": "Eco tipado",
  "parameters": {"P_PERINI": "date", "P_PERFIN": "date", "P_DTINICIAL": "date", "P_DTFINAL": "date",
                 "P_CDGRUPOBEM": "list", "P_CDPATRIBEMATIVO": "list", "P_CDFILIAL": "list", "P_CDCENTCUST": "list"},
  "sql": ["SELECT :P_PERINI AS PERINI, :P_PERFIN AS PERFIN, :P_DTINICIAL AS DTINICIAL, :P_DTFINAL AS DTFINAL,",
          "  (SELECT json_group_array(CDCHAVE) FROM (:P_CDGRUPOBEM) K) AS GRUPOS,",
          "  (SELECT json_group_array(CDCHAVE) FROM (:P_CDPATRIBEMATIVO) K) AS BENS,",
          "  (SELECT json_group_array(CDCHAVE) FROM (:P_CDFILIAL) K) AS FILIAIS,",
          "  (SELECT json_group_array(CDCHAVE) FROM (:P_CDCENTCUST) K) AS CENTROS"]})";

const QByteArray kNoParameters = R"({"code": "KVD047", "title": "Sem parâmetros",
  "sql": "SELECT COUNT(*) AS N FROM BEMATIVO"})";

QStringList keysOf(const QVariant& jsonArray)
{
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(jsonArray.toString().toUtf8()).array())
        out.append(v.toString());
    return out;
}

} // namespace

class tst_ReportBinding final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    TfrmDeprContBem* f = nullptr;
    QList<report::ReportBody> bodies;
    QTemporaryDir out;
    int runs = 0;

    QStringList shown() const { return s->env.presenter->texts(); }

    void open(const QString& locale = QStringLiteral("pt_BR"))
    {
        s = std::make_unique<testenv::ScreenEnv>(true, locale);
        f = s->screen;
        s->env.writeReport(QStringLiteral("KVD047-eco.json"), echoDefinition());
        s->env.writeReport(QStringLiteral("KVD047-eco-tipado.json"), kTypedEcho);
        s->env.writeReport(QStringLiteral("KVD047-sem-parametros.json"), kNoParameters);
        QVERIFY(QFile::copy(QStringLiteral(KVD_REPORTS_DIR "/KVD047-01-bem.json"),
                            QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-01-bem.json"))));
        f->report::TfrmDadosGerRel::FormCreate(f);
        QVERIFY(shown().isEmpty());
        bodies.clear();
        f->rpddPadrao->ProgressDelay = 60000;
        f->rpddPadrao->AskFileName = [this](report::Output) {
            return out.filePath(QStringLiteral("saida-%1.csv").arg(++runs));
        };
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        StCDIndice.clear();
        StTpIndice.clear();
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepPeriodoAte->SetText(QStringLiteral("30/06/2025"));
    }

    // Runs the report through its menu button; false when nothing was produced.
    bool run(const QString& title)
    {
        const int index = f->cbbReportNames->findText(title);
        if (index < 0)
            return false;
        f->cbbReportNames->setCurrentIndex(index);
        const qsizetype before = bodies.size();
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        return bodies.size() == before + 1;
    }

    // The one line of an echo, by column.
    QMap<QString, QVariant> echo(const QString& title)
    {
        QMap<QString, QVariant> values;
        if (!run(title))
            return values;
        const report::ReportBody& body = bodies.last();
        if (body.lines.size() != 1)
            return values;
        for (std::size_t c = 0; c < body.columns.size(); ++c)
            values.insert(body.columns[c].field.toUpper(), body.lines[0].values[c]);
        return values;
    }
    QMap<QString, QVariant> screenEcho() { return echo(QStringLiteral("Eco dos parâmetros")); }
    QMap<QString, QVariant> typedEcho() { return echo(QStringLiteral("Eco tipado")); }

private slots:
    void cleanup() { s.reset(); }

    void reportWithoutParametersStillValidates()
    {
        open();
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
        QTest::addColumn<QStringList>("expected"); // NAME=value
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
        QTest::newRow("one-digit company") << "1"
                                           << "01/01/2025"
                                           << "30/06/2025"
                                           << ""
                                           << "" << QStringList{"P_CDEMPRESA=01"};
        QTest::newRow("acquisition range")
            << "02"
            << "01/01/2025"
            << "30/06/2025"
            << "01/01/2020"
            << "31/12/2021"
            << QStringList{"P_CDEMPRESA=02", "P_TDATA=", "P_DTINICIAL=01/01/2020", "P_DTFINAL=31/12/2021"};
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
        QVERIFY2(!got.isEmpty(), qPrintable(shown().join(QLatin1Char('\n'))));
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
        s->env.presenter->dialogScript = testenv::checkFirstRows(2);
        QTest::mouseClick(f->btpGrB, Qt::LeftButton);
        QCOMPARE(stCdGrBem, QStringLiteral("\"EDIF\",\"INFO\""));
        f->rbtLisFil->SetChecked(true);
        stCdFilial = comp::EncodeKeyList({QStringLiteral("0002"), QStringLiteral("0004")});
        f->rbtLisCenC->SetChecked(true);
        stCdCentCust = comp::EncodeKeyList({QStringLiteral("2000")});
        f->rbtLisBem->SetChecked(true);
        stBem = comp::EncodeKeyList({QStringLiteral("000002"), QStringLiteral("000006")});

        QMap<QString, QVariant> got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_TCDGRUPOBEM")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_CDGRUPOBEM")).toString(), QStringLiteral("\"EDIF\",\"INFO\""));
        QCOMPARE(got.value(QStringLiteral("P_TCDFILIAL")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_CDFILIAL")).toString(), QStringLiteral("\"0002\",\"0004\""));
        QCOMPARE(got.value(QStringLiteral("P_TCDCENTCUST")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_TCDPATRIBEMATIVO")).toString(), QString());
        QMap<QString, QVariant> typed = typedEcho();
        QCOMPARE(keysOf(typed.value(QStringLiteral("GRUPOS"))), (QStringList{"EDIF", "INFO"}));
        QCOMPARE(keysOf(typed.value(QStringLiteral("FILIAIS"))), (QStringList{"0002", "0004"}));
        QCOMPARE(keysOf(typed.value(QStringLiteral("CENTROS"))), QStringList{"2000"});
        QCOMPARE(keysOf(typed.value(QStringLiteral("BENS"))), (QStringList{"000002", "000006"}));

        // Back on "Todos": the flag again, and no keys.
        QTest::mouseClick(f->rbtTodGrB, Qt::LeftButton);
        f->rbtTodFil->SetChecked(true);
        got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_TCDGRUPOBEM")).toString(), QStringLiteral("T"));
        QCOMPARE(got.value(QStringLiteral("P_CDGRUPOBEM")).toString(), QString());
        QCOMPARE(got.value(QStringLiteral("P_TCDFILIAL")).toString(), QStringLiteral("T"));
        QCOMPARE(got.value(QStringLiteral("P_CDFILIAL")).toString(), QString());
        typed = typedEcho();
        QCOMPARE(keysOf(typed.value(QStringLiteral("GRUPOS"))), QStringList());
        QCOMPARE(keysOf(typed.value(QStringLiteral("FILIAIS"))), QStringList());
        QCOMPARE(keysOf(typed.value(QStringLiteral("CENTROS"))), QStringList{"2000"});
        QVERIFY(shown().isEmpty());
    }

    void listWithoutPickStopsTheRun()
    {
        open();
        QTest::mouseClick(f->rbtLisGrB, Qt::LeftButton);
        s->env.presenter->dialogScript = testenv::checkFirstRows(1);
        QTest::mouseClick(f->btpGrB, Qt::LeftButton);
        QCOMPARE(stCdGrBem, QStringLiteral("\"EDIF\""));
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
        f->DepPeriodoDe->SetDate(QDateTime(QDate(2025, 1, 31), QTime()));
        f->DepPeriodoAte->SetDate(QDateTime(QDate(2025, 12, 5), QTime()));
        QMap<QString, QVariant> got = screenEcho();
        QCOMPARE(got.value(QStringLiteral("P_PERINI")).toString(), vcl::DateToStr(QDate(2025, 1, 31)));
        QMap<QString, QVariant> typed = typedEcho();
        QCOMPARE(typed.value(QStringLiteral("PERINI")).toString(), QStringLiteral("2025-01-31"));
        QCOMPARE(typed.value(QStringLiteral("PERFIN")).toString(), QStringLiteral("2025-12-05"));
        // No acquisition range: both dates are bound as nulls.
        QVERIFY(typed.value(QStringLiteral("DTINICIAL")).isNull());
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
        const QString drop = QStringLiteral("'); DROP TABLE BEMATIVO; --");
        const QString quotes = QStringLiteral("A\"B'C");
        const QString comma = QStringLiteral("D,E");
        const QString json = QStringLiteral("\"],[\"0001");
        QTest::newRow("all present") << QStringList{drop, quotes, comma, json}
                                     << QStringList{drop, quotes, comma, json};
        QTest::newRow("some absent") << QStringList{drop, QStringLiteral("X'); DELETE FROM BEMATIVO; --"), comma,
                                                    QStringLiteral("0001\" OR \"1\"=\"1")}
                                     << QStringList{drop, comma};
        QTest::newRow("none present") << QStringList{QStringLiteral("') OR ('1'='1"), QStringLiteral("%")}
                                      << QStringList{};
    }
    void keysThatTryToBreakOutAreJustValues()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, found);
        open();
        // One branch per awkward key, each with one asset whose code is the key too.
        {
            db::SqliteConnection c(s->env.dbPath);
            QSqlQuery branch(c.database()), asset(c.database());
            QVERIFY(branch.prepare(QStringLiteral("INSERT INTO FILIAL VALUES ('01', ?, ?)")));
            QVERIFY(asset.prepare(QStringLiteral("INSERT INTO BEMATIVO VALUES ('01', ?, ?, 'MAQ', ?, '2000', "
                                                 "'2024-01-10', 1000.00, 0, NULL)")));
            for (const QString& key : {QStringLiteral("'); DROP TABLE BEMATIVO; --"), QStringLiteral("A\"B'C"),
                                       QStringLiteral("D,E"), QStringLiteral("\"],[\"0001")}) {
                branch.bindValue(0, key);
                branch.bindValue(1, QStringLiteral("Filial ") + key);
                QVERIFY2(branch.exec(), qPrintable(branch.lastError().text()));
                asset.bindValue(0, key);
                asset.bindValue(1, QStringLiteral("Bem ") + key);
                asset.bindValue(2, key);
                QVERIFY2(asset.exec(), qPrintable(asset.lastError().text()));
            }
        }
        const auto count = [&] {
            db::SqliteConnection c(s->env.dbPath, db::SqliteOpenMode::ReadOnly);
            QSqlQuery q(c.database());
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM BEMATIVO")) && q.next() ? q.value(0).toInt() : -1;
        };
        const int assets = count();
        QCOMPARE(assets, 64);

        for (const bool byAsset : {false, true}) {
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
            QCOMPARE(QSet<QString>(codes.begin(), codes.end()), QSet<QString>(found.begin(), found.end()));
            QCOMPARE(codes.size(), found.size());
            QCOMPARE(keysOf(typedEcho().value(byAsset ? QStringLiteral("BENS") : QStringLiteral("FILIAIS"))), listed);
        }
        QCOMPARE(count(), assets);
        QVERIFY(shown().isEmpty());
    }

    void aHundredThousandKeys()
    {
        open();
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2019"));
        f->DepPeriodoAte->SetText(QStringLiteral("31/12/2026"));
        QStringList real;
        {
            db::SqliteConnection c(s->env.dbPath, db::SqliteOpenMode::ReadOnly);
            QSqlQuery q(c.database());
            QVERIFY(q.exec(QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' ORDER BY 1")));
            while (q.next())
                real.append(q.value(0).toString());
            QVERIFY(!q.lastError().isValid());
        }
        QCOMPARE(real.size(), 36);
        // The real codes spread among keys that no asset has, every third of them left out.
        QStringList keys;
        QStringList wanted;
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
        keys = keys.mid(0, 100000);
        QCOMPARE(keys.size(), 100000);
        f->rbtLisBem->SetChecked(true);
        stBem = comp::EncodeKeyList(keys);
        QVERIFY2(run(QStringLiteral("Depreciação Contábil por Bem")), qPrintable(shown().join(QLatin1Char('\n'))));
        QStringList codes;
        for (const report::ReportLine& line : bodies.last().lines)
            if (line.kind == report::LineKind::Detail)
                codes.append(line.values[0].toString());
        codes.sort();
        QCOMPARE(codes, wanted);
        QCOMPARE(typedEcho().value(QStringLiteral("BENS")).toString().count(QLatin1Char(',')), 99999);
    }
};

QTEST_MAIN(tst_ReportBinding)
#include "tst_reportbinding.moc"
