// The lookup button and its list through the real widgets: the handlers before and after and
// their order, picking by keys, double-click, search and buttons, cancelling, the empty data set,
// F2 in the associated edit, OnClick instead of the lookup, the display handlers, and the lazy
// reading and the search and sort in the database on large tables.
#include "host/comp/btnpesquisa.h"
#include "host/comp/lookupdialog.h"
#include "host/data/dataset.h"
#include "host/vcl/forms.h"
#include "tests/support/dialogs.h"
#include "tests/support/testenv.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <limits>

using testenv::focusedName;

namespace {

// The form gives this text to the button as EmptyError, and the empty data set test expects it
// back as the one message shown.
const QString kEmpty = QStringLiteral("Não há item cadastrado.");

// A code edit with its lookup over a small table whose query order is not the code order.
class TLookupForm final : public vcl::TForm {
public:
    // Builds the edits, then the query with its fields and source, then the button, because the
    // later parts take pointers to the earlier ones. The query stays closed here; a click opens it
    // through OnBeforePesq.
    explicit TLookupForm(vcl::TApplication* owner) : vcl::TForm(owner)
    {
        setObjectName(QStringLiteral("frmPesquisa"));
        SetClientSize(400, 120);
        code = new vcl::TEdit(this, QStringLiteral("edtCodigo"));
        vcl::SetBounds(code, 10, 10, 60, 21);
        // The button stands between the two edits but gets no TabOrder; the tests expect the focus
        // to stay in this edit after a click on it.
        code->TabOrder = 0;
        name = new vcl::TEdit(this, QStringLiteral("edtNome"));
        vcl::SetBounds(name, 110, 10, 200, 21);
        name->TabOrder = 1;

        query = new data::TADOIBQuery(this, QStringLiteral("qryItens"));
        // The connection is read from the global data module while the form is being built, so the
        // environment has to exist first; init creates Env before it calls CreateForm.
        query->ADOConnection = data::dtmDBGeral->adcGeral;
        // P_TTIPO switches the filter off: with 'T' the second condition holds for every row,
        // otherwise only rows whose TIPO equals P_TIPO remain. ORDER BY ORDEM gives the codes 30,
        // 10, 20, 11, so a list sorted by code or by name would be noticed.
        query->SetSQL({QStringLiteral("SELECT ID, CODIGO, NOME, TIPO FROM ITENS"),
                       QStringLiteral(" WHERE (TIPO = :P_TIPO) OR (:P_TTIPO = 'T')"),
                       QStringLiteral(" ORDER BY ORDEM")});
        id = new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensID"), QStringLiteral("ID"));
        // The hidden key is part of the query but not of the list: four fields are created, three
        // columns are expected.
        id->SetVisible(false);
        codigo = new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensCODIGO"),
                                             QStringLiteral("CODIGO"));
        codigo->SetDisplayLabel(QStringLiteral("Código"));
        codigo->SetSize(6);
        nome =
            new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensNOME"), QStringLiteral("NOME"));
        nome->SetDisplayLabel(QStringLiteral("Nome"));
        // Thirty characters is a width by average letters; the test of the column widths uses a
        // name that needs more than that.
        nome->SetDisplayWidth(30);
        tipo =
            new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensTIPO"), QStringLiteral("TIPO"));
        tipo->SetDisplayLabel(QStringLiteral("Tipo"));
        // Changes only the text for display: '1' is shown as Diário while AsString still returns
        // "1". A value other than 1 or 2 keeps the text that was passed in.
        tipo->OnGetText = [](data::TField* sender, QString& text, bool) {
            if (sender->AsString() == QLatin1String("1"))
                text = QStringLiteral("Diário");
            else if (sender->AsString() == QLatin1String("2"))
                text = QStringLiteral("Mensal");
        };
        source = new data::TDataSource(this, QStringLiteral("dtsItens"));
        source->DataSet = query->Query();

