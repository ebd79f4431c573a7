// Schema DDL. Column types keep to what all three engines accept with the same meaning; only
// SQLite's table storage differs by engine.

#include "db/schema.h"

#include "db/sql.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <array>

namespace db {

namespace {

struct TableDefinition final {
    QStringView name;
    QStringView body;
};

// DEFAULT precedes NOT NULL because Firebird accepts no other order.
constexpr std::array kTables{
    TableDefinition{u"EMPRESA", u"CDEMPRESA VARCHAR(2) NOT NULL,"
                                u" NMEMPRESA VARCHAR(40) NOT NULL,"
                                // Last month-end through which depreciation has been posted; NULL: never.
                                u" DTCALCDEPREC DATE,"
                                u" CONSTRAINT PK_EMPRESA PRIMARY KEY (CDEMPRESA)"},
    TableDefinition{u"INDICE", u"CDINDICE VARCHAR(6) NOT NULL,"
                               // '1' one value per calendar day, '2' one per month dated on the 1st.
                               u" CDTPINDICE CHAR(1) NOT NULL,"
                               // How VRINDICE is expressed: '1' a percentage variation, '2' a value
                               // (a quotation or index number) that amounts can be converted by.
                               u" IDPERVALOR CHAR(1) NOT NULL,"
                               u" SGINDICE VARCHAR(5) NOT NULL,"
                               u" NMINDICE VARCHAR(40) NOT NULL,"
                               u" CONSTRAINT PK_INDICE PRIMARY KEY (CDINDICE),"
                               u" CONSTRAINT CK_INDICE_TIPO CHECK (CDTPINDICE IN ('1', '2')),"
                               u" CONSTRAINT CK_INDICE_PERVALOR CHECK (IDPERVALOR IN ('1', '2'))"},
    TableDefinition{u"MOVINDICE",
                    // Type and expression repeated from INDICE, as the readers expect them here.
                    u"CDTPINDICE CHAR(1) NOT NULL,"
                    u" IDPERVALOR CHAR(1) NOT NULL,"
                    u" CDINDICE VARCHAR(6) NOT NULL,"
                    u" DTREFIND DATE NOT NULL,"
                    u" VRINDICE DOUBLE PRECISION NOT NULL,"
                    u" CONSTRAINT PK_MOVINDICE PRIMARY KEY (CDINDICE, DTREFIND),"
                    u" CONSTRAINT FK_MOVINDICE_INDICE FOREIGN KEY (CDINDICE) REFERENCES INDICE (CDINDICE)"},
    TableDefinition{u"GRUPOBEM",
                    u"CDEMPRESA VARCHAR(2) NOT NULL,"
                    u" CDGRUPOBEM VARCHAR(6) NOT NULL,"
                    u" NMGRUPOBEM VARCHAR(50) NOT NULL,"
                    u" PCDEPRECANUAL NUMERIC(7,4) DEFAULT 0 NOT NULL," // percent a year
                    u" CONSTRAINT PK_GRUPOBEM PRIMARY KEY (CDEMPRESA, CDGRUPOBEM),"
                    u" CONSTRAINT FK_GRUPOBEM_EMPRESA FOREIGN KEY (CDEMPRESA) REFERENCES EMPRESA (CDEMPRESA)"},
    TableDefinition{u"FILIAL", u"CDEMPRESA VARCHAR(2) NOT NULL,"
                               u" CDFILIAL VARCHAR(8) NOT NULL,"
                               u" NMFILIAL VARCHAR(30) NOT NULL,"
                               u" CONSTRAINT PK_FILIAL PRIMARY KEY (CDEMPRESA, CDFILIAL),"
                               u" CONSTRAINT FK_FILIAL_EMPRESA FOREIGN KEY (CDEMPRESA) REFERENCES EMPRESA (CDEMPRESA)"},
    TableDefinition{u"CENTCUST", // cost centres are shared by all companies
                    u"CDCENTCUST VARCHAR(4) NOT NULL,"
                    u" NMCENTCUST VARCHAR(40) NOT NULL,"
                    u" CONSTRAINT PK_CENTCUST PRIMARY KEY (CDCENTCUST)"},
    // Why assets leave the books, shared by all companies: '1' sale, '2' scrap, '3' loss (theft,
    // accident), '4' donation.
    TableDefinition{u"MOTIVOBAIXA", u"CDMOTIVOBAIXA CHAR(1) NOT NULL,"
                                    u" NMMOTIVOBAIXA VARCHAR(30) NOT NULL,"
                                    u" CONSTRAINT PK_MOTIVOBAIXA PRIMARY KEY (CDMOTIVOBAIXA),"
                                    u" CONSTRAINT CK_MOTIVOBAIXA_CODIGO CHECK (CDMOTIVOBAIXA IN ('1', '2', '3', '4'))"},
    TableDefinition{u"BEMATIVO",
                    u"CDEMPRESA VARCHAR(2) NOT NULL,"
                    u" CDPATRIBEMATIVO VARCHAR(10) NOT NULL,"
                    u" NMBEMATIVO VARCHAR(50) NOT NULL,"
                    u" CDGRUPOBEM VARCHAR(6) NOT NULL,"
                    u" CDFILIAL VARCHAR(8) NOT NULL,"
                    u" CDCENTCUST VARCHAR(4) NOT NULL,"
                    u" DTAQUISICAO DATE NOT NULL,"
                    u" VRAQUISICAO NUMERIC(15,2) NOT NULL,"
                    u" VRRESIDUAL NUMERIC(15,2) DEFAULT 0 NOT NULL,"
                    u" PCDEPRECANUAL NUMERIC(7,4)," // the asset's own rate; NULL: its group's
                    u" CONSTRAINT PK_BEMATIVO PRIMARY KEY (CDEMPRESA, CDPATRIBEMATIVO),"
                    u" CONSTRAINT FK_BEMATIVO_GRUPOBEM FOREIGN KEY (CDEMPRESA, CDGRUPOBEM)"
                    u" REFERENCES GRUPOBEM (CDEMPRESA, CDGRUPOBEM),"
                    u" CONSTRAINT FK_BEMATIVO_FILIAL FOREIGN KEY (CDEMPRESA, CDFILIAL) REFERENCES FILIAL (CDEMPRESA, "
                    u"CDFILIAL),"
                    u" CONSTRAINT FK_BEMATIVO_CENTCUST FOREIGN KEY (CDCENTCUST) REFERENCES CENTCUST (CDCENTCUST)"},
    TableDefinition{u"MOVDEPRECIACAO",
                    u"CDEMPRESA VARCHAR(2) NOT NULL,"
                    u" CDPATRIBEMATIVO VARCHAR(10) NOT NULL,"
                    u" DTREFERENCIA DATE NOT NULL," // the month's last day
                    u" VRDEPRECIACAO NUMERIC(15,2) NOT NULL,"
                    u" CONSTRAINT PK_MOVDEPRECIACAO PRIMARY KEY (CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA),"
                    u" CONSTRAINT FK_MOVDEPREC_BEMATIVO FOREIGN KEY (CDEMPRESA, CDPATRIBEMATIVO)"
                    u" REFERENCES BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO)"},
    // A full write-off: at most one per asset. Depreciation runs through the month of DTBAIXA and
    // stops (db/depreciation.h).
    TableDefinition{u"BAIXABEM",
                    u"CDEMPRESA VARCHAR(2) NOT NULL,"
                    u" CDPATRIBEMATIVO VARCHAR(10) NOT NULL,"
                    u" DTBAIXA DATE NOT NULL,"
                    u" CDMOTIVOBAIXA CHAR(1) NOT NULL,"
                    u" VRVENDA NUMERIC(15,2) DEFAULT 0 NOT NULL," // received for a sale; 0 otherwise
                    u" CONSTRAINT PK_BAIXABEM PRIMARY KEY (CDEMPRESA, CDPATRIBEMATIVO),"
                    u" CONSTRAINT FK_BAIXABEM_BEMATIVO FOREIGN KEY (CDEMPRESA, CDPATRIBEMATIVO)"
                    u" REFERENCES BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO),"
                    u" CONSTRAINT FK_BAIXABEM_MOTIVO FOREIGN KEY (CDMOTIVOBAIXA)"
                    u" REFERENCES MOTIVOBAIXA (CDMOTIVOBAIXA),"
                    u" CONSTRAINT CK_BAIXABEM_VENDA CHECK (VRVENDA >= 0"
                    u" AND (CDMOTIVOBAIXA = '1' OR VRVENDA = 0))"},
};

// Each lookup's index holds its filter, its order and every column it selects, so the engine
// reads the index alone, already in order. SQLite keeps each table inside its primary key's b-tree
// (WITHOUT ROWID), so there an index that only repeats the key plus other columns of the same row
// adds nothing and is left out. Firebird 3 visits the rows anyway, and walks an index in the order
// of a query only when the index starts with the ordered column (see IX_BEMATIVO_NOME_ORDEM).
constexpr std::array kIndexes{
    // SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA
    SecondaryIndex{u"IX_EMPRESA_LOOKUP", u"EMPRESA", u"CDEMPRESA, NMEMPRESA", kOnServers},
    // SELECT CDGRUPOBEM, NMGRUPOBEM FROM GRUPOBEM WHERE CDEMPRESA = ? ORDER BY CDGRUPOBEM
    SecondaryIndex{u"IX_GRUPOBEM_LOOKUP", u"GRUPOBEM", u"CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM", kOnServers},
    // SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDEMPRESA = ? ORDER BY CDFILIAL
    SecondaryIndex{u"IX_FILIAL_LOOKUP", u"FILIAL", u"CDEMPRESA, CDFILIAL, NMFILIAL", kOnServers},
    // SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST ORDER BY CDCENTCUST
    SecondaryIndex{u"IX_CENTCUST_LOOKUP", u"CENTCUST", u"CDCENTCUST, NMCENTCUST", kOnServers},
    // SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY NMBEMATIVO:
    // the big one, up to millions of rows read in name order.
    SecondaryIndex{u"IX_BEMATIVO_NOME", u"BEMATIVO", u"CDEMPRESA, NMBEMATIVO, CDPATRIBEMATIVO"},
    // The same on Firebird 3, which sorts a company's rows before it hands over the first unless an
    // index starts with the name: with this one it walks the names and skips other companies' rows
    // (first rows of 600,000 in about 50 ms instead of 2 s; reading them all takes about twice as
    // long, since the rows are then visited in name order).
    SecondaryIndex{u"IX_BEMATIVO_NOME_ORDEM", u"BEMATIVO", u"NMBEMATIVO", kOnFirebird},
    // PostgreSQL finds the rows whose upper-cased code or name holds a text's trigrams (the lists'
    // search, see SearchTexts) by this index instead of testing every row of the company; the
    // expressions are those the search's condition compares.
    SecondaryIndex{u"IX_BEMATIVO_BUSCA", u"BEMATIVO",
                   u"UPPER(CAST(CDPATRIBEMATIVO AS TEXT)) gin_trgm_ops, UPPER(CAST(NMBEMATIVO AS TEXT)) gin_trgm_ops",
                   kOnPostgreSql, u"GIN"},
    // Index choice: only IDPERVALOR = '2' is a plain filter; short name and type may be wildcards.
    SecondaryIndex{u"IX_INDICE_LOOKUP", u"INDICE", u"IDPERVALOR, SGINDICE, CDTPINDICE, CDINDICE, NMINDICE"},
    // Index values read by index and date.
    SecondaryIndex{u"IX_MOVINDICE_VALOR", u"MOVINDICE", u"CDINDICE, DTREFIND, VRINDICE", kOnServers},
    // Reports over a company's entries in a date range, joined to BEMATIVO by asset code. Per-asset
    // ranges are served by the primary key already.
    SecondaryIndex{u"IX_MOVDEPREC_DATA", u"MOVDEPRECIACAO", u"CDEMPRESA, DTREFERENCIA, CDPATRIBEMATIVO, VRDEPRECIACAO"},
    // The disposals of a company in a date range (the gains and losses report). The reports that
    // look up one asset's disposal use the primary key.
    SecondaryIndex{u"IX_BAIXABEM_DATA", u"BAIXABEM", u"CDEMPRESA, DTBAIXA, CDPATRIBEMATIVO"},
};

// Firebird's work table for the reports' code lists: every session sees and writes its own rows
// only, which go when the session ends. The key is as wide as the report engine accepts.
constexpr QStringView kFirebirdListTable = u"LISTACHAVE";
constexpr QStringView kFirebirdListTableDdl =
    u"CREATE GLOBAL TEMPORARY TABLE LISTACHAVE (NRLISTA INTEGER NOT NULL, CDCHAVE VARCHAR(40) NOT NULL)"
    u" ON COMMIT PRESERVE ROWS";
constexpr QStringView kFirebirdListIndexDdl = u"CREATE INDEX IX_LISTACHAVE ON LISTACHAVE (NRLISTA, CDCHAVE)";

// The servers' search texts of the assets (see SearchTexts). No key: a code and a word of its name
// may give the same text twice.
constexpr SearchTexts kAssetTexts{u"BEMATIVOBUSCA", u"DSBUSCA",   u"CDPATRIBEMATIVO",
                                  u"NMBEMATIVO",    u"CDEMPRESA", u"DSINICIO"};
constexpr QStringView kAssetTextsDdl =
    u"CREATE TABLE BEMATIVOBUSCA (CDEMPRESA VARCHAR(2) NOT NULL, CDPATRIBEMATIVO VARCHAR(10) NOT NULL,"
    u" DSBUSCA VARCHAR(50) NOT NULL, NMBEMATIVO VARCHAR(50) NOT NULL,"
    u" DSINICIO1 VARCHAR(1), DSINICIO2 VARCHAR(2), DSINICIO3 VARCHAR(3))";
// The search looks texts up by their start, and walks a start's rows in name order; the trigger
// finds an asset's texts by its key.
constexpr std::array<QStringView, 5> kAssetTextsIndexDdl{
    u"CREATE INDEX IX_BEMATIVOBUSCA_TEXTO ON BEMATIVOBUSCA (DSBUSCA)",
    u"CREATE INDEX IX_BEMATIVOBUSCA_BEM ON BEMATIVOBUSCA (CDEMPRESA, CDPATRIBEMATIVO)",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO1 ON BEMATIVOBUSCA (DSINICIO1, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO2 ON BEMATIVOBUSCA (DSINICIO2, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO3 ON BEMATIVOBUSCA (DSINICIO3, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)",
};
// PostgreSQL's: the texts compared byte by byte (their starts are looked up as a range of the C
// collation, which bound values can give, where LIKE needs a constant to use an index), and each
// start's index holding only the texts that carry the start (most carry none).
constexpr std::array<QStringView, 5> kAssetTextsIndexDdlPostgreSql{
    u"CREATE INDEX IX_BEMATIVOBUSCA_TEXTO ON BEMATIVOBUSCA (DSBUSCA COLLATE \"C\")",
    u"CREATE INDEX IX_BEMATIVOBUSCA_BEM ON BEMATIVOBUSCA (CDEMPRESA, CDPATRIBEMATIVO)",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO1 ON BEMATIVOBUSCA (DSINICIO1, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)"
    u" WHERE DSINICIO1 IS NOT NULL",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO2 ON BEMATIVOBUSCA (DSINICIO2, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)"
    u" WHERE DSINICIO2 IS NOT NULL",
    u"CREATE INDEX IX_BEMATIVOBUSCA_INICIO3 ON BEMATIVOBUSCA (DSINICIO3, NMBEMATIVO, CDPATRIBEMATIVO, CDEMPRESA)"
    u" WHERE DSINICIO3 IS NOT NULL",
};
// PostgreSQL: the texts of one asset, from its code and name, as Firebird's trigger writes them
// (below): the code, the name, and the rest of the name after each blank, hyphen, slash and
// opening parenthesis, upper-cased; each start of one to three characters on the first of the
// asset's texts that has it (the code first, then in the name's order).
constexpr QStringView kAssetTextsFunction =
    u"CREATE FUNCTION BEMATIVOBUSCA_TEXTOS(C VARCHAR, NM VARCHAR)"
    u" RETURNS TABLE (DSBUSCA VARCHAR, DSINICIO1 VARCHAR, DSINICIO2 VARCHAR, DSINICIO3 VARCHAR)"
    u" LANGUAGE SQL IMMUTABLE PARALLEL SAFE AS $$"
    u" SELECT T.X,"
    u"  CASE WHEN LENGTH(T.X) >= 1 AND ROW_NUMBER() OVER (PARTITION BY LEFT(T.X, 1) ORDER BY T.I) = 1"
    u"   THEN LEFT(T.X, 1) END,"
    u"  CASE WHEN LENGTH(T.X) >= 2 AND ROW_NUMBER() OVER (PARTITION BY LEFT(T.X, 2) ORDER BY T.I) = 1"
    u"   THEN LEFT(T.X, 2) END,"
    u"  CASE WHEN LENGTH(T.X) >= 3 AND ROW_NUMBER() OVER (PARTITION BY LEFT(T.X, 3) ORDER BY T.I) = 1"
    u"   THEN LEFT(T.X, 3) END"
    u" FROM (SELECT UPPER(C) AS X, 0 AS I"
    u"  UNION ALL SELECT SUBSTRING(UPPER(NM) FROM I), I FROM GENERATE_SERIES(1, LENGTH(NM)) AS I"
    u"  WHERE I = 1 OR SUBSTRING(UPPER(NM) FROM I - 1 FOR 1) IN (' ', '-', '/', '(')) T $$";
constexpr QStringView kAssetTextsFillPostgreSql =
    u"INSERT INTO BEMATIVOBUSCA (CDEMPRESA, CDPATRIBEMATIVO, DSBUSCA, NMBEMATIVO, DSINICIO1, DSINICIO2, DSINICIO3)"
    u" SELECT B.CDEMPRESA, B.CDPATRIBEMATIVO, T.DSBUSCA, B.NMBEMATIVO, T.DSINICIO1, T.DSINICIO2, T.DSINICIO3"
    u" FROM BEMATIVO B CROSS JOIN LATERAL BEMATIVOBUSCA_TEXTOS(B.CDPATRIBEMATIVO, B.NMBEMATIVO) T";
constexpr QStringView kAssetTextsTriggerFunctionPostgreSql =
    u"CREATE FUNCTION TG_BEMATIVO_BUSCA() RETURNS TRIGGER LANGUAGE PLPGSQL AS $$ BEGIN"
    u" IF TG_OP = 'UPDATE' AND NEW.CDEMPRESA = OLD.CDEMPRESA AND NEW.CDPATRIBEMATIVO = OLD.CDPATRIBEMATIVO"
    u"  AND NEW.NMBEMATIVO = OLD.NMBEMATIVO THEN RETURN NULL; END IF;"
    u" IF TG_OP <> 'INSERT' THEN DELETE FROM BEMATIVOBUSCA"
    u"  WHERE CDEMPRESA = OLD.CDEMPRESA AND CDPATRIBEMATIVO = OLD.CDPATRIBEMATIVO; END IF;"
    u" IF TG_OP <> 'DELETE' THEN"
    u"  INSERT INTO BEMATIVOBUSCA (CDEMPRESA, CDPATRIBEMATIVO, DSBUSCA, NMBEMATIVO, DSINICIO1, DSINICIO2, DSINICIO3)"
    u"  SELECT NEW.CDEMPRESA, NEW.CDPATRIBEMATIVO, T.DSBUSCA, NEW.NMBEMATIVO, T.DSINICIO1, T.DSINICIO2, T.DSINICIO3"
    u"  FROM BEMATIVOBUSCA_TEXTOS(NEW.CDPATRIBEMATIVO, NEW.NMBEMATIVO) T; END IF;"
    u" RETURN NULL; END $$";
constexpr QStringView kAssetTextsTriggerPostgreSql =
    u"CREATE TRIGGER TG_BEMATIVO_BUSCA AFTER INSERT OR UPDATE OR DELETE ON BEMATIVO"
    u" FOR EACH ROW EXECUTE FUNCTION TG_BEMATIVO_BUSCA()";
constexpr QStringView kAssetTextsFunctionsDropPostgreSql =
    u"DROP FUNCTION IF EXISTS TG_BEMATIVO_BUSCA(), BEMATIVOBUSCA_TEXTOS(VARCHAR, VARCHAR)";
// PSQL: the variables that kAssetTextsInsert uses, and the inserts of one asset's texts, its
// company, code and name in E, C and NM: the code (I = 0), the name (I = 1), and the rest of the
// name after each blank, hyphen, slash and opening parenthesis (I past it), all upper-cased as the
// search's condition does. S1 to S3 hold the starts of the asset's texts so far, each L characters
// wide: a start already there (at a position 1 + a multiple of L) is not written again.
constexpr QStringView kAssetTextsVariables =
    u"DECLARE E VARCHAR(2); DECLARE C VARCHAR(10); DECLARE NM VARCHAR(50);"
    u" DECLARE U VARCHAR(50); DECLARE T VARCHAR(50); DECLARE I INTEGER; DECLARE N INTEGER;"
    u" DECLARE L INTEGER; DECLARE J INTEGER; DECLARE P VARCHAR(3); DECLARE S VARCHAR(200);"
    u" DECLARE S1 VARCHAR(200); DECLARE S2 VARCHAR(200); DECLARE S3 VARCHAR(200);"
    u" DECLARE P1 VARCHAR(1); DECLARE P2 VARCHAR(2); DECLARE P3 VARCHAR(3);";
constexpr QStringView kAssetTextsInsert =
    u" U = UPPER(NM); N = CHAR_LENGTH(U); I = 0; S1 = ''; S2 = ''; S3 = '';"
    u" WHILE (I <= N) DO BEGIN"
    u"  T = NULL;"
    u"  IF (I = 0) THEN T = UPPER(C);"
    u"  ELSE IF (I = 1) THEN T = U;"
    u"  ELSE IF (SUBSTRING(U FROM I - 1 FOR 1) IN (' ', '-', '/', '(')) THEN T = SUBSTRING(U FROM I);"
    u"  IF (T IS NOT NULL) THEN BEGIN"
    u"   P1 = NULL; P2 = NULL; P3 = NULL; L = 1;"
    u"   WHILE (L <= 3) DO BEGIN"
    u"    P = NULL;"
    u"    IF (CHAR_LENGTH(T) >= L) THEN BEGIN"
    u"     P = SUBSTRING(T FROM 1 FOR L);"
    u"     S = CASE L WHEN 1 THEN S1 WHEN 2 THEN S2 ELSE S3 END;"
    u"     J = POSITION(P IN S);"
    u"     WHILE (J > 0 AND MOD(J - 1, L) <> 0) DO J = POSITION(P, S, J + 1);"
    u"     IF (J > 0) THEN P = NULL;"
    u"     ELSE IF (L = 1) THEN S1 = S1 || P;"
    u"     ELSE IF (L = 2) THEN S2 = S2 || P;"
    u"     ELSE S3 = S3 || P;"
    u"    END"
    u"    IF (L = 1) THEN P1 = P; ELSE IF (L = 2) THEN P2 = P; ELSE P3 = P;"
    u"    L = L + 1;"
    u"   END"
    u"   INSERT INTO BEMATIVOBUSCA (CDEMPRESA, CDPATRIBEMATIVO, DSBUSCA, NMBEMATIVO, DSINICIO1, DSINICIO2, DSINICIO3)"
    u"    VALUES (:E, :C, :T, :NM, :P1, :P2, :P3);"
    u"  END"
    u"  I = I + 1;"
    u" END";

QString assetTextsTrigger()
{
    return QStringLiteral(
               "CREATE TRIGGER TG_BEMATIVO_BUSCA FOR BEMATIVO ACTIVE AFTER INSERT OR UPDATE OR DELETE"
               " POSITION 0 AS %1 BEGIN"
               " IF (UPDATING AND NEW.CDEMPRESA = OLD.CDEMPRESA AND NEW.CDPATRIBEMATIVO = OLD.CDPATRIBEMATIVO"
               " AND NEW.NMBEMATIVO = OLD.NMBEMATIVO) THEN EXIT;"
               " IF (NOT INSERTING) THEN DELETE FROM BEMATIVOBUSCA"
               " WHERE CDEMPRESA = OLD.CDEMPRESA AND CDPATRIBEMATIVO = OLD.CDPATRIBEMATIVO;"
               " IF (NOT DELETING) THEN BEGIN"
               " E = NEW.CDEMPRESA; C = NEW.CDPATRIBEMATIVO; NM = NEW.NMBEMATIVO; %2"
               " END END")
        .arg(kAssetTextsVariables, kAssetTextsInsert);
}

// The texts of the assets already there, as the trigger writes them.
QString assetTextsFill()
{
    return QStringLiteral(
               "EXECUTE BLOCK AS %1 BEGIN"
               " FOR SELECT CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO INTO E, C, NM DO BEGIN %2 END"
               " END")
        .arg(kAssetTextsVariables, kAssetTextsInsert);
}

} // namespace

const SearchTexts* searchTextsFor(Engine engine, QStringView codeColumn, QStringView nameColumn)
{
    if (engine != Engine::Sqlite && codeColumn.compare(kAssetTexts.keyColumn, Qt::CaseInsensitive) == 0 &&
        nameColumn.compare(kAssetTexts.nameColumn, Qt::CaseInsensitive) == 0)
        return &kAssetTexts;
    return nullptr;
}

QStringList supportTableNames(Engine engine)
{
    if (engine == Engine::Firebird)
        return {kFirebirdListTable.toString(), kAssetTexts.table.toString()};
    if (engine == Engine::PostgreSql)
        return {kAssetTexts.table.toString()};
    return {};
}

Engine engineOf(const QSqlDatabase& database)
{
    const QString driver = database.driverName();
    if (driver == u"QSQLITE")
        return Engine::Sqlite;
    if (driver == u"QPSQL")
        return Engine::PostgreSql;
    if (driver == u"QIBASE")
        return Engine::Firebird;
    throw DatabaseError(QStringLiteral("unsupported database driver \"%1\"").arg(driver));
}

QStringList tableNames()
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(kTables.size()));
    for (const TableDefinition& table : kTables)
        names.append(table.name.toString());
    return names;
}

std::span<const SecondaryIndex> secondaryIndexes()
{
    return kIndexes;
}

void createTables(const QSqlDatabase& database)
{
    const Engine engine = engineOf(database);
    QSqlQuery query(database);
    for (const TableDefinition& table : kTables) {
        QString sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, table.body);
        // Clustered on the primary key: lookups by key read the row in place, and the big
        // entry tables are stored once instead of as table plus key index.
        if (engine == Engine::Sqlite)
            sql += QStringLiteral(" WITHOUT ROWID");
        exec(query, sql);
    }
    if (engine == Engine::Firebird) {
        exec(query, kFirebirdListTableDdl.toString());
        exec(query, kFirebirdListIndexDdl.toString());
    }
    if (engine != Engine::Sqlite)
        exec(query, kAssetTextsDdl.toString());
}

