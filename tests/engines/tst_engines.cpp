// The company database on its three engines: SQLite always, PostgreSQL and Firebird when the
// environment names their servers (KVD_TEST_PG_ADMIN_URL and KVD_TEST_PG_URL, KVD_TEST_FB_ADMIN_URL
// and KVD_TEST_FB_URL, the password in KVD_DB_PASSWORD: what scripts/services.sh writes).
//
// For each engine the demo generator makes a fresh database: an SQLite file in a temporary
// directory; on PostgreSQL a database of its own, created through the owner's URL and dropped
// afterwards; on Firebird the schema recreated in the database the owner's URL names. Then the
// application's data module, connected through the reader's URL exactly as the application
// connects, runs the report screen's queries with the values the screen passes, and every engine
// must answer with the rows that plain reference queries find in the SQLite file.

#include "db/connection.h"
#include "db/schema.h"
#include "db/sql.h"
#include "host/comp/listsearch.h"
#include "host/comp/picklist.h"
#include "host/data/connection.h"
#include "host/data/dataset.h"
#include "host/data/errors.h"
#include "host/data/pgstream.h"
#include "host/report/body.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/regional.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace {

// Enough that company 01 has more assets than a view reads at first.
constexpr qint64 kAssets = 500;
const QStringList kGeneratorOptions{QStringLiteral("--assets"), QString::number(kAssets)};

const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgreSql = QStringLiteral("postgresql");
const QString kFirebird = QStringLiteral("firebird");
const QStringList kEngines{kSqlite, kPostgreSql, kFirebird};

// Every row the query has left to give, each column's value as the driver gives it.
QList<QVariantList> rowsOf(QSqlQuery& query)
{
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        rows.append(row);
    }
    return rows;
}

// One row per engine, its name the engine's, for a test that runs on each.
void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const QString& engine : kEngines)
        QTest::addRow("%s", qPrintable(engine)) << engine;
}

// ---- The screen's queries, line for line as its design has them ------------------------------

const QStringList kQryEmpresa{QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"), QStringLiteral("  FROM EMPRESA"),
                              QStringLiteral(" WHERE ((CDEMPRESA = :P_CDEMPRESA) OR (:P_TCDEMPRESA = 'T'))"),
                              QStringLiteral("ORDER BY CDEMPRESA ")};
const QStringList kAdqIndiceFin{QStringLiteral("SELECT"),
                                QStringLiteral(" CDINDICE, CDTPINDICE, IDPERVALOR, "),
                                QStringLiteral(" SGINDICE,  NMINDICE AS INDICE"),
                                QStringLiteral("FROM INDICE"),
                                QStringLiteral("WHERE ((SGINDICE =  :P_INDICE) OR (:P_TINDICE = 'T') )"),
                                QStringLiteral("AND ((CDTPINDICE = :P_TPINDICE) OR (:P_TPINDICE = 'T'))"),
                                QStringLiteral("AND (IDPERVALOR = '2') ")};
const QStringList kAdqIndFin{QStringLiteral("SELECT"),
                             QStringLiteral("  MV.CDTPINDICE, MV.IDPERVALOR, MV.CDINDICE, MV.DTREFIND , MV.VRINDICE,"),
                             QStringLiteral("  IND.SGINDICE"),
                             QStringLiteral("FROM"),
                             QStringLiteral("  MOVINDICE MV , INDICE IND"),
                             QStringLiteral("WHERE"),
                             QStringLiteral("  (MV.CDTPINDICE = '1') AND"),
                             QStringLiteral("  (MV.IDPERVALOR = '2') AND"),
                             QStringLiteral("  (MV.CDINDICE   = :P_CDINDICE) AND"),
                             QStringLiteral("  (MV.CDINDICE = IND.CDINDICE) AND"),
                             QStringLiteral("  (MV.DTREFIND = :P_DATAAQUIBEM)"),
                             QStringLiteral("ORDER BY"),
                             QStringLiteral("  MV.DTREFIND")};