        button = new comp::TBtnPesquisa(this, QStringLiteral("btpCodigo"));
        vcl::SetBounds(button, 74, 10, 21, 21);
        // The association is what lets F2 in the code edit work like a click on the button.
        button->SetAssociate(code);
        button->DataSource = source;
        button->Title = QStringLiteral("Itens");
        button->EmptyError = kEmpty;
        // Runs before the list opens. It logs the value proceed arrives with, then either cancels
        // or opens the query with the current filter, so a test only has to set cancel or
        // tipoFilter before the click.
        button->OnBeforePesq = [this](vcl::TObject* sender, bool& proceed) {
            log.append(QStringLiteral("before %1").arg(proceed ? QStringLiteral("true") : QStringLiteral("false")));
            // An extra log entry is enough to report this, since the tests compare the log with an
            // exact list or look at its last entry.
            if (sender != button)
                log.append(QStringLiteral("wrong sender"));
            if (cancel) {
                // Leaves before the query is touched, so a cancelled lookup neither closes nor
                // reopens it.
                proceed = false;
                return;
            }
            // Closed first so that Open runs the statement again with the new parameters; without
            // it a second lookup could go on showing the rows of the earlier filter.
            query->Close();
            query->ParamByName(QStringLiteral("P_TIPO")).SetAsString(tipoFilter);
            // With no filter P_TTIPO is 'T' and all four rows come back. With tipoFilter "2" it is
            // not 'T', so P_TIPO alone decides and the codes 10 and 11 remain.
            query->ParamByName(QStringLiteral("P_TTIPO"))
                .SetAsString(tipoFilter.isEmpty() ? QStringLiteral("T") : QString());
            query->Open();
        };
        // Runs only after a pick, when the query already stands on the picked row, so the fields
        // can be read directly. For Beta it logs "after 20 1 Diário @2": code, stored type, shown
        // type and the record number counted from 0.
        button->OnAfterPesq = [this](vcl::TObject*) {
            // The stored values, the text shown for the type, and the row the data set stands on.
            log.append(QStringLiteral("after %1 %2 %3 @%4")
                           .arg(codigo->AsString(), tipo->AsString(), tipo->DisplayText())
                           .arg(query->Query()->RecNo()));
            // The two edits stay empty unless this handler has run, which is how the tests tell a
            // pick from a cancelled lookup.
            code->SetText(codigo->AsString());
            name->SetText(nome->AsString());
        };
    }

    vcl::TEdit* code;
    vcl::TEdit* name;
    data::TADOIBQuery* query;
    data::TField* id;
    data::TField* codigo;
    data::TField* nome;
    data::TField* tipo;
    data::TDataSource* source;
    comp::TBtnPesquisa* button;
    // Shared by the form's handlers and the dialog script, which append in the order they run;
    // comparing the whole list therefore checks the order of the calls as well as their number.
    QStringList log;
    // Empty means every type; a value that no row has, such as "9", gives an empty data set.
    QString tipoFilter;
    bool cancel = false;
};

QStringList shownRows(const comp::TLookupDialog& dialog)
{
    // Each row comes back as one string of its shown cells joined by '|', for example
    // "30|Gama|Diário".
    return testenv::shownRows(dialog.View());
}

QStringList headers(const comp::TLookupDialog& dialog)
{
    // Asks the view's model rather than the fields, so the result holds exactly the columns the
    // user sees, in their order.
    QStringList out;
    const QAbstractItemModel* m = dialog.View()->model();
    for (int c = 0; c < m->columnCount(); ++c)
        out.append(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    return out;
}

void pressKeys(QWidget* target, const QList<Qt::Key>& keys)
{
    // The keys go one after another to the same widget, so a key that closes the dialog, such as
    // Enter or Escape, belongs at the end of the list.
    for (const Qt::Key k : keys)
        QTest::keyClick(target, k);
}

// A table of n rows "Nome 1" .. "Nome n" in ID order: DIGITOS, then one statement.
QStringList numberedRows(const QString& table, int n)
{
    // Finds how many decimal digits are needed to count n rows from 0. For n = 1000000 the limit
    // grows from 10 to 100000, adding one place each time, and stops at 1000000, which is not
    // below n: six places, 0 to 999999.
    int places = 1;
    for (int limit = 10; limit < n; limit *= 10)
        ++places;
    // N counts from 0 and the ID from 1, so row index i holds "Nome i+1"; the tests rely on that
    // shift. WHERE cuts the surplus when n is not a power of ten: n = 250 needs three places and
    // keeps 250 of the 1000 numbers.
    return testenv::digitsTable() +
           QStringList{QStringLiteral("INSERT INTO %1 (ID, NOME) SELECT N + 1, 'Nome ' || CAST(N + 1 AS VARCHAR(8)) "
                                      "FROM (%2) X WHERE N < %3")
                           .arg(table, testenv::countingRows(places))
                           .arg(n)};
}

// The table of the lookup, whose query order is not the code order; every test of the class has it.
const QStringList kItens{
    QStringLiteral("CREATE TABLE ITENS (ID INTEGER PRIMARY KEY, ORDEM INTEGER, CODIGO VARCHAR(6), NOME VARCHAR(30), "
                   "TIPO CHAR(1))"),
    QStringLiteral("INSERT INTO ITENS VALUES (1, 3, '20', 'Beta', '1')"),
    QStringLiteral("INSERT INTO ITENS VALUES (2, 1, '30', 'Gama', '1')"),
    QStringLiteral("INSERT INTO ITENS VALUES (3, 2, '10', 'Alfa', '2')"),
    QStringLiteral("INSERT INTO ITENS VALUES (4, 4, '11', 'Alfa Dois', '2')")};

// A query over a numbered table, with a hidden key and a counting display handler on the name.
struct NumberedQuery {
    data::TADOIBQuery* query;
    data::TField* name;
    int shown = 0; // display handler calls
};

} // namespace

