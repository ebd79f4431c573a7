// The figures of the KVD047 reports, run from the real screen with the real definitions: every
// line, subtotal and total against an independent computation from the same tables, under each
// filter and with the daily and the monthly index; a worked example written by hand; an empty
// period; the CSV of the same runs.
#include "db/money.h"
#include "host/comp/picklist.h"
#include "host/report/csv.h"
#include "host/report/designer.h"
#include "host/report/layout.h"
#include "host/report/render.h"
#include "tests/support/csvfile.h"
#include "tests/support/screenenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// The titles by which runCsv picks a report. kBem is also compared with the title in the finished
// body, so the text has to match the report definition exactly, accents included.
const QString kBem = QStringLiteral("Depreciação Contábil por Bem");
const QString kGrupo = QStringLiteral("Resumo por Grupo de Bem");

// Turns a money cell into cents, with -999999999 standing for "no value" so that an empty cell and
// a zero compare as different. The same number is used by moneyOf and the sums below, so no tested
// amount may equal it (-9.999.999,99).
qint64 cents(const QVariant& v)
{
    return v.isNull() ? -999999999 : v.toLongLong();
}

// ---- The independent computation ---------------------------------------------------------------

struct Filter {
    // A default Filter selects all assets of company 01 in the first half of 2025. The test rows
    // start from it and change just what they are about.
    QString company = QStringLiteral("01");
    QDate from{2025, 1, 1};
    QDate to{2025, 6, 30};
    // Set both or neither. expectedLines tests acquiredFrom alone for validity, and a null
    // acquiredTo sorts before every valid date, which would drop every asset.
    QDate acquiredFrom, acquiredTo;                // both null: any
    QStringList groups, assets, branches, centres; // empty: all
    // Used by the expectation. The screen is given the short name instead, and
    // linesSubtotalsAndTotalsMatchTheTables later checks that it arrived at this same code.
    QString indexCode;                             // empty: no index
    QString indexType;                             // "1" daily, "2" monthly
};

// One asset as recomputed from the tables. Amounts are whole cents, so sums are exact and can be
// compared with ==. The rate is scaled too: 15 % is 150000.
struct Expected {
    QString branch, branchName, group, groupName, code, name;
    QDate acquired;
    QDate disposed; // written off inside the period; null otherwise
    qint64 acquisition = 0, before = 0, period = 0;
    qint64 rate = 0; // 0.0001 %
    // Stays empty when no index was asked for or when there is no usable value on the asset's
    // date; moneyOf then gives "no value" for the converted columns.
    std::optional<double> index;
};

// Reads the tables with plain SELECTs and applies the report's rules in C++.
QList<Expected> expectedLines(const testenv::Env& env, const Filter& f)
{
    // Runs a query and hands each row to the callable. The callers read columns by position, so
    // the order of names in a SELECT and the numbers in its q.value calls must change together.
    const auto select = [&](const QString& sql, const auto& each) {
        for (const QVariantList& row : env.select(sql))
            each(row);
    };
    // The company is part of the key, so the same group code in two companies keeps two names and
    // two rates. A group without a rate counts as 0.
    std::map<QString, std::pair<QString, qint64>> groups; // company|group -> name, rate
    select(QStringLiteral("SELECT CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL FROM GRUPOBEM"),
           [&](const QVariantList& q) {
               groups[q.value(0).toString() + u'|' + q.value(1).toString()] = {
                   q.value(2).toString(), db::rateFromValue(q.value(3)).value_or(0)};
           });
    std::map<QString, QString> branches;
    select(QStringLiteral("SELECT CDEMPRESA, CDFILIAL, NMFILIAL FROM FILIAL"), [&](const QVariantList& q) {
        branches[q.value(0).toString() + u'|' + q.value(1).toString()] = q.value(2).toString();
    });
    // Keyed by the date text as stored, so the later lookup must format its date the same way, as
    // yyyy-MM-dd.
    std::map<QString, double> index; // ISO date -> value
    if (!f.indexCode.isEmpty())
        select(QStringLiteral("SELECT CDINDICE, DTREFIND, VRINDICE FROM MOVINDICE"), [&](const QVariantList& q) {
            if (q.value(0).toString() == f.indexCode)
                index[q.value(1).toString()] = q.value(2).toDouble();
        });
    // An asset written off before the period is out of the books; one written off inside it is
    // marked with the date.
    std::map<QString, QDate> disposals; // by asset code
    // Read before the assets, whose row handler looks up the write-off date here. With several
    // rows for one asset the last one read would win.
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DTBAIXA FROM BAIXABEM"), [&](const QVariantList& q) {
        if (q.value(0).toString() == f.company)
            disposals[q.value(1).toString()] = QDate::fromString(q.value(2).toString(), Qt::ISODate);
    });
    // Filled by the next query and completed by the depreciation query after it. An asset that a
    // filter rejects gets no entry, and that is how its depreciation is later ignored too.
    std::map<QString, Expected> lines; // by asset code
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDFILIAL, CDCENTCUST, "
                          "DTAQUISICAO, VRAQUISICAO, PCDEPRECANUAL FROM BEMATIVO"),
           [&](const QVariantList& q) {
               if (q.value(0).toString() != f.company)
                   return;
               Expected e;
               e.code = q.value(1).toString();
               e.name = q.value(2).toString();
               e.group = q.value(3).toString();
               e.branch = q.value(4).toString();
               // Needed for the filter alone, so it is not kept in Expected.
               const QString centre = q.value(5).toString();
               e.acquired = QDate::fromString(q.value(6).toString(), Qt::ISODate);
               // An asset bought on the last day of the period is still in; one bought a day later
               // is out.
               if (e.acquired > f.to)
                   return;
               // For the period 01/01/2025 to 30/06/2025, a write-off on 31/12/2024 removes the
               // asset, one from 01/01 to 30/06 keeps it with the date, and one on 01/07 keeps it
               // without a mark, since it was still in the books at the period's end.
               if (const auto d = disposals.find(e.code); d != disposals.end()) {
                   if (d->second < f.from)
                       return;
                   if (d->second <= f.to)
                       e.disposed = d->second;
               }
               if (f.acquiredFrom.isValid() && (e.acquired < f.acquiredFrom || e.acquired > f.acquiredTo))
                   return;
               // The four lists combine with AND, and the keys inside one list with OR. An empty
               // list lets everything pass.
               if ((!f.groups.isEmpty() && !f.groups.contains(e.group)) ||
                   (!f.assets.isEmpty() && !f.assets.contains(e.code)) ||
                   (!f.branches.isEmpty() && !f.branches.contains(e.branch)) ||
                   (!f.centres.isEmpty() && !f.centres.contains(centre)))
                   return;
               e.acquisition = db::centsFromValue(q.value(7));
               // at() throws when the asset's group is not in GRUPOBEM, where [] would quietly add
               // a blank name and a zero rate. The branch name below is looked up in the same way.
               const auto& group = groups.at(f.company + u'|' + e.group);
               e.groupName = group.first;
               // The asset's own rate comes first and the group's is the fallback. In the worked
               // example the asset has NULL and its group 10, so the result is 100000.
               e.rate = db::rateFromValue(q.value(8)).value_or(group.second);
               e.branchName = branches.at(f.company + u'|' + e.branch);
               // The index value is taken at acquisition, not at the period's end. A monthly index
               // is stored on the first of the month, so an asset of 15/03/2024 reads 2024-03-01,
               // while a daily one needs a value on exactly 2024-03-15; no neighbouring day is
               // tried.
               if (!f.indexCode.isEmpty()) {
                   const QDate on =
                       f.indexType == QLatin1String("2") ? QDate(e.acquired.year(), e.acquired.month(), 1) : e.acquired;
                   const auto it = index.find(on.toString(Qt::ISODate));
                   // A zero index is treated like a missing one, because moneyOf divides by it.
                   if (it != index.end() && it->second != 0)
                       e.index = it->second;
               }
               lines[e.code] = e;
           });
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA, VRDEPRECIACAO FROM MOVDEPRECIACAO"),
           [&](const QVariantList& q) {
               if (q.value(0).toString() != f.company)
                   return;
               // Depreciation of an asset that was filtered out, or is not in the books, has no
               // line to go to and is skipped.
               const auto it = lines.find(q.value(1).toString());
               if (it == lines.end())
                   return;
               const QDate on = QDate::fromString(q.value(2).toString(), Qt::ISODate);
               const qint64 amount = db::centsFromValue(q.value(3));
               // Both ends of the period are inclusive. For 01/01/2025 to 30/06/2025, an entry of
               // 31/12/2024 goes to "before", one of 30/06/2025 to "period", and one of 31/07/2025
               // to neither.
               if (on < f.from)
                   it->second.before += amount;
               else if (on <= f.to)
                   it->second.period += amount;
           });
    QList<Expected> out;
    for (const auto& [code, e] : lines)
        out.append(e);
    // Branch, then group, then code. expectedDetailReport closes a group when the value changes
    // from one line to the next, so it depends on this order, and rateAndDatesAreTheAssetsOwn
    // pairs lines with the report by position.
    std::stable_sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) {
        return std::tie(a.branch, a.group, a.code) < std::tie(b.branch, b.group, b.code);
    });
    return out;
}

