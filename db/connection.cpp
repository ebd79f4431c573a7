// Database URLs and the named connections opened from them.

#include "db/connection.h"

#include "db/sql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>

namespace db {

namespace {

// Turns the text a user gives for a database into an open Qt SQL connection, and closes it again
// when its owner goes. A text is split by DatabaseUrl::read, which names the problem it meets;
// parse turns that into a DatabaseError whose text shows the address masked. The constructors then
// register a Qt connection under a name from the process-wide counter here, such as
// "kvddb-sqlite-1", so that two connections never share a name. The objects keep that name, and
// database() looks the handle up by it. A constructor that fails removes its registration before
// throwing, since no destructor runs then.
QString uniqueConnectionName(QStringView kind)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("kvddb-%1-%2").arg(kind).arg(counter.fetch_add(1) + 1);
}

// Opens the named SQLite connection, or removes it again and returns why it failed.
QString openSqlite(const QString& name, const QString& filePath, SqliteOpenMode mode)
{
    QString failure;
    {
        // The handle and the query live in this inner block so that both are gone before
        // removeDatabase below; Qt warns of a connection still in use, and leaves such queries
        // unusable, when one outlives the removal.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(filePath);
        // Another process may hold the file briefly (a generator finishing, a second viewer).
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        if (mode == SqliteOpenMode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        // Options take effect when the connection opens, so they must be set before open().
        database.setConnectOptions(options);
        if (!database.open()) {
            failure =
                QStringLiteral("cannot open SQLite database \"%1\": %2").arg(filePath, database.lastError().text());
        } else {
            // SQLite keeps foreign key enforcement per connection, normally off, so it is switched
            // on at each opening. A failure here counts as a failed opening, and the connection is
            // removed.
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
                failure = query.lastError().text();
        }
    }
    if (!failure.isEmpty())
        QSqlDatabase::removeDatabase(name);
    return failure;
}

// Called before addDatabase, so that a missing driver is reported by name and leaves no registered
// connection to remove.
void requireDriver(const QString& driver)
{
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("the Qt database driver %1 is not available").arg(driver));
}

void closeAndRemove(const QString& name)
{
    {
        // The false asks for the handle without opening the connection. The block ends the
        // handle's life before the name is removed; copies that callers got from database() must
        // be gone by then too.
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

namespace {

// The scheme of a URL and the position of its colon: a letter, then letters, digits, "+", "-"
// or "."; one letter alone is a drive letter, and a text without one is a file path.
QString schemeOf(const QString& text, qsizetype* colon)
{
    const qsizetype at = text.indexOf(u':');
    // Covers a missing colon (-1), a leading one (0) and a drive letter such as "C:" (1). On an
    // empty return *colon is left untouched, so callers set it to -1 beforehand.
    if (at < 2)
        return {};
    for (qsizetype i = 0; i < at; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && (i == 0 || !other))
            return {};
    }
    *colon = at;
    return text.left(at).toLower();
}

bool hasQueryOrFragment(QStringView text)
{
    return text.contains(u'?') || text.contains(u'#');
}

// Applied after the URL has been split, so that an encoded delimiter stays inside its part: "%40"
// in a user name becomes "@" without being taken for the end of the user.
QString decoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Letters of any script pass, as isLetterOrNumber is not limited to ASCII. An empty host is
// refused, so a server URL must name one.
bool isHostName(QStringView host)
{
    for (const QChar c : host)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.' && c != u'_')
            return false;
    return !host.isEmpty();
}

// The text between the brackets of an IPv6 host: hexadecimal digits, ":" and the dots of an
// embedded IPv4 address.
bool isIpv6Address(QStringView host)
{
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex && u != u':' && u != u'.')
            return false;
    }
    // At least one colon is required, so "[abc]", though all hexadecimal digits, is refused.
    return host.contains(u':');
}

// A port: one to five digits, from 1 to 65535; -1 when it is none.
int portOf(QStringView text)
{
    // Five digits at most keep toInt below from overflowing: "99999" still fits an int and is then
    // refused by the range.
    if (text.isEmpty() || text.size() > 5)
        return -1;
    // Checked by hand because toInt alone would accept a sign, as in "+80".
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return -1;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : -1;
}

// The parameter shown must already be masked, as it goes into the message as it is. The password
// message quotes nothing of the URL at all.
QString describe(UrlProblem problem, const QString& scheme, const QString& shown)
{
    switch (problem) {
    case UrlProblem::None:
        break;
    case UrlProblem::Empty:
        return QStringLiteral("no database given");
    case UrlProblem::UnknownScheme:
        return QStringLiteral("unknown kind of database: %1").arg(scheme);
    case UrlProblem::Malformed:
        return QStringLiteral("invalid database URL: %1 (expected postgresql://USER@HOST:PORT/DATABASE or "
                              "firebird://USER@HOST:PORT/PATH)")
            .arg(shown);
    case UrlProblem::Password:
        return QStringLiteral("a database URL cannot carry the password; "
                              "give it in the environment variable KVD_DB_PASSWORD");
    case UrlProblem::QueryOrFragment:
        return QStringLiteral("the database URL %1 cannot carry options after \"?\" or \"#\"").arg(shown);
    case UrlProblem::BadPort:
        return QStringLiteral("the port in the database URL %1 is not a whole number from 1 to 65535").arg(shown);
    case UrlProblem::NoDatabase:
        return QStringLiteral("the database URL %1 does not say which database to open").arg(shown);
    case UrlProblem::SqliteAuthority:
        return QStringLiteral("an SQLite database is a file: the URL %1 cannot name a user, a password or a host")
            .arg(shown);
    }
    return {};
}

} // namespace

