// What a test of the platform or the screen stands on: the application object with its main
// window, the shared data module on the company database of the engine the run is for (a temporary
// SQLite file by default; see database.h), a recording presenter, and a temporary reports
// directory.
#pragma once

#include "db/connection.h"
#include "db/demodata.h"
#include "db/schema.h"
#include "db/sql.h"
#include "host/data/connection.h"
#include "host/report/definition.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "tests/support/database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace testenv {

// Makes an SQLite database file: the schema with the demo data (a few assets), or the bare schema.
inline void makeDatabase(const QString& file, bool demo, qint64 assets = 60)
{
    db::SqliteConnection connection(file);
    QSqlDatabase database = connection.database();
    if (demo) {
        db::DemoOptions options;
        options.assets = assets;
        db::createDemoDatabase(database, options);
    } else {
        db::createSchema(database);
    }
}

// Runs statements on an SQLite file through a connection of its own (read-write).
inline void execOn(const QString& file, const QStringList& statements)
{
    db::SqliteConnection connection(file);
    QSqlDatabase database = connection.database();
    for (const QString& sql : statements) {
        QSqlQuery q(database);
        if (!q.exec(sql))
            qFatal("fixture statement failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
}

// Fixture statements that make DIGITOS, the ten digits: D the digit, C its character, R the
// character of its nine's complement.
inline QStringList digitsTable()
{
    QStringList statements{
        QStringLiteral("CREATE TABLE DIGITOS (D INTEGER NOT NULL PRIMARY KEY, C VARCHAR(1) NOT NULL, "
                       "R VARCHAR(1) NOT NULL)")};
    for (int d = 0; d <= 9; ++d) // one row a statement: Firebird 3 has no multi-row VALUES
        statements.append(QStringLiteral("INSERT INTO DIGITOS (D, C, R) VALUES (%1, '%1', '%2')").arg(d).arg(9 - d));
    return statements;
}

// A query of the numbers 0 .. 10^places - 1, on every engine, from DIGITOS crossed with itself (a
// recursive query would do on SQLite and PostgreSQL, but Firebird stops recursing at 1024 levels):
// N the number, T its digits zero-padded to `places`, R the digits of 10^places - 1 - N.
inline QString countingRows(int places)
{
    QStringList number, text, complement, from;
    for (int p = 1; p <= places; ++p) {
        const QString alias = QStringLiteral("D%1").arg(p);
        qint64 weight = 1;
        for (int q = p; q < places; ++q)
            weight *= 10;
        number.append(QStringLiteral("%1.D * %2").arg(alias).arg(weight));
        text.append(alias + QStringLiteral(".C"));
        complement.append(alias + QStringLiteral(".R"));
        from.append(QStringLiteral("DIGITOS ") + alias);
    }
    return QStringLiteral("SELECT %1 AS N, %2 AS T, %3 AS R FROM %4")
        .arg(number.join(QStringLiteral(" + ")), text.join(QStringLiteral(" || ")),
             complement.join(QStringLiteral(" || ")), from.join(QStringLiteral(", ")));
}

// How a test environment starts: its database's content and the regional settings.
struct Options {
    bool demo = true;
    QString locale = QStringLiteral("pt_BR");
    qint64 assets = 60;
    // Statements run as the database's owner once it is made: the same for every test of a class,
    // so that a server database made for them serves the next test as it stands.
    QStringList fixture = {};
};

class Env final {
public:
    explicit Env(bool demo = true, const QString& locale = QStringLiteral("pt_BR"))
        : Env(Options{.demo = demo, .locale = locale})
    {
    }
    explicit Env(const Options& options)
    {
        // What the application keeps per user (saved filter sets, the index of report definitions) goes to the test's own folder,
        // never to the home of whoever runs the tests, and never to another test's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        vcl::InitRegionalSettings(options.locale);
        if (onServer()) {
            ServerDatabase::instance().provide(Content{options.demo, options.assets, options.fixture});
            url = ServerDatabase::instance().readerUrl();
        } else {
            dbPath = dir.filePath(QStringLiteral("empresa.sqlite"));
            makeDatabase(dbPath, options.demo, options.assets);
            execOn(dbPath, options.fixture);
            url = dbPath;
        }
        reportsDir = dir.filePath(QStringLiteral("reports"));
        QDir().mkpath(reportsDir);
        report::SetReportsDirectory(reportsDir);
        app = std::make_unique<vcl::TApplication>();
        app->MainForm()->show();
        dataModule = std::make_unique<data::TdtmDBGeral>();
        dataModule->Connect(url);
    }
    ~Env()
    {
        app.reset(); // the forms go before the data module they read through
        dataModule.reset();
    }

    // A report definition file in the reports directory.
    void writeReport(const QString& fileName, const QByteArray& json) const
    {
        QFile f(QDir(reportsDir).filePath(fileName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    // Fixtures, on every engine: statements and rows written as the database's owner (on a server
    // the reader may read the tables they create), and plain reads of what the database holds.
    void exec(const QStringList& statements) const
    {
        if (onServer())
            ServerDatabase::instance().exec(statements);
        else
            execOn(dbPath, statements);
    }
    void insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows) const
    {
        if (onServer()) {
            ServerDatabase::instance().insertRows(table, columns, rows);
            return;
        }
        db::SqliteConnection connection(dbPath);
        QSqlDatabase database = connection.database();
        db::Transaction transaction(database);
        QSqlQuery insert(database);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, columns.join(QStringLiteral(", ")),
                                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))))
            qFatal("fixture rows for %s: %s", qPrintable(table), qPrintable(insert.lastError().text()));
        for (const QVariantList& row : rows) {
            for (qsizetype c = 0; c < row.size(); ++c)
                insert.bindValue(int(c), row.at(c));
            if (!insert.exec())
                qFatal("fixture rows for %s: %s", qPrintable(table), qPrintable(insert.lastError().text()));
        }
        insert = QSqlQuery();
        transaction.commit();
    }
    QList<QVariantList> select(const QString& sql) const
    {
        if (onServer())
            return ServerDatabase::instance().select(sql);
        db::SqliteConnection connection(dbPath, db::SqliteOpenMode::ReadOnly);
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        query.exec(sql);
        return readAll(std::move(query), sql);
    }
    // Drops a table of the schema, whatever refers to it.
    void dropSchemaTable(const QString& table) const
    {
        if (onServer())
            ServerDatabase::instance().dropSchemaTable(table);
        else
            execOn(dbPath, {QStringLiteral("PRAGMA foreign_keys = OFF"), QStringLiteral("DROP TABLE %1").arg(table)});
    }
    // The data module anew, as after the tables a fixture made.
    void reconnect() const { dataModule->Connect(url); }

    QTemporaryDir dir;
    QString url;    // what the data module connects to: the SQLite file or the reader's URL
    QString dbPath; // SQLite only: the database file
    QString reportsDir;
    vcl::ScopedRecordingPresenter presenter;
    std::unique_ptr<vcl::TApplication> app;
    std::unique_ptr<data::TdtmDBGeral> dataModule;
};

// Gives the window the keyboard, as a user's click on it would (offscreen has no window manager).
inline void activate(QWidget* widget)
{
    QWidget* window = widget->window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The control that holds the focus in the widget's window (offscreen does not reactivate a window
// after a message box, so the window's own focus widget is asked).
inline QWidget* focused(QWidget* form)
{
    QWidget* focus = form->focusWidget();
    for (QWidget* w = focus; w && w != form; w = w->parentWidget())
        if (dynamic_cast<vcl::TWinControl*>(w))
            return w;
    return focus;
}

inline QString focusedName(QWidget* form)
{
    QWidget* w = focused(form);
    return w ? w->objectName() : QString();
}

} // namespace testenv