const QStringList kAdqIndFinMes{
    QStringLiteral("SELECT"),
    QStringLiteral("  MV.CDTPINDICE, MV.IDPERVALOR, MV.CDINDICE, MV.DTREFIND , MV.VRINDICE,"),
    QStringLiteral("  IND.SGINDICE"),
    QStringLiteral("FROM"),
    QStringLiteral("  MOVINDICE MV, INDICE IND"),
    QStringLiteral("WHERE"),
    QStringLiteral("  (MV.CDTPINDICE = '2') AND"),
    QStringLiteral("  (MV.IDPERVALOR = '2') AND"),
    QStringLiteral("  (MV.CDINDICE   = :P_CDINDICE) AND"),
    QStringLiteral("  (MV.CDINDICE   =  IND.CDINDICE) AND"),
    QStringLiteral("  (MV.DTREFIND BETWEEN :P_DATAAQUIBEM1 AND :P_DATAAQUIBEM2)"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("  MV.DTREFIND")};
const QStringList kQryFilial{QStringLiteral("SELECT CDFILIAL, NMFILIAL"), QStringLiteral("  FROM FILIAL"),
                             QStringLiteral("  WHERE CDEMPRESA = :P_CDEMPRESA"), QStringLiteral(" ORDER BY CDFILIAL")};
const QStringList kQryCdPatr{QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO "), QStringLiteral("FROM  BEMATIVO"),
                             QStringLiteral("WHERE CDEMPRESA = :P_CDEMPRESA "), QStringLiteral("ORDER BY NMBEMATIVO")};
const QStringList kQryGrBem{QStringLiteral("SELECT CDGRUPOBEM, NMGRUPOBEM"), QStringLiteral("  FROM GRUPOBEM"),
                            QStringLiteral(" WHERE :P_CDEMPRESA = CDEMPRESA"), QStringLiteral(" ORDER BY CDGRUPOBEM")};
const QStringList kQryCentCust{QStringLiteral("SELECT CDCENTCUST, NMCENTCUST"), QStringLiteral("  FROM CENTCUST"),
                               QStringLiteral(" ORDER BY CDCENTCUST")};

// How a query's rows are compared with the reference's.
enum class Order {
    Exact,     // the whole row sequence
    FirstKey,  // the sequence of the first column; rows with the same first value in any order
    Unordered, // the SQL has no ORDER BY: the same rows in any order
};

struct ScreenQuery final {
    const char* name;
    const QStringList* sql;
    QVariantMap params; // name -> text, as the screen sets them
    QStringList columns;
    QString reference; // plain SQL over the SQLite file
    QVariantMap referenceValues;
    Order order;
    int rows; // what the demo catalogue holds (-1: depends on the generated assets, at least one)
    // Firebird compares VARCHAR values ignoring trailing blanks (PAD SPACE); the other engines
    // compare every character.
    bool trailingBlank = false;
};

QVariantMap texts(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QVariantMap map;
    for (const auto& [name, value] : values)
        map.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return map;
}

// Every query with each kind of value the screen passes it: the "" and "T" switches, a company
// code, a short name with and without a type, dates as text.
std::vector<ScreenQuery> screenQueryCases()
{
    const QStringList indexColumns{"CDINDICE", "CDTPINDICE", "IDPERVALOR", "SGINDICE", "INDICE"};
    const QString indexReference = QStringLiteral(
        "SELECT CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE FROM INDICE WHERE IDPERVALOR = '2'");
    const QStringList valueColumns{"CDTPINDICE", "IDPERVALOR", "CDINDICE", "DTREFIND", "VRINDICE", "SGINDICE"};
    const QString valueReference =
        QStringLiteral("SELECT MV.CDTPINDICE, MV.IDPERVALOR, MV.CDINDICE, MV.DTREFIND, MV.VRINDICE, IND.SGINDICE"
                       " FROM MOVINDICE MV JOIN INDICE IND ON IND.CDINDICE = MV.CDINDICE"
                       " WHERE MV.CDINDICE = :C AND MV.CDTPINDICE = :T AND MV.DTREFIND BETWEEN :DE AND :ATE"
                       " ORDER BY MV.DTREFIND");
    const auto valueRange = [](const char* code, const char* type, const char* from, const char* to) {
        return texts({{"C", code}, {"T", type}, {"DE", from}, {"ATE", to}});
    };
    return {
        {"qryEmpresa all",
         &kQryEmpresa,
         texts({{"P_CDEMPRESA", ""}, {"P_TCDEMPRESA", "T"}}),
         {"CDEMPRESA", "NMEMPRESA"},
         QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA"),
         {},
         Order::Exact,
         2},
        {"qryEmpresa 01",
         &kQryEmpresa,
         texts({{"P_CDEMPRESA", "01"}, {"P_TCDEMPRESA", ""}}),
         {"CDEMPRESA", "NMEMPRESA"},
         QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"),
         {},
         Order::Exact,
         1},
        {"qryEmpresa unknown code",
         &kQryEmpresa,
         texts({{"P_CDEMPRESA", "99"}, {"P_TCDEMPRESA", ""}}),
         {"CDEMPRESA", "NMEMPRESA"},
         QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '99'"),
         {},
         Order::Exact,
         0},
        {"adqIndiceFin all",
         &kAdqIndiceFin,
         texts({{"P_INDICE", ""}, {"P_TINDICE", "T"}, {"P_TPINDICE", "T"}}),
         indexColumns,
         indexReference,
         {},
         Order::Unordered,
         3},
        {"adqIndiceFin short name, any type",
         &kAdqIndiceFin,
         texts({{"P_INDICE", "IPCA"}, {"P_TINDICE", ""}, {"P_TPINDICE", "T"}}),
         indexColumns,
         indexReference + QStringLiteral(" AND SGINDICE = 'IPCA'"),
         {},
         Order::Unordered,
         2},
        {"adqIndiceFin short name and type",
         &kAdqIndiceFin,
         texts({{"P_INDICE", "IPCA"}, {"P_TINDICE", ""}, {"P_TPINDICE", "2"}}),
         indexColumns,
         indexReference + QStringLiteral(" AND SGINDICE = 'IPCA' AND CDTPINDICE = '2'"),
         {},
         Order::Unordered,
         1},
        {"adqIndiceFin short name with a trailing blank",
         &kAdqIndiceFin,
         texts({{"P_INDICE", "IPCA "}, {"P_TINDICE", ""}, {"P_TPINDICE", "T"}}),
         indexColumns,
         indexReference + QStringLiteral(" AND SGINDICE = 'IPCA '"),
         {},
         Order::Unordered,
         0,
         true},
        {"adqIndiceFin short name of a percentage",
         &kAdqIndiceFin,
         texts({{"P_INDICE", "IGPM"}, {"P_TINDICE", ""}, {"P_TPINDICE", "T"}}),
         indexColumns,
         indexReference + QStringLiteral(" AND SGINDICE = 'IGPM'"),
         {},
         Order::Unordered,
         0},
        {"adqIndFin daily index", &kAdqIndFin, texts({{"P_CDINDICE", "001"}, {"P_DATAAQUIBEM", "2024-03-15"}}),
         valueColumns, valueReference, valueRange("001", "1", "2024-03-15", "2024-03-15"), Order::Exact, 1},
        {"adqIndFin monthly index", &kAdqIndFin, texts({{"P_CDINDICE", "002"}, {"P_DATAAQUIBEM", "2024-03-01"}}),
         valueColumns, valueReference, valueRange("002", "1", "2024-03-01", "2024-03-01"), Order::Exact, 0},
        {"adqIndFinMes half a year", &kAdqIndFinMes,
         texts({{"P_CDINDICE", "002"}, {"P_DATAAQUIBEM1", "2024-01-01"}, {"P_DATAAQUIBEM2", "2024-06-30"}}),
         valueColumns, valueReference, valueRange("002", "2", "2024-01-01", "2024-06-30"), Order::Exact, 6},
        {"adqIndFinMes daily index", &kAdqIndFinMes,
         texts({{"P_CDINDICE", "003"}, {"P_DATAAQUIBEM1", "2024-01-01"}, {"P_DATAAQUIBEM2", "2024-06-30"}}),
         valueColumns, valueReference, valueRange("003", "2", "2024-01-01", "2024-06-30"), Order::Exact, 0},
        {"qryFilial 01",
         &kQryFilial,
         texts({{"P_CDEMPRESA", "01"}}),
         {"CDFILIAL", "NMFILIAL"},
         QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDEMPRESA = '01' ORDER BY CDFILIAL"),
         {},
         Order::Exact,
         4},
        {"qryCdPatr 01",
         &kQryCdPatr,
         texts({{"P_CDEMPRESA", "01"}}),
         {"NMBEMATIVO", "CDPATRIBEMATIVO"},
         QStringLiteral("SELECT NMBEMATIVO, CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'"
                        " ORDER BY NMBEMATIVO, CDPATRIBEMATIVO"),
         {},
         Order::FirstKey,
         -1},
        {"qryCdPatr 02",
         &kQryCdPatr,
         texts({{"P_CDEMPRESA", "02"}}),
         {"NMBEMATIVO", "CDPATRIBEMATIVO"},
         QStringLiteral("SELECT NMBEMATIVO, CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '02'"
                        " ORDER BY NMBEMATIVO, CDPATRIBEMATIVO"),
         {},
         Order::FirstKey,
         -1},
        {"qryGrBem 02",
         &kQryGrBem,
         texts({{"P_CDEMPRESA", "02"}}),
         {"CDGRUPOBEM", "NMGRUPOBEM"},
         QStringLiteral("SELECT CDGRUPOBEM, NMGRUPOBEM FROM GRUPOBEM WHERE CDEMPRESA = '02' ORDER BY CDGRUPOBEM"),
         {},
         Order::Exact,
         7},
        {"qryCentCust",
         &kQryCentCust,
         {},
         {"CDCENTCUST", "NMCENTCUST"},
         QStringLiteral("SELECT CDCENTCUST, NMCENTCUST FROM CENTCUST ORDER BY CDCENTCUST"),
         {},
         Order::Exact,
         9},
    };
}

// ---- Values as text, the same for every engine ------------------------------------------------

// Dates come as QDate from the servers and as ISO text from SQLite; numbers as double, or as
// integers where SQLite stored a whole value.
QString cellText(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("<null>");
    switch (value.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

using Rows = QList<QStringList>;

// SQL_TEXT, Firebird's fixed-length CHAR, as its Qt driver reports the column type.
constexpr int kFirebirdCharType = 452;

// Rows as the driver gives them, except that Firebird's CHAR values lose the blanks its driver
// pads them with (to the column's length in bytes of the connection's UTF8).
Rows readRows(QSqlQuery& query)
{
    const bool firebird = query.driver() && query.driver()->dbmsType() == QSqlDriver::Interbase;
    const QSqlRecord record = query.record();
    std::vector<bool> padded;
    for (int i = 0; i < record.count(); ++i)
        padded.push_back(firebird && (record.field(i).typeID() & ~1) == kFirebirdCharType);
    Rows rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < record.count(); ++i) {
            QString text = cellText(query.value(i));
            if (padded[static_cast<std::size_t>(i)]) {
                while (text.endsWith(u' '))
                    text.chop(1);
            }
            row.append(text);
        }
        rows.append(row);
    }
    if (query.lastError().isValid())
        throw db::DatabaseError(QStringLiteral("reading rows: ") + query.lastError().text());
    return rows;
}

Rows referenceRows(const QString& file, const QString& sql, const QVariantMap& values)
{
    const db::SqliteConnection connection(file, db::SqliteOpenMode::ReadOnly);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    db::prepare(query, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    db::exec(query);
    return readRows(query);
}

// A screen query run as the screen runs it: its SQL, every parameter a string, values through
// ParamByName(...).SetAsString, rows read through the query's data set.
Rows screenRows(data::TdtmDBGeral& module, const QString& name, const QStringList& sql, const QVariantMap& params,
                const QStringList& columns)
{
    data::TADOIBQuery query(nullptr, name);
    query.ADOConnection = module.adcGeral;
    query.SetSQL(sql);
    for (int i = 0; i < query.Params().Count(); ++i)
        query.Params().Items(i).SetDataType(data::ftString);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.ParamByName(it.key()).SetAsString(it.value().toString());
    query.Open();
    Rows rows;
    data::TDataSet* set = query.Query();
    for (set->First(); !set->Eof(); set->Next()) {
        QStringList row;
        for (const QString& column : columns)
            row.append(cellText(set->ValueAt(set->RecNo(), column)));
        rows.append(row);
    }
    set->CheckFetchError();
    return rows;
}

QStringList joined(const Rows& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(row.join(QStringLiteral(" | ")));
    return lines;
}

// The rows as lines to compare, in the order that the query defines.
QStringList arranged(const Rows& rows, Order order)
{
    Rows sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    switch (order) {
    case Order::Exact:
        return joined(rows);
    case Order::FirstKey: {
        QStringList lines;
        for (const QStringList& row : rows)
            lines.append(row.value(0));
        return lines + QStringList{QStringLiteral("--")} + joined(sorted);
    }
    case Order::Unordered:
        return joined(sorted);
    }
    return {};
}

// ---- The generator ---------------------------------------------------------------------------

struct Run final {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runGenerator(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KVD_DEMODB_EXECUTABLE), arguments);
    Run run;
    if (!process.waitForFinished(240'000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = QStringLiteral("the generator did not finish: ") + process.errorString();
        process.kill();
        process.waitForFinished(5'000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The same URL with another database (a PostgreSQL name, a Firebird path).
// A TCP relay on 127.0.0.1, in a thread of its own, between the data module and a server: the
// network between them, which the test can fail by dropping every connection it carries. New
// connections are relayed again afterwards, as when the network is back. Set down, it is a
// server that is not running: it drops every connection and refuses new ones until set up.
class Relay final {
public:
    explicit Relay(quint16 target)
    {
        thread_.start();
        worker_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &worker_, [this, target] { worker_.listen(target); }, Qt::BlockingQueuedConnection);
    }
    ~Relay()
    {
        QMetaObject::invokeMethod(
            &worker_, [this] { worker_.stop(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return worker_.port; }
    // Aborts every relayed connection; returns how many there were.
    int dropAll()
    {
        int dropped = 0;
        QMetaObject::invokeMethod(
            &worker_, [this, &dropped] { dropped = worker_.dropAll(); }, Qt::BlockingQueuedConnection);
        return dropped;
    }
    // Down: every connection dropped and new ones refused; up: listening again on the same port.
    bool setDown(bool down)
    {
        bool done = false;
        QMetaObject::invokeMethod(
            &worker_, [this, down, &done] { done = worker_.setDown(down); }, Qt::BlockingQueuedConnection);
        return done;
    }

private:
    class Worker final : public QObject {
    public:
        void listen(quint16 target)
        {
            server_ = new QTcpServer(this);
            if (server_->listen(QHostAddress::LocalHost, 0))
                port = server_->serverPort();
            QObject::connect(server_, &QTcpServer::newConnection, this, [this, target] {
                while (QTcpSocket* in = server_->nextPendingConnection()) {
                    auto* out = new QTcpSocket(this);
                    out->connectToHost(QHostAddress::LocalHost, target);
                    if (!out->waitForConnected(5000)) {
                        in->abort();
                        out->deleteLater();
                        continue;
                    }
                    pairs_.append(std::make_pair(in, out));
                    const auto pipe = [](QTcpSocket* from, QTcpSocket* to) {
                        QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
                        QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
                    };
                    pipe(in, out);
                    pipe(out, in);
                }
            });
        }
        int dropAll()
        {
            const int count = int(pairs_.size());
            for (const auto& [in, out] : std::as_const(pairs_)) {
                in->abort();
                out->abort();
                in->deleteLater();
                out->deleteLater();
            }
            pairs_.clear();
            return count;
        }
        bool setDown(bool down)
        {
            if (!down)
                return server_->isListening() || server_->listen(QHostAddress::LocalHost, port);
            dropAll();
            server_->close();
            return !server_->isListening();
        }
        void stop()
        {
            dropAll();
            delete server_;
            server_ = nullptr;
        }
        quint16 port = 0;

    private:
        QTcpServer* server_ = nullptr;
        QList<std::pair<QTcpSocket*, QTcpSocket*>> pairs_;
    };

    QThread thread_;
    Worker worker_;
};

QString withDatabase(const QString& url, const QString& database)
{
    QUrl changed(url, QUrl::StrictMode);
    changed.setPath(u'/' + database);
    return changed.toString();
}

// Swaps KVD_DB_PASSWORD for the lifetime of the object.
class PasswordOverride final {
public:
    explicit PasswordOverride(const QByteArray& password) : saved_(qgetenv("KVD_DB_PASSWORD"))
    {
        qputenv("KVD_DB_PASSWORD", password);
    }
    ~PasswordOverride() { qputenv("KVD_DB_PASSWORD", saved_); }
    PasswordOverride(const PasswordOverride&) = delete;
    PasswordOverride& operator=(const PasswordOverride&) = delete;

private:
    QByteArray saved_;
};

// One engine's database, made once per run and used by every test of that engine.
struct Fixture final {
    QString readerUrl;
    QString adminUrl;       // servers: where the generator wrote (the owner's URL)
    QString droppedByOwner; // PostgreSQL: the database to drop at the end
    QString failure;        // why the database could not be made
};

QString skipMessage(const QString& engine)
{
    const QString prefix = engine == kPostgreSql ? QStringLiteral("KVD_TEST_PG") : QStringLiteral("KVD_TEST_FB");
    return QStringLiteral("%1 server not configured (%2_URL and %2_ADMIN_URL unset): start the test servers "
                          "with scripts/services.sh start, then source the file that scripts/services.sh env "
                          "names before running the tests")
        .arg(engine == kPostgreSql ? QStringLiteral("PostgreSQL") : QStringLiteral("Firebird"), prefix);
}

} // namespace

class TestEngines final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void generatorRefusesMisplacedOptions_data();
    void generatorRefusesMisplacedOptions();
    void tablesMatchReference_data();
    void tablesMatchReference();
    void screenQueries_data();
    void screenQueries();
    void writesAreRefused_data();
    void writesAreRefused();
    void connectionErrors_data();
    void connectionErrors();
    void generatorKeepsExistingTables_data();
    void generatorKeepsExistingTables();
    void lostSessionIsReopened_data();
    void lostSessionIsReopened();
    void postgresqlRowsStream_data();
    void postgresqlRowsStream();
    void reportTotalsAgree_data();
    void reportTotalsAgree();
    void serverNumericsReachTheReportExactly_data();
    void serverNumericsReachTheReportExactly();
    void sessionComesBackWithTheServer_data();
    void sessionComesBackWithTheServer();
    void listSearchFindsTheSameRows_data();
    void listSearchFindsTheSameRows();
    void listSearchFollowsTheAssets_data();
    void listSearchFollowsTheAssets();

private:
    // The engine's database, made on first use; skips when the engine is not configured and
    // fails when its database cannot be made.
    const Fixture* fixture(const QString& engine);
    Fixture makeSqlite();
    Fixture makePostgreSql();
    Fixture makeFirebird();
    // The data module connected as the engine's reader.
    data::TdtmDBGeral& readerOn(const Fixture& fixture);

    QTemporaryDir dir_;
    QString referenceFile_;
    std::map<QString, Fixture> fixtures_;
    std::unique_ptr<db::Connection> pgAdmin_;
    std::unique_ptr<data::TdtmDBGeral> module_;
    QString moduleUrl_;
};

void TestEngines::initTestCase()
{
    QVERIFY(dir_.isValid());
    referenceFile_ = dir_.filePath(QStringLiteral("referencia.sqlite"));
    const Run run = runGenerator(QStringList{QStringLiteral("--database"), referenceFile_} + kGeneratorOptions);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    module_ = std::make_unique<data::TdtmDBGeral>();
}

void TestEngines::cleanupTestCase()
{
    // Sessions go before the databases they read and before the application object.
    module_.reset();
    for (const auto& [engine, fixture] : fixtures_) {
        if (fixture.droppedByOwner.isEmpty() || !pgAdmin_)
            continue;
        QSqlQuery query(pgAdmin_->database());
        // A name this test made up; identifiers cannot be bound.
        if (!query.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(fixture.droppedByOwner)))
            qWarning("cannot drop %s: %s", qPrintable(fixture.droppedByOwner), qPrintable(query.lastError().text()));
    }
    pgAdmin_.reset();
}

const Fixture* TestEngines::fixture(const QString& engine)
{
    if (engine == kPostgreSql &&
        (qEnvironmentVariableIsEmpty("KVD_TEST_PG_URL") || qEnvironmentVariableIsEmpty("KVD_TEST_PG_ADMIN_URL")))
        return nullptr;
    if (engine == kFirebird &&
        (qEnvironmentVariableIsEmpty("KVD_TEST_FB_URL") || qEnvironmentVariableIsEmpty("KVD_TEST_FB_ADMIN_URL")))
        return nullptr;
    auto found = fixtures_.find(engine);
    if (found == fixtures_.end()) {
        Fixture made;
        try {
            made = engine == kSqlite ? makeSqlite() : engine == kPostgreSql ? makePostgreSql() : makeFirebird();
        } catch (const db::DatabaseError& error) {
            made.failure = error.message();
        }
        found = fixtures_.emplace(engine, made).first;
    }
    return &found->second;
}

Fixture TestEngines::makeSqlite()
{
    Fixture made;
    const QString file = dir_.filePath(QStringLiteral("empresa.sqlite"));
    const Run run =
        runGenerator(QStringList{QStringLiteral("--database"), QStringLiteral("sqlite:") + file} + kGeneratorOptions);
    if (run.exitCode != 0)
        made.failure = run.err;
    made.readerUrl = QStringLiteral("sqlite:") + file;
    return made;
}

// A database of this run's own, so that runs never meet; dropped in cleanupTestCase.
Fixture TestEngines::makePostgreSql()
{
    Fixture made;
    const QString adminUrl = qEnvironmentVariable("KVD_TEST_PG_ADMIN_URL");
    const QString readerUrl = qEnvironmentVariable("KVD_TEST_PG_URL");
    pgAdmin_ = std::make_unique<db::Connection>(db::DatabaseUrl::parse(adminUrl), db::passwordFromEnvironment());
    const QString name = QStringLiteral("kvd_teste_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    db::exec(pgAdmin_->database(), QStringLiteral("CREATE DATABASE %1").arg(name));
    made.droppedByOwner = name;
    made.adminUrl = withDatabase(adminUrl, name);
    made.readerUrl = withDatabase(readerUrl, name);
    const Run run = runGenerator(QStringList{QStringLiteral("--database"), made.adminUrl,
                                             QStringLiteral("--grant-read"), db::DatabaseUrl::parse(readerUrl).user} +
                                 kGeneratorOptions);
    if (run.exitCode != 0)
        made.failure = run.err;
    return made;
}

// The schema made again in the configured database: a Firebird server creates no database
// through a client library's SQL, and the database is this server's own.
Fixture TestEngines::makeFirebird()
{
    Fixture made;
    made.adminUrl = qEnvironmentVariable("KVD_TEST_FB_ADMIN_URL");
    made.readerUrl = qEnvironmentVariable("KVD_TEST_FB_URL");
    const Run run =
        runGenerator(QStringList{QStringLiteral("--database"), made.adminUrl, QStringLiteral("--recreate"),
                                 QStringLiteral("--grant-read"), db::DatabaseUrl::parse(made.readerUrl).user} +
                     kGeneratorOptions);
    if (run.exitCode != 0)
        made.failure = run.err;
    return made;
}

data::TdtmDBGeral& TestEngines::readerOn(const Fixture& fixture)
{
    if (moduleUrl_ != fixture.readerUrl || !module_->Connected()) {
        moduleUrl_.clear();
        module_->Connect(fixture.readerUrl);
        moduleUrl_ = fixture.readerUrl;
    }
    return *module_;
}

#define REQUIRE_READER(fixture, out)                                                                                   \
    data::TdtmDBGeral* out = nullptr;                                                                                  \
    try {                                                                                                              \
        out = &readerOn(*(fixture));                                                                                   \
    } catch (const data::EDatabaseError& error) {                                                                      \
        QFAIL(qPrintable(QStringLiteral("the reader cannot connect: ") + error.Message()));                            \
    }

#define REQUIRE_FIXTURE(engine, out)                                                                                   \
    const Fixture* out = fixture(engine);                                                                              \
    if (!(out))                                                                                                        \
        QSKIP(qPrintable(skipMessage(engine)));                                                                        \
    if (!(out)->failure.isEmpty())                                                                                     \
        QFAIL(qPrintable(QStringLiteral("the %1 database could not be made: %2").arg(engine, (out)->failure)));

// ---- The generator refuses what it cannot use ---------------------------------------------------

void TestEngines::generatorRefusesMisplacedOptions_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE: a file in the test's directory
    QTest::addColumn<QString>("message");
    QTest::newRow("--recreate on SQLite") << QStringList{"--database", "sqlite:FILE", "--recreate"} << "--force";
    QTest::newRow("--grant-read on SQLite")
        << QStringList{"--database", "FILE", "--grant-read", "kvd_leitor"} << "SQLite has no users";
    QTest::newRow("--force on a server") << QStringList{"--database", "postgresql://kvd@127.0.0.1:1/kvd", "--force"}
                                         << "--recreate";
    QTest::newRow("unknown scheme") << QStringList{"--database", "mysql://kvd@127.0.0.1/kvd"} << "unknown kind";
    QTest::newRow("password in the URL") << QStringList{"--database", "firebird://KVD:segredo@127.0.0.1/kvd"}
                                         << "KVD_DB_PASSWORD";
    QTest::newRow("one slash after the scheme")
        << QStringList{"--database", "postgresql:/kvd:segredo@127.0.0.1:5432/kvd"} << "invalid database URL";
    QTest::newRow("password in the options")
        << QStringList{"--database", "postgresql://kvd@127.0.0.1:5432/kvd?password=segredo"} << "\"?\"";
    QTest::newRow("user and password in an SQLite URL")
        << QStringList{"--database", "sqlite://kvd:segredo@host/demo.sqlite"} << "SQLite database is a file";
    QTest::newRow("port out of range") << QStringList{"--database", "firebird://KVD@127.0.0.1:99999/kvd"}
                                       << "from 1 to 65535";
}

void TestEngines::generatorRefusesMisplacedOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("FILE"), dir.filePath(QStringLiteral("demo.sqlite")));
    const Run run = runGenerator(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("segredo")), qPrintable(run.err));
    QVERIFY(QDir(dir.path()).isEmpty());
}

// ---- The bulk load: every table holds on the servers what it holds in the SQLite file -----------

void TestEngines::tablesMatchReference_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    for (const QString& engine : {kPostgreSql, kFirebird}) {
        for (const QString& table : db::tableNames())
            QTest::addRow("%s: %s", qPrintable(engine), qPrintable(table)) << engine << table;
    }
}