// The money values of a line in the report's column order: acquisition, before, period,
// accumulated, net, then (with an index) the same five converted. An asset written off inside the
// period has no acquisition value, accumulated depreciation or net value at its end (no value).
QList<qint64> moneyOf(const Expected& e, bool withIndex)
{
    const qint64 accumulated = e.before + e.period;
    const bool gone = e.disposed.isValid();
    // Replaces the three end-of-period figures of a written-off asset with "no value". The
    // depreciation before and within the period stays, as it was really booked.
    const auto atEnd = [&](qint64 c) -> qint64 { return gone ? -999999999 : c; };
    // With 120.000,00 acquired, 10.000,00 before and 6.000,00 in the period, this gives 12000000,
    // 1000000, 600000, 1600000 and 10400000 cents.
    QList<qint64> out{atEnd(e.acquisition), e.before, e.period, atEnd(accumulated), atEnd(e.acquisition - accumulated)};
    if (withIndex) {
        // Cents go to reais, are divided by the index and come back to cents, rounded half away
        // from zero: 12000000 at index 5 gives 2400000. The test for -999999999 has to come before
        // the division, or "no value" would turn into an ordinary negative amount.
        const auto conv = [&](qint64 c) -> qint64 {
            return e.index && c != -999999999 ? std::llround(double(c) / 100.0 / *e.index * 100.0) : -999999999;
        };
        // Each converted value is its own quotient, as the report computes it.
        out << conv(atEnd(e.acquisition)) << conv(e.before) << conv(e.period) << conv(atEnd(accumulated))
            << conv(atEnd(e.acquisition - accumulated));
    }
    return out;
}

// A line as the report should hold it. The lists below fill it by position in braces, so a new or
// moved field changes the meaning of those initialisers. Group headers leave money empty, and
// compareBody checks no values on them.
struct ExpectedLine {
    report::LineKind kind;
    int level;
    QString caption;
    QString code;             // details
    QList<qint64> money;      // sums for footers; -999999999: no value
    // -1 tells compareBody not to look at the count column, which matters for the detail report,
    // where the count is part of the footer's caption instead.
    qint64 count = -1;        // summary: assets counted
    QDate disposed = QDate(); // details: the write-off inside the period, if any
};

// Adds column by column while keeping "no value" apart from zero: none plus 500 is 500, 500 plus
// none is 500, and none plus none stays none. The first list must be at least as long as the
// second.
QList<qint64> addMoney(const QList<qint64>& a, const QList<qint64>& b)
{
    QList<qint64> out = a;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == -999999999)
            continue;
        out[i] = out[i] == -999999999 ? b[i] : out[i] + b[i];
    }
    return out;
}

// The start of a footer's sums. A group whose assets were all written off in the period must end
// with no acquisition value, not with 0,00, so the sums cannot start at zero.
QList<qint64> emptySums(bool withIndex)
{
    return QList<qint64>(withIndex ? 10 : 5, -999999999);
}
// The total of a report without any asset, which shows 0,00 in its money columns;
// periodWithoutDepreciationGivesAnEmptyReport checks that on the real screen.
QList<qint64> zeroSums(bool withIndex)
{
    return QList<qint64>(withIndex ? 10 : 5, 0);
}

// An asset count as the footers show it.
QString assets(qint64 n)
{
    // The Brazilian locale groups thousands with a dot, so 1234 assets would read "1.234".
    return QStringLiteral(" (bens: %1)").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n));
}