// Made for messages, not for opening: it works on any text, even one that read refuses. The part
// between the first colon after the scheme and the last "@" becomes "****", and in a URL so does
// all that follows the first "?" or "#" after that.
QString maskedAddress(const QString& text)
{
    QString out = text;
    qsizetype colon = -1;
    const bool url = !schemeOf(text, &colon).isEmpty();
    qsizetype start = 0;
    if (url) {
        // The scheme's own colon and the slashes are stepped over, or that colon would be taken
        // for the one between user and password.
        start = colon + 1;
        while (start < out.size() && out.at(start) == u'/')
            ++start;
    }
    // The last "@": a password may hold an "@" of its own.
    qsizetype searchFrom = start;
    const qsizetype at = out.lastIndexOf(u'@');
    if (at > start) {
        const qsizetype separator = out.indexOf(u':', start);
        if (separator >= 0 && separator < at) {
            out.replace(separator + 1, at - separator - 1, QStringLiteral("****"));
            // The four stars fill separator + 1 to separator + 4 and the "@" stands at separator +
            // 5, so the search for "?" or "#" goes on just after it.
            searchFrom = separator + 6;
        }
    }
    if (url) {
        for (qsizetype i = searchFrom; i < out.size(); ++i) {
            if (out.at(i) == u'?' || out.at(i) == u'#') {
                out = out.left(i + 1) + QStringLiteral("****");
                break;
            }
        }
    }
    return out;
}

// The throwing form of read. The text is trimmed here again, as read does, so that the message
// shows what was examined.
DatabaseUrl DatabaseUrl::parse(const QString& text)
{
    UrlProblem problem = UrlProblem::None;
    QString scheme;
    const std::optional<DatabaseUrl> url = read(text, &problem, &scheme);
    if (!url)
        throw DatabaseError(describe(problem, scheme, maskedAddress(text.trimmed())));
    return *url;
}