void TestEngines::tablesMatchReference()
{
    QFETCH(QString, engine);
    QFETCH(QString, table);
    REQUIRE_FIXTURE(engine, made);
    // Table names come from the schema's list above; columns come back in their DDL order.
    const QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
    Rows expected = referenceRows(referenceFile_, sql, {});
    REQUIRE_READER(made, module);
    QSqlQuery query(module->Database());
    query.setForwardOnly(true);
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    Rows actual = readRows(query);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    QVERIFY(!expected.isEmpty());
    QCOMPARE(actual.size(), expected.size());
    const QStringList expectedLines = joined(expected);
    const QStringList actualLines = joined(actual);
    for (qsizetype i = 0; i < expectedLines.size(); ++i)
        QCOMPARE(actualLines.at(i), expectedLines.at(i));
}

// ---- The screen's queries, as written, on every engine ------------------------------------------

void TestEngines::screenQueries_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("index");
    const std::vector<ScreenQuery> queries = screenQueryCases();
    for (const QString& engine : kEngines) {
        for (std::size_t i = 0; i < queries.size(); ++i)
            QTest::addRow("%s: %s", qPrintable(engine), queries[i].name) << engine << static_cast<int>(i);
    }
}

void TestEngines::screenQueries()
{
    QFETCH(QString, engine);
    QFETCH(int, index);
    const ScreenQuery query = screenQueryCases().at(static_cast<std::size_t>(index));
    REQUIRE_FIXTURE(engine, made);

    const Rows expected = referenceRows(referenceFile_, query.reference, query.referenceValues);
    if (query.rows >= 0)
        QCOMPARE(expected.size(), query.rows);
    else
        QVERIFY(!expected.isEmpty());

    REQUIRE_READER(made, module);
    Rows actual;
    try {
        actual = screenRows(*module, QString::fromLatin1(query.name).section(u' ', 0, 0), *query.sql, query.params,
                            query.columns);
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
    const QStringList want = arranged(expected, query.order);
    if (engine == kFirebird && query.trailingBlank) {
        QEXPECT_FAIL("", "Firebird ignores the trailing blank of the short name the screen passes as typed", Abort);
        QCOMPARE(arranged(actual, query.order), want);
    }
    QCOMPARE(arranged(actual, query.order), want);
}

// ---- The reader cannot write ---------------------------------------------------------------------

void TestEngines::writesAreRefused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("prelude"); // run first
    QTest::addColumn<QString>("statement");
    // DELETE FROM EMPRESA meets the foreign keys of its children as well; nothing refers to
    // MOVDEPRECIACAO, so only the reader's rights stand in the way there.
    const QStringList statements{QStringLiteral("DELETE FROM EMPRESA"), QStringLiteral("DELETE FROM MOVDEPRECIACAO"),
                                 QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = 'x'"),
                                 QStringLiteral("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('9999', 'x')"),
                                 QStringLiteral("CREATE TABLE KVD_INTRUSO (A INTEGER)")};
    for (const QString& engine : kEngines) {
        for (const QString& statement : statements)
            QTest::addRow("%s: %s", qPrintable(engine), qPrintable(statement.section(u' ', 0, 2)))
                << engine << QString() << statement;
    }
    // The session's read-only setting is the client's to change: the reader's rights hold anyway.
    const QString readWrite = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
    QTest::newRow("postgresql: DELETE FROM MOVDEPRECIACAO in a read-write session")
        << kPostgreSql << readWrite << QStringLiteral("DELETE FROM MOVDEPRECIACAO");
    QTest::newRow("postgresql: UPDATE EMPRESA in a read-write session")
        << kPostgreSql << readWrite << QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = 'x'");
    QTest::newRow("postgresql: CREATE TABLE in a read-write session")
        << kPostgreSql << readWrite << QStringLiteral("CREATE TABLE KVD_INTRUSO (A INTEGER)");
}

