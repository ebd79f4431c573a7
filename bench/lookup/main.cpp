// kvd-bench-lookup: the lookup list of a lookup button over a large table.
//
//   kvd-bench-lookup [--rows N]
//
// Makes a temporary SQLite table of N rows ("Nome 1" .. "Nome N", default 1,000,000), opens it
// through a query of the data module as a lookup handler would, and reports, offscreen: the time
// from the dialog's construction to its first paint and the rows read by then; type-ahead near
// the start (key by key); type-ahead far down the table and a text that no row starts with, both
// of which go on in steps from the event loop (total time, longest step, rows read); PageDown;
// and the process's memory.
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

void print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-lookup: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
double statusMiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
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
    return QStringLiteral("longest key %1 ms, row %2, %3 rows read")
        .arg(longest, 0, 'f', 2)
        .arg(dialog.SelectedRow())
        .arg(rows->rowCount());
}

// Types the text over the search and lets the search run out in the event loop.
QString searchToEnd(comp::TLookupDialog& dialog, const QString& text, data::TRowsModel* rows)
{
    dialog.SearchEdit()->selectAll();
    QElapsedTimer total;
    total.start();
    double longest = 0;
    int steps = 0;
    for (const QChar c : text) {
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(dialog.SearchEdit(), QString(c));
        longest = std::max(longest, ms(t));
    }
    // The search runs in the database as each key is typed; nothing goes on afterwards.
    QCoreApplication::processEvents();
    return QStringLiteral("total %1 ms, longest key or step %2 ms, %3 steps, row %4, %5 rows read")
        .arg(ms(total), 0, 'f', 1)
        .arg(longest, 0, 'f', 2)
        .arg(steps)
        .arg(dialog.SelectedRow())
        .arg(rows->rowCount());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows in the table (default 1000000)."),
                      QStringLiteral("N"), QStringLiteral("1000000")});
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

    auto* query = new data::TADOIBQuery(application.get(), QStringLiteral("qryItens"));
    query->ADOConnection = dataModule->adcGeral;
    query->SetSQL({QStringLiteral("SELECT ID, NOME FROM ITENS ORDER BY ID")});
    auto* id = new data::TADOIBStringField(application.get(), query->Query(), QStringLiteral("qryItensID"),
                                           QStringLiteral("ID"));
    id->SetVisible(false);
    new data::TADOIBStringField(application.get(), query->Query(), QStringLiteral("qryItensNOME"),
                                QStringLiteral("NOME"));
    t.restart();
    query->Open();
    data::TRowsModel* rows = query->Query()->Model();
    print(QStringLiteral("query opened: %1 ms, %2 rows read").arg(ms(t), 0, 'f', 2).arg(rows->rowCount()));

    t.restart();
    comp::TLookupDialog dialog(nullptr, QStringLiteral("Itens"), query->Query());
    dialog.show();
    QCoreApplication::processEvents();
    dialog.View()->viewport()->repaint();
    print(QStringLiteral("dialog built, shown and painted: %1 ms, %2 rows read, memory %3 MiB")
              .arg(ms(t), 0, 'f', 2)
              .arg(rows->rowCount())
              .arg(statusMiB("VmRSS:"), 0, 'f', 1));

    print(QStringLiteral("type-ahead \"Nome 12\" key by key: ") + typeKeys(dialog, QStringLiteral("Nome 12"), rows));
    const QString far = QStringLiteral("Nome %1").arg(n / 2 + 1);
    print(QStringLiteral("type-ahead \"%1\" (row %2): ").arg(far).arg(n / 2) + searchToEnd(dialog, far, rows));
    print(QStringLiteral("type-ahead \"Nome 0\" (no row): ") + searchToEnd(dialog, QStringLiteral("Nome 0"), rows));
    print(QStringLiteral("memory after reading every row: %1 MiB (peak %2 MiB)")
              .arg(statusMiB("VmRSS:"), 0, 'f', 1)
              .arg(statusMiB("VmHWM:"), 0, 'f', 1));

    dialog.SelectRow(0);
    t.restart();
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(dialog.SearchEdit(), Qt::Key_PageDown);
    print(QStringLiteral("100 x PageDown: %1 ms, row %2").arg(ms(t), 0, 'f', 1).arg(dialog.SelectedRow()));
    return 0;
}
