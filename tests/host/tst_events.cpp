// The platform's event semantics: the dispatcher, exit events, change events, radio clicks.
#include "host/comp/btnpesquisa.h"
#include "host/comp/messages.h"
#include "host/vcl/controls.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "tests/support/testenv.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using testenv::focusedName;

namespace {

// A form with three edits, a focus-less button and two radio buttons in a group box.
class TTestForm final : public vcl::TForm {
public:
    // Builds the layout the tests steer by. Tab order runs edtA, edtB, edtC and then the group
    // box, so a Tab from edtA must land on edtB, and several tests compare focus against exactly
    // that sequence.
    explicit TTestForm(vcl::TApplication* owner) : vcl::TForm(owner)
    {
        setObjectName(QStringLiteral("frmTeste"));
        SetClientSize(400, 200);
        a = new vcl::TEdit(this, QStringLiteral("edtA"));
        vcl::SetBounds(a, 10, 10, 80, 21);
        a->TabOrder = 0;
        b = new vcl::TEdit(this, QStringLiteral("edtB"));
        vcl::SetBounds(b, 10, 40, 80, 21);
        b->TabOrder = 1;
        c = new vcl::TEdit(this, QStringLiteral("edtC"));
        vcl::SetBounds(c, 10, 70, 80, 21);
        c->TabOrder = 2;
        button = new comp::TBtnPesquisa(this, QStringLiteral("btpTeste"));
        vcl::SetBounds(button, 100, 10, 21, 21);
        box = new vcl::TGroupBox(this, QStringLiteral("grbTeste"));
        vcl::SetBounds(box, 200, 10, 150, 80);
        box->TabOrder = 3;
        // Both radios are created on the group box, not on the form, so they form one group:
        // checkingRadioFromCodeRunsOnClick relies on choosing r2 clearing r1.
        r1 = new vcl::TRadioButton(box, QStringLiteral("rbtUm"));
        vcl::SetBounds(r1, 8, 20, 60, 17);
        r2 = new vcl::TRadioButton(box, QStringLiteral("rbtDois"));
        vcl::SetBounds(r2, 8, 44, 60, 17);
        r1->setText(QStringLiteral("Um"));
        r2->setText(QStringLiteral("Dois"));
        for (vcl::TEdit* e : {a, b, c}) {
            // The loop variable is captured by value; a reference to it would dangle once the
            // constructor returns and the handlers run later.
            e->OnExit = [this, e](vcl::TObject*) {
                // The exit is logged before the validity check, so a refused exit counts too. That
                // is how the tests tell one refused attempt from two.
                exits.append(e->objectName());
                if (invalid.contains(e->objectName())) {
                    // Focus returns to the edit before the error is raised. The recorded message
                    // notes which control had the focus, and the failed-exit test expects the
                    // offending edit there.
                    e->SetFocus();
                    comp::MensErro(e->objectName() + QStringLiteral(" inválido"), true);
                }
            };
        }
    }

    vcl::TEdit* a;
    vcl::TEdit* b;
    vcl::TEdit* c;
    comp::TBtnPesquisa* button;
    vcl::TGroupBox* box;
    vcl::TRadioButton* r1;
    vcl::TRadioButton* r2;
    // Object names in the order their exit handlers ran. Repeats are kept, so the list gives both
    // sequence and count.
    QStringList exits;
    // Object names whose exit is to be refused. It is read each time a handler runs, so a test can
    // change it halfway through.
    QStringList invalid;
};

} // namespace

