// kvd-bench-lookup: the lookup list of a lookup button over a large table.
//
//   kvd-bench-lookup [--rows N] [--runs R] [--search-runs S]
//
// Makes a temporary SQLite table of N rows ("Nome 1" .. "Nome N", default 1,000,000), opens it
// through a query of the data module as a lookup handler would, and reports, offscreen: the time
// from opening the query to the dialog's first paint and the rows read by then; the search near
// the start (key by key); the search for a row far down the table and for a text that no row
// starts with (the whole text typed, until the rows found are shown); PageDown; and the process's
// memory. The opening and the two long searches each take turns with their reference in the same
// run, read straight from the database in this process: the raw query's first rows (as many as the
// dialog read), and the search's own query (the rows whose name starts with the text, in the
// list's order) with its first rows.
#include "bench/common/measure.h"
#include "bench/common/rawquery.h"
#include "host/comp/lookupdialog.h"
#include "host/data/connection.h"
#include "host/data/dataset.h"
#include "host/vcl/forms.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using bench::print;

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-lookup: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

double statusMiB(const char* name)
{
    return bench::statusMiB(QByteArray(name).chopped(1).constData());
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void makeTable(const QString& file, int rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fixture"));
        db.setDatabaseName(file);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE ITENS (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))")))
            fail(q.lastError().text());
        // The data module opens only a company database: one with its table of companies.
        if (!q.exec(QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY, "
                                   "NMEMPRESA VARCHAR(40) NOT NULL)")))
            fail(q.lastError().text());
        if (!q.prepare(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < ?) "
                                      "INSERT INTO ITENS SELECT I, 'Nome ' || I FROM N")))
            fail(q.lastError().text());
        q.addBindValue(rows);
        if (!q.exec())
            fail(q.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fixture"));
}

// Types the keys one by one; the longest key and the rows read afterwards.
QString typeKeys(comp::TLookupDialog& dialog, const QString& keys, data::TRowsModel* rows)
{
    double longest = 0;
    for (const QChar c : keys) {
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(dialog.SearchEdit(), QString(c));
        longest = std::max(longest, ms(t));
    }
    return QStringLiteral("longest key %1 ms, first row found %2, %3 rows of the list read")
        .arg(longest, 0, 'f', 2)
        .arg(dialog.SelectedRow())
        .arg(rows->rowCount());
}

