// The four all-or-list selectors: radios and lookup buttons, the list lookups with their company
// rules and orders, and Valida_Campos_ST.
#include "host/comp/picklist.h"
#include "host/vcl/exceptions.h"
#include "tests/support/dialogs.h"
#include "tests/support/screenenv.h"

#include <QDialog>
#include <QTableView>
#include <QTest>

using testenv::checkFirstRows;
using testenv::focusedName;

class tst_Selecao final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Taken from the environment in s and set anew by init, so use it only between init and
    // cleanup.
    TfrmDeprContBem* f = nullptr;

    // Messages accumulate over a test, so a second refusal makes this list two long instead of
    // replacing the first.
    QStringList shown() const { return s->env.presenter->texts(); }

private slots:
    // Qt Test runs this before each test and each data row, so rows do not see each other's picks.
    void init()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        for (QString* st :
             {&stCdGrBem, &stBem, &stCdFilial, &stCdCentCust, &stTCdGrBem, &stTBem, &stTCdFilial, &stTCdCentCust})
            st->clear();
    }
    // Without this the assignment in init would build the next environment while the previous one
    // was still alive.
    void cleanup() { s.reset(); }

    void radiosEnableTheirButtonOnly()
    {
        const std::vector<std::tuple<vcl::TRadioButton*, vcl::TRadioButton*, comp::TBtnPesquisa*>> selectors{
            {f->rbtTodGrB, f->rbtLisGrB, f->btpGrB},
            {f->rbtTodBem, f->rbtLisBem, f->btpBem},
            {f->rbtTodFil, f->rbtLisFil, f->btpFilial},
            {f->rbtTodCenC, f->rbtLisCenC, f->btpCenC}};
        for (const auto& [todos, lista, button] : selectors) {
            QTest::mouseClick(lista, Qt::LeftButton);
            QVERIFY(lista->Checked() && !todos->Checked());
            QVERIFY(button->isEnabled());
            QTest::mouseClick(todos, Qt::LeftButton);
            QVERIFY(!button->isEnabled());
        }
        // Choosing "Lista" only enables the button; a dialog is opened by the button itself.
        QVERIFY(s->env.presenter->dialogs.isEmpty());
        QVERIFY(shown().isEmpty());
    }

    // After a pick the status bar says how many keys the list holds, and says it again whenever a
    // radio of a selector on "Lista" gets the focus; the lookup button shows it as its status tip.
    void statusBarCountsTheKeysOfEachList_data()
    {
        QTest::addColumn<int>("selector"); // 0 group, 1 asset, 2 branch, 3 cost centre
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("status");
        // The rows cover the three wordings: plural for 2 and 3 keys, singular for 1, and "nenhuma
        // chave" for 0.
        QTest::newRow("three groups") << 0 << 3 << "Grupo de Bem: 3 chaves na lista";
        QTest::newRow("one asset") << 1 << 1 << "Bem: 1 chave na lista";
        QTest::newRow("two branches") << 2 << 2 << "Filial: 2 chaves na lista";
        QTest::newRow("no cost centre") << 3 << 0 << "Centro de Custo: nenhuma chave na lista";
    }
    void statusBarCountsTheKeysOfEachList()
    {
        QFETCH(int, selector);
        QFETCH(int, picked);
        QFETCH(QString, status);
        const std::tuple<vcl::TRadioButton*, vcl::TRadioButton*, comp::TBtnPesquisa*> selectors[] = {
            {f->rbtTodGrB, f->rbtLisGrB, f->btpGrB},
            {f->rbtTodBem, f->rbtLisBem, f->btpBem},
            {f->rbtTodFil, f->rbtLisFil, f->btpFilial},
            {f->rbtTodCenC, f->rbtLisCenC, f->btpCenC}};
        const auto& [todos, lista, button] = selectors[selector];
        // The group and asset lookups refuse a blank company and the branch lookup finds nothing
        // for one, so a valid code has to be in place before the button is clicked.
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        QTest::mouseClick(lista, Qt::LeftButton);
        // Cleared after the click on "Lista", which can itself report a status as the radio takes
        // the focus; what remains must be the single status caused by the pick.
        s->env.presenter->statuses.clear();
        // With picked at 0 the dialog still opens and is recorded, but no row is checked.
        s->env.presenter->dialogScript = checkFirstRows(picked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(s->env.presenter->dialogs.size(), 1);
        QCOMPARE(s->env.presenter->statuses, QStringList{status});
        QCOMPARE(button->statusTip(), status);
        // Away and back to the radio: said again; on "Todos" the radio says nothing.
        f->edtSgIndice->setFocus();
        QApplication::processEvents();
        // The focus has just been moved to another field because setting it on a control that
        // already has it raises no focus event. Clearing here leaves only what the return to the
        // radio reports.
        s->env.presenter->statuses.clear();
        lista->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(s->env.presenter->statuses, QStringList{status});
        QTest::mouseClick(todos, Qt::LeftButton);
        f->edtSgIndice->setFocus();
        QApplication::processEvents();
        s->env.presenter->statuses.clear();
        todos->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Silent even in the rows where keys were picked: what counts is the radio chosen, not
        // whether the list string is empty.
        QCOMPARE(s->env.presenter->statuses, QStringList());
    }

    void largeListCountIsWrittenInTheLocalesDigits()
    {
        QStringList keys;
        for (int i = 0; i < 1184; ++i)
            keys.append(QString::number(i));
        // The string is filled without a lookup, so the count must come from decoding it when the
        // radio gets the focus, not from a number remembered at the last pick. The keys run from 0
        // to 1183, which makes 1184.
        stBem = comp::EncodeKeyList(keys);
        f->rbtLisBem->SetChecked(true);
        s->env.presenter->statuses.clear();
        f->rbtLisBem->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(s->env.presenter->statuses, QStringList{QStringLiteral("Bem: 1.184 chaves na lista")});
    }

    void groupAndAssetLookupsValidateTheCompanyFirst_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("asset");
        QTest::addColumn<QString>("message");
        QTest::newRow("group, blank") << "" << false << "Empresa deve ser Informada.";
        QTest::newRow("asset, blank") << "" << true << "Empresa deve ser Informada.";
        QTest::newRow("group, unknown") << "77" << false << "Empresa não cadastrada.";
        QTest::newRow("asset, unknown") << "7" << true << "Empresa não cadastrada.";
    }
    void groupAndAssetLookupsValidateTheCompanyFirst()
    {
        QFETCH(QString, code);
        QFETCH(bool, asset);
        QFETCH(QString, message);
        // A recognisable old value in both lists shows whether a refused lookup leaves the earlier
        // pick in place.
        stCdGrBem = stBem = QStringLiteral("\"X\"");
        f->edtCdEmpresa->SetText(code);
        vcl::TRadioButton* lista = asset ? f->rbtLisBem : f->rbtLisGrB;
        QTest::mouseClick(lista, Qt::LeftButton);
        // The script would pick a row if the dialog opened, so a lookup that skipped the company
        // check would show up both as a recorded dialog and as a changed list.
        s->env.presenter->dialogScript = checkFirstRows(1);
        QTest::mouseClick(asset ? f->btpBem : f->btpGrB, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{message});
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
        QVERIFY(s->env.presenter->dialogs.isEmpty());
        // The query must still be closed: the company is checked before any data is fetched.
        QVERIFY(!(asset ? f->qryCdPatr : f->qryGrBem)->Active());
        QCOMPARE(asset ? stBem : stCdGrBem, QStringLiteral("\"X\""));
    }

    void listsComeInTheirOrderAndPicksBecomeTheListString()
    {
        f->edtCdEmpresa->SetText(QStringLiteral("1"));
        QTest::mouseClick(f->rbtLisGrB, Qt::LeftButton);
        QStringList rows;
        // The script checks the first two rows and also copies the rows shown into the list passed
        // to it. Columns are separated by a bar: section 0 is the key and section 1 the name.
        s->env.presenter->dialogScript = checkFirstRows(2, &rows);
        QTest::mouseClick(f->btpGrB, Qt::LeftButton);
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("01")); // validated and widened first
        QVERIFY(rows.size() >= 2);
        QStringList codes;
        for (const QString& r : rows)
            codes.append(r.section(QLatin1Char('|'), 0, 0));
        QStringList sorted = codes;
        sorted.sort();
        QCOMPARE(codes, sorted); // groups by code
        // The first two rows were checked, so the string must be exactly the encoding of the first
        // two codes, in the order shown.
        QCOMPARE(stCdGrBem, comp::EncodeKeyList(codes.mid(0, 2)));
        // The query gets the widened "01", not the "1" that was typed.
        QCOMPARE(f->qryGrBem->ParamByName(QStringLiteral("P_CDEMPRESA")).AsString(), QStringLiteral("01"));

        // Assets by name.
        QTest::mouseClick(f->rbtLisBem, Qt::LeftButton);
        s->env.presenter->dialogScript = checkFirstRows(1, &rows);
        QTest::mouseClick(f->btpBem, Qt::LeftButton);
        QStringList names;
        for (const QString& r : rows)
            names.append(r.section(QLatin1Char('|'), 1, 1));
        // Requires enough rows for the order check below to mean something.
        QVERIFY(names.size() > 10);
        // Neighbours are compared with <=, so equal names are allowed; QString orders by character
        // code here, not by locale.
        for (int i = 1; i < names.size(); ++i)
            QVERIFY2(names[i - 1] <= names[i], qPrintable(names[i - 1] + QStringLiteral(" > ") + names[i]));
        QCOMPARE(comp::DecodeKeyList(stBem).size(), 1);

        // Cost centres: every one, by code, without a company.
        f->edtCdEmpresa->SetText(QString());
        // The company field is blank at this point, which would stop a group or asset lookup; here
        // no message may appear.
        QTest::mouseClick(f->rbtLisCenC, Qt::LeftButton);
        s->env.presenter->dialogScript = checkFirstRows(3, &rows);
        QTest::mouseClick(f->btpCenC, Qt::LeftButton);
        QVERIFY(shown().isEmpty());
        QCOMPARE(rows.first().section(QLatin1Char('|'), 0, 0), QStringLiteral("1000"));
        QCOMPARE(comp::DecodeKeyList(stCdCentCust), (QStringList{"1000", "1100", "1200"}));
        // The lists picked survive a change of the company code.
        f->edtCdEmpresa->SetText(QStringLiteral("02"));
        QCOMPARE(comp::DecodeKeyList(stCdGrBem).size(), 2);
    }

    void branchLookupTakesTheCodeAsItStands()
    {
        // A blank code is not validated: the query runs with it and finds no branch.
        QTest::mouseClick(f->rbtLisFil, Qt::LeftButton);
        // One script serves all three clicks: the first two end in a message without a pick, and
        // the third checks the first row.
        s->env.presenter->dialogScript = checkFirstRows(1);
        QTest::mouseClick(f->btpFilial, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{QStringLiteral("Não há Filial cadastrado.")});
        QCOMPARE(stCdFilial, QString());
        // A one-digit code is not widened: still nothing.
        f->edtCdEmpresa->SetText(QStringLiteral("1"));
        QTest::mouseClick(f->btpFilial, Qt::LeftButton);
        // The second message joins the first, which shows that "1" was refused as well and not
        // quietly widened to "01" as the group lookup does.
        QCOMPARE(shown().size(), 2);
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("1"));
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        QTest::mouseClick(f->btpFilial, Qt::LeftButton);
        QCOMPARE(comp::DecodeKeyList(stCdFilial), QStringList{QStringLiteral("0001")});
    }

    void validationWithEveryTodos()
    {
        stCdGrBem = QStringLiteral("\"EDIF\"");
        f->Valida_Campos_ST();
        QCOMPARE((QStringList{stTCdGrBem, stTBem, stTCdFilial, stTCdCentCust}), QStringList(4, QStringLiteral("T")));
        QCOMPARE((QStringList{stCdGrBem, stBem, stCdFilial, stCdCentCust}), QStringList(4, QString()));
    }

    void validationStopsAtTheFirstListWithoutPick()
    {
        f->rbtLisGrB->SetChecked(true);
        stCdGrBem = QStringLiteral("\"EDIF\"");
        stTCdGrBem = QStringLiteral("T");
        stBem = QStringLiteral("\"000001\"");
        f->rbtLisFil->SetChecked(true);
        stCdCentCust = QStringLiteral("\"1000\"");
        // A marker that validation does not write, being neither empty nor "T", so an untouched
        // flag can be told from a rewritten one.
        stTCdCentCust = QStringLiteral("antes");
        // The message is shown and the focus moved before EAbort leaves the method. What was
        // already written for group and asset is not rolled back.
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->Valida_Campos_ST());
        QCOMPARE(shown(), QStringList{QStringLiteral("Filial deve ser informada.")});
        QCOMPARE(focusedName(f), QStringLiteral("rbtLisFil"));
        QCOMPARE(stTCdGrBem, QString());
        QCOMPARE(stCdGrBem, QStringLiteral("\"EDIF\""));
        QCOMPARE(stTBem, QStringLiteral("T"));
        QCOMPARE(stBem, QString());
        QCOMPARE(stCdCentCust, QStringLiteral("\"1000\""));
        QCOMPARE(stTCdCentCust, QStringLiteral("antes"));
    }

    void aListDroppedByTodosMustBePickedAgain()
    {
        f->rbtLisCenC->SetChecked(true);
        stCdCentCust = QStringLiteral("\"2000\"");
        // Back and forth without a validation in between: the list survives.
        f->rbtTodCenC->SetChecked(true);
        f->rbtLisCenC->SetChecked(true);
        f->Valida_Campos_ST();
        QCOMPARE(stCdCentCust, QStringLiteral("\"2000\""));
        QCOMPARE(stTCdCentCust, QString());
        // A validation that passes it on "Todos" drops it.
        f->rbtTodCenC->SetChecked(true);
        f->Valida_Campos_ST();
        QCOMPARE(stCdCentCust, QString());
        f->rbtLisCenC->SetChecked(true);
        // The key dropped by the previous validation does not come back with "Lista", so the
        // selector now counts as empty.
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->Valida_Campos_ST());
        QCOMPARE(shown(), QStringList{QStringLiteral("Centro de custo deve ser informado.")});
        QCOMPARE(focusedName(f), QStringLiteral("rbtLisCenC"));
    }

    void mustBeFilledMessages_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("group") << 0 << "Grupo de bem deve ser informado."
                               << "rbtLisGrB";
        QTest::newRow("asset") << 1 << "Bem deve ser informado."
                               << "rbtLisBem";
        QTest::newRow("branch") << 2 << "Filial deve ser informada."
                                << "rbtLisFil";
        QTest::newRow("cost centre") << 3 << "Centro de custo deve ser informado."
                                     << "rbtLisCenC";
    }
    void mustBeFilledMessages()
    {
        QFETCH(int, dimension);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Indexed by the dimension column, so the order here must match the numbers in the data
        // rows.
        const std::array<vcl::TRadioButton*, 4> lists{f->rbtLisGrB, f->rbtLisBem, f->rbtLisFil, f->rbtLisCenC};
        lists[size_t(dimension)]->SetChecked(true);
        // A list string of blanks counts as nothing picked.
        (dimension == 1 ? stBem : stCdGrBem) = QStringLiteral("  ");
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, f->Valida_Campos_ST());
        QCOMPARE(shown(), QStringList{message});
        QCOMPARE(focusedName(f), focus);
    }
};

// Provides main() and runs the private slots; those ending in _data only supply rows to the test
// of the same name.
QTEST_MAIN(tst_Selecao)
#include "tst_selecao.moc"
