// The multi-select pick list PesquisaLista and its list string: the round trip of awkward keys,
// checking and unchecking through the real dialog (keyboard, buttons, double-click), OK and Cancel,
// keys the table no longer has, the empty data set, the search and the count of marks, and a table of 300,000 rows
// that the grid never reads in full.
#include "host/comp/lookupdialog.h"
#include "host/comp/messages.h"
#include "host/comp/picklist.h"
#include "host/data/dataset.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/graphics.h"
#include "tests/support/testenv.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

namespace {

// The largest code, 300000, has exactly the six digits to which largeKeyOf pads the others, so
// text order and number order of the codes agree.
constexpr int kLargeRows = 300000;
// The grid's model after opening holds the first batch only (the driver reads 256 rows at a time).
constexpr int kFirstBatchAtMost = 1024;

// The small list, in the order of its names (the query's order).
struct Item {
    const char* key;
    const char* name;
};
// A row's index here is its identity in the tests: keyOf(2) is "C,3", and the third character of a
// mark string belongs to it. Names must stay in ascending order, because the query sorts by them.
// The keys carry what a list string or a search could trip over: a quote, a comma, blanks at both
// ends, SQL text and accents. The mark strings in the tests are six characters long and have to
// follow if an item is added.
const Item kItems[] = {
    {"A01", "Alfa"},     {"B\"2", "Bravo"}, {"C,3", "Charlie"}, {" D4 ", "Delta"}, {"'); DROP TABLE ITEM; --", "Echo"},
    {"Ação", "Foxtrot"},
};
constexpr int kItemCount = int(std::size(kItems));

QString keyOf(int row)
{
    return QString::fromUtf8(kItems[row].key);
}

// The key of a row of the large table: its codes descend as its names ascend.
QString largeKeyOf(int row)
{
    // Row 0 gives 300000, row 10001 gives 289999 and the last row, 299999, gives 000001.
    return QString::number(kLargeRows - row).rightJustified(6, QLatin1Char('0'));
}

// Creates both tables once for the whole run. The tests read them through lookups and change
// nothing in them, so they can share the rows.
void makeFixtures(const testenv::Env& env)
{
    env.exec({QStringLiteral("CREATE TABLE ITEM (CDGRUPO VARCHAR(2) NOT NULL, CDITEM VARCHAR(40) NOT NULL,"
                             " NMITEM VARCHAR(40) NOT NULL, PRIMARY KEY (CDGRUPO, CDITEM))")});
    QList<QVariantList> items;
    for (const Item& item : kItems)
        items.append({QStringLiteral("G1"), QString::fromUtf8(item.key), QString::fromUtf8(item.name)});
    // X9 exists in the table but lies outside the query of group G1. A list holding it therefore
    // tests a key that is stored yet not listed, beside ZZZ, which is stored nowhere.
    items.append({QStringLiteral("G2"), QStringLiteral("X9"), QStringLiteral("Xray")}); // another group's
    env.insertRows(QStringLiteral("ITEM"),
                   {QStringLiteral("CDGRUPO"), QStringLiteral("CDITEM"), QStringLiteral("NMITEM")}, items);

    // Each name holds the nine's complement of its code: the names ascend as the codes descend.
    env.exec(
        testenv::digitsTable() +
        QStringList{QStringLiteral("CREATE TABLE GRANDE (CD VARCHAR(6) NOT NULL PRIMARY KEY, NM VARCHAR(20) NOT NULL)"),
                    QStringLiteral("INSERT INTO GRANDE (CD, NM) SELECT T, 'Item ' || R FROM (%1) X"
                                   " WHERE N BETWEEN 1 AND %2")
                        .arg(testenv::countingRows(6))
                        .arg(kLargeRows),
                    QStringLiteral("CREATE INDEX IX_GRANDE_NOME ON GRANDE (NM, CD)")});
}

// A lookup query with its fields and data source, as a screen's design declares them.
struct Lookup final {
    // Declared first because the constructor already passes its address to the query, and members
    // are built in the order of their declaration.
    QObject owner;
    data::TADOIBQuery* query;
    data::TDataSource* source;

