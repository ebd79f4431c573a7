// The time and memory that a large report takes to become a PDF file: a synthetic depreciation
// report body (branches, asset groups, subtotals, nine columns), its fitting and pagination, the
// direct PDF writer against a bare libharu loop that writes the same cells in the same embedded
// font (taking turns, in the same run), the same file written from the lines one at a time as a
// report run hands them to the PDF output (the lines in a temporary file, not in memory), LibreOffice's headless
// conversion of the same cells as CSV to PDF (in the same run, when it is installed), and the same layout drawn with
// QPainter into a QPdfWriter.
//
// kvd-bench-pdf [--rows N] [--runs N] [--office-runs N] [--out DIRECTORY] [--no-painter] [--no-office]
#include "host/report/body.h"
#include "host/report/layout.h"
#include "host/report/output.h"
#include "host/report/render.h"
#include "host/vcl/regional.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <hpdf.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Peak resident memory of the process (kB), and its reset, from the kernel's process status.
long peakKb()
{
    // The kernel makes this file up when it is read, so readAll takes whatever is there at that
    // moment. The value is -1 when the file cannot be opened or holds no VmHWM line, as on a
    // system without this process status.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   51200 kB" loses its six-character label, is trimmed to "51200 kB",
    // and gives 51200 from the part before the space.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new measuring span: each peakKb() read afterwards gives the highest resident size since
// this call. Memory still held at the call stays in the figure, so a step's peak includes the
// report body and whatever else main keeps alive.
bool resetPeak()
{
    // What earlier steps freed goes back to the system first: the allocator keeps freed memory
    // resident, and the new peak would start above what the step itself holds.
    malloc_trim(0);
    // A write of 5 here has the kernel set VmHWM back to the present resident size. The file
    // object closes on return, so the write has gone out before the caller starts its timer.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The kernel's kB are units of 1024 bytes, so dividing by 1024 gives MiB: 51200 becomes 50.0.
double mib(long kb)
{
    return kb / 1024.0;
}

// A small deterministic generator, so that every run writes the same figures.
class Numbers final {
public:
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps at 32 bits by the rules of the language, which this step
        // relies on. The sequence depends on nothing but the starting state, so the order and
        // number of draws in makeBody are part of the data: one draw more or less changes all
        // figures after it.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat with short periods, so they are dropped
        // and the upper 24 bits are returned. That matters to callers taking a small remainder,
        // such as the % 4 that picks a rate.
        return state_ >> 8;
    }
    // Takes one draw and gives one of a million evenly spaced values, low included and high not.
    // between(0, 0.6) with a remainder of 500000 gives 0.3.
    double between(double low, double high) { return low + (high - low) * (next() % 1000000) / 1000000.0; }

private:
    std::uint32_t state_ = 20250630u;
};

// Builds the whole body in memory in print order: a branch header, then for each group its header,
// details and footer, then the branch footer, and one grand total at the end. Sums climb from
// group to branch to grand total as each level closes. With rows at 0 no branch is opened and the
// grand total is the one line.
report::ReportBody makeBody(long rows)
{
    using report::ColumnFormat;
    // Lines match their values to these columns by position, so the nine columns below, the nine
    // values of a detail line and the nine slots of the sums must stay in the same order.
    report::ReportBody body;
    body.code = QStringLiteral("KVD047");
    body.title = QStringLiteral("Relatório Depreciação Contábil de Bem");
    body.companyName = QStringLiteral("0001 - Indústria Exemplo de Máquinas Ltda.");
    body.periodText = QStringLiteral("Período: 01/01/2025 a 30/06/2025");
    body.issuedAt = QDateTime(QDate(2025, 7, 1), QTime(9, 30));
    body.landscape = true;
    body.headerLines = {QStringLiteral("Filiais: 0001 a 0005   Grupos: todos   Índice: Real (R$)")};
    body.footerText = QStringLiteral("Valores em reais. Depreciação calculada pelo método linear.");
    // Field names are plain ASCII, while labels carry accents and so are read as UTF-8. The width
    // is in millimetres, as the conversion to points in writeBare shows.
    const auto column = [&](const char* field, const char* label, ColumnFormat format, double width,
                            Qt::Alignment alignment, bool total) {
        body.columns.push_back({QString::fromLatin1(field), QString::fromUtf8(label), format, alignment, width, total});
    };
    column("CDBEM", "Código", ColumnFormat::Text, 18, Qt::AlignLeft, false);
    column("DSBEM", "Descrição", ColumnFormat::Text, 62, Qt::AlignLeft, false);
    column("DTAQUISICAO", "Aquisição", ColumnFormat::Date, 18, Qt::AlignHCenter, false);
    column("VLAQUISICAO", "Valor de aquisição", ColumnFormat::Money, 26, Qt::AlignRight, true);
    column("TXDEPREC", "Taxa (%)", ColumnFormat::Rate, 13, Qt::AlignRight, false);
    column("VLDEPRANT", "Depreciação acumulada anterior", ColumnFormat::Money, 30, Qt::AlignRight, true);
    column("VLDEPRPER", "Depreciação no período", ColumnFormat::Money, 28, Qt::AlignRight, true);
    column("VLDEPRACUM", "Depreciação acumulada no fim", ColumnFormat::Money, 30, Qt::AlignRight, true);
    column("VLRESIDUAL", "Valor contábil líquido", ColumnFormat::Money, 28, Qt::AlignRight, true);

    const QStringList branches = {QStringLiteral("Matriz São Paulo"), QStringLiteral("Filial Campinas"),
                                  QStringLiteral("Filial Ribeirão Preto"), QStringLiteral("Filial Curitiba"),
                                  QStringLiteral("Filial Porto Alegre")};
    const QStringList groups = {QStringLiteral("Máquinas e Equipamentos"),
                                QStringLiteral("Veículos"),
                                QStringLiteral("Móveis e Utensílios"),
                                QStringLiteral("Edificações"),
                                QStringLiteral("Computadores e Periféricos"),
                                QStringLiteral("Instalações"),
                                QStringLiteral("Ferramentas"),
                                QStringLiteral("Benfeitorias em Imóveis de Terceiros"),
                                QStringLiteral("Equipamentos de Comunicação"),
                                QStringLiteral("Aeronaves")};
    const QStringList names = {QStringLiteral("Torno mecânico CNC"),
                               QStringLiteral("Empilhadeira elétrica 2,5 t"),
                               QStringLiteral("Compressor de ar parafuso"),
                               QStringLiteral("Mesa de reunião"),
                               QStringLiteral("Notebook 14 polegadas"),
                               QStringLiteral("Caminhão baú"),
                               QStringLiteral("Galpão de armazenagem - ampliação da ala norte"),
                               QStringLiteral("Central telefônica digital")};
    // Rows are shared evenly over the 50 groups, with at least one each: 100000 rows give 2000 a
    // group. With fewer rows than groups, say 3, each group takes one row and the loops stop after
    // the third group.
    const long perGroup = std::max(1L, rows / static_cast<long>(branches.size() * groups.size()));
    Numbers numbers;
    // Room for details, a header and footer per group, a header and footer per branch, and the
    // grand total: 100000 + 100 + 10 + 1 = 100111 for the default size. Reserving keeps the vector
    // from growing by copies, which would add to the body's time and peak.
    body.lines.reserve(static_cast<std::size_t>(rows + rows / perGroup * 2 + branches.size() * 2 + 1));
    std::vector<double> grand(9, 0.0);
    long made = 0;
    // The check on made keeps a branch without rows from being opened, so no header appears
    // without details below it. The group loop has the same check.
    for (qsizetype b = 0; b < branches.size() && made < rows; ++b) {
        const QString branch = QStringLiteral("Filial %1 - %2").arg(b + 1, 4, 10, QLatin1Char('0')).arg(branches[b]);
        body.lines.push_back({report::LineKind::GroupHeader, 0, branch, {}});
        std::vector<double> branchSum(9, 0.0);
        for (qsizetype g = 0; g < groups.size() && made < rows; ++g) {
            const QString group = QStringLiteral("Grupo %1 - %2").arg(g + 1, 2, 10, QLatin1Char('0')).arg(groups[g]);
            body.lines.push_back({report::LineKind::GroupHeader, 1, group, {}});
            std::vector<double> groupSum(9, 0.0);
            // The very last group takes what the division left over, so that the details add up to
            // rows exactly. With 120 rows, perGroup is 2, 49 groups take 98 and the last takes 22.
            const bool lastGroup = b == branches.size() - 1 && g == groups.size() - 1;
            const long count = lastGroup ? rows - made : std::min(perGroup, rows - made);
            for (long i = 0; i < count; ++i, ++made) {
                // Money in whole cents, as the report body holds it; half a year at the rate.
                const double value = std::round(numbers.between(50000, 90000000));
                constexpr double rates[4] = {4, 10, 20, 25};
                // Each detail line makes four draws in a fixed order: value, rate, earlier
                // depreciation and acquisition date.
                const double rate = rates[numbers.next() % 4];
                const double before = std::round(value * numbers.between(0, 0.6));
                // The rate is a yearly percentage, so half a year is rate / 100 / 2. A value of
                // 1000000 cents at 10 gives 50000 cents. Earlier depreciation stays below 60 % and
                // this part is at most 12.5 %, so the net value stays positive.
                const double period = std::round(value * rate / 200);
                const double accumulated = before + period;
                const double net = value - accumulated;
                // One slot per column, with 0 where a column is not added up. The rate in slot 4
                // is left out too, since a sum of percentages means nothing. The amounts are whole
                // cents, which a double adds exactly up to 2^53, so subtotals and grand total
                // agree to the cent.
                const double figures[9] = {0, 0, 0, value, 0, before, period, accumulated, net};
                for (int c = 0; c < 9; ++c)
                    groupSum[c] += figures[c];
                report::ReportLine line;
                // The elements of a braced list are evaluated from left to right, and the date is
                // the one that draws a number. The types differ on purpose: text, date and number
                // each reach the formatting of their own column.
                line.values = {QString::number(100000 + made),
                               names[made % names.size()] + QStringLiteral(" nº %1").arg(made),
                               QDate(2010, 1, 1).addDays(numbers.next() % 5000),
                               value,
                               rate,
                               before,
                               period,
                               accumulated,
                               net};
                body.lines.push_back(std::move(line));
            }
            // Turns sums into a footer's values. Columns without a total get a null QVariant
            // rather than 0, so that the writers here leave the cell empty, and the caption at the
            // left edge has room in the first three columns.
            const auto sums = [](const std::vector<double>& s) {
                return std::vector<QVariant>{QVariant(), QVariant(), QVariant(), s[3], QVariant(),
                                             s[5],       s[6],       s[7],       s[8]};
            };
            body.lines.push_back({report::LineKind::GroupFooter, 1, QStringLiteral("Total ") + group, sums(groupSum)});
            for (int c = 0; c < 9; ++c)
                branchSum[c] += groupSum[c];
            // A branch closes at its last group or when the rows run out, whichever comes first.
            // Without the first condition a small body would end with a branch that has no footer
            // and whose sum is missing from the grand total.
            if (made >= rows || g == groups.size() - 1) {
                body.lines.push_back(
                    {report::LineKind::GroupFooter, 0, QStringLiteral("Total ") + branch, sums(branchSum)});
                for (int c = 0; c < 9; ++c)
                    grand[c] += branchSum[c];
            }
        }
    }
    body.lines.push_back(
        {report::LineKind::GrandTotal,
         0,
         QStringLiteral("Total geral"),
         {QVariant(), QVariant(), QVariant(), grand[3], QVariant(), grand[5], grand[6], grand[7], grand[8]}});
    return body;
}

// The reference: every cell of the body written with libharu in the reports' font, embedded, at
// fixed places (no measuring, fitting, wrapping or alignment), 45 lines to an A4 landscape page,
// compressed. What the direct writer does beyond it is the layout's work.
bool writeBare(const report::ReportBody& body, const QString& file)
{
    // Without an error handler libharu does not call back on a failure but records it in the
    // document. The document owns its fonts and pages, so the single HPDF_Free at the end releases
    // them all.
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (!doc)
        return false;
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    // HPDF_TRUE embeds the font file. The encoding has one byte per character, which is why each
    // text goes through ToWinAnsi before it is written.
    const auto font = [&](bool bold) {
        const char* name =
            HPDF_LoadTTFontFromFile(doc, QFile::encodeName(report::ReportFontFile(bold)).constData(), HPDF_TRUE);
        return HPDF_GetFont(doc, name, "WinAnsiEncoding");
    };
    const HPDF_Font regular = font(false);
    const HPDF_Font bold = font(true);
    constexpr std::size_t kLinesPerPage = 45;
    std::vector<double> left;
    double x = 28;
    for (const report::ReportColumn& c : body.columns) {
        left.push_back(x);
        // Millimetres become points (72 to the inch of 25.4 mm), narrowed to 85 %. The first
        // column of 18 mm takes about 43.4 points, so the second starts near 71.4; the nine
        // columns end near 638 on a page about 842 points wide.
        x += c.width * 72 / 25.4 * 0.85;
    }
    HPDF_Page page = nullptr;
    for (std::size_t i = 0; i < body.lines.size(); ++i) {
        // A page opens when a line needs it, so a body of 45 lines has one page, not a blank
        // second one. Text output is allowed only between BeginText and EndText, so the previous
        // page's text is ended before the next page begins.
        if (i % kLinesPerPage == 0) {
            if (page)
                HPDF_Page_EndText(page);
            page = HPDF_AddPage(doc);
            HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
            HPDF_Page_BeginText(page);
        }
        const report::ReportLine& line = body.lines[i];
        const float y = float(560 - double(i % kLinesPerPage) * 11);
        HPDF_Page_SetFontAndSize(page, line.kind == report::LineKind::Detail ? regular : bold, 7.5f);
        // Captions share the left edge with the first column. They do not collide, because headers
        // carry no values and the first three values of a total are null.
        if (line.kind != report::LineKind::Detail)
            HPDF_Page_TextOut(page, float(left[0]), y, report::ToWinAnsi(line.caption).constData());
        // Bounded by both sizes, so a line with fewer values than columns, such as a header with
        // none, is written as far as it goes.
        for (std::size_t c = 0; c < line.values.size() && c < body.columns.size(); ++c)
            if (!line.values[c].isNull())
                HPDF_Page_TextOut(
                    page, float(left[c]), y,
                    report::ToWinAnsi(report::FormatValue(line.values[c], body.columns[c].format)).constData());
    }
    if (page)
        HPDF_Page_EndText(page);
    // The outcome is kept in a variable so that the document is freed whether or not the file
    // could be saved.
    const bool saved = HPDF_SaveToFile(doc, QFile::encodeName(file).constData()) == HPDF_OK;
    HPDF_Free(doc);
    return saved;
}

// The same cells as the bare loop writes, as CSV (semicolons, every text quoted), for LibreOffice.
bool writeCsv(const report::ReportBody& body, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Takes its text by value because replace changes it in place. A quote inside is doubled, so
    // a"b becomes "a""b", and a semicolon inside a text does not split the field.
    const auto quoted = [](QString text) {
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    QByteArray out;
    for (const report::ReportLine& line : body.lines) {
        QStringList cells;
        if (line.kind != report::LineKind::Detail)
            cells.append(quoted(line.caption));
        for (std::size_t c = 0; c < line.values.size() && c < body.columns.size(); ++c)
            cells.append(line.values[c].isNull() ? QString()
                                                 : quoted(report::FormatValue(line.values[c], body.columns[c].format)));
        out += cells.join(QLatin1Char(';')).toUtf8();
        out += '\n';
        // Text is gathered and written in pieces of about 1 MiB, which keeps the number of writes
        // low without holding the whole file in memory.
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    return f.error() == QFileDevice::NoError;
}

// LibreOffice's headless conversion of a CSV file to PDF, as a whole process; seconds, or -1.
double convertWithOffice(const QString& soffice, const QString& profileUrl, const QString& csv, const QString& outDir,
                         QString* error)
{
    QProcess p;
    // Error output joins normal output, so the readAll in the failure message below has both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    // Started before the process, so that the result includes launching LibreOffice and not just
    // its conversion.
    timer.start();
    // The import filter's options: semicolons between fields, double quotes around texts, UTF-8,
    // from the first line.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profileUrl, QStringLiteral("--headless"),
                      QStringLiteral("--infilter=CSV:59,34,76,1"), QStringLiteral("--convert-to"),
                      QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, csv});
    // Half a minute to start and an hour to finish. The error text is taken before kill, which
    // would replace it with that of a crashed process, and the second wait lets the killed process
    // end before its object is destroyed.
    if (!p.waitForStarted(30000) || !p.waitForFinished(3600 * 1000)) {
        *error = p.errorString();
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // LibreOffice names its result after the input, so cells.csv gives cells.pdf in outDir.
    const QString pdf = QDir(outDir).filePath(QFileInfo(csv).completeBaseName() + QStringLiteral(".pdf"));
    // The file is looked for as well, because soffice can end with exit code 0 without having
    // converted anything.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo(pdf).isFile()) {
        *error = QStringLiteral("exit code %1: %2").arg(p.exitCode()).arg(QString::fromLocal8Bit(p.readAll()));
        return -1;
    }
    return seconds;
}

// Takes a copy to sort, so the caller's list keeps its run order, which main needs to pair
// LibreOffice's times with the writer's. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, and an empty
// list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the benchmark run without a display, and a platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));

    long rows = 100000;
    long runs = 3;
    long officeRuns = 1;
    QString outDir;
    bool painter = true;
    bool office = true;
    const QStringList args = app.arguments();
    // An option that takes a value matches only when another argument follows, so a trailing
    // --rows ends in the usage text. Text that is not a number counts as 0; for the two run counts
    // that is raised to 1, because the summaries need at least one time in their lists.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLong();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1L, args[++i].toLong());
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir = args[++i];
        else if (args[i] == QLatin1String("--office-runs") && i + 1 < args.size())
            officeRuns = std::max(1L, args[++i].toLong());
        else if (args[i] == QLatin1String("--no-painter"))
            painter = false;
        else if (args[i] == QLatin1String("--no-office"))
            office = false;
        else {
            std::fprintf(stderr, "usage: kvd-bench-pdf [--rows N] [--runs N] [--office-runs N] [--out DIRECTORY] "
                                 "[--no-painter] [--no-office]\n");
            return 2;
        }
    }
    // Lives until main returns and then removes its directory with everything in it. The files
    // outlast the run only when --out names another place.
    QTemporaryDir temporary;
    const QDir dir(outDir.isEmpty() ? temporary.path() : outDir);
    QTextStream out(stdout);
    const bool peaks = resetPeak();
    out << "start: peak " << mib(peakKb()) << " MiB" << (peaks ? "" : " (peak cannot be reset here)") << Qt::endl;

    QElapsedTimer timer;
    timer.start();
    const report::ReportBody body = makeBody(rows);
    out << "body: " << body.lines.size() << " lines (" << rows << " detail), " << timer.elapsed() / 1000.0
        << " s, peak " << mib(peakKb()) << " MiB" << Qt::endl;

    timer.restart();
    // Kept for the page count below and for the QPainter part at the end. The timed runs of the
    // direct writer build their own layout, so that their times include this work.
    const report::PageLayout layout(body);
    out << "pagination: " << layout.PageCount() << " pages, " << timer.elapsed() / 1000.0 << " s" << Qt::endl;

    timer.restart();
    std::size_t texts = 0;
    for (int page = 0; page < layout.PageCount(); ++page)
        texts += layout.Page(page).texts.size();
    out << "page items (texts formatted, fitted and placed, nothing drawn): " << texts << " texts, "
        << timer.elapsed() / 1000.0 << " s" << Qt::endl;

    // LibreOffice, when installed: the same cells as CSV, converted by a headless LibreOffice with a
    // profile of its own, made beforehand by converting a one-line file (a user's LibreOffice has its
    // profile already), so that the timed conversions are start-up, reading, layout and PDF.
    const QString soffice = office ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : QString();
    const QString csv = dir.filePath(QStringLiteral("cells.csv"));
    const QString officeDir = dir.filePath(QStringLiteral("office"));
    // The profile option takes a URL, and a file URL needs an absolute path, while --out may be
    // relative. A separate profile also keeps the conversions away from the user's settings and
    // from a LibreOffice already running.
    const QString profileUrl =
        QUrl::fromLocalFile(QFileInfo(dir.filePath(QStringLiteral("office-profile"))).absoluteFilePath()).toString();
    bool officeReady = false;
    if (!office) {
        out << "LibreOffice: skipped (--no-office)" << Qt::endl;
    } else if (soffice.isEmpty()) {
        out << "LibreOffice: not installed (no soffice on the PATH): its conversion is not measured" << Qt::endl;
    } else {
        QDir().mkpath(officeDir);
        const QString tiny = dir.filePath(QStringLiteral("profile.csv"));
        bool written = false;
        {
            QFile one(tiny);
            written = one.open(QIODevice::WriteOnly) && one.write("\"a\";1\n") > 0;
        }
        QString error;
        // Evaluated in order, so the untimed conversion that creates the profile runs only once
        // both CSV files are written. If any of these steps fails, officeReady stays false and the
        // other measurements go on without LibreOffice.
        if (!written || !writeCsv(body, csv)) {
            out << "LibreOffice: the CSV files could not be written" << Qt::endl;
        } else if (convertWithOffice(soffice, profileUrl, tiny, officeDir, &error) < 0) {
            out << "LibreOffice: the first conversion failed (" << error << "): its conversion is not measured"
                << Qt::endl;
        } else {
            officeReady = true;
            out << "LibreOffice: " << QDir::toNativeSeparators(soffice) << ", the same cells as CSV ("
                << QFileInfo(csv).size() / 1048576.0 << " MiB), " << officeRuns << " conversion(s) in turn with the "
                << "writer" << Qt::endl;
        }
    }

    // The direct writer (fitting and pagination included, as a report run does them) and the bare
    // loop take turns, so that both see the same machine; LibreOffice takes its turns in the first
    // runs.
    const QString pdf = dir.filePath(QStringLiteral("direct.pdf"));
    const QString bare = dir.filePath(QStringLiteral("bare.pdf"));
    const QString streamedPdf = dir.filePath(QStringLiteral("streamed.pdf"));
    // Title, columns and texts without lines, for the writer that receives the lines through Add.
    report::ReportBody head = body;
    head.lines.clear();
    std::vector<double> direct, streamed, reference, officeTimes, directBesideOffice;
    double directPeak = 0, streamedPeak = 0;
    // The longer of the two counts decides: with --runs 3 and --office-runs 5 the writers run five
    // times, so that each conversion has a direct run beside it.
    for (long run = 0; run < std::max(runs, officeReady ? officeRuns : 0L); ++run) {
        if (officeReady && run < officeRuns) {
            QString error;
            const double s = convertWithOffice(soffice, profileUrl, csv, officeDir, &error);
            if (s < 0) {
                out << "LibreOffice failed: " << error << Qt::endl;
                // LibreOffice gets no more turns after a failure, but the times it already has are
                // still reported.
                officeReady = false;
            } else {
                officeTimes.push_back(s);
            }
        }
        // Reset before the timer starts, so that returning freed memory to the system is not
        // counted in the writer's time.
        resetPeak();
        timer.restart();
        QString error;
        const report::PageLayout fitted(body);
        if (!report::WritePdf(fitted, pdf, &error)) {
            out << "WritePdf failed: " << error << Qt::endl;
            return 1;
        }
        direct.push_back(timer.elapsed() / 1000.0);
        // True only when LibreOffice succeeded in this run. Both lists therefore grow together,
        // and entry i of each comes from the same run, even after a failed conversion.
        if (officeTimes.size() > directBesideOffice.size())
            directBesideOffice.push_back(direct.back());
        directPeak = std::max(directPeak, mib(peakKb()));
        // As a run writes it: the lines one at a time, each copied as the run hands over a line.
        resetPeak();
        timer.restart();
        // This writer reports failures by exception, where WritePdf returns false with a text. The
        // writer is destroyed at the end of the block, so its clean-up falls within the measured
        // time.
        try {
            const std::unique_ptr<report::FileWriter> writer = report::OpenPdf(head, streamedPdf);
            for (const report::ReportLine& line : body.lines)
                writer->Add(line);
            writer->Finish();
        } catch (const std::exception& e) {
            out << "the PDF written line by line failed: " << e.what() << Qt::endl;
            return 1;
        }
        streamed.push_back(timer.elapsed() / 1000.0);
        streamedPeak = std::max(streamedPeak, mib(peakKb()));
        timer.restart();
        if (!writeBare(body, bare)) {
            out << "the bare libharu loop failed" << Qt::endl;
            return 1;
        }
        reference.push_back(timer.elapsed() / 1000.0);
    }
    // Needs a list with at least one entry, since it dereferences the smallest and largest. The
    // run counts of at least 1 ensure that for the writers, and the LibreOffice part checks for
    // itself.
    const auto spread = [](const std::vector<double>& v) {
        return QStringLiteral("%1-%2 s")
            .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
    };
    out << "WritePdf (fitting, pages, libharu): median " << median(direct) << " s (" << spread(direct) << "), "
        << QFileInfo(pdf).size() / 1048576.0 << " MiB file, peak " << directPeak << " MiB" << Qt::endl;
    out << "the same, line by line (lines in a temporary file): median " << median(streamed) << " s ("
        << spread(streamed) << "), " << QFileInfo(streamedPdf).size() / 1048576.0 << " MiB file, peak " << streamedPeak
        << " MiB (the body of this benchmark included)" << Qt::endl;
    out << "bare libharu loop, same cells, same font: median " << median(reference) << " s (" << spread(reference)
        << "), " << QFileInfo(bare).size() / 1048576.0 << " MiB file" << Qt::endl;
    out << "ratio: " << median(direct) / median(reference) << " x the bare loop (target: at most 1.5), "
        << direct.size() << " runs each, interleaved" << Qt::endl;
    out << "ratio line by line: " << median(streamed) / median(reference) << " x the bare loop (target: at most 1.5), "
        << streamed.size() << " runs each, interleaved" << Qt::endl;
    if (!officeTimes.empty()) {
        std::vector<double> factors;
        // Each conversion is divided by the direct run that followed it, so a slow spell of the
        // machine weighs on both sides: 12 s against 0.8 s gives 15.
        for (std::size_t i = 0; i < officeTimes.size(); ++i)
            factors.push_back(officeTimes[i] / directBesideOffice[i]);
        out << "LibreOffice, CSV of the same cells to PDF: median " << median(officeTimes) << " s ("
            << spread(officeTimes) << "), "
            << QFileInfo(QDir(officeDir).filePath(QStringLiteral("cells.pdf"))).size() / 1048576.0 << " MiB file"
            << Qt::endl;
        out << "WritePdf against LibreOffice, run by run: median " << median(factors) << " times faster (from "
            << *std::min_element(factors.begin(), factors.end()) << " to "
            << *std::max_element(factors.begin(), factors.end()) << ", " << factors.size() << " pairs)" << Qt::endl;
    }

    if (painter) {
        resetPeak();
        // The layout already exists here, so this time covers drawing and writing but not
        // pagination, unlike the WritePdf figures above.
        timer.restart();
        const QString file = dir.filePath(QStringLiteral("qpainter.pdf"));
        QPdfWriter writer(file);
        // The paper is set before painting begins, so that the first page already has the layout's
        // size.
        report::SetPaper(writer, layout);
        QPainter p;
        if (!p.begin(&writer)) {
            out << "QPdfWriter could not start" << Qt::endl;
            return 1;
        }
        // Page numbers count from 0 and the last one is included.
        report::PaintPages(p, writer, layout, 0, layout.PageCount() - 1);
        // Ending the painter completes the PDF, so its size and time are read after this.
        p.end();
        out << "QPainter + QPdfWriter: " << timer.elapsed() / 1000.0 << " s, " << QFileInfo(file).size() / 1048576.0
            << " MiB file, peak " << mib(peakKb()) << " MiB" << Qt::endl;
    }
    // Printed only for a directory the user named, since the temporary one is gone once main
    // returns.
    if (!outDir.isEmpty())
        out << "files in " << QDir::toNativeSeparators(dir.absolutePath()) << Qt::endl;
    return 0;
}
