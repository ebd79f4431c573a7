// The XLSX output of the detail report, run from the menu panel on the demo database: the cells'
// types and formats read from the workbook's own XML (codes as text, money and rates as numbers
// with their formats, dates as dates), the frozen heading with its autofilter, the group codes and
// names on every row, the kind of each line; and, where LibreOffice is installed, the sheet
// converted back to CSV by it gives every value as the report has it.
#include "host/report/body.h"
#include "host/report/output.h"
#include "host/vcl/exceptions.h"
#include "tests/support/screenenv.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamReader>

#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

namespace {

// Looked up in the screen's list of report names and expected again in the workbook's title cell,
// so one constant has to match both texts exactly.
const QString kBem = QStringLiteral("Depreciação Contábil por Bem");

// One entry of the workbook, through unzip.
QByteArray entry(const QString& workbook, const QString& name)
{
    // A failed start, a timeout or a non-zero exit (an entry that is not in the archive, for one)
    // all give an empty array. The XML readers below turn that into a sheet without cells or a
    // list without formats, so the failure shows up in the caller's comparisons.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, name});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

// An absent t attribute leaves type empty, which in this XML means a number; the type checks below
// rely on that to tell a stored number from a text that looks like one.
struct Cell {
    QString type;  // the t attribute: "inlineStr", "s", "n" or empty (a number)
    int style = 0; // the s attribute
    QString value; // the number, or the text
};

// The cells of a sheet by reference ("A1"), and its other elements' attributes.
struct Sheet {
    // Read with value(), so a reference the sheet never wrote gives a default Cell: an empty cell
    // and a missing one look the same to the tests.
    QMap<QString, Cell> cells;
    QString pane;       // the pane's "ySplit/state"
    QString autoFilter; // its ref
    int rows = 0;
};

// One forward pass: the start of a c element resets `cell`, the v or t elements inside it add the
// text, and the end of the c element stores it under its reference.
Sheet readSheet(const QByteArray& xml)
{
    Sheet sheet;
    QXmlStreamReader r(xml);
    QString ref;
    Cell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Taken before any readElementText(), which moves the reader on and would lose the
            // start element's attributes.
            const auto a = r.attributes();
            if (r.name() == u"row") {
                ++sheet.rows;
            } else if (r.name() == u"c") {
                ref = a.value(QLatin1String("r")).toString();
                cell = Cell{a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toInt(), QString()};
            } else if (r.name() == u"v" || r.name() == u"t") {
                // Appended rather than assigned, since one cell's text may be split over several t
                // elements. readElementText() stops at the end of the v or t, so the enclosing c's
                // end is still seen by the loop.
                cell.value += r.readElementText();
            } else if (r.name() == u"pane") {
                sheet.pane = a.value(QLatin1String("ySplit")).toString() + QLatin1Char('/') +
                             a.value(QLatin1String("state")).toString();
            } else if (r.name() == u"autoFilter") {
                sheet.autoFilter = a.value(QLatin1String("ref")).toString();
            }
        } else if (r.isEndElement() && r.name() == u"c") {
            sheet.cells.insert(ref, cell);
        }
    }
    return sheet;
}

// The number format code of each cell style.
QList<QString> styleFormats(const QByteArray& xml)
{
    // Ids 0 and 14 are built into the format and need no numFmt entry in the file, so they are
    // given here. An id neither declared nor listed becomes "?", which equals none of the expected
    // formats.
    QMap<int, QString> codes = {{0, QStringLiteral("General")}, {14, QStringLiteral("m/d/yyyy")}};
    QList<QString> formats;
    QXmlStreamReader r(xml);
    // A cell's s attribute is an index into cellXfs. The xf elements of cellStyleXfs have the same
    // name, and counting them too would shift each index after them.
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            if (r.name() == u"numFmt")
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                             a.value(QLatin1String("formatCode")).toString());
            else if (r.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && r.name() == u"xf")
                formats.append(codes.value(a.value(QLatin1String("numFmtId")).toInt(), QStringLiteral("?")));
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return formats;
}