// The form that does not throw: on failure it returns nothing and sets *problem, which must not be
// null. The parameter schemeOut may be null and is written only for an unknown scheme.
std::optional<DatabaseUrl> DatabaseUrl::read(const QString& text, UrlProblem* problem, QString* schemeOut)
{
    *problem = UrlProblem::None;
    const auto fail = [problem](UrlProblem why) {
        *problem = why;
        return std::optional<DatabaseUrl>();
    };
    DatabaseUrl out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fail(UrlProblem::Empty);
    qsizetype colon = -1;
    const QString scheme = schemeOf(trimmed, &colon);
    const QString rest = colon >= 0 ? trimmed.mid(colon + 1) : trimmed;
    // Without a scheme the whole trimmed text is the file path, so "C:\data.db" arrives here
    // intact, and no percent decoding is done on it.
    if (scheme.isEmpty()) {
        out.engine = Engine::Sqlite;
        out.database = trimmed;
    } else if (scheme == u"file") {
        if (hasQueryOrFragment(rest))
            return fail(UrlProblem::QueryOrFragment);
        const QUrl url(trimmed);
        if (!url.userInfo().isEmpty())
            return fail(UrlProblem::SqliteAuthority);
        out.engine = Engine::Sqlite;
        out.database = url.toLocalFile();
    } else if (scheme == u"sqlite") {
        if (hasQueryOrFragment(rest))
            return fail(UrlProblem::QueryOrFragment);
        QString file = rest;
        if (file.startsWith(QStringLiteral("//"))) {
            file = file.mid(2);
            if (file.left(file.indexOf(u'/')).contains(u'@'))
                return fail(UrlProblem::SqliteAuthority);
        }
        out.engine = Engine::Sqlite;
        out.database = file;
    } else if (scheme == u"postgresql" || scheme == u"postgres" || scheme == u"firebird") {
        if (!rest.startsWith(QStringLiteral("//")))
            return fail(UrlProblem::Malformed);
        const QString afterSlashes = rest.mid(2);
        const qsizetype pathStart = afterSlashes.indexOf(u'/');
        const QString authority = pathStart < 0 ? afterSlashes : afterSlashes.left(pathStart);
        const qsizetype at = authority.lastIndexOf(u'@');
        const QString userInfo = at < 0 ? QString() : authority.left(at);
        // Tested before the query and fragment check, so that a URL with both faults is answered
        // with the advice on where the password belongs.
        if (userInfo.contains(u':'))
            return fail(UrlProblem::Password);
        if (hasQueryOrFragment(afterSlashes))
            return fail(UrlProblem::QueryOrFragment);
        const QString hostPort = authority.mid(at + 1);
        QString host = hostPort;
        QString portText;
        bool hasPort = false;
        // A bracketed host is split at its "]", because its own colons would otherwise be taken
        // for the one before the port. What follows the bracket must be nothing or a colon and a
        // port.
        if (hostPort.startsWith(u'[')) {
            const qsizetype close = hostPort.indexOf(u']');
            if (close < 0)
                return fail(UrlProblem::Malformed);
            host = hostPort.mid(1, close - 1);
            const QString after = hostPort.mid(close + 1);
            if (!after.isEmpty() && !after.startsWith(u':'))
                return fail(UrlProblem::Malformed);
            hasPort = !after.isEmpty();
            portText = after.mid(1);
            if (!isIpv6Address(host))
                return fail(UrlProblem::Malformed);
        } else {
            const qsizetype portColon = hostPort.indexOf(u':');
            // Kept apart from the port text so that "host:" with nothing after the colon is
            // refused as a bad port instead of passing as a URL without one.
            hasPort = portColon >= 0;
            host = hasPort ? hostPort.left(portColon) : hostPort;
            portText = hasPort ? hostPort.mid(portColon + 1) : QString();
            if (!isHostName(host))
                return fail(UrlProblem::Malformed);
        }
        if (hasPort) {
            out.port = portOf(portText);
            if (out.port < 0)
                return fail(UrlProblem::BadPort);
        }
        out.engine = scheme == u"firebird" ? Engine::Firebird : Engine::PostgreSql;
        out.host = host.toLower();
        out.user = decoded(userInfo);
        // A PostgreSQL database name, or a Firebird alias or file path (which keeps its own slash).
        out.database = pathStart < 0 ? QString() : decoded(afterSlashes.mid(pathStart + 1));
    } else {
        if (schemeOut)
            *schemeOut = scheme;
        return fail(UrlProblem::UnknownScheme);
    }
    // Shared by every scheme: "sqlite:" alone ends here, and so does a server URL with no slash
    // after the host or nothing behind it.
    if (out.database.isEmpty())
        return fail(UrlProblem::NoDatabase);
    return out;
}

