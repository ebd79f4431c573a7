// The financial index field: loading by short name with the kept index type, the lookup with every
// index of every type, and the display of the type.
#include "host/comp/lookupdialog.h"
#include "host/vcl/exceptions.h"
#include "tests/support/dialogs.h"
#include "tests/support/screenenv.h"

#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using testenv::focusedName;

// StCDIndice holds the code of the index taken and StTpIndice its type, "1" daily or "2" monthly.
// Both live outside the screen and outlast it, so tests set them before a load and read them after
// it.
class tst_Indice final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    TfrmDeprContBem* f = nullptr;

    QStringList shown() const { return s->env.presenter->texts(); }
    // Replaces the short name as a user would and leaves with Tab. The focus ends on DepPeriodoDe
    // when the exit is accepted and stays in the short name when it is refused, so callers check
    // it afterwards.
    void typeAndLeave(const QString& shortName)
    {
        f->edtSgIndice->setFocus();
        QApplication::processEvents();
        f->edtSgIndice->selectAll();
        // The old text is selected, so typing replaces it. An empty name has no key to type, and
        // without Delete the old text would remain.
        if (shortName.isEmpty())
            QTest::keyClick(f->edtSgIndice, Qt::Key_Delete);
        else
            QTest::keyClicks(f->edtSgIndice, shortName);
        QTest::keyClick(f->edtSgIndice, Qt::Key_Tab);
        QApplication::processEvents();
    }