// Each test sets a script for the dialog, triggers the button and then compares what the script
// stored in local variables. The checks stand outside the script because QCOMPARE and QVERIFY
// leave a function with a plain return, which a lambda returning int cannot do; inside, a failed
// condition returns Rejected instead.
class tst_Lookup final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;
    // Set by CreateForm in init for each test; tests must not keep it beyond their own run.
    TLookupForm* form = nullptr;

    // The message texts the presenter has received so far, apart from the dialogs, which it lists
    // separately.
    QStringList shown() const { return env->presenter->texts(); }
    void fixture(const QStringList& statements)
    {
        // The statements run before the reconnect, and a query on the new tables may be opened
        // only after both.
        env->exec(statements);
        env->reconnect(); // see the new tables
    }
    // Runs the script on the real lookup dialog, logging that it was shown and what it returned.
    void script(std::function<int(comp::TLookupDialog&)> act)
    {
        // The script stays set after this call and runs inside the later click or key press. Tests
        // may therefore capture their locals by reference, as long as the lookup is triggered
        // before the test function ends.
        env->presenter->dialogScript = [this, act = std::move(act)](QDialog& dialog) {
            // A dialog of another class is rejected without the "dialog" entry, so the comparison
            // of the log shows that the wrong window came up.
            auto* lookup = dynamic_cast<comp::TLookupDialog*>(&dialog);
            if (!lookup)
                return int(QDialog::Rejected);
            form->log.append(QStringLiteral("dialog"));
            return act(*lookup);
        };
    }
    std::unique_ptr<NumberedQuery> numbered(const QString& table)
    {
        // The handler below keeps a plain pointer to this object. Returning the unique_ptr does
        // not move the object itself, so the pointer stays good, but the caller has to hold the
        // result for as long as the list reads texts.
        auto q = std::make_unique<NumberedQuery>();
        q->query = new data::TADOIBQuery(form, QStringLiteral("qry") + table);
        q->query->ADOConnection = env->dataModule->adcGeral;
        q->query->SetSQL({QStringLiteral("SELECT ID, NOME FROM %1 ORDER BY ID").arg(table)});
        auto* key = new data::TADOIBStringField(form, q->query->Query(), QStringLiteral("qryID"), QStringLiteral("ID"));
        key->SetVisible(false);
        q->name =
            new data::TADOIBStringField(form, q->query->Query(), QStringLiteral("qryNOME"), QStringLiteral("NOME"));
        q->name->OnGetText = [counter = q.get()](data::TField* f, QString& text, bool) {
            ++counter->shown;
            text = f->AsString();
        };
        // Opened at once, so a lookup over this query needs no before handler to open it.
        q->query->Open();
        return q;
    }

