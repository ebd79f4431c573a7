// The disposals in the KVD047 reports, run from the real screen with the real definitions: the
// fixed-asset roll-forward ("Movimentação do Imobilizado") and the gains and losses on disposal
// ("Resultado na Baixa de Bens") against an independent computation from the same tables, row by
// row and total by total, under each filter and with an index; each row's reconciliation; their
// agreement with the by-asset report of the same filters; a worked example written out by hand;
// the CSV and PDF files of the same runs, and the bodies preview and print draw.
#include "db/money.h"
#include "host/comp/picklist.h"
#include "host/report/csv.h"
#include "host/report/designer.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/statement.h"
#include "host/report/layout.h"
#include "tests/support/csvfile.h"
#include "tests/support/screenenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// The three titles choose a report in the combo and are then compared with the title of the body
// that comes back, so a failed run, whose body has no title, is noticed.
const QString kBem = QStringLiteral("Depreciação Contábil por Bem");
const QString kMovimentacao = QStringLiteral("Movimentação do Imobilizado");
const QString kBaixas = QStringLiteral("Resultado na Baixa de Bens");
// In cents, like the values it stands among. It marks a null so that "nothing" and 0 stay
// different in comparisons; no real sum in the tests may equal it.
constexpr qint64 kNone = -999999999; // a value the line does not have

// The roll-forward's ten money columns, in order.
const QStringList kRollLabels{
    QStringLiteral("Custo Inicial"),
    QStringLiteral("Adições"),
    QStringLiteral("Baixas"),
    QStringLiteral("Custo Final"),
    QStringLiteral("Depreciação Acumulada Inicial"),
    QStringLiteral("Depreciação do Período"),
    QStringLiteral("Depreciação Baixada"),
    QStringLiteral("Depreciação Acumulada Final"),
    QStringLiteral("Valor Líquido Inicial"),
    QStringLiteral("Valor Líquido Final"),
};
// In the order of the five amounts that the test computes for each disposal; the two lists are
// read by the same index.
const QStringList kGainLabels{QStringLiteral("Valor Aquisição"), QStringLiteral("Depreciação Acumulada na Baixa"),
                              QStringLiteral("Valor Contábil na Baixa"), QStringLiteral("Valor Recebido"),
                              QStringLiteral("Ganho ou Perda")};

// One scenario, used on both sides: fill() types it into the screen and expectedAssets() applies
// it to the tables. The defaults are company 01 and the first half of 2025.
struct Filter {
    QString company = QStringLiteral("01");
    QDate from{2025, 1, 1};
    QDate to{2025, 6, 30};
    // Set as a pair: the code tests only acquiredFrom for validity and then uses both.
    QDate acquiredFrom, acquiredTo;                // both null: any
    QStringList groups, assets, branches, centres; // empty: all
    // Used by the independent computation alone. fill() does not pass it to the screen, so a test
    // can check that the run arrived at the same code from the short name.
    QString indexCode;                             // empty: no index
    QString indexType;                             // "1" daily, "2" monthly
    QString shortName;                             // the index's, as typed on the screen

    // Tells whether the scenario narrows the assets beyond company and period. An index does not
    // count, since it converts values and drops no asset.
    bool selects() const
    {
        return acquiredFrom.isValid() || !groups.isEmpty() || !assets.isEmpty() || !branches.isEmpty() ||
               !centres.isEmpty();
    }
};

// ---- The independent computation ---------------------------------------------------------------

// One asset of the report's scope, with what the period did to it.
struct Asset {
    // Amounts are in cents. "before" and "period" are the depreciation dated before the first day
    // and inside the period, and "received" is the sale price of a disposal.
    QString branch, branchName, group, groupName, code, name, reason;
    QDate acquired, disposed; // disposed: inside the period, or null
    qint64 cost = 0, before = 0, period = 0, received = 0;
    // Empty without an index in the scenario, and also when the asset's date has no index value or
    // a zero one.
    std::optional<double> index;

    // The roll-forward's ten figures for this asset, in the report's order.
    QList<qint64> roll() const
    {
        // An asset bought on the first day itself counts as an addition, not as part of the
        // opening cost.
        const bool old = acquired < fromDay;
        const bool gone = disposed.isValid();
        // An asset enters through exactly one of start and additions, so one bought and lost
        // inside the period shows its cost as both addition and disposal and ends at 0.
        const qint64 start = old ? cost : 0, additions = old ? 0 : cost, out = gone ? cost : 0;
        const qint64 endCost = start + additions - out;
        // A disposal takes out the depreciation of the period too, not only what had been
        // accumulated before it.
        const qint64 deprOut = gone ? before + period : 0, deprEnd = before + period - deprOut;
        // The order must stay that of kRollLabels, because the comparison pairs them by position.
        return {start, additions, out, endCost, before, period, deprOut, deprEnd, start - before, endCost - deprEnd};
    }
    // Each converted by the asset's own index value, rounded half away from zero, as the reports do.
    QList<qint64> converted(const QList<qint64>& values) const
    {
        QList<qint64> out;
        // Each figure is rounded by itself, so the converted ones need not add up. At an index of
        // 3, a cost of 1,00 gives 33 cents, depreciation of 0,50 gives 17, and the net 0,50 also
        // gives 17, while 33 - 17 is 16.
        for (const qint64 v : values)
            out.append(index ? std::llround(double(v) / 100.0 / *index * 100.0) : kNone);
        return out;
    }
    // The first day of the scenario's period, kept with the asset because roll() needs it to tell
    // an old asset from an addition.
    QDate fromDay;
};