// The detail report as the layout promises it: branch, then group, each with header and footer
// (which counts the group's assets).
QList<ExpectedLine> expectedDetailReport(const QList<Expected>& lines, bool withIndex)
{
    QList<ExpectedLine> out;
    QList<qint64> grand = lines.isEmpty() ? zeroSums(withIndex) : emptySums(withIndex);
    // The loop has no step of its own: the innermost loop advances i past each asset, and the two
    // outer ones resume where it stopped. Each round takes at least one line, so it ends.
    for (qsizetype i = 0; i < lines.size();) {
        const Expected& b = lines[i];
        out.append({report::LineKind::GroupHeader,
                    0,
                    QStringLiteral("Filial: %1 - %2").arg(b.branch, b.branchName),
                    QString(),
                    {}});
        QList<qint64> branchSums = emptySums(withIndex);
        const qsizetype branchStart = i;
        while (i < lines.size() && lines[i].branch == b.branch) {
            const Expected& g = lines[i];
            out.append({report::LineKind::GroupHeader,
                        1,
                        QStringLiteral("Grupo de bem: %1 - %2").arg(g.group, g.groupName),
                        QString(),
                        {}});
            QList<qint64> groupSums = emptySums(withIndex);
            const qsizetype groupStart = i;
            // The branch is tested again beside the group, because the last group of one branch
            // and the first of the next may have the same code and must not run together.
            while (i < lines.size() && lines[i].branch == b.branch && lines[i].group == g.group) {
                const QList<qint64> money = moneyOf(lines[i], withIndex);
                out.append({report::LineKind::Detail, 0, QString(), lines[i].code, money, -1, lines[i].disposed});
                groupSums = addMoney(groupSums, money);
                ++i;
            }
            // The innermost loop has left i one past the group's last asset, so i - groupStart is
            // the number of assets. Written-off assets count as well, although some of their
            // amounts are missing from the sums.
            out.append({report::LineKind::GroupFooter, 1,
                        QStringLiteral("Total do grupo %1 - %2").arg(g.group, g.groupName) + assets(i - groupStart),
                        QString(), groupSums});
            // Branch sums are built from the group footers and the grand total from the branch
            // footers. Since these are whole cents, this equals adding up the assets directly.
            branchSums = addMoney(branchSums, groupSums);
        }
        out.append({report::LineKind::GroupFooter, 0,
                    QStringLiteral("Total da filial %1 - %2").arg(b.branch, b.branchName) + assets(i - branchStart),
                    QString(), branchSums});
        grand = addMoney(grand, branchSums);
    }
    // Added even when there is no asset, so an empty report consists of this single line.
    out.append(
        {report::LineKind::GrandTotal, 0, QStringLiteral("Total geral") + assets(lines.size()), QString(), grand});
    return out;
}

// Takes the list by value because it reorders it: the summary joins a group's assets across
// branches, while the incoming order puts the branch first.
QList<ExpectedLine> expectedSummaryReport(QList<Expected> lines, bool withIndex)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Expected& a, const Expected& b) { return a.group < b.group; });
    QList<ExpectedLine> out;
    QList<qint64> grand = lines.isEmpty() ? zeroSums(withIndex) : emptySums(withIndex);
    qint64 all = 0;
    for (qsizetype i = 0; i < lines.size();) {
        const Expected& g = lines[i];
        QList<qint64> sums = emptySums(withIndex);
        // Counts the group's assets, including those written off in the period that add no
        // acquisition value.
        qint64 count = 0;
        for (; i < lines.size() && lines[i].group == g.group; ++i, ++count)
            sums = addMoney(sums, moneyOf(lines[i], withIndex));
        // The summary has no headers or details; each group is a single footer line of level 0
        // whose caption is the group itself.
        out.append({report::LineKind::GroupFooter, 0, QStringLiteral("%1 - %2").arg(g.group, g.groupName), QString(),
                    sums, count});
        grand = addMoney(grand, sums);
        all += count;
    }
    out.append({report::LineKind::GrandTotal, 0, QStringLiteral("Total geral"), QString(), grand, all});
    return out;
}

// In the order of the first five values of moneyOf. compareBody pairs labels and amounts by
// position, so the two must change together.
const QStringList kMoneyLabels{QStringLiteral("Valor Aquisição"), QStringLiteral("Depreciação Acumulada Anterior"),
                               QStringLiteral("Depreciação no Período"), QStringLiteral("Depreciação Acumulada"),
                               QStringLiteral("Valor Líquido Contábil")};
// The same five figures converted, again in moneyOf's order. Apart from the acquisition value, the
// wording is shorter than in the plain labels.
QStringList indexLabels(const QString& sg)
{
    return {QStringLiteral("Valor Aquisição (%1)").arg(sg), QStringLiteral("Depr. Acumulada Anterior (%1)").arg(sg),
            QStringLiteral("Depr. no Período (%1)").arg(sg), QStringLiteral("Depr. Acumulada (%1)").arg(sg),
            QStringLiteral("Valor Líquido (%1)").arg(sg)};
}

// Finds a column by its exact label, since the two reports place the same figure in different
// positions. Returns -1 when there is none, which a caller has to rule out before using it as an
// index.
int columnOf(const report::ReportBody& body, const QString& label)
{
    for (std::size_t i = 0; i < body.columns.size(); ++i)
        if (body.columns[i].label == label)
            return int(i);
    return -1;
}

// Compares the body with the expected lines; returns the first difference, empty when none.
QString compareBody(const report::ReportBody& body, const QList<ExpectedLine>& expected, const QString& sg)
{
    QStringList labels = kMoneyLabels;
    if (!sg.isEmpty())
        labels += indexLabels(sg);
    // Position m here is the column of the m-th value of moneyOf. A missing label is reported as a
    // difference at once, before any line is read.
    QList<int> moneyColumns;
    for (const QString& l : labels) {
        const int c = columnOf(body, l);
        if (c < 0)
            return QStringLiteral("no column \"%1\"").arg(l);
        moneyColumns.append(c);
    }
    const int codeColumn = columnOf(body, QStringLiteral("Código"));
    const int countColumn = columnOf(body, QStringLiteral("Qtde. de Bens"));
    const int disposalColumn = columnOf(body, QStringLiteral("Data Baixa"));
    // Checked before the loop, which then indexes both lists with the same i.
    if (body.lines.size() != std::size_t(expected.size()))
        return QStringLiteral("%1 lines, expected %2").arg(body.lines.size()).arg(expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const report::ReportLine& got = body.lines[std::size_t(i)];
        const ExpectedLine& want = expected[i];
        // Names the line in each message by the expected caption or code, so that a failure can be
        // traced to the asset or subtotal it concerns.
        const QString where = QStringLiteral("line %1 (%2 %3)").arg(i).arg(want.caption, want.code);
        if (got.kind != want.kind || got.level != want.level)
            return where + QStringLiteral(": kind %1/%2, expected %3/%4")
                               .arg(int(got.kind))
                               .arg(got.level)
                               .arg(int(want.kind))
                               .arg(want.level);
        if (want.kind != report::LineKind::Detail && got.caption != want.caption)
            return where + QStringLiteral(": caption \"%1\"").arg(got.caption);
        if (want.kind == report::LineKind::GroupHeader)
            continue;
        if (want.kind == report::LineKind::Detail && got.values.at(std::size_t(codeColumn)).toString() != want.code)
            return where + QStringLiteral(": code %1").arg(got.values.at(std::size_t(codeColumn)).toString());
        // An empty cell gives an invalid date, which equals the null date expected for an asset
        // still in the books. The check therefore also catches a date shown where there should be
        // none.
        if (want.kind == report::LineKind::Detail && disposalColumn >= 0 &&
            got.values.at(std::size_t(disposalColumn)).toDate() != want.disposed)
            return where + QStringLiteral(": written off on %1, expected %2")
                               .arg(got.values.at(std::size_t(disposalColumn)).toDate().toString(Qt::ISODate),
                                    want.disposed.toString(Qt::ISODate));
        for (qsizetype m = 0; m < want.money.size(); ++m) {
            // Goes through cents, so an empty cell matches an expected "no value" but not an
            // expected zero.
            const qint64 value = cents(got.values.at(std::size_t(moneyColumns[m])));
            if (value != want.money[m])
                return where + QStringLiteral(": %1 = %2, expected %3").arg(labels[m]).arg(value).arg(want.money[m]);
        }
        if (want.count >= 0 && got.values.at(std::size_t(countColumn)).toLongLong() != want.count)
            return where + QStringLiteral(": count %1, expected %2")
                               .arg(got.values.at(std::size_t(countColumn)).toLongLong())
                               .arg(want.count);
    }
    return QString();
}