private slots:
    void init()
    {
        // A monthly index that exists with no other type, and two monthly indexes of one short name.
        const QString insert = QStringLiteral("INSERT INTO INDICE (CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, "
                                              "NMINDICE) VALUES ('%1', '2', '2', '%2', '%3')");
        // The arguments fill code, short name and name; type and IDPERVALOR are '2' in all three
        // rows. TR 011 is inserted before 010, yet the lookup is expected to list 010 first, so
        // insertion order does not decide what is shown.
        s = std::make_unique<testenv::ScreenEnv>(testenv::Options{
            .fixture = {insert.arg("006", "SELIC", "Taxa Selic"), insert.arg("011", "TR", "TR de teste"),
                        insert.arg("010", "TR", "Taxa Referencial")}});
        f = s->screen;
        // Without this, the index left by the previous row would count as kept and narrow the next
        // load.
        StCDIndice.clear();
        StTpIndice.clear();
    }
    void cleanup() { s.reset(); }

    void emptyShortNameDoesNothing()
    {
        // Values are set beforehand so that the test can tell "left alone" from "cleared".
        StCDIndice = QStringLiteral("001");
        StTpIndice = QStringLiteral("1");
        typeAndLeave(QString());
        QVERIFY(shown().isEmpty());
        // The query was never opened, so the empty name is handled before the database is asked,
        // and the focus moves on as after a valid entry.
        QVERIFY(!f->adqIndiceFin->Active());
        QCOMPARE(StCDIndice, QStringLiteral("001"));
        QCOMPARE(StTpIndice, QStringLiteral("1"));
        QCOMPARE(focusedName(f), QStringLiteral("DepPeriodoDe"));
    }

    void loadByShortName_data()
    {
        QTest::addColumn<QString>("keptType");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("code"); // empty: not found
        QTest::addColumn<QString>("name");
        QTest::newRow("daily, no kept type") << ""
                                             << "USD"
                                             << "001"
                                             << "Dólar comercial - venda";
        QTest::newRow("monthly, no kept type") << ""
                                               << "SELIC"
                                               << "006"
                                               << "Taxa Selic";
        // IPCA exists as 003 daily and 002 monthly. Both rows here keep a type, because without
        // one the name would be ambiguous and open the lookup. The empty name column means that
        // the name is not compared, not that it is empty.
        QTest::newRow("kept daily finds daily IPCA") << "1"
                                                     << "IPCA"
                                                     << "003"
                                                     << "";
        QTest::newRow("kept monthly finds monthly IPCA") << "2"
                                                         << "IPCA"
                                                         << "002"
                                                         << "";
        // SELIC exists only as monthly index 006, so the kept type "1" filters it out and the load
        // fails as for an unknown name.
        QTest::newRow("kept daily refuses monthly only") << "1"
                                                         << "SELIC"
                                                         << ""
                                                         << "";
        // Three blanks are not treated as an empty field: they reach the query untrimmed and match
        // nothing.
        QTest::newRow("blanks are looked up as typed") << ""
                                                       << "   "
                                                       << ""
                                                       << "";
        QTest::newRow("other case is passed unchanged") << ""
                                                        << "usd"
                                                        << ""
                                                        << "";
        QTest::newRow("IDPERVALOR 1 never found") << ""
                                                  << "IGPM"
                                                  << ""
                                                  << "";
        QTest::newRow("IDPERVALOR 1 daily never found") << ""
                                                        << "CDI"
                                                        << ""
                                                        << "";
    }
    void loadByShortName()
    {
        QFETCH(QString, keptType);
        QFETCH(QString, shortName);
        QFETCH(QString, code);
        QFETCH(QString, name);
        StTpIndice = keptType;
        // No index has this code, so finding it again after a failed load proves that the load did
        // not write it.
        StCDIndice = QStringLiteral("antes");
        f->edtNmIndice->SetText(QStringLiteral("nome anterior"));
        f->edtSgIndice->SetText(shortName);
        // Changing the short name empties the index name, so the old name is put back here.
        // Otherwise the check after a failed load could not show that the load leaves it alone.
        f->edtNmIndice->SetText(QStringLiteral("nome anterior"));
        if (code.isEmpty()) {
            // A failed load shows its message and then throws EAbort, so a caller's remaining
            // steps do not run. Code, type and name must be as they were before the call.
            QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->carrega_Indice());
            QCOMPARE(shown(), QStringList{QStringLiteral("Índice Finaceiro não cadastrado. ")});
            QCOMPARE(focusedName(f), QStringLiteral("edtSgIndice"));
            QCOMPARE(StCDIndice, QStringLiteral("antes"));
            QCOMPARE(StTpIndice, keptType);
            QCOMPARE(f->edtNmIndice->Text(), QStringLiteral("nome anterior"));
            // Active but empty means that the query did run and found no row, unlike the empty
            // short name, which never opens it.
            QVERIFY(f->adqIndiceFin->Active() && f->adqIndiceFin->IsEmpty());
        } else {
            f->carrega_Indice();
            QVERIFY(shown().isEmpty());
            QCOMPARE(StCDIndice, code);
            QCOMPARE(f->adqIndiceFinCDINDICE->AsString(), code);
            // Rows with an empty name column skip this check.
            if (!name.isEmpty())
                QCOMPARE(f->edtNmIndice->Text(), name);
            // A successful load always leaves a usable type. With none kept it comes from the row
            // found: USD gives "1", SELIC gives "2".
            QVERIFY(StTpIndice == QLatin1String("1") || StTpIndice == QLatin1String("2"));
            if (!keptType.isEmpty())
                QCOMPARE(StTpIndice, keptType);
        }
        QCOMPARE(f->edtSgIndice->Text(), shortName); // the short name is never rewritten
        // The parameter equals the typed text, including its blanks and its case, so the
        // comparison in the database sees exactly what the user entered.
        QCOMPARE(f->adqIndiceFin->ParamByName(QStringLiteral("P_INDICE")).AsString(), shortName);
    }

    void firstSuccessNarrowsLaterLoadsUntilALookup()
    {
        // No type is kept yet, so USD is found among all types and its type "1" becomes the kept
        // one for the loads that follow.
        typeAndLeave(QStringLiteral("USD"));
        QCOMPARE(StTpIndice, QStringLiteral("1"));
        QCOMPARE(f->edtNmIndice->Text(), QStringLiteral("Dólar comercial - venda"));
        // Typing a new short name empties the name at once; code and type stay.
        f->edtSgIndice->setFocus();
        QTest::keyClick(f->edtSgIndice, Qt::Key_Backspace);
        QCOMPARE(f->edtNmIndice->Text(), QString());
        QCOMPARE(StCDIndice, QStringLiteral("001"));
        // SELIC has only a monthly row, and the type is still "1" from USD, so a name that would
        // load on a fresh screen is refused here.
        typeAndLeave(QStringLiteral("SELIC"));
        QCOMPARE(shown(), QStringList{QStringLiteral("Índice Finaceiro não cadastrado. ")});
        QCOMPARE(focusedName(f), QStringLiteral("edtSgIndice"));
        // The lookup offers every index of every type and changes the kept type.
        QStringList rows;
        // The script runs during the click below, so it can fill the local rows by reference. The
        // cast to a reference throws if another kind of dialog opens.
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            auto& lookup = dynamic_cast<comp::TLookupDialog&>(dialog);
            rows = testenv::shownRows(lookup.View());
            // The row is found by its text, so picking it does not depend on where SELIC stands in
            // the list.
            const int selic = rows.indexOf(QStringLiteral("SELIC|Taxa Selic|Mensal"));
            lookup.SelectRow(selic);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(f->btpIndFin, Qt::LeftButton);
        // USD, IPCA twice, SELIC, TR twice, by short name and type; never the indexes whose IDPERVALOR
        // is not '2'.
        QCOMPARE(rows.size(), 6);
        // Rows of one short name follow their type, daily "1" before monthly "2", which puts IPCA
        // 003 ahead of IPCA 002.
        QCOMPARE(rows.at(0), QStringLiteral("IPCA|IPCA - número-índice pro rata die|Diário"));
        QCOMPARE(rows.at(1), QStringLiteral("IPCA|IPCA - número-índice mensal|Mensal"));
        QCOMPARE(rows.at(5), QStringLiteral("USD|Dólar comercial - venda|Diário"));
        QVERIFY(rows.contains(QStringLiteral("USD|Dólar comercial - venda|Diário")));
        QVERIFY(!rows.join(QLatin1Char(' ')).contains(QStringLiteral("IGPM")));
        QCOMPARE(f->edtSgIndice->Text(), QStringLiteral("SELIC"));
        QCOMPARE(f->edtNmIndice->Text(), QStringLiteral("Taxa Selic"));
        QCOMPARE(StCDIndice, QStringLiteral("006"));
        // The lookup ignores the kept type when listing and replaces it when a row is picked: "1"
        // from USD becomes "2" from SELIC.
        QCOMPARE(StTpIndice, QStringLiteral("2"));
        // Now loads by short name are confined to monthly indexes.
        typeAndLeave(QStringLiteral("USD"));
        // USD is daily only, so it now fails and adds the second message to the one from SELIC.
        QCOMPARE(shown().size(), 2);
        typeAndLeave(QStringLiteral("IPCA"));
        QCOMPARE(StCDIndice, QStringLiteral("002"));
        // The count stays at 2, since IPCA has a monthly row. With the type kept there is one
        // candidate, 002, so no choice is needed either.
        QCOMPARE(shown().size(), 2);
    }

    // IPCA stands twice among the allowed indexes (002 monthly, 003 daily): with no kept type the
    // short name alone does not say which, so the index lookup opens with those two only. TR
    // stands twice with the monthly type, so even the kept type leaves the choice open.
    void ambiguousShortNameOpensTheLookupNarrowedToItsIndexes_data()
    {
        QTest::addColumn<QString>("keptType");
        QTest::addColumn<QString>("keptCode");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QStringList>("offered"); // empty: no lookup
        QTest::addColumn<int>("pick");            // the row picked; -1 cancels
        QTest::addColumn<QString>("code");        // the index taken; empty: none, the field not left
        QTest::addColumn<QString>("type");
        // Each text is one lookup row, its columns joined by a bar, in the order the dialog must
        // show them. A pick is an index into this list: 0 is 003 and 1 is 002.
        const QStringList ipca{QStringLiteral("IPCA|IPCA - número-índice pro rata die|Diário"),
                               QStringLiteral("IPCA|IPCA - número-índice mensal|Mensal")};
        const QStringList tr{QStringLiteral("TR|Taxa Referencial|Mensal"), QStringLiteral("TR|TR de teste|Mensal")};
        QTest::newRow("no kept type, pick the daily one") << ""
                                                          << ""
                                                          << "IPCA" << ipca << 0 << "003"
                                                          << "1";
        QTest::newRow("no kept type, pick the monthly one") << ""
                                                            << ""
                                                            << "IPCA" << ipca << 1 << "002"
                                                            << "2";
        QTest::newRow("no kept type, cancel") << ""
                                              << ""
                                              << "IPCA" << ipca << -1 << ""
                                              << "";
        // The kept code 001 belongs to USD and does not matter here; the kept type "1" alone
        // reduces IPCA to 003.
        QTest::newRow("kept daily: one IPCA, no lookup") << "1"
                                                         << "001"
                                                         << "IPCA" << QStringList() << -1 << "003"
                                                         << "1";
        // Type "2" fits both TR rows, and the kept code 006 is neither of them, so the user is
        // asked. Row 1 is 011.
        QTest::newRow("kept monthly: two TR") << "2"
                                              << "006"
                                              << "TR" << tr << 1 << "011"
                                              << "2";
        QTest::newRow("kept monthly, cancel") << "2"
                                              << "006"
                                              << "TR" << tr << -1 << ""
                                              << "";
        // Both TR rows fit the type again, but the kept code 011 is one of them and settles the
        // choice.
        QTest::newRow("the index already picked stays, no lookup") << "2"
                                                                   << "011"
                                                                   << "TR" << QStringList() << -1 << "011"
                                                                   << "2";
        // Code 006 is SELIC, which is not among the IPCA rows, so it cannot settle the choice and
        // the lookup opens.
        QTest::newRow("a code of another short name: lookup") << ""
                                                              << "006"
                                                              << "IPCA" << ipca << 1 << "002"
                                                              << "2";
    }
    void ambiguousShortNameOpensTheLookupNarrowedToItsIndexes()
    {
        QFETCH(QString, keptType);
        QFETCH(QString, keptCode);
        QFETCH(QString, shortName);
        QFETCH(QStringList, offered);
        QFETCH(int, pick);
        QFETCH(QString, code);
        QFETCH(QString, type);
        StTpIndice = keptType;
        StCDIndice = keptCode;
        // Stays empty when no dialog opens, which matches the empty offered list of the rows
        // without a lookup.
        QStringList rows;
        QString title;
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            auto& lookup = dynamic_cast<comp::TLookupDialog&>(dialog);
            rows = testenv::shownRows(lookup.View());
            title = lookup.windowTitle();
            // Escape goes through the dialog itself and its own result is returned, so the test
            // covers the real cancel and not a made-up answer.
            if (pick < 0) {
                QTest::keyClick(lookup.View(), Qt::Key_Escape);
                return lookup.result();
            }
            lookup.View()->setFocus();
            // The row is set directly through the view's model, so pick counts rows as shown, and
            // Enter then takes the current one.
            lookup.View()->setCurrentIndex(lookup.View()->model()->index(pick, 0));
            QTest::keyClick(lookup.View(), Qt::Key_Return);
            return lookup.result();
        };
        typeAndLeave(shortName);
        QCOMPARE(rows, offered);
        QCOMPARE(s->env.presenter->dialogs, offered.isEmpty() ? QStringList() : QStringList{"dlgPesquisa"});
        if (!offered.isEmpty())
            QCOMPARE(title, QStringLiteral("Índice Financeiro"));
        QVERIFY(shown().isEmpty()); // a choice, never a message
        QCOMPARE(f->edtSgIndice->Text(), shortName);
        // A cancelled choice refuses the exit and keeps the former code and type. The name is
        // empty because typing the short name had already cleared it.
        if (code.isEmpty()) {
            QCOMPARE(focusedName(f), QStringLiteral("edtSgIndice"));
            QCOMPARE(StCDIndice, keptCode);
            QCOMPARE(StTpIndice, keptType);
            QCOMPARE(f->edtNmIndice->Text(), QString());
            return;
        }
        QCOMPARE(focusedName(f), QStringLiteral("DepPeriodoDe"));
        QCOMPARE(StCDIndice, code);
        QCOMPARE(StTpIndice, type);
        // The dataset must stand on the index taken, not on the first of several matches, because
        // the name shown is read from its current row.
        QCOMPARE(f->adqIndiceFinCDINDICE->AsString(), code);
        QCOMPARE(f->edtNmIndice->Text(), f->adqIndiceFinINDICE->AsString());
        // Once chosen, leaving the field again asks nothing more and keeps the choice.
        s->env.presenter->clear();
        // Retyping the name changes neither code nor type, so they now settle it: type "1" leaves
        // only IPCA 003, and for TR, where type "2" still fits two rows, the code 011 decides.
        typeAndLeave(shortName);
        QCOMPARE(s->env.presenter->dialogs, QStringList());
        QCOMPARE(StCDIndice, code);
    }

    // A report run with an ambiguous short name not yet resolved asks the same question; the run
    // goes on with the index chosen, or ends without a message when the choice is cancelled.
    void reportRunAsksAmongIndexesOfOneShortName_data()
    {
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("code");
        // Row 1 of the two IPCA rows is the monthly index, 002.
        QTest::newRow("monthly chosen") << 1 << "002";
        QTest::newRow("cancelled") << -1 << "";
    }
    void reportRunAsksAmongIndexesOfOneShortName()
    {
        QFETCH(int, pick);
        QFETCH(QString, code);
        QList<report::ReportBody> bodies;
        // Collects each report body, so the run can be judged by what it produced. The callback
        // refers to locals of this test, and cleanup resets the environment before the next row.
        f->rpddPadrao->BodyReady = [&](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        QTemporaryDir out;
        // Answers the question for a file name with a path in the temporary directory, which
        // QTemporaryDir removes when the test ends.
        f->rpddPadrao->AskFileName = [&](report::Output) { return out.filePath(QStringLiteral("r.csv")); };
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        // The text is set without leaving the field, so no index has been taken when the report
        // starts and the run itself has to ask.
        f->edtSgIndice->SetText(QStringLiteral("IPCA"));
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            auto& lookup = dynamic_cast<comp::TLookupDialog&>(dialog);
            if (pick < 0)
                return int(QDialog::Rejected);
            lookup.SelectRow(pick);
            return int(QDialog::Accepted);
        };
        const bool ran = testenv::runChosenReport(f, QStringLiteral("Parâmetros"), bodies);
        QCOMPARE(s->env.presenter->dialogs, QStringList{QStringLiteral("dlgPesquisa")});
        QVERIFY(shown().isEmpty());
        // The report must run exactly when an index was chosen. After a cancel StCDIndice is still
        // empty, as init left it, and the focus goes to the short name.
        QCOMPARE(ran, !code.isEmpty());
        QCOMPARE(StCDIndice, code);
        if (code.isEmpty())
            QCOMPARE(focusedName(f), QStringLiteral("edtSgIndice"));
    }

    void typeIsShownAsTextWhileAsStringGivesTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("daily") << "1"
                               << "Diário";
        QTest::newRow("monthly") << "2"
                                 << "Mensal";
        QTest::newRow("other") << "3"
                               << "";
        // The code is compared whole, so "1" with a trailing blank is not read as daily and gives
        // an empty text, like an unknown type.
        QTest::newRow("padded") << "1 "
                                << "";
    }
    void typeIsShownAsTextWhileAsStringGivesTheCode()
    {
        QFETCH(QString, code);
        // Called before any index is loaded, so the text depends on the code passed in and not on
        // a current row.
        QTEST(f->adqIndiceFinCDTPINDICE->DisplayTextOf(code), "text");
        f->edtSgIndice->SetText(QStringLiteral("USD"));
        f->carrega_Indice();
        // The same field gives "1" as its value and "Diário" as its display text. Code that keeps
        // or compares the type needs the value, since the kept type is "1" or "2".
        QCOMPARE(f->adqIndiceFinCDTPINDICE->AsString(), QStringLiteral("1"));
        QCOMPARE(f->adqIndiceFinCDTPINDICE->DisplayText(), QStringLiteral("Diário"));
    }
};

QTEST_MAIN(tst_Indice)
#include "tst_indice.moc"