class tst_Events final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;
    // Filled by CreateForm in init() for each test run and used only until cleanup() drops env;
    // the test class never deletes it.
    TTestForm* form = nullptr;

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // exits, messages or handlers of another. The environment has to exist first, because its app
    // creates the form.
    void init()
    {
        env = std::make_unique<testenv::Env>(false);
        env->app->CreateForm(form);
        QVERIFY(form);
        testenv::activate(form);
        form->a->setFocus();
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtA"));
        // Focus changes during setup may already have run exit handlers; clearing the log lets the
        // tests compare it against exact lists.
        form->exits.clear();
    }
    void cleanup() { env.reset(); }

    // The kind column selects the throw in the test's switch, and shown is the complete list of
    // messages expected from the presenter; an abort expects an empty one.
    void dispatcherEndsAbortSilentlyAndShowsOtherErrorsOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("abort") << 0 << QStringList();
        QTest::newRow("std::exception") << 1 << QStringList{QStringLiteral("falhou")};
        QTest::newRow("vcl::Exception") << 2 << QStringList{QStringLiteral("Texto português é exibido.")};
        QTest::newRow("unknown") << 3 << QStringList{QStringLiteral("Erro inesperado.")};
    }
    void dispatcherEndsAbortSilentlyAndShowsOtherErrorsOnce()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, shown);
        const bool ok = vcl::Dispatch([&] {
            switch (kind) {
            case 0:
                throw vcl::EAbort();
            case 1:
                throw std::runtime_error("falhou");
            case 2:
                throw vcl::Exception(QStringLiteral("Texto português é exibido."));
            default:
                // An int belongs to no exception class, so only a catch-all can stop it. No text
                // can be taken from it, which is why this row expects a fixed message.
                throw 42;
            }
        });
        QVERIFY(!ok);
        // Comparing the whole list, not just its first entry, also fails when an error is shown
        // twice.
        QCOMPARE(env->presenter->texts(), shown);
        // The counterpart: a callable that returns normally yields true, so the false above really
        // does signal the exception.
        QVERIFY(vcl::Dispatch([] {}));
    }

    void exceptionInsideNestedDialogLoopIsContained()
    {
        // A handler that throws while a real modal dialog runs its own loop: the dispatcher must
        // keep the exception out of that loop (uncontained, it ends the process).
        QDialog dialog;
        auto* button = new QPushButton(QStringLiteral("Falhar"), &dialog);
        int runs = 0;
        vcl::Connect(button, &QPushButton::clicked, &dialog, [&] {
            ++runs;
            throw std::runtime_error("erro dentro do diálogo");
        });
        // The zero timer fires only once exec() below is running its loop. click() calls the
        // handler synchronously, so accept() is reached only if the exception did not escape from
        // click(); the Accepted result depends on that.
        QTimer::singleShot(0, &dialog, [&] {
            button->click();
            dialog.accept();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(runs, 1);
        QCOMPARE(env->presenter->texts(), QStringList{QStringLiteral("erro dentro do diálogo")});
    }

    void exitFiresOnceOnTabAndOnClick()
    {
        QTest::keyClick(form->a, Qt::Key_Tab);
        QCOMPARE(focusedName(form), QStringLiteral("edtB"));
        QCOMPARE(form->exits, QStringList{QStringLiteral("edtA")});
        QTest::mouseClick(form->c, Qt::LeftButton);
        QCOMPARE(focusedName(form), QStringLiteral("edtC"));
        // The log accumulates across both steps: Tab left edtA, the click left edtB. edtC still
        // has the focus and so is absent.
        QCOMPARE(form->exits, (QStringList{QStringLiteral("edtA"), QStringLiteral("edtB")}));
    }

    void noExitForFocuslessButtonWindowChangeOrMessageBox()
    {
        int clicks = 0;
        form->button->OnClick = [&](vcl::TObject*) { ++clicks; };
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(focusedName(form), QStringLiteral("edtA"));
        // Another window takes the keyboard, then gives it back.
        QWidget other;
        other.setObjectName(QStringLiteral("outraJanela"));
        auto* edit = new QLineEdit(&other);
        testenv::activate(&other);
        edit->setFocus();
        QApplication::processEvents();
        testenv::activate(form);
        QApplication::processEvents();
        // A real message box opened while the edit has the focus.
        QTimer::singleShot(50, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        vcl::MessageBoxPresenter().ShowMessage(vcl::MessageKind::Information, QStringLiteral("Aviso"));
        // One check covers all three situations above, since the log was last cleared in init().
        QCOMPARE(form->exits, QStringList());
        QCOMPARE(focusedName(form), QStringLiteral("edtA"));
    }

    void failedExitKeepsFocusShowsOnceAndSkipsTarget_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("tab") << false;
        QTest::newRow("mouse") << true;
    }
    void failedExitKeepsFocusShowsOnceAndSkipsTarget()
    {
        QFETCH(bool, byMouse);
        // Both A and the target are invalid: no ping-pong, the target never runs its exit.
        form->invalid = {QStringLiteral("edtA"), QStringLiteral("edtB")};
        if (byMouse)
            QTest::mouseClick(form->b, Qt::LeftButton);
        else
            QTest::keyClick(form->a, Qt::Key_Tab);
        // Lets queued focus changes finish, so the checks see where the focus finally settles.
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtA"));
        QCOMPARE(form->exits, QStringList{QStringLiteral("edtA")});
        QCOMPARE(env->presenter->texts(), QStringList{QStringLiteral("edtA inválido")});
        QCOMPARE(env->presenter->messages.first().focus, QStringLiteral("edtA"));
        // Once A is valid, leaving it works and B's own check runs when B is left.
        form->invalid = {QStringLiteral("edtB")};
        // The log is not cleared in between: the refused exit gave edtA, this accepted one adds a
        // second edtA, and the refused Tab out of edtB adds edtB, which makes the three entries
        // compared below.
        QTest::keyClick(form->a, Qt::Key_Tab);
        QCOMPARE(focusedName(form), QStringLiteral("edtB"));
        QTest::keyClick(form->b, Qt::Key_Tab);
        QCOMPARE(focusedName(form), QStringLiteral("edtB"));
        QCOMPARE(form->exits, (QStringList{QStringLiteral("edtA"), QStringLiteral("edtA"), QStringLiteral("edtB")}));
    }

    void failedExitWithRealMessageBoxShowsOneBox()
    {
        // With real message boxes the box itself takes the focus; that must not count as an exit.
        auto previous = vcl::SetPresenter(std::make_unique<vcl::MessageBoxPresenter>());
        int boxes = 0;
        // A repeating timer rather than a single shot: it closes whichever box is open, and would
        // also close and count a second one.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->close();
            }
        });
        poll.start(20);
        form->invalid = {QStringLiteral("edtA"), QStringLiteral("edtB")};
        QTest::keyClick(form->a, Qt::Key_Tab);
        // Leaves room for several 20 ms polls, so a box that opens late is still counted.
        QTest::qWait(100);
        poll.stop();
        // The previous presenter goes back before the checks, because a failing QCOMPARE returns
        // from the function at once and would leave the real one installed.
        vcl::SetPresenter(std::move(previous));
        QCOMPARE(boxes, 1);
        QCOMPARE(form->exits, QStringList{QStringLiteral("edtA")});
        QCOMPARE(focusedName(form), QStringLiteral("edtA"));
    }

    void changeEventsForTypedAndCodeChangesOnly()
    {
        int changes = 0;
        form->a->OnChange = [&](vcl::TObject*) { ++changes; };
        QTest::keyClicks(form->a, QStringLiteral("12"));
        QCOMPARE(changes, 2);
        // Setting the text already present is no change, so the count stays at 2.
        form->a->SetText(QStringLiteral("12"));
        QCOMPARE(changes, 2);
        // Replacing "12" with "34" counts once for the whole assignment, not once per character.
        form->a->SetText(QStringLiteral("34"));
        QCOMPARE(changes, 3);
        form->a->Clear();
        QCOMPARE(changes, 4);
        QCOMPARE(form->a->Text(), QString());
        // An error of a change handler started by code reaches that code.
        form->a->OnChange = [](vcl::TObject*) { throw std::runtime_error("change"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, form->a->SetText(QStringLiteral("9")));
    }

    void keyPressFilterDiscardsReplacedKeys()
    {
        // The key arrives by reference, and the handler rejects it by overwriting it with the null
        // character. Of "1a2-", the "a" and "-" are dropped and "12" remains.
        form->a->OnKeyPress = [](vcl::TObject*, QChar& key) {
            if (!key.isDigit())
                key = QChar(0);
        };
        QTest::keyClicks(form->a, QStringLiteral("1a2-"));
        QCOMPARE(form->a->Text(), QStringLiteral("12"));
        QTest::keyClick(form->a, Qt::Key_Backspace);
        QCOMPARE(form->a->Text(), QStringLiteral("12")); // backspace is no digit: the filter drops it too
    }

    void checkingRadioFromCodeRunsOnClick()
    {
        QStringList clicks;
        form->r1->OnClick = [&](vcl::TObject*) { clicks.append(QStringLiteral("um")); };
        form->r2->OnClick = [&](vcl::TObject*) { clicks.append(QStringLiteral("dois")); };
        form->r1->SetChecked(true);
        QCOMPARE(clicks, QStringList{QStringLiteral("um")});
        form->r1->SetChecked(true); // already checked: no click
        QCOMPARE(clicks, QStringList{QStringLiteral("um")});
        QTest::mouseClick(form->r2, Qt::LeftButton);
        QCOMPARE(clicks, (QStringList{QStringLiteral("um"), QStringLiteral("dois")}));
        // r1 lost its check through the click on r2, yet the list above gained only "dois": being
        // unchecked runs no OnClick.
        QVERIFY(!form->r1->Checked());
    }

    // A label is never narrower than its caption, whatever changes: the caption (through the
    // design's call or Qt's own), the font, or a size given smaller than the text; a label at
    // least as wide keeps its width.
    void labelFitsItsCaption_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("longer caption") << "caption";
        QTest::newRow("text set by Qt") << "text";
        QTest::newRow("larger font") << "font";
        QTest::newRow("bold font") << "bold";
        QTest::newRow("resized narrower") << "resize";
        QTest::newRow("wide enough") << "wide";
    }
    void labelFitsItsCaption()
    {
        QFETCH(QString, change);
        vcl::TLabel label(form, QStringLiteral("lblProva"));
        label.show();
        QFont font = form->font();
        // Fixes a known starting size, so the later step to 20 pixels is certain to be an
        // enlargement.
        font.setPixelSize(11);
        label.setFont(font);
        label.SetCaption(QStringLiteral("Curto"));
        // Asks for 4 pixels, too few for "Curto", so the label must already override a requested
        // width before the actual change is made.
        label.resize(4, 13);
        // Reads width, font and text anew at each call, so the same check serves before and after
        // the change.
        const auto fits = [&] { return label.width() >= label.fontMetrics().horizontalAdvance(label.text()); };
        QVERIFY(fits());
        const int before = label.width();
        if (change == QLatin1String("caption")) {
            label.SetCaption(QStringLiteral("Um texto bem mais comprido"));
        } else if (change == QLatin1String("text")) {
            label.setText(QStringLiteral("Outro texto mais comprido"));
            // The narrower request follows the text change, so the fit is tested with the new text
            // and against an attempt to shrink.
            label.resize(label.width() - 1, 13);
        } else if (change == QLatin1String("font") || change == QLatin1String("bold")) {
            if (change == QLatin1String("font"))
                font.setPixelSize(20);
            else
                font.setBold(true);
            label.setFont(font);
        } else if (change == QLatin1String("resize")) {
            label.resize(2, 13);
        } else {
            label.resize(300, 13);
            QCOMPARE(label.width(), 300);
        }
        QVERIFY2(fits(), qPrintable(QStringLiteral("%1 px for %2 px of text")
                                        .arg(label.width())
                                        .arg(label.fontMetrics().horizontalAdvance(label.text()))));
        // These two rows are left out because "resize" keeps the caption and need not end wider
        // than before, while "wide" was already checked for exactly 300.
        if (change != QLatin1String("resize") && change != QLatin1String("wide"))
            QVERIFY(label.width() > before);
    }

    void formKeepsDesignTabOrderAndClosingHides()
    {
        QTest::keyClick(form->a, Qt::Key_Tab);
        QTest::keyClick(form->b, Qt::Key_Tab);
        QCOMPARE(focusedName(form), QStringLiteral("edtC"));
        form->Close();
        QVERIFY(!form->SubWindow()->isVisible());
        // Closing only hides: the form stays in the application's list and the same pointer can be
        // shown again.
        QVERIFY(env->app->Forms().contains(form));
        form->Show();
        QVERIFY(form->SubWindow()->isVisible());
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(tst_Events)
#include "tst_events.moc"
