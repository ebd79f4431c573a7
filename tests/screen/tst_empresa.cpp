// The company field through the real widgets: key filter, name clearing, validation on leaving the
// field, the lookup, and errors of the database.
#include "host/comp/lookupdialog.h"
#include "tests/support/screenenv.h"

#include <QTableView>
#include <QTest>

using testenv::focusedName;

namespace {
// The names expected for codes 01 and 02. The tests compare them letter for letter, so a change to
// a stored company name must be repeated here.
const QString kEmpresa01 = QStringLiteral("Metalúrgica Serra Azul Ind. e Com. Ltda.");
const QString kEmpresa02 = QStringLiteral("Comercial Atlântico Distribuidora S.A.");

// Picks a row of the lookup dialog the way the user does: arrows, then Enter.
auto pickRow(int row)
{
    // The callback is run after pickRow has returned, so row is captured by copy. Both return
    // statements give an int because the return type is deduced and must agree.
    return [row](QDialog& dialog) {
        auto* lookup = dynamic_cast<comp::TLookupDialog*>(&dialog);
        // A dialog of another class is rejected without a key press, so nothing is picked from it.
        if (!lookup)
            return int(QDialog::Rejected);
        QTableView* view = lookup->View();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home);
        // Row 0 sends no arrow and takes the row that is current after Home; row 1 sends one Down,
        // which in the lookup test lands on company 02.
        for (int i = 0; i < row; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        // Reads back what Enter did to the dialog, so a pick that the dialog did not accept is not
        // reported as accepted.
        return dialog.result();
    };
}
// Types each character as a key press with that text (also characters QTest cannot map to a key).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // A digit gets its own key code: '7' gives Qt::Key_0 + 7, which is Qt::Key_7. Any other
        // character, such as 'ç', gets key 0 and is carried by the event's text alone.
        QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : 0, Qt::NoModifier, QString(c));
        // sendEvent returns only after the event has been handled, so the characters arrive in
        // order and the event can live on the stack.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
} // namespace

class tst_Empresa final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Taken from s in init and valid only as long as s holds that environment; cleanup resets s,
    // and the next init sets both again.
    TfrmDeprContBem* f = nullptr;

    // The compare returns from this helper only. Called from init, a failure makes QTest skip the
    // test; called inside a test, the failure is recorded and the caller goes on.
    void focusCode()
    {
        f->edtCdEmpresa->setFocus();
        QApplication::processEvents();
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
    }
    QStringList shown() const { return s->env.presenter->texts(); }

