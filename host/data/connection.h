// The shared data module dtmDBGeral and its connection to the company database.
// One URL names the database: an SQLite file (the embedded default), a PostgreSQL or a Firebird
// server. The password never travels in the URL: it comes from the environment.
#pragma once

#include "host/export.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace data {

struct KVDHOST_EXPORT ConnectionUrl {
    QString driver; // QSQLITE, QPSQL or QIBASE
    QString host;
    int port = -1;
    QString database; // file path for SQLite and for a Firebird database
    QString user;

    // Accepts "sqlite:FILE", "sqlite:///ABSOLUTE/FILE", a plain file path,
    // "postgresql://USER@HOST:PORT/DATABASE" and "firebird://USER@HOST:PORT/PATH".
    // Throws EDatabaseError for a URL it cannot read or one that carries a password.
    static ConnectionUrl Parse(const QString& url);
    // The database as the user may see it (never a password).
    QString DisplayName() const;
};

// The connection components that the queries of a screen name; all three reach one database.
class KVDHOST_EXPORT TADOConnection final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
class KVDHOST_EXPORT TIBDatabase final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
class KVDHOST_EXPORT TIBTransaction final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class KVDHOST_EXPORT TdtmDBGeral final : public QObject {
    Q_OBJECT
public:
    TdtmDBGeral();
    ~TdtmDBGeral() override;

    // Opens the company database, read-only. Throws EDatabaseError with a message naming the
    // database when it cannot be opened.
    void Connect(const QString& url);
    void Disconnect();
    bool Connected() const;

    // Called by a query whose statement failed because the session is gone (the server restarted
    // or the network failed): the next action opens a new session first.
    void ConnectionLost();
    // Whether an error says that the session no longer works: a connection error, or Firebird's
    // SQLCODE -902 (the network failed, the database was shut down or the attachment is gone),
    // which its driver reports as a statement or transaction error.
    static bool IsSessionFailure(const QSqlError& error);
    // Opens a new session when the last one was lost; throws EDatabaseError when that fails.
    void EnsureConnected();
    bool Lost() const { return lost_; }

    // True where one session reads one result at a time (PostgreSQL streams a forward-only result).
    bool StreamsOneResult() const { return url_.driver == QLatin1String("QPSQL"); }
    // A new session of its own on the same database, for a result read while other queries run;
    // its name goes to *name. Throws EDatabaseError when it cannot be opened.
    QSqlDatabase OpenStream(QString* name);
    static void CloseStream(const QString& name);

    // The connection of the user-interface thread.
    QSqlDatabase Database() const;
    QString ConnectionName() const { return connectionName_; }
    const ConnectionUrl& Url() const { return url_; }

    TADOConnection* adcGeral;
    TIBDatabase* dtbGeral;
    TIBTransaction* ibtGeral;

private:
    QString connectionName_;
    ConnectionUrl url_;
    QString urlText_;
    bool lost_ = false;
};

// The one shared data module of the application (null until the host creates it).
KVDHOST_EXPORT extern TdtmDBGeral* dtmDBGeral;

// The password for a server database, from the environment (KVD_DB_PASSWORD); empty when unset.
KVDHOST_EXPORT QString PasswordFromEnvironment();

} // namespace data