// Takes a column counted from 0 and writes it in letters, where no letter stands for zero; hence
// the increment first and the minus one at each step. Column 27: 28 gives (28 - 1) % 26 = 1, 'B',
// then 27 / 26 = 1 gives 'A', so "AB". Column 25 is "Z".
QString columnName(int column)
{
    QString name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

// Both arguments count from 0 while the reference counts rows from 1: ref(0, 0) is "A1", the first
// heading cell.
QString ref(int column, int row)
{
    return columnName(column) + QString::number(row + 1);
}

// The days since 30/12/1899 that a spreadsheet counts a date by.
qint64 serialOf(const QDate& date)
{
    // Starting at 30/12/1899 instead of 01/01/1900 makes up for the 29 February 1900 that
    // spreadsheets count, so the result agrees with them from 01/03/1900 on. 01/01/2025 gives
    // 45658.
    return QDate(1899, 12, 30).daysTo(date);
}

// What the report says a detail line holds, as a spreadsheet reads each value back.
QString expectedValue(const QVariant& v, report::ColumnFormat format)
{
    // Null stays apart from zero: a null amount is expected as an empty cell, a zero one as
    // "0.00".
    if (v.isNull() || !v.isValid())
        return QString();
    switch (format) {
    case report::ColumnFormat::Money:
        // Money is held as a whole number of hundredths: 123456 is expected as "1234.56".
        return QString::number(double(v.toLongLong()) / 100.0, 'f', 2);
    case report::ColumnFormat::Rate:
        // Rates are held in percent and stored in the sheet as a fraction, which the cell's
        // percent format multiplies back: 4 is expected as "0.04".
        return QString::number(v.toDouble() / 100.0, 'g', 12);
    case report::ColumnFormat::Integer:
        return QString::number(v.toLongLong());
    case report::ColumnFormat::Date:
        return QString::number(serialOf(v.toDate()));
    case report::ColumnFormat::Text:
        break;
    }
    return v.toString();
}

// Whether a library whose file name contains `part` is loaded in the process.
bool libraryLoaded(const char* part)
{
    bool found = false;
    // dl_iterate_phdr takes a plain function pointer, so the lambda can capture nothing; the text
    // looked for and the place for the answer travel through its data pointer.
    std::pair<const char*, bool*> wanted(part, &found);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const auto* wanted = static_cast<std::pair<const char*, bool*>*>(data);
            // A part of the name is enough, so a path in front or a version number after ".so"
            // does not matter.
            if (info->dlpi_name && std::strstr(info->dlpi_name, wanted->first))
                *wanted->second = true;
            // Zero keeps the walk going; the loop also passes the objects after a match, which can
            // set `found` but never clear it.
            return 0;
        },
        &wanted);
    return found;
}

} // namespace

// initTestCase makes one workbook and keeps the report body it came from; the slots after it read
// both and compare one with the other. Qt Test runs initTestCase first and skips the tests if it
// fails, so they may count on `file` and `body` being filled.
class tst_ReportXlsx final : public QObject {
    Q_OBJECT