private slots:
    // QTest calls this before each test and each data row, so every row starts with a new screen,
    // an empty message list and the focus in the code field. Tests type without setting the focus
    // first because of this.
    void init()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        focusCode();
    }
    void cleanup() { s.reset(); }

    void keyFilterLetsOnlyDigitsThrough_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << "12"
                                << "12";
        QTest::newRow("letters") << "a1b"
                                 << "1";
        QTest::newRow("blank and punctuation") << " .-/,"
                                               << "";
        QTest::newRow("accented") << "ç9"
                                  << "9";
        // All four characters are digits and pass the filter, so the cut to "12" shows the
        // two-character limit of the edit itself.
        QTest::newRow("max length") << "1234"
                                    << "12";
    }
    void keyFilterLetsOnlyDigitsThrough()
    {
        QFETCH(QString, typed);
        typeText(f->edtCdEmpresa, typed);
        QTEST(f->edtCdEmpresa->Text(), "text");
        QChar key = QLatin1Char('x');
        // The handler takes the key by reference and refuses it by setting it to QChar(0). Calling
        // it directly separates the filter from the edit's own handling of keys.
        f->edtCdEmpresaKeyPress(f->edtCdEmpresa, key);
        QCOMPARE(key, QChar(0));
        // The control characters must come back unchanged along with both ends of the digit range;
        // otherwise the filter would swallow editing and leaving keys.
        for (const char16_t c : {u'\b', u'\t', u'\r', u'0', u'9'}) {
            key = QChar(c);
            f->edtCdEmpresaKeyPress(f->edtCdEmpresa, key);
            QCOMPARE(key, QChar(c));
        }
        // Backspace passes the filter and edits the text.
        const QString before = f->edtCdEmpresa->Text();
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_End);
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_Backspace);
        // For "12" the expected text is "1". The punctuation row leaves an empty text, where
        // max(0, 0 - 1) keeps the length at 0.
        QCOMPARE(f->edtCdEmpresa->Text(), before.left(std::max<qsizetype>(0, before.size() - 1)));
    }

    void oneDigitIsWidenedAndNamed()
    {
        QTest::keyClicks(f->edtCdEmpresa, QStringLiteral("1"));
        // Leaving the field is what triggers the work: "1" is padded to "01", and the padded code
        // is the one whose name is loaded.
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_Tab);
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("01"));
        QCOMPARE(f->edtNmEmpresa->Text(), kEmpresa01);
        QCOMPARE(focusedName(f), QStringLiteral("edtSgIndice"));
        QVERIFY(shown().isEmpty());
        // Any change of the code empties the name at once, before the focus leaves.
        focusCode();
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_End);
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_Backspace);
        // The code is now "0" and the focus has not moved, so the empty name comes from the change
        // alone and not from a failed validation.
        QCOMPARE(f->edtNmEmpresa->Text(), QString());
    }

    void leavingWithBlankOrUnknownCodeKeepsFocus_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("codeAfter");
        QTest::newRow("blank, tab") << "" << false << "Empresa deve ser Informada."
                                    << "";
        QTest::newRow("blank, click on a date edit") << "" << true << "Empresa deve ser Informada."
                                                     << "";
        QTest::newRow("unknown") << "99" << false << "Empresa não cadastrada."
                                 << "99";
        // The code is padded before it is looked up, so "9" stays in the field as "09" even though
        // no such company exists.
        QTest::newRow("unknown one digit, click") << "9" << true << "Empresa não cadastrada."
                                                  << "09";
    }
    void leavingWithBlankOrUnknownCodeKeepsFocus()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byMouse);
        QTest::keyClicks(f->edtCdEmpresa, typed);
        // A click and a Tab must be refused alike, so the rows cover both ways of leaving.
        if (byMouse)
            QTest::mouseClick(f->DepPeriodoAte->Editor(), Qt::LeftButton);
        else
            QTest::keyClick(f->edtCdEmpresa, Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
        QFETCH(QString, message);
        // Comparing the whole list also catches a second message, such as one caused by the focus
        // moving back into the field.
        QCOMPARE(shown(), QStringList{message});
        // The focus recorded with the message must be the code field as well, not just the focus
        // found after everything has run.
        QCOMPARE(s->env.presenter->messages.first().focus, QStringLiteral("edtCdEmpresa"));
        QTEST(f->edtCdEmpresa->Text(), "codeAfter");
        QCOMPARE(f->edtNmEmpresa->Text(), QString());
        // Each further attempt to leave shows the message again, once.
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_Tab);
        // One message from the first attempt plus one from this Tab makes 2; a total of 3 would
        // mean that one exit was validated twice.
        QCOMPARE(shown().size(), 2);
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
    }

    void twoInvalidFieldsNeverPlayPingPong()
    {
        // The acquisition date holds an impossible date and the company is blank.
        f->DepDtAquiDe->SetText(QStringLiteral("31/02/2026"));
        // init left the focus in the blank company field, so this click is an exit from it. The
        // date is refused the focus and must not add a complaint of its own.
        QTest::mouseClick(f->DepDtAquiDe->Editor(), Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(shown(), QStringList{QStringLiteral("Empresa deve ser Informada.")});
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
        // With a valid company the focus reaches the date; leaving it shows its own message once.
        QTest::keyClicks(f->edtCdEmpresa, QStringLiteral("02"));
        QTest::mouseClick(f->DepDtAquiDe->Editor(), Qt::LeftButton);
        QCOMPARE(focusedName(f), QStringLiteral("DepDtAquiDe"));
        QCOMPARE(f->edtNmEmpresa->Text(), kEmpresa02);
        // Now the date is the field being left. Its value is impossible, so the click on the
        // company is refused and the focus stays on the date.
        QTest::mouseClick(f->edtCdEmpresa, Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(focusedName(f), QStringLiteral("DepDtAquiDe"));
        QCOMPARE(shown(),
                 (QStringList{QStringLiteral("Empresa deve ser Informada."), QStringLiteral("Data inválida.")}));
    }

    void lookupWritesCodeThenName()
    {
        // The script has to be set before the click, since the dialog is already expected to be
        // finished when the click returns.
        s->env.presenter->dialogScript = pickRow(1);
        QTest::mouseClick(f->btpEmpresa, Qt::LeftButton);
        QCOMPARE(s->env.presenter->dialogs, QStringList{QStringLiteral("dlgPesquisa")});
        // A change of the code empties the name, so both values can stand together only if the
        // lookup writes the name last.
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("02"));
        QCOMPARE(f->edtNmEmpresa->Text(), kEmpresa02);
        QCOMPARE(f->qryEmpresa->ParamByName(QStringLiteral("P_TCDEMPRESA")).AsString(), QStringLiteral("T"));
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa")); // the lookup button takes no focus
        // Picking the company already shown keeps both edits on it.
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_F2);
        // F2 opens the same lookup as the button. The script is still pickRow(1), so company 02 is
        // chosen a second time.
        QCOMPARE(s->env.presenter->dialogs.size(), 2);
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("02"));
        QCOMPARE(f->edtNmEmpresa->Text(), kEmpresa02);
        // A cancelled lookup writes nothing.
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        s->env.presenter->dialogScript = [](QDialog&) { return int(QDialog::Rejected); };
        QTest::mouseClick(f->btpEmpresa, Qt::LeftButton);
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("01"));
        // Setting the code from "02" to "01" emptied the name, and the cancelled lookup must not
        // fill it in again.
        QCOMPARE(f->edtNmEmpresa->Text(), QString());
        QVERIFY(shown().isEmpty());
    }

    void databaseErrorReachesTheUserOnce()
    {
        // With the table gone, the query fails when the field is left, which takes the error path
        // instead of the "not found" one.
        s->env.dropSchemaTable(QStringLiteral("EMPRESA"));
        QTest::keyClicks(f->edtCdEmpresa, QStringLiteral("1"));
        QTest::keyClick(f->edtCdEmpresa, Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(shown().size(), 1);
        // The text must name the dataset that failed, which tells this error apart from the
        // validation messages of the field.
        QVERIFY2(shown().first().contains(QStringLiteral("qryEmpresa")), qPrintable(shown().first()));
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
        // The screen stays usable: the other fields still work.
        f->edtSgIndice->SetText(QStringLiteral("USD"));
        QCOMPARE(f->edtSgIndice->Text(), QStringLiteral("USD"));
    }
};