// ---- CSV reading -------------------------------------------------------------------------------

using testenv::readCsv;
using testenv::tableOf;

} // namespace

// Lets QTest::addColumn and QFETCH carry a Filter through the data tables. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Filter)

class tst_ReportNumbers final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Points to the screen held by s. open sets it, and it must not be used once cleanup has reset
    // s.
    TfrmDeprContBem* f = nullptr;
    // Filled side by side with files, one entry per finished run, so last() of both belongs to the
    // latest report.
    QList<report::ReportBody> bodies;
    QStringList files;
    QTemporaryDir out;
    // Numbers the output files. open does not reset it, because the temporary directory is shared
    // by all tests and a repeated number would reuse an earlier file.
    int runs = 0;

    // The messages the screen has presented so far. The tests use them as the explanation when a
    // run fails and expect none after a good one.
    QStringList shown() const { return s->env.presenter->texts(); }

    // Prepares a fresh screen and has to come first in a test, before fill or a run. With demo
    // false the caller adds its own rows, as workedExample does.
    void open(bool demo)
    {
        s = std::make_unique<testenv::ScreenEnv>(demo);
        f = s->screen;
        // Gives the test environment its own copy of the KVD047 definitions. QFile::copy does not
        // overwrite, so a file of that name already in place fails the check.
        for (const QString& name : QDir(QStringLiteral(KVD_REPORTS_DIR)).entryList({QStringLiteral("KVD047*.json")}))
            QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(name),
                                QDir(s->env.reportsDir).filePath(name)));
        // The qualified name calls the base class's FormCreate directly, without going through an
        // override.
        f->report::TfrmDadosGerRel::FormCreate(f);
        bodies.clear();
        files.clear();
        f->rpddPadrao->ProgressDelay = 60000; // these runs are short: no progress dialog
        // Answers the request for a file name, so that no dialog waits for a user. Each call uses
        // up one number.
        f->rpddPadrao->AskFileName = [this](report::Output) {
            return out.filePath(QStringLiteral("saida-%1.csv").arg(++runs));
        };
        // Keeps a copy of the body for comparison with the expectation, next to the name of the
        // file written from it.
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString& file) {
            bodies.append(body);
            files.append(file);
        };
        // Starts without an index, so that the later comparison of StCDIndice with the filter's
        // code tells what this run has set.
        StCDIndice.clear();
        StTpIndice.clear();
    }

    // Sets the screen's fields as the user would have left them.
    void fill(const Filter& filter, const QString& shortName)
    {
        f->edtCdEmpresa->SetText(filter.company);
        f->DepPeriodoDe->SetText(filter.from.toString(QStringLiteral("dd/MM/yyyy")));
        f->DepPeriodoAte->SetText(filter.to.toString(QStringLiteral("dd/MM/yyyy")));
        f->DepDtAquiDe->SetText(
            filter.acquiredFrom.isValid() ? filter.acquiredFrom.toString(QStringLiteral("dd/MM/yyyy")) : QString());
        f->DepDtAquiAte->SetText(filter.acquiredTo.isValid() ? filter.acquiredTo.toString(QStringLiteral("dd/MM/yyyy"))
                                                             : QString());
        // Marks either the "all" or the "list" button of a selection and, for a list, stores the
        // keys in the encoded form the pick list uses. With no keys the list string is left as it
        // was.
        const auto selector = [](vcl::TRadioButton* todos, vcl::TRadioButton* lista, QString& list,
                                 const QStringList& keys) {
            if (keys.isEmpty()) {
                todos->SetChecked(true);
            } else {
                lista->SetChecked(true);
                list = comp::EncodeKeyList(keys);
            }
        };
        selector(f->rbtTodGrB, f->rbtLisGrB, stCdGrBem, filter.groups);
        selector(f->rbtTodBem, f->rbtLisBem, stBem, filter.assets);
        selector(f->rbtTodFil, f->rbtLisFil, stCdFilial, filter.branches);
        selector(f->rbtTodCenC, f->rbtLisCenC, stCdCentCust, filter.centres);
        // Just the short name is given, as a user would type it. Finding the index code is left to
        // the screen, and that is part of what is tested.
        f->edtSgIndice->SetText(shortName);
        StTpIndice = filter.indexType; // the type of an index kept from a lookup
    }

    // Runs the chosen report to CSV through the menu button; the body and file go to BodyReady.
    bool runCsv(const QString& title) { return testenv::runChosenReport(f, title, bodies); }

    // Compares the file with the body cell by cell. The expected cells come from CsvField itself,
    // so this proves that the right values stand in the right places; the figures are proved by
    // compareBody, and the literal format by workedExample.
    void checkCsvMatchesBody(const report::ReportBody& body, const QString& file)
    {
        bool bom = false;
        QStringList preamble;
        const QList<QStringList> rows = tableOf(readCsv(file, &bom), &preamble);
        QVERIFY(bom);
        // A file sent alone says what it is: title, company, period, the filters, the warnings.
        QCOMPARE(preamble.value(0), QStringLiteral("%1 (KVD047)").arg(body.title));
        for (const QString& text : QStringList{body.companyName, body.periodText} + body.filters + body.warnings)
            QVERIFY2(preamble.contains(text), qPrintable(text + QStringLiteral(" not in ") + preamble.join(u'|')));
        QVERIFY(body.filters.size() >= 6);
        // The heading row plus one row per line of the body.
        QCOMPARE(rows.size(), qsizetype(body.lines.size()) + 1);
        QStringList labels;
        for (const report::ReportColumn& c : body.columns)
            labels.append(c.label);
        QCOMPARE(rows.first(), labels);
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            const report::ReportLine& line = body.lines[i];
            QStringList want;
            for (std::size_t c = 0; c < body.columns.size(); ++c) {
                QString cell = QString::fromUtf8(report::CsvField(line.values[c], body.columns[c].format));
                // The reader has already removed the quoting, so it is undone here as well: the
                // outer quotes go and each doubled quote becomes one.
                if (cell.startsWith(u'"'))
                    cell = cell.mid(1, cell.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                // Headers, footers and totals put their caption in the first column when that cell
                // has no value of its own.
                if (c == 0 && line.kind != report::LineKind::Detail && line.values[c].isNull())
                    cell = line.caption;
                want.append(cell);
            }
            QCOMPARE(rows.at(qsizetype(i) + 1), want);
        }
    }