// Reads the tables with plain SELECTs and applies the reports' rules in C++.
QList<Asset> expectedAssets(const testenv::Env& env, const Filter& f)
{
    // Feeds the rows to a lambda one by one, so a return inside the lambda skips that row only.
    const auto select = [&](const QString& sql, const auto& each) {
        for (const QVariantList& row : env.select(sql))
            each(row);
    };
    std::map<QString, QString> groups, branches, reasons;
    select(QStringLiteral("SELECT CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM FROM GRUPOBEM"), [&](const QVariantList& q) {
        if (q.value(0).toString() == f.company)
            groups[q.value(1).toString()] = q.value(2).toString();
    });
    select(QStringLiteral("SELECT CDEMPRESA, CDFILIAL, NMFILIAL FROM FILIAL"), [&](const QVariantList& q) {
        if (q.value(0).toString() == f.company)
            branches[q.value(1).toString()] = q.value(2).toString();
    });
    select(QStringLiteral("SELECT CDMOTIVOBAIXA, NMMOTIVOBAIXA FROM MOTIVOBAIXA"),
           [&](const QVariantList& q) { reasons[q.value(0).toString()] = q.value(1).toString(); });
    struct Disposal {
        QDate date;
        QString reason;
        qint64 received = 0;
    };
    // Keyed by asset code, so an asset has one disposal here; a second row for the same code would
    // replace the first.
    std::map<QString, Disposal> disposals;
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DTBAIXA, CDMOTIVOBAIXA, VRVENDA FROM BAIXABEM"),
           [&](const QVariantList& q) {
               if (q.value(0).toString() == f.company)
                   disposals[q.value(1).toString()] = {QDate::fromString(q.value(2).toString(), Qt::ISODate),
                                                       q.value(3).toString(), db::centsFromValue(q.value(4))};
           });
    // Keyed by the date as text; the lookup further down formats its date the same way.
    std::map<QString, double> index; // ISO date -> value
    if (!f.indexCode.isEmpty())
        select(QStringLiteral("SELECT CDINDICE, DTREFIND, VRINDICE FROM MOVINDICE"), [&](const QVariantList& q) {
            if (q.value(0).toString() == f.indexCode)
                index[q.value(1).toString()] = q.value(2).toDouble();
        });
    // Being ordered by code, the map also fixes the order of the returned list. The other sort
    // orders are applied where they are needed.
    std::map<QString, Asset> assets; // by code
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDFILIAL, CDCENTCUST, "
                          "DTAQUISICAO, VRAQUISICAO FROM BEMATIVO"),
           [&](const QVariantList& q) {
               if (q.value(0).toString() != f.company)
                   return;
               Asset a;
               a.fromDay = f.from;
               a.code = q.value(1).toString();
               a.name = q.value(2).toString();
               a.group = q.value(3).toString();
               a.branch = q.value(4).toString();
               const QString centre = q.value(5).toString();
               a.acquired = QDate::fromString(q.value(6).toString(), Qt::ISODate);
               // An asset bought after the period's last day is not in the books yet; one bought
               // on that day is.
               if (a.acquired > f.to)
                   return;
               // Both ends of the acquisition range are included.
               if (f.acquiredFrom.isValid() && (a.acquired < f.acquiredFrom || a.acquired > f.acquiredTo))
                   return;
               // An empty list lets everything through, and the lists combine with "and": an asset
               // must pass each one that is filled.
               if ((!f.groups.isEmpty() && !f.groups.contains(a.group)) ||
                   (!f.assets.isEmpty() && !f.assets.contains(a.code)) ||
                   (!f.branches.isEmpty() && !f.branches.contains(a.branch)) ||
                   (!f.centres.isEmpty() && !f.centres.contains(centre)))
                   return;
               // Three cases: written off before the first day, the asset is dropped; inside the
               // period, both ends included, the disposal is recorded; later, nothing is recorded
               // and the asset counts as still held.
               if (const auto d = disposals.find(a.code); d != disposals.end()) {
                   if (d->second.date < f.from)
                       return; // out of the books before the period
                   if (d->second.date <= f.to) {
                       a.disposed = d->second.date;
                       // at() throws for a code missing from its table, so broken reference data
                       // stops the test and does not turn into an empty name. The group and branch
                       // names below work the same way.
                       a.reason = reasons.at(d->second.reason);
                       a.received = d->second.received;
                   }
               }
               a.cost = db::centsFromValue(q.value(7));
               a.groupName = groups.at(a.group);
               a.branchName = branches.at(a.branch);
               if (!f.indexCode.isEmpty()) {
                   // A monthly index has its value on the first of the month, a daily one on the
                   // day itself: an asset bought on 15/03/2024 looks up 2024-03-01 for type "2"
                   // and 2024-03-15 otherwise.
                   const QDate on =
                       f.indexType == QLatin1String("2") ? QDate(a.acquired.year(), a.acquired.month(), 1) : a.acquired;
                   const auto it = index.find(on.toString(Qt::ISODate));
                   // A zero counts as no value, because converted() divides by it.
                   if (it != index.end() && it->second != 0)
                       a.index = it->second;
               }
               assets[a.code] = a;
           });
    // Has to follow the asset query: an entry whose asset is not in the map is passed over, which
    // applies the filters to the depreciation as well.
    select(QStringLiteral("SELECT CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA, VRDEPRECIACAO FROM MOVDEPRECIACAO"),
           [&](const QVariantList& q) {
               if (q.value(0).toString() != f.company)
                   return;
               const auto it = assets.find(q.value(1).toString());
               if (it == assets.end())
                   return;
               const QDate on = QDate::fromString(q.value(2).toString(), Qt::ISODate);
               const qint64 amount = db::centsFromValue(q.value(3));
               // Entries go by their own date: before the first day to "before", up to and
               // including the last day to "period", and later ones to neither.
               if (on < f.from)
                   it->second.before += amount;
               else if (on <= f.to)
                   it->second.period += amount;
           });
    QList<Asset> out;
    for (const auto& [code, a] : assets)
        out.append(a);
    return out;
}

// One expected line of the roll-forward. Headers leave the money list empty and are compared by
// kind, level and caption only.
struct Row {
    report::LineKind kind;
    int level = 0;
    QString caption;
    QList<qint64> money;
    qint64 count = 0;
};

// Adds column by column and treats kNone as missing: kNone and 500 give 500, and two missing
// values stay missing, not 0. An empty first list stands for a sum not yet begun.
QList<qint64> add(QList<qint64> a, const QList<qint64>& b)
{
    if (a.isEmpty())
        return b;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == kNone)
            continue;
        a[i] = a[i] == kNone ? b[i] : a[i] + b[i];
    }
    return a;
}

// The roll-forward as its layout promises it: a section of values in reais, then, with an index,
// the same in the index's units; in each, per branch a header, a row per asset group with the
// group's sums and the branch's subtotal; the section's total.
QList<Row> expectedRollForward(QList<Asset> assets, const QString& shortName)
{
    // The loops below find a branch or group as a run of neighbours, so equal keys must lie
    // together. With another order, a branch would come out in several pieces.
    std::stable_sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) {
        return std::tie(a.branch, a.group, a.code) < std::tie(b.branch, b.group, b.code);
    });
    QList<Row> out;
    const QStringList sections =
        shortName.isEmpty() ? QStringList{QStringLiteral("R$")} : QStringList{QStringLiteral("R$"), shortName};
    for (const QString& unit : sections) {
        // In the reais section the figures are used as they are; in the other, each asset is
        // converted first and summed afterwards, so a total is the sum of rounded values.
        const auto money = [&](const Asset& a) { return unit == u"R$" ? a.roll() : a.converted(a.roll()); };
        out.append({report::LineKind::GroupHeader, 0, QStringLiteral("Valores em ") + unit, {}, 0});
        QList<qint64> all;
        // No step in the for statement: the innermost loop moves i on. It takes at least one asset
        // for each branch, as the first one matches itself.
        for (qsizetype i = 0; i < assets.size();) {
            const Asset& b = assets[i];
            out.append({report::LineKind::GroupHeader,
                        1,
                        QStringLiteral("Filial: %1 - %2").arg(b.branch, b.branchName),
                        {},
                        0});
            QList<qint64> branch;
            const qsizetype branchStart = i;
            while (i < assets.size() && assets[i].branch == b.branch) {
                const Asset& g = assets[i];
                QList<qint64> group;
                const qsizetype groupStart = i;
                // Tests the branch again as well as the group, because the same group code may
                // follow directly in the next branch.
                for (; i < assets.size() && assets[i].branch == b.branch && assets[i].group == g.group; ++i)
                    group = add(group, money(assets[i]));
                // A group appears as a footer of level 2 with no header and no detail lines: one
                // row that is its own sum.
                out.append({report::LineKind::GroupFooter, 2, QStringLiteral("%1 - %2").arg(g.group, g.groupName),
                            group, i - groupStart});
                // Branches are summed from groups and the section from branches, so one pass over
                // the assets gives the three levels.
                branch = add(branch, group);
            }
            out.append({report::LineKind::GroupFooter, 1,
                        QStringLiteral("Total da filial %1 - %2").arg(b.branch, b.branchName), branch,
                        i - branchStart});
            all = add(all, branch);
        }
        // The count takes in the assets without an index value too, so it is the same in both
        // sections even where the converted sums cover fewer assets.
        out.append({report::LineKind::GroupFooter, 0, QStringLiteral("Total geral em ") + unit, all, assets.size()});
    }
    return out;
}

