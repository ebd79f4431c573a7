// The company database that a test of the platform or the screen runs on, by engine.
//
// KVD_TEST_ENGINE chooses the engine: unset, empty or "sqlite" gives each test environment a new
// SQLite file of its own; "postgresql" and "firebird" run the same tests on the servers that
// scripts/services.sh starts, named by what its env file exports (KVD_TEST_PG_ADMIN_URL and
// KVD_TEST_PG_URL, KVD_TEST_FB_ADMIN_URL and KVD_TEST_FB_URL, the password in KVD_DB_PASSWORD).
// The owner's URL makes the tables and the fixtures; the data module reads through the reader's
// URL (SELECT only), as the application does. A run on a server whose variables are absent ends
// before main with kSkipExitCode, which CTest reports as skipped.
//
// On a server the process has one database: on PostgreSQL one it creates (and drops at the end),
// on Firebird the one the URL names (so no two Firebird runs may overlap). Making it is slow there,
// so the process makes it once and hands it to the next test environment that asks for the same
// content, unless a fixture changed the schema's tables meanwhile; tables that a test created for
// itself are dropped before the database is handed on.
#pragma once

#include "db/connection.h"
#include "db/demodata.h"
#include "db/schema.h"
#include "db/sql.h"
#include "host/data/rowsmodel.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testenv {

// The exit code of a run skipped because its server is not configured (CTest's SKIP_RETURN_CODE).
inline constexpr int kSkipExitCode = 77;

inline QString engineName(db::Engine engine)
{
    switch (engine) {
    case db::Engine::Sqlite:
        break;
    case db::Engine::PostgreSql:
        return QStringLiteral("postgresql");
    case db::Engine::Firebird:
        return QStringLiteral("firebird");
    }
    return QStringLiteral("sqlite");
}

// The engine that KVD_TEST_ENGINE names; a name that is no engine ends the run.
inline db::Engine engine()
{
    static const db::Engine chosen = [] {
        const QString name = qEnvironmentVariable("KVD_TEST_ENGINE").trimmed().toLower();
        for (const db::Engine e : {db::Engine::Sqlite, db::Engine::PostgreSql, db::Engine::Firebird})
            if (name == engineName(e) || (name.isEmpty() && e == db::Engine::Sqlite))
                return e;
        std::fprintf(stderr, "KVD_TEST_ENGINE=%s is not an engine: use sqlite, postgresql or firebird\n",
                     qPrintable(name));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }();
    return chosen;
}

inline bool onServer()
{
    return engine() != db::Engine::Sqlite;
}

// The variables of the server an engine runs on: the owner's URL, then the reader's.
inline QStringList serverVariables(db::Engine engine)
{
    if (engine == db::Engine::PostgreSql)
        return {QStringLiteral("KVD_TEST_PG_ADMIN_URL"), QStringLiteral("KVD_TEST_PG_URL")};
    if (engine == db::Engine::Firebird)
        return {QStringLiteral("KVD_TEST_FB_ADMIN_URL"), QStringLiteral("KVD_TEST_FB_URL")};
    return {};
}

namespace detail {

// Before main: a run on a server that the environment does not name is skipped, loudly.
inline const bool serverConfigured = [] {
    QStringList missing;
    for (const QString& variable : serverVariables(engine()))
        if (qEnvironmentVariableIsEmpty(qPrintable(variable)))
            missing.append(variable);
    if (missing.isEmpty())
        return true;
    std::printf("SKIP: KVD_TEST_ENGINE=%s, but %s unset: start the test servers with scripts/services.sh start, "
                "then source the file that scripts/services.sh env names\n",
                qPrintable(engineName(engine())), qPrintable(missing.join(QStringLiteral(" and "))));
    std::fflush(stdout);
    std::_Exit(kSkipExitCode);
}();

// A database that a fixture cannot be written to is a broken test run, not a failed test.
[[noreturn]] inline void fatal(const QString& message);

inline QString upper(const QString& name)
{
    return name.trimmed().toUpper();
}

} // namespace detail