// Types the text over the search, key by key (each key runs a search); the longest key in longestMs.
QString searchToEnd(comp::TLookupDialog& dialog, const QString& text, data::TRowsModel* rows, double* longestMs = nullptr)
{
    dialog.SearchEdit()->selectAll();
    QElapsedTimer total;
    total.start();
    double longest = 0;
    for (const QChar c : text) {
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(dialog.SearchEdit(), QString(c));
        longest = std::max(longest, ms(t));
    }
    // The search runs in the database as each key is typed; nothing goes on afterwards.
    QCoreApplication::processEvents();
    if (longestMs)
        *longestMs = longest;
    return QStringLiteral("all keys %1 ms, longest key %2 ms, %3 rows found shown, %4 rows of the list read")
        .arg(ms(total), 0, 'f', 1)
        .arg(longest, 0, 'f', 2)
        .arg(dialog.View()->model()->rowCount())
        .arg(rows->rowCount());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietOffscreenNotes();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows in the table (default 1000000)."),
                      QStringLiteral("N"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Openings measured (default 11)."), QStringLiteral("R"),
                      QStringLiteral("11")});
    parser.addOption({QStringLiteral("search-runs"), QStringLiteral("Runs of each long search (default 3)."),
                      QStringLiteral("S"), QStringLiteral("3")});
    parser.process(app);
    const int n = parser.value(QStringLiteral("rows")).toInt();
    if (n < 1000)
        fail(QStringLiteral("--rows must be at least 1000"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lookup.sqlite"));
    QElapsedTimer t;
    t.start();
    makeTable(file, n);
    print(QStringLiteral("table of %1 rows made in %2 ms (not counted)").arg(n).arg(ms(t), 0, 'f', 0));

    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    auto application = std::make_unique<vcl::TApplication>();
    auto dataModule = std::make_unique<data::TdtmDBGeral>();
    dataModule->Connect(file);
    print(QStringLiteral("memory before the query: %1 MiB").arg(statusMiB("VmRSS:"), 0, 'f', 1));

    const QString sql = QStringLiteral("SELECT ID, NOME FROM ITENS ORDER BY ID");
    bench::TRawQuery raw(file);
    // A lookup as a handler opens it: a query of the data module with its two fields, and the
    // dialog over it; each piece owned by `owner`.
    struct Lookup {
        std::unique_ptr<QObject> owner = std::make_unique<QObject>();
        data::TADOIBQuery* query = nullptr;
        std::unique_ptr<comp::TLookupDialog> dialog;
        data::TRowsModel* rows() const { return query->Query()->Model(); }
    };
    const auto openLookup = [&](double* openedMs) {
        Lookup l;
        QElapsedTimer timer;
        timer.start();
        l.query = new data::TADOIBQuery(l.owner.get(), QStringLiteral("qryItens"));
        l.query->ADOConnection = dataModule->adcGeral;
        l.query->SetSQL({sql});
        auto* id = new data::TADOIBStringField(l.owner.get(), l.query->Query(), QStringLiteral("qryItensID"),
                                               QStringLiteral("ID"));
        id->SetVisible(false);
        new data::TADOIBStringField(l.owner.get(), l.query->Query(), QStringLiteral("qryItensNOME"),
                                    QStringLiteral("NOME"));
        l.query->Open();
        if (openedMs)
            *openedMs = ms(timer);
        l.dialog = std::make_unique<comp::TLookupDialog>(nullptr, QStringLiteral("Itens"), l.query->Query());
        l.dialog->show();
        QCoreApplication::processEvents();
        l.dialog->View()->viewport()->repaint();
        return l;
    };
    const auto closeLookup = [](Lookup& l) {
        l.dialog.reset();
        l.owner.reset();
        QCoreApplication::processEvents();
    };

    // Opening: query opened, dialog built, shown and painted; against the raw query's first rows.
    const int runs = std::max(3, parser.value(QStringLiteral("runs")).toInt());
    QList<double> opening, openingRaw, opened;
    qint64 firstRows = 0;
    for (int i = 0; i < runs; ++i) {
        double openedMs = 0;
        t.restart();
        Lookup l = openLookup(&openedMs);
        opening.append(ms(t));
        opened.append(openedMs);
        firstRows = l.rows()->rowCount();
        if (i == 0)
            print(QStringLiteral("first opening: %1 ms, %2 rows read, memory %3 MiB")
                      .arg(opening.last(), 0, 'f', 2)
                      .arg(firstRows)
                      .arg(statusMiB("VmRSS:"), 0, 'f', 1));
        closeLookup(l);
        openingRaw.append(raw.read(sql, {}, firstRows).ms);
    }
    bench::report(QStringLiteral("\nopening (query opened, dialog built, shown and painted; %1 rows read) against the "
                                 "raw query's first %1 rows through %2, the first opening left out")
                      .arg(firstRows)
                      .arg(bench::TRawQuery::how()),
                  QStringLiteral("lookup"), opening.mid(1), QStringLiteral("raw query"), openingRaw.mid(1),
                  QStringLiteral("ms"));
    print(QStringLiteral("  of which the query opened: %1").arg(bench::spread(opened.mid(1), QStringLiteral("ms"))));

    {
        Lookup l = openLookup(nullptr);
        print(QStringLiteral("\nsearch \"Nome 12\" key by key: ") +
              typeKeys(*l.dialog, QStringLiteral("Nome 12"), l.rows()));
        l.dialog->SelectRow(0);
        t.restart();
        for (int i = 0; i < 100; ++i)
            QTest::keyClick(l.dialog->SearchEdit(), Qt::Key_PageDown);
        print(QStringLiteral("100 x PageDown: %1 ms, row %2").arg(ms(t), 0, 'f', 1).arg(l.dialog->SelectedRow()));
        closeLookup(l);
    }

    // The long searches, each on a lookup just opened, against the search's own query.
    const int searchRuns = std::max(1, parser.value(QStringLiteral("search-runs")).toInt());
    const QString far = QStringLiteral("Nome %1").arg(n / 2 + 1);
    const QString none = QStringLiteral("Nome 0");
    QList<double> farTimes, farRaw, noneTimes, noneRaw;
    double peak = 0;
    for (int i = 0; i < searchRuns; ++i) {
        for (const QString& text : {far, none}) {
            Lookup l = openLookup(nullptr);
            double total = 0;
            const QString line = searchToEnd(*l.dialog, text, l.rows(), &total);
            const bench::TRawQuery::Result r =
                raw.read(QStringLiteral("SELECT * FROM (SELECT ID, NOME FROM ITENS ) Q WHERE Q.NOME LIKE ?1 ESCAPE '\\' "
                                        "ORDER BY Q.ID"),
                         {text + QLatin1Char('%')}, data::TRowsModel::kBatch);
            (text == far ? farTimes : noneTimes).append(total);
            (text == far ? farRaw : noneRaw).append(r.ms);
            print(QStringLiteral("search \"%1\", run %2: %3; its query alone %4 ms, %5 rows read")
                      .arg(text)
                      .arg(i + 1)
                      .arg(line)
                      .arg(r.ms, 0, 'f', 1)
                      .arg(r.rows));
            peak = std::max(peak, statusMiB("VmRSS:"));
            closeLookup(l);
        }
    }
    bench::report(
        QStringLiteral("\nsearch \"%1\" (row %2), its longest key, against its query's first rows").arg(far).arg(n / 2),
        QStringLiteral("lookup"), farTimes, QStringLiteral("query alone"), farRaw, QStringLiteral("ms"));
    bench::report(QStringLiteral("\nsearch \"%1\" (no row), its longest key, against its query").arg(none),
                  QStringLiteral("lookup"), noneTimes, QStringLiteral("query alone"), noneRaw, QStringLiteral("ms"));
    print(QStringLiteral("\nmemory after the searches: %1 MiB (peak of the process %2 MiB)")
              .arg(peak, 0, 'f', 1)
              .arg(statusMiB("VmHWM:"), 0, 'f', 1));
    return 0;
}