    QTemporaryDir out;
    std::unique_ptr<testenv::ScreenEnv> s;
    report::ReportBody body;
    QString file;

private slots:
    void initTestCase()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        TfrmDeprContBem* f = s->screen;
        // The report's definition has to be in the environment's folder before FormCreate runs.
        // QFile::copy refuses to overwrite, so this also fails if the target is already there.
        QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(QStringLiteral("KVD047-01-bem.json")),
                            QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-01-bem.json"))));
        // The qualified name calls this class's own FormCreate, even if a derived class overrides
        // it.
        f->report::TfrmDadosGerRel::FormCreate(f);
        file = out.filePath(QStringLiteral("bens.xlsx"));
        f->rpddPadrao->ProgressDelay = 60000;
        // Answers the question for a file name without a dialog. Another output than xlsx gets an
        // empty name, so a button wired to the wrong one would leave `file` unwritten and fail the
        // check for it below.
        f->rpddPadrao->AskFileName = [this](report::Output o) {
            return o == report::Output::ToFile(QStringLiteral("xlsx")) ? file : QString();
        };
        int bodies = 0;
        f->rpddPadrao->BodyReady = [&](const report::ReportBody& b, report::Output, const QString&) {
            // A copy, kept as the reference that the later tests hold the workbook against.
            body = b;
            ++bodies;
        };
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepPeriodoAte->SetText(QStringLiteral("30/06/2025"));
        f->cbbReportNames->setCurrentIndex(f->cbbReportNames->findText(kBem));
        auto* button = f->panMenu->findChild<QToolButton*>(QStringLiteral("btnExportarXlsx"));
        QVERIFY(button);
        // The outputs' libraries are loaded by their first use, not by the start: the workbooks'
        // by the first workbook, the printing's (and Qt's print support) by the first print, the
        // PDF library by the first report laid out.
        for (const char* library : {"libxlsxwriter", "libkvdprint", "libQt6PrintSupport", "libhpdf"})
            QVERIFY2(!libraryLoaded(library), library);
        // The checks that follow do not wait for anything, so the export must be complete when the
        // click returns.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(libraryLoaded("libxlsxwriter"));
        QVERIFY(!libraryLoaded("libQt6PrintSupport"));
        QVERIFY2(s->env.presenter->messages.isEmpty(), qPrintable(s->env.presenter->texts().join(QLatin1Char('\n'))));
        // One click must build the report exactly once.
        QCOMPARE(bodies, 1);
        QVERIFY(QFile::exists(file));
        // Two groupings, branch and group of assets: the later tests write this number as `levels
        // = 2` and place their columns by it.
        QCOMPARE(body.groupLabels, (QStringList{QStringLiteral("Filial"), QStringLiteral("Grupo de bem")}));
        // Without unzip each entry would read as empty; checking here names the real cause instead
        // of a string of odd mismatches.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty());
    }
    void cleanupTestCase() { s.reset(); }

    void firstSheetStatesTheReport()
    {
        const Sheet about = readSheet(entry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
        QStringList texts;
        // Reads column A alone; the title must come first, while the company, period and filters
        // may stand in any order.
        for (int r = 0; r < about.rows; ++r)
            texts.append(about.cells.value(ref(0, r)).value);
        QCOMPARE(texts.value(0), QStringLiteral("%1 (KVD047)").arg(kBem));
        for (const QString& t : QStringList{body.companyName, body.periodText} + body.filters)
            QVERIFY2(texts.contains(t), qPrintable(t));
        // The data sheet's name also appears in the CSV file that LibreOffice writes further down,
        // so the two must change together.
        QVERIFY(entry(file, QStringLiteral("xl/workbook.xml")).contains("name=\"Dados\""));
    }

    void cellsHaveTheirTypes()
    {
        const Sheet data = readSheet(entry(file, QStringLiteral("xl/worksheets/sheet2.xml")));
        const QList<QString> formats = styleFormats(entry(file, QStringLiteral("xl/styles.xml")));
        // One row split off and frozen: the heading.
        QCOMPARE(data.pane, QStringLiteral("1/frozen"));
        const int levels = 2;
        const int columns = int(body.columns.size());
        // Columns from 0: a code and a name for each grouping, then the report's own columns, then
        // the kind of line. With 10 report columns the first of them is at 4 and the kind is at
        // 14, column "O".
        const int kind = 2 * levels + columns;
        // Group headers get no row of their own, as their codes and names are repeated on the
        // detail rows. The heading is row 0, so this count is also the index of the last row.
        int lines = 0;
        for (const report::ReportLine& l : body.lines)
            lines += l.kind != report::LineKind::GroupHeader;
        // The filter must span the whole table, kind column and last line included: with the kind
        // at 14 and 20 lines, "A1:O21".
        QCOMPARE(data.autoFilter, QStringLiteral("A1:%1").arg(ref(kind, lines)));
        QCOMPARE(data.cells.value(ref(0, 0)).value, QStringLiteral("Filial (código)"));
        QCOMPARE(data.cells.value(ref(kind, 0)).value, QStringLiteral("Tipo de linha"));

        int row = 0, details = 0, subtotals = 0;
        // The caption of the last branch header passed, which the detail rows up to the next one
        // must agree with.
        QString branch;
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            const report::ReportLine& line = body.lines[i];
            if (line.kind == report::LineKind::GroupHeader) {
                if (line.level == 0)
                    branch = line.caption;
                continue;
            }
            // Advanced before use, since row 0 is the heading; the first line that is not a group
            // header is at row 1.
            ++row;
            const QString kindText = data.cells.value(ref(kind, row)).value;
            if (line.kind == report::LineKind::GroupFooter) {
                ++subtotals;
                QCOMPARE(kindText,
                         line.level == 0 ? QStringLiteral("Subtotal Filial") : QStringLiteral("Subtotal Grupo de bem"));
            } else if (line.kind == report::LineKind::GrandTotal) {
                QCOMPARE(kindText, QStringLiteral("Total geral"));
                // The grand total belongs to no branch, so its code cell must be empty.
                QVERIFY(data.cells.value(ref(0, row)).value.isEmpty());
            } else {
                ++details;
                QCOMPARE(kindText, QStringLiteral("Detalhe"));
                // The branch's code and name on every detail row, as its header names them.
                const Cell code = data.cells.value(ref(0, row));
                const Cell name = data.cells.value(ref(1, row));
                QCOMPARE(code.type, QStringLiteral("inlineStr"));
                // Joins the two cells the way the caption is written, so code and name are checked
                // at once, separators included.
                QCOMPARE(QStringLiteral("Filial: %1 - %2").arg(code.value, name.value), branch);
                QVERIFY(!data.cells.value(ref(2, row)).value.isEmpty()); // the group of assets
            }
            for (int c = 0; c < columns; ++c) {
                const report::ReportColumn& column = body.columns[std::size_t(c)];
                const QVariant& v = line.values[std::size_t(c)];
                const Cell cell = data.cells.value(ref(2 * levels + c, row));
                // A null value must leave the cell empty, not show a zero; its type and format are
                // then not looked at.
                if (v.isNull()) {
                    QVERIFY2(cell.value.isEmpty(), qPrintable(ref(2 * levels + c, row)));
                    continue;
                }
                const QString where = ref(2 * levels + c, row) + QLatin1Char(' ') + column.label;
                // A style beyond the list gives an empty string, which fails the format checks
                // below.
                const QString format = formats.value(cell.style);
                switch (column.format) {
                case report::ColumnFormat::Text:
                    QCOMPARE(cell.type, QStringLiteral("inlineStr"));
                    break;
                case report::ColumnFormat::Money:
                    // Both halves matter: an amount written as text could look right but would not
                    // add up in a spreadsheet.
                    QVERIFY2(cell.type.isEmpty() && format == QStringLiteral("#,##0.00"), qPrintable(where));
                    break;
                case report::ColumnFormat::Rate:
                    QVERIFY2(cell.type.isEmpty() && format == QStringLiteral("0.00%"), qPrintable(where));
                    break;
                case report::ColumnFormat::Date:
                    QVERIFY2(cell.type.isEmpty() && format == QStringLiteral("dd/mm/yyyy"), qPrintable(where));
                    break;
                case report::ColumnFormat::Integer:
                    // Integers are held to being numbers, with no particular format asked of them.
                    QVERIFY2(cell.type.isEmpty(), qPrintable(where));
                    break;
                }
                const QString expected = expectedValue(v, column.format);
                // Texts and date serials must match character by character. The other numbers are
                // compared by value, because the same number may be written "1234.5" in the sheet
                // and "1234.50" here.
                if (column.format == report::ColumnFormat::Text || column.format == report::ColumnFormat::Date)
                    QCOMPARE(cell.value, expected);
                else
                    QVERIFY2(qAbs(cell.value.toDouble() - expected.toDouble()) < 1e-9,
                             qPrintable(where + QLatin1Char(' ') + cell.value + QStringLiteral(" != ") + expected));
            }
        }
        QCOMPARE(row, lines);
        // Guards against a report with no detail or no subtotal, for which the checks above would
        // pass without having tested those kinds.
        QVERIFY(details > 0 && subtotals > 0);
        // A code with leading zeros stays as it is.
        QVERIFY(data.cells.value(ref(2 * levels, 1)).value.startsWith(QLatin1Char('0')));
    }

    // LibreOffice Calc reads every value back: the data sheet converted to CSV (values, not as
    // shown) gives each code, number and date of the report.
    void libreOfficeReadsTheValuesBack()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: the conversion back to CSV is not tried");
        // A profile of its own keeps the user's settings out and stops the call from being handed
        // to a LibreOffice already running on the usual profile.
        QTemporaryDir profile;
        QProcess convert;
        convert.setWorkingDirectory(out.path());
        // Dates as American English writes them, whatever the test's own locale.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on what
        // the machine has set.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        convert.setProcessEnvironment(environment);
        // Field separator ';', quote '"', UTF-8, American English, texts quoted, numbers as they
        // are stored (not as shown), the second sheet.
        convert.start(soffice,
                      {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,true,true,false,false,false,2"),
                       QStringLiteral("--outdir"), out.path(), file});
        // Up to three minutes, as a first start has to build the new profile.
        QVERIFY(convert.waitForFinished(180000));
        QCOMPARE(convert.exitCode(), 0);
        // When a sheet is chosen by number the output can carry the sheet's name after the
        // workbook's; the plain name is tried if that file is not there.
        QString csv = QDir(out.path()).filePath(QStringLiteral("bens-Dados.csv"));
        if (!QFile::exists(csv))
            csv = QDir(out.path()).filePath(QStringLiteral("bens.csv"));
        QFile f(csv);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(csv + QLatin1Char(' ') + convert.readAllStandardError()));
        // Element 0 is the heading, so the indexes agree with `row` below. This needs values
        // without line breaks, since the split pays no heed to quotes.
        const QList<QByteArray> rows = f.readAll().split('\n');
        const int levels = 2;
        int row = 0;
        for (const report::ReportLine& line : body.lines) {
            if (line.kind != report::LineKind::Detail) {
                // Subtotals and the grand total take up a row and are passed over; group headers
                // have none, so the comparison adds 0 for them.
                row += line.kind != report::LineKind::GroupHeader;
                continue;
            }
            ++row;
            // trimmed() drops a carriage return left by the split. A row past the end gives an
            // empty line, so its fields come out empty.
            const QStringList fields = splitCsv(QString::fromUtf8(rows.value(row)).trimmed());
            for (std::size_t c = 0; c < body.columns.size(); ++c) {
                // Skips the code and name of each grouping, the first four fields.
                const QString got = fields.value(2 * levels + int(c));
                const QVariant& v = line.values[c];
                const report::ColumnFormat format = body.columns[c].format;
                const QString expected = expectedValue(v, format);
                if (format == report::ColumnFormat::Text) {
                    QCOMPARE(got, expected);
                } else if (format == report::ColumnFormat::Date) {
                    // Dates in the conversion's language, American English.
                    QCOMPARE(got, v.toDate().toString(QStringLiteral("MM/dd/yyyy")));
                } else if (v.isNull()) {
                    // Has to come before the number is parsed, as an empty text is not a number.
                    // Null texts and dates need no such case: both sides are already empty there.
                    QCOMPARE(got, QString()); // an empty cell (a disposed asset's end-of-period value)
                } else {
                    // Numbers as stored; a percentage keeps its sign ("4%" is 0.04).
                    QString number = got;
                    // For "4%" the sign is cut off and 4 * 0.01 gives 0.04, the value as stored; a
                    // number without the sign is taken as it is.
                    double scale = 1;
                    if (number.endsWith(QLatin1Char('%'))) {
                        number.chop(1);
                        scale = 0.01;
                    }
                    bool ok = false;
                    const double value = number.toDouble(&ok) * scale;
                    QVERIFY2(
                        ok && qAbs(value - expected.toDouble()) < 1e-9,
                        qPrintable(QStringLiteral("row %1 column %2: %3 != %4").arg(row).arg(c).arg(got, expected)));
                }
            }
        }
        QVERIFY(row > 0);
    }

    // The workbook's file gets the permissions the CSV file gets beside it: those a new file gets
    // under the umask, or those of the file it replaces.
    void workbookGetsTheCsvFilesPermissions_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("existing"); // the mode of the files already there; 0: none
        QTest::newRow("umask 022") << 022 << 0;
        QTest::newRow("umask 027") << 027 << 0;
        QTest::newRow("replacing 0640") << 022 << 0640;
    }
    void workbookGetsTheCsvFilesPermissions()
    {
        // Writes the same body through both outputs under one umask, then holds both files to one
        // expected mode.
        QFETCH(int, mask);
        QFETCH(int, existing);
        QTemporaryDir dir;
        const report::FileOutput* xlsx = report::FindFileOutput(QStringLiteral("xlsx"));
        const report::FileOutput* csv = report::FindFileOutput(QStringLiteral("csv"));
        QVERIFY(xlsx && csv);
        const QString book = dir.filePath(QStringLiteral("r.xlsx"));
        const QString text = dir.filePath(QStringLiteral("r.csv"));
        if (existing != 0) {
            for (const QString& file : {book, text}) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.close();
                // chmod sets the mode exactly, whereas the mode given at creation would be cut by
                // the umask then in force.
                QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(existing)), 0);
            }
        }
        // The umask belongs to the whole process, so the old one is put back on both ways out:
        // after the writes, and in the catch before QFAIL returns from the function.
        const mode_t before = ::umask(mode_t(mask));
        try {
            xlsx->Write(body, book);
            csv->Write(body, text);
        } catch (const vcl::Exception& e) {
            ::umask(before);
            QFAIL(qPrintable(e.Message()));
        }
        ::umask(before);
        const auto mode = [](const QString& file) {
            // The mask 07777 drops the file type and keeps the permission bits. A file that is not
            // there gives -1, which equals no expected mode.
            struct stat st {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        // A new file starts from 0666 less the umask: 022 gives 0644 and 027 gives 0640. A file
        // being replaced passes on its own mode, 0640 in the last row, where the umask alone would
        // have given 0644.
        const int expected = existing != 0 ? existing : (0666 & ~mask);
        QCOMPARE(mode(text), expected);
        QCOMPARE(mode(book), expected);
    }

    // A file that cannot be written is one message saying where and why, and leaves nothing behind.
    void unwritableTargetsAreSaid_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        // The %1 is filled in the test with the path of the folder that does not exist, known only
        // once the temporary folder is made. The other reason has no %1 and stays as it is.
        QTest::newRow("missing folder") << "falta/r.xlsx"
                                        << "a pasta '%1' não existe";
        QTest::newRow("a folder") << "pasta"
                                  << "não de um arquivo comum";
    }
    void unwritableTargetsAreSaid()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The one thing in the folder beforehand: the target of the second row, and the only entry
        // allowed to remain after either.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pasta")));
        const QString path = dir.filePath(target);
        const report::FileOutput* xlsx = report::FindFileOutput(QStringLiteral("xlsx"));
        QVERIFY(xlsx);
        // Stays empty if Write throws nothing, and then fails the check for the path; a silent
        // success is caught that way.
        QString message;
        try {
            xlsx->Write(body, path);
        } catch (const vcl::Exception& e) {
            message = e.Message();
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(reason.arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("falta"))))),
                 qPrintable(message));
        // Hidden entries are listed too, so a temporary file left under a dotted name would be
        // noticed, as would a "falta" folder made along the way.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("pasta")});
    }

private:
    // Splits one line at the semicolons outside quotes and takes the quotes off: "a;b";"c ""d""";5
    // gives a;b then c "d" then 5.
    static QStringList splitCsv(const QString& line)
    {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar ch = line.at(i);
            if (quoted) {
                // Tested before the closing quote, because a doubled quote inside quotes stands
                // for one quote; taken singly, the first of the pair would end the field. The
                // length check covers a quote that is the line's last character.
                if (ch == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else if (ch == u'"') {
                    quoted = false;
                } else {
                    field += ch;
                }
            } else if (ch == u'"') {
                quoted = true;
            } else if (ch == u';') {
                fields.append(field);
                field.clear();
            } else {
                field += ch;
            }
        }
        // No separator follows the last field, so it is added here. Empty fields are kept, which
        // the lookup by column number needs: "a;;b" gives three, and an empty line gives one.
        fields.append(field);
        return fields;
    }
};

// Supplies main() with the application object that the screen's widgets need. The .moc is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_ReportXlsx)
#include "tst_reportxlsx.moc"