// The lines of one section of the roll-forward (0: reais, 1: the index's units), its total last.
QList<const report::ReportLine*> sectionOf(const report::ReportBody& body, int section)
{
    // The pointers lead into body.lines, so the body must outlive the list and must not be changed
    // while it is in use.
    QList<const report::ReportLine*> lines;
    int at = 0;
    for (const report::ReportLine& line : body.lines) {
        // Tested before the counter moves, so the level-0 footer still belongs to the section it
        // closes. Asking for section 1 of a body without an index gives an empty list.
        if (at == section && line.kind != report::LineKind::GroupHeader)
            lines.append(&line);
        if (line.kind == report::LineKind::GroupFooter && line.level == 0)
            ++at;
    }
    return lines;
}

// Columns are found by label, so their position may change without touching the tests. The -1 for
// an unknown label has to be caught before it is used as an index.
int columnOf(const report::ReportBody& body, const QString& label)
{
    for (std::size_t i = 0; i < body.columns.size(); ++i)
        if (body.columns[i].label == label)
            return int(i);
    return -1;
}

qint64 centsAt(const report::ReportLine& line, int column)
{
    const QVariant& v = line.values.at(std::size_t(column));
    // Keeps null apart from 0, which lets a comparison tell an empty cell from a zero amount.
    return v.isNull() ? kNone : v.toLongLong();
}

// Compares the roll-forward's body with the expected rows; the first difference, empty when none.
QString compareRollForward(const report::ReportBody& body, const QList<Row>& expected)
{
    // The shape is checked first, columns, then number of lines, and the values after that; the
    // later steps index into what the earlier ones have confirmed.
    const QStringList& labels = kRollLabels;
    QList<int> columns;
    for (const QString& l : labels) {
        columns.append(columnOf(body, l));
        if (columns.last() < 0)
            return QStringLiteral("no column \"%1\"").arg(l);
    }
    // Two columns are allowed besides the ten amounts, one of them the count of assets. A further
    // column, such as a duplicate, is reported.
    if (body.columns.size() != std::size_t(labels.size()) + 2)
        return QStringLiteral("%1 columns").arg(body.columns.size());
    const int count = columnOf(body, QStringLiteral("Qtde. de Bens"));
    if (count < 0)
        return QStringLiteral("no count of assets");
    // Without this, a body with fewer lines than expected would be read past its end below.
    if (body.lines.size() != std::size_t(expected.size()))
        return QStringLiteral("%1 lines, expected %2").arg(body.lines.size()).arg(expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const report::ReportLine& got = body.lines[std::size_t(i)];
        const Row& want = expected[i];
        const QString where = QStringLiteral("line %1 (%2)").arg(i).arg(want.caption);
        // Kind, level and caption come before the amounts, since a shifted line would otherwise be
        // reported as a wrong value.
        if (got.kind != want.kind || got.level != want.level || got.caption != want.caption)
            return where + QStringLiteral(": %1/%2 \"%3\"").arg(int(got.kind)).arg(got.level).arg(got.caption);
        if (want.kind == report::LineKind::GroupHeader)
            continue;
        // The message gives both amounts in cents, and kNone shows in it as -999999999.
        for (qsizetype m = 0; m < want.money.size(); ++m)
            if (centsAt(got, columns[m]) != want.money[m])
                return where + QStringLiteral(": %1 = %2, expected %3")
                                   .arg(labels[m])
                                   .arg(centsAt(got, columns[m]))
                                   .arg(want.money[m]);
        if (got.values.at(std::size_t(count)).toLongLong() != want.count)
            return where + QStringLiteral(": %1 assets, expected %2")
                               .arg(got.values.at(std::size_t(count)).toLongLong())
                               .arg(want.count);
    }
    // An empty text means no difference; QCOMPARE against QString() then prints the first
    // difference as the actual value when there is one.
    return QString();
}

// Start + additions − disposals = end, for cost and for depreciation, and net = cost − depreciation,
// in reais, on every line with sums; in the index's units the cost (each asset's converted once);
// the first line that does not reconcile, empty when none.
QString unreconciled(const report::ReportBody& body)
{
    QList<int> c;
    // Filled in the order of the labels, so v(0) to v(3) below are the cost, v(4) to v(7) the
    // depreciation, and v(8) and v(9) the net values.
    for (const QString& l : kRollLabels)
        c.append(columnOf(body, l));
    // Section 1 has no lines when the report ran without an index, so its pass simply checks
    // nothing.
    for (int section = 0; section < 2; ++section)
        for (const report::ReportLine* line : sectionOf(body, section)) {
            const auto v = [&](int k) {
                const qint64 cents = centsAt(*line, c[k]);
                return cents == kNone ? 0 : cents; // no asset of the line has an index value
            };
            // Exact in both sections: an asset's cost appears in these figures as the same
            // converted amount or as 0, so the rounding cancels out.
            const bool cost = v(0) + v(1) - v(2) == v(3);
            // Holds to the cent only in reais. Converted, the sum of two depreciation figures and
            // their rounded total can be a cent apart, so this is not asked of section 1.
            const bool rest = v(4) + v(5) - v(6) == v(7) && v(0) - v(4) == v(8) && v(3) - v(7) == v(9);
            if (!cost || (section == 0 && !rest))
                return QStringLiteral("section %1, %2").arg(section).arg(line->caption);
        }
    return QString();
}

// The table of a CSV file, after its preamble.
QList<QStringList> readCsv(const QString& file)
{
    // Returns the heading as row 0, followed by one row for each line of the body.
    return testenv::tableOf(testenv::readCsv(file));
}

} // namespace

// Lets Qt Test store a Filter in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(Filter)

