// Leaving a field with a bad value on a real desktop: real message boxes, closed as the user closes
// them, and a window manager that reactivates the main window after each box (run under Xvfb with a
// window manager; offscreen the same cases run without the reactivation). Each failing exit shows
// its message once and leaves the focus in the field, wherever the field sits in the Tab order.
#include "tests/support/screenenv.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// Real message boxes, each counted and closed by a user's Enter a moment after it shows.
class ClosingPresenter final : public vcl::Presenter {
public:
    void ShowMessage(vcl::MessageKind kind, const QString& text) override
    {
        shown.append(text);
        QTimer::singleShot(80, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Return);
        });
        boxes_.ShowMessage(kind, text);
    }
    int ExecDialog(QDialog& dialog) override { return boxes_.ExecDialog(dialog); }
    void ShowStatus(const QString&) override {}

    QStringList shown;

private:
    vcl::MessageBoxPresenter boxes_;
};

// Lets the desktop settle: boxes closed, windows reactivated, focus restored.
void settle(int ms = 600)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(20);
}

} // namespace

class tst_Desktop final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    TfrmDeprContBem* f = nullptr;
    ClosingPresenter* boxes = nullptr;
    std::unique_ptr<vcl::Presenter> previous;

    QString focusedControl() const
    {
        QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : f->focusWidget();
        w = f->FocusController()->ControlOf(w);
        return w ? w->objectName() : QString();
    }

private slots:
    void init()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        auto presenter = std::make_unique<ClosingPresenter>();
        boxes = presenter.get();
        previous = vcl::SetPresenter(std::move(presenter));
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
    }
    void cleanup()
    {
        vcl::SetPresenter(std::move(previous));
        s.reset();
    }

    // Once round the whole screen with Tab, back to the field, then a bad value and Tab: one
    // message, and the focus back in the field; again without the round.
    void failingExitAfterATabRoundShowsOneMessage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("round");
        for (const bool round : {true, false}) {
            const QString how = round ? QStringLiteral(", after a Tab round") : QString();
            QTest::newRow(qPrintable(QStringLiteral("company code") + how)) << "edtCdEmpresa"
                                                                            << "55"
                                                                            << "Empresa não cadastrada." << round;
            QTest::newRow(qPrintable(QStringLiteral("index short name") + how))
                << "edtSgIndice"
                << "XYZ"
                << "Índice Finaceiro não cadastrado. " << round;
            QTest::newRow(qPrintable(QStringLiteral("last date of the Tab order") + how)) << "DepDtAquiAte"
                                                                                          << "31022025"
                                                                                          << "Data inválida." << round;
        }
    }
    void failingExitAfterATabRoundShowsOneMessage()
    {
        QFETCH(QString, field);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        QFETCH(bool, round);
        auto* control = f->findChild<QWidget*>(field);
        QVERIFY(control);
        QWidget* input = control->focusProxy() ? control->focusProxy() : control;
        QTest::mouseClick(input, Qt::LeftButton);
        settle(200);
        QCOMPARE(focusedControl(), field);
        if (round) {
            const int stops = int(f->TabStops().size());
            for (int i = 0; i < stops; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                settle(50);
            }
            QCOMPARE(focusedControl(), field);
            QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->shown.join(u'|')));
        }
        QWidget* typing = QApplication::focusWidget();
        // What the field holds goes, as the user rubs it out, and the bad value comes in.
        QTest::keyClick(typing, Qt::Key_End);
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(typing, Qt::Key_Backspace);
        QTest::keyClicks(typing, bad);
        QTest::keyClick(typing, Qt::Key_Tab);
        settle();
        QCOMPARE(boxes->shown, QStringList{message});
        QCOMPARE(focusedControl(), field);
    }

    // A short name of two indexes: Tab opens the real index lookup with the two; Enter picks the
    // current row, Escape cancels. A pick goes on to the field the user was moving to; a cancel
    // leaves the focus in the short name. No message either way.
    void ambiguousShortNameAsksInARealLookup_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("picked") << true;
        QTest::newRow("cancelled") << false;
    }
    void ambiguousShortNameAsksInARealLookup()
    {
        QFETCH(bool, pick);
        StCDIndice.clear();
        StTpIndice.clear();
        QStringList titles;
        QTimer closer;
        closer.setInterval(80);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            titles.append(dialog->windowTitle());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                            pick ? Qt::Key_Return : Qt::Key_Escape);
        });
        closer.start();
        QTest::mouseClick(f->edtSgIndice, Qt::LeftButton);
        settle(200);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("IPCA"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        closer.stop();
        QCOMPARE(titles, QStringList{QStringLiteral("Índice Financeiro")});
        QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->shown.join(u'|')));
        QCOMPARE(focusedControl(), pick ? QStringLiteral("DepPeriodoDe") : QStringLiteral("edtSgIndice"));
        QCOMPARE(StCDIndice, pick ? QStringLiteral("003") : QString()); // the first row: the daily one
    }
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
