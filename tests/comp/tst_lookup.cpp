// The lookup button and its list through the real widgets: the handlers before and after and
// their order, picking by keys, double-click, search and buttons, cancelling, the empty data set,
// F2 in the associated edit, OnClick instead of the lookup, the display handlers, and the lazy
// reading and incremental type-ahead on large tables.
#include "host/comp/btnpesquisa.h"
#include "host/comp/lookupdialog.h"
#include "host/data/dataset.h"
#include "host/vcl/forms.h"
#include "tests/support/dialogs.h"
#include "tests/support/testenv.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using testenv::focusedName;

namespace {

const QString kEmpty = QStringLiteral("Não há item cadastrado.");

// A code edit with its lookup over a small table whose query order is not the code order.
class TLookupForm final : public vcl::TForm {
public:
    explicit TLookupForm(vcl::TApplication* owner) : vcl::TForm(owner)
    {
        setObjectName(QStringLiteral("frmPesquisa"));
        SetClientSize(400, 120);
        code = new vcl::TEdit(this, QStringLiteral("edtCodigo"));
        vcl::SetBounds(code, 10, 10, 60, 21);
        code->TabOrder = 0;
        name = new vcl::TEdit(this, QStringLiteral("edtNome"));
        vcl::SetBounds(name, 110, 10, 200, 21);
        name->TabOrder = 1;

        query = new data::TADOIBQuery(this, QStringLiteral("qryItens"));
        query->ADOConnection = data::dtmDBGeral->adcGeral;
        query->SetSQL({QStringLiteral("SELECT ID, CODIGO, NOME, TIPO FROM ITENS"),
                       QStringLiteral(" WHERE (TIPO = :P_TIPO) OR (:P_TTIPO = 'T')"),
                       QStringLiteral(" ORDER BY ORDEM")});
        id = new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensID"), QStringLiteral("ID"));
        id->SetVisible(false);
        codigo = new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensCODIGO"),
                                             QStringLiteral("CODIGO"));
        codigo->SetDisplayLabel(QStringLiteral("Código"));
        codigo->SetSize(6);
        nome =
            new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensNOME"), QStringLiteral("NOME"));
        nome->SetDisplayLabel(QStringLiteral("Nome"));
        nome->SetDisplayWidth(30);
        tipo =
            new data::TADOIBStringField(this, query->Query(), QStringLiteral("qryItensTIPO"), QStringLiteral("TIPO"));
        tipo->SetDisplayLabel(QStringLiteral("Tipo"));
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
        button->SetAssociate(code);
        button->DataSource = source;
        button->Title = QStringLiteral("Itens");
        button->EmptyError = kEmpty;
        button->OnBeforePesq = [this](vcl::TObject* sender, bool& proceed) {
            log.append(QStringLiteral("before %1").arg(proceed ? QStringLiteral("true") : QStringLiteral("false")));
            if (sender != button)
                log.append(QStringLiteral("wrong sender"));
            if (cancel) {
                proceed = false;
                return;
            }
            query->Close();
            query->ParamByName(QStringLiteral("P_TIPO")).SetAsString(tipoFilter);
            query->ParamByName(QStringLiteral("P_TTIPO"))
                .SetAsString(tipoFilter.isEmpty() ? QStringLiteral("T") : QString());
            query->Open();
        };
        button->OnAfterPesq = [this](vcl::TObject*) {
            // The stored values, the text shown for the type, and the row the data set stands on.
            log.append(QStringLiteral("after %1 %2 %3 @%4")
                           .arg(codigo->AsString(), tipo->AsString(), tipo->DisplayText())
                           .arg(query->Query()->RecNo()));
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
    QStringList log;
    QString tipoFilter;
    bool cancel = false;
};

QStringList shownRows(const comp::TLookupDialog& dialog)
{
    return testenv::shownRows(dialog.View());
}

QStringList headers(const comp::TLookupDialog& dialog)
{
    QStringList out;
    const QAbstractItemModel* m = dialog.View()->model();
    for (int c = 0; c < m->columnCount(); ++c)
        out.append(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    return out;
}

void pressKeys(QWidget* target, const QList<Qt::Key>& keys)
{
    for (const Qt::Key k : keys)
        QTest::keyClick(target, k);
}

// A table of n rows "Nome 1" .. "Nome n" in ID order: DIGITOS, then one statement.
QStringList numberedRows(const QString& table, int n)
{
    int places = 1;
    for (int limit = 10; limit < n; limit *= 10)
        ++places;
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

class tst_Lookup final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;
    TLookupForm* form = nullptr;

    QStringList shown() const { return env->presenter->texts(); }
    void fixture(const QStringList& statements)
    {
        env->exec(statements);
        env->reconnect(); // see the new tables
    }
    // Runs the script on the real lookup dialog, logging that it was shown and what it returned.
    void script(std::function<int(comp::TLookupDialog&)> act)
    {
        env->presenter->dialogScript = [this, act = std::move(act)](QDialog& dialog) {
            auto* lookup = dynamic_cast<comp::TLookupDialog*>(&dialog);
            if (!lookup)
                return int(QDialog::Rejected);
            form->log.append(QStringLiteral("dialog"));
            return act(*lookup);
        };
    }
    std::unique_ptr<NumberedQuery> numbered(const QString& table)
    {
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
        q->query->Open();
        return q;
    }

private slots:
    void init()
    {
        env = std::make_unique<testenv::Env>(testenv::Options{.demo = false, .fixture = kItens});
        env->app->CreateForm(form);
        QVERIFY(form);
        testenv::activate(form);
        form->code->setFocus();
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo"));
    }
    void cleanup() { env.reset(); }

    void listShowsTheVisibleFieldsAsTheQueryOrdersThem()
    {
        QString title;
        QStringList labels;
        QStringList rows;
        QList<int> widths;
        QList<int> expectedWidths;
        script([&](comp::TLookupDialog& dialog) {
            title = dialog.windowTitle();
            labels = headers(dialog);
            rows = shownRows(dialog);
            const QFontMetrics fm = dialog.View()->fontMetrics();
            for (int c = 0; c < 2; ++c) { // the last column stretches to the view's width
                widths.append(dialog.View()->columnWidth(c));
                expectedWidths.append(comp::TLookupDialog::ColumnWidth(fm, dialog.FieldsModel()->Columns().at(c)));
            }
            expectedWidths.append(30 * fm.averageCharWidth());
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QCOMPARE(env->presenter->dialogs, QStringList{QStringLiteral("dlgPesquisa")});
        QCOMPARE(title, QStringLiteral("Itens"));
        QCOMPARE(labels, (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Tipo")}));
        QCOMPARE(rows, (QStringList{QStringLiteral("30|Gama|Diário"), QStringLiteral("10|Alfa|Mensal"),
                                    QStringLiteral("20|Beta|Diário"), QStringLiteral("11|Alfa Dois|Mensal")}));
        QCOMPARE(widths, expectedWidths.mid(0, 2));
        QVERIFY2(widths.at(1) >= expectedWidths.at(2), qPrintable(QString::number(widths.at(1))));
        QVERIFY(widths.at(1) > widths.at(0));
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
                const QRect cell = view->visualRect(view->model()->index(3, 1));
                // As the system delivers it: a click, then the double-click event.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            } else if (how == QLatin1String("search")) {
                // The first column is the code: "1" stands on "10", "11" goes on to "11".
                QTest::keyClicks(search, QStringLiteral("1"));
                if (dialog.SelectedRow() != 1)
                    return int(QDialog::Rejected);
                QTest::keyClicks(search, QStringLiteral("1"));
                QTest::keyClick(search, Qt::Key_Return);
            } else if (how == QLatin1String("type in list")) {
                view->setFocus();
                QTest::keyClicks(view, QStringLiteral("2"));
                if (search->text() != QLatin1String("2"))
                    return int(QDialog::Rejected);
                QTest::keyClick(view, Qt::Key_Enter);
            } else if (how == QLatin1String("ok")) {
                QTest::keyClick(search, Qt::Key_Down);
                QTest::mouseClick(buttons->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
            } else if (how == QLatin1String("escape")) {
                pressKeys(search, {Qt::Key_Down, Qt::Key_Escape});
            } else if (how == QLatin1String("cancel")) {
                QTest::keyClick(search, Qt::Key_Down);
                QTest::mouseClick(buttons->findChild<QPushButton*>(QStringLiteral("btnCancelar")), Qt::LeftButton);
            }
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QStringList expected{QStringLiteral("before true"), QStringLiteral("dialog")};
        if (!after.isEmpty())
            expected.append(after);
        QCOMPARE(form->log, expected);
        QCOMPARE(form->code->Text(), after.isEmpty() ? QString() : after.section(QLatin1Char(' '), 1, 1));
        QVERIFY(shown().isEmpty());
        QCOMPARE(focusedName(form), QStringLiteral("edtCodigo")); // the button takes no focus
    }

    void emptyDataSetShowsEmptyErrorInsteadOfTheList()
    {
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
        form->button->OnBeforePesq = nullptr;
        form->button->OnAfterPesq = [&](vcl::TObject*) {
            form->log.append(QStringLiteral("%1 @%2").arg(q->name->AsString()).arg(q->query->Query()->RecNo()));
        };
        data::TRowsModel* rows = q->query->Query()->Model();
        int opened = 0;
        QString firstRow;
        QList<int> matches;
        QList<int> read;
        int pagedTo = -1;
        int readAfterPaging = 0;
        script([&](comp::TLookupDialog& dialog) {
            opened = rows->rowCount();
            firstRow = dialog.View()->model()->index(0, 0).data().toString();
            if (dialog.View()->model()->rowCount() != opened || !rows->canFetchMore())
                return int(QDialog::Rejected);
            // Type-ahead near the start reads nothing more; further on it reads only that far.
            for (const QString& keys : {QStringLiteral("Nome 1"), QStringLiteral("2"), QStringLiteral("^Nome 999")}) {
                if (keys.startsWith(QLatin1Char('^')))
                    dialog.SearchEdit()->selectAll();
                QTest::keyClicks(dialog.SearchEdit(), keys.startsWith(QLatin1Char('^')) ? keys.mid(1) : keys);
                matches.append(dialog.SelectedRow());
                read.append(rows->rowCount());
            }
            // PageDown past the rows read reads the next ones.
            for (int i = 0; i < 200 && rows->rowCount() == read.last(); ++i)
                QTest::keyClick(dialog.SearchEdit(), Qt::Key_PageDown);
            pagedTo = dialog.SelectedRow();
            readAfterPaging = rows->rowCount();
            QTest::keyClick(dialog.SearchEdit(), Qt::Key_Return);
            return dialog.result();
        });
        QTest::mouseClick(form->button, Qt::LeftButton);
        QVERIFY2(opened > 0 && opened <= 1024, qPrintable(QString::number(opened)));
        QCOMPARE(firstRow, QStringLiteral("Nome 1"));
        QCOMPARE(matches, (QList<int>{0, 11, 998}));
        QCOMPARE(read.at(0), opened);
        QCOMPARE(read.at(1), opened);
        QVERIFY2(read.at(2) > 998 && read.at(2) < 2048, qPrintable(QString::number(read.at(2))));
        QVERIFY2(readAfterPaging > read.at(2) && readAfterPaging < 4096, qPrintable(QString::number(readAfterPaging)));
        QVERIFY2(pagedTo > 998, qPrintable(QString::number(pagedTo)));
        QCOMPARE(form->log,
                 (QStringList{QStringLiteral("dialog"), QStringLiteral("Nome %1 @%2").arg(pagedTo + 1).arg(pagedTo)}));
        QVERIFY(rows->rowCount() < 4096);
    }

    void typeAheadContinuesFromTheMatchAndRemembers()
    {
        fixture(QStringList{QStringLiteral("CREATE TABLE POUCOS (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))")} +
                numberedRows(QStringLiteral("POUCOS"), 100));
        const auto q = numbered(QStringLiteral("POUCOS"));
        // Not shown: only the search reads the display handler.
        comp::TLookupDialog dialog(form, QStringLiteral("Poucos"), q->query->Query());
        QLineEdit* search = dialog.SearchEdit();
        struct Step {
            QString keys; // typed; "<" is Backspace, "^" selects all first
            int row;      // selected afterwards
            int shown;    // rows whose text was examined
        };
        const QList<Step> steps = {
            {QStringLiteral("Nome 5"), 4, 10}, // "N".."Nome " stop on row 0, "Nome 5" reads rows 0..4
            {QStringLiteral("0"), 49, 46},     // "Nome 50" goes on from row 4, not from row 0
            {QStringLiteral("<"), 4, 0},       // back to "Nome 5": remembered
            {QStringLiteral("0"), 49, 0},      // and "Nome 50" as well
            {QStringLiteral("<"), 4, 0},
            {QStringLiteral("X"), 4, 96},      // no match: rows 4..99 once, the selection stays
            {QStringLiteral("Y"), 4, 0},       // a longer text that cannot match either
            {QStringLiteral("<<"), 4, 0},      // "Nome 5" again
            {QStringLiteral("^nome 7"), 6, 7}, // a new text, case ignored: "Nome " is remembered (row 0)
        };
        for (const Step& step : steps) {
            q->shown = 0;
            QString keys = step.keys;
            if (keys.startsWith(QLatin1Char('^'))) {
                search->selectAll();
                keys = keys.mid(1);
            }
            for (const QChar c : keys) {
                if (c == QLatin1Char('<'))
                    QTest::keyClick(search, Qt::Key_Backspace);
                else
                    QTest::keyClicks(search, QString(c));
            }
            QCOMPARE(dialog.TypeAhead()->Pending(), false);
            QCOMPARE(dialog.SelectedRow(), step.row);
            QCOMPARE(q->shown, step.shown);
        }
        QVERIFY(shown().isEmpty());
    }

    void longSearchGoesOnInTheBackground()
    {
        fixture(QStringList{QStringLiteral("CREATE TABLE MEDIO (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))")} +
                numberedRows(QStringLiteral("MEDIO"), 20000));
        const auto q = numbered(QStringLiteral("MEDIO"));
        comp::TLookupDialog dialog(form, QStringLiteral("Médio"), q->query->Query());
        data::TRowsModel* rows = q->query->Query()->Model();
        comp::TTypeAhead* typeAhead = dialog.TypeAhead();
        auto settle = [&] {
            for (int i = 0; i < 1000 && typeAhead->Pending(); ++i)
                QCoreApplication::processEvents();
        };
        QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("Nome 1999"));
        QCOMPARE(typeAhead->Pending(), false);
        QCOMPARE(dialog.SelectedRow(), 1998);
        // 18,000 rows to go: more than one key may examine; the key returns at once.
        QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("9"));
        QCOMPARE(typeAhead->Pending(), true);
        QCOMPARE(dialog.SelectedRow(), 1998);
        QVERIFY2(rows->rowCount() <= 1998 + comp::TTypeAhead::kRowsPerKey + 512,
                 qPrintable(QString::number(rows->rowCount())));
        settle();
        QCOMPARE(typeAhead->Pending(), false);
        QCOMPARE(dialog.SelectedRow(), 19998);
        // No match anywhere: the search ends, the selection stays, the text is marked.
        const QColor normal = dialog.SearchEdit()->palette().color(QPalette::Text);
        dialog.SearchEdit()->selectAll();
        QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("Nome 0"));
        settle();
        QCOMPARE(typeAhead->Pending(), false);
        QCOMPARE(dialog.SelectedRow(), 0); // where "Nome " matched
        QVERIFY(dialog.SearchEdit()->palette().color(QPalette::Text) != normal);
        QTest::keyClick(dialog.SearchEdit(), Qt::Key_Backspace);
        QCOMPARE(dialog.SearchEdit()->palette().color(QPalette::Text), normal);
        // Closing the list stops a search in progress.
        q->query->Close();
        q->query->Open();
        dialog.SearchEdit()->clear();
        QTest::keyClicks(dialog.SearchEdit(), QStringLiteral("Nome 19999"));
        QCOMPARE(typeAhead->Pending(), true);
        dialog.reject();
        QCOMPARE(typeAhead->Pending(), false);
        QVERIFY(shown().isEmpty());
    }
};

QTEST_MAIN(tst_Lookup)
#include "tst_lookup.moc"