void createIndexes(const QSqlDatabase& database)
{
    const Engine engine = engineOf(database);
    QSqlQuery query(database);
    // The operator class of the trigram index; trusted, so the database's owner may create it.
    if (engine == Engine::PostgreSql)
        exec(query, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
    for (const SecondaryIndex& index : kIndexes) {
        if (!index.madeOn(engine))
            continue;
        const QString method = index.method.isEmpty() ? QString() : QStringLiteral(" USING %1").arg(index.method);
        exec(query, QStringLiteral("CREATE INDEX %1 ON %2%3 (%4)").arg(index.name, index.table, method, index.columns));
    }
    if (engine == Engine::Firebird) {
        exec(query, assetTextsFill());
        exec(query, assetTextsTrigger());
        for (const QStringView ddl : kAssetTextsIndexDdl)
            exec(query, ddl.toString());
    } else if (engine == Engine::PostgreSql) {
        exec(query, kAssetTextsFunction.toString());
        exec(query, kAssetTextsFillPostgreSql.toString());
        exec(query, kAssetTextsTriggerFunctionPostgreSql.toString());
        exec(query, kAssetTextsTriggerPostgreSql.toString());
        for (const QStringView ddl : kAssetTextsIndexDdlPostgreSql)
            exec(query, ddl.toString());
    }
}

void createSchema(const QSqlDatabase& database)
{
    createTables(database);
    createIndexes(database);
}

void updateStatistics(const QSqlDatabase& database)
{
    const Engine engine = engineOf(database);
    QSqlQuery query(database);
    if (engine == Engine::PostgreSql) {
        // VACUUM also marks the pages whose rows every session sees, so that an index-only scan
        // need not visit the rows: the search's walk of the texts' starts reads the table's rows
        // until the server's own vacuum gets there (first rows of "t" over a million assets: 97 ms
        // instead of 8 ms).
        QStringList tables;
        for (const TableDefinition& table : kTables)
            tables.append(table.name.toString());
        if (database.tables(QSql::Tables).contains(kAssetTexts.table.toString(), Qt::CaseInsensitive))
            tables.append(kAssetTexts.table.toString());
        for (const QString& table : tables)
            exec(query, QStringLiteral("VACUUM ANALYZE %1").arg(table));
    } else if (engine == Engine::Firebird) {
        // Every index of the schema's tables: the keys' indexes are named by the server.
        QStringList indexes;
        prepare(query, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME = ?"));
        for (const QString& table : tableNames() + QStringList{kAssetTexts.table.toString()}) {
            query.bindValue(0, table);
            exec(query);
            while (query.next())
                indexes.append(query.value(0).toString());
        }
        static const QRegularExpression identifier(QStringLiteral("^[A-Z_][A-Z0-9_$]{0,62}$"));
        for (const QString& index : indexes) {
            if (!identifier.match(index).hasMatch())
                throw DatabaseError(QStringLiteral("unexpected index name \"%1\"").arg(index));
            exec(query, QStringLiteral("SET STATISTICS INDEX %1").arg(index));
        }
    }
}

QStringList existingTables(const QSqlDatabase& database)
{
    // PostgreSQL reports folded lowercase names, Firebird uppercase ones.
    const QStringList present = database.tables(QSql::Tables);
    QStringList found;
    for (const TableDefinition& table : kTables) {
        const QString name = table.name.toString();
        if (present.contains(name, Qt::CaseInsensitive))
            found.append(name);
    }
    return found;
}

void dropTables(const QSqlDatabase& database)
{
    const QStringList present = existingTables(database);
    QSqlQuery query(database);
    if (engineOf(database) == Engine::Firebird &&
        database.tables(QSql::Tables).contains(kFirebirdListTable.toString(), Qt::CaseInsensitive))
        exec(query, QStringLiteral("DROP TABLE %1").arg(kFirebirdListTable));
    for (auto table = kTables.rbegin(); table != kTables.rend(); ++table) {
        // Names come from the schema's own list; identifiers cannot be bound.
        if (present.contains(table->name.toString()))
            exec(query, QStringLiteral("DROP TABLE %1").arg(table->name));
    }
    // After BEMATIVO, whose trigger writes it; on PostgreSQL the trigger's functions then.
    const Engine engine = engineOf(database);
    if (engine != Engine::Sqlite &&
        database.tables(QSql::Tables).contains(kAssetTexts.table.toString(), Qt::CaseInsensitive))
        exec(query, QStringLiteral("DROP TABLE %1").arg(kAssetTexts.table));
    if (engine == Engine::PostgreSql)
        exec(query, kAssetTextsFunctionsDropPostgreSql.toString());
}

void grantRead(const QSqlDatabase& database, const QString& user)
{
    if (engineOf(database) == Engine::Sqlite)
        throw DatabaseError(QStringLiteral("SQLite has no users to grant reading to"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!identifier.match(user).hasMatch())
        throw DatabaseError(QStringLiteral("\"%1\" is not a plain user name (letters, digits, underscores)").arg(user));
    QSqlQuery query(database);
    for (const TableDefinition& table : kTables)
        exec(query, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(table.name, user));
    if (engineOf(database) == Engine::Firebird)
        exec(query, QStringLiteral("GRANT SELECT, INSERT, DELETE ON %1 TO %2").arg(kFirebirdListTable, user));
    exec(query, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(kAssetTexts.table, user));
}

} // namespace db