void TestEngines::writesAreRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, prelude);
    QFETCH(QString, statement);
    REQUIRE_FIXTURE(engine, made);
    REQUIRE_READER(made, module);
    {
        QSqlQuery query(module->Database());
        if (!prelude.isEmpty())
            QVERIFY2(query.exec(prelude), qPrintable(query.lastError().text()));
        QVERIFY2(!query.exec(statement), "the reader's write went through");
        QVERIFY(query.lastError().isValid());
        QVERIFY(!query.lastError().text().trimmed().isEmpty());
    }
    // Nothing changed, in a session of its own.
    module->Disconnect();
    REQUIRE_READER(made, fresh);
    try {
        const Rows companies = screenRows(*fresh, QStringLiteral("qryEmpresa"), kQryEmpresa,
                                          texts({{"P_CDEMPRESA", ""}, {"P_TCDEMPRESA", "T"}}), {"NMEMPRESA"});
        QCOMPARE(joined(companies),
                 joined(referenceRows(referenceFile_,
                                      QStringLiteral("SELECT NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA"), {})));
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
    for (const QString& table : {QStringLiteral("MOVDEPRECIACAO"), QStringLiteral("CENTCUST")}) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
        QSqlQuery query(fresh->Database());
        QVERIFY2(query.exec(count), qPrintable(query.lastError().text()));
        QCOMPARE(readRows(query), referenceRows(referenceFile_, count, {}));
    }
    QVERIFY(!fresh->Database().tables().contains(QStringLiteral("KVD_INTRUSO"), Qt::CaseInsensitive));
    fresh->Disconnect();
}

// ---- Connection failures: one clear error naming the database, never the password ---------------

void TestEngines::connectionErrors_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("wrongPassword"); // otherwise: a database that does not exist
    QTest::newRow("sqlite: missing database") << kSqlite << false;
    QTest::newRow("postgresql: missing database") << kPostgreSql << false;
    QTest::newRow("postgresql: wrong password") << kPostgreSql << true;
    QTest::newRow("firebird: missing database") << kFirebird << false;
    QTest::newRow("firebird: wrong password") << kFirebird << true;
}

void TestEngines::connectionErrors()
{
    QFETCH(QString, engine);
    QFETCH(bool, wrongPassword);
    REQUIRE_FIXTURE(engine, made);
    const QByteArray password = qgetenv("KVD_DB_PASSWORD");
    QString url = made->readerUrl;
    if (!wrongPassword) {
        const QString missing =
            QStringLiteral("nao_existe_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (engine == kSqlite) {
            url = QStringLiteral("sqlite:") + dir_.filePath(missing + QStringLiteral(".sqlite"));
        } else if (engine == kPostgreSql) {
            url = withDatabase(url, missing);
        } else { // beside the real one, where the server may open databases
            QString real = db::DatabaseUrl::parse(url).database;
            while (real.startsWith(QStringLiteral("//")))
                real.remove(0, 1);
            url = withDatabase(url, QFileInfo(real).dir().filePath(missing + QStringLiteral(".fdb")));
        }
    }
    const QByteArray wrong = "errada-" + QByteArray::number(QRandomGenerator::global()->generate());
    std::optional<PasswordOverride> override;
    if (wrongPassword)
        override.emplace(wrong);

    module_->Disconnect();
    moduleUrl_.clear();
    int errors = 0;
    QString message;
    try {
        module_->Connect(url);
    } catch (const data::EDatabaseError& error) {
        ++errors;
        message = error.Message();
    }
    QCOMPARE(errors, 1);
    QVERIFY(!module_->Connected());
    QVERIFY2(message.contains(db::DatabaseUrl::parse(url).displayName()), qPrintable(message));
    QVERIFY2(password.isEmpty() || !message.contains(QString::fromUtf8(password)), "the password is in the message");
    QVERIFY2(!message.contains(QString::fromUtf8(wrong)), "the password is in the message");
}

// ---- The generator on a server keeps what is there unless told to replace it ---------------------

void TestEngines::generatorKeepsExistingTables_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("postgresql") << kPostgreSql;
    QTest::newRow("firebird") << kFirebird;
}