private slots:
    // Runs after each test function and each data row, also after a failure, so no screen or
    // database is carried into the next one.
    void cleanup() { s.reset(); }

    void linesSubtotalsAndTotalsMatchTheTables_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("shortName");
        Filter all;
        QTest::newRow("company 01, first half of 2025") << all << QString();
        Filter other;
        other.company = QStringLiteral("02");
        other.from = QDate(2024, 1, 1);
        other.to = QDate(2024, 12, 31);
        QTest::newRow("company 02, 2024") << other << QString();
        Filter acquired = all;
        acquired.acquiredFrom = QDate(2021, 1, 1);
        acquired.acquiredTo = QDate(2022, 12, 31);
        QTest::newRow("acquired 2021-2022") << acquired << QString();
        Filter groups = all;
        groups.groups = QStringList{QStringLiteral("MAQ"), QStringLiteral("VEIC")};
        QTest::newRow("groups MAQ, VEIC") << groups << QString();
        Filter branches = all;
        branches.branches = QStringList{QStringLiteral("0002")};
        QTest::newRow("branch 0002") << branches << QString();
        Filter centres = all;
        centres.centres = QStringList{QStringLiteral("2000"), QStringLiteral("2100")};
        QTest::newRow("cost centres 2000, 2100") << centres << QString();
        Filter assets = all;
        assets.assets = QStringList{QStringLiteral("000002"), QStringLiteral("000004"), QStringLiteral("000005"),
                                    QStringLiteral("000011"), QStringLiteral("000020")};
        QTest::newRow("five assets") << assets << QString();
        // Uses all the restrictions at once, so an asset must pass each of them, over a period
        // that crosses a new year.
        Filter combined = all;
        combined.from = QDate(2023, 7, 1);
        combined.to = QDate(2024, 6, 30);
        combined.acquiredFrom = QDate(2019, 1, 1);
        combined.acquiredTo = QDate(2023, 12, 31);
        combined.groups = QStringList{QStringLiteral("MAQ"), QStringLiteral("INFO"), QStringLiteral("EDIF")};
        combined.branches = QStringList{QStringLiteral("0001"), QStringLiteral("0003")};
        combined.centres = QStringList{QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("4000")};
        QTest::newRow("all filters") << combined << QString();
        Filter oneDay = all;
        // With from equal to to, both comparisons at the period's ends must be inclusive, or
        // depreciation dated on that day would be lost.
        oneDay.from = oneDay.to = QDate(2025, 3, 31);
        QTest::newRow("one-day period on a month end") << oneDay << QString();
        // The code and type go to the expectation, the short name to the screen. The daily index
        // is looked up on the acquisition day itself, the monthly one on the first of that month.
        Filter daily = all;
        daily.indexCode = QStringLiteral("001");
        daily.indexType = QStringLiteral("1");
        QTest::newRow("daily index USD") << daily << QStringLiteral("USD");
        Filter monthly = all;
        monthly.indexCode = QStringLiteral("002");
        monthly.indexType = QStringLiteral("2");
        QTest::newRow("monthly index IPCA") << monthly << QStringLiteral("IPCA");
    }
    void linesSubtotalsAndTotalsMatchTheTables()
    {
        QFETCH(Filter, filter);
        QFETCH(QString, shortName);
        open(true);
        fill(filter, shortName);
        // Computed from the same database the screen reads, and independent of the report's own
        // queries and sums.
        const QList<Expected> lines = expectedLines(s->env, filter);
        QVERIFY2(!lines.isEmpty(), "the scenario selects no asset at all");
        // A selecting filter leaves out some of the assets of the company and period.
        Filter unfiltered;
        unfiltered.company = filter.company;
        unfiltered.from = filter.from;
        unfiltered.to = filter.to;
        const bool selecting = filter.acquiredFrom.isValid() || !filter.groups.isEmpty() || !filter.assets.isEmpty() ||
                               !filter.branches.isEmpty() || !filter.centres.isEmpty();
        // Strictly fewer: a filter that removed nothing would let the comparison succeed even if
        // the report ignored it.
        if (selecting)
            QVERIFY(lines.size() < expectedLines(s->env, unfiltered).size());
        QVERIFY2(runCsv(kBem), qPrintable(shown().join(QLatin1Char('\n'))));
        QVERIFY(shown().isEmpty());
        // The index the screen loaded is the one the expectation used.
        QCOMPARE(StCDIndice, filter.indexCode);
        const bool withIndex = !shortName.isEmpty();
        // A copy, not a reference: the second run appends to bodies and may move its elements, and
        // the detail report is still needed for the comparison at the end.
        const report::ReportBody detail = bodies.last();
        QCOMPARE(compareBody(detail, expectedDetailReport(lines, withIndex), shortName), QString());
        QCOMPARE(detail.code, QStringLiteral("KVD047"));
        QCOMPARE(detail.title, kBem);
        QCOMPARE(detail.periodText, QStringLiteral("Período: %1 a %2")
                                        .arg(filter.from.toString(QStringLiteral("dd/MM/yyyy")),
                                             filter.to.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(detail.companyName, filter.company == QLatin1String("01")
                                         ? QStringLiteral("01 - Metalúrgica Serra Azul Ind. e Com. Ltda.")
                                         : QStringLiteral("02 - Comercial Atlântico Distribuidora S.A."));
        // Ten columns without an index: code, name, two dates, rate and five amounts. An index
        // adds the five converted amounts.
        QCOMPARE(detail.columns.size(), std::size_t(withIndex ? 15 : 10));
        checkCsvMatchesBody(detail, files.last());

        // The screen is not filled again, so both reports run on the same fields and the same
        // expected lines serve for both.
        QVERIFY2(runCsv(kGrupo), qPrintable(shown().join(QLatin1Char('\n'))));
        const report::ReportBody summary = bodies.last();
        QCOMPARE(compareBody(summary, expectedSummaryReport(lines, withIndex), shortName), QString());
        checkCsvMatchesBody(summary, files.last());
        // The summary's figures are the detail report's grand total.
        const report::ReportLine& detailTotal = detail.lines.back();
        const report::ReportLine& summaryTotal = summary.lines.back();
        // The columns are looked up separately in each body, because a label may stand at another
        // position in the summary.
        for (const QString& label : kMoneyLabels)
            QCOMPARE(cents(summaryTotal.values[std::size_t(columnOf(summary, label))]),
                     cents(detailTotal.values[std::size_t(columnOf(detail, label))]));
    }

    void rateAndDatesAreTheAssetsOwn()
    {
        open(true);
        Filter filter;
        filter.from = QDate(2026, 1, 1); // the fixed cases with their own rates are bought in 2026
        filter.to = QDate(2026, 11, 30);
        fill(filter, QString());
        QVERIFY(runCsv(kBem));
        const report::ReportBody& body = bodies.last();
        const QList<Expected> lines = expectedLines(s->env, filter);
        const int code = columnOf(body, QStringLiteral("Código"));
        const int name = columnOf(body, QStringLiteral("Descrição do Bem"));
        const int date = columnOf(body, QStringLiteral("Data Aquisição"));
        const int rate = columnOf(body, QStringLiteral("Taxa Anual (%)"));
        // Walks the expected assets in step with the detail lines; headers and footers do not move
        // it. The check after the loop makes sure that none was left over.
        qsizetype next = 0;
        for (const report::ReportLine& line : body.lines) {
            if (line.kind != report::LineKind::Detail)
                continue;
            const Expected& e = lines.at(next++);
            QCOMPARE(line.values[std::size_t(code)].toString(), e.code);
            QCOMPARE(line.values[std::size_t(name)].toString(), e.name);
            QCOMPARE(line.values[std::size_t(date)].toDate(), e.acquired);
            // The cell holds the percentage as a number, so 6.6667 becomes 66667. Rounding is
            // needed because the product of doubles may fall just short of the whole number.
            QCOMPARE(std::llround(line.values[std::size_t(rate)].toDouble() * 10000.0), e.rate);
        }
        QCOMPARE(next, lines.size());
        // The machine with its own 15 % rate and the installation with 6.6667 % keep them.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const Expected& e) { return e.rate == 150000; }));
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const Expected& e) { return e.rate == 66667; }));
    }

    void workedExample_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("converted"); // acquisition, before, period, accumulated, net
        // With no converted values the expected line is just the ten plain columns. The other rows
        // divide those amounts by the index: 120.000,00 by 5 is 24.000,00 and by 200 is 600,00;
        // the net 104.000,00 gives 20.800,00 and 520,00.
        QTest::newRow("no index") << QString() << QString() << QStringList();
        // USD on 15/03/2024: 5,00.
        QTest::newRow("daily index") << QStringLiteral("USD") << QStringLiteral("1")
                                     << QStringList{"24.000,00", "2.000,00", "1.200,00", "3.200,00", "20.800,00"};
        // IPCA of March 2024: 200.
        QTest::newRow("monthly index") << QStringLiteral("IPCA") << QStringLiteral("2")
                                       << QStringList{"600,00", "50,00", "30,00", "80,00", "520,00"};
    }
    // Checks one asset against figures worked out by hand, without using expectedLines, so an
    // error shared by the report and the expectation would still show here.
    void workedExample()
    {
        QFETCH(QString, shortName);
        QFETCH(QString, type);
        QFETCH(QStringList, converted);
        open(false);
        // The index values of 14/03 and of February are there to be passed over: taking 4.00
        // instead of 5.00 would give 30.000,00 instead of 24.000,00. The asset's own rate is NULL,
        // so the 10 in the report must come from its group.
        QStringList fixture{
            "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Exemplo Indústria Ltda.')",
            "INSERT INTO FILIAL (CDEMPRESA, CDFILIAL, NMFILIAL) VALUES ('01', '0001', 'Matriz')",
            "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL) VALUES ('01', 'MAQ', "
            "'Máquinas e equipamentos', 10)",
            "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('2000', 'Produção')",
            "INSERT INTO BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDFILIAL, CDCENTCUST, "
            "DTAQUISICAO, VRAQUISICAO, VRRESIDUAL, PCDEPRECANUAL) VALUES ('01', '000001', 'Torno CNC', 'MAQ', "
            "'0001', '2000', '2024-03-15', 120000.00, 0, NULL)",
            "INSERT INTO INDICE (CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE) VALUES ('001', '1', '2', "
            "'USD', 'Dólar')",
            "INSERT INTO INDICE (CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE) VALUES ('002', '2', '2', "
            "'IPCA', 'IPCA mensal')",
            "INSERT INTO MOVINDICE VALUES ('1', '2', '001', '2024-03-14', 4.00)",
            "INSERT INTO MOVINDICE VALUES ('1', '2', '001', '2024-03-15', 5.00)",
            "INSERT INTO MOVINDICE VALUES ('2', '2', '002', '2024-02-01', 199.00)",
            "INSERT INTO MOVINDICE VALUES ('2', '2', '002', '2024-03-01', 200.00)",
        };
        // R$ 1.000,00 a month from March 2024 (the month of acquisition) through December 2025.
        for (QDate month(2024, 3, 1); month <= QDate(2025, 12, 1); month = month.addMonths(1))
            fixture.append(QStringLiteral("INSERT INTO MOVDEPRECIACAO VALUES ('01', '000001', '%1', 1000.00)")
                               .arg(QDate(month.year(), month.month(), month.daysInMonth()).toString(Qt::ISODate)));
        // By now there are 22 monthly entries, dated on month ends. Ten fall before 2025
        // (10.000,00), six in the period (6.000,00), and the six from July to December 2025 must
        // not be counted.
        s->env.exec(fixture);

        Filter filter;
        filter.indexType = type;
        fill(filter, shortName);
        QVERIFY2(runCsv(kBem), qPrintable(shown().join(QLatin1Char('\n'))));
        const report::ReportBody& body = bodies.last();
        QCOMPARE(body.companyName, QStringLiteral("01 - Exemplo Indústria Ltda."));
        QCOMPARE(body.lines.size(), std::size_t(6)); // two headers, the asset, two footers, the total
        const report::ReportLine& asset = body.lines[2];
        QCOMPARE(asset.kind, report::LineKind::Detail);
        QStringList shownValues;
        for (std::size_t c = 0; c < body.columns.size(); ++c)
            shownValues.append(report::FormatValue(asset.values[c], body.columns[c].format));
        // The empty fourth value is the write-off date of an asset still in the books.
        const QStringList plain{"000001", "Torno CNC", "15/03/2024", "",          "120.000,00",
                                "10,00",  "10.000,00", "6.000,00",   "16.000,00", "104.000,00"};
        QCOMPARE(shownValues, plain + converted);
        // Choosing an index adds the converted columns from position 10 on and one header line
        // naming the index; without one there is no header line at all.
        if (!shortName.isEmpty()) {
            QCOMPARE(body.columns[10].label, QStringLiteral("Valor Aquisição (%1)").arg(shortName));
            QCOMPARE(body.headerLines.size(), qsizetype(1));
            QVERIFY2(body.headerLines.first().contains(QStringLiteral("(%1)").arg(shortName)),
                     qPrintable(body.headerLines.first()));
        } else {
            QVERIFY(body.headerLines.isEmpty());
        }
        // Every footer and the grand total repeat the one line.
        for (std::size_t i = 3; i < 6; ++i)
            for (std::size_t c = 4; c < body.columns.size(); ++c)
                if (c != 5)
                    QCOMPARE(report::FormatValue(body.lines[i].values[c], body.columns[c].format),
                             (plain + converted).at(qsizetype(c)));
        QCOMPARE(body.lines[5].caption, QStringLiteral("Total geral (bens: 1)"));

        // The CSV line of the asset, as a spreadsheet set to Brazilian Portuguese reads it.
        QFile csv(files.last());
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Splitting at the line feed leaves the carriage return at the end of each piece. The
        // blank line after the preamble is therefore a lone "\r", and the expected rows end with
        // one.
        QList<QByteArray> rows = csv.readAll().split('\n');
        rows = rows.mid(rows.indexOf(QByteArray("\r")) + 1); // after the preamble
        QCOMPARE(rows.size(), 8);                            // heading, six lines, the empty piece after the last CRLF
        // Text is quoted, while dates and numbers are not. Numbers have a decimal comma but no
        // thousands dot, and the rate loses its trailing zeros: 10 in the file, 10,00 on the page.
        QByteArray expected = "\"000001\";\"Torno CNC\";15/03/2024;;120000,00;10;10000,00;6000,00;16000,00;104000,00";
        if (type == QLatin1String("1"))
            expected += ";24000,00;2000,00;1200,00;3200,00;20800,00";
        else if (type == QLatin1String("2"))
            expected += ";600,00;50,00;30,00;80,00;520,00";
        // Row 0 is the heading, 1 the branch header, 2 the group header and 3 the asset.
        QCOMPARE(rows.at(3), expected + "\r");
        // The caption fills the first of ten columns, which leaves nine separators, plus one for
        // each converted column.
        QCOMPARE(rows.at(1), QByteArray("\"Filial: 0001 - Matriz\";;;;;;;;;") +
                                 QByteArray(withSemicolons(converted.size())) + "\r");
    }

    void periodWithoutDepreciationGivesAnEmptyReport()
    {
        open(true);
        // The demo data must have no asset in the books in 2010. Both reports then shrink to the
        // grand total, still with the company and period stated.
        Filter filter;
        filter.from = QDate(2010, 1, 1);
        filter.to = QDate(2010, 12, 31);
        fill(filter, QString());
        for (const QString& title : {kBem, kGrupo}) {
            QVERIFY2(runCsv(title), qPrintable(shown().join(QLatin1Char('\n'))));
            const report::ReportBody& body = bodies.last();
            QCOMPARE(body.companyName, QStringLiteral("01 - Metalúrgica Serra Azul Ind. e Com. Ltda."));
            QCOMPARE(body.periodText, QStringLiteral("Período: 01/01/2010 a 31/12/2010"));
            QCOMPARE(body.lines.size(), std::size_t(1));
            QCOMPARE(body.lines[0].kind, report::LineKind::GrandTotal);
            for (const QString& label : kMoneyLabels)
                QCOMPARE(report::FormatValue(body.lines[0].values[std::size_t(columnOf(body, label))],
                                             report::ColumnFormat::Money),
                         QStringLiteral("0,00"));
            bool bom = false;
            // The heading and the total line.
            QCOMPARE(tableOf(readCsv(files.last(), &bom)).size(), 2);
        }
        QVERIFY(shown().isEmpty());
    }

    // The pages and the file say which filters made the report: "Todos", or the keys picked.
    void filtersAreStatedOnThePages_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QStringList>("expected");
        const QString all = QStringLiteral("Todos");
        // A default Filter restricts nothing, so this row fixes the wording for each unrestricted
        // entry and the order of the six.
        QTest::newRow("every record") << Filter() << QString()
                                      << QStringList{"Aquisição: Todas",    "Índice: Nenhum", "Filial: Todos",
                                                     "Grupo de bem: Todos", "Bem: Todos",     "Centro de custo: Todos"};
        Filter one;
        one.groups = QStringList{QStringLiteral("MAQ")};
        one.acquiredFrom = QDate(2021, 1, 1);
        one.acquiredTo = QDate(2022, 12, 31);
        QTest::newRow("a list of one, an acquisition range") << one << QString()
                                                             << QStringList{"Aquisição: 01/01/2021 a 31/12/2022",
                                                                            "Índice: Nenhum",
                                                                            "Filial: Todos",
                                                                            "Grupo de bem: MAQ",
                                                                            "Bem: Todos",
                                                                            "Centro de custo: Todos"};
        Filter many;
        // Eight keys, of which the first five are written out and the rest counted: "e mais 3".
        many.assets = QStringList{"000002", "000004", "000005", "000011", "000020", "000021", "000030", "000031"};
        many.branches = QStringList{QStringLiteral("0001"), QStringLiteral("0002")};
        many.indexCode = QStringLiteral("001");
        many.indexType = QStringLiteral("1");
        QTest::newRow("a long list, an index") << many << QStringLiteral("USD")
                                               << QStringList{"Aquisição: Todas",
                                                              "Índice: USD - Dólar comercial - venda",
                                                              "Filial: 0001, 0002",
                                                              "Grupo de bem: Todos",
                                                              "Bem: 000002, 000004, 000005, 000011, 000020 e mais 3",
                                                              "Centro de custo: Todos"};
    }
    void filtersAreStatedOnThePages()
    {
        QFETCH(Filter, filter);
        QFETCH(QString, shortName);
        QFETCH(QStringList, expected);
        open(true);
        fill(filter, shortName);
        for (const QString& title : {kBem, kGrupo}) {
            QVERIFY2(runCsv(title), qPrintable(shown().join(QLatin1Char('\n'))));
            const report::ReportBody& body = bodies.last();
            // Compares the whole list, so the order of the entries and the absence of further ones
            // are checked as well.
            QCOMPARE(body.filters, expected);
            // Every page's header states them, in one line.
            const report::PageLayout layout(body);
            for (int p = 0; p < layout.PageCount(); ++p) {
                QStringList header;
                for (const report::PageText& t : layout.Page(p).texts)
                    if (t.role == report::TextRole::PageHeader)
                        header.append(t.text);
                // The six entries form one text joined by " · ". Looking for the whole text also
                // proves that it was neither split nor shortened in the layout.
                QVERIFY2(header.contains(expected.join(QStringLiteral(" · "))), qPrintable(header.join(u'|')));
            }
            bool bom = false;
            QStringList preamble;
            tableOf(readCsv(files.last(), &bom), &preamble);
            for (const QString& text : expected)
                QVERIFY2(preamble.contains(text), qPrintable(text));
        }
    }

    // A period that goes beyond the company's calculated depreciation is said on the first page,
    // in the file and in the status bar before the pages appear; the footer names the real date.
    void depreciationCalculatedShortOfThePeriodIsSaid_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("warning"); // empty: none
        QTest::addColumn<QString>("through"); // as the footer names it
        // These rows rely on the demo data, where depreciation reaches 31/10/2026 in company 02
        // and 30/11/2026 in company 01. The warning compares that date with the period's end.
        QTest::newRow("company 02 a month behind")
            << "02" << QDate(2026, 11, 1) << QDate(2026, 11, 30)
            << "Depreciação calculada até 31/10/2026: o período vai até 30/11/2026"
            << "31/10/2026";
        // The period ends exactly on the last calculated day, which is not yet a reason to warn.
        QTest::newRow("company 02 within its calculation")
            << "02" << QDate(2026, 10, 1) << QDate(2026, 10, 31) << QString() << "31/10/2026";
        QTest::newRow("company 01 up to date")
            << "01" << QDate(2026, 11, 1) << QDate(2026, 11, 30) << QString() << "30/11/2026";
        // Here even the start lies beyond the calculated depreciation. The report still runs, with
        // the warning.
        QTest::newRow("company 01, a period past its calculation")
            << "01" << QDate(2026, 12, 1) << QDate(2027, 1, 31)
            << "Depreciação calculada até 30/11/2026: o período vai até 31/01/2027"
            << "30/11/2026";
    }
    void depreciationCalculatedShortOfThePeriodIsSaid()
    {
        QFETCH(QString, company);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, warning);
        QFETCH(QString, through);
        open(true);
        Filter filter;
        filter.company = company;
        filter.from = from;
        filter.to = to;
        fill(filter, QString());
        const QStringList warnings = warning.isEmpty() ? QStringList() : QStringList{warning};
        for (const QString& title : {kBem, kGrupo}) {
            // Empties the presenter before each report, so the statuses compared below belong to
            // this run alone.
            s->env.presenter->clear();
            QVERIFY2(runCsv(title), qPrintable(shown().join(QLatin1Char('\n'))));
            const report::ReportBody& body = bodies.last();
            QCOMPARE(body.warnings, warnings);
            QCOMPARE(s->env.presenter->statuses, warnings); // told, but nothing to answer
            QVERIFY(shown().isEmpty());
            // The date is named whether or not there is a warning. Just the beginning is compared,
            // since more text may follow.
            QVERIFY2(body.footerText.startsWith(
                         QStringLiteral("Depreciação contábil pelos lançamentos mensais de depreciação até %1.")
                             .arg(through)),
                     qPrintable(body.footerText));
            const report::PageLayout layout(body);
            for (int p = 0; p < layout.PageCount(); ++p) {
                bool onPage = false;
                for (const report::PageText& t : layout.Page(p).texts)
                    onPage = onPage || (t.role == report::TextRole::PageHeader && t.text == warning);
                // The warning stands on the first page and must not be repeated on the later ones.
                QCOMPARE(onPage, p == 0 && !warning.isEmpty());
            }
            bool bom = false;
            QStringList preamble;
            tableOf(readCsv(files.last(), &bom), &preamble);
            if (!warning.isEmpty())
                QVERIFY(preamble.contains(warning));
        }
    }

    // Read back from the PDF with an independent reader: every value of the report (the CSV's
    // figures), whole, on its page, with an index, a long asset name and the largest amounts.
    void pdfHoldsEveryValueWhole()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // A missing reader fails the test instead of skipping it, so a machine without the tool
        // cannot pass unnoticed.
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed");
        open(true);
        // Done before the screen is filled and run, so that the report reads the changed rows: a
        // name long enough to strain its column, and two assets whose amounts add up to more than
        // either one's thirteen whole digits.
        s->env.exec({QStringLiteral("UPDATE BEMATIVO SET NMBEMATIVO = 'Retroescavadeira articulada com implementos "
                                    "série', VRAQUISICAO = 9999999999999.99 WHERE CDEMPRESA = '01' AND "
                                    "CDPATRIBEMATIVO = '000003'"),
                     QStringLiteral("UPDATE BEMATIVO SET VRAQUISICAO = 9999999999999.98 WHERE CDEMPRESA = '01' AND "
                                    "CDPATRIBEMATIVO = '000011'")});
        Filter filter;
        filter.indexCode = QStringLiteral("001");
        filter.indexType = QStringLiteral("1");
        fill(filter, QStringLiteral("USD"));
        for (const QString& title : {kBem, kGrupo}) {
            QVERIFY2(runCsv(title), qPrintable(shown().join(QLatin1Char('\n'))));
            const report::ReportBody& body = bodies.last();
            checkCsvMatchesBody(body, files.last());
            // runs has just been raised by runCsv, so each report gets its own PDF name.
            const QString pdf = out.filePath(QStringLiteral("leitura-%1.pdf").arg(runs));
            QString error;
            QVERIFY2(report::WritePdf(body, pdf, &error), qPrintable(error));
            // Laid out from the same body as the PDF, to know which lines belong on which page.
            // The test counts on both dividing the report into pages alike.
            const report::PageLayout layout(body);
            int values = 0;
            bool longName = false;
            for (int p = 0; p < layout.PageCount(); ++p) {
                QProcess reader;
                // Reads one page at a time, numbered from 1 in the tool and from 0 in the layout.
                // -raw keeps the order of the page content, and the final "-" sends the text to
                // standard output.
                reader.start(pdftotext, {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                         QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                         QString::number(p + 1), pdf, QStringLiteral("-")});
                QVERIFY(reader.waitForFinished(30000));
                QCOMPARE(reader.exitCode(), 0);
                // Line breaks and runs of spaces become single spaces, so a value wrapped in its
                // cell still reads as one. The added outer spaces let the first and last words be
                // found as well.
                const QString text =
                    QStringLiteral(" %1 ").arg(QString::fromUtf8(reader.readAllStandardOutput()).simplified());
                // The spaces around the value demand a whole match: "6.000,00" is not found inside
                // "16.000,00", and a clipped number is not found at all.
                const auto holds = [&](const QString& shown) {
                    return text.contains(QStringLiteral(" %1 ").arg(shown.simplified()));
                };
                const report::LineRange range = layout.LinesOf(p);
                for (std::size_t i = range.first; i < range.end; ++i) {
                    const report::ReportLine& line = body.lines[i];
                    if (line.kind != report::LineKind::Detail)
                        QVERIFY2(holds(line.caption), qPrintable(line.caption));
                    for (std::size_t c = 0; c < body.columns.size(); ++c) {
                        // A cell without a value prints nothing that could be looked for.
                        if (line.values[c].isNull())
                            continue;
                        const QString shown = report::FormatValue(line.values[c], body.columns[c].format);
                        QVERIFY2(holds(shown), qPrintable(QStringLiteral("page %1, line %2, %3: \"%4\" not in: %5")
                                                              .arg(p + 1)
                                                              .arg(i)
                                                              .arg(body.columns[c].label, shown, text.left(600))));
                        ++values;
                        longName = longName || shown.startsWith(QStringLiteral("Retroescavadeira"));
                    }
                }
            }
            // Guards against a loop that looked at next to nothing: on average at least five
            // values per line must have been found.
            QVERIFY2(values >= int(body.lines.size()) * 5, qPrintable(QString::number(values)));
            // The long asset name belongs in the report by asset and has no place in the summary
            // by group.
            QCOMPARE(longName, title == kBem);
            // The largest amount: two of the greatest the column holds, summed to a total past it.
            const report::ReportLine& total = body.lines.back();
            const int acquisition = columnOf(body, QStringLiteral("Valor Aquisição"));
            // The two changed assets alone make 999999999999999 + 999999999999998 =
            // 1999999999999997 cents. The total must be greater, as the other assets add to it.
            QVERIFY(total.values[std::size_t(acquisition)].toLongLong() > 1999999999999997LL);
        }
    }

private:
    // Supplies the separators for the empty converted cells of a header row; a count of 0 gives an
    // empty text.
    static QByteArray withSemicolons(qsizetype count) { return QByteArray(count, ';'); }
};

// The moc output is included below because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QTEST_MAIN(tst_ReportNumbers)
#include "tst_reportnumbers.moc"
