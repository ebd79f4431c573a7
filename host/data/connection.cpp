// Opening the company database from its URL.
#include "host/data/connection.h"

#include "host/data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <optional>

namespace data {

// Keeps the application's one main session with the company database, registered with Qt under
// connectionName_, and opens further sessions cloned from it. Connect parses the address and gives
// it to Open, which checks driver and file, opens the session, probes it and reports failures as
// EDatabaseError. From then on url_ names the database and lost_ tells that its session died:
// ConnectionLost sets the flag, and EnsureConnected, which Database and OpenStream call first,
// reopens from url_ and clears it. Qt wants no handle left on a connection that is removed, so
// handles are confined to inner blocks or reset beforehand.
TdtmDBGeral* dtmDBGeral = nullptr;

namespace {

// Why a text names no database, with the address as it may be shown.
QString UrlMessage(db::UrlProblem problem, const QString& scheme, const QString& shown)
{
    // None ends in the empty text after the switch. There is no default label, so a compiler that
    // warns about unhandled enumerators points here when UrlProblem gains a value.
    switch (problem) {
    case db::UrlProblem::None:
        break;
    case db::UrlProblem::Empty:
        return QStringLiteral("Nenhum banco de dados foi informado.");
    case db::UrlProblem::UnknownScheme:
        return QStringLiteral("Tipo de banco de dados desconhecido: %1").arg(scheme);
    case db::UrlProblem::Malformed:
        return QStringLiteral("Endereço de banco de dados inválido: %1 (a forma é postgresql://usuário@servidor:porta/"
                              "banco ou firebird://usuário@servidor:porta/caminho).")
            .arg(shown);
    case db::UrlProblem::Password:
        // Leaves out even the masked address, because this text is known to carry a password.
        return QStringLiteral("A senha do banco de dados não pode fazer parte do endereço; "
                              "informe-a na variável de ambiente KVD_DB_PASSWORD.");
    case db::UrlProblem::QueryOrFragment:
        return QStringLiteral("O endereço do banco de dados %1 não pode ter opções depois de \"?\" ou \"#\".")
            .arg(shown);
    case db::UrlProblem::BadPort:
        return QStringLiteral("A porta no endereço do banco de dados %1 não é um número de 1 a 65535.").arg(shown);
    case db::UrlProblem::NoDatabase:
        return QStringLiteral("O endereço do banco de dados %1 não diz qual banco abrir.").arg(shown);
    case db::UrlProblem::SqliteAuthority:
        return QStringLiteral("Um banco de dados SQLite é um arquivo: o endereço %1 não pode ter usuário, senha "
                              "nem servidor.")
            .arg(shown);
    }
    return {};
}

db::DatabaseUrl ParseUrl(const QString& text)
{
    db::UrlProblem problem = db::UrlProblem::None;
    QString scheme;
    const std::optional<db::DatabaseUrl> url = db::DatabaseUrl::read(text, &problem, &scheme);
    // The address is masked before it enters the message, since a text that failed to parse may
    // still hold a password.
    if (!url)
        throw EDatabaseError(UrlMessage(problem, scheme, db::maskedAddress(text.trimmed())));
    return *url;
}

} // namespace

// The three components are children of the module: QObject deletes them with it, and a query gets
// from its ADOConnection back to the module through parent().
TdtmDBGeral::TdtmDBGeral()
    : adcGeral(new TADOConnection(this)), dtbGeral(new TIBDatabase(this)), ibtGeral(new TIBTransaction(this)),
      connectionName_(QStringLiteral("dtmDBGeral"))
{
    setObjectName(QStringLiteral("dtmDBGeral"));
    adcGeral->setObjectName(QStringLiteral("adcGeral"));
    dtbGeral->setObjectName(QStringLiteral("dtbGeral"));
    ibtGeral->setObjectName(QStringLiteral("ibtGeral"));
    // The first module created becomes the shared one; a later one leaves the pointer alone, and
    // the destructor clears it only if it points to the module being destroyed.
    if (!dtmDBGeral)
        dtmDBGeral = this;
}

TdtmDBGeral::~TdtmDBGeral()
{
    Disconnect();
    if (dtmDBGeral == this)
        dtmDBGeral = nullptr;
}

void TdtmDBGeral::Connect(const QString& urlText)
{
    // The old session goes first, so a Connect that fails leaves the module disconnected, not
    // still on the previous database. url_ is set only once Open has succeeded.
    Disconnect();
    const db::DatabaseUrl url = ParseUrl(urlText);
    Open(url);
    url_ = url;
    lost_ = false;
}

void TdtmDBGeral::Open(const db::DatabaseUrl& url)
{
    const QString shown = url.displayName();
    const QString driver = url.driverName();
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(
            QStringLiteral("O acesso ao banco de dados %1 não está instalado (driver %2).").arg(shown, driver));
    const bool sqlite = url.engine == db::Engine::Sqlite;
    if (sqlite) {
        const QFileInfo file(url.database);
        if (file.isDir())
            throw EDatabaseError(
                QStringLiteral("O banco de dados %1 é uma pasta, não um arquivo de banco de dados.").arg(shown));
        if (!file.isFile())
            throw EDatabaseError(QStringLiteral("O banco de dados %1 não foi encontrado.").arg(shown));
        if (file.size() == 0)
            throw EDatabaseError(QStringLiteral("O arquivo %1 está vazio: não é um banco de dados.").arg(shown));
    }
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName_);
        db.setDatabaseName(url.database);
        if (!url.host.isEmpty())
            db.setHostName(url.host);
        if (url.port > 0)
            db.setPort(url.port);
        if (!url.user.isEmpty())
            db.setUserName(url.user);
        if (!sqlite) {
            // Without it in the environment, the driver's own password file (PGPASSFILE) serves.
            const QString password = db::passwordFromEnvironment();
            if (!password.isEmpty())
                db.setPassword(password);
        }
        if (sqlite)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        else if (url.engine == db::Engine::PostgreSql)
            // Every transaction of the session is read-only, from the first one on.
            db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c default_transaction_read_only=on'"));
        if (!db.open()) {
            failure = EDatabaseError(QStringLiteral("abrir o banco de dados"), shown, db.lastError()).Message();
        } else {
            // A file that is no database, or a database without the company tables, is told now
            // rather than at the first lookup. The company table read, the database is one; only
            // when it cannot be read is the SQLite file looked at to say why.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) || !probe.next()) {
                const QSqlError error = probe.lastError();
                if (sqlite && (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !probe.next()))
                    failure = QStringLiteral("O arquivo %1 não é um banco de dados SQLite ou está danificado: %2")
                                  .arg(shown, probe.lastError().text());
                else if (sqlite && probe.value(0).toInt() == 0)
                    failure =
                        QStringLiteral("O arquivo %1 é um banco de dados SQLite vazio, sem as tabelas da empresa.")
                            .arg(shown);
                else
                    failure = EDatabaseError(QStringLiteral("ler a tabela EMPRESA do banco de dados"), shown, error)
                                  .Message();
            }
        }
    }
    if (!failure.isEmpty()) {
        CloseSession();
        throw EDatabaseError(failure);
    }
}