class tst_RollForward final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::ScreenEnv> s;
    // Borrowed from s: it is valid from open() until cleanup() or the next open().
    TfrmDeprContBem* f = nullptr;
    // Grows together with files, one entry in each per finished run, so the last of both belong to
    // the same run.
    QList<report::ReportBody> bodies;
    QStringList files;
    QTemporaryDir out;
    // Read when the report asks for a file name. open() does not set it back; the PDF test is the
    // only one to change it, and it is declared last.
    QString extension = QStringLiteral("csv");
    // Not reset by open(), so file names stay distinct for as long as the shared folder lives,
    // even across the data rows of one test.
    int runs = 0;

    QStringList shown() const { return s->env.presenter->texts(); }

    // Starts each test from a fresh environment. With demo true the tables come filled; otherwise
    // the test inserts its own rows before it runs a report.
    void open(bool demo, qint64 assets = 60)
    {
        s = std::make_unique<testenv::ScreenEnv>(testenv::Options{.demo = demo, .assets = assets});
        f = s->screen;
        for (const QString& name : QDir(QStringLiteral(KVD_REPORTS_DIR)).entryList({QStringLiteral("KVD047*.json")}))
            QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(name),
                                QDir(s->env.reportsDir).filePath(name)));
        // Called after the definitions are in the folder, and again before any report is looked up
        // by its title.
        f->report::TfrmDadosGerRel::FormCreate(f);
        bodies.clear();
        files.clear();
        f->rpddPadrao->ProgressDelay = 60000;
        // Numbers the file of each run, so a later report does not overwrite one that a test still
        // has to read.
        f->rpddPadrao->AskFileName = [this](report::Output) {
            return out.filePath(QStringLiteral("saida-%1.%2").arg(++runs).arg(extension));
        };
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString& file) {
            bodies.append(body);
            files.append(file);
        };
        // These two are not members of the screen environment, so replacing s does not renew them.
        // An index left by an earlier data row would otherwise reach a scenario without one, which
        // expects an empty code.
        StCDIndice.clear();
        StTpIndice.clear();
    }

    void fill(const Filter& filter)
    {
        const QString format = QStringLiteral("dd/MM/yyyy");
        f->edtCdEmpresa->SetText(filter.company);
        f->DepPeriodoDe->SetText(filter.from.toString(format));
        f->DepPeriodoAte->SetText(filter.to.toString(format));
        // A null date is typed as an empty text, meaning no limit, and also clears what an earlier
        // fill() may have left.
        f->DepDtAquiDe->SetText(filter.acquiredFrom.isValid() ? filter.acquiredFrom.toString(format) : QString());
        f->DepDtAquiAte->SetText(filter.acquiredTo.isValid() ? filter.acquiredTo.toString(format) : QString());
        // One helper for the four selections: an empty list checks the "all" button, any other
        // checks the "list" button and stores the keys in the encoded form that the screen keeps.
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
        // Only the short name and the type are given. The index code is left for the run to set,
        // and rollForwardMatchesTheTables compares it afterwards.
        f->edtSgIndice->SetText(filter.shortName);
        StTpIndice = filter.indexType;
    }

    // The body of the chosen report run to CSV from the screen (empty title: the run failed).
    report::ReportBody run(const QString& title)
    {
        // Clears older messages, so that what shown() gives afterwards comes from this run alone.
        s->env.presenter->clear();
        // A failed run returns a default body. The caller's check of the title then fails and
        // prints the messages as the reason.
        if (!testenv::runChosenReport(f, title, bodies))
            return {};
        return bodies.last();
    }

    // The CSV file of the last run holds the body's lines, value for value.
    void checkCsv(const report::ReportBody& body)
    {
        const QList<QStringList> rows = readCsv(files.last());
        // One more than the body's lines, for the heading row.
        QCOMPARE(rows.size(), qsizetype(body.lines.size()) + 1);
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            const report::ReportLine& line = body.lines[i];
            QStringList want;
            for (std::size_t c = 0; c < body.columns.size(); ++c) {
                // CsvField gives the cell as written to the file, while readCsv gives it already
                // unquoted. The outer quotes are therefore taken off and doubled ones halved: "a
                // ""b""" becomes a "b".
                QString cell = QString::fromUtf8(report::CsvField(line.values[c], body.columns[c].format));
                if (cell.startsWith(u'"'))
                    cell = cell.mid(1, cell.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                // Headers and totals have no value of their own in the first column; the file puts
                // their caption there. Where such a line does have a value, the value is expected.
                if (c == 0 && line.kind != report::LineKind::Detail && line.values[c].isNull())
                    cell = line.caption;
                want.append(cell);
            }
            QCOMPARE(rows.at(qsizetype(i) + 1), want);
        }
    }

