// The screen in the main window: it opens at the top left of what the MDI area shows and is
// reached by scrolling when the window is smaller than it; the main window keeps its size, place
// and maximised state; the application's icon; the database in the status bar's permanent part.
#include "tests/support/screenenv.h"

#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>

class tst_MainWindow final : public QObject {
    Q_OBJECT

private slots:
    // However small the main window, the screen's top left is in sight, and the rest is reached
    // by the scroll bars.
    void screenOpensTopLeftAndScrollsWhenItDoesNotFit_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        // The sizes lie on both sides of what the screen needs: it fits at 900x600 and 1100x760
        // and overflows at 500x300, so the scroll bars are checked both absent and present.
        QTest::newRow("900x600") << QSize(900, 600) << false;
        QTest::newRow("500x300") << QSize(500, 300) << true;
        QTest::newRow("1100x760") << QSize(1100, 760) << false;
    }
    void screenOpensTopLeftAndScrollsWhenItDoesNotFit()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        testenv::Env env;
        env.writeReport(QStringLiteral("KVD047-teste.json"),
                        "{\"code\": \"KVD047\", \"title\": \"Teste\", \"sql\": \"SELECT CDEMPRESA FROM EMPRESA\"}");
        vcl::TMainForm* main = env.app->MainForm();
        main->resize(window);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        Cli_kvd04700::StartUp();
        CriaRelDeprCont();
        QMdiSubWindow* sub = frmDeprContBem->SubWindow();
        QVERIFY(sub);
        QApplication::processEvents();
        QMdiArea* area = main->MdiArea();
        // Read before any scrolling, because QMdiArea scrolls by moving its subwindows, which
        // changes their position in the viewport.
        QCOMPARE(sub->pos(), QPoint(0, 0));
        const QRect visible = area->viewport()->rect();
        QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
        if (scrolls) {
            QVERIFY(!visible.contains(sub->geometry()));
            // Both bars at their maximum move the subwindow up and left as far as it goes; its
            // bottom right corner, the point furthest from the opening view, must then be inside
            // the viewport.
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QApplication::processEvents();
            QVERIFY2(visible.contains(sub->geometry().bottomRight()), qPrintable(QStringLiteral("%1,%2 outside %3x%4")
                                                                                     .arg(sub->geometry().right())
                                                                                     .arg(sub->geometry().bottom())
                                                                                     .arg(visible.width())
                                                                                     .arg(visible.height())));
        } else {
            QVERIFY(visible.contains(sub->geometry()));
        }
        // Release runs in the reverse order of the start: the application existed before StartUp,
        // so it goes before ShutDown.
        env.app.reset();
        Cli_kvd04700::ShutDown();
    }

    void windowKeepsSizePlaceAndMaximisedState_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void windowKeepsSizePlaceAndMaximisedState()
    {
        QFETCH(bool, maximised);
        QTemporaryDir dir;
        // An INI file in the temporary directory keeps the user's own settings out of the test.
        // The directory is declared first and so outlives the settings object, which may still
        // write when destroyed.
        QSettings settings(dir.filePath(QStringLiteral("ativofixo.conf")), QSettings::IniFormat);
        QRect normal;
        {
            vcl::TMainForm first;
            QVERIFY(!first.RestoreWindowState(settings)); // nothing kept yet
            first.setGeometry(QRect(40, 50, 820, 540));
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            // Read back instead of reusing the requested rectangle, since a window manager may
            // adjust it, and read before maximising, after which geometry() gives the maximised
            // rectangle.
            normal = first.geometry();
            if (maximised) {
                first.showMaximized();
                QTRY_VERIFY(first.isMaximized()); // a window manager maximises in its own time
            }
            QApplication::processEvents();
            first.close();
            // Saving follows close(), so the size and state must still be readable from a window
            // that has been closed.
            first.SaveWindowState(settings);
        }
        vcl::TMainForm next;
        QVERIFY(next.RestoreWindowState(settings));
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QTRY_COMPARE(next.isMaximized(), maximised);
        if (!maximised)
            QTRY_COMPARE(next.geometry(), normal);
        // In the maximised row this proves that the normal size was kept beside the maximised
        // state. Only the size is compared here; the place is checked in the normal row.
        next.showNormal();
        QTRY_COMPARE(next.geometry().size(), normal.size());
    }

    void settingsFileIsWrittenOnlyWhenTheWindowStateChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ativofixo.conf"));
        QSettings settings(path, QSettings::IniFormat);
        vcl::TMainForm window;
        window.setGeometry(QRect(40, 50, 820, 540));
        window.SaveWindowState(settings);
        settings.sync();
        QVERIFY(QFile::exists(path));
        // With the file taken away, the same state saved again writes nothing; another state
        // writes the file, with that state.
        QVERIFY(QFile::remove(path));
        window.SaveWindowState(settings);
        settings.sync();
        QVERIFY(!QFile::exists(path));
        window.setGeometry(QRect(60, 70, 700, 500));
        window.SaveWindowState(settings);
        settings.sync();
        QVERIFY(QFile::exists(path));
        vcl::TMainForm next;
        QVERIFY(next.RestoreWindowState(QSettings(path, QSettings::IniFormat)));
        QCOMPARE(next.saveGeometry(), window.saveGeometry());
    }

    void applicationAndItsWindowsShowTheirIcon()
    {
        testenv::ScreenEnv s;
        const QImage own = vcl::ApplicationIcon().pixmap(32).toImage();
        QVERIFY(!own.isNull());
        // Not a blank square: the drawing has several colours.
        QSet<QRgb> colours;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                colours.insert(own.pixel(x, y));
        QVERIFY(colours.size() > 4);
        QCOMPARE(QApplication::windowIcon().pixmap(32).toImage(), own);
        QCOMPARE(s.env.app->MainForm()->windowIcon().pixmap(32).toImage(), own);
        QCOMPARE(s.screen->SubWindow()->windowIcon().pixmap(32).toImage(), own);
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
        // Each size a window system may ask for is drawn at that size, and the disabled look is
        // the style's, not the normal picture.
        for (const QSize& size : vcl::ApplicationIcon().availableSizes())
            QCOMPARE(vcl::ApplicationIcon().pixmap(size).size(), size);
        const QImage disabled = vcl::ApplicationIcon().pixmap(32, QIcon::Disabled).toImage();
        QCOMPARE(disabled.size(), own.size());
        QVERIFY(disabled != own);
    }

    // A notice, or a menu's status tip, never takes the database away.
    void statusBarKeepsTheDatabase()
    {
        testenv::ScreenEnv s;
        vcl::TMainForm* main = s.env.app->MainForm();
        main->SetDatabaseText(QStringLiteral("Banco de dados: /tmp/empresa.sqlite"));
        QLabel* label = main->findChild<QLabel*>(QStringLiteral("lblBancoDados"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        // A temporary message hides the widgets added to a status bar normally but not the
        // permanent ones, so the label stays visible only if it was added as permanent.
        main->statusBar()->showMessage(QStringLiteral("Variante carregada."));
        // An empty tip is what Qt sends when the pointer leaves a menu entry; the main window
        // answers it by clearing the message.
        QStatusTipEvent tip{QString()};
        QApplication::sendEvent(main, &tip);
        QApplication::processEvents();
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Banco de dados: /tmp/empresa.sqlite"));
    }
};

// Provides main() with a QApplication; the moc include after it is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