// Only sets the mark. The dead session stays registered until EnsureConnected replaces it, so a
// caller may still hold a query on it.
void TdtmDBGeral::ConnectionLost()
{
    // An SQLite file has no session to lose (and its driver calls every failed statement a
    // connection error).
    if (url_.engine != db::Engine::Sqlite && !url_.database.isEmpty())
        lost_ = true;
}

bool TdtmDBGeral::IsSessionFailure(const QSqlError& error)
{
    return error.type() == QSqlError::ConnectionError || error.nativeErrorCode() == QLatin1String("-902");
}

void TdtmDBGeral::RequireFile() const
{
    // A file deleted under an open session still reads, until a new session cannot open it.
    if (url_.engine == db::Engine::Sqlite && !url_.database.isEmpty() && !QFileInfo(url_.database).isFile())
        throw EDatabaseError(QStringLiteral("O banco de dados %1 não existe mais: o arquivo foi apagado ou movido.")
                                 .arg(url_.displayName()));
}

void TdtmDBGeral::EnsureConnected()
{
    // Comes before the test of lost_, which is never set for SQLite: after the early return the
    // file would not be checked.
    RequireFile();
    if (!lost_)
        return;
    // The server went away during the session: open a new session for this action. Until one
    // opens, the session stays lost and every action tries again.
    CloseSession();
    // Open reads url_ itself, which is why the line above calls CloseSession and not Disconnect,
    // which would reset the address.
    Open(url_);
    lost_ = false;
}

void TdtmDBGeral::CloseSession()
{
    // The kept statements go before the session they were prepared on.
    prepared_.clear();
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

void TdtmDBGeral::Disconnect()
{
    CloseSession();
    url_ = db::DatabaseUrl();
    lost_ = false;
}

bool TdtmDBGeral::Connected() const
{
    return lost_ ||
           (QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen());
}

QSqlDatabase TdtmDBGeral::OpenStream(QString* name)
{
    EnsureConnected();
    static int counter = 0;
    *name = QStringLiteral("%1.stream.%2").arg(connectionName_).arg(++counter);
    // The clone copies the settings, password and options included, but not the open state. The
    // counter keeps names distinct: dtmDBGeral.stream.1, then dtmDBGeral.stream.2.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName_, *name);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The error is copied first, then the handle is reset so that CloseStream can remove the
        // connection. The cleared name tells the caller that there is no session to close.
        db = QSqlDatabase();
        CloseStream(*name);
        name->clear();
        ConnectionLost();
        throw EDatabaseError(QStringLiteral("abrir o banco de dados"), url_.displayName(), error);
    }
    return db;
}

// A name that is not registered is ignored. Queries that read through the session must be released
// before this call.
void TdtmDBGeral::CloseStream(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TdtmDBGeral::Database()
{
    EnsureConnected();
    return QSqlDatabase::database(connectionName_, false);
}

std::optional<QSqlQuery> TdtmDBGeral::TakePrepared(const QString& sql)
{
    const auto kept = std::find_if(prepared_.rbegin(), prepared_.rend(),
                                   [&](const QSqlQuery& query) { return query.lastQuery() == sql; });
    if (kept == prepared_.rend())
        return std::nullopt;
    std::optional<QSqlQuery> taken(std::move(*kept));
    prepared_.erase(std::next(kept).base());
    return taken;
}

void TdtmDBGeral::KeepPrepared(QSqlQuery&& query)
{
    // Only a statement that ran: one that failed is prepared again, and fails as it should.
    if (url_.engine != db::Engine::Sqlite || lost_ || !query.isActive() || query.lastQuery().isEmpty() ||
        !query.driver() || !QSqlDatabase::contains(connectionName_) ||
        query.driver() != QSqlDatabase::database(connectionName_, false).driver())
        return;
    // Its rows are let go: the statement is reset, and holds no read of the file.
    query.finish();
    const QString sql = query.lastQuery();
    std::erase_if(prepared_, [&](const QSqlQuery& kept) { return kept.lastQuery() == sql; });
    prepared_.push_back(std::move(query));
    if (prepared_.size() > kKeptStatements)
        prepared_.erase(prepared_.begin());
}

} // namespace data