void TestEngines::generatorKeepsExistingTables()
{
    QFETCH(QString, engine);
    REQUIRE_FIXTURE(engine, made);
    const Run run =
        runGenerator({QStringLiteral("--database"), made->adminUrl, QStringLiteral("--assets"), QStringLiteral("3")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--recreate")), qPrintable(run.err));
    REQUIRE_READER(made, module);
    try {
        const Rows assets = screenRows(*module, QStringLiteral("qryCdPatr"), kQryCdPatr, texts({{"P_CDEMPRESA", "01"}}),
                                       {"CDPATRIBEMATIVO"});
        QCOMPARE(assets.size(),
                 referenceRows(referenceFile_,
                               QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'"), {})
                     .size());
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

// ---- PostgreSQL results read a row at a time ----------------------------------------------------

// A data set's statement on PostgreSQL goes through the server's own protocol, row by row: its
// values and columns are the ones Qt's driver gives for the same statement, its rows arrive
// before the statement has finished (a statement that fails at its 600th row has handed over
// 599), and a result given up early leaves its session ready for the next statement. The same
// through a cursor planned for the first rows, whose batches of rows follow one another unbroken
// (each handed over when the server has it whole).
void TestEngines::postgresqlRowsStream_data()
{
    QTest::addColumn<bool>("cursor");
    QTest::newRow("all rows") << false;
    QTest::newRow("first rows, through a cursor") << true;
}

void TestEngines::postgresqlRowsStream()
{
    QFETCH(bool, cursor);
    const data::StreamPlan plan = cursor ? data::StreamPlan::FirstRows : data::StreamPlan::AllRows;
    REQUIRE_FIXTURE(kPostgreSql, made);
    module_->Disconnect(); // a fresh session, whatever the tests before did to the last one
    REQUIRE_READER(made, module);
    const QString sql = QStringLiteral(
        "SELECT CDPATRIBEMATIVO, DTAQUISICAO, VRAQUISICAO, PCDEPRECANUAL, CAST(? AS VARCHAR(10)) AS VAZIO,"
        " CAST(? AS VARCHAR(10)) AS NULO, CAST(? AS DATE) AS DATA, COUNT(*) OVER () AS TOTAL,"
        " CAST(2 AS INTEGER) AS INTEIRO, CAST(2.5 AS DOUBLE PRECISION) AS REAL, 1 = 1 AS LOGICO,"
        " 'São Paulo' AS TEXTO"
        " FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDPATRIBEMATIVO");
    const QVariantList values{QString(QLatin1String("")), QVariant(QMetaType::fromType<QString>()), QDate(2025, 1, 31),
                              QStringLiteral("01")};
    const auto described = [](const QSqlRecord& record) {
        QStringList out;
        for (int i = 0; i < record.count(); ++i)
            out.append(record.fieldName(i) + u':' + QString::fromLatin1(record.field(i).metaType().name()));
        return out;
    };

    QSqlQuery byDriver(module->Database());
    byDriver.setForwardOnly(true);
    QVERIFY2(byDriver.prepare(sql), qPrintable(byDriver.lastError().text()));
    for (qsizetype i = 0; i < values.size(); ++i)
        byDriver.bindValue(int(i), values.at(i));
    QVERIFY2(byDriver.exec(), qPrintable(byDriver.lastError().text()));
    const QStringList driverColumns = described(byDriver.record());
    const QList<QVariantList> driverRows = rowsOf(byDriver);
    byDriver.finish();
    QVERIFY(driverRows.size() > 256);

    QString stream;
    QSqlDatabase session = module->OpenStream(&stream);
    {
        QSqlQuery streamed = data::ExecStreaming(session, sql, values, std::nullopt, plan);
        QVERIFY2(streamed.isActive(), qPrintable(streamed.lastError().text()));
        QCOMPARE(described(streamed.record()), driverColumns);
        QCOMPARE(streamed.boundValues(), values);
        const QList<QVariantList> rows = rowsOf(streamed);
        QVERIFY2(!streamed.lastError().isValid(), qPrintable(streamed.lastError().text()));
        QCOMPARE(rows.size(), driverRows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                const QVariant& got = rows[r][c];
                const QVariant& want = driverRows[r][c];
                if (got.metaType() != want.metaType() || got.isNull() != want.isNull() || got != want)
                    QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 (%4) instead of %5 (%6)")
                                         .arg(r)
                                         .arg(driverColumns[c], got.toString(), QString::fromLatin1(got.typeName()),
                                              want.toString(), QString::fromLatin1(want.typeName()))));
            }
        }
    }
    {
        QSqlQuery failing = data::ExecStreaming(
            session, QStringLiteral("SELECT 1 / (CAST(? AS INTEGER) - N) FROM generate_series(1, 1000) AS G(N)"), {600},
            std::nullopt, plan);
        QVERIFY2(failing.isActive(), qPrintable(failing.lastError().text()));
        int rows = 0;
        while (failing.next())
            ++rows;
        // A cursor's batch comes when the server has all of it: the first 256 rows, not the next.
        QCOMPARE(rows, cursor ? 256 : 599);
        QCOMPARE(failing.lastError().nativeErrorCode(), QStringLiteral("22012")); // division by zero
    }
    {
        QSqlQuery long_ = data::ExecStreaming(session, QStringLiteral("SELECT generate_series(1, 100000000)"), {},
                                              std::nullopt, plan); // not materialised first
        QVERIFY(long_.next() && long_.next());
        QCOMPARE(long_.value(0).toInt(), 2);
    } // given up after two of a hundred million rows
    {
        QSqlQuery next =
            data::ExecStreaming(session, QStringLiteral("SELECT CAST(? AS INTEGER) + 1"), {41}, std::nullopt, plan);
        QVERIFY2(next.next(), qPrintable(next.lastError().text()));
        QCOMPARE(next.value(0), QVariant(42));
    }
    // Row counts about the ends of a cursor's batches (256 rows, then 1,024 more, then 4,096 more):
    // every row once, in order, and then the end.
    for (const int count : {0, 1, 255, 256, 257, 1280, 1281, 5376, 6000}) {
        QSqlQuery series = data::ExecStreaming(session, QStringLiteral("SELECT N FROM generate_series(1, ?) AS G(N)"),
                                               {count}, std::nullopt, plan);
        QVERIFY2(series.isActive(), qPrintable(series.lastError().text()));
        int expected = 0;
        while (series.next()) {
            if (series.value(0).toInt() != ++expected)
                QFAIL(qPrintable(
                    QStringLiteral("%1 rows: row %2 is %3").arg(count).arg(expected).arg(series.value(0).toInt())));
        }
        QVERIFY2(!series.lastError().isValid(), qPrintable(series.lastError().text()));
        QCOMPARE(expected, count);
    }
    session = QSqlDatabase();
    data::TdtmDBGeral::CloseStream(stream);
}

// ---- A server session lost in the middle ----------------------------------------------------------

// Every session of the reader on its database ends (the server restarted, the network failed)
// while a lookup is open. Whatever runs on a lost session fails with one clear error (rows the
// server had sent already may still arrive); the action after it works, with the right rows.
void TestEngines::lostSessionIsReopened_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("network"); // the network fails, instead of the server ending the sessions
    QTest::newRow("postgresql: sessions ended by the server") << kPostgreSql << false;
    QTest::newRow("postgresql: network failed") << kPostgreSql << true;
    QTest::newRow("firebird: network failed") << kFirebird << true;
}

void TestEngines::lostSessionIsReopened()
{
    QFETCH(QString, engine);
    QFETCH(bool, network);
    REQUIRE_FIXTURE(engine, made);
    std::optional<Relay> relay;
    data::TdtmDBGeral* reader = nullptr;
    if (network) {
        QUrl direct(made->readerUrl, QUrl::StrictMode);
        relay.emplace(quint16(direct.port()));
        QVERIFY(relay->port() != 0);
        direct.setPort(relay->port());
        moduleUrl_.clear();
        try {
            module_->Connect(direct.toString());
        } catch (const data::EDatabaseError& error) {
            QFAIL(qPrintable(QStringLiteral("the reader cannot connect through the relay: ") + error.Message()));
        }
        reader = module_.get();
    } else {
        REQUIRE_READER(made, direct);
        reader = direct;
    }
    data::TdtmDBGeral& module = *reader;
    const QStringList codes = joined(referenceRows(
        referenceFile_, QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' ORDER BY 1"), {}));
    const QStringList companies =
        joined(referenceRows(referenceFile_, QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY CDEMPRESA"), {}));
    // More rows than a view reads at first, so the lookup is still open on the server.
    QVERIFY(codes.size() > 256);

    data::TADOIBQuery lookup(nullptr, QStringLiteral("qryCdPatr"));
    lookup.ADOConnection = module.adcGeral;
    lookup.SetSQL(kQryCdPatr);
    lookup.ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
    try {
        lookup.Open();
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
    QVERIFY(!lookup.IsEmpty());

    if (network) {
        QVERIFY(relay->dropAll() >= 1);
    } else {
        const db::DatabaseUrl readerUrl = db::DatabaseUrl::parse(made->readerUrl);
        QSqlQuery terminate(pgAdmin_->database());
        // OFFSET 0 keeps the filter inside: only the reader's sessions are ended.
        QVERIFY2(terminate.prepare(QStringLiteral("SELECT COUNT(*) FROM (SELECT pid FROM pg_stat_activity"
                                                  " WHERE datname = :DB AND usename = :USER OFFSET 0) AS reader"
                                                  " WHERE pg_terminate_backend(pid)")),
                 qPrintable(terminate.lastError().text()));
        terminate.bindValue(QStringLiteral(":DB"), readerUrl.database);
        terminate.bindValue(QStringLiteral(":USER"), readerUrl.user);
        QVERIFY2(terminate.exec() && terminate.next(), qPrintable(terminate.lastError().text()));
        QVERIFY(terminate.value(0).toInt() >= 1);
        // The backends end on their own time; wait (bounded) until they are gone.
        QSqlQuery alive(pgAdmin_->database());
        QVERIFY2(alive.prepare(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = :DB AND "
                                              "usename = :USER")),
                 qPrintable(alive.lastError().text()));
        alive.bindValue(QStringLiteral(":DB"), readerUrl.database);
        alive.bindValue(QStringLiteral(":USER"), readerUrl.user);
        const auto sessions = [&alive] { return alive.exec() && alive.next() ? alive.value(0).toInt() : -1; };
        QTRY_COMPARE_WITH_TIMEOUT(sessions(), 0, 10'000);
    }

    int errors = 0;
    QString message;
    const auto attempt = [&](const auto& action) {
        try {
            action();
            return true;
        } catch (const data::EDatabaseError& error) {
            ++errors;
            message = error.Message();
            return false;
        }
    };
    // Reading on: all the rows, or the error.
    QStringList read;
    const bool readOn = attempt([&] {
        data::TDataSet* set = lookup.Query();
        for (set->First(); !set->Eof(); set->Next())
            read.append(set->FieldByName(QStringLiteral("CDPATRIBEMATIVO"))->AsString());
        set->CheckFetchError();
    });
    if (readOn) {
        std::sort(read.begin(), read.end());
        QCOMPARE(read, codes);
    }
    lookup.Close();
    // The next query: its rows, or the error, and then the one after it has them.
    const QVariantMap all = texts({{"P_CDEMPRESA", ""}, {"P_TCDEMPRESA", "T"}});
    Rows rows;
    if (!attempt([&] { rows = screenRows(module, QStringLiteral("qryEmpresa"), kQryEmpresa, all, {"CDEMPRESA"}); }))
        attempt([&] { rows = screenRows(module, QStringLiteral("qryEmpresa"), kQryEmpresa, all, {"CDEMPRESA"}); });
    QVERIFY2(errors <= 1, qPrintable(message));
    if (errors == 1) {
        QVERIFY2(message.contains(QStringLiteral("qryCdPatr")) || message.contains(QStringLiteral("qryEmpresa")),
                 qPrintable(message));
        QVERIFY(!message.contains(QString::fromUtf8(qgetenv("KVD_DB_PASSWORD"))));
    }
    QCOMPARE(joined(rows), companies);
}

// ---- NUMERIC values on a server ---------------------------------------------------------------

// NUMERIC values arrive at the report as the server holds them, through the PostgreSQL row stream
// and through Firebird's driver, whose decimal texts are exact up to 15 significant digits (it
// formats them through a double): every NUMERIC(15,2) of the schema.
void TestEngines::serverNumericsReachTheReportExactly_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("from"); // what a SELECT of constants needs on the engine
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("postgresql: cents a double cannot hold")
        << kPostgreSql << QString() << QStringLiteral("89999999999999.99") << QStringLiteral("0.01");
    QTest::newRow("firebird: the largest NUMERIC(15,2)")
        << kFirebird << QStringLiteral(" FROM RDB$DATABASE") << QStringLiteral("9999999999999.99")
        << QStringLiteral("-0.01");
}

void TestEngines::serverNumericsReachTheReportExactly()
{
    QFETCH(QString, engine);
    QFETCH(QString, from);
    QFETCH(QString, a);
    QFETCH(QString, b);
    REQUIRE_FIXTURE(engine, made);
    REQUIRE_READER(made, module);
    report::ReportDefinition definition;
    definition.code = QStringLiteral("KVD047");
    definition.title = QStringLiteral("Valores exatos");
    definition.sql =
        QStringLiteral("SELECT CAST('%1' AS NUMERIC(18,2)) AS A, CAST('%2' AS NUMERIC(18,2)) AS B%3").arg(a, b, from);
    definition.layout = report::ReportLayout::Parse(QJsonDocument::fromJson(R"({"columns": [
        {"field": "A", "label": "Valor", "format": "money"},
        {"value": "A + B", "label": "Soma", "format": "money"}]})")
                                                        .object(),
                                                    definition.file);
    QStringList got;
    try {
        const data::TParams params;
        const report::PreparedReport prepared =
            report::PrepareReport(definition, params, db::engineOf(module->Database()));
        const report::ReportBody body = report::BuildReport(prepared, module->Database());
        for (const QVariant& v : body.lines.at(0).values)
            got.append(v.toString());
    } catch (const vcl::Exception& error) {
        QFAIL(qPrintable(error.Message()));
    }
    const qint64 cents = QString(a).remove(QLatin1Char('.')).toLongLong();
    const qint64 sum = cents + QString(b).remove(QLatin1Char('.')).toLongLong();
    QCOMPARE(got, (QStringList{QString::number(cents), QString::number(sum)}));
}

QTEST_GUILESS_MAIN(TestEngines)
// ---- The lists' search finds by code and by words of the name on every engine --------------------

void TestEngines::listSearchFindsTheSameRows_data()
{
    addEngineRows();
}

void TestEngines::listSearchFindsTheSameRows()
{
    QFETCH(QString, engine);
    REQUIRE_FIXTURE(engine, made);
    // What the search must find, worked out here from the generator's own rows: a code that
    // starts with the text, or a word of the name (after a blank, a hyphen, a slash or an opening
    // parenthesis) that does, letters without accents compared without case.
    const Rows all = referenceRows(
        referenceFile_, QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'"), {});
    const auto expected = [&](const QString& text) {
        QStringList keys;
        const auto starts = [&](QStringView word) { return word.startsWith(text, Qt::CaseInsensitive); };
        for (const QStringList& row : all) {
            bool found = starts(row.at(0));
            const QString& name = row.at(1);
            for (qsizetype i = 0; i < name.size() && !found; ++i)
                found = (i == 0 || QStringView(u" -/(").contains(name.at(i - 1))) && starts(QStringView(name).mid(i));
            if (found)
                keys.append(row.at(0));
        }
        keys.sort();
        return keys;
    };
    REQUIRE_READER(made, module);
    data::TADOIBQuery query(nullptr, QStringLiteral("qryCdPatr"));
    query.ADOConnection = module->adcGeral;
    query.SetSQL(kQryCdPatr);
    query.ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
    try {
        query.Open();
        comp::TListRows rows(query.Query(), QStringLiteral("CDPATRIBEMATIVO"), QStringLiteral("NMBEMATIVO"), nullptr);
        // Texts of one to three characters are walked by their start on the servers, the others
        // found from their codes or walked by their start as they are few or many.
        const QStringList texts{QStringLiteral("torno"), QStringLiteral("CNC"),      QStringLiteral("série"),
                                QStringLiteral("00001"), QStringLiteral("split 12"), QStringLiteral("condicionado"),
                                QStringLiteral("%"),     QStringLiteral("_"),        QStringLiteral("'"),
                                QStringLiteral("zzzz"),  QStringLiteral("t"),        QStringLiteral("se"),
                                QStringLiteral("sér"),   QStringLiteral("a"),        QStringLiteral("0"),
                                QStringLiteral("t - s"), QStringLiteral("zq")};
        int found = 0;
        for (const QString& text : texts) {
            const QStringList want = expected(text);
            found += want.isEmpty() ? 0 : 1;
            QCOMPARE(rows.Search(text), !want.isEmpty());
            QStringList keys;
            data::TDataSet* set = rows.Rows();
            for (set->First(); !set->Eof(); set->Next())
                keys.append(set->ValueAt(set->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString());
            keys.sort();
            QCOMPARE(keys, want);
        }
        QVERIFY2(found >= 5, "the texts must find rows on the demo data");
        // A sort by the code, descending, keeps the search.
        rows.Search(QStringLiteral("torno"));
        rows.Sort(QStringLiteral("CDPATRIBEMATIVO"), Qt::DescendingOrder);
        QStringList sorted;
        data::TDataSet* set = rows.Rows();
        for (set->First(); !set->Eof(); set->Next())
            sorted.append(set->ValueAt(set->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString());
        QStringList want = expected(QStringLiteral("torno"));
        std::sort(want.begin(), want.end(), std::greater<>());
        QCOMPARE(sorted, want);
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

// ---- The search follows the assets as they are inserted, renamed and deleted --------------------

namespace {

// Whether a row matches a text as the lists' search defines it: the code starts with the text, or
// the name does from its start or after a blank, a hyphen, a slash or an opening parenthesis.
bool listMatches(const QString& code, const QString& name, const QString& text)
{
    const auto starts = [&](QStringView part) { return part.startsWith(text, Qt::CaseInsensitive); };
    if (starts(code))
        return true;
    for (qsizetype i = 0; i < name.size(); ++i)
        if ((i == 0 || QStringView(u" -/(").contains(name.at(i - 1))) && starts(QStringView(name).mid(i)))
            return true;
    return false;
}

// What the servers' search texts of the assets must hold, "company|code|text" sorted: the code and
// each start of a word of the name to the name's end, upper-cased.
QStringList expectedSearchTexts(const QList<QVariantList>& assets)
{
    QStringList texts;
    for (const QVariantList& asset : assets) {
        const QString prefix = asset.at(0).toString() + u'|' + asset.at(1).toString() + u'|';
        const QString name = asset.at(2).toString().toUpper();
        texts.append(prefix + asset.at(1).toString().toUpper());
        for (qsizetype i = 0; i < name.size(); ++i)
            if (i == 0 || QStringView(u" -/(").contains(name.at(i - 1)))
                texts.append(prefix + name.mid(i));
    }
    texts.sort();
    return texts;
}

// The starts of the search texts that the servers keep, "company|code|length|start" sorted: each
// start of one to three characters of the asset's texts once.
QStringList expectedStarts(const QList<QVariantList>& assets)
{
    QStringList starts;
    for (const QString& text : expectedSearchTexts(assets)) {
        const QStringList parts = text.split(u'|');
        for (int length = 1; length <= db::SearchTexts::kStartLengths; ++length)
            if (parts.at(2).size() >= length)
                starts.append(QStringLiteral("%1|%2|%3|%4")
                                  .arg(parts.at(0), parts.at(1))
                                  .arg(length)
                                  .arg(parts.at(2).left(length)));
    }
    starts.sort();
    starts.removeDuplicates();
    return starts;
}

QList<QVariantList> selectAll(const QSqlDatabase& database, const QString& sql)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    db::exec(query, sql);
    return rowsOf(query);
}

} // namespace

void TestEngines::listSearchFollowsTheAssets_data()
{
    addEngineRows();
}

void TestEngines::listSearchFollowsTheAssets()
{
    QFETCH(QString, engine);
    REQUIRE_FIXTURE(engine, made);
    REQUIRE_READER(made, module);
    const QString ownerUrl = made->adminUrl.isEmpty() ? made->readerUrl : made->adminUrl;
    std::optional<db::Connection> owner;
    try {
        owner.emplace(db::DatabaseUrl::parse(ownerUrl), db::passwordFromEnvironment());
    } catch (const db::DatabaseError& error) {
        QFAIL(qPrintable(error.message()));
    }
    const QSqlDatabase database = owner->database();
    // The servers keep search texts for the assets; SQLite searches every row.
    const bool kept = engine != kSqlite;
    // The test's own assets, coded apart from the generator's, go whatever happens.
    struct Cleanup {
        QSqlDatabase database;
        ~Cleanup()
        {
            QSqlQuery(database).exec(QStringLiteral("DELETE FROM BEMATIVO WHERE CDPATRIBEMATIVO LIKE 'Z9%'"));
        }
    } cleanup{database};

    const QString assetsSql = QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO");
    const QString textsSql = QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DSBUSCA FROM BEMATIVOBUSCA");
    const auto storedTexts = [&] {
        QStringList texts;
        for (const QVariantList& row : selectAll(database, textsSql))
            texts.append(row.at(0).toString() + u'|' + row.at(1).toString() + u'|' + row.at(2).toString());
        texts.sort();
        return texts;
    };
    // The texts' starts, each on a text that starts with it, and the asset's name on every text.
    const auto checkStarts = [&](const char* step) {
        QStringList starts;
        QStringList wrong;
        QMap<QString, QString> names;
        for (const QVariantList& row : selectAll(database, assetsSql))
            names.insert(row.at(0).toString() + u'|' + row.at(1).toString(), row.at(2).toString());
        for (const QVariantList& row :
             selectAll(database,
                       QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DSBUSCA, NMBEMATIVO, DSINICIO1, DSINICIO2,"
                                      " DSINICIO3 FROM BEMATIVOBUSCA"))) {
            const QString key = row.at(0).toString() + u'|' + row.at(1).toString();
            if (row.at(3).toString() != names.value(key))
                wrong.append(key + QStringLiteral(": name ") + row.at(3).toString());
            for (int length = 1; length <= db::SearchTexts::kStartLengths; ++length) {
                const QVariant start = row.at(3 + length);
                if (start.isNull())
                    continue;
                if (start.toString().size() != length || !row.at(2).toString().startsWith(start.toString()))
                    wrong.append(key + QStringLiteral(": start ") + start.toString() + QStringLiteral(" of ") +
                                 row.at(2).toString());
                starts.append(QStringLiteral("%1|%2|%3").arg(key).arg(length).arg(start.toString()));
            }
        }
        starts.sort();
        QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(step) + u' ' + wrong.join(QStringLiteral(", "))));
        QVERIFY2(starts == expectedStarts(selectAll(database, assetsSql)), step);
    };
    try {
        QStringList before;
        if (kept) {
            before = storedTexts();
            QCOMPARE(before, expectedSearchTexts(selectAll(database, assetsSql)));
            checkStarts("before");
        }
        const QList<QVariantList> like = selectAll(
            database, QStringLiteral("SELECT CDGRUPOBEM, CDFILIAL, CDCENTCUST FROM BEMATIVO WHERE CDEMPRESA = '01' "
                                     "AND CDPATRIBEMATIVO = (SELECT MIN(CDPATRIBEMATIVO) FROM BEMATIVO WHERE "
                                     "CDEMPRESA = '01')"));
        QCOMPARE(like.size(), 1);
        const auto insert = [&](const QString& code, const QString& name) {
            QSqlQuery query(database);
            db::prepare(query,
                        QStringLiteral("INSERT INTO BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM,"
                                       " CDFILIAL, CDCENTCUST, DTAQUISICAO, VRAQUISICAO) VALUES"
                                       " ('01', ?, ?, ?, ?, ?, ?, 1000)"));
            for (const QVariant& value :
                 QVariantList{code, name, like.at(0).at(0), like.at(0).at(1), like.at(0).at(2), QDate(2024, 3, 1)})
                query.addBindValue(value);
            db::exec(query);
        };
        const auto change = [&](const QString& sql, const QString& code, const QVariant& value) {
            QSqlQuery query(database);
            db::prepare(query, sql);
            if (value.isValid())
                query.addBindValue(value);
            query.addBindValue(code);
            db::exec(query);
        };

        // Each step writes, then every text is searched with the search texts, without them, and
        // walking the list unless nothing matches: the rows found are the rows that match.
        const QStringList texts{
            QStringLiteral("z900"),       // the start of the test's codes
            QStringLiteral("Z9002"),      // one code
            QStringLiteral("quadro"),     // a name's first word
            QStringLiteral("negro"),      // after a hyphen
            QStringLiteral("reserva"),    // after a parenthesis
            QStringLiteral("Ézio"),       // after a slash, with an accent
            QStringLiteral("quórum"),     // an accent inside, later or first word as the names change
            QStringLiteral("digital qu"), // a blank inside
            QStringLiteral("sala 9"),     // a blank inside, also in the generator's names
            QStringLiteral("10%"),        // a percent sign, literal: not "100 t"
            QStringLiteral("mesa_d"),     // an underscore, literal: not "Mesa de"
            QStringLiteral("zzzq"),       // nothing
            // Walked by their start on the servers, in the list's order: one to three characters.
            QStringLiteral("q"),  // a start the test's names give
            QStringLiteral("qu"), // a start of two, of a first word and after a blank
            QStringLiteral("ar"), // many of the generator's names
            QStringLiteral("s"),  // most of them
            QStringLiteral("z9"), // codes
            QStringLiteral("zq"), // nothing
        };
        const auto checkSearches = [&](const char* step) {
            if (kept) {
                QCOMPARE(storedTexts(), expectedSearchTexts(selectAll(database, assetsSql)));
                checkStarts(step);
            }
            data::TADOIBQuery query(nullptr, QStringLiteral("qryCdPatr"));
            query.ADOConnection = module->adcGeral;
            query.SetSQL(kQryCdPatr);
            query.ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
            query.Open();
            QList<QStringList> all;
            data::TDataSet* list = query.Query();
            for (list->First(); !list->Eof(); list->Next())
                all.append({list->ValueAt(list->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString(),
                            list->ValueAt(list->RecNo(), QStringLiteral("NMBEMATIVO")).toString()});
            int found = 0;
            for (const int limit : {comp::TListRows::kDrivenLimit, -1, 0}) {
                comp::TListRows rows(query.Query(), QStringLiteral("CDPATRIBEMATIVO"), QStringLiteral("NMBEMATIVO"),
                                     nullptr);
                rows.SetDrivenLimit(limit);
                for (const QString& text : texts) {
                    QStringList want;
                    QStringList wantNames;
                    for (const QStringList& row : all) {
                        if (listMatches(row.at(0), row.at(1), text)) {
                            want.append(row.at(0));
                            wantNames.append(row.at(1));
                        }
                    }
                    const QString what = QStringLiteral("%1, \"%2\", limit %3").arg(step, text).arg(limit);
                    QVERIFY2(rows.Search(text) == !want.isEmpty(), qPrintable(what));
                    // From the search texts where the engine keeps them: found from their codes
                    // where they are few, walked by the text's start where it is no longer than one
                    // or they are many.
                    const bool start = text.size() <= db::SearchTexts::kStartLengths;
                    const bool driven = kept && !start && (limit > 0 || (limit == 0 && want.isEmpty()));
                    QVERIFY2(rows.Driven() == driven, qPrintable(what));
                    QVERIFY2(rows.Ordered() == (kept && limit >= 0 && !driven), qPrintable(what));
                    QStringList keys;
                    QStringList names;
                    data::TDataSet* set = rows.Rows();
                    for (set->First(); !set->Eof(); set->Next()) {
                        keys.append(set->ValueAt(set->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString());
                        names.append(set->ValueAt(set->RecNo(), QStringLiteral("NMBEMATIVO")).toString());
                    }
                    // In the list's order: the names as the whole list has them, less those that do not match.
                    QVERIFY2(names == wantNames, qPrintable(what + QStringLiteral(": out of the list's order")));
                    keys.sort();
                    want.sort();
                    QVERIFY2(keys == want, qPrintable(what + QStringLiteral(": ") + keys.join(u' ') +
                                                      QStringLiteral(" instead of ") + want.join(u' ')));
                    found += want.isEmpty() ? 0 : 1;
                }
            }
            QVERIFY2(found >= 3 * 6, step);
        };

        insert(QStringLiteral("Z9001"), QStringLiteral("Quadro-negro móvel"));
        insert(QStringLiteral("Z9002"), QStringLiteral("Bomba (reserva)/Ézio 10%"));
        insert(QStringLiteral("Z9003"), QStringLiteral("Mesa_de apoio"));
        checkSearches("inserted");
        if (QTest::currentTestFailed())
            return;

        change(QStringLiteral("UPDATE BEMATIVO SET NMBEMATIVO = ? WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO = ?"),
               QStringLiteral("Z9001"), QStringLiteral("Lousa digital Quórum"));
        change(QStringLiteral("UPDATE BEMATIVO SET VRRESIDUAL = ? WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO = ?"),
               QStringLiteral("Z9002"), 10);
        change(QStringLiteral("DELETE FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO = ?"),
               QStringLiteral("Z9003"), QVariant());
        insert(QStringLiteral("Z9004"), QStringLiteral("Quórum sala 9"));
        checkSearches("renamed and deleted");
        if (QTest::currentTestFailed())
            return;

        if (kept) {
            // A database whose search texts the reader cannot read, as one made before they were
            // kept has none: the list tests every row and finds the same rows.
            const QString reader = db::DatabaseUrl::parse(made->readerUrl).user;
            db::exec(database, QStringLiteral("REVOKE SELECT ON BEMATIVOBUSCA FROM %1").arg(reader));
            struct Regrant {
                QSqlDatabase database;
                QString reader;
                ~Regrant()
                {
                    QSqlQuery(database).exec(QStringLiteral("GRANT SELECT ON BEMATIVOBUSCA TO %1").arg(reader));
                }
            } regrant{database, reader};
            data::TdtmDBGeral unread;
            unread.Connect(made->readerUrl);
            data::TADOIBQuery query(nullptr, QStringLiteral("qryCdPatr"));
            query.ADOConnection = unread.adcGeral;
            query.SetSQL(kQryCdPatr);
            query.ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
            query.Open();
            comp::TListRows rows(query.Query(), QStringLiteral("CDPATRIBEMATIVO"), QStringLiteral("NMBEMATIVO"),
                                 nullptr);
            QVERIFY(rows.Search(QStringLiteral("quórum")));
            QVERIFY(!rows.Driven());
            QStringList keys;
            data::TDataSet* set = rows.Rows();
            for (set->First(); !set->Eof(); set->Next())
                keys.append(set->ValueAt(set->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString());
            const QStringList named{QStringLiteral("Z9001"), QStringLiteral("Z9004")}; // in name order
            QCOMPARE(keys, named);
            // A text of a start, walked without a count: the walk fails and every row is tested.
            comp::TListRows start(query.Query(), QStringLiteral("CDPATRIBEMATIVO"), QStringLiteral("NMBEMATIVO"),
                                  nullptr);
            QVERIFY(start.Search(QStringLiteral("qu")));
            QVERIFY(!start.Ordered());
            QVERIFY(!start.Driven());
            QStringList startKeys;
            set = start.Rows();
            for (set->First(); !set->Eof(); set->Next())
                startKeys.append(set->ValueAt(set->RecNo(), QStringLiteral("CDPATRIBEMATIVO")).toString());
            QVERIFY2(startKeys.contains(QStringLiteral("Z9001")) && startKeys.contains(QStringLiteral("Z9004")),
                     qPrintable(startKeys.join(u' ')));
        }

        db::exec(database, QStringLiteral("DELETE FROM BEMATIVO WHERE CDPATRIBEMATIVO LIKE 'Z9%'"));
        if (kept)
            QCOMPARE(storedTexts(), before);
    } catch (const db::DatabaseError& error) {
        QFAIL(qPrintable(error.message()));
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

#include "tst_engines.moc"

// ---- The report run ------------------------------------------------------------------------------

namespace {

// What the report's asset filters select.
enum class Selection {
    Everything,     // every group, every asset
    GroupList,      // two groups by a list
    LongAssetList,  // every asset of the company by a list of 100,000 keys, most of them unknown
    EmptyAssetList, // a list of no assets
    MonthlyIndex,   // everything, converted by a monthly index (read on the first of the acquisition's month)
};

// 100,000 keys: the company's own asset codes first, then codes that no asset has.
QStringList longAssetList(const QString& referenceFile)
{
    QStringList keys;
    for (const QStringList& row : referenceRows(
             referenceFile, QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'"), {}))
        keys.append(row.first());
    for (int i = 0; keys.size() < 100000; ++i)
        keys.append(QStringLiteral("X%1").arg(i, 9, 10, QLatin1Char('0')));
    return keys;
}

// A session of its own on the data module's database, as the application's report worker opens.
class OwnSession final {
public:
    explicit OwnSession(const QString& source) : name_(source + QStringLiteral(".report"))
    {
        QSqlDatabase session = QSqlDatabase::cloneDatabase(source, name_);
        if (!session.open())
            failure_ = session.lastError().text();
    }
    ~OwnSession()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    OwnSession(const OwnSession&) = delete;
    OwnSession& operator=(const OwnSession&) = delete;
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }
    const QString& failure() const { return failure_; }

private:
    QString name_;
    QString failure_;
};

// The last line of a KVD047 report ("Depreciação Contábil por Bem" unless named: its grand total) for
// company 01 in the first half of 2025, with the parameters as the screen sets them, preceded by the
// number of lines before it; read through the data module's session or, with ownSession, through one of its
// own as the application reads it.
QStringList reportTotals(data::TdtmDBGeral& module, Selection selection, const QStringList& assetList,
                         bool ownSession = false, const QString& file = QStringLiteral("KVD047-01-bem.json"))
{
    const report::ReportDefinition definition =
        report::ReportDefinition::Load(QStringLiteral(KVD_REPORTS_DIR "/") + file);
    data::TParams params;
    for (const QString& name : definition.DeclaredParameters())
        params.Add(name);
    const bool groups = selection == Selection::GroupList;
    const bool assets = selection == Selection::LongAssetList || selection == Selection::EmptyAssetList;
    const bool index = selection == Selection::MonthlyIndex;
    const std::pair<const char*, QString> values[] = {
        {"P_CDEMPRESA", QStringLiteral("01")},
        {"P_PERINI", QStringLiteral("01/01/2025")},
        {"P_PERFIN", QStringLiteral("30/06/2025")},
        {"P_CDGRUPOBEM", groups ? comp::EncodeKeyList({QStringLiteral("MAQ"), QStringLiteral("VEIC")}) : QString()},
        {"P_TCDGRUPOBEM", groups ? QString() : QStringLiteral("T")},
        {"P_CDPATRIBEMATIVO", selection == Selection::LongAssetList ? comp::EncodeKeyList(assetList) : QString()},
        {"P_TCDPATRIBEMATIVO", assets ? QString() : QStringLiteral("T")},
        {"P_CDFILIAL", QString()},
        {"P_TCDFILIAL", QStringLiteral("T")},
        {"P_CDCENTCUST", QString()},
        {"P_TCDCENTCUST", QStringLiteral("T")},
        {"P_DTINICIAL", QString()},
        {"P_DTFINAL", QString()},
        {"P_TDATA", QStringLiteral("T")},
        {"P_CDINDICEFIN", index ? QStringLiteral("002") : QStringLiteral(" ")},
        {"P_TPINDICE", index ? QStringLiteral("2") : QStringLiteral(" ")},
        {"P_USAINDICE", index ? QStringLiteral("S") : QStringLiteral("N")},
        {"P_NMINDICE", index ? QStringLiteral("IPCA - número-índice mensal") : QStringLiteral(" ")},
        {"P_SGINDICE", index ? QStringLiteral("IPCA") : QStringLiteral(" ")},
    };
    for (const auto& [name, value] : values)
        if (data::TParam* p = params.FindParam(QString::fromLatin1(name)))
            p->SetAsString(value);
    const report::PreparedReport prepared = report::PrepareReport(definition, params, db::engineOf(module.Database()));
    std::optional<OwnSession> own;
    if (ownSession && !own.emplace(module.ConnectionName()).failure().isEmpty())
        return {own->failure()};
    const report::ReportBody body = report::BuildReport(prepared, own ? own->database() : module.Database());
    QStringList out;
    // The last line: the grand total, or the roll-forward's total of its last section.
    if (!body.lines.empty()) {
        const report::ReportLine& last = body.lines.back();
        for (size_t i = 0; i < last.values.size(); ++i)
            out.append(report::FormatValue(last.values[i], body.columns[i].format));
    }
    out.prepend(QString::number(qMax<qsizetype>(qsizetype(body.lines.size()) - 1, 0)));
    return out;
}

} // namespace

void TestEngines::reportTotalsAgree_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("file");
    const QString bem = QStringLiteral("KVD047-01-bem.json");
    // The roll-forward and the disposals' gains and losses read the disposals too.
    const QString roll = QStringLiteral("KVD047-03-movimentacao.json");
    const QString gains = QStringLiteral("KVD047-04-baixas.json");
    for (const QString& engine : kEngines) {
        QTest::addRow("%s: every group", qPrintable(engine)) << engine << int(Selection::Everything) << bem;
        QTest::addRow("%s: a list of groups", qPrintable(engine)) << engine << int(Selection::GroupList) << bem;
        QTest::addRow("%s: 100,000 asset keys", qPrintable(engine)) << engine << int(Selection::LongAssetList) << bem;
        QTest::addRow("%s: no asset keys", qPrintable(engine)) << engine << int(Selection::EmptyAssetList) << bem;
        QTest::addRow("%s: a monthly index", qPrintable(engine)) << engine << int(Selection::MonthlyIndex) << bem;
        QTest::addRow("%s: roll-forward, every group", qPrintable(engine))
            << engine << int(Selection::Everything) << roll;
        QTest::addRow("%s: roll-forward, 100,000 asset keys", qPrintable(engine))
            << engine << int(Selection::LongAssetList) << roll;
        QTest::addRow("%s: roll-forward, a monthly index", qPrintable(engine))
            << engine << int(Selection::MonthlyIndex) << roll;
        QTest::addRow("%s: gains and losses, a list of groups", qPrintable(engine))
            << engine << int(Selection::GroupList) << gains;
        QTest::addRow("%s: gains and losses, 100,000 asset keys", qPrintable(engine))
            << engine << int(Selection::LongAssetList) << gains;
    }
}

void TestEngines::reportTotalsAgree()
{
    QFETCH(QString, engine);
    QFETCH(int, selection);
    QFETCH(QString, file);
    REQUIRE_FIXTURE(engine, made);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR")); // the dates below are written as pt_BR writes them
    const Selection chosen = Selection(selection);
    const QStringList assetList = chosen == Selection::LongAssetList ? longAssetList(referenceFile_) : QStringList();
    data::TdtmDBGeral reference;
    QStringList expected;
    QStringList everything;
    try {
        reference.Connect(referenceFile_);
        expected = reportTotals(reference, chosen, assetList, false, file);
        everything = reportTotals(reference, Selection::Everything, {}, false, file);
    } catch (const vcl::Exception& error) {
        QFAIL(qPrintable(error.Message()));
    }
    reference.Disconnect();
    QVERIFY(everything.size() > 1 && everything.first().toInt() > 0);
    // The long list names every asset, so it selects what no filter selects; no keys select nothing.
    if (chosen == Selection::LongAssetList)
        QCOMPARE(expected, everything);
    if (chosen == Selection::EmptyAssetList)
        QCOMPARE(expected.first(), QStringLiteral("0"));
    // The same lines and converted values beside them; the roll-forward's in a second section.
    const bool sections = file == QLatin1String("KVD047-03-movimentacao.json");
    if (chosen == Selection::MonthlyIndex)
        QVERIFY(expected.first().toInt() ==
                    (sections ? 2 * everything.first().toInt() + 1 : everything.first().toInt()) &&
                expected != everything);
    if (chosen == Selection::GroupList && file != QLatin1String("KVD047-01-bem.json")) // some, not all
        QVERIFY(expected != everything);
    REQUIRE_READER(made, module);
    QStringList actual;
    try {
        actual = reportTotals(*module, chosen, assetList, false, file);
    } catch (const vcl::Exception& error) {
        actual = QStringList{error.Message()};
    }
    QCOMPARE(actual, expected);
}

// ---- A server that was down --------------------------------------------------------------------

// The server stops (every session ends, new ones are refused) and starts again. Actions while it
// is down fail with one clear error each; the first actions after it is back work: a lookup,
// then a report.
void TestEngines::sessionComesBackWithTheServer_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("tries"); // actions while the server is down
    for (const QString& engine : {kPostgreSql, kFirebird}) {
        QTest::addRow("%s: back before the next action", qPrintable(engine)) << engine << 0;
        QTest::addRow("%s: three actions while down", qPrintable(engine)) << engine << 3;
    }
}

void TestEngines::sessionComesBackWithTheServer()
{
    QFETCH(QString, engine);
    QFETCH(int, tries);
    REQUIRE_FIXTURE(engine, made);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    QStringList totals;
    {
        data::TdtmDBGeral reference;
        try {
            reference.Connect(referenceFile_);
            totals = reportTotals(reference, Selection::Everything, {});
        } catch (const vcl::Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
    }
    const QStringList companies =
        joined(referenceRows(referenceFile_, QStringLiteral("SELECT CDEMPRESA FROM EMPRESA ORDER BY CDEMPRESA"), {}));
    const QVariantMap all = texts({{"P_CDEMPRESA", ""}, {"P_TCDEMPRESA", "T"}});
    const auto lookup = [&] {
        return joined(screenRows(*module_, QStringLiteral("qryEmpresa"), kQryEmpresa, all, {"CDEMPRESA"}));
    };

    QUrl direct(made->readerUrl, QUrl::StrictMode);
    Relay relay(quint16(direct.port()));
    QVERIFY(relay.port() != 0);
    direct.setPort(relay.port());
    moduleUrl_.clear();
    try {
        module_->Connect(direct.toString());
        QCOMPARE(lookup(), companies);
    } catch (const data::EDatabaseError& error) {
        QFAIL(qPrintable(QStringLiteral("the reader cannot read through the relay: ") + error.Message()));
    }

    QVERIFY(relay.setDown(true));
    const QString password = QString::fromUtf8(qgetenv("KVD_DB_PASSWORD"));
    for (int i = 1; i <= tries; ++i) {
        QString message;
        try {
            lookup();
        } catch (const data::EDatabaseError& error) {
            message = error.Message();
        }
        QVERIFY2(!message.isEmpty(), qPrintable(QStringLiteral("action %1 worked with the server down").arg(i)));
        QVERIFY2(password.isEmpty() || !message.contains(password), "the password is in the message");
    }
    QVERIFY(relay.setDown(false));

    QStringList read;
    QStringList reported;
    try {
        read = lookup();
        reported = reportTotals(*module_, Selection::Everything, {}, true);
    } catch (const vcl::Exception& error) {
        QFAIL(qPrintable(QStringLiteral("the first actions after the server is back: ") + error.Message()));
    }
    QCOMPARE(read, companies);
    QCOMPARE(reported, totals);
    module_->Disconnect();
}