private slots:
    // Qt Test calls this after each data row as well as after each plain test, so no scenario sees
    // the screen or database of another.
    void cleanup() { s.reset(); }

    // Every row and total of the roll-forward against the tables, each row reconciled, and its ends
    // equal to the by-asset report's for the same filters, group by group; the gains and losses of
    // the same run against the tables, their totals equal to the roll-forward's disposals.
    void rollForwardMatchesTheTables_data()
    {
        QTest::addColumn<Filter>("filter");
        const Filter all;
        QTest::newRow("company 01, first half of 2025") << all;
        // The second base period; several of the narrower scenarios below start from a copy of it.
        Filter year = all;
        year.from = QDate(2026, 1, 1);
        year.to = QDate(2026, 11, 30);
        QTest::newRow("company 01, 2026 to its calculation") << year;
        Filter other;
        other.company = QStringLiteral("02");
        other.from = QDate(2025, 1, 1);
        other.to = QDate(2025, 12, 31);
        QTest::newRow("company 02, 2025") << other;
        // The limits fall inside months to show that entries are cut by their own date: one dated
        // 31/03/2024 is in this period, one dated 30/06/2025 is after it.
        Filter midMonth = all;
        midMonth.from = QDate(2024, 3, 10);
        midMonth.to = QDate(2025, 6, 20);
        QTest::newRow("a period starting and ending inside months") << midMonth;
        // Combines an acquisition range with the 2026 period; the range ends inside that period,
        // so it can cut off part of its additions.
        Filter acquired = year;
        acquired.acquiredFrom = QDate(2021, 1, 1);
        acquired.acquiredTo = QDate(2026, 6, 30);
        QTest::newRow("acquired 2021 to mid-2026") << acquired;
        // Two keys in the list show that a selection is a set and not a single value; the cost
        // centres below are even given in descending order.
        Filter groups = year;
        groups.groups = QStringList{QStringLiteral("MOV"), QStringLiteral("INFO")};
        QTest::newRow("groups MOV, INFO") << groups;
        Filter branches = year;
        branches.branches = QStringList{QStringLiteral("0003")};
        QTest::newRow("branch 0003") << branches;
        Filter centres = year;
        centres.centres = QStringList{QStringLiteral("4000"), QStringLiteral("1000")};
        QTest::newRow("cost centres 4000, 1000") << centres;
        Filter assets = all;
        assets.assets = QStringList{QStringLiteral("000002"), QStringLiteral("000021"), QStringLiteral("000023"),
                                    QStringLiteral("000032"), QStringLiteral("000033")};
        QTest::newRow("five assets") << assets;
        Filter daily = year;
        daily.indexCode = QStringLiteral("001");
        daily.indexType = QStringLiteral("1");
        daily.shortName = QStringLiteral("USD");
        QTest::newRow("daily index USD") << daily;
        // Type "2" takes the branch of the lookup that goes to the first of the acquisition month,
        // where the daily scenario above uses the day itself.
        Filter monthly = all;
        monthly.indexCode = QStringLiteral("002");
        monthly.indexType = QStringLiteral("2");
        monthly.shortName = QStringLiteral("IPCA");
        QTest::newRow("monthly index IPCA") << monthly;
    }
    void rollForwardMatchesTheTables()
    {
        QFETCH(Filter, filter);
        // open() must come first: fill() needs the screen, and expectedAssets() reads the tables
        // of the same environment.
        open(true);
        fill(filter);
        const QList<Asset> assets = expectedAssets(s->env, filter);
        // Without assets, both sides would be almost empty and agree on nothing.
        QVERIFY2(!assets.isEmpty(), "the scenario selects no asset");
        // Each filter narrows what the roll-forward counts.
        if (filter.selects()) {
            Filter unfiltered;
            unfiltered.company = filter.company;
            unfiltered.from = filter.from;
            unfiltered.to = filter.to;
            QVERIFY(assets.size() < expectedAssets(s->env, unfiltered).size());
        }
        const bool withIndex = !filter.shortName.isEmpty();
        const report::ReportBody roll = run(kMovimentacao);
        QVERIFY2(roll.title == kMovimentacao, qPrintable(shown().join(u'\n')));
        QVERIFY(shown().isEmpty());
        // The code was cleared in open() and not set by fill(), so a match shows that the run
        // found the index by its short name; without an index it must still be empty.
        QCOMPARE(StCDIndice, filter.indexCode);
        QCOMPARE(compareRollForward(roll, expectedRollForward(assets, filter.shortName)), QString());
        QCOMPARE(unreconciled(roll), QString());
        // The units section must be there exactly when an index was chosen.
        QCOMPARE(sectionOf(roll, 1).isEmpty(), !withIndex);
        checkCsv(roll);

        // The by-asset report of the same filters: its group subtotals and grand total are the
        // roll-forward's ends (and its depreciation before and in the period, the start and the
        // movement), in reais and, with an index, converted.
        const report::ReportBody bem = run(kBem);
        QVERIFY2(bem.title == kBem, qPrintable(shown().join(u'\n')));
        // Left the by-asset column, right the roll-forward column that has to show the same total.
        // "Valor Aquisição" is paired with the end cost, since a disposed asset has no acquisition
        // value left there.
        const QList<std::pair<QString, QString>> pairs{
            {QStringLiteral("Valor Aquisição"), QStringLiteral("Custo Final")},
            {QStringLiteral("Depreciação Acumulada Anterior"), QStringLiteral("Depreciação Acumulada Inicial")},
            {QStringLiteral("Depreciação no Período"), QStringLiteral("Depreciação do Período")},
            {QStringLiteral("Depreciação Acumulada"), QStringLiteral("Depreciação Acumulada Final")},
            {QStringLiteral("Valor Líquido Contábil"), QStringLiteral("Valor Líquido Final")},
        };
        // The same five by-asset columns in index units, in the same order as the pairs; %1 is the
        // index's short name. The roll-forward needs no such list, as its second section reuses
        // the labels.
        const QStringList converted{QStringLiteral("Valor Aquisição (%1)"),
                                    QStringLiteral("Depr. Acumulada Anterior (%1)"),
                                    QStringLiteral("Depr. no Período (%1)"), QStringLiteral("Depr. Acumulada (%1)"),
                                    QStringLiteral("Valor Líquido (%1)")};
        // Details are left out because the roll-forward has no line per asset. What remains in
        // both is one line per group, per branch and for the whole.
        QList<const report::ReportLine*> bemTotals;
        for (const report::ReportLine& l : bem.lines)
            if (l.kind != report::LineKind::Detail && l.kind != report::LineKind::GroupHeader)
                bemTotals.append(&l);
        // The by-asset report shows reais and units side by side on one line, the roll-forward in
        // two sections, so the same by-asset totals are used in both passes.
        for (int section = 0; section < (withIndex ? 2 : 1); ++section) {
            const QList<const report::ReportLine*> rollTotals = sectionOf(roll, section);
            QCOMPARE(bemTotals.size(), rollTotals.size());
            for (qsizetype i = 0; i < bemTotals.size(); ++i) {
                // The roll-forward has its section as an extra outer level, so a by-asset group of
                // level 1 meets level 2 and a branch of level 0 meets level 1. The last line is
                // level 0 in both, hence the added 1 there.
                QCOMPARE(bemTotals[i]->level + 1, rollTotals[i]->level + (i + 1 == bemTotals.size() ? 1 : 0));
                for (qsizetype k = 0; k < pairs.size(); ++k) {
                    const QString b = section == 0 ? pairs[k].first : converted[k].arg(filter.shortName);
                    const qint64 inBem = centsAt(*bemTotals[i], columnOf(bem, b));
                    const qint64 inRoll = centsAt(*rollTotals[i], columnOf(roll, pairs[k].second));
                    // Where nothing is left (every asset written off, or none with an index value)
                    // one shows nothing where the other may show 0.
                    QCOMPARE(inBem == kNone ? 0 : inBem, inRoll == kNone ? 0 : inRoll);
                }
            }
        }

        // The gains and losses of the assets written off in the period.
        const report::ReportBody gains = run(kBaixas);
        QVERIFY2(gains.title == kBaixas, qPrintable(shown().join(u'\n')));
        QList<Asset> disposed;
        for (const Asset& a : assets)
            if (a.disposed.isValid())
                disposed.append(a);
        // The order of this report's lines: by branch, then by date of disposal, then by code. The
        // details are compared by position, so the list has to be in it.
        std::stable_sort(disposed.begin(), disposed.end(), [](const Asset& a, const Asset& b) {
            return std::tie(a.branch, a.disposed, a.code) < std::tie(b.branch, b.disposed, b.code);
        });
        QList<qint64> sums(5, 0);
        // Steps through the expected disposals along with the detail lines. The check inside the
        // loop catches a line too many, and the one after it a disposal left out.
        qsizetype next = 0;
        const int code = columnOf(gains, QStringLiteral("Código"));
        const int date = columnOf(gains, QStringLiteral("Data Baixa"));
        const int reason = columnOf(gains, QStringLiteral("Motivo"));
        for (const report::ReportLine& line : gains.lines) {
            if (line.kind != report::LineKind::Detail)
                continue;
            QVERIFY(next < disposed.size());
            const Asset& a = disposed[next++];
            QCOMPARE(line.values[std::size_t(code)].toString(), a.code);
            QCOMPARE(line.values[std::size_t(date)].toDate(), a.disposed);
            QCOMPARE(line.values[std::size_t(reason)].toString(), a.reason);
            // The book value at disposal is the cost less all depreciation up to the period's end,
            // and the result is what was received less that: 107.000 on the books sold for 110.000
            // is a gain of 3.000, and with nothing received it is a loss of the book value.
            const qint64 accumulated = a.before + a.period, book = a.cost - accumulated;
            const QList<qint64> want{a.cost, accumulated, book, a.received, a.received - book};
            for (qsizetype m = 0; m < want.size(); ++m) {
                QCOMPARE(centsAt(line, columnOf(gains, kGainLabels[m])), want[m]);
                // The totals are built from the expected amounts, not from the report's own lines,
                // so a wrong line cannot carry its error into the expected total.
                sums[m] += want[m];
            }
        }
        QCOMPARE(next, disposed.size());
        // The grand total is the last line of the body; back() relies on it and the next check
        // confirms it.
        const report::ReportLine& total = gains.lines.back();
        QCOMPARE(total.kind, report::LineKind::GrandTotal);
        for (qsizetype m = 0; m < sums.size(); ++m)
            QCOMPARE(centsAt(total, columnOf(gains, kGainLabels[m])), sums[m]);
        // What the roll-forward takes out with the disposals is what this report values.
        const report::ReportLine& rollTotal = *sectionOf(roll, 0).last();
        // Index 2 is the cost that leaves with the disposals and index 6 the depreciation that
        // leaves with them; both are taken from the reais section, the only one in the gains
        // report's currency.
        QCOMPARE(centsAt(total, columnOf(gains, kGainLabels[0])), centsAt(rollTotal, columnOf(roll, kRollLabels[2])));
        QCOMPARE(centsAt(total, columnOf(gains, kGainLabels[1])), centsAt(rollTotal, columnOf(roll, kRollLabels[6])));
        checkCsv(gains);
    }

    // The demo as the application and kvd-demodb make it by default holds what the reports have to
    // show in the periods people try first.
    void demoHasDisposalsAndAdditions()
    {
        // Uses the default number of assets and not the 60 of the other tests, because that is the
        // size this promise is about.
        open(true, db::DemoOptions().assets);
        Filter year;
        year.from = QDate(2026, 1, 1);
        year.to = QDate(2026, 11, 30);
        // A default Filter is the first half of 2025; both periods have to pass the checks on
        // their own.
        for (const Filter& filter : {Filter(), year}) {
            const QList<Asset> assets = expectedAssets(s->env, filter);
            const auto has = [&](const auto& test) { return std::any_of(assets.begin(), assets.end(), test); };
            // One asset of each sort must exist: written off in the period, bought in it, and held
            // from before it to its end. Together they give the roll-forward's cost columns
            // something to show.
            QVERIFY(has([](const Asset& a) { return a.disposed.isValid(); }));
            QVERIFY(has([&](const Asset& a) { return a.acquired >= filter.from; }));
            QVERIFY(has([&](const Asset& a) { return a.acquired < filter.from && !a.disposed.isValid(); }));
        }
    }

    // Assets bought, depreciated, sold at a gain, scrapped fully depreciated, bought inside the
    // period, bought and lost inside it, and written off before it; the roll-forward, the by-asset
    // lines and the gains written out by hand.
    void workedExample_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("convertedMaq"); // the MAQ row's ten values converted
        QTest::newRow("no index") << QString() << QString() << QStringList();
        // USD 4,00 on every day of the example: each value divided by 4.
        QTest::newRow("daily index") << QStringLiteral("USD") << QStringLiteral("1")
                                     << QStringList{"36.000,00", "15.000,00", "30.000,00", "21.000,00", "2.800,00",
                                                    "1.425,00",  "3.250,00",  "975,00",    "33.200,00", "20.025,00"};
    }
    void workedExample()
    {
        QFETCH(QString, shortName);
        QFETCH(QString, type);
        QFETCH(QStringList, convertedMaq);
        // Without the demo data, the rows inserted below are the whole content the figures rest
        // on.
        open(false);
        // Company, branch, groups, cost centre and reasons come first, and the assets, entries and
        // disposals that refer to them are appended afterwards.
        QStringList fixture{
            "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, DTCALCDEPREC) VALUES ('01', 'Exemplo Indústria Ltda.', "
            "'2025-06-30')",
            "INSERT INTO FILIAL (CDEMPRESA, CDFILIAL, NMFILIAL) VALUES ('01', '0001', 'Matriz')",
            "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL) VALUES ('01', 'MAQ', "
            "'Máquinas e equipamentos', 10)",
            "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL) VALUES ('01', 'INFO', "
            "'Equipamentos de informática', 20)",
            "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL) VALUES ('01', 'MOV', "
            "'Móveis e utensílios', 10)",
            "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('2000', 'Produção')",
            "INSERT INTO MOTIVOBAIXA (CDMOTIVOBAIXA, NMMOTIVOBAIXA) VALUES ('1', 'Venda')",
            "INSERT INTO MOTIVOBAIXA (CDMOTIVOBAIXA, NMMOTIVOBAIXA) VALUES ('2', 'Sucata')",
            "INSERT INTO MOTIVOBAIXA (CDMOTIVOBAIXA, NMMOTIVOBAIXA) VALUES ('3', 'Perda')",
            "INSERT INTO MOTIVOBAIXA (CDMOTIVOBAIXA, NMMOTIVOBAIXA) VALUES ('4', 'Doação')",
            "INSERT INTO INDICE (CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE) VALUES ('001', '1', '2', "
            "'USD', 'Dólar')",
        };
        // Branch, cost centre and a residual value of 0 are the same for each asset. Its own
        // yearly rate is NULL, and the rate expected in the by-asset lines is that of its group,
        // 10 or 20.
        const auto asset = [](const char* code, const char* name, const char* group, const char* date,
                              const char* value) {
            return QStringLiteral("INSERT INTO BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, "
                                  "CDFILIAL, CDCENTCUST, DTAQUISICAO, VRAQUISICAO, VRRESIDUAL, PCDEPRECANUAL) "
                                  "VALUES ('01', '%1', '%2', '%3', '0001', '2000', '%4', %5, 0, NULL)")
                .arg(code, name, group, date, value);
        };
        // A: R$ 120.000,00 at 10 %, 1.000,00 a month from March 2024; sold on 10/03/2025 for
        // 110.000,00, March depreciated in full. B: R$ 6.000,00 at 20 %, 100,00 a month from
        // January 2019, fully depreciated in December 2023, scrapped on 20/02/2025. C: bought on
        // 05/04/2025 for 60.000,00, 500,00 a month. D: donated on 30/11/2024, before the period.
        // E: bought on 01/07/2024 for 24.000,00, 200,00 a month, still in use. F: bought on 01/02/2025
        // for 4.800,00 at 20 %, 80,00 a month, lost on 15/05/2025: in and out inside the period.
        fixture << asset("000001", "Torno CNC", "MAQ", "2024-03-15", "120000.00")
                << asset("000002", "Computador", "INFO", "2019-01-10", "6000.00")
                << asset("000003", "Empilhadeira", "MAQ", "2025-04-05", "60000.00")
                << asset("000004", "Cadeira", "MOV", "2023-01-10", "1200.00")
                << asset("000005", "Compressor", "MAQ", "2024-07-01", "24000.00")
                << asset("000006", "Notebook", "INFO", "2025-02-01", "4800.00");
        // One entry per month from first to last, both included, dated on the month's last day.
        // For asset 000001, March 2024 to March 2025 is 13 entries, so 13.000,00 in all; its last
        // is dated 31/03/2025, after the sale but inside the period.
        const auto entries = [&](const char* code, QDate first, QDate last, const char* amount) {
            for (QDate m = first; m <= last; m = m.addMonths(1))
                fixture.append(
                    QStringLiteral("INSERT INTO MOVDEPRECIACAO VALUES ('01', '%1', '%2', %3)")
                        .arg(code, QDate(m.year(), m.month(), m.daysInMonth()).toString(Qt::ISODate), amount));
        };
        entries("000001", QDate(2024, 3, 1), QDate(2025, 3, 1), "1000.00");
        entries("000002", QDate(2019, 1, 1), QDate(2023, 12, 1), "100.00");
        entries("000003", QDate(2025, 4, 1), QDate(2025, 6, 1), "500.00");
        entries("000004", QDate(2023, 1, 1), QDate(2024, 11, 1), "10.00");
        entries("000005", QDate(2024, 7, 1), QDate(2025, 6, 1), "200.00");
        entries("000006", QDate(2025, 2, 1), QDate(2025, 5, 1), "80.00");
        fixture << "INSERT INTO BAIXABEM VALUES ('01', '000001', '2025-03-10', '1', 110000.00)"
                << "INSERT INTO BAIXABEM VALUES ('01', '000002', '2025-02-20', '2', 0)"
                << "INSERT INTO BAIXABEM VALUES ('01', '000004', '2024-11-30', '4', 0)"
                << "INSERT INTO BAIXABEM VALUES ('01', '000006', '2025-05-15', '3', 0)";
        // The index gets values on the six acquisition dates and on no others, since an asset is
        // converted at the value of the day it was bought.
        for (const char* day : {"2019-01-10", "2023-01-10", "2024-03-15", "2024-07-01", "2025-02-01", "2025-04-05"})
            fixture.append(QStringLiteral("INSERT INTO MOVINDICE VALUES ('1', '2', '001', '%1', 4.00)").arg(day));
        // Run before the screen is filled, so the company and the index exist in the tables when
        // they are typed in.
        s->env.exec(fixture);

        Filter filter; // company 01, 01/01/2025 to 30/06/2025
        filter.shortName = shortName;
        filter.indexType = type;
        fill(filter);
        const report::ReportBody roll = run(kMovimentacao);
        QVERIFY2(roll.title == kMovimentacao, qPrintable(shown().join(u'\n')));
        QCOMPARE(roll.companyName, QStringLiteral("01 - Exemplo Indústria Ltda."));
        // Gives a line as the reader sees it: the caption and the ten amounts in Brazilian format.
        // A missing column becomes a visible marker, so the comparison shows it in place of an
        // invalid index.
        const auto shownRow = [&](const report::ReportLine& line) {
            QStringList values{line.caption};
            for (const QString& label : kRollLabels) {
                const int c = columnOf(roll, label);
                values.append(c < 0 ? QStringLiteral("(sem coluna)")
                                    : report::FormatValue(line.values[std::size_t(c)], report::ColumnFormat::Money));
            }
            return values;
        };
        // Cost: start 120.000 + 24.000 (A, E), additions 60.000 (C), out 120.000 (A).
        // Depreciation: start 10.000 (A, March to December 2024) + 1.200 (E); in the period 3.000 (A,
        // January to March) + 1.500 (C) + 1.200 (E); out with A 13.000; at the end 1.500 + 2.400.
        const QStringList maq{"MAQ - Máquinas e equipamentos",
                              "144.000,00",
                              "60.000,00",
                              "120.000,00",
                              "84.000,00",
                              "11.200,00",
                              "5.700,00",
                              "13.000,00",
                              "3.900,00",
                              "132.800,00",
                              "80.100,00"};
        // B: its whole cost and its whole depreciation leave the books together; F comes in (4.800)
        // and goes out with its four months (320).
        const QStringList info{"INFO - Equipamentos de informática",
                               "6.000,00",
                               "4.800,00",
                               "10.800,00",
                               "0,00",
                               "6.000,00",
                               "320,00",
                               "6.320,00",
                               "0,00",
                               "0,00",
                               "0,00"};
        // INFO and MAQ added up, for example 6.000,00 + 144.000,00 = 150.000,00 at the start. The
        // first element is left free because this one branch makes the branch total and the
        // section total equal except for the caption.
        QStringList total{QString(),  "150.000,00", "64.800,00", "130.800,00", "84.000,00", "17.200,00",
                          "6.020,00", "19.320,00",  "3.900,00",  "132.800,00", "80.100,00"};
        // Reais, then (with an index) the same in its units: the section, the branch, INFO, MAQ,
        // the branch's total, the section's total.
        QCOMPARE(roll.lines.size(), std::size_t(shortName.isEmpty() ? 6 : 12));
        QCOMPARE(roll.lines[0].caption, QStringLiteral("Valores em R$"));
        QCOMPARE(roll.lines[1].caption, QStringLiteral("Filial: 0001 - Matriz"));
        QCOMPARE(shownRow(roll.lines[2]), info);
        QCOMPARE(shownRow(roll.lines[3]), maq);
        total[0] = QStringLiteral("Total da filial 0001 - Matriz");
        QCOMPARE(shownRow(roll.lines[4]), total);
        total[0] = QStringLiteral("Total geral em R$");
        QCOMPARE(shownRow(roll.lines[5]), total);
        const int count = columnOf(roll, QStringLiteral("Qtde. de Bens"));
        // Two in INFO (B and F) and three in MAQ (A, C and E). D was donated before the period, so
        // MOV has no row at all and the total is 5, not 6.
        QCOMPARE(roll.lines[2].values[std::size_t(count)].toLongLong(), 2);
        QCOMPARE(roll.lines[3].values[std::size_t(count)].toLongLong(), 3);
        QCOMPARE(roll.lines[5].values[std::size_t(count)].toLongLong(), 5);
        if (!shortName.isEmpty()) {
            QCOMPARE(roll.lines[6].caption, QStringLiteral("Valores em ") + shortName);
            QCOMPARE(shownRow(roll.lines[9]), QStringList{maq.first()} + convertedMaq);
            QCOMPARE(roll.lines[11].caption, QStringLiteral("Total geral em ") + shortName);
        }
        QVERIFY2(roll.footerText.contains(QStringLiteral("custo inicial + adições − baixas = custo final")),
                 qPrintable(roll.footerText));

        // The by-asset lines: A and B with the dates of their write-offs and nothing at the end.
        const report::ReportBody bem = run(kBem);
        QStringList lines;
        for (const report::ReportLine& line : bem.lines) {
            if (line.kind != report::LineKind::Detail)
                continue;
            QStringList values;
            // Only the first ten columns are read. The converted columns of a run with an index
            // are left out, so one expected list serves both data rows.
            for (std::size_t c = 0; c < 10; ++c)
                values.append(report::FormatValue(line.values[c], bem.columns[c].format));
            values.removeAt(1); // the description
            lines.append(values.join(u'|'));
        }
        // A disposed asset keeps its depreciation before and in the period, but its cost,
        // accumulated depreciation and net value are empty, not 0. For one still held they add up:
        // 60.000,00 less 1.500,00 is 58.500,00. INFO comes before MAQ, and codes ascend within
        // each.
        QCOMPARE(lines, (QStringList{
                            "000002|10/01/2019|20/02/2025||20,00|6.000,00|0,00||",
                            "000006|01/02/2025|15/05/2025||20,00|0,00|320,00||",
                            "000001|15/03/2024|10/03/2025||10,00|10.000,00|3.000,00||",
                            "000003|05/04/2025||60.000,00|10,00|0,00|1.500,00|1.500,00|58.500,00",
                            "000005|01/07/2024||24.000,00|10,00|1.200,00|1.200,00|2.400,00|21.600,00",
                        }));
        QVERIFY2(bem.footerText.contains(QStringLiteral("Bens baixados antes do período não constam")),
                 qPrintable(bem.footerText));

        // The gains: B scrapped at no gain or loss, A sold 3.000,00 above its book value, F lost with
        // its book value of 4.480,00.
        const report::ReportBody gains = run(kBaixas);
        QStringList sold;
        for (const report::ReportLine& line : gains.lines) {
            // Headers carry no amounts here; what they group is confirmed by the captions of the
            // totals.
            if (line.kind == report::LineKind::GroupHeader)
                continue;
            QStringList values;
            for (std::size_t c = 0; c < gains.columns.size(); ++c)
                if (c != 1) // the description
                    values.append(report::FormatValue(line.values[c], gains.columns[c].format));
            // Totals start with their caption, details with their code. The description is dropped
            // by its index, so the remaining values keep the report's order.
            sold.append((line.kind == report::LineKind::Detail ? QString() : line.caption + u'|') + values.join(u'|'));
        }
        // Ordered by date of disposal, so 000002 comes before 000001. The total result sets the
        // gain against the loss: 3.000,00 - 4.480,00 = -1.480,00. The empty fields of the totals
        // are the columns that are not summed.
        QCOMPARE(sold, (QStringList{
                           "000002|10/01/2019|20/02/2025|Sucata|6.000,00|6.000,00|0,00|0,00|0,00",
                           "000001|15/03/2024|10/03/2025|Venda|120.000,00|13.000,00|107.000,00|110.000,00|3.000,00",
                           "000006|01/02/2025|15/05/2025|Perda|4.800,00|320,00|4.480,00|0,00|-4.480,00",
                           "Total da filial 0001 - Matriz (bens: 3)|||||130.800,00|19.320,00|111.480,00|110.000,00|"
                           "-1.480,00",
                           "Total geral (bens: 3)|||||130.800,00|19.320,00|111.480,00|110.000,00|-1.480,00",
                       }));
    }

    // Preview and print get the body the CSV file has, laid out on pages that hold its columns.
    void previewAndPrintShowTheSameRollForward()
    {
        open(true);
        Filter filter;
        filter.indexCode = QStringLiteral("001");
        filter.indexType = QStringLiteral("1");
        filter.shortName = QStringLiteral("USD");
        fill(filter);
        // This run also leaves the report chosen in the combo, which is what the two clicks below
        // then show and print.
        const report::ReportBody csv = run(kMovimentacao);
        QVERIFY2(csv.title == kMovimentacao, qPrintable(shown().join(u'\n')));
        // A copy, because Renderers() gives access to shared state that outlives this test.
        const report::ReportRenderers saved = report::Renderers();
        QList<report::ReportBody> drawn;
        QStringList outputs;
        // Replaces the real preview, so no window opens; the renderer just notes the body it was
        // handed. The print renderer is replaced in the same way and nothing reaches a printer.
        report::Renderers().preview = [&](const report::ReportBody& b) {
            drawn.append(b);
            outputs.append(QStringLiteral("preview"));
        };
        report::Renderers().print = [&](const report::ReportBody& b) {
            drawn.append(b);
            outputs.append(QStringLiteral("print"));
        };
        QTest::mouseClick(f->btnVisualizar, Qt::LeftButton);
        QTest::mouseClick(f->btnImprimir, Qt::LeftButton);
        // Restored right after the clicks and before the next check. A failing check returns from
        // the test, and renderers left in place would then hold references to its local lists.
        report::Renderers() = saved;
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
        // Each button must reach its own renderer, once and in the order of the clicks.
        QCOMPARE(outputs, (QStringList{QStringLiteral("preview"), QStringLiteral("print")}));
        for (const report::ReportBody& body : drawn) {
            QCOMPARE(body.lines.size(), csv.lines.size());
            for (std::size_t i = 0; i < body.lines.size(); ++i) {
                QCOMPARE(body.lines[i].caption, csv.lines[i].caption);
                // Compared value by value, not only by caption, so a body recomputed for another
                // output has to come out the same.
                QCOMPARE(body.lines[i].values, csv.lines[i].values);
            }
            // Built from the body alone, without a printer or a window; laying it out must give at
            // least one page.
            const report::PageLayout layout(body);
            QVERIFY(layout.PageCount() >= 1);
        }
    }

    // The roll-forward fits its pages and goes to a PDF file whole, with and without an index, on
    // the demo's largest figures.
    void rollForwardGoesToPdf_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::newRow("no index") << QString();
        QTest::newRow("daily index") << QStringLiteral("USD");
    }
    void rollForwardGoesToPdf()
    {
        QFETCH(QString, shortName);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // Fails where the LibreOffice test of the XLSX output skips: the content of the PDF cannot
        // be checked without this tool.
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed");
        open(true);
        Filter filter;
        filter.shortName = shortName;
        // The type goes with the short name. The index code stays empty, as this test makes no
        // independent computation and does not compare it.
        filter.indexType = shortName.isEmpty() ? QString() : QStringLiteral("1");
        fill(filter);
        // Set before the click, because the file name is asked for while the report runs. The
        // chosen-report helper is not used here, since the PDF button has to be pressed.
        extension = QStringLiteral("pdf");
        const int index = f->cbbReportNames->findText(kMovimentacao);
        QVERIFY(index >= 0);
        f->cbbReportNames->setCurrentIndex(index);
        QTest::mouseClick(f->btnExportarPdf, Qt::LeftButton);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
        // open() emptied the list, so exactly one body means the click ran the report once.
        QCOMPARE(bodies.size(), qsizetype(1));
        QVERIFY(QFileInfo(files.last()).size() > 0);
        QProcess reader;
        // The last argument sends the text to standard output, so no further file is written.
        reader.start(pdftotext, {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), files.last(),
                                 QStringLiteral("-")});
        QVERIFY(reader.waitForFinished(30000));
        // simplified() turns line breaks and runs of blanks into single spaces; a title broken
        // over two lines is then still found.
        const QString text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
        QVERIFY2(text.contains(kMovimentacao), qPrintable(text.left(300)));
        // The last line is the total of the last section, in reais without an index and in its
        // units with one. Finding its amount in the text shows that the output reaches the end of
        // the report.
        const report::ReportLine& total = bodies.last().lines.back();
        const QString endCost =
            report::FormatValue(total.values[std::size_t(columnOf(bodies.last(), QStringLiteral("Custo Final")))],
                                report::ColumnFormat::Money);
        QVERIFY2(text.contains(endCost), qPrintable(endCost));
    }
};

// Gives the program its application object, which the screen's widgets need, and runs the slots in
// the order they are declared.
QTEST_MAIN(tst_RollForward)
#include "tst_rollforward.moc"