// What a database holds when a test environment gets it: the demo data (with so many assets) or
// the bare schema, then the fixture's statements.
struct Content {
    bool demo = true;
    qint64 assets = 60;
    QStringList fixture;

    bool operator==(const Content&) const = default;
};

// Reads a result to its end through the data layer's rows (which trims Firebird's CHAR padding).
inline QList<QVariantList> readAll(QSqlQuery&& query, const QString& sql)
{
    if (!query.isActive())
        detail::fatal(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
    data::TRowsModel rows;
    rows.setQuery(std::move(query));
    while (rows.canFetchMore())
        rows.fetchMore();
    if (rows.lastError().isValid())
        detail::fatal(QStringLiteral("%1: %2").arg(sql, rows.lastError().text()));
    QList<QVariantList> out;
    out.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < rows.columnCount(); ++c)
            row.append(rows.value(r, c));
        out.append(row);
    }
    rows.clear(); // the query goes before its connection
    return out;
}

// The one database of this process on a PostgreSQL or Firebird server.
class ServerDatabase final {
public:
    // Made on first use; dropped (PostgreSQL) or tidied (Firebird) when the application object
    // goes, before its connections would outlive it.
    static ServerDatabase& instance()
    {
        if (!instance_) {
            instance_.reset(new ServerDatabase);
            qAddPostRoutine([] { release(); });
        }
        return *instance_;
    }
    static void release()
    {
        if (!instance_)
            return;
        std::unique_ptr<ServerDatabase> going = std::move(instance_);
        going->shutDown();
    }

    const QString& readerUrl() const { return readerUrl_; }

    // Makes the database hold `content`: the one it holds when nothing changed it since it was made
    // for the same content (only the tables that tests created go), otherwise a new one.
    void provide(const Content& content)
    {
        try {
            if (built_ && !changed_ && content == content_) {
                dropOwnTables(testTables_);
                return;
            }
            rebuild(content);
        } catch (const db::DatabaseError& error) {
            detail::fatal(
                QStringLiteral("the %1 database could not be made: %2").arg(engineName(engine()), error.message()));
        }
    }

    // Runs statements as the owner. A table a statement creates is the test's own: the reader may
    // read it, and it is dropped before the database serves another test. Writing to a table of
    // the schema (anything but creating, indexing or filling a table of the test's own) marks the
    // database as changed: the next test environment gets a new one.
    void exec(const QStringList& statements)
    {
        QSqlQuery query(owner());
        for (const QString& sql : statements) {
            const QString created = target(sql, createdTable());
            const QString dropped = target(sql, droppedTable());
            const bool own = ownsTable(target(sql, writtenTable())) || ownsTable(dropped);
            if (!own && created.isEmpty())
                changed_ = true;
            if (!query.exec(sql))
                detail::fatal(QStringLiteral("fixture statement failed: %1: %2").arg(sql, query.lastError().text()));
            if (!created.isEmpty())
                adopt(created);
            if (own && !dropped.isEmpty()) {
                testTables_.removeAll(dropped);
                fixtureTables_.removeAll(dropped);
            }
        }
    }

