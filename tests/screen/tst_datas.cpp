// The date ranges: the check on leaving a date edit, the period and the acquisition range with
// their messages, focus and the strings they write.
#include "host/vcl/exceptions.h"
#include "tests/support/screenenv.h"

#include <QTest>

using testenv::focusedName;

// Each test puts text or dates into the date edits of a fresh screen, then runs Vd_Datas or
// Vd_Data_Aquisic, or leaves an edit by keyboard. The outcome is read from the filter strings, the
// texts collected by the presenter and, for refusals, the focused control. The filter strings are
// reached without the form, so they are shared state outside it.
class tst_Datas final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Borrowed from s; set it again whenever s is replaced, or it still points at the previous
    // screen.
    TfrmDeprContBem* f = nullptr;

    // Holds everything collected since the environment was made, so comparing it with a
    // one-element list also proves that no earlier step of the test showed a message.
    QStringList shown() const { return s->env.presenter->texts(); }

private slots:
    void init()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
    }
    void cleanup()
    {
        // The screen goes first, so it does not live through the change of settings. The restore
        // matters because stringsFollowTheRegionalSettings leaves de_DE in force while the other
        // tests expect dd/MM/yyyy.
        s.reset();
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    }

    void periodAsCreatedIsAccepted()
    {
        f->Vd_Datas();
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(stDtInicial, today);
        QCOMPARE(stDtFinal, today);
        QVERIFY(shown().isEmpty());
    }

    void period_data()
    {
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("ate");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        QTest::newRow("both blank") << ""
                                    << ""
                                    << "Período deve ser informado."
                                    << "DepPeriodoDe";
        QTest::newRow("only Até") << ""
                                  << "30/06/2025"
                                  << "Período Inicial deve ser informado."
                                  << "DepPeriodoDe";
        QTest::newRow("only De") << "01/01/2025"
                                 << ""
                                 << "Período Final deve ser informado."
                                 << "DepPeriodoAte";
        // One day back is enough to be refused, while the "equal" row passes, so the end date is
        // inclusive.
        QTest::newRow("reversed") << "02/01/2025"
                                  << "01/01/2025"
                                  << "Data de período inicial não pode ser maior do que a data de período final."
                                  << "DepPeriodoAte";
        QTest::newRow("invalid De") << "31/02/2025"
                                    << "30/06/2025"
                                    << "Data inválida."
                                    << "DepPeriodoDe";
        // A year cut short is refused as invalid; it is neither completed nor taken for a blank
        // edit.
        QTest::newRow("partial Até") << "01/01/2025"
                                     << "30/06/2"
                                     << "Data inválida."
                                     << "DepPeriodoAte";
        QTest::newRow("equal") << "15/03/2025"
                               << "15/03/2025"
                               << ""
                               << "";
        QTest::newRow("leap day") << "29/02/2024"
                                  << "31/12/2024"
                                  << ""
                                  << "";
    }
    void period()
    {
        QFETCH(QString, de);
        QFETCH(QString, ate);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // No accepted period can write this word, so it shows both that an accepted one overwrites
        // the strings and that a refused one leaves them alone.
        stDtInicial = QStringLiteral("antes");
        stDtFinal = QStringLiteral("antes");
        f->DepPeriodoDe->SetText(de);
        f->DepPeriodoAte->SetText(ate);
        // Focus starts outside the period, so finding it on a date edit afterwards proves that the
        // check moved it there.
        f->edtSgIndice->setFocus();
        if (message.isEmpty()) {
            f->Vd_Datas();
            QCOMPARE(stDtInicial, de);
            QCOMPARE(stDtFinal, ate);
            QVERIFY(shown().isEmpty());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->Vd_Datas());
        QCOMPARE(shown(), QStringList{message});
        // The focus noted with the message and the focus once the exception has passed are
        // compared separately, so a later focus change would be noticed.
        QCOMPARE(s->env.presenter->messages.first().focus, focus);
        QCOMPARE(focusedName(f), focus);
        QCOMPARE(stDtInicial, QStringLiteral("antes")); // a refused period writes nothing
        QCOMPARE(stDtFinal, QStringLiteral("antes"));
    }

    void acquisition_data()
    {
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("ate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("only Até") << ""
                                  << "31/12/2024"
                                  << "Data de aquisição inicial deve ser informada."
                                  << "DepDtAquiDe";
        QTest::newRow("only De") << "01/01/2024"
                                 << ""
                                 << "Data de aquisição final deve ser informada."
                                 << "DepDtAquiAte";
        // Compared as text, "01/01/2025" sorts before "31/12/2024" and would pass. The refusal
        // shows that the values are compared as dates.
        QTest::newRow("reversed") << "01/01/2025"
                                  << "31/12/2024"
                                  << "Data de aquisição inicial não pode ser maior do que a data de aquisição final."
                                  << "DepDtAquiAte";
        // 2027 is not a leap year, so 29/02 does not exist in it.
        QTest::newRow("impossible") << "29/02/2027"
                                    << "31/12/2027"
                                    << "Data inválida."
                                    << "DepDtAquiDe";
        QTest::newRow("zeros") << "01/01/2024"
                               << "00/00/0000"
                               << "Data inválida."
                               << "DepDtAquiAte";
    }
    // Every row runs the same two accepted checks first, blank and then 01/03/2020 to itself, so
    // that the refusal in the third step has known strings to preserve.
    void acquisition()
    {
        QFETCH(QString, de);
        QFETCH(QString, ate);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Both blank: no restriction.
        f->Vd_Data_Aquisic();
        QCOMPARE(stDtAquiTod, QStringLiteral("T"));
        QCOMPARE(stDtAquiInicial, QString());
        QCOMPARE(stDtAquiFinal, QString());
        // A range empties the flag and fills both strings.
        f->DepDtAquiDe->SetText(QStringLiteral("01/03/2020"));
        f->DepDtAquiAte->SetText(QStringLiteral("01/03/2020"));
        f->Vd_Data_Aquisic();
        QCOMPARE(stDtAquiTod, QString());
        QCOMPARE(stDtAquiInicial, QStringLiteral("01/03/2020"));
        QCOMPARE(stDtAquiFinal, QStringLiteral("01/03/2020"));
        // A refused range leaves the strings of the last accepted one.
        f->DepDtAquiDe->SetText(de);
        f->DepDtAquiAte->SetText(ate);
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->Vd_Data_Aquisic());
        QCOMPARE(shown(), QStringList{message});
        QCOMPARE(focusedName(f), focus);
        QCOMPARE(stDtAquiTod, QString());
        QCOMPARE(stDtAquiInicial, QStringLiteral("01/03/2020"));
        QCOMPARE(stDtAquiFinal, QStringLiteral("01/03/2020"));
    }

    void leavingAnInvalidDateKeepsFocusAndShowsOnce()
    {
        f->DepDtAquiAte->setFocus();
        QApplication::processEvents();
        // Only digits are typed, and the edit supplies the slashes. The keys go to the inner
        // editor, which is the widget that takes the input.
        QTest::keyClicks(f->DepDtAquiAte->Editor(), QStringLiteral("31022026"));
        QCOMPARE(f->DepDtAquiAte->Text(), QStringLiteral("31/02/2026"));
        QTest::keyClick(f->DepDtAquiAte->Editor(), Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(shown(), QStringList{QStringLiteral("Data inválida.")});
        QCOMPARE(focusedName(f), QStringLiteral("DepDtAquiAte"));
        // Leaving a valid date or a blank edit shows nothing and writes no filter string.
        f->DepDtAquiAte->SetText(QString());
        // The edit is blanked first, because the invalid date would hold the focus again.
        QTest::keyClick(f->DepDtAquiAte->Editor(), Qt::Key_Backtab);
        QCOMPARE(focusedName(f), QStringLiteral("DepDtAquiDe"));
        QCOMPARE(shown().size(), 1);
        // Vd_Data_Aquisic would have written "T" for two blank edits, so an empty flag shows that
        // leaving an edit does not run it.
        QCOMPARE(stDtAquiTod, QString());
    }

    void stringsFollowTheRegionalSettings()
    {
        // The regional settings are those in force when the screen was made and the check runs.
        s.reset();
        // The old environment was released above because a plain assignment would build the new
        // one while the old still existed.
        s = std::make_unique<testenv::ScreenEnv>(true, QStringLiteral("de_DE"));
        f = s->screen;
        // The times of day are there to show that only the date reaches the text and the filter
        // strings.
        f->DepPeriodoDe->SetDate(QDateTime(QDate(2025, 1, 5), QTime(10, 30)));
        f->DepPeriodoAte->SetDate(QDateTime(QDate(2025, 6, 30), QTime(8, 0)));
        QCOMPARE(f->DepPeriodoDe->Text(), QStringLiteral("05.01.2025"));
        f->Vd_Datas();
        QCOMPARE(stDtInicial, QStringLiteral("05.01.2025"));
        QCOMPARE(stDtFinal, QStringLiteral("30.06.2025"));
    }
};

QTEST_MAIN(tst_Datas)
#include "tst_datas.moc"