    Lookup(const QString& name, const QStringList& sql) : query(new data::TADOIBQuery(&owner, name))
    {
        query->SetSQL(sql);
        source = new data::TDataSource(&owner, QStringLiteral("dts") + name);
        source->DataSet = query->Query();
    }
    // The label becomes the grid's heading and the display width, counted in characters, sets the
    // least width of the column. The columns appear in the order in which the fields are added.
    data::TField* field(const QString& column, const QString& label, int displayWidth)
    {
        auto* f = new data::TADOIBStringField(&owner, query->Query(), query->objectName() + column, column);
        f->SetDisplayLabel(label);
        f->SetDisplayWidth(displayWidth);
        return f;
    }
    // The data set's own model, as opposed to the one the grid shows. The large-table tests ask it
    // how many rows were read from the query.
    data::TRowsModel* rows() const { return query->Query()->Model(); }
};

// Opens the items of one group. G1 gives the six rows of kItems in their order, while a group
// without rows, such as ZZ, gives an open but empty data set.
std::unique_ptr<Lookup> itemLookup(const QString& group = QStringLiteral("G1"))
{
    auto l = std::make_unique<Lookup>(QStringLiteral("qryItem"),
                                      QStringList{QStringLiteral("SELECT CDITEM, NMITEM, CDGRUPO FROM ITEM"),
                                                  QStringLiteral(" WHERE CDGRUPO = :P_CDGRUPO ORDER BY NMITEM")});
    l->field(QStringLiteral("CDITEM"), QStringLiteral("Código"), 8);
    l->field(QStringLiteral("NMITEM"), QStringLiteral("Nome"), 40);
    // The group stays in the query but is hidden, so the list must show two columns and not three.
    l->field(QStringLiteral("CDGRUPO"), QStringLiteral("Grupo"), 2)->SetVisible(false);
    l->query->ParamByName(QStringLiteral("P_CDGRUPO")).SetAsString(group);
    l->query->Open();
    return l;
}

std::unique_ptr<Lookup> largeLookup()
{
    auto l = std::make_unique<Lookup>(
        QStringLiteral("qryGrande"),
        QStringList{QStringLiteral("SELECT CD, NM FROM GRANDE WHERE NM >= :P_DE ORDER BY NM")});
    l->field(QStringLiteral("CD"), QStringLiteral("Código"), 6);
    l->field(QStringLiteral("NM"), QStringLiteral("Nome"), 20);
    // A bound value the re-read of the rows must bind again (unbound, NM >= NULL lists nothing).
    l->query->ParamByName(QStringLiteral("P_DE")).SetAsString(QStringLiteral("Item"));
    l->query->Open();
    return l;
}

// The part before the bar is the dialog's title, the part after it the message shown instead of
// the dialog when there are no rows.
const QString kCaption = QStringLiteral("Itens|Não há item cadastrado.");

// The dialog's parts are found by object name, which makes these names part of what the tests rely
// on. findChild gives null for an unknown name, and the scripts use the result without asking.
QTableView* gridOf(QDialog& dialog)
{
    return dialog.findChild<QTableView*>(QStringLiteral("grdPesquisaLista"));
}
QLineEdit* searchOf(QDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("edtBusca"));
}
QPushButton* buttonOf(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The check boxes of the rows the grid holds: "X" checked, "_" not.
QString checkMarks(QTableView* grid)
{
    // Asking for rowCount does not fetch, so on the large table the string covers the rows loaded
    // so far. For the small one it has six characters: rows 0 and 2 checked read "X_X___".
    QString marks;
    const QAbstractItemModel* m = grid->model();
    for (int row = 0; row < m->rowCount(); ++row)
        marks += m->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? QLatin1Char('X') : QLatin1Char('_');
    return marks;
}

int currentRow(QTableView* grid)
{
    return grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
}

// Moves the grid's current row with the arrow keys, as a user does.
void goToRow(QTableView* grid, int row)
{
    // The loops end when the row is reached, so the row must be one that the arrow keys can get to
    // in this grid.
    while (currentRow(grid) < row)
        QTest::keyClick(grid, Qt::Key_Down);
    while (currentRow(grid) > row)
        QTest::keyClick(grid, Qt::Key_Up);
}

// Types the text key by key into whatever has the focus in the dialog; '\b' is Backspace.
void typeInto(QDialog& dialog, const QString& text)
{
    for (const QChar c : text) {
        // The focus is looked up anew for each character, because typing in the list moves it to
        // the search box: the first letter goes to the grid and the next ones to the edit. A
        // QVERIFY that fails here leaves this helper and marks the test failed, but the caller
        // goes on.
        QWidget* target = dialog.focusWidget();
        QVERIFY(target);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(target, Qt::Key_Backspace);
        else if (c.unicode() < 128)
            QTest::keyClick(target, c.toLatin1());
        else // a letter that the test library's key table lacks, with its text
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

} // namespace

// The tests call the real PesquisaLista and play the user through the presenter's dialogScript.
// The script receives the open dialog, sends keys and clicks, notes what it sees in local
// variables and returns the dialog's result. Most checks wait until the call has returned, because
// a failing QCOMPARE returns without a value, which a script that must return an int cannot do.
class tst_PickList final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;

    vcl::RecordingPresenter& presenter() { return *env->presenter; }

private slots:
    void initTestCase()
    {
        env = std::make_unique<testenv::Env>(false);
        makeFixtures(*env);
        env->reconnect(); // see the new tables
    }
    void cleanupTestCase() { env.reset(); }
    // Qt Test runs this before each test function and each of its data rows. The script is dropped
    // because it refers to local variables of the test that set it, which no longer exist by then.
    void init()
    {
        presenter().clear();
        presenter().dialogScript = nullptr;
    }

    // The list strings are written with escaped quotes: moc does not read raw string literals.
    void listStringRoundTripsEveryKey_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        // No keys give an empty text, whereas a single empty key gives a pair of quotes. The two
        // cases must stay apart, since an empty text is what EmptyString reports as nothing
        // chosen.
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"01"} << "\"01\"";
        QTest::newRow("order kept") << QStringList{"03", "01", "02"} << "\"03\",\"01\",\"02\"";
        // A quote inside a key is doubled and the whole key is then put in quotes: A "B" becomes
        // "A ""B""". A key that is one quote becomes four quotes in a row.
        QTest::newRow("quotes") << QStringList{"A \"B\"", "\"", "\"\""} << "\"A \"\"B\"\"\",\"\"\"\",\"\"\"\"\"\"";
        QTest::newRow("commas") << QStringList{"São, Paulo", ",", ",,"} << "\"São, Paulo\",\",\",\",,\"";
        QTest::newRow("blanks at the ends") << QStringList{" 01", "01 ", "  "} << "\" 01\",\"01 \",\"  \"";
        QTest::newRow("empty key") << QStringList{""} << "\"\"";
        QTest::newRow("empty keys among others") << QStringList{"", "01", ""} << "\"\",\"01\",\"\"";
        QTest::newRow("accents") << QStringList{"Ação", "Índice", "çãõéü"} << "\"Ação\",\"Índice\",\"çãõéü\"";
        QTest::newRow("looks like SQL") << QStringList{"'); DROP TABLE BEMATIVO; --", "' OR '1'='1"}
                                        << "\"'); DROP TABLE BEMATIVO; --\",\"' OR '1'='1\"";
        QTest::newRow("line break and tab") << QStringList{"a\nb", "\t"} << "\"a\nb\",\"\t\"";
    }
    void listStringRoundTripsEveryKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        QCOMPARE(comp::EncodeKeyList(keys), text);
        QCOMPARE(comp::DecodeKeyList(text), keys);
        // Even a key of two blanks leaves a text that is not blank, because the quotes around it
        // count. So the test for an empty text can stand in for decoding the list.
        QCOMPARE(comp::EmptyString(text), keys.isEmpty());
    }

    // Null and blank texts are read as a list without keys instead of being refused. That holds
    // just for a text that is blank throughout, as a blank before a key is an error.
    void blankTextHoldsNoKeys()
    {
        QCOMPARE(comp::DecodeKeyList(QString()), QStringList{});
        QCOMPARE(comp::DecodeKeyList(QStringLiteral("   ")), QStringList{});
    }

    void malformedListIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no quotes") << "01";
        QTest::newRow("unclosed") << "\"01";
        // The doubled quote is read as a quote that belongs to the key, so the key 01" is still
        // open when the text ends.
        QTest::newRow("unclosed after a doubled quote") << "\"01\"\"";
        QTest::newRow("trailing comma") << "\"01\",";
        QTest::newRow("leading comma") << ",\"01\"";
        QTest::newRow("doubled comma") << "\"01\",,\"02\"";
        QTest::newRow("blank between keys") << "\"01\", \"02\"";
        QTest::newRow("text after a key") << "\"01\"x";
        QTest::newRow("blank before") << " \"01\"";
    }
    void malformedListIsRefused()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, comp::DecodeKeyList(text));
        // The pick list refuses it before showing anything, and leaves it as it was.
        const auto lookup = itemLookup();
        // The call takes the list by reference, so a copy is passed and compared with the text
        // afterwards.
        QString list = text;
        QVERIFY_THROWS_EXCEPTION(vcl::Exception,
                                 comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list));
        QCOMPARE(list, text);
        QCOMPARE(presenter().dialogs, QStringList{});
    }

    void showsTheVisibleFieldsUnderTheTitle()
    {
        const auto lookup = itemLookup();
        QString list;
        QString title;
        QStringList headers;
        QStringList firstRow;
        int codeWidth = 0;
        int averageCharWidth = 0;
        presenter().dialogScript = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            QTableView* grid = gridOf(dialog);
            averageCharWidth = grid->fontMetrics().averageCharWidth();
            const QAbstractItemModel* m = grid->model();
            // Walks the columns of the grid's model, so a hidden field that slipped in would
            // lengthen both lists and fail the comparison.
            for (int c = 0; c < m->columnCount(); ++c) {
                headers.append(m->headerData(c, Qt::Horizontal).toString());
                firstRow.append(m->index(0, c).data().toString());
            }
            codeWidth = grid->columnWidth(0);
            return int(QDialog::Rejected);
        };
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(presenter().dialogs, QStringList{QStringLiteral("dlgPesquisaLista")});
        QCOMPARE(title, QStringLiteral("Itens"));
        QCOMPARE(headers, (QStringList{"Código", "Nome"}));
        QCOMPARE(firstRow, (QStringList{"A01", "Alfa"}));
        // Eight characters of the code's display width, and its check box.
        QVERIFY2(codeWidth > 8 * averageCharWidth, qPrintable(QString::number(codeWidth)));
    }

    // The pick list and the lookup list draw every text (grid, headings, search box, buttons,
    // labels) in the forms' font, which the screen that opens them shows already: a list in a
    // font of its own, or its grid in a variant of it, loaded that font and drew each of its
    // letters anew the first time it opened.
    void bothListsDrawInTheFontOfTheScreensControls()
    {
        // A label given the default TFont serves as the reference, so the test needs no font name
        // or size of its own.
        QLabel screenControl;
        vcl::ApplyFont(&screenControl, vcl::TFont());
        const QFont expected = screenControl.font();
        const auto lookup = itemLookup();
        QStringList differing;
        int widgets = 0;
        const auto check = [&](QDialog& dialog) {
            // findChildren goes down through every level, which brings in the inner parts as well,
            // such as the grid's viewport, its heading and its scroll bars.
            for (const QWidget* w : dialog.findChildren<QWidget*>()) {
                ++widgets;
                if (w->font() != expected)
                    differing.append(QStringLiteral("%1 %2 %3: %4")
                                         .arg(dialog.objectName(), QString::fromLatin1(w->metaObject()->className()),
                                              w->objectName(), w->font().toString()));
            }
        };
        presenter().dialogScript = [&](QDialog& dialog) {
            check(dialog);
            return int(QDialog::Rejected);
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        // The lookup list is built on the same data set and examined without being run, which is
        // why the presenter has recorded just the pick list.
        comp::TLookupDialog lookupList(nullptr, QStringLiteral("Itens"), lookup->source->DataSet);
        check(lookupList);
        QCOMPARE(presenter().dialogs, QStringList{QStringLiteral("dlgPesquisaLista")});
        // Guards against an empty pass: had no widgets been found, the list of differing ones
        // would be empty too.
        QVERIFY2(widgets > 20, qPrintable(QString::number(widgets)));
        QCOMPARE(differing, QStringList{});
    }

    // Both lists' grids, whose heading and scroll bar draw in pieces, look as Qt draws them.
    void bothListsDrawTheirGridsAsQtDoes()
    {
        // The large table is used because the six small rows would not need a vertical scroll bar.
        const auto lookup = largeLookup();
        QStringList drawn;
        // Draws the same grid twice, first with the styles the list gave it and then with the
        // application's, and notes the dialog's name if both images agree. A QVERIFY that fails in
        // here leaves just this function, but the name is then missing from the final comparison
        // as well.
        const auto check = [&](QDialog& dialog, const QString& gridName) {
            auto* grid = dialog.findChild<QTableView*>(gridName);
            QVERIFY(grid);
            dialog.resize(520, 400);
            // The dialog counts as shown and gets its layout without a window on the screen. The
            // scroll bar has to be visible for the checks below.
            dialog.setAttribute(Qt::WA_DontShowOnScreen);
            dialog.show();
            QCoreApplication::processEvents();
            QHeaderView* header = grid->horizontalHeader();
            QScrollBar* bar = grid->verticalScrollBar();
            // Long enough for pieces: a section wider and a groove taller than one.
            QVERIFY(header->sectionSize(1) > 100);
            QVERIFY(bar->isVisible() && bar->height() > 100);
            QVERIFY(header->style() != QApplication::style() && bar->style() != QApplication::style());
            const auto image = [&] {
                QImage i(grid->size(), QImage::Format_ARGB32_Premultiplied);
                i.fill(Qt::white);
                grid->render(&i);
                return i;
            };
            const QImage own = image();
            // A null style puts the widget back on the application's style, so the second image is
            // Qt's own drawing of the very same grid, rows and scroll position.
            header->setStyle(nullptr);
            bar->setStyle(nullptr);
            QCoreApplication::processEvents();
            QCOMPARE(header->style(), QApplication::style());
            if (own == image())
                drawn.append(dialog.objectName());
        };
        presenter().dialogScript = [&](QDialog& dialog) {
            check(dialog, QStringLiteral("grdPesquisaLista"));
            return int(QDialog::Rejected);
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CD"), kCaption, false, list);
        comp::TLookupDialog lookupList(nullptr, QStringLiteral("Itens"), lookup->source->DataSet);
        check(lookupList, QStringLiteral("grdPesquisa"));
        QCOMPARE(drawn, (QStringList{QStringLiteral("dlgPesquisaLista"), QStringLiteral("dlgPesquisa")}));
    }

    void okWritesCheckedKeysInRowOrderAndCancelLeavesTheList_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QString>("actions"); // a digit: Space on that row; A: Marcar todos; N: Desmarcar todos
        QTest::addColumn<QString>("shown");   // the check boxes as the list opens
        QTest::addColumn<QList<int>>("picked");
        QTest::newRow("one more") << QStringList{keyOf(2)} << "0"
                                  << "__X___" << QList<int>{0, 2};
        QTest::newRow("one less") << QStringList{keyOf(0), keyOf(2)} << "2"
                                  << "X_X___" << QList<int>{0};
        // The row starts checked, so the first Space clears it and the second checks it again.
        QTest::newRow("toggled twice") << QStringList{keyOf(2)} << "22"
                                       << "__X___" << QList<int>{2};
        QTest::newRow("row order, not the list's") << QStringList{keyOf(5), keyOf(1)} << ""
                                                   << "_X___X" << QList<int>{1, 5};
        QTest::newRow("keys no longer listed") << QStringList{"ZZZ", keyOf(1), "X9"} << ""
                                               << "_X____" << QList<int>{1};
        QTest::newRow("awkward keys") << QStringList{} << "1345"
                                      << "______" << QList<int>{1, 3, 4, 5};
        QTest::newRow("all") << QStringList{keyOf(3)} << "A"
                             << "___X__" << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("all but one") << QStringList{} << "A4"
                                     << "______" << QList<int>{0, 1, 2, 3, 5};
        QTest::newRow("none") << QStringList{keyOf(0), "ZZZ"} << "N"
                              << "X_____" << QList<int>{};
        QTest::newRow("none, then one") << QStringList{keyOf(0), keyOf(1)} << "N3"
                                        << "XX____" << QList<int>{3};
        QTest::newRow("all, none, one") << QStringList{} << "AN5"
                                        << "______" << QList<int>{5};
    }
    // Each data row is played twice, ending once with Return and once with Escape. Both passes
    // must show the same boxes, and they differ just in what becomes of the list string.
    void okWritesCheckedKeysInRowOrderAndCancelLeavesTheList()
    {
        QFETCH(QStringList, initial);
        QFETCH(QString, actions);
        QFETCH(QString, shown);
        QFETCH(QList<int>, picked);
        QStringList expected;
        for (const int row : picked)
            expected.append(keyOf(row));
        const QString initialList = comp::EncodeKeyList(initial);

        for (const bool accept : {true, false}) {
            // Each pass opens a data set of its own, so the second one owes nothing to rows read
            // or a position left by the first.
            const auto lookup = itemLookup();
            QString opened;
            QString after;
            presenter().dialogScript = [&](QDialog& dialog) {
                QTableView* grid = gridOf(dialog);
                opened = checkMarks(grid);
                for (const QChar action : actions) {
                    if (action == QLatin1Char('A')) {
                        QTest::mouseClick(buttonOf(dialog, "btnMarcarTodos"), Qt::LeftButton);
                    } else if (action == QLatin1Char('N')) {
                        QTest::mouseClick(buttonOf(dialog, "btnDesmarcarTodos"), Qt::LeftButton);
                    } else {
                        // The digit is the row's index. With "1345" the current row moves down to
                        // 1, 3, 4 and 5 in turn, with a Space on each.
                        goToRow(grid, action.digitValue());
                        QTest::keyClick(grid, Qt::Key_Space);
                    }
                }
                after = checkMarks(grid);
                QTest::keyClick(grid, accept ? Qt::Key_Return : Qt::Key_Escape);
                // The dialog's own result is returned, so a Return or Escape that failed to close
                // it as meant would show in the list string.
                return dialog.result();
            };
            QString list = initialList;
            comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
            QCOMPARE(opened, shown);
            // The expected boxes are derived from the picked rows: {0, 2} turns six underscores
            // into "X_X___".
            QString marks(kItemCount, QLatin1Char('_'));
            for (const int row : picked)
                marks[row] = QLatin1Char('X');
            QCOMPARE(after, marks);
            // OK rewrites the list from the checked rows, so keys 5 and 1 come back as 1 and 5,
            // and ZZZ and X9 disappear. Cancel must leave the text unchanged, including the keys
            // that are no longer listed.
            QCOMPARE(list, accept ? comp::EncodeKeyList(expected) : initialList);
            if (accept)
                QCOMPARE(comp::DecodeKeyList(list), expected);
        }
        // Keys that are dropped because no row has them are dropped without a message.
        QCOMPARE(presenter().messages.size(), 0);
    }

    void buttonsAcceptAndCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << "btnOK" << true;
        QTest::newRow("Cancelar") << "btnCancelar" << false;
    }
    void buttonsAcceptAndCancel()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        const auto lookup = itemLookup();
        presenter().dialogScript = [&](QDialog& dialog) {
            // The list opens with row 0 as the current one, so Space checks it without moving
            // first.
            QTest::keyClick(gridOf(dialog), Qt::Key_Space); // row 0
            QTest::mouseClick(buttonOf(dialog, qPrintable(button)), Qt::LeftButton);
            return dialog.result();
        };
        const QString initial = comp::EncodeKeyList({keyOf(4)});
        QString list = initial;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        // Row 4 was checked on opening and row 0 by the script, so OK writes both and Cancel
        // leaves row 4 alone.
        QCOMPARE(list, accepted ? comp::EncodeKeyList({keyOf(0), keyOf(4)}) : initial);
    }

    void doubleClickTogglesTheRow()
    {
        const auto lookup = itemLookup();
        QStringList marks;
        bool stillOpen = false;
        presenter().dialogScript = [&](QDialog& dialog) {
            QTableView* grid = gridOf(dialog);
            // The point lies in the name column, away from the check box, which shows that a
            // double-click works on the whole row.
            const QPoint onName = grid->visualRect(grid->model()->index(3, 1)).center();
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, onName);
            marks.append(checkMarks(grid));
            // A double-click must toggle and leave the dialog open, as the user may go on marking.
            stillOpen = dialog.isVisible();
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(1, 1)).center());
            // The second double-click on row 3 clears it. Row 1, checked in between, stays, which
            // gives "_X____".
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, onName);
            marks.append(checkMarks(grid));
            QTest::keyClick(grid, Qt::Key_Return);
            return dialog.result();
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(marks, (QStringList{"___X__", "_X____"}));
        QVERIFY(stillOpen);
        QCOMPARE(list, comp::EncodeKeyList({keyOf(1)}));
    }

    void aClickOnTheCheckBoxTogglesAndOnTheTextSelects()
    {
        const auto lookup = itemLookup();
        QStringList marks;
        int current = -1;
        presenter().dialogScript = [&](QDialog& dialog) {
            QTableView* grid = gridOf(dialog);
            // Gives a point inside the row's check box: half an indicator's width, taken from the
            // style, past a small margin at the cell's left edge.
            const auto box = [&](int row) {
                const QRect cell = grid->visualRect(grid->model()->index(row, 0));
                return QPoint(cell.left() + 4 + grid->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2,
                              cell.center().y());
            };
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box(2));
            marks.append(checkMarks(grid));
            // A single click on the name makes row 4 current and leaves the boxes as they were,
            // hence the same marks twice in the expected steps.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(4, 1)).center());
            current = currentRow(grid);
            marks.append(checkMarks(grid));
            // A double-click on the box must count as one toggle. If both of its clicks took
            // effect, row 5 would end unchecked.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, box(5));
            marks.append(checkMarks(grid));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box(2));
            marks.append(checkMarks(grid));
            QTest::keyClick(grid, Qt::Key_Return);
            return dialog.result();
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(marks, (QStringList{"__X___", "__X___", "__X__X", "_____X"}));
        QCOMPARE(current, 4);
        QCOMPARE(list, comp::EncodeKeyList({keyOf(5)}));
    }

    void typingShowsTheRowsFoundByCodeOrName_data()
    {
        QTest::addColumn<QString>("typed"); // '\b' is Backspace
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("rows"); // the rows shown, by their row in the whole list
        QTest::newRow("start of a code") << "c" << "c" << QList<int>{2};
        QTest::newRow("case ignored, a comma") << "C," << "C," << QList<int>{2};
        // The text is matched at the start of the code or the name. Bravo, Charlie and Delta also
        // contain an "a", but just A01 Alfa and Ação are found.
        QTest::newRow("code or name") << "a" << "a" << QList<int>{0, 5};
        QTest::newRow("accent") << "aç" << "aç" << QList<int>{5};
        QTest::newRow("erased back") << "aç\b" << "a" << QList<int>{0, 5};
        QTest::newRow("by the name") << "fox" << "fox" << QList<int>{5};
        QTest::newRow("quote") << "b\"" << "b\"" << QList<int>{1};
        QTest::newRow("looks like SQL") << "')" << "')" << QList<int>{4};
        // Typed in the search box (Space in the list marks instead).
        QTest::newRow("a blank first") << "x\b d" << " d" << QList<int>{3};
        QTest::newRow("nothing matches") << "cx" << "cx" << QList<int>{};
        // The percent sign is searched for as a character. Taken as a wildcard of the query, it
        // would list all six rows.
        QTest::newRow("a wildcard") << "%" << "%" << QList<int>{};
    }
    void typingShowsTheRowsFoundByCodeOrName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, search);
        QFETCH(QList<int>, rows);
        const auto lookup = itemLookup();
        QString text;
        QString focus;
        QStringList keys;
        // Starts at a value that currentRow cannot return, so a script that did not run is not
        // mistaken for a list without a current row.
        int current = -2;
        QString notice;
        presenter().dialogScript = [&](QDialog& dialog) {
            typeInto(dialog, typed);
            text = searchOf(dialog)->text();
            focus = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
            QTableView* grid = gridOf(dialog);
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                keys.append(grid->model()->index(r, 0).data().toString());
            current = currentRow(grid);
            const auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblBusca"));
            // isVisibleTo asks whether the label would show along with its dialog, so the answer
            // does not depend on the dialog being on the screen.
            notice = label->isVisibleTo(&dialog) ? label->text() : QString();
            return int(QDialog::Rejected);
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(text, search);
        QStringList expected;
        for (const int row : rows)
            expected.append(keyOf(row));
        QCOMPARE(keys, expected);
        // The first row found becomes the current one, so Space can mark it at once. Without a
        // match there is no current row.
        QCOMPARE(current, rows.isEmpty() ? -1 : 0);
        QCOMPARE(notice, rows.isEmpty() ? QStringLiteral("Nenhum registro encontrado para “%1”.").arg(search) : QString());
        QCOMPARE(focus, QStringLiteral("edtBusca")); // the typed text can be edited there
    }

    // The same key has two meanings, depending on the focus. The steps also show that marks
    // outlast the search: row 0 is checked first, row 2 while the search "c" hides row 0, and both
    // are there once the search is erased.
    void spaceMarksInTheListAndTypesInTheSearchBox()
    {
        const auto lookup = itemLookup();
        QStringList steps;
        presenter().dialogScript = [&](QDialog& dialog) {
            QLineEdit* search = searchOf(dialog);
            QTableView* grid = gridOf(dialog);
            // Notes one state as search text, boxes of the rows shown and current row. "c|X|0"
            // means that the search "c" leaves one row, which is checked and current.
            const auto step = [&] {
                steps.append(QStringLiteral("%1|%2|%3").arg(search->text(), checkMarks(grid)).arg(currentRow(grid)));
            };
            QTest::keyClick(grid, Qt::Key_Space); // in the list: marks row 0
            step();
            search->setFocus();
            QTest::keyClick(search, Qt::Key_Space); // in the search box: a blank, which starts " D4 "
            step();
            QTest::keyClick(search, Qt::Key_Backspace);
            QTest::keyClicks(search, QStringLiteral("c"));
            QTest::keyClick(search, Qt::Key_Down); // to the list
            // The key goes to whatever has the focus, so this also tests that Down moved it to the
            // list. Otherwise Space would add a blank to the search text.
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
            step();
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Backspace); // erases the search: every row again
            step();
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            return dialog.result();
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(steps, (QStringList{"|X_____|0", " |_|0", "c|X|0", "|X_X___|0"}));
        QCOMPARE(list, comp::EncodeKeyList({keyOf(0), keyOf(2)}));
    }

    void countOfTheMarkedRowsFollowsTheMarks()
    {
        const auto lookup = itemLookup();
        QStringList counts;
        presenter().dialogScript = [&](QDialog& dialog) {
            const auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblMarcados"));
            // The first count is read after the pending events. The later ones are read right
            // after each key or click, so the label must follow a change of the marks at once.
            QCoreApplication::processEvents();
            counts.append(label->text());
            QTest::keyClick(gridOf(dialog), Qt::Key_Space);
            counts.append(label->text());
            QTest::mouseClick(buttonOf(dialog, "btnMarcarTodos"), Qt::LeftButton);
            counts.append(label->text());
            // Row 0 is still the current one after the click on the button, so Space clears it and
            // the count goes from 6 to 5.
            QTest::keyClick(gridOf(dialog), Qt::Key_Space);
            counts.append(label->text());
            QTest::mouseClick(buttonOf(dialog, "btnDesmarcarTodos"), Qt::LeftButton);
            counts.append(label->text());
            return int(QDialog::Rejected);
        };
        QString list = comp::EncodeKeyList({keyOf(3), keyOf(4)});
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), kCaption, false, list);
        QCOMPARE(counts, (QStringList{"2 marcados de 6", "3 marcados de 6", "6 marcados de 6", "5 marcados de 6",
                                      "0 marcados de 6"}));
    }

    void emptyDataSetShowsTheCaptionsSecondPart_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("with a message") << kCaption << QStringList{"Não há item cadastrado."};
        // A caption without a bar has no message part, so an empty data set is passed over
        // silently.
        QTest::newRow("without one") << "Itens" << QStringList{};
    }
    void emptyDataSetShowsTheCaptionsSecondPart()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, messages);
        const auto lookup = itemLookup(QStringLiteral("ZZ"));
        // Must not be called. If a dialog did open, accepting it would write an empty list over
        // the initial one, and the last comparison would fail too.
        presenter().dialogScript = [](QDialog& dialog) {
            dialog.accept();
            return int(QDialog::Accepted);
        };
        const QString initial = comp::EncodeKeyList({keyOf(0), "ZZZ"});
        QString list = initial;
        comp::PesquisaLista(lookup->source, QStringLiteral("CDITEM"), caption, false, list);
        QCOMPARE(presenter().texts(), messages);
        QCOMPARE(presenter().dialogs, QStringList{});
        QCOMPARE(list, initial);
    }

    void largeTableOpensWithTheFirstRowsAndSelectAllListsEveryKey()
    {
        const auto lookup = largeLookup();
        QList<int> gridRows;
        bool moreToRead = false;
        presenter().dialogScript = [&](QDialog& dialog) {
            QTableView* grid = gridOf(dialog);
            gridRows.append(grid->model()->rowCount());
            moreToRead = grid->model()->canFetchMore({});
            QTest::mouseClick(buttonOf(dialog, "btnMarcarTodos"), Qt::LeftButton);
            // Taken again after the click to show that marking every row loads none of them into
            // the grid.
            gridRows.append(grid->model()->rowCount());
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Space); // all but row 1
            QTest::keyClick(grid, Qt::Key_Return);
            return dialog.result();
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CD"), kCaption, false, list);
        QVERIFY(moreToRead);
        QCOMPARE(gridRows.size(), 2);
        QVERIFY2(gridRows.at(0) > 0 && gridRows.at(0) <= kFirstBatchAtMost,
                 qPrintable(QString::number(gridRows.at(0))));
        QCOMPARE(gridRows.at(1), gridRows.at(0));
        // Every key but one was written, and the grid's model still holds the first rows only.
        QVERIFY2(lookup->rows()->rowCount() <= kFirstBatchAtMost,
                 qPrintable(QString::number(lookup->rows()->rowCount())));
        // Writing the keys took a pass over the whole table, yet the data set still has rows to
        // fetch, so that pass did not go through its own model.
        QVERIFY(lookup->rows()->canFetchMore());
        const QStringList keys = comp::DecodeKeyList(list);
        QCOMPARE(keys.size(), kLargeRows - 1);
        for (int i = 0; i < keys.size(); ++i) {
            // Row 1 was cleared, so the first key is that of row 0 and each later one is shifted
            // by one: keys.at(1) belongs to row 2.
            const int row = i == 0 ? 0 : i + 1;
            // The plain comparison comes first, so QCOMPARE is reached for a wrong key just to
            // report it, and not for each of the 299,999.
            if (keys.at(i) != largeKeyOf(row))
                QCOMPARE(keys.at(i), largeKeyOf(row));
        }
    }

    void largePrecheckedListIsWrittenInRowOrder()
    {
        const auto lookup = largeLookup();
        // Every third code, in code order (the opposite of the rows'), and a code the table lacks.
        QStringList initial;
        // Gives 000003, 000006 and so on up to 300000, which makes 100,000 codes.
        for (int code = 3; code <= kLargeRows; code += 3)
            initial.append(QString::number(code).rightJustified(6, QLatin1Char('0')));
        initial.append(QStringLiteral("999999"));
        QString opened;
        presenter().dialogScript = [&](QDialog& dialog) {
            // Six boxes are enough to see the pattern. Row 0 has code 300000 and row 3 has 299997,
            // both multiples of three, while the rows between are not.
            opened = checkMarks(gridOf(dialog)).left(6);
            QTest::keyClick(gridOf(dialog), Qt::Key_Return);
            return dialog.result();
        };
        QString list = comp::EncodeKeyList(initial);
        comp::PesquisaLista(lookup->source, QStringLiteral("CD"), kCaption, false, list);
        QCOMPARE(opened, QStringLiteral("X__X__")); // 300000, 299997, ...
        QVERIFY2(lookup->rows()->rowCount() <= kFirstBatchAtMost,
                 qPrintable(QString::number(lookup->rows()->rowCount())));
        const QStringList keys = comp::DecodeKeyList(list);
        // The code 999999 has no row and is dropped, which leaves the 100,000 that exist. The key
        // at position i belongs to row 3 * i, so position 1 holds 299997.
        QCOMPARE(keys.size(), kLargeRows / 3);
        for (int i = 0; i < keys.size(); ++i)
            if (keys.at(i) != largeKeyOf(3 * i))
                QCOMPARE(keys.at(i), largeKeyOf(3 * i));
    }

    void largeTableSearchReadsOnlyTheFirstRowsFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row"); // the first row found, by its row in the whole list; -1: none
        // Row 0 is 300000, so the first code starting with 2999 is 299999 on row 1.
        QTest::newRow("in the first rows") << "2999" << 1;
        // 289999 is the first code starting with 28, on row 10001.
        QTest::newRow("past the first rows") << "28" << 10001;
        QTest::newRow("then nothing more") << "28x" << -1;
        // Erasing the 8 leaves "2", whose first match is again 299999 on row 1. The search must go
        // back to rows before the ones it had reached.
        QTest::newRow("erased back") << "28\b" << 1;
        QTest::newRow("no row starts with it") << "x" << -1;
    }
    void largeTableSearchReadsOnlyTheFirstRowsFound()
    {
        QFETCH(QString, typed);
        QFETCH(int, row);
        const auto lookup = largeLookup();
        QString key;
        int gridRows = 0;
        presenter().dialogScript = [&](QDialog& dialog) {
            typeInto(dialog, typed);
            QTableView* grid = gridOf(dialog);
            // With nothing found the current index is invalid and its data is an empty text, which
            // is what the comparison expects for row -1.
            key = grid->currentIndex().data().toString();
            gridRows = grid->model()->rowCount();
            return int(QDialog::Rejected);
        };
        QString list;
        comp::PesquisaLista(lookup->source, QStringLiteral("CD"), kCaption, false, list);
        QCOMPARE(key, row < 0 ? QString() : largeKeyOf(row));
        QVERIFY2(gridRows <= kFirstBatchAtMost, qPrintable(QString::number(gridRows)));
        // The list's own rows are still the first ones only.
        QVERIFY2(lookup->rows()->rowCount() <= kFirstBatchAtMost, qPrintable(QString::number(lookup->rows()->rowCount())));
        // The match for "28" lies far beyond the first batch, so finding it must not have read the
        // list's own rows up to there.
        QVERIFY(lookup->rows()->canFetchMore());
    }

    void markingAllRowsFoundMarksThoseOnly()
    {
        const auto lookup = largeLookup();
        QStringList counts;
        presenter().dialogScript = [&](QDialog& dialog) {
            const auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblMarcados"));
            // The rows are counted once the list has been painted (on a desktop, once the window
            // manager has shown it).
            for (int i = 0; i < 500 && !label->text().contains(QLatin1String(" de ")); ++i)
                QTest::qWait(10);
            counts.append(label->text());
            // The codes 280000 to 289999 are found, 10,000 rows. Together with row 0, which was
            // checked on opening and is not among them, marking all gives 10.001.
            typeInto(dialog, QStringLiteral("28"));
            QTest::mouseClick(buttonOf(dialog, "btnMarcarTodos"), Qt::LeftButton);
            counts.append(label->text());
            QTest::keyClick(gridOf(dialog), Qt::Key_Space); // the first found, 289999, no more
            counts.append(label->text());
            // Accepted while the search still hides row 0. Its key must be written all the same,
            // and first, since it comes first in the whole list.
            QTest::keyClick(gridOf(dialog), Qt::Key_Return);
            return dialog.result();
        };
        QString list = comp::EncodeKeyList({largeKeyOf(0)});
        comp::PesquisaLista(lookup->source, QStringLiteral("CD"), kCaption, false, list);
        // The label uses the singular for one row and a point between the thousands.
        QCOMPARE(counts, (QStringList{"1 marcado de 300.000", "10.001 marcados de 300.000",
                                      "10.000 marcados de 300.000"}));
        QStringList expected{largeKeyOf(0)};
        // Row order means descending codes. The loop starts at 289998 because 289999 was cleared
        // again, and it adds 9,999 keys to the one of row 0, which matches the last count of
        // 10.000.
        for (int code = 289998; code >= 280000; --code)
            expected.append(QString::number(code));
        QCOMPARE(comp::DecodeKeyList(list), expected);
    }
};

QTEST_MAIN(tst_PickList)
#include "tst_picklist.moc"