    // Inserts rows with bound values, in one transaction.
    void insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
    {
        if (!ownsTable(table))
            changed_ = true;
        QSqlDatabase database = owner();
        try {
            db::Transaction transaction(database);
            QSqlQuery insert(database);
            db::prepare(insert, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, columns.join(QStringLiteral(", ")),
                                         QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
            for (const QVariantList& row : rows) {
                for (qsizetype c = 0; c < row.size(); ++c)
                    insert.bindValue(int(c), row.at(c));
                db::exec(insert);
            }
            insert = QSqlQuery(); // finished before the commit
            transaction.commit();
        } catch (const db::DatabaseError& error) {
            detail::fatal(QStringLiteral("fixture rows for %1 failed: %2").arg(table, error.message()));
        }
    }

    QList<QVariantList> select(const QString& sql)
    {
        QSqlQuery query(owner());
        query.setForwardOnly(true);
        query.exec(sql);
        return readAll(std::move(query), sql);
    }

    // Drops a table of the schema with the foreign keys that refer to it.
    void dropSchemaTable(const QString& table)
    {
        changed_ = true;
        if (engine() == db::Engine::PostgreSql) {
            exec({QStringLiteral("DROP TABLE %1 CASCADE").arg(table)});
            return;
        }
        // Firebird drops no table that a foreign key names, nor has CASCADE.
        const QList<QVariantList> references =
            select(QStringLiteral("SELECT FK.RDB$RELATION_NAME, FK.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS FK"
                                  " JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = FK.RDB$CONSTRAINT_NAME"
                                  " JOIN RDB$RELATION_CONSTRAINTS PK ON PK.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ"
                                  " WHERE PK.RDB$RELATION_NAME = '%1'")
                       .arg(detail::upper(table)));
        QStringList statements;
        for (const QVariantList& fk : references)
            statements.append(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                                  .arg(fk.at(0).toString().trimmed(), fk.at(1).toString().trimmed()));
        statements.append(QStringLiteral("DROP TABLE %1").arg(table));
        exec(statements);
    }

private:
    ServerDatabase()
    {
        const QStringList variables = serverVariables(engine());
        QString ownerUrl = qEnvironmentVariable(qPrintable(variables.at(0)));
        QString readerUrl = qEnvironmentVariable(qPrintable(variables.at(1)));
        try {
            readerUser_ = db::DatabaseUrl::parse(readerUrl).user;
            if (engine() == db::Engine::PostgreSql) {
                // A database of this process's own, so that runs never meet.
                admin_ =
                    std::make_unique<db::Connection>(db::DatabaseUrl::parse(ownerUrl), db::passwordFromEnvironment());
                const QString name = QStringLiteral("kvd_teste_%1_%2")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
                db::exec(admin_->database(), QStringLiteral("CREATE DATABASE %1").arg(name));
                dropped_ = name;
                ownerUrl = withDatabase(ownerUrl, name);
                readerUrl = withDatabase(readerUrl, name);
            }
            owner_ = std::make_unique<db::Connection>(db::DatabaseUrl::parse(ownerUrl), db::passwordFromEnvironment());
            if (engine() == db::Engine::PostgreSql)
                // A connection that still holds a table fails the fixture instead of hanging it.
                db::exec(owner_->database(), QStringLiteral("SET lock_timeout = '30s'"));
        } catch (const db::DatabaseError& error) {
            shutDown();
            std::fprintf(stderr, "the %s server cannot be used: %s\n", qPrintable(engineName(engine())),
                         qPrintable(error.message()));
            std::fflush(stderr);
            std::abort();
        }
        readerUrl_ = readerUrl;
    }

    // The same URL with another database.
    static QString withDatabase(const QString& url, const QString& database)
    {
        QUrl changed(url, QUrl::StrictMode);
        changed.setPath(u'/' + database);
        return changed.toString();
    }

    static const QRegularExpression& createdTable()
    {
        static const QRegularExpression re(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(\w+))"),
                                           QRegularExpression::CaseInsensitiveOption);
        return re;
    }
    static const QRegularExpression& droppedTable()
    {
        static const QRegularExpression re(QStringLiteral(R"(^\s*DROP\s+TABLE\s+(\w+))"),
                                           QRegularExpression::CaseInsensitiveOption);
        return re;
    }
    static const QRegularExpression& writtenTable()
    {
        static const QRegularExpression re(
            QStringLiteral(
                R"(^\s*(?:INSERT\s+INTO|UPDATE|DELETE\s+FROM|CREATE\s+(?:UNIQUE\s+)?INDEX\s+\w+\s+ON)\s+(\w+))"),
            QRegularExpression::CaseInsensitiveOption);
        return re;
    }
    static QString target(const QString& sql, const QRegularExpression& re)
    {
        const QRegularExpressionMatch m = re.match(sql);
        return m.hasMatch() ? detail::upper(m.captured(1)) : QString();
    }

