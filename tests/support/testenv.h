// What a test of the platform or the screen stands on: the application object with its main
// window, the shared data module on a temporary SQLite database, a recording presenter, and a
// temporary reports directory.
#pragma once

#include "db/connection.h"
#include "db/demodata.h"
#include "db/schema.h"
#include "host/data/connection.h"
#include "host/report/definition.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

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

// Runs statements on a database file through a connection of its own (read-write).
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

class Env final {
public:
    explicit Env(bool demo = true, const QString& locale = QStringLiteral("pt_BR"))
    {
        vcl::InitRegionalSettings(locale);
        dbPath = dir.filePath(QStringLiteral("empresa.sqlite"));
        makeDatabase(dbPath, demo);
        reportsDir = dir.filePath(QStringLiteral("reports"));
        QDir().mkpath(reportsDir);
        report::SetReportsDirectory(reportsDir);
        app = std::make_unique<vcl::TApplication>();
        app->MainForm()->show();
        dataModule = std::make_unique<data::TdtmDBGeral>();
        dataModule->Connect(dbPath);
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

    QTemporaryDir dir;
    QString dbPath;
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
