// Opening the company database from its URL.
#include "host/data/connection.h"

#include "host/data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace data {

TdtmDBGeral* dtmDBGeral = nullptr;

ConnectionUrl ConnectionUrl::Parse(const QString& text)
{
    ConnectionUrl out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw EDatabaseError(QStringLiteral("Nenhum banco de dados foi informado."));
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 1 ? trimmed.left(colon).toLower() : QString();
    if (scheme.isEmpty() || scheme == QLatin1String("file")) {
        out.driver = QStringLiteral("QSQLITE");
        out.database = scheme.isEmpty() ? trimmed : QUrl(trimmed).toLocalFile();
    } else if (scheme == QLatin1String("sqlite")) {
        out.driver = QStringLiteral("QSQLITE");
        QString rest = trimmed.mid(colon + 1);
        if (rest.startsWith(QLatin1String("//")))
            rest = rest.mid(2);
        out.database = rest;
    } else if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres") ||
               scheme == QLatin1String("firebird")) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw EDatabaseError(QStringLiteral("Endereço de banco de dados inválido: %1")
                                     .arg(QUrl(trimmed).toDisplayString(QUrl::RemovePassword)));
        if (!url.password().isEmpty())
            throw EDatabaseError(QStringLiteral("A senha do banco de dados não pode fazer parte do endereço; "
                                                "informe-a na variável de ambiente KVD_DB_PASSWORD."));
        out.driver = scheme == QLatin1String("firebird") ? QStringLiteral("QIBASE") : QStringLiteral("QPSQL");
        out.host = url.host();
        out.port = url.port(-1);
        out.user = url.userName();
        out.database = url.path();
        // The path after the port: a PostgreSQL database name, or a Firebird alias or file path
        // (a file path keeps its own leading slash: "firebird://u@h:3050//srv/db.fdb").
        if (out.database.startsWith(QLatin1Char('/')))
            out.database = out.database.mid(1);
    } else {
        throw EDatabaseError(QStringLiteral("Tipo de banco de dados desconhecido: %1").arg(scheme));
    }
    if (out.database.isEmpty())
        throw EDatabaseError(QStringLiteral("O endereço do banco de dados não diz qual banco abrir."));
    return out;
}

QString ConnectionUrl::DisplayName() const
{
    if (driver == QLatin1String("QSQLITE"))
        return QDir::toNativeSeparators(database);
    QString who = user.isEmpty() ? QString() : user + QLatin1Char('@');
    QString where = host + (port > 0 ? QStringLiteral(":%1").arg(port) : QString());
    const QString scheme = driver == QLatin1String("QPSQL") ? QStringLiteral("postgresql") : QStringLiteral("firebird");
    return QStringLiteral("%1://%2%3/%4").arg(scheme, who, where, database);
}

QString PasswordFromEnvironment()
{
    return qEnvironmentVariable("KVD_DB_PASSWORD");
}

TdtmDBGeral::TdtmDBGeral()
    : adcGeral(new TADOConnection(this)), dtbGeral(new TIBDatabase(this)), ibtGeral(new TIBTransaction(this)),
      connectionName_(QStringLiteral("dtmDBGeral"))
{
    setObjectName(QStringLiteral("dtmDBGeral"));
    adcGeral->setObjectName(QStringLiteral("adcGeral"));
    dtbGeral->setObjectName(QStringLiteral("dtbGeral"));
    ibtGeral->setObjectName(QStringLiteral("ibtGeral"));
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
    Disconnect();
    const ConnectionUrl url = ConnectionUrl::Parse(urlText);
    const QString shown = url.DisplayName();
    if (!QSqlDatabase::isDriverAvailable(url.driver))
        throw EDatabaseError(
            QStringLiteral("O acesso ao banco de dados %1 não está instalado (driver %2).").arg(shown, url.driver));
    if (url.driver == QLatin1String("QSQLITE") && !QFileInfo(url.database).isFile())
        throw EDatabaseError(QStringLiteral("O banco de dados %1 não foi encontrado.").arg(shown));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(url.driver, connectionName_);
        db.setDatabaseName(url.database);
        if (!url.host.isEmpty())
            db.setHostName(url.host);
        if (url.port > 0)
            db.setPort(url.port);
        if (!url.user.isEmpty())
            db.setUserName(url.user);
        if (url.driver != QLatin1String("QSQLITE")) {
            // Without it in the environment, the driver's own password file (PGPASSFILE) serves.
            const QString password = PasswordFromEnvironment();
            if (!password.isEmpty())
                db.setPassword(password);
        }
        if (url.driver == QLatin1String("QSQLITE"))
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        else if (url.driver == QLatin1String("QPSQL"))
            // Every transaction of the session is read-only, from the first one on.
            db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c default_transaction_read_only=on'"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName_);
            throw EDatabaseError(QStringLiteral("abrir o banco de dados"), shown, error);
        }
    }
    url_ = url;
    urlText_ = urlText;
    lost_ = false;
}

void TdtmDBGeral::ConnectionLost()
{
    lost_ = true;
}

bool TdtmDBGeral::IsSessionFailure(const QSqlError& error)
{
    return error.type() == QSqlError::ConnectionError || error.nativeErrorCode() == QLatin1String("-902");
}

void TdtmDBGeral::EnsureConnected()
{
    if (!lost_)
        return;
    // The server went away during the session: open a new session for this action.
    const QString urlText = urlText_;
    Connect(urlText);
}

void TdtmDBGeral::Disconnect()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    url_ = ConnectionUrl();
    lost_ = false;
}

bool TdtmDBGeral::Connected() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QSqlDatabase TdtmDBGeral::OpenStream(QString* name)
{
    static int counter = 0;
    *name = QStringLiteral("%1.stream.%2").arg(connectionName_).arg(++counter);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName_, *name);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        CloseStream(*name);
        name->clear();
        ConnectionLost();
        throw EDatabaseError(QStringLiteral("abrir o banco de dados"), url_.DisplayName(), error);
    }
    return db;
}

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

QSqlDatabase TdtmDBGeral::Database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

} // namespace data
