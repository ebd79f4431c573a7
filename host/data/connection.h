// The shared data module dtmDBGeral and its connection to the company database.
// One URL names the database: an SQLite file (the embedded default), a PostgreSQL or a Firebird
// server, read by the database layer's one URL parser. The password never travels in the URL: it
// comes from the environment.
#pragma once

#include "db/connection.h"
#include "host/export.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace data {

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

    // Opens the company database, read-only, and reads its EMPRESA table once. Throws
    // EDatabaseError with a message naming the database (never what may be a password) when the
    // address is wrong or the database cannot be opened or read.
    void Connect(const QString& url);
    void Disconnect();
    // Connected to a database: also while a lost session waits to be reopened by the next action.
    bool Connected() const;

    // Called by a query whose statement failed because the session is gone (the server restarted
    // or the network failed): the next action opens a new session first. Not on SQLite.
    void ConnectionLost();
    // Whether an error says that the session no longer works: a connection error, or Firebird's
    // SQLCODE -902 (the network failed, the database was shut down or the attachment is gone),
    // which its driver reports as a statement or transaction error.
    static bool IsSessionFailure(const QSqlError& error);
    // Opens a new session when the last one was lost; throws EDatabaseError when that fails, and
    // the session stays lost, so that the next action tries again. Throws too when the SQLite file
    // is no longer there.
    void EnsureConnected();
    bool Lost() const { return lost_; }

    // True where one session reads one result at a time (PostgreSQL streams a forward-only result).
    bool StreamsOneResult() const { return url_.engine == db::Engine::PostgreSql; }
    // A new session of its own on the same database, for a result read while other queries run;
    // its name goes to *name. Throws EDatabaseError when it cannot be opened.
    QSqlDatabase OpenStream(QString* name);
    static void CloseStream(const QString& name);

    // The connection of the user-interface thread, through EnsureConnected (and so it throws as
    // that does).
    QSqlDatabase Database();
    QString ConnectionName() const { return connectionName_; }

    // Statements of an SQLite session kept prepared between openings: a data set that closes gives
    // its statement back (KeepPrepared), and the next opening of the same SQL takes it
    // (TakePrepared), binds and runs it again instead of preparing it anew, as a query that leaves
    // a code field runs at every exit. At most kKeptStatements, the least recently given back go
    // first; emptied with the session. Not on the servers: a statement kept there keeps its handle
    // and its transaction on the server.
    std::optional<QSqlQuery> TakePrepared(const QString& sql);
    void KeepPrepared(QSqlQuery&& query);
    static constexpr std::size_t kKeptStatements = 16;
    const db::DatabaseUrl& Url() const { return url_; }

    TADOConnection* adcGeral;
    TIBDatabase* dtbGeral;
    TIBTransaction* ibtGeral;

private:
    // Opens the session of the user-interface thread and reads EMPRESA through it.
    void Open(const db::DatabaseUrl& url);
    void CloseSession();
    void RequireFile() const;

    QString connectionName_;
    db::DatabaseUrl url_;
    bool lost_ = false;
    std::vector<QSqlQuery> prepared_; // the most recently given back last
};

// The one shared data module of the application (null until the host creates it).
KVDHOST_EXPORT extern TdtmDBGeral* dtmDBGeral;

} // namespace data