private slots:
    void init()
    {
        // The demo data is off and the table comes from kItens, so every row a test expects is
        // visible in this file.
        env = std::make_unique<testenv::Env>(testenv::Options{.demo = false, .fixture = kItens});
        env->app->CreateForm(form);
        QVERIFY(form);
        // Key events and focus need an active window; setFocus on an inactive one would not give
        // the edit the focus the last check asks for.
        testenv::activate(form);
        form->code->setFocus();
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo"));
    }
    // Runs after a failed test too, so the next one starts with an Env of its own; init then sets
    // form again.
    void cleanup() { env.reset(); }

    void listShowsTheVisibleFieldsAsTheQueryOrdersThem()
    {
        QString title;
        QStringList labels;
        QStringList rows;
        // The values are copied out while the dialog is open, because its view and model are not
        // available to the checks after the click.
        script([&](comp::TLookupDialog& dialog) {
            title = dialog.windowTitle();
            labels = headers(dialog);
            rows = shownRows(dialog);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(env->presenter->dialogs, QStringList{QStringLiteral("dlgPesquisa")});
        QCOMPARE(title, QStringLiteral("Itens"));
        QCOMPARE(labels, (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Tipo")}));
        // The order of ORDEM: Gama 1, Alfa 2, Beta 3, Alfa Dois 4. The last column shows the texts
        // of OnGetText instead of the stored 1 and 2.
        QCOMPARE(rows, (QStringList{QStringLiteral("30|Gama|Diário"), QStringLiteral("10|Alfa|Mensal"),
                                    QStringLiteral("20|Beta|Diário"), QStringLiteral("11|Alfa Dois|Mensal")}));
        // Cancelled: no after handler, nothing written, the focus where it was.
        QCOMPARE(form->log, (QStringList{QStringLiteral("before true"), QStringLiteral("dialog")}));
        QCOMPARE(form->code->Text(), QString());
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo"));
        QVERIFY(shown().isEmpty());
    }

    void pickOrCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("after"); // empty: cancelled
        // The list opens on row 0, so two presses of Down reach row 2, which is code 20; "@2" is
        // that same row in the query.
        QTest::newRow("arrows and Enter") << "keys"
                                          << "after 20 1 Diário @2";
        QTest::newRow("double-click") << "double-click"
                                      << "after 11 2 Mensal @3";
        QTest::newRow("search goes on from its match, Enter") << "search"
                                                              << "after 11 2 Mensal @3";
        QTest::newRow("typing in the list searches") << "type in list"
                                                     << "after 20 1 Diário @2";
        QTest::newRow("OK button") << "ok"
                                   << "after 10 2 Mensal @1";
        QTest::newRow("Escape") << "escape"
                                << "";
        QTest::newRow("Cancel button") << "cancel"
                                       << "";
    }
    void pickOrCancel()
    {
        QFETCH(QString, how);
        QFETCH(QString, after);
        script([&](comp::TLookupDialog& dialog) {
            QTableView* view = dialog.View();
            QLineEdit* search = dialog.SearchEdit();
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("btbPesquisa"));
            if (how == QLatin1String("keys")) {
                pressKeys(search, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
            } else if (how == QLatin1String("double-click")) {
                // visualRect gives viewport coordinates, so the mouse events go to the viewport
                // and not to the view. Row 3 is code 11, and column 1 is the name, as the hidden
                // ID does not count.
                const QRect cell = view->visualRect(view->model()->index(3, 1));
                // As the system delivers it: a click, then the double-click event.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            } else if (how == QLatin1String("search")) {
                // The first column is the code: "1" stands on "10", "11" goes on to "11".
                QTest::keyClicks(search, QStringLiteral("1"));
                // SelectedRow counts in the rows of the query, not in the filtered list: code 10
                // is the first match shown, yet its row is 1.
                if (dialog.SelectedRow() != 1)
                    return int(QDialog::Rejected);
                QTest::keyClicks(search, QStringLiteral("1"));
                QTest::keyClick(search, Qt::Key_Return);
            } else if (how == QLatin1String("type in list")) {
                view->setFocus();
                QTest::keyClicks(view, QStringLiteral("2"));
                // Typing in the list must end up in the search edit; if it does not, the script
                // gives up and the missing "after" entry fails the test.
                if (search->text() != QLatin1String("2"))
                    return int(QDialog::Rejected);
                // Key_Enter is the key on the numeric keypad and Key_Return the main one; the
                // other cases use the latter, so both are covered.
                QTest::keyClick(view, Qt::Key_Enter);
            } else if (how == QLatin1String("ok")) {
                QTest::keyClick(search, Qt::Key_Down);
                QTest::mouseClick(buttons->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
            } else if (how == QLatin1String("escape")) {
                // Down moves the selection away from the first row before the dialog is cancelled,
                // so a changed selection must not count as a pick.
                pressKeys(search, {Qt::Key_Down, Qt::Key_Escape});
            } else if (how == QLatin1String("cancel")) {
                QTest::keyClick(search, Qt::Key_Down);
                QTest::mouseClick(buttons->findChild<QPushButton*>(QStringLiteral("btnCancelar")), Qt::LeftButton);
            }
            // The dialog's own result goes back to the button: Accepted after a pick, and Rejected
            // after a cancel or when nothing closed the dialog.
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QStringList expected{QStringLiteral("before true"), QStringLiteral("dialog")};
        if (!after.isEmpty())
            expected.append(after);
        QCOMPARE(form->log, expected);
        // The second word of the expected entry is the code: "after 20 1 Diário @2" gives "20". A
        // cancelled lookup must leave the edit empty.
        QCOMPARE(form->code->Text(), after.isEmpty() ? QString() : after.section(QLatin1Char(' '), 1, 1));
        QVERIFY(shown().isEmpty());
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo")); // the button takes no focus
    }

    void emptyDataSetShowsEmptyErrorInsteadOfTheList()
    {
        // No row has type 9, so the query opens without rows. The message must take the place of
        // the dialog, and neither "dialog" nor "after" may follow in the log.
        form->tipoFilter = QStringLiteral("9");
        script([](comp::TLookupDialog& dialog) { return dialog.result(); });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{kEmpty});
        QVERIFY(env->presenter->dialogs.isEmpty());
        QCOMPARE(form->log, QStringList{QStringLiteral("before true")});
    }

    void beforeHandlerCancelsByItsBoolean()
    {
        form->cancel = true;
        // The script would accept if the dialog came up after all, which would add both "dialog"
        // and "after" entries to the log.
        script([](comp::TLookupDialog&) { return int(QDialog::Accepted); });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QVERIFY(env->presenter->dialogs.isEmpty());
        QVERIFY(shown().isEmpty());
        QCOMPARE(form->log, QStringList{QStringLiteral("before true")});
    }

    void filteredQueryListsOnlyItsRows()
    {
        form->tipoFilter = QStringLiteral("2");
        QStringList rows;
        script([&](comp::TLookupDialog& dialog) {
            rows = shownRows(dialog);
            // One press of Down leads to the second of the two filtered rows. Its record number is
            // 1 here, although the same code is row 3 without the filter.
            pressKeys(dialog.SearchEdit(), {Qt::Key_Down, Qt::Key_Return});
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(rows, (QStringList{QStringLiteral("10|Alfa|Mensal"), QStringLiteral("11|Alfa Dois|Mensal")}));
        QCOMPARE(form->log.last(), QStringLiteral("after 11 2 Mensal @1"));
    }

    void f2InTheAssociateWorksAsAClick_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("opens");
        QTest::newRow("F2") << Qt::KeyboardModifiers() << true << true;
        // A modifier makes it another key: only plain F2 opens the lookup.
        QTest::newRow("Shift+F2") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << false;
        QTest::newRow("F2, button disabled") << Qt::KeyboardModifiers() << false << false;
    }
    void f2InTheAssociateWorksAsAClick()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, enabled);
        QFETCH(bool, opens);
        form->button->setEnabled(enabled);
        script([](comp::TLookupDialog& dialog) {
            // Enter without moving takes row 0 of the query, code 30 with the name Gama, which the
            // edits are compared with below.
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return);
            return dialog.result();
        });
        QTest::keyClick(form->code, Qt::Key_F2, modifiers);
        QCOMPARE(env->presenter->dialogs.size(), opens ? 1 : 0);
        QCOMPARE(form->code->Text(), opens ? QStringLiteral("30") : QString());
        QCOMPARE(form->name->Text(), opens ? QStringLiteral("Gama") : QString());
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo"));
    }

    void onClickRunsInsteadOfTheLookup()
    {
        // With OnClick set, the before handler, the list and the after handler are all left out.
        // The log must hold just two clicks, one from the mouse and one from F2.
        form->button->OnClick = [this](vcl::TObject* sender) {
            form->log.append(sender == form->button ? QStringLiteral("click") : QStringLiteral("wrong sender"));
        };
        script([](comp::TLookupDialog&) { return int(QDialog::Accepted); });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QTest::keyClick(form->code, Qt::Key_F2);
        QCOMPARE(form->log, (QStringList{QStringLiteral("click"), QStringLiteral("click")}));
        QVERIFY(env->presenter->dialogs.isEmpty());
    }

    void aMillionRowsOpenAtOnceAndStayUsable()
    {
        fixture(QStringList{QStringLiteral("CREATE TABLE MUITOS (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))")} +
                numberedRows(QStringLiteral("MUITOS"), 1000000));
        const auto q = numbered(QStringLiteral("MUITOS"));
        auto* source = new data::TDataSource(form, QStringLiteral("dtsMuitos"));
        source->DataSet = q->query->Query();
        form->button->DataSource = source;
        // The form's own handler would open the query on ITENS and add to the log; the query on
        // MUITOS is already open.
        form->button->OnBeforePesq = nullptr;
        // Captures the local q by reference, so it may run only during this test; the click below
        // is the one that triggers it.
        form->button->OnAfterPesq = [&](vcl::TObject*) {
            form->log.append(QStringLiteral("%1 @%2").arg(q->name->AsString()).arg(q->query->Query()->RecNo()));
        };
        // The data set's own rows, which the list shows while there is no search. The row count
        // here tells how much has been read, not how large the table is.
        data::TRowsModel* rows = q->query->Query()->Model();
        int opened = 0;
        QString firstRow;
        QList<int> matches;
        QList<int> read;
        int pagedTo = -1;
        int readAfterPaging = 0;
        QStringList farRows;
        int readAfterFar = 0;
        script([&](comp::TLookupDialog& dialog) {
            opened = rows->rowCount();
            firstRow = dialog.View()->model()->index(0, 0).data().toString();
            // The view must show just the rows read so far, with more left to fetch; otherwise the
            // whole table was read on opening or the list keeps a count of its own.
            if (dialog.View()->model()->rowCount() != opened || !rows->canFetchMore())
                return int(QDialog::Rejected);
            // A search reads the first rows of its own query; the row picked from it is found in
            // the list's own rows, which are read only that far.
            for (const QString& keys : {QStringLiteral("Nome 1"), QStringLiteral("2"), QStringLiteral("^Nome 999")}) {
                // '^' is a mark of this test and is not typed: it selects the old text so that the
                // next keys replace it. The searches are therefore "Nome 1", "Nome 12" and "Nome
                // 999", first matched at rows 0, 11 and 998.
                if (keys.startsWith(QLatin1Char('^')))
                    dialog.SearchEdit()->selectAll();
                QTest::keyClicks(dialog.SearchEdit(), keys.startsWith(QLatin1Char('^')) ? keys.mid(1) : keys);
                matches.append(dialog.SelectedRow());
                read.append(rows->rowCount());
            }
            // Far down: found at once, without reading the list's rows up to it.
            dialog.SearchEdit()->selectAll();
            QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("Nome 876543"));
            // Only the shown texts are taken here and no row number, since a place in the list's
            // own rows is found by reading up to it, here to row 876542. Seven digits starting
            // with 876543 would exceed the million, so there is a single match.
            farRows = testenv::shownRows(dialog.View());
            readAfterFar = rows->rowCount();
            // Without a search the list is the query's again; PageDown past the rows read reads
            // the next ones.
            dialog.SearchEdit()->selectAll();
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Backspace);
            // Starts the paging from the top, whatever row the last search left selected.
            dialog.SelectRow(0);
            // Stops as soon as the list has read further rows. The limit of 200 ends the loop if
            // paging never fetches any, and the check on readAfterPaging then fails.
            for (int i = 0; i < 200 && rows->rowCount() == readAfterFar; ++i)
                QTest::keyClick(dialog.SearchEdit(), Qt::Key_PageDown);
            pagedTo = dialog.SelectedRow();
            readAfterPaging = rows->rowCount();
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return);
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QVERIFY2(opened > 0 && opened <= 1024, qPrintable(QString::number(opened)));
        QCOMPARE(firstRow, QStringLiteral("Nome 1"));
        // IDs start at 1 and rows at 0, so "Nome 12" is row 11 and "Nome 999" row 998.
        QCOMPARE(matches, (QList<int>{0, 11, 998}));
        // Rows 0 and 11 lie within the first rows read, so the first two searches must not make
        // the list read more; only the third may, up to a little past row 998.
        QCOMPARE(read.at(0), opened);
        QCOMPARE(read.at(1), opened);
        QVERIFY2(read.at(2) > 998 && read.at(2) < 2048, qPrintable(QString::number(read.at(2))));
        QCOMPARE(farRows, QStringList{QStringLiteral("Nome 876543")});
        QCOMPARE(readAfterFar, read.at(2));
        QVERIFY2(readAfterPaging > read.at(2) && readAfterPaging < 4096, qPrintable(QString::number(readAfterPaging)));
        QVERIFY2(pagedTo > 998, qPrintable(QString::number(pagedTo)));
        // The picked name is one above the record number: stopping at row 1200 would log "Nome
        // 1201 @1200". No "before" entry appears because that handler was removed.
        QCOMPARE(form->log,
                 (QStringList{QStringLiteral("dialog"), QStringLiteral("Nome %1 @%2").arg(pagedTo + 1).arg(pagedTo)}));
        // Checked again after the dialog has closed: moving the query to the picked row must not
        // read the rest of the table either.
        QVERIFY(rows->rowCount() < 4096);
    }

    void searchFindsByCodeAndByWordsOfTheName_data()
    {
        QTest::addColumn<QString>("typed"); // '\b' is Backspace
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("after"); // Enter's pick; empty: nothing to pick
        const QString ten = QStringLiteral("10|Alfa|Mensal");
        const QString eleven = QStringLiteral("11|Alfa Dois|Mensal");
        const QString twenty = QStringLiteral("20|Beta|Diário");
        const QString thirty = QStringLiteral("30|Gama|Diário");
        // The first of the matching rows is picked by Enter. Code 10 heads this list, but the
        // after entry shows @1, its row in the query.
        QTest::newRow("start of the code") << "1" << QStringList{ten, eleven} << "after 10 2 Mensal @1";
        QTest::newRow("the whole code") << "11" << QStringList{eleven} << "after 11 2 Mensal @3";
        QTest::newRow("first word of the name, case ignored") << "alFA" << QStringList{ten, eleven}
                                                              << "after 10 2 Mensal @1";
        QTest::newRow("a later word") << "doi" << QStringList{eleven} << "after 11 2 Mensal @3";
        QTest::newRow("words with their blank") << "Alfa D" << QStringList{eleven} << "after 11 2 Mensal @3";
        QTest::newRow("inside a word is no match") << "lfa" << QStringList{} << "";
        // '%' and '_' are wildcards of LIKE in SQL. Taken as such, "%" would find all rows and
        // "_0" the codes 10, 20 and 30; both must find nothing.
        QTest::newRow("a wildcard is a character") << "%" << QStringList{} << "";
        QTest::newRow("one-character wildcard") << "_0" << QStringList{} << "";
        // A quote put unescaped into the statement would end its string literal, so this case has
        // to come back as an ordinary search without matches.
        QTest::newRow("a quote") << "'" << QStringList{} << "";
        // "g" finds Gama, "gx" finds nothing and Backspace returns to "g", so the list must
        // recover from an empty result.
        QTest::newRow("erased back to a match") << "gx\b" << QStringList{thirty} << "after 30 1 Diário @0";
        QTest::newRow("erased to nothing: every row") << "g\b" << QStringList{thirty, ten, twenty, eleven}
                                                      << "after 30 1 Diário @0";
    }
    void searchFindsByCodeAndByWordsOfTheName()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, after);
        QStringList shownAfter;
        QString notice;
        bool noticeShown = true;
        script([&](comp::TLookupDialog& dialog) {
            // Typed one character at a time, as a user would, so the search also passes through
            // the intermediate texts.
            for (const QChar c : typed) {
                if (c == QLatin1Char('\b'))
                    QTest::keyClick(dialog.SearchEdit(), Qt::Key_Backspace);
                else
                    QTest::keyClicks(dialog.SearchEdit(), QString(c));
            }
            shownAfter = shownRows(dialog);
            const auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblBusca"));
            notice = label->text();
            // isVisibleTo asks whether the label would show if the dialog did, so the answer does
            // not depend on the dialog being on the screen.
            noticeShown = label->isVisibleTo(&dialog);
            // With matches the first one is current, counted in the filtered list; an empty list
            // has no current row and reports -1, and Enter then has nothing to pick.
            if (dialog.CurrentRow() != (rows.isEmpty() ? -1 : 0))
                return int(QDialog::Rejected);
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return);
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(shownAfter, rows);
        QCOMPARE(noticeShown, rows.isEmpty());
        if (rows.isEmpty())
            QCOMPARE(notice, QStringLiteral("Nenhum registro encontrado para “%1”.").arg(typed));
        QStringList expected{QStringLiteral("before true"), QStringLiteral("dialog")};
        if (!after.isEmpty())
            expected.append(after);
        QCOMPARE(form->log, expected);
        QVERIFY(shown().isEmpty());
    }

    void aClickOnAHeadingSortsByThatColumn()
    {
        QStringList steps;
        script([&](comp::TLookupDialog& dialog) {
            QHeaderView* header = dialog.View()->horizontalHeader();
            const auto click = [&](int column) {
                // The middle of the section, away from its edges, where a press would resize the
                // column instead of sorting it.
                const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
                steps.append(shownRows(dialog).join(QLatin1Char(' ')));
            };
            click(1); // the name, ascending
            click(1); // descending
            QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("alfa")); // the search keeps the order
            steps.append(shownRows(dialog).join(QLatin1Char(' ')));
            // A click on another column starts again in ascending order while the search text
            // still applies, so the two matches turn from 11, 10 to 10, 11.
            click(0); // the code
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return);
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(steps, (QStringList{
                            "10|Alfa|Mensal 11|Alfa Dois|Mensal 20|Beta|Diário 30|Gama|Diário",
                            "30|Gama|Diário 20|Beta|Diário 11|Alfa Dois|Mensal 10|Alfa|Mensal",
                            "11|Alfa Dois|Mensal 10|Alfa|Mensal",
                            "10|Alfa|Mensal 11|Alfa Dois|Mensal",
                        }));
        // Enter takes the first row as sorted, yet the after handler sees @1: sorting changes the
        // list, and the picked row is still found at its place in the order of the query.
        QCOMPARE(form->log.last(), QStringLiteral("after 10 2 Mensal @1"));
    }

    void columnsShowWholeTextsUpToTheDialogsWidth()
    {
        // A name of thirty wide letters: far wider than thirty average characters, its design width.
        fixture({QStringLiteral("INSERT INTO ITENS VALUES (5, 5, '40', '%1', '1')").arg(QString(30, QLatin1Char('W')))});
        QList<int> widths;
        QList<int> needed;
        QList<int> narrow;
        QList<int> full;
        QList<int> headings;
        script([&](comp::TLookupDialog& dialog) {
            // Measured with the font of the view itself, so the numbers hold whatever font the
            // platform supplies.
            const QFontMetrics fm = dialog.View()->fontMetrics();
            const QAbstractItemModel* m = dialog.View()->model();
            for (int c = 0; c < 3; ++c) {
                widths.append(dialog.View()->columnWidth(c));
                int w = 0;
                // The widest text of the column over all rows; the displayed text counts, so the
                // type is measured as Diário or Mensal.
                for (int r = 0; r < m->rowCount(); ++r)
                    w = std::max(w, fm.horizontalAdvance(m->index(r, c).data().toString()));
                needed.append(w);
                headings.append(fm.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()));
            }
            // Where the whole would not fit, the widest column gives way first.
            full = comp::FitColumns(*dialog.FieldsModel(), fm, std::numeric_limits<int>::max());
            // Leaves room for columns 0 and 2 in full and for the heading of the name plus 40
            // pixels, far less than thirty wide letters, so something has to shrink.
            narrow = comp::FitColumns(*dialog.FieldsModel(), fm, full.at(0) + full.at(2) + headings.at(1) + 40);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(widths.at(c) > needed.at(c),
                     qPrintable(QStringLiteral("%1: %2 <= %3").arg(c).arg(widths.at(c)).arg(needed.at(c))));
        QCOMPARE(narrow.size(), 3);
        QCOMPARE(narrow.at(0), full.at(0));
        QCOMPARE(narrow.at(2), full.at(2));
        // Only the name column may shrink, and it must stay wider than its own heading.
        QVERIFY2(narrow.at(1) < full.at(1) && narrow.at(1) > headings.at(1),
                 qPrintable(QStringLiteral("%1 of %2").arg(narrow.at(1)).arg(full.at(1))));
    }
};

QTEST_MAIN(tst_Lookup)
#include "tst_lookup.moc"