// Kept apart from tst_Empresa, whose init builds the default environment for every test; this one
// needs an environment without companies.
class tst_EmpresaEmpty final : public QObject {
    Q_OBJECT
private slots:
    void emptyCompanyTableShowsEmptyErrorAndWritesNothing()
    {
        testenv::ScreenEnv s(false);
        // The script would pick the first row if a dialog opened. The empty dialogs list below
        // shows that the check for companies comes before the dialog.
        s.env.presenter->dialogScript = pickRow(0);
        QTest::mouseClick(s.screen->btpEmpresa, Qt::LeftButton);
        QCOMPARE(s.env.presenter->texts(), QStringList{QStringLiteral("Não há empresa cadastrada.")});
        QVERIFY(s.env.presenter->dialogs.isEmpty());
        QCOMPARE(s.screen->edtCdEmpresa->Text(), QString());
        QCOMPARE(s.screen->edtNmEmpresa->Text(), QString());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_Empresa a;
    tst_EmpresaEmpty b;
    // The single | evaluates both sides, so the second class runs even when the first has
    // failures, and the exit code is nonzero if either fails. QTEST_MAIN would run one class only.
    return QTest::qExec(&a, argc, argv) | QTest::qExec(&b, argc, argv);
}
#include "tst_empresa.moc"
