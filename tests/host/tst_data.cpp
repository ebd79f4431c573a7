// The data layer: named parameters, queries and their fields, the lazy data set, the connection,
// and the regional settings that date texts follow.
#include "db/connection.h"
#include "db/sql.h"
#include "host/data/connection.h"
#include "host/data/dataset.h"
#include "host/data/errors.h"
#include "host/data/params.h"
#include "host/data/pgstream.h"
#include "host/vcl/regional.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

class tst_Data final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;

    data::TADOIBQuery* makeQuery(const QStringList& sql)
    {
        auto* q = new data::TADOIBQuery(env->app.get(), QStringLiteral("qryTeste"));
        q->ADOConnection = env->dataModule->adcGeral;
        q->SetSQL(sql);
        return q;
    }

private slots:
    void init() { env = std::make_unique<testenv::Env>(); }
    void cleanup() { env.reset(); }

    // ParseSql's placeholders, and the numbered ones PostgreSQL's own protocol takes.
    void parseSqlFindsParametersOutsideTextsAndComments_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("converted");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("plain") << "A = :P_X AND B = :P_Y"
                               << "A = ? AND B = ?" << QStringList{"P_X", "P_Y"} << "A = $1 AND B = $2";
        QTest::newRow("repeated") << "(C = :P_T) OR (:P_T = 'T')"
                                  << "(C = ?) OR (? = 'T')" << QStringList{"P_T", "P_T"} << "(C = $1) OR ($2 = 'T')";
        QTest::newRow("quoted text") << "X = ':NAO' AND Y = 'it''s :N ?' AND Z = :SIM"
                                     << "X = ':NAO' AND Y = 'it''s :N ?' AND Z = ?" << QStringList{"SIM"}
                                     << "X = ':NAO' AND Y = 'it''s :N ?' AND Z = $1";
        QTest::newRow("comments") << "-- :A ?\nX = :B /* :C ? */"
                                  << "-- :A ?\nX = ? /* :C ? */" << QStringList{"B"} << "-- :A ?\nX = $1 /* :C ? */";
        QTest::newRow("cast and time") << "X::text = :P AND T = '10:30'"
                                       << "X::text = ? AND T = '10:30'" << QStringList{"P"}
                                       << "X::text = $1 AND T = '10:30'";
        QTest::newRow("quoted identifier") << "\"A:B?\" = :P1"
                                           << "\"A:B?\" = ?" << QStringList{"P1"} << "\"A:B?\" = $1";
        QTest::newRow("at both ends, side by side") << ":A||:B, 'x'" << "?||?, 'x'" << QStringList{"A", "B"}
                                                    << "$1||$2, 'x'";
        QTest::newRow("none") << "SELECT 'a' -- :x" << "SELECT 'a' -- :x" << QStringList{} << "SELECT 'a' -- :x";
    }
    void parseSqlFindsParametersOutsideTextsAndComments()
    {
        QFETCH(QString, sql);
        QFETCH(QString, converted);
        QFETCH(QStringList, names);
        QFETCH(QString, numbered);
        const data::ParsedSql parsed = data::ParseSql(sql);
        QCOMPARE(parsed.sql, converted);
        QCOMPARE(parsed.names, names);
        QCOMPARE(data::NumberedPlaceholders(parsed.sql), numbered);
    }

    void parameterListFollowsSqlAndRepeatedNameGetsOneValue()
    {
        data::TADOIBQuery* q = makeQuery({QStringLiteral("SELECT CDINDICE FROM INDICE"),
                                          QStringLiteral("WHERE ((SGINDICE = :P_INDICE) OR (:P_TINDICE = 'T'))"),
                                          QStringLiteral("AND ((CDTPINDICE = :P_TPINDICE) OR (:P_TPINDICE = 'T'))"),
                                          QStringLiteral("AND (IDPERVALOR = '2') ORDER BY CDINDICE")});
        QCOMPARE(q->Params().Names(), (QStringList{"P_INDICE", "P_TINDICE", "P_TPINDICE", "P_TPINDICE"}));
        q->ParamByName(QStringLiteral("P_INDICE")).SetAsString(QString());
        q->ParamByName(QStringLiteral("P_TINDICE")).SetAsString(QStringLiteral("T"));
        // Set once, by name: both places must see "2" (monthly only), not "2" and a null.
        q->ParamByName(QStringLiteral("p_tpindice")).SetAsString(QStringLiteral("2"));
        q->Open();
        QStringList codes;
        for (; !q->Query()->Eof(); q->Query()->Next())
            codes.append(q->FieldByName(QStringLiteral("CDINDICE"))->AsString());
        QCOMPARE(codes, QStringList{QStringLiteral("002")});
        q->Close();
        q->ParamByName(QStringLiteral("P_TPINDICE")).SetAsString(QStringLiteral("T"));
        q->Open();
        QVERIFY(!q->IsEmpty());
        QVERIFY_THROWS_EXCEPTION(data::EDatabaseError, q->ParamByName(QStringLiteral("P_NADA")));
    }

    // A closed query's statement stays prepared for its next opening on SQLite: it runs again with
    // the new values, beside another opening of the same SQL, and a new session prepares anew.
    void reopenedStatementRunsWithItsNewValues()
    {
        if (env->dbPath.isEmpty())
            QSKIP("statements are kept prepared on SQLite only");
        const QStringList sql{QStringLiteral("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CD")};
        data::TADOIBQuery* q = makeQuery(sql);
        data::TADOIBQuery* other = makeQuery(sql);
        const auto nameOf = [](data::TADOIBQuery* query, const QString& code) {
            query->Close();
            query->ParamByName(QStringLiteral("P_CD")).SetAsString(code);
            query->Open();
            return query->IsEmpty() ? QStringLiteral("(none)")
                                    : query->FieldByName(QStringLiteral("NMEMPRESA"))->AsString();
        };
        const QString first = nameOf(q, QStringLiteral("01"));
        const QString second = nameOf(q, QStringLiteral("02"));
        QVERIFY(first != second);
        QCOMPARE(nameOf(q, QStringLiteral("99")), QStringLiteral("(none)"));
        QCOMPARE(nameOf(q, QStringLiteral("01")), first);
        // Both open at once, each with its own values.
        QCOMPARE(nameOf(other, QStringLiteral("02")), second);
        QCOMPARE(q->FieldByName(QStringLiteral("NMEMPRESA"))->AsString(), first);
        q->Close();
        QVERIFY(env->dataModule->TakePrepared(data::ParseSql(sql.join(u'\n')).sql).has_value());
        other->Close();

        // Another database: the statements of the last session are not run on it.
        const QString copy = env->dir.filePath(QStringLiteral("outra.sqlite"));
        QVERIFY(QFile::copy(env->dbPath, copy));
        testenv::execOn(copy, {QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = 'Outra' WHERE CDEMPRESA = '01'")});
        env->dataModule->Connect(copy);
        QCOMPARE(nameOf(q, QStringLiteral("01")), QStringLiteral("Outra"));
        QCOMPARE(nameOf(other, QStringLiteral("02")), second);
    }

    void openStandsOnFirstRowAndFieldsGiveStoredAndShownValues()
    {
        data::TADOIBQuery* q =
            makeQuery({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"),
                       QStringLiteral(" WHERE ((CDEMPRESA = :P_CD) OR (:P_T = 'T')) ORDER BY CDEMPRESA")});
        auto* code = new data::TADOIBStringField(env->app.get(), q->Query(), QStringLiteral("qryTesteCD"),
                                                 QStringLiteral("CDEMPRESA"));
        code->SetDisplayLabel(QStringLiteral("Código"));
        code->SetSize(2);
        code->OnGetText = [](data::TField* f, QString& text, bool) {
            text = QStringLiteral("Empresa ") + f->AsString();
        };
        q->Close(); // harmless on a closed query
        QVERIFY(!q->Active());
        q->ParamByName(QStringLiteral("P_CD")).SetAsString(QString());
        q->ParamByName(QStringLiteral("P_T")).SetAsString(QStringLiteral("T"));
        q->Open();
        QVERIFY(q->Active());
        QCOMPARE(q->Query()->RecNo(), 0);
        QCOMPARE(code->AsString(), QStringLiteral("01"));
        QCOMPARE(code->DisplayText(), QStringLiteral("Empresa 01"));
        QCOMPARE(code->DisplayLabel(), QStringLiteral("Código"));
        QCOMPARE(code->DisplayWidth(), 2);
        // Only declared fields exist once the design declares any.
        QVERIFY_THROWS_EXCEPTION(data::EDatabaseError, q->FieldByName(QStringLiteral("NMEMPRESA")));
        q->Close();
        q->ParamByName(QStringLiteral("P_CD")).SetAsString(QStringLiteral("99"));
        q->ParamByName(QStringLiteral("P_T")).SetAsString(QString());
        q->Open();
        QVERIFY(q->IsEmpty());
        QCOMPARE(code->AsString(), QString());
    }

    void aMillionRowsOpenWithoutReadingThemAll()
    {
        testenv::execOn(
            env->dbPath,
            {QStringLiteral("CREATE TABLE MUITOS (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))"),
             QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1000000) "
                            "INSERT INTO MUITOS SELECT I, 'Nome ' || I FROM N")});
        env->dataModule->Connect(env->dbPath); // see the new table
        data::TADOIBQuery* q = makeQuery({QStringLiteral("SELECT ID, NOME FROM MUITOS ORDER BY ID")});
        q->Open();
        data::TRowsModel* rows = q->Query()->Model();
        QVERIFY(rows->rowCount() > 0);
        QVERIFY2(rows->rowCount() <= 1024, qPrintable(QString::number(rows->rowCount())));
        QVERIFY(rows->canFetchMore());
        QVERIFY(q->Query()->SetRecNo(3000));
        QCOMPARE(q->Query()->ValueAt(3000, QStringLiteral("ID")).toInt(), 3001);
        QVERIFY(rows->rowCount() < 10000);
    }

    // The addresses the application and kvd-demodb read alike (one parser serves both).
    void connectionUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::newRow("plain path") << "/var/dados/empresa.sqlite"
                                    << "QSQLITE"
                                    << "" << -1 << "/var/dados/empresa.sqlite"
                                    << "";
        QTest::newRow("sqlite url") << "sqlite:///var/dados/e.db"
                                    << "QSQLITE"
                                    << "" << -1 << "/var/dados/e.db"
                                    << "";
        QTest::newRow("sqlite relative") << "sqlite:dados/empresa.sqlite"
                                         << "QSQLITE"
                                         << "" << -1 << "dados/empresa.sqlite"
                                         << "";
        QTest::newRow("file url") << "file:///var/dados/empresa.sqlite"
                                  << "QSQLITE"
                                  << "" << -1 << "/var/dados/empresa.sqlite"
                                  << "";
        QTest::newRow("postgresql") << "postgresql://contab@db.local:5433/ativos"
                                    << "QPSQL"
                                    << "db.local" << 5433 << "ativos"
                                    << "contab";
        QTest::newRow("postgres without port") << "postgres://contab@DB.Local/ativos"
                                               << "QPSQL"
                                               << "db.local" << -1 << "ativos"
                                               << "contab";
        QTest::newRow("ipv6 and an encoded user") << "postgresql://contab%40sede@[::1]:65535/ativos"
                                                  << "QPSQL"
                                                  << "::1" << 65535 << "ativos"
                                                  << "contab@sede";
        QTest::newRow("firebird") << "firebird://sysdba@127.0.0.1:3050//srv/ativos.fdb"
                                  << "QIBASE"
                                  << "127.0.0.1" << 3050 << "/srv/ativos.fdb"
                                  << "sysdba";
        QTest::newRow("firebird alias") << "firebird://kvd@db.local/ativos"
                                        << "QIBASE"
                                        << "db.local" << -1 << "ativos"
                                        << "kvd";
    }
    void connectionUrls()
    {
        QFETCH(QString, url);
        const db::DatabaseUrl parsed = db::DatabaseUrl::parse(url);
        QTEST(parsed.driverName(), "driver");
        QTEST(parsed.host, "host");
        QTEST(parsed.port, "port");
        QTEST(parsed.database, "database");
        QTEST(parsed.user, "user");
    }

    // Addresses that name no database are refused, by the application and by kvd-demodb's parser
    // alike, and no message shows what may be a password (every secret below starts "S3cr").
    void badAddressesAreRefusedWithoutTheirSecret_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message"); // what the application's message says
        QTest::newRow("one slash after the scheme")
            << "postgresql:/kvd_leitor:S3cr3tPW@127.0.0.1:5432/kvd"
            << "Endereço de banco de dados inválido: postgresql:/kvd_leitor:****@127.0.0.1:5432/kvd";
        QTest::newRow("no host") << "postgresql:///kvd"
                                 << "Endereço de banco de dados inválido: postgresql:///kvd";
        QTest::newRow("password") << "postgresql://contab:S3cr3tPW@db.local/ativos"
                                  << "KVD_DB_PASSWORD";
        QTest::newRow("password with a question mark") << "postgresql://contab:S3cr?3t@db.local/ativos"
                                                       << "KVD_DB_PASSWORD";
        QTest::newRow("password with a slash") << "postgresql://contab:S3cr/3t@db.local/ativos"
                                               << "postgresql://contab:****@db.local/ativos";
        QTest::newRow("user and password in an SQLite URL") << "sqlite://u:S3cr3tPW@host/x"
                                                            << "SQLite é um arquivo: o endereço sqlite://u:****@host/x";
        QTest::newRow("password in a missing file's name") << "/nao/existe/u:S3cr3tPW@host/x"
                                                           << "/nao/existe/u:****@host/x não foi encontrado";
        QTest::newRow("options after ?") << "postgresql://u@h:5432/db?password=S3cr3tPW"
                                         << "postgresql://u@h:5432/db?**** não pode ter opções";
        QTest::newRow("fragment") << "firebird://KVD@h:3050/kvd#S3cr3tPW"
                                  << "firebird://KVD@h:3050/kvd#**** não pode ter opções";
        QTest::newRow("options of an SQLite file URL") << "file:///tmp/empresa.sqlite?mode=rwc"
                                                       << "não pode ter opções";
        QTest::newRow("port not a number") << "postgresql://u@h:abc/db"
                                           << "A porta no endereço do banco de dados postgresql://u@h:abc/db";
        QTest::newRow("port out of range") << "firebird://u@h:70000/kvd"
                                           << "firebird://u@h:70000/kvd não é um número de 1 a 65535";
        QTest::newRow("port zero") << "firebird://u@h:0/kvd"
                                   << "não é um número de 1 a 65535";
        QTest::newRow("port missing after the colon") << "postgresql://u@h:/db"
                                                      << "não é um número de 1 a 65535";
        QTest::newRow("unknown scheme") << "mysql://contab:S3cr3tPW@db.local/ativos"
                                        << "Tipo de banco de dados desconhecido: mysql";
        QTest::newRow("no database") << "postgresql://contab@db.local"
                                     << "postgresql://contab@db.local não diz qual banco abrir";
        QTest::newRow("blank") << "  "
                               << "Nenhum banco de dados foi informado.";
    }
    void badAddressesAreRefusedWithoutTheirSecret()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        data::TdtmDBGeral module;
        QString shown;
        try {
            module.Connect(url);
        } catch (const data::EDatabaseError& e) {
            shown = e.Message();
        }
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("S3cr")), qPrintable(shown));
        QCOMPARE(module.Connected(), false);
        QString told;
        try {
            const db::DatabaseUrl parsed = db::DatabaseUrl::parse(url);
            told = QStringLiteral("read as ") + parsed.displayName();
        } catch (const db::DatabaseError& e) {
            told = e.message();
        }
        if (!message.contains(QStringLiteral("não foi encontrado"))) // that one is a file name
            QVERIFY2(!told.startsWith(QStringLiteral("read as ")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("S3cr")), qPrintable(told));
    }

    // A file given as the database that is none: told when the application opens it, naming it.
    void databaseThatIsNoCompanyDatabaseIsToldAtOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // after the file's name
        QTest::newRow("empty file") << "empty"
                                    << " está vazio: não é um banco de dados.";
        QTest::newRow("text file") << "text"
                                   << " não é um banco de dados SQLite ou está danificado: ";
        QTest::newRow("damaged database") << "damaged"
                                          << " não é um banco de dados SQLite ou está danificado: ";
        QTest::newRow("database without tables") << "bare"
                                                 << " é um banco de dados SQLite vazio, sem as tabelas da empresa.";
        QTest::newRow("another database") << "other"
                                          << ": no such table: EMPRESA";
        QTest::newRow("directory") << "directory"
                                   << " é uma pasta, não um arquivo de banco de dados.";
    }
    void databaseThatIsNoCompanyDatabaseIsToldAtOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (testenv::onServer())
            QSKIP("SQLite files only");
        const QString file = env->dir.filePath(QStringLiteral("nao-e-empresa.sqlite"));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QLatin1String("bare") || kind == QLatin1String("other")) {
            const db::SqliteConnection made(file);
            if (kind == QLatin1String("other"))
                db::exec(made.database(), QStringLiteral("CREATE TABLE OUTRA (X INTEGER)"));
            else
                db::exec(made.database(), QStringLiteral("PRAGMA user_version = 1"));
        } else {
            QByteArray bytes;
            if (kind == QLatin1String("text"))
                bytes = "CDEMPRESA;NMEMPRESA\n01;Empresa\n";
            if (kind == QLatin1String("damaged")) { // the header of the demo database, then noise
                QFile demo(env->dbPath);
                QVERIFY(demo.open(QIODevice::ReadOnly));
                bytes = demo.read(100) + QByteArray(8192, '\x5a');
            }
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), bytes.size());
        }
        data::TdtmDBGeral module;
        QString shown;
        try {
            module.Connect(file);
        } catch (const data::EDatabaseError& e) {
            shown = e.Message();
        }
        QVERIFY2(shown.contains(file + message), qPrintable(shown));
        QCOMPARE(module.Connected(), false);
    }

    // The database file taken away while the screen is open: the next lookup and the next report
    // say so, naming it, and nothing works on what the open session still reads.
    void deletedDatabaseFileIsNamed()
    {
        if (testenv::onServer())
            QSKIP("SQLite files only");
        const QString moved = env->dbPath + QStringLiteral(".movido");
        QVERIFY(QFile::rename(env->dbPath, moved));
        const QString expected =
            QStringLiteral("O banco de dados %1 não existe mais: o arquivo foi apagado ou movido.").arg(env->dbPath);
        QString lookup;
        try {
            makeQuery({QStringLiteral("SELECT CDEMPRESA FROM EMPRESA")})->Open();
        } catch (const data::EDatabaseError& e) {
            lookup = e.Message();
        }
        QCOMPARE(lookup, expected);
        QString report;
        try {
            env->dataModule->Database();
        } catch (const data::EDatabaseError& e) {
            report = e.Message();
        }
        QCOMPARE(report, expected);
        QVERIFY(QFile::rename(moved, env->dbPath)); // back: the session works again
        QSqlQuery count(env->dataModule->Database());
        QVERIFY2(count.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && count.next(),
                 qPrintable(count.lastError().text()));
        QCOMPARE(count.value(0).toInt(), 2);
    }

    void connectionErrorsAreClearAndNeverShowAPassword()
    {
        data::TdtmDBGeral other;
        try {
            other.Connect(QStringLiteral("postgresql://contab:segredo123@db.local/ativos"));
            QFAIL("a password in the URL was accepted");
        } catch (const data::EDatabaseError& e) {
            QVERIFY(!e.Message().contains(QStringLiteral("segredo123")));
            QVERIFY(e.Message().contains(QStringLiteral("KVD_DB_PASSWORD")));
        }
        const QString missing = env->dir.filePath(QStringLiteral("nao-existe.sqlite"));
        try {
            other.Connect(missing);
            QFAIL("a missing database was opened");
        } catch (const data::EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("O banco de dados %1 não foi encontrado.").arg(missing));
        }
        QVERIFY(!QFile::exists(missing)); // nothing was created in its place
    }

    void sessionIsReadOnly()
    {
        QSqlQuery write(env->dataModule->Database());
        QVERIFY(!write.exec(QStringLiteral("DELETE FROM EMPRESA")));
        QSqlQuery count(env->dataModule->Database());
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    void regionalSettings_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("pt_BR") << "pt_BR"
                               << "dd/MM/yyyy"
                               << "05/03/2026";
        QTest::newRow("C falls back to pt_BR") << "C"
                                               << "dd/MM/yyyy"
                                               << "05/03/2026";
        QTest::newRow("en_US keeps its century") << "en_US"
                                                 << "M/d/yyyy"
                                                 << "3/5/2026";
        QTest::newRow("de_DE") << "de_DE"
                               << "dd.MM.yyyy"
                               << "05.03.2026";
    }
    void regionalSettings()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        vcl::InitRegionalSettings(locale);
        QTEST(vcl::ShortDateFormat(), "format");
        QCOMPARE(vcl::DateToStr(QDate(2026, 3, 5)), text);
        QCOMPARE(vcl::StrToDate(text), QDate(2026, 3, 5));
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    }

    void yearIsWidenedToFourDigits_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("widened");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no year") << "dd/MM"
                                 << "dd/MM";
        QTest::newRow("two digits at the end") << "dd/MM/yy"
                                               << "dd/MM/yyyy";
        QTest::newRow("two digits at the start") << "yy-MM-dd"
                                                 << "yyyy-MM-dd";
        QTest::newRow("four digits kept") << "dd.MM.yyyy"
                                          << "dd.MM.yyyy";
        QTest::newRow("one and three digits") << "y/M/d yyy"
                                              << "yyyy/M/d yyyy";
        QTest::newRow("alone") << "y"
                               << "yyyy";
        QTest::newRow("beside other letters") << "ddyyMM"
                                              << "ddyyyyMM";
        QTest::newRow("other scripts") << QStringLiteral("yy年M月d日") << QStringLiteral("yyyy年M月d日");
    }
    void yearIsWidenedToFourDigits()
    {
        QFETCH(QString, format);
        QTEST(vcl::WidenYear(format), "widened");
    }
};

QTEST_MAIN(tst_Data)
#include "tst_data.moc"