    QSqlDatabase owner() const { return owner_->database(); }

    bool ownsTable(const QString& table) const
    {
        const QString name = detail::upper(table);
        return !name.isEmpty() && (testTables_.contains(name) || (building_ && fixtureTables_.contains(name)));
    }

    // A table a statement created: the reader may read it; it goes with the content it was made for.
    void adopt(const QString& table)
    {
        db::exec(owner(), QStringLiteral("GRANT SELECT ON %1 TO %2").arg(table, readerUser_));
        (building_ ? fixtureTables_ : testTables_).append(table);
    }

    void dropOwnTables(QStringList& tables)
    {
        for (const QString& table : tables)
            db::exec(owner(), QStringLiteral("DROP TABLE %1").arg(table));
        tables.clear();
    }

    void rebuild(const Content& content)
    {
        built_ = false;
        dropOwnTables(testTables_);
        dropOwnTables(fixtureTables_);
        QSqlDatabase database = owner();
        if (engine() == db::Engine::Firebird && !cleared_) {
            // Firebird's database outlives the runs: a run that ended early may have left tables of
            // its own there (the owner's, beside the schema's, which go below children first).
            const QStringList schema = db::tableNames() + db::supportTableNames(db::Engine::Firebird);
            for (const QVariantList& row :
                 select(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$OWNER_NAME = CURRENT_USER"
                                       " AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"))) {
                const QString table = row.value(0).toString().trimmed();
                if (!schema.contains(table))
                    db::exec(database, QStringLiteral("DROP TABLE %1").arg(table));
            }
        }
        cleared_ = true;
        db::dropTables(database);
        if (content.demo) {
            db::DemoOptions options;
            options.assets = content.assets;
            db::createDemoDatabase(database, options);
        } else {
            db::createSchema(database);
        }
        db::grantRead(database, readerUser_);
        content_ = content;
        changed_ = false;
        building_ = true;
        exec(content.fixture);
        building_ = false;
        changed_ = false;
        built_ = true;
    }

    void shutDown() noexcept
    {
        try {
            if (owner_ && engine() == db::Engine::Firebird) {
                // The schema stays for the next run; the tables of this one's tests go.
                dropOwnTables(testTables_);
                dropOwnTables(fixtureTables_);
            }
        } catch (const db::DatabaseError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        }
        owner_.reset();
        if (admin_ && !dropped_.isEmpty()) {
            QSqlQuery drop(admin_->database());
            // A name this process made up; identifiers cannot be bound.
            if (!drop.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dropped_)))
                std::fprintf(stderr, "cannot drop %s: %s\n", qPrintable(dropped_), qPrintable(drop.lastError().text()));
        }
        admin_.reset();
    }

    inline static std::unique_ptr<ServerDatabase> instance_;

    std::unique_ptr<db::Connection> admin_; // PostgreSQL: the owner's own database, to create and drop ours
    std::unique_ptr<db::Connection> owner_;
    QString dropped_;
    QString readerUrl_;
    QString readerUser_;
    Content content_;
    bool built_ = false;        // holds content_
    bool changed_ = false;      // a fixture wrote to the schema's tables since
    bool cleared_ = false;      // tables left by earlier runs are gone
    bool building_ = false;     // the content's own fixture runs
    QStringList fixtureTables_; // created by content_.fixture
    QStringList testTables_;    // created by tests since
};

[[noreturn]] inline void detail::fatal(const QString& message)
{
    ServerDatabase::release(); // a PostgreSQL database of this run is not left behind
    qFatal("%s", qPrintable(message));
}

} // namespace testenv