QString DatabaseUrl::driverName() const
{
    switch (engine) {
    case Engine::Sqlite:
        return QStringLiteral("QSQLITE");
    case Engine::PostgreSql:
        return QStringLiteral("QPSQL");
    case Engine::Firebird:
        return QStringLiteral("QIBASE");
    }
    return {};
}

// For a server the address is rebuilt from the parsed parts, among which there is no password,
// since read refuses a URL that carries one. Both "postgres" and "postgresql" are shown as
// "postgresql", and the port appears only when one was given.
QString DatabaseUrl::displayName() const
{
    if (engine == Engine::Sqlite)
        return maskedAddress(QDir::toNativeSeparators(database));
    const QString who = user.isEmpty() ? QString() : user + u'@';
    const QString where = host + (port > 0 ? QStringLiteral(":%1").arg(port) : QString());
    const QString scheme = engine == Engine::PostgreSql ? QStringLiteral("postgresql") : QStringLiteral("firebird");
    return QStringLiteral("%1://%2%3/%4").arg(scheme, who, where, database);
}

// Gives an empty text when the variable is not set, which Connection takes as no password to pass
// on.
QString passwordFromEnvironment()
{
    return qEnvironmentVariable("KVD_DB_PASSWORD");
}

SqliteConnection::SqliteConnection(const QString& filePath, SqliteOpenMode mode)
    : name_(uniqueConnectionName(u"sqlite")), filePath_(filePath)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw DatabaseError(QStringLiteral("the Qt SQLite driver (QSQLITE) is not available"));
    const QString failure = openSqlite(name_, filePath_, mode);
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

SqliteConnection::~SqliteConnection()
{
    closeAndRemove(name_);
}

QSqlDatabase SqliteConnection::database() const
{
    return QSqlDatabase::database(name_, false);
}

// Registers and opens the connection or throws DatabaseError. For SQLite the password is not used
// and the file is opened for reading and writing.
Connection::Connection(const DatabaseUrl& url, const QString& password)
    : url_(url), name_(uniqueConnectionName(u"connection"))
{
    requireDriver(url_.driverName());
    if (url_.engine == Engine::Sqlite) {
        const QString failure = openSqlite(name_, url_.database, SqliteOpenMode::ReadWrite);
        if (!failure.isEmpty())
            throw DatabaseError(failure);
        return;
    }
    QString failure;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(url_.driverName(), name_);
        database.setHostName(url_.host);
        // With no port in the URL none is set, which leaves the choice to the driver's default.
        if (url_.port > 0)
            database.setPort(url_.port);
        database.setDatabaseName(url_.database);
        database.setUserName(url_.user);
        if (!password.isEmpty())
            database.setPassword(password);
        // A server that does not answer fails the run instead of hanging it.
        if (url_.engine == Engine::PostgreSql)
            database.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!database.open()) {
            failure = QStringLiteral("cannot open database %1: %2")
                          .arg(url_.displayName(), database.lastError().text().trimmed());
            // Drivers do not quote the password back; this keeps it so should one ever do.
            if (!password.isEmpty())
                failure.replace(password, QStringLiteral("********"));
        }
    }
    // Done outside the block, once the handle is gone, and before the throw, because the
    // destructor does not run for an object whose constructor fails.
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name_);
        throw DatabaseError(failure);
    }
}

Connection::~Connection()
{
    closeAndRemove(name_);
}

// Returns a handle to the connection opened by the constructor, without trying to reopen it. It
// serves only while this object lives, as the destructor closes the connection and removes its
// name.
QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(name_, false);
}

} // namespace db
