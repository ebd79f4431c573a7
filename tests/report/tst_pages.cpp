// The report's pages: fitting, pagination and placement of the layout, and its backends (the PDF
// file, QPainter, printing, the preview window), all from bodies made here by hand.
#include "host/report/body.h"
#include "host/report/layout.h"
#include "host/report/output.h"
#include "host/report/render.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <cmath>
#include <map>
#include <zlib.h>

namespace {

using report::ColumnFormat;
using report::LineKind;
using report::ReportBody;
using report::ReportLine;

// ---------------------------------------------------------------------------------------------
// Bodies

ReportBody makeBody(bool landscape = true)
{
    // The tests address these columns by index, so their order is part of the contract: 1 is the
    // description, 3 and 5 are the money columns that footers and totals fill, 4 is the rate. A
    // column added or moved here means changing detail(), caption() and the tests that index
    // values or columns.
    ReportBody body;
    body.code = QStringLiteral("KVD047");
    body.title = QStringLiteral("Relatório Depreciação Contábil de Bem");
    body.companyName = QStringLiteral("0001 - Indústria de Máquinas Ltda.");
    body.periodText = QStringLiteral("Período: 01/01/2025 a 30/06/2025");
    // The page header prints this as "01/07/2025 09:30". The pagination test compares that text
    // literally, so a new time here has to be changed there too.
    body.issuedAt = QDateTime(QDate(2025, 7, 1), QTime(9, 30));
    body.landscape = landscape;
    // The asked widths are in millimetres and add up to 170, less than the width of an A4 sheet
    // either way up. The last flag is set for the description alone, which is the column whose
    // long values the tests expect to wrap.
    body.columns = {
        {QStringLiteral("CDBEM"), QStringLiteral("Código"), ColumnFormat::Text, Qt::AlignLeft, 20, false},
        {QStringLiteral("DSBEM"), QStringLiteral("Descrição"), ColumnFormat::Text, Qt::AlignLeft, 60, false, true},
        {QStringLiteral("DTAQUISICAO"), QStringLiteral("Aquisição"), ColumnFormat::Date, Qt::AlignHCenter, 20, false},
        {QStringLiteral("VLAQUISICAO"), QStringLiteral("Valor de aquisição"), ColumnFormat::Money, Qt::AlignLeft, 28,
         true},
        {QStringLiteral("TXDEPREC"), QStringLiteral("Taxa (%)"), ColumnFormat::Rate, Qt::AlignRight, 14, false},
        {QStringLiteral("VLDEPRPER"), QStringLiteral("Depreciação no período"), ColumnFormat::Money, Qt::AlignRight, 28,
         true},
    };
    return body;
}

// A line whose values all derive from i, so it can be recognised on a page. detail(3) has the code
// "1003", the description "Máquina nº 3", the date 04/01/2020, 100337 cents (1.003,37), the rate
// 10 and 2553 cents (25,53).
ReportLine detail(int i)
{
    ReportLine line; // money in whole cents, rates in percent
    // One value per column of makeBody(), in the same order. None is null, which lets the
    // pagination test expect as many detail texts as lines times columns.
    line.values = {QString::number(1000 + i),
                   QStringLiteral("Máquina nº %1").arg(i),
                   QDate(2020, 1, 1).addDays(i),
                   100037.0 + 100.0 * i,
                   10.0,
                   2550.0 + i};
    return line;
}

// A line that carries a caption: a group header, a group footer or the grand total. The two sums
// are taken up for footers and totals and ignored for headers, whose values stay empty.
ReportLine caption(LineKind kind, int level, const QString& text, double value = 0, double period = 0)
{
    ReportLine line;
    line.kind = kind;
    line.level = level;
    line.caption = text;
    // The sums go to indexes 3 and 5, under the money columns. The other four cells are null and
    // make no text, so a total shows three texts: its caption and two sums.
    if (kind == LineKind::GroupFooter || kind == LineKind::GrandTotal)
        line.values = {QVariant(), QVariant(), QVariant(), value, QVariant(), period};
    return line;
}

// The number of a new line is its index in the body, captions included. After two group headers
// the first detail is therefore detail(2), and repeated calls go on counting without giving two
// lines the same code.
void addDetails(ReportBody& body, int count)
{
    for (int i = 0; i < count; ++i)
        body.lines.push_back(detail(static_cast<int>(body.lines.size())));
}

// Two branches of two groups each, with their footers and the grand total.
ReportBody groupedBody(int perGroup)
{
    // With n lines per group the body has 4n + 13 lines: for each branch a header, a footer and
    // two groups of n + 2, then the grand total. For n = 3 that is 25 lines: 0 is the branch
    // header, 1 the group header, 2 to 4 its details and 5 its footer. Tests that replace a line
    // by index count on this.
    ReportBody body = makeBody();
    double grandValue = 0;
    double grandPeriod = 0;
    for (int b = 1; b <= 2; ++b) {
        body.lines.push_back(caption(LineKind::GroupHeader, 0, QStringLiteral("Filial %1 - São Paulo").arg(b)));
        double branchValue = 0;
        double branchPeriod = 0;
        for (int g = 1; g <= 2; ++g) {
            body.lines.push_back(
                caption(LineKind::GroupHeader, 1, QStringLiteral("Grupo %1.%2 - Máquinas").arg(b).arg(g)));
            double value = 0;
            double period = 0;
            for (int i = 0; i < perGroup; ++i) {
                const ReportLine line = detail(static_cast<int>(body.lines.size()));
                // The sums are read back from the values just made, so the footers agree with
                // their details even if the amounts in detail() change.
                value += line.values[3].toDouble();
                period += line.values[5].toDouble();
                body.lines.push_back(line);
            }
            body.lines.push_back(
                caption(LineKind::GroupFooter, 1, QStringLiteral("Total Grupo %1.%2").arg(b).arg(g), value, period));
            // Group sums roll up into the branch once the group's footer is written, and branch
            // sums into the grand total in the same way further down. The two group variables
            // start from zero in each turn of the loop.
            branchValue += value;
            branchPeriod += period;
        }
        body.lines.push_back(
            caption(LineKind::GroupFooter, 0, QStringLiteral("Total Filial %1").arg(b), branchValue, branchPeriod));
        grandValue += branchValue;
        grandPeriod += branchPeriod;
    }
    body.lines.push_back(caption(LineKind::GrandTotal, 0, QStringLiteral("Total geral"), grandValue, grandPeriod));
    return body;
}

// How many detail lines a page of the body's shape holds.
int detailsPerPage(const ReportBody& shape)
{
    // The lines are replaced but the rest of the shape is kept, so header lines and a footer text
    // already set reduce the result. Callers must set them before asking. The count holds for
    // details as low as detail(0); one with a wrapped description takes more room.
    ReportBody body = shape;
    body.lines = {detail(0)};
    const report::PageLayout layout(body);
    const report::PageFrame& f = layout.Frame();
    // The millionth of a point keeps floor() from losing a line to rounding: a body area of 400
    // points and lines of 10 could come out as 39.9999999 and give 39 instead of 40.
    return static_cast<int>(std::floor((f.bodyBottom - f.bodyTop + 1e-6) / layout.LineHeight(0)));
}

// Returns copies in the order the page lists them, so a caller may pass the temporary that Page()
// returns and keep the result. Several tests rely on that order, such as caption first and sums
// after it.
std::vector<report::PageText> textsOf(const report::PageItems& items, report::TextRole role)
{
    std::vector<report::PageText> out;
    for (const report::PageText& t : items.texts)
        if (t.role == role)
            out.push_back(t);
    return out;
}

// Callers often take an item with value(n), which gives an empty string when the page has too few
// texts. A missing text then fails as a comparison and not as an access out of range.
QStringList stringsOf(const report::PageItems& items, report::TextRole role)
{
    QStringList out;
    for (const report::PageText& t : textsOf(items, role))
        out.append(t.text);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading back a PDF: per page, the strings shown and where (a content stream with /FlateDecode
// inflated once).

struct PdfText {
    // The string's bytes with its escapes resolved but still in the file's encoding. decode()
    // turns them into text, while the accent test compares the bytes themselves.
    QByteArray bytes;
    double x = 0;
    // Measured downwards from the top of the page like the layout's y, not upwards as in the file;
    // showText() turns it over.
    double y = 0;
    double size = 0;
    bool bold = false;
};

// The result of readPdf(). A file that cannot be opened leaves the defaults, a count of -1 and no
// pages, so comparing the count with the layout's fails without a separate check.
struct PdfFile {
    int count = -1; // the page tree's /Count
    std::vector<std::vector<PdfText>> pages;
    bool compressed = false;
    int unreadable = 0; // content streams that did not inflate
};

// The bytes of a zlib stream, inflated; empty when they are no zlib stream.
QByteArray inflated(const QByteArray& bytes)
{
    // Zeroing the structure selects zlib's own allocator and gives inflateInit() the empty input
    // that it may look at. The real input is attached after it succeeds.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[1 << 14];
    // zlib declares next_in without const in its default build although inflate() just reads from
    // it, hence the cast.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    int status = Z_OK;
    // Goes on while zlib makes progress. The end of the stream, damaged data, and input that stops
    // too early (Z_BUF_ERROR, as no further step is possible) all leave the loop, so a truncated
    // stream cannot keep it running.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        // avail_out is what was left unused of the buffer, so the difference is what this turn
        // produced. It is appended before the status is looked at, because the last call can
        // return both data and Z_STREAM_END.
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    // A partial result is dropped. An intact stream of nothing also gives an empty array, and
    // readPdf() counts that page as unreadable too.
    return status == Z_STREAM_END ? out : QByteArray();
}

// The text of a PDF literal string starting after its "(".
QByteArray literal(const QByteArray& s, qsizetype& i)
{
    // On entry i is at the first byte after the opening parenthesis, on return just past the
    // closing one, so showText() can go on from there. Balanced inner parentheses belong to the
    // text: "a(b)c)" gives "a(b)c". If the closing one is missing, i ends at the size and the
    // caller's loop stops.
    QByteArray out;
    int depth = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            if (e >= '0' && e <= '7') {
                int value = 0;
                int digits = 0;
                // An octal escape has one to three digits. For \351 the value runs 3, 29, 233,
                // which is the byte 0xE9, an "é" in Windows-1252. Stopping at three leaves a digit
                // that follows the escape to the text.
                while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                    value = value * 8 + (s[i] - '0');
                    ++i;
                    ++digits;
                }
                // The digit loop stops one past the last digit and the for loop is about to
                // advance again. Without this step back the character after the escape would be
                // lost.
                --i;
                out += static_cast<char>(value);
            } else {
                // An escaped parenthesis or backslash falls to the last case and stands for
                // itself. It does not pass through the depth count below, so "\(" needs no
                // partner.
                const char plain = e == 'n'   ? '\n'
                                   : e == 'r' ? '\r'
                                   : e == 't' ? '\t'
                                   : e == 'b' ? '\b'
                                   : e == 'f' ? '\f'
                                              : e;
                out += plain;
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            // At depth 0 this is the parenthesis that closes the string; deeper, it pairs with an
            // inner one and is kept.
            if (depth == 0) {
                ++i;
                return out;
            }
            --depth;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A small reader of content streams that knows BT, Tf, Td and Tj. Operands are collected until an
// operator uses them. On a page 595 points high, "BT /F2 7.5 Tf 40 500 Td (Total) Tj" gives
// "Total" at x 40, y 95, size 7.5. Positions set by other operators, such as Tm or cm, are not
// followed.
std::vector<PdfText> showText(const QByteArray& content, const std::map<QByteArray, bool>& boldByName,
                              double pageHeight)
{
    std::vector<PdfText> texts;
    std::vector<double> numbers;
    QByteArray name;
    QByteArray string;
    double lineX = 0, lineY = 0, size = 0;
    bool bold = false;
    qsizetype i = 0;
    const auto delimiter = [](char c) { return QByteArray(" \t\r\n()/[]<>").contains(c); };
    while (i < content.size()) {
        const char c = content[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++i;
        } else if (c == '(') {
            // The string must be read in one go by literal(). Its blanks, slashes and digits would
            // otherwise be taken for tokens of the stream.
            ++i;
            string = literal(content, i);
        } else if (c == '/') {
            const qsizetype start = ++i;
            while (i < content.size() && !delimiter(content[i]))
                ++i;
            name = content.mid(start, i - start);
        } else {
            const qsizetype start = i;
            while (i < content.size() && !delimiter(content[i]))
                ++i;
            // An empty token means that c is a delimiter with no branch of its own, such as "[" or
            // "<". It is stepped over; without that, i would not move and the loop would not end.
            if (i == start) {
                ++i;
                continue;
            }
            const QByteArray token = content.mid(start, i - start);
            bool isNumber = false;
            const double number = token.toDouble(&isNumber);
            if (isNumber) {
                numbers.push_back(number);
                continue;
            }
            if (token == "BT") {
                // A text object starts from the origin again. Without the reset, the Td of the
                // second text would add to the position of the first.
                lineX = lineY = 0;
            } else if (token == "Tf" && !numbers.empty()) {
                size = numbers.back();
                // The font's name comes before its size, so name holds the one that belongs to
                // this Tf. A name missing from the resources counts as regular.
                bold = boldByName.count(name) ? boldByName.at(name) : false;
            } else if (token == "Td" && numbers.size() >= 2) {
                // Td moves relative to the start of the current line, so moves add up inside a
                // text object: 40 500 and then 0 -12 leads to 40, 488. The last two numbers are
                // its operands.
                lineX += numbers[numbers.size() - 2];
                lineY += numbers[numbers.size() - 1];
            } else if (token == "Tj") {
                // PDF measures y from the bottom of the page and the layout from the top. The turn
                // happens here once, so the comparisons need not know about it.
                texts.push_back({string, lineX, pageHeight - lineY, size, bold});
            }
            // Operators that are not interpreted drop their operands too. The numbers of a line or
            // a colour would otherwise be left over when the next Tf or Td looks at what was
            // collected.
            numbers.clear();
        }
    }
    return texts;
}

// Reads just enough of a PDF for the files that WritePdf() and its streamed form produce, with
// patterns in place of a parser: objects of generation 0, one flat list of pages, and fonts named
// F and a number. The spacing in the patterns is part of that; the files of QPrinter go through
// qtPdfPageCount().
PdfFile readPdf(const QString& file)
{
    PdfFile pdf;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return pdf;
    // Latin-1 maps each byte to the character of the same code and back. The patterns can thus run
    // over the binary parts as well, and toLatin1() later returns a stream's exact bytes.
    const QString all = QString::fromLatin1(f.readAll());
    // Looks at the whole file, fonts included, so the flag is false only when no stream at all is
    // compressed.
    pdf.compressed = all.contains(QLatin1String("/FlateDecode"));
    const QRegularExpression count(QStringLiteral("/Type /Pages[^>]*/Count (\\d+)"));
    if (const auto m = count.match(all); m.hasMatch())
        pdf.count = m.captured(1).toInt();
    // Objects by number.
    std::map<int, QString> objects;
    // The lazy match ends at the first "endobj" after the object's start, which keeps one match
    // from swallowing the objects behind it. The dot has to match line ends because an object
    // spans several lines.
    const QRegularExpression object(QStringLiteral("(\\d+) 0 obj(.*?)endobj"),
                                    QRegularExpression::DotMatchesEverythingOption);
    for (auto it = object.globalMatch(all); it.hasNext();) {
        const auto m = it.next();
        objects[m.captured(1).toInt()] = m.captured(2);
    }
    // Font resources: name -> bold, from the resource dictionaries and the font objects.
    std::map<QByteArray, bool> boldByName;
    // The names of all pages go into one map and a later entry replaces an earlier one, so a name
    // has to mean the same font throughout the file.
    const QRegularExpression resource(QStringLiteral("/(F\\d+) (\\d+) 0 R"));
    for (auto it = resource.globalMatch(all); it.hasNext();) {
        const auto m = it.next();
        const QString& font = objects[m.captured(2).toInt()];
        // An embedded font's name can have a prefix before it, as in "ABCDEF+LiberationSans-Bold";
        // \S* covers that prefix and the family.
        boldByName[m.captured(1).toLatin1()] = font.contains(QRegularExpression(QStringLiteral("/BaseFont /\\S*Bold")));
    }
    const QRegularExpression kids(QStringLiteral("/Kids \\[([^\\]]*)\\]"));
    const QRegularExpression reference(QStringLiteral("(\\d+) 0 R"));
    const QRegularExpression contents(QStringLiteral("/Contents (\\d+) 0 R"));
    // Captures the fourth number, the upper edge: for [0 0 841.89 595.28] the height is 595.28.
    // Using it as the height supposes that the lower edge is 0.
    const QRegularExpression media(QStringLiteral("/MediaBox \\[ *[-\\d.]+ +[-\\d.]+ +[-\\d.]+ +([-\\d.]+) *\\]"));
    const QRegularExpression stream(QStringLiteral("stream\\r?\\n(.*)\\r?\\nendstream"),
                                    QRegularExpression::DotMatchesEverythingOption);
    const auto k = kids.match(all);
    if (!k.hasMatch())
        return pdf;
    // Pages are taken in the order of /Kids, which is the order a viewer shows, and not by object
    // number. The index in pages is therefore the layout's page number.
    for (auto it = reference.globalMatch(k.captured(1)); it.hasNext();) {
        const QString& page = objects[it.next().captured(1).toInt()];
        const double height = media.match(page).captured(1).toDouble();
        const auto c = contents.match(page);
        // operator[] may insert an empty entry for a number that is not there, but references into
        // a std::map survive an insertion, so page stays valid. An empty entry then yields a page
        // without texts.
        const QString& content = objects[c.captured(1).toInt()];
        QByteArray bytes = stream.match(content).captured(1).toLatin1();
        // Only the dictionary in front of the data is searched. The bytes of the stream could
        // contain the same word by chance, or as text of the report.
        if (content.left(content.indexOf(QLatin1String("stream"))).contains(QLatin1String("/FlateDecode"))) {
            bytes = inflated(bytes);
            if (bytes.isEmpty())
                ++pdf.unreadable;
        }
        // The page is added even when its stream was unreadable, so that the pages after it keep
        // their numbers.
        pdf.pages.push_back(showText(bytes, boldByName, height));
    }
    return pdf;
}

// Windows-1252 as the test knows it (not through the code under test): Latin-1 plus the few
// characters of 0x80..0x9F that the tests use.
QString decode(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes) {
        // char may be signed, and then 0xE7 would be negative: it would match none of the codes
        // below and give a wrong QChar. Through uchar it is 231, the "ç".
        const uchar b = static_cast<uchar>(c);
        out += b == 0x80   ? QChar(0x20AC)
               : b == 0x85 ? QChar(0x2026)
               : b == 0x93 ? QChar(0x201C)
               : b == 0x94 ? QChar(0x201D)
               : b == 0x96 ? QChar(0x2013)
                           : QChar(b);
    }
    return out;
}

// A page of the PDF shows the layout's page: its texts, in order, in place, size and weight.
void compareWithLayout(const std::vector<PdfText>& texts, const report::PageItems& items, int page)
{
    // A failing QCOMPARE or QVERIFY returns from this function only. Callers must ask
    // QTest::currentTestFailed() after the call, or they would go on to the next page.
    QCOMPARE(texts.size(), items.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const report::PageText& t = items.texts[i];
        QCOMPARE(decode(texts[i].bytes), t.text);
        QVERIFY2(std::abs(texts[i].x - t.x) < 0.02 && std::abs(texts[i].y - t.y) < 0.02,
                 qPrintable(QStringLiteral("page %1: %2 at %3,%4 in the PDF, %5,%6 in the layout")
                                .arg(page + 1)
                                .arg(t.text)
                                .arg(texts[i].x)
                                .arg(texts[i].y)
                                .arg(t.x)
                                .arg(t.y)));
        // QCOMPARE on doubles allows a relative difference of about one in 10^12, far less than
        // the positions get above. A size that was noticeably rounded on its way into the file
        // fails here.
        QCOMPARE(texts[i].size, t.size);
        QCOMPARE(texts[i].bold, t.bold);
    }
}

// For the PDFs that Qt's own printer engine writes. Their spacing and line breaks differ from what
// readPdf() expects, so this pattern allows any white space and other keys before /Count. The
// result is -1 when the file cannot be opened or has no such entry.
int qtPdfPageCount(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\b.*?/Count\\s+(\\d+)"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const auto m = count.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// ---------------------------------------------------------------------------------------------
// A paint device that records what QPainter is asked to draw.

class RecordingEngine final : public QPaintEngine {
public:
    struct Text {
        QString text;
        QPointF at;
        bool bold;
        double pointSize;
        QString family;
    };
    // Claiming all features makes QPainter pass on text and lines as they are. For a missing
    // feature it would emulate, and the calls to be recorded could arrive in another form.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // State changes are ignored, since the font comes with the text item. A transform set on the
    // painter therefore leaves no trace in the recorded positions: PaintPage() has to scale the
    // coordinates itself, which is why the test divides them by the scale.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // QFontInfo gives the family that Qt really found, while item.font() holds the one asked
        // for. A silent substitution by another installed font thus becomes visible.
        texts.push_back(
            {item.text(), p, item.font().bold(), item.font().pointSizeF(), QFontInfo(item.font()).family()});
    }
    // The parameter hides the member of the same name, hence this->.
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            this->lines.push_back(lines[i]);
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<Text> texts;
    std::vector<QLineF> lines;
};

// A page-sized surface of 72 * scale dots per inch, on which one point takes scale pixels. For A4
// landscape (841.89 by 595.28 points) at scale 2 it has 1684 by 1191 pixels at 144 dpi.
class RecordingDevice final : public QPaintDevice {
public:
    RecordingDevice(double widthPoints, double heightPoints, double scale)
        : width_(qCeil(widthPoints * scale)), height_(qCeil(heightPoints * scale)), dpi_(qRound(72 * scale))
    {
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const in QPaintDevice but must hand out an engine that can
    // be written to. The test reads the recorded calls from here afterwards.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmWidthMM:
            // Follows from pixels and resolution, so that the metrics agree with each other: 1684
            // * 25.4 / 144 rounds to 297 mm, the long side of A4.
            return qRound(width_ * 25.4 / dpi_);
        case PdmHeightMM:
            return qRound(height_ * 25.4 / dpi_);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Logical and physical resolution are the same, so a font size in points is converted
            // with the one number that the test uses to check it.
            return dpi_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int width_;
    int height_;
    int dpi_;
};

// Installs a printer setup for the lifetime of the guard.
class ScopedPrinterSetup final {
public:
    // SetPrinterSetup() returns the setup it replaces, and that one is kept for the destructor.
    // The setups of the tests capture local variables by reference, so the guard must be declared
    // after those variables; it is then destroyed first, also when a failed check leaves the
    // function early.
    explicit ScopedPrinterSetup(report::PrinterSetup setup) : previous_(report::SetPrinterSetup(std::move(setup))) {}
    ~ScopedPrinterSetup() { report::SetPrinterSetup(std::move(previous_)); }
    // A copy would restore the previous setup a second time, possibly after another one had been
    // installed.
    ScopedPrinterSetup(const ScopedPrinterSetup&) = delete;
    ScopedPrinterSetup& operator=(const ScopedPrinterSetup&) = delete;

private:
    report::PrinterSetup previous_;
};

// Finds a widget by object name and type, so a widget of the right name but another class gives
// null as well. The warning says which one was missing; the caller must test the pointer before
// using it.
template <class W> W* child(QDialog& dialog, const char* name)
{
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no widget named %s", name);
    return w;
}

} // namespace

class tst_Pages final : public QObject {
    Q_OBJECT

    QTemporaryDir config_; // the settings the save dialog keeps, away from the user's own

private slots:
    // Qt Test calls this once, before the first test function.
    void initTestCase()
    {
        // The expected texts are written in Brazilian format, such as "01/07/2025 09:30" and
        // "123,45". Fixing the locale here makes them independent of the machine.
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    // -----------------------------------------------------------------------------------------
    // Pagination

    void paginationFillsPagesAndRepeatsHeaders_data()
    {
        // The rows count in pages because the number of lines on a page depends on orientation,
        // header lines and footer. The test turns them into lines: at 40 to a page, the row of 1
        // and 1 makes 41 lines on two pages.
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("pages"); // full pages before the last
        QTest::addColumn<int>("extra"); // lines on the last page (0: none beyond the full pages)
        QTest::addColumn<QStringList>("headerLines");
        QTest::addColumn<QString>("footer");
        const QStringList none;
        const QStringList filters = {QStringLiteral("Filiais: 0001 a 0005"), QStringLiteral("Índice: UFIR")};
        // A body without lines still has one page, with its header and column headings.
        QTest::newRow("no lines") << true << 0 << 0 << none << QString();
        QTest::newRow("one line") << true << 0 << 1 << none << QString();
        QTest::newRow("exactly one page") << true << 1 << 0 << none << QString();
        QTest::newRow("one page and one line") << true << 1 << 1 << none << QString();
        QTest::newRow("three pages less one line") << true << 2 << -1 << none << QString();
        QTest::newRow("portrait, two pages and five") << false << 2 << 5 << none << QString();
        QTest::newRow("header lines and footer") << true << 2 << 3 << filters << QStringLiteral("Uso interno");
        QTest::newRow("portrait, footer only") << false << 1 << 1 << none << QStringLiteral("Uso interno");
    }
    void paginationFillsPagesAndRepeatsHeaders()
    {
        QFETCH(bool, landscape);
        QFETCH(int, pages);
        QFETCH(int, extra);
        QFETCH(QStringList, headerLines);
        QFETCH(QString, footer);
        ReportBody body = makeBody(landscape);
        body.headerLines = headerLines;
        body.footerText = footer;
        // Asked after the header lines and the footer are set, as they lower the number that fits.
        const int perPage = detailsPerPage(body);
        QVERIFY(perPage > 10);
        // Header lines and the footer take room from the lines.
        ReportBody bare = makeBody(landscape);
        const double bareHeight =
            report::PageLayout(bare).Frame().bodyBottom - report::PageLayout(bare).Frame().bodyTop;
        const double height = report::PageLayout(body).Frame().bodyBottom - report::PageLayout(body).Frame().bodyTop;
        // Compares two truth values: the area is smaller exactly when there are header lines or a
        // footer, and a body without either must have the full height.
        QCOMPARE(height < bareHeight, !headerLines.isEmpty() || !footer.isEmpty());
        const int lines = pages * perPage + extra;
        addDetails(body, lines);
        const report::PageLayout layout(body);

        const report::PageFrame& f = layout.Frame();
        QCOMPARE(f.width > f.height, landscape);
        QCOMPARE(qRound(std::max(f.width, f.height) * 10), 8419); // A4: 297 mm
        QCOMPARE(qRound(std::min(f.width, f.height) * 10), 5953); // 210 mm
        // Integer division rounded up, with a least value of one: at 40 to a page, 80 lines give
        // (80 + 39) / 40 = 2 pages, 81 give 3, and 0 would give 0 without the max.
        const int expectedPages = std::max(1, (lines + perPage - 1) / perPage);
        QCOMPARE(layout.PageCount(), expectedPages);

        std::size_t next = 0;
        for (int p = 0; p < layout.PageCount(); ++p) {
            const report::LineRange range = layout.LinesOf(p);
            // Ranges must join without gap or overlap: a page's first line is the end of the page
            // before. The check after the loop that next reached the number of lines then proves
            // that none was lost.
            QCOMPARE(range.first, next);
            const std::size_t expectedLines =
                p + 1 < layout.PageCount() ? static_cast<std::size_t>(perPage) : static_cast<std::size_t>(lines) - next;
            QCOMPARE(range.end - range.first, expectedLines);
            next = range.end;

            const report::PageItems items = layout.Page(p);
            const QStringList header = stringsOf(items, report::TextRole::PageHeader);
            // The order matters as well as the texts, and the header lines follow these six on
            // every page. The page count printed here is the expected one, not the one the layout
            // reports.
            const QStringList expectedHeader = {
                body.companyName, body.code,
                body.title,       QStringLiteral("Emissão: 01/07/2025 09:30"),
                body.periodText,  QStringLiteral("Página %1 de %2").arg(p + 1).arg(expectedPages)};
            QCOMPARE(header, expectedHeader + headerLines);
            QCOMPARE(stringsOf(items, report::TextRole::PageFooter),
                     footer.isEmpty() ? QStringList() : QStringList{footer});
            // Header above the headings, headings above the lines, the footer below them.
            double headerBottom = 0;
            // The largest y is the lowest baseline of the header, as y grows downwards. It is the
            // limit that the headings must stay clear of.
            for (const report::PageText& t : textsOf(items, report::TextRole::PageHeader))
                headerBottom = std::max(headerBottom, t.y);
            for (const report::PageText& t : textsOf(items, report::TextRole::Heading))
                QVERIFY(t.y > headerBottom + 5 && t.y < f.bodyTop);
            for (const report::PageText& t : textsOf(items, report::TextRole::PageFooter))
                QVERIFY(t.y > f.bodyBottom && t.y < f.height);
            // Every column heading, whole (a heading may take two lines).
            for (std::size_t c = 0; c < body.columns.size(); ++c) {
                QStringList parts;
                for (const report::PageText& t : textsOf(items, report::TextRole::Heading))
                    if (t.column == static_cast<int>(c))
                        parts.append(t.text);
                // A label that was wrapped comes in pieces, split at a blank. Joined by a blank,
                // "Valor de" and "aquisição" give the label again, so a lost or cut word shows up.
                QCOMPARE(parts.join(QLatin1Char(' ')), body.columns[c].label);
            }
            // One text per filled cell, on the page's lines, inside the body area.
            const auto details = textsOf(items, report::TextRole::Detail);
            // detail() fills all the cells and its short values take one line each, so 40 lines on
            // a page make 240 texts.
            QCOMPARE(details.size(), (range.end - range.first) * body.columns.size());
            for (const report::PageText& t : details) {
                // PageText::line counts from the start of the body, not of the page.
                QVERIFY(t.line >= static_cast<int>(range.first) && t.line < static_cast<int>(range.end));
                QVERIFY2(t.y > f.bodyTop && t.y < f.bodyBottom, qPrintable(QString::number(t.y)));
            }
        }
        QCOMPARE(next, static_cast<std::size_t>(lines));
    }

    void linesAndTotalsKeepTheirOrder()
    {
        // 37 lines per group make a body of 161 lines.
        const ReportBody body = groupedBody(37);
        const report::PageLayout layout(body);
        QVERIFY(layout.PageCount() >= 3);
        // Every line of the body is shown once, in order, across the pages.
        std::vector<int> shown;
        QStringList footers;
        for (int p = 0; p < layout.PageCount(); ++p)
            for (const report::PageText& t : layout.Page(p).texts) {
                // Headers repeated on a later page carry the index of the original line. Counting
                // them would show that line twice.
                if (t.continued)
                    continue;
                // The cells of a line share its index and collapse into one entry as long as they
                // follow each other. A line that came back after another one would be entered
                // again and fail the comparison with the plain sequence.
                if (t.line >= 0 && (shown.empty() || shown.back() != t.line))
                    shown.push_back(t.line);
                // A column below 0 marks the caption; the sums have the index of their column.
                // Each footer is thus listed once.
                if ((t.role == report::TextRole::GroupFooter || t.role == report::TextRole::GrandTotal) && t.column < 0)
                    footers.append(t.text);
            }
        std::vector<int> all(body.lines.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        QCOMPARE(shown, all);
        QCOMPARE(footers, (QStringList{"Total Grupo 1.1", "Total Grupo 1.2", "Total Filial 1", "Total Grupo 2.1",
                                       "Total Grupo 2.2", "Total Filial 2", "Total geral"}));
        // The sums as the report formats them, in their columns, on the last page.
        const report::PageItems last = layout.Page(layout.PageCount() - 1);
        // The caption comes first, then the sums in column order. The null cells between them make
        // no text.
        const auto grand = textsOf(last, report::TextRole::GrandTotal);
        QCOMPARE(grand.size(), std::size_t(3));
        QCOMPARE(grand[1].text, report::FormatValue(body.lines.back().values[3], ColumnFormat::Money));
        QCOMPARE(grand[1].column, 3);
        QCOMPARE(grand[2].text, report::FormatValue(body.lines.back().values[5], ColumnFormat::Money));
        QCOMPARE(grand[2].column, 5);
    }

    // A page ends only when what follows does not fit; it never ends with a group header, and no
    // page opens with a total. Checked over every length of the second group.
    void pagesBreakOnlyWhenNeeded_data()
    {
        QTest::addColumn<int>("before"); // detail lines of the first group, less than a page
        QTest::newRow("a line short") << -1;
        QTest::newRow("two lines short") << -2;
        QTest::newRow("three lines short") << -3;
        QTest::newRow("four lines short") << -4;
        QTest::newRow("five lines short") << -5;
        QTest::newRow("six lines short") << -6;
        QTest::newRow("ten lines short") << -10;
    }
    void pagesBreakOnlyWhenNeeded()
    {
        QFETCH(int, before);
        // Taken from the plain body, whose frame is the same as that of the bodies built in the
        // loop: neither has header lines, filters, warnings or a footer.
        const int perPage = detailsPerPage(makeBody());
        // Guards against a test that proves nothing: the rule that totals take a detail line along
        // must really have come into play for some length, which is checked after the loop.
        int movedDetails = 0; // pages that gave their last detail line to the totals
        // As the second group grows line by line past a full page, its footers and the grand total
        // meet the bottom of a page at each possible position.
        for (int tail = 1; tail <= perPage + 3; ++tail) {
            ReportBody body = makeBody();
            body.lines.push_back(caption(LineKind::GroupHeader, 0, QStringLiteral("Filial 1")));
            body.lines.push_back(caption(LineKind::GroupHeader, 1, QStringLiteral("Grupo 1")));
            addDetails(body, perPage + before);
            body.lines.push_back(caption(LineKind::GroupFooter, 1, QStringLiteral("Total Grupo 1"), 1, 1));
            body.lines.push_back(caption(LineKind::GroupHeader, 1, QStringLiteral("Grupo 2")));
            addDetails(body, tail);
            body.lines.push_back(caption(LineKind::GroupFooter, 1, QStringLiteral("Total Grupo 2"), 1, 1));
            body.lines.push_back(caption(LineKind::GroupFooter, 0, QStringLiteral("Total Filial 1"), 2, 2));
            body.lines.push_back(caption(LineKind::GrandTotal, 0, QString(), 2, 2));
            const report::PageLayout layout(body);

            const double available = layout.Frame().bodyBottom - layout.Frame().bodyTop;
            QCOMPARE(layout.BodyTop(0), layout.Frame().bodyTop); // no warnings: every page alike
            const auto height = [&](std::size_t i) { return layout.LineHeight(i); };
            const auto closing = [&](std::size_t i) {
                return body.lines[i].kind == LineKind::GroupFooter || body.lines[i].kind == LineKind::GrandTotal;
            };
            for (int p = 0; p < layout.PageCount(); ++p) {
                const report::LineRange range = layout.LinesOf(p);
                const QString where = QStringLiteral("second group of %1, page %2").arg(tail).arg(p + 1);
                // An empty page would also make body.lines[range.first] below refer to a line of
                // the next page, or past the end.
                QVERIFY2(range.end > range.first, qPrintable(where));
                QVERIFY2(!closing(range.first), qPrintable(where + QStringLiteral(" opens with a total")));
                // The height used has to include the repeated headers. Without them a page that
                // broke rightly could look as if it still had room.
                double used = 0; // the group headers repeated at the top, then the page's own lines
                for (const std::size_t h : layout.ContinuedHeaders(p))
                    used += height(h);
                for (std::size_t i = range.first; i < range.end; ++i)
                    used += height(i);
                QVERIFY2(used <= available + 1e-6, qPrintable(where + QStringLiteral(" overflows")));
                // The last page has no next line to examine, and the checks below would read past
                // the end of the body.
                if (range.end == body.lines.size())
                    continue;
                QVERIFY2(body.lines[range.end - 1].kind != LineKind::GroupHeader,
                         qPrintable(where + QStringLiteral(" ends with a group header")));
                // What went to the next page did not fit: the line; group headers with what they
                // head; a detail line (and its headers) with the totals after it.
                double needed = height(range.end);
                std::size_t j = range.end;
                // The step forward is part of the argument: it adds the line after the header, be
                // it another header or the first detail. The loop ends on the first line that is
                // no header.
                while (body.lines[j].kind == LineKind::GroupHeader && j + 1 < body.lines.size())
                    needed += height(++j);
                if (body.lines[j].kind == LineKind::Detail) {
                    std::size_t k = j + 1;
                    for (; k < body.lines.size() && closing(k); ++k)
                        needed += height(k);
                    // True when at least one total follows and the next line alone would still
                    // have fitted. The page then gave that line away for the sake of the totals.
                    if (k > j + 1 && used + height(range.end) <= available)
                        ++movedDetails;
                }
                QVERIFY2(
                    used + needed > available,
                    qPrintable(where + QStringLiteral(" broke with %1 of %2 points used").arg(used).arg(available)));
            }
            // An empty grand total caption is named.
            QCOMPARE(stringsOf(layout.Page(layout.PageCount() - 1), report::TextRole::GrandTotal).value(0),
                     QStringLiteral("Total geral"));
        }
        QVERIFY(movedDetails > 0);
    }

    // -----------------------------------------------------------------------------------------
    // Fitting: nothing is cut

    // A column too narrow for its value is widened; a description wraps instead; the value is
    // always there in full.
    void valuesAreShownWhole_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("width"); // asked for, millimetres
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("lines"); // of the cell's text: one, or several
        // Of the number of lines the test only checks whether it is above one, since the exact
        // wrapping depends on the letter widths.
        QTest::newRow("short name") << 1 << 60.0 << QVariant(QStringLiteral("Torno")) << 1;
        QTest::newRow("long name wraps") << 1 << 25.0
                                         << QVariant(QStringLiteral("Galpão de armazenagem - ampliação da ala norte"))
                                         << 3;
        QTest::newRow("name in a tiny column") << 1 << 1.5 << QVariant(QStringLiteral("Máquinas")) << 1;
        // A word without a blank offers no place to wrap, so even the description column has to
        // become wider than asked.
        QTest::newRow("one word wider than the page's share")
            << 1 << 1.5 << QVariant(QStringLiteral("Retroescavadeira-carregadeira-articulada")) << 1;
        QTest::newRow("money fits") << 3 << 28.0 << QVariant(qlonglong(123456789)) << 1;
        // Amounts are whole cents, so this one reads 89.999.999.999.999,99: far wider than 9 mm,
        // and a money column may not wrap.
        QTest::newRow("money wider than its column") << 3 << 9.0 << QVariant(qlonglong(8999999999999999LL)) << 1;
        QTest::newRow("negative money") << 5 << 9.0 << QVariant(qlonglong(-1234567890123LL)) << 1;
        // The code contains a blank but its column is not one that wraps, so the text must stay in
        // one piece.
        QTest::newRow("code kept whole") << 0 << 8.0 << QVariant(QStringLiteral("AB CDEFGHIJ")) << 1;
        QTest::newRow("date in a tiny column") << 2 << 2.0 << QVariant(QDate(2024, 12, 31)) << 1;
    }
    void valuesAreShownWhole()
    {
        QFETCH(int, column);
        QFETCH(double, width);
        QFETCH(QVariant, value);
        QFETCH(int, lines);
        ReportBody body = makeBody();
        body.columns[column].width = width;
        ReportLine line = detail(0);
        line.values[column] = value;
        body.lines.push_back(line);
        // An ordinary line, to compare the height of the first one with.
        body.lines.push_back(detail(1));
        const report::PageLayout layout(body);
        const report::PageItems items = layout.Page(0);
        QStringList parts;
        for (const report::PageText& t : items.texts) {
            // The ellipsis marks a text that was cut. The loop covers headings and page header as
            // well, since widening one column must not cut the others.
            QVERIFY2(!t.text.contains(QChar(0x2026)), qPrintable(t.text));
            QVERIFY2(t.x >= t.boxLeft - 1e-9 && t.x + t.width <= t.boxRight + 1e-9, qPrintable(t.text));
            // The box check above trusts the width stored with the text. This ties that width to
            // the real measure of the letters at the text's size and weight.
            QCOMPARE(t.width, report::TextWidth(t.text, t.size, t.bold));
            if (t.role == report::TextRole::Detail && t.line == 0 && t.column == column)
                parts.append(t.text);
        }
        const QString full = report::FormatValue(value, body.columns[column].format);
        // Wrapped pieces are split at blanks, so joining them with one must give the formatted
        // value back, letter for letter.
        QCOMPARE(parts.join(QLatin1Char(' ')), full);
        QCOMPARE(parts.size() > 1, lines > 1);
        // A wrapped line is taller by its further lines; the next line starts below it.
        QCOMPARE(layout.LineHeight(0) > layout.LineHeight(1), lines > 1);
        // The columns still span the printable width exactly.
        const std::size_t last = body.columns.size() - 1;
        // Room given to one column has to come from the others: the right edge of the last column
        // stays on the margin.
        QVERIFY(std::abs(layout.ColumnLeft(last) + layout.ColumnWidth(last) - layout.Frame().right) < 1e-6);
    }

    // Headings wrap onto up to three lines; long page-header texts, captions and descriptions stay
    // inside the page and their boxes.
    void noTextOverflows_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("landscape") << true;
        QTest::newRow("portrait") << false;
    }
    void noTextOverflows()
    {
        QFETCH(bool, landscape);
        // With three lines per group the lines changed below are 0, the header of the first
        // branch, 2, its first detail, and 5, the footer of the first group.
        ReportBody body = groupedBody(3);
        body.landscape = landscape;
        const QString longText = QStringLiteral("Texto muito comprido que não cabe em lugar nenhum ").repeated(6);
        body.companyName = longText;
        body.title = longText;
        body.periodText = longText;
        body.footerText = longText;
        body.headerLines = {longText};
        body.columns[4].label = QStringLiteral("Taxa anual de depreciação do bem (%)");
        for (std::size_t c = 0; c < body.columns.size(); ++c)
            body.columns[c].width = 80; // too wide together: the columns are narrowed to the page
        body.lines[0].caption = longText;
        body.lines[5].caption = longText;
        body.lines[2].values[1] = longText;
        const report::PageLayout layout(body);
        const report::PageFrame& f = layout.Frame();
        QCOMPARE(layout.ColumnLeft(0), f.left);
        QVERIFY(std::abs(layout.ColumnLeft(body.columns.size() - 1) + layout.ColumnWidth(body.columns.size() - 1) -
                         f.right) < 1e-6);
        // Captions have column -1. The page footer belongs to no line and is filed under a
        // negative number made from its role, which cannot meet the index of a line.
        std::map<std::pair<int, int>, QStringList> pieces; // by line and column
        int headingLines = 0;
        for (int p = 0; p < layout.PageCount(); ++p)
            for (const report::PageText& t : layout.Page(p).texts) {
                QVERIFY2(t.x >= t.boxLeft - 1e-9 && t.x + t.width <= t.boxRight + 1e-9, qPrintable(t.text));
                // Being inside its own box is not enough, as the box itself could reach over a
                // margin.
                QVERIFY2(t.boxLeft >= f.left - 1e-9 && t.boxRight <= f.right + 1e-9, qPrintable(t.text));
                // Only the page header's own texts may be cut, after their letters stepped down.
                if (t.text.endsWith(QChar(0x2026))) {
                    QCOMPARE(t.role, report::TextRole::PageHeader);
                    // Cutting is the last resort: a header text may end in an ellipsis only at the
                    // smallest letter size.
                    QCOMPARE(t.size, report::kMinimumTextSize);
                }
                if (p == 0 && t.role == report::TextRole::Heading && t.column == 4)
                    ++headingLines;
                // Limited to the first page, where the changed lines stand, and to texts that are
                // not repeats, so that no piece is collected twice.
                if (p == 0 && !t.continued && t.line >= 0)
                    pieces[{t.line, t.column}].append(t.text);
                if (p == 0 && t.role == report::TextRole::PageFooter)
                    pieces[{-1 - int(t.role), -1}].append(t.text);
            }
        QVERIFY2(headingLines >= 2 && headingLines <= 3, qPrintable(QString::number(headingLines)));
        // Captions and descriptions wrap: every word is there, in order.
        const QString trimmed = longText.trimmed();
        const auto joined = [&](int line, int column) { return pieces[std::make_pair(line, column)].join(u' '); };
        QCOMPARE(joined(0, -1), trimmed);
        QCOMPARE(joined(5, -1), trimmed);
        QCOMPARE(joined(2, 1), trimmed);
        QVERIFY(pieces[std::make_pair(2, 1)].size() > 1);
        QCOMPARE(joined(-1 - int(report::TextRole::PageFooter), -1), trimmed);
    }

    // A footer whose first column holds a sum has no room for its caption beside the sums: the
    // caption takes the line and the sums go under it.
    void captionWithoutRoomGoesAboveTheSums()
    {
        ReportBody body = makeBody();
        // Leaves money, rate and money. The first column now holds a sum, so nothing is left of it
        // for the caption. The values below have three entries to match.
        body.columns.erase(body.columns.begin(), body.columns.begin() + 3); // money first
        ReportLine line;
        line.values = {qlonglong(12345), 10.0, qlonglong(678)};
        body.lines.push_back(line);
        ReportLine total = caption(LineKind::GrandTotal, 0, QStringLiteral("Total geral (bens: 1)"));
        total.values = {qlonglong(12345), QVariant(), qlonglong(678)};
        body.lines.push_back(total);
        const report::PageLayout layout(body);
        // The total takes a row for the caption and another for the sums, so it must be higher
        // than a plain detail.
        QVERIFY(layout.LineHeight(1) > layout.LineHeight(0));
        const auto grand = textsOf(layout.Page(0), report::TextRole::GrandTotal);
        QCOMPARE(grand.size(), std::size_t(3));
        QCOMPARE(grand[0].text, QStringLiteral("Total geral (bens: 1)"));
        // 12345 cents in Brazilian format.
        QCOMPARE(grand[1].text, QStringLiteral("123,45"));
        QVERIFY(grand[1].y > grand[0].y);
        QCOMPARE(grand[2].y, grand[1].y);
    }

    // When the columns do not fit, the letters step down; past the floor the layout names the
    // column that does not fit instead of cutting it.
    void columnsThatDoNotFitStepDownThenRefuse_data()
    {
        // At 20 mm each, 4 columns ask for 80 mm and 9 for 180 mm of a portrait page of 210 mm,
        // but what decides is the width of the amount in them. 24 columns cannot be fitted even
        // with the smallest letters.
        QTest::addColumn<int>("moneyColumns");
        QTest::addColumn<bool>("fits");
        QTest::newRow("a few: full size") << 4 << true;
        QTest::newRow("many: smaller letters") << 9 << true;
        QTest::newRow("too many: refused") << 24 << false;
    }
    void columnsThatDoNotFitStepDownThenRefuse()
    {
        QFETCH(int, moneyColumns);
        QFETCH(bool, fits);
        ReportBody body = makeBody(false); // portrait
        body.columns.clear();
        ReportLine line;
        for (int c = 0; c < moneyColumns; ++c) {
            body.columns.push_back({QStringLiteral("V%1").arg(c), QStringLiteral("Valor %1").arg(c + 1),
                                    ColumnFormat::Money, Qt::AlignRight, 20, true});
            line.values.push_back(qlonglong(999999999999LL)); // 9.999.999.999,99
        }
        body.lines.push_back(line);
        // The constructor does the fitting and throws when it fails. Both outcomes are checked
        // against the row: a layout made in spite of fits being false is as wrong as an exception
        // when it is true.
        try {
            const report::PageLayout layout(body);
            QVERIFY2(fits, "the layout took columns that cannot fit");
            // 7.5 points is the size of detail text at full scale, so the scale cannot go below
            // the smallest size divided by 7.5.
            QVERIFY(layout.TextScale() <= 1.0 && layout.TextScale() >= report::kMinimumTextSize / 7.5 - 1e-9);
            QCOMPARE(layout.TextScale() < 1.0, moneyColumns > 4);
            for (const report::PageText& t : layout.Page(0).texts)
                if (t.role == report::TextRole::Detail) {
                    QCOMPARE(t.text, QStringLiteral("9.999.999.999,99"));
                    QVERIFY(t.x >= t.boxLeft - 1e-9 && t.x + t.width <= t.boxRight + 1e-9);
                    QCOMPARE(t.size, 7.5 * layout.TextScale());
                }
        } catch (const vcl::Exception& e) {
            QVERIFY2(!fits, qPrintable(e.Message()));
            // The message has to quote the label of a column and name the letter size at which it
            // gave up, so that the user knows what to leave out.
            QVERIFY2(e.Message().contains(QStringLiteral("\"Valor ")) && e.Message().contains(QStringLiteral("6 pt")),
                     qPrintable(e.Message()));
        }
    }

    // A group that goes on over a page starts the next page with its headers, marked continued.
    void continuedGroupsRepeatTheirHeaders()
    {
        // 293 lines, with groups long enough to run over the end of a page.
        const ReportBody body = groupedBody(70);
        const report::PageLayout layout(body);
        QVERIFY(layout.PageCount() >= 4);
        int continuedPages = 0;
        for (int p = 1; p < layout.PageCount(); ++p) {
            const report::LineRange range = layout.LinesOf(p);
            // The headers open at the page's first line: the test walks the body itself.
            std::vector<std::size_t> open;
            // Keeps a stack of the open headers, in which position is the level. A header of level
            // 1 cuts the stack to its parent and puts itself on top; a footer of level 1 cuts it
            // to the parent, one of level 0 empties it.
            for (std::size_t i = 0; i < range.first; ++i) {
                const ReportLine& l = body.lines[i];
                if (l.kind == LineKind::GroupHeader) {
                    open.resize(std::size_t(l.level));
                    open.push_back(i);
                } else if (l.kind == LineKind::GroupFooter) {
                    open.resize(std::size_t(l.level));
                }
            }
            if (body.lines[range.first].kind == LineKind::GroupHeader)
                open.resize(std::min(open.size(), std::size_t(body.lines[range.first].level)));
            QStringList expected;
            for (const std::size_t h : open)
                expected.append(body.lines[h].caption + QStringLiteral(" (continuação)"));
            QStringList shown;
            double lastContinued = 0;
            double firstLine = 1e9;
            for (const report::PageText& t : layout.Page(p).texts) {
                if (t.continued) {
                    shown.append(t.text);
                    lastContinued = std::max(lastContinued, t.y);
                } else if (t.line >= 0) {
                    firstLine = std::min(firstLine, t.y);
                }
            }
            QCOMPARE(shown, expected);
            // The position is worth comparing only when something was repeated. The count shows
            // afterwards that this happened on at least two pages.
            if (!expected.isEmpty()) {
                ++continuedPages;
                QVERIFY(lastContinued < firstLine);
            }
        }
        QVERIFY(continuedPages >= 2);
        QVERIFY(layout.ContinuedHeaders(0).empty());
    }

    // The filters are on every page's header, the warnings on the first page only.
    void filtersOnEveryPageWarningsOnTheFirst()
    {
        ReportBody body = groupedBody(40);
        body.filters = {QStringLiteral("Filial: Todos"), QStringLiteral("Grupo de bem: MAQ, VEIC")};
        body.warnings = {QStringLiteral("Depreciação calculada até 31/10/2026: o período vai até 30/11/2026")};
        const report::PageLayout layout(body);
        QVERIFY(layout.PageCount() >= 2);
        // The warnings take room above the lines, so the first page's body starts lower. Tests
        // that measure the room of a page by the frame alone therefore use bodies without
        // warnings.
        QCOMPARE(layout.BodyTop(0) > layout.BodyTop(1), true);
        for (int p = 0; p < layout.PageCount(); ++p) {
            const report::PageItems items = layout.Page(p);
            const QStringList header = stringsOf(items, report::TextRole::PageHeader);
            // The filters are joined by a middle dot into one header text, so they have to be
            // looked up as that one string.
            QVERIFY2(header.contains(QStringLiteral("Filial: Todos · Grupo de bem: MAQ, VEIC")),
                     qPrintable(header.join(u'|')));
            QCOMPARE(header.contains(body.warnings.first()), p == 0);
            for (const report::PageText& t : textsOf(items, report::TextRole::PageHeader))
                if (t.text == body.warnings.first())
                    QVERIFY(t.bold);
            for (const report::PageText& t : items.texts)
                if (t.line >= 0)
                    QVERIFY2(t.y > layout.BodyTop(p), qPrintable(t.text));
            // Nothing of the page's lines runs into the footer.
            QVERIFY(layout.LinesOf(p).end > layout.LinesOf(p).first);
        }
    }

    // -----------------------------------------------------------------------------------------
    // The PDF file

    void pdfHoldsEveryTextOfEveryPage_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("perGroup");
        QTest::newRow("landscape, several pages") << true << 40;
        QTest::newRow("portrait, several pages") << false << 40;
        QTest::newRow("one page") << true << 1;
    }
    void pdfHoldsEveryTextOfEveryPage()
    {
        QFETCH(bool, landscape);
        QFETCH(int, perGroup);
        // The orientation can be changed after the lines are made, because nothing is laid out
        // until a PageLayout is built from the body.
        ReportBody body = groupedBody(perGroup);
        body.landscape = landscape;
        const report::PageLayout layout(body);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("relatorio.pdf"));
        QString error;
        report::PdfOptions plain;
        // Without compression the strings stand in the file as they are, and the layout's texts
        // can be compared without relying on zlib.
        plain.compress = false;
        QVERIFY2(report::WritePdf(layout, file, &error, plain), qPrintable(error));

        const PdfFile pdf = readPdf(file);
        QVERIFY(!pdf.compressed);
        QCOMPARE(pdf.count, layout.PageCount());
        // The file carries its own font (the glyphs used of both faces), so every viewer shows the
        // letters the layout measured.
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            // One embedded font file for the regular face and one for the bold.
            QCOMPARE(all.count("/FontFile2"), 2);
            // The line end after the name tells the regular face from the bold one, whose name
            // starts with the same letters. The plus sign ends the prefix of an embedded subset.
            QVERIFY(all.contains("+LiberationSans\n") || all.contains("+LiberationSans\r"));
            QVERIFY(all.contains("+LiberationSans-Bold"));
            QVERIFY(!all.contains("/Helvetica"));
        }
        QCOMPARE(static_cast<int>(pdf.pages.size()), layout.PageCount());
        for (int p = 0; p < layout.PageCount(); ++p) {
            compareWithLayout(pdf.pages[p], layout.Page(p), p);
            if (QTest::currentTestFailed())
                return;
        }

        // The compressed file (the default) has the same pages.
        const QString packed = dir.filePath(QStringLiteral("compactado.pdf"));
        // This overload takes the body and makes its own layout, with default options. Equal page
        // counts show that both ways lead to the same pages.
        QVERIFY2(report::WritePdf(body, packed, &error), qPrintable(error));
        const PdfFile compressed = readPdf(packed);
        QVERIFY(compressed.compressed);
        QCOMPARE(compressed.count, layout.PageCount());
        QVERIFY(QFileInfo(packed).size() < QFileInfo(file).size());
    }

    // The PDF written from the lines as a run hands them to the PDF output (the lines waiting in a
    // temporary file, the pages fitted over all of them) has the pages of the whole body: the same
    // page count, and on every page the same texts at the same places, continued group headers,
    // wrapped descriptions and captions, the warnings and the filters among them.
    void streamedPdfHasTheWholeBodysPages_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("perGroup");
        QTest::addColumn<bool>("details"); // a body of totals only has no detail lines
        QTest::newRow("landscape, groups across pages") << true << 70 << true;
        QTest::newRow("portrait, groups across pages") << false << 45 << true;
        QTest::newRow("one page") << true << 2 << true;
        QTest::newRow("totals only") << true << 3 << false;
    }
    void streamedPdfHasTheWholeBodysPages()
    {
        QFETCH(bool, landscape);
        QFETCH(int, perGroup);
        QFETCH(bool, details);
        ReportBody body = groupedBody(perGroup);
        body.landscape = landscape;
        body.filters = {QStringLiteral("Filial: Todos"), QStringLiteral("Grupo de bem: MAQ, VEIC")};
        body.warnings = {QStringLiteral("Depreciação calculada até 31/10/2026: o período vai até 30/11/2026")};
        body.footerText = QStringLiteral("Valores em reais");
        const QString longText = QStringLiteral("Máquina de usinagem com comando numérico, cinco eixos, "
                                                "trocador automático de ferramentas e refrigeração");
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            ReportLine& line = body.lines[i];
            // Gives about one detail line in seven a description long enough to wrap, so that
            // lines of different heights meet the page ends. The index in the text keeps them
            // apart.
            if (line.kind == LineKind::Detail && i % 7 == 3)
                line.values[1] = QStringLiteral("%1 nº %2").arg(longText).arg(i);
            // The text is added twice so that the header's caption needs more than one row even
            // over the width of the page.
            if (line.kind == LineKind::GroupHeader && line.level == 1)
                line.caption += QStringLiteral(" - ") + longText + QStringLiteral(" - ") + longText;
        }
        // Footers and the grand total keep their sums, so the body is one of totals with no
        // details behind them.
        if (!details)
            body.lines.erase(std::remove_if(body.lines.begin(), body.lines.end(),
                                            [](const ReportLine& l) { return l.kind == LineKind::Detail; }),
                             body.lines.end());
        const report::PageLayout layout(body);
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("inteiro.pdf"));
        const QString streamed = dir.filePath(QStringLiteral("corrido.pdf"));
        QString error;
        QVERIFY2(report::WritePdf(body, whole, &error), qPrintable(error));
        {
            // Begin() gets the titles, columns and filters but no lines, as in a run where the
            // lines are not known yet. The enclosing block destroys the sink before the file is
            // read back.
            ReportBody head = body;
            head.lines.clear();
            const report::FileOutput* output = report::FindFileOutput(QStringLiteral("pdf"));
            QVERIFY(output);
            report::FileOutputSink sink(*output, streamed);
            sink.Begin(head);
            // A copy is handed over; the body's own lines are still needed for the comparison.
            for (const ReportLine& line : body.lines)
                sink.Add(ReportLine(line));
            sink.End();
        }

        // What the body must show for the comparison to mean something.
        int continued = 0, wrapped = 0;
        for (int p = 0; p < layout.PageCount(); ++p) {
            std::map<std::pair<int, int>, int> parts; // texts per line and column
            for (const report::PageText& t : layout.Page(p).texts) {
                continued += t.continued ? 1 : 0;
                // Counts a wrapped cell once, at its second piece, however many follow. Repeated
                // headers are left out, as their pieces would count for the same line again on a
                // later page.
                if (t.line >= 0 && !t.continued && ++parts[{t.line, t.column}] == 2)
                    ++wrapped;
            }
        }
        if (layout.PageCount() > 2)
            QVERIFY(continued > 0);
        QVERIFY(wrapped > 0);

        const PdfFile wholePdf = readPdf(whole);
        const PdfFile streamedPdf = readPdf(streamed);
        QVERIFY(streamedPdf.compressed);
        QCOMPARE(streamedPdf.unreadable, 0);
        QCOMPARE(streamedPdf.count, layout.PageCount());
        QCOMPARE(int(streamedPdf.pages.size()), layout.PageCount());
        QCOMPARE(int(wholePdf.pages.size()), layout.PageCount());
        for (int p = 0; p < layout.PageCount(); ++p) {
            const std::vector<PdfText>& texts = streamedPdf.pages[std::size_t(p)];
            compareWithLayout(texts, layout.Page(p), p);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(wholePdf.pages[std::size_t(p)].size(), texts.size());
            // Beyond matching the layout, the two files must hold identical bytes text by text.
            for (std::size_t i = 0; i < texts.size(); ++i)
                QCOMPARE(wholePdf.pages[std::size_t(p)][i].bytes, texts[i].bytes);
        }
    }

    // A layout of lines not held makes its pages only from the lines it is given, and refuses
    // a page given other than its own number of lines.
    void pagesFromTheirOwnLines()
    {
        const ReportBody body = groupedBody(60);
        const report::PageLayout whole(body);
        ReportBody head = body;
        head.lines.clear();
        // The lines are passed twice. The measure has to see all of them before the layout can
        // settle the column widths, and the heights added in the second pass depend on those
        // widths.
        report::ColumnMeasure measure(head.columns);
        for (const ReportLine& line : body.lines)
            measure.Add(line);
        report::PageLayout streamed(head, measure);
        for (const ReportLine& line : body.lines)
            streamed.AddLine(line);
        // Comes after the last AddLine(): a page end depends on the lines that follow it, and
        // "Página 1 de 3" needs the total.
        streamed.Paginate();
        QCOMPARE(streamed.PageCount(), whole.PageCount());
        QVERIFY(whole.PageCount() >= 3);
        for (std::size_t c = 0; c < body.columns.size(); ++c)
            QCOMPARE(streamed.ColumnWidth(c), whole.ColumnWidth(c));
        for (int p = 0; p < whole.PageCount(); ++p) {
            const report::LineRange range = whole.LinesOf(p);
            QCOMPARE(streamed.LinesOf(p).first, range.first);
            QCOMPARE(streamed.LinesOf(p).end, range.end);
            // The page's own lines, cut from the body by the range that both layouts agree on.
            const std::vector<ReportLine> lines(body.lines.begin() + std::ptrdiff_t(range.first),
                                                body.lines.begin() + std::ptrdiff_t(range.end));
            // Text and position go into one string, so a difference shows at once which text moved
            // and where to.
            QStringList expected, shown;
            for (const report::PageText& t : whole.Page(p).texts)
                expected.append(QStringLiteral("%1@%2,%3").arg(t.text).arg(t.x).arg(t.y));
            for (const report::PageText& t : streamed.Page(p, lines).texts)
                shown.append(QStringLiteral("%1@%2,%3").arg(t.text).arg(t.x).arg(t.y));
            QCOMPARE(shown, expected);
        }
        // Its body holds no lines: only the pages' own lines make a page.
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, streamed.Page(0));
        const report::LineRange first = whole.LinesOf(0);
        // One line fewer than the first page has. The underscore is there because short is a
        // keyword.
        const std::vector<ReportLine> short_(body.lines.begin(),
                                             body.lines.begin() + std::ptrdiff_t(first.end - first.first - 1));
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, streamed.Page(0, short_));
    }

    void accentsSurviveIntoThePdf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");    // the text as the pages show it
        QTest::addColumn<QByteArray>("bytes"); // Windows-1252 in the file
        QTest::newRow("Depreciação") << QStringLiteral("Depreciação") << QStringLiteral("Depreciação")
                                     << QByteArray("Deprecia\xE7\xE3o");
        QTest::newRow("Máquinas") << QStringLiteral("Máquinas e Equipamentos")
                                  << QStringLiteral("Máquinas e Equipamentos")
                                  << QByteArray("M\xE1quinas e Equipamentos");
        // The literal is split after \xDC because a hexadecimal escape takes in all hex digits
        // that follow, and the B and E of "BER" are such digits. The same holds for \x93 before
        // "bem" below.
        QTest::newRow("capitals") << QStringLiteral("AÇÃO ÉPOCA ÍNDICE ÔNIBUS ÜBER À")
                                  << QStringLiteral("AÇÃO ÉPOCA ÍNDICE ÔNIBUS ÜBER À")
                                  << QByteArray("A\xC7\xC3O \xC9POCA \xCDNDICE \xD4NIBUS \xDC"
                                                "BER \xC0");
        QTest::newRow("signs outside Latin-1") << QStringLiteral("€ 10 – “bem”") << QStringLiteral("€ 10 – “bem”")
                                               << QByteArray("\x80 10 \x96 \x93"
                                                             "bem\x94");
        // The emoji is two QChars, a surrogate pair, but must give one question mark and not two.
        QTest::newRow("outside the code page")
            << QStringLiteral("Ω ok 😀!") << QStringLiteral("? ok ?!") << QByteArray("? ok ?!");
        // The tab and the line feed each become a blank, so the text keeps its words apart and
        // stays on its line.
        QTest::newRow("control characters")
            << QStringLiteral("linha\tum\ndois") << QStringLiteral("linha um dois") << QByteArray("linha um dois");
    }
    void accentsSurviveIntoThePdf()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QByteArray, bytes);
        ReportBody body = makeBody();
        // The same text goes to three places that are drawn in different ways: page header, group
        // header and a detail cell. The count of three at the end rests on this.
        body.companyName = text;
        body.lines.push_back(caption(LineKind::GroupHeader, 0, text));
        ReportLine line = detail(1);
        line.values[1] = text;
        body.lines.push_back(line);
        const report::PageLayout layout(body);
        const report::PageItems items = layout.Page(0);
        QCOMPARE(stringsOf(items, report::TextRole::PageHeader).value(0), shown);
        QCOMPARE(stringsOf(items, report::TextRole::GroupHeader).value(0), shown);
        // Index 1 because the code in column 0 comes first.
        QCOMPARE(stringsOf(items, report::TextRole::Detail).value(1), shown);
        QCOMPARE(report::ToWinAnsi(text), bytes);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("acentos.pdf"));
        QString error;
        report::PdfOptions plain;
        plain.compress = false;
        QVERIFY2(report::WritePdf(layout, file, &error, plain), qPrintable(error));
        const PdfFile pdf = readPdf(file);
        QCOMPARE(pdf.pages.size(), std::size_t(1));
        int found = 0;
        // The raw bytes are compared, not decoded ones, so a mistake in decode() could not hide
        // one in the encoding.
        for (const PdfText& t : pdf.pages[0])
            if (t.bytes == bytes)
                ++found;
        QCOMPARE(found, 3); // company, group header, detail
    }

    void writePdfReportsWhyItFailed()
    {
        const ReportBody body = groupedBody(2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("nao-existe/relatorio.pdf"));
        QString error;
        // The folder does not exist, so the file cannot be created. The call returns false and
        // puts the reason into error, with the path written the way the platform writes it.
        QVERIFY(!report::WritePdf(body, file, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
        QVERIFY(!QFile::exists(file));

        // An existing file is replaced.
        const QString existing = dir.filePath(QStringLiteral("existente.pdf"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antigo");
        }
        QVERIFY2(report::WritePdf(body, existing, &error), qPrintable(error));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        QVERIFY(written.startsWith("%PDF-"));
        // Trimmed because a line end may follow the marker. Start and end together show that a
        // whole file took the place of the old one.
        QVERIFY(written.trimmed().endsWith("%%EOF"));
    }

    // Written line by line, the PDF fails as the one from the whole body does, with the same
    // reason, and leaves the file that was there as it was; given up before its end, it writes
    // nothing.
    void streamedPdfFailsAsTheWholeBodysDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wide"); // columns that do not fit the page
        QTest::addColumn<bool>("finished");
        QTest::newRow("columns that do not fit") << QStringLiteral("existente.pdf") << true << true;
        QTest::newRow("a folder that does not exist") << QStringLiteral("nao-existe/relatorio.pdf") << false << true;
        QTest::newRow("given up before the end") << QStringLiteral("existente.pdf") << false << false;
    }
    void streamedPdfFailsAsTheWholeBodysDoes()
    {
        QFETCH(QString, name);
        QFETCH(bool, wide);
        QFETCH(bool, finished);
        ReportBody body = groupedBody(3);
        if (wide) {
            body.landscape = false;
            body.columns.clear();
            // Each line gets as many values as there are new columns, headers included. The old
            // values are cleared first, as they belong to the columns just removed.
            for (ReportLine& line : body.lines)
                line.values.clear();
            for (int c = 0; c < 24; ++c) {
                body.columns.push_back({QStringLiteral("V%1").arg(c), QStringLiteral("Valor %1").arg(c + 1),
                                        ColumnFormat::Money, Qt::AlignRight, 20, true});
                for (ReportLine& line : body.lines)
                    line.values.push_back(qlonglong(999999999999LL));
            }
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        // Decides both ends of the test: where the folder exists an old file is planted and must
        // survive, where it does not no file may appear.
        const bool existed = QFileInfo(file).dir().exists();
        if (existed) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antigo");
        }
        QString expected;
        // The whole-body call supplies the message to expect. For the row that gives up there is
        // no failure to compare, so expected stays empty and the streamed run must not throw.
        if (finished)
            QVERIFY(!report::WritePdf(body, file, &expected));
        QString message;
        // Opening, adding and finishing share one try block: the test leaves open at which step
        // the failure is reported, provided the message is the same.
        try {
            ReportBody head = body;
            head.lines.clear();
            const std::unique_ptr<report::FileWriter> writer = report::OpenPdf(head, file);
            for (const ReportLine& line : body.lines)
                writer->Add(line);
            // Without this call the writer is destroyed unfinished when the block ends, and the
            // file that was there must remain untouched.
            if (finished)
                writer->Finish();
        } catch (const vcl::Exception& e) {
            message = e.Message();
        }
        QCOMPARE(message, expected);
        if (finished)
            QVERIFY2(message.contains(wide ? QStringLiteral("\"Valor ") : QDir::toNativeSeparators(file)),
                     qPrintable(message));
        if (existed) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("antigo"));
        } else {
            QVERIFY(!QFile::exists(file));
        }
    }

    // -----------------------------------------------------------------------------------------
    // QPainter draws the same items as the PDF

    void painterDrawsWhatThePdfHolds_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("points") << 1.0;
        QTest::newRow("twice") << 2.0;
    }
    void painterDrawsWhatThePdfHolds()
    {
        QFETCH(double, scale);
        const ReportBody body = groupedBody(30);
        const report::PageLayout layout(body);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("relatorio.pdf"));
        QString error;
        report::PdfOptions plain;
        plain.compress = false;
        QVERIFY2(report::WritePdf(layout, file, &error, plain), qPrintable(error));
        const PdfFile pdf = readPdf(file);
        QCOMPARE(static_cast<int>(pdf.pages.size()), layout.PageCount());

        for (int p = 0; p < layout.PageCount(); ++p) {
            // A fresh device per page, so that the recorded texts belong to this page alone.
            RecordingDevice device(layout.Frame().width, layout.Frame().height, scale);
            {
                // The inner block ends the painter before the device is read. It also keeps the
                // painter from outliving the device, which Qt does not allow.
                QPainter painter(&device);
                report::PaintPage(painter, layout, p, scale);
            }
            const auto& drawn = device.engine.texts;
            const std::vector<PdfText>& held = pdf.pages[p];
            QCOMPARE(drawn.size(), held.size());
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                QCOMPARE(drawn[i].text, decode(held[i].bytes));
                // Recorded positions are in device pixels and are divided by the scale to get
                // points: at scale 2, x = 80 corresponds to 40 in the PDF.
                QVERIFY2(std::abs(drawn[i].at.x() / scale - held[i].x) < 0.05 &&
                             std::abs(drawn[i].at.y() / scale - held[i].y) < 0.05,
                         qPrintable(QStringLiteral("%1 drawn at %2,%3, in the PDF at %4,%5")
                                        .arg(drawn[i].text)
                                        .arg(drawn[i].at.x() / scale)
                                        .arg(drawn[i].at.y() / scale)
                                        .arg(held[i].x)
                                        .arg(held[i].y)));
                QCOMPARE(drawn[i].bold, held[i].bold);
                QCOMPARE(drawn[i].family, QStringLiteral("Liberation Sans")); // the font the PDF embeds
                // The font's size on the device (points at its resolution) is the PDF's, scaled.
                QVERIFY(std::abs(drawn[i].pointSize * device.logicalDpiY() / 72.0 - held[i].size * scale) < 0.01);
            }
            // Only the number of rules is compared, not where they run.
            QCOMPARE(device.engine.lines.size(), layout.Page(p).rules.size());
        }
    }

    // -----------------------------------------------------------------------------------------
    // Printing

    void printGoesToThePrinterTheUserChose_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("from"); // 0: every page
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("printed"); // -1: every page
        QTest::newRow("every page") << true << 0 << 0 << -1;
        QTest::newRow("pages 2 to 3") << true << 2 << 3 << 2;
        QTest::newRow("cancelled") << false << 0 << 0 << 0;
    }
    void printGoesToThePrinterTheUserChose()
    {
        QFETCH(bool, accept);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, printed);
        const ReportBody body = groupedBody(40);
        const int pages = report::PageLayout(body).PageCount();
        QVERIFY(pages >= 3);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("impresso.pdf"));
        int asked = 0;
        int offered = 0;
        // Stands in for the print dialog: it receives the printer and the finished layout, as the
        // real setup does, and its result tells Print() whether to go on.
        const ScopedPrinterSetup setup([&](QPrinter& printer, const report::PageLayout& layout) {
            ++asked;
            offered = layout.PageCount();
            // Directs the output into a file, so the test needs no printer and can count the pages
            // that came out.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            if (from > 0) {
                // Both calls are needed: the range mode says that a part is wanted, and the
                // numbers say which, counted from 1 with both ends included.
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            return accept;
        });
        report::Print(body);
        QCOMPARE(asked, 1);
        QCOMPARE(offered, pages);
        if (!accept) {
            QVERIFY(!QFile::exists(file));
            return;
        }
        QCOMPARE(qtPdfPageCount(file), printed < 0 ? pages : printed);
    }

    void printAsksThroughThePresenter()
    {
        // No printer setup is installed here, so the default one runs and shows its dialog. The
        // recording presenter notes the dialog's name and shows nothing.
        vcl::ScopedRecordingPresenter presenter;
        const ReportBody body = groupedBody(2);
        report::Print(body); // the recording presenter rejects the print dialog
        QCOMPARE(presenter->dialogs, QStringList{QStringLiteral("dlgImprimir")});
        QVERIFY(presenter->messages.isEmpty());
    }

    // -----------------------------------------------------------------------------------------
    // The preview window

    void previewNavigatesAndZooms()
    {
        vcl::ScopedRecordingPresenter presenter;
        const ReportBody body = groupedBody(60);
        const int pages = report::PageLayout(body).PageCount();
        QVERIFY(pages >= 4);
        bool ran = false;
        // The presenter runs this in place of a user while ShowPreview() is waiting; the returned
        // value is the dialog's result. The widgets are those of the real window, so the clicks go
        // through its own handlers.
        presenter->dialogScript = [&](QDialog& dialog) {
            auto* label = child<QLabel>(dialog, "lblPagina");
            auto* zoom = child<QLabel>(dialog, "lblZoom");
            auto* first = child<QToolButton>(dialog, "btnPrimeiraPagina");
            auto* prior = child<QToolButton>(dialog, "btnPaginaAnterior");
            auto* next = child<QToolButton>(dialog, "btnProximaPagina");
            auto* last = child<QToolButton>(dialog, "btnUltimaPagina");
            auto* zoomIn = child<QToolButton>(dialog, "btnAumentarZoom");
            auto* zoomOut = child<QToolButton>(dialog, "btnDiminuirZoom");
            auto* fit = child<QToolButton>(dialog, "btnAjustarZoom");
            auto* view = child<QWidget>(dialog, "pagVisualizacao");
            auto* scroll = child<QScrollArea>(dialog, "scrPaginas");
            // A missing widget ends the script before a null pointer is used. ran is then still
            // false, and the check after ShowPreview() fails.
            for (QObject* o : std::initializer_list<QObject*>{
                     label, zoom, first, prior, next, last, zoomIn, zoomOut, fit, view, scroll,
                     child<QToolButton>(dialog, "btnImprimir"), child<QToolButton>(dialog, "btnExportarPdf"),
                     child<QToolButton>(dialog, "btnFechar")})
                if (!o)
                    return int(QDialog::Rejected);
            const auto page = [&](int n) { return QStringLiteral("Página %1 de %2").arg(n).arg(pages); };
            // QCOMPARE and QVERIFY leave by a plain return, which a lambda with an int result
            // cannot contain. They sit in an inner lambda without a result; a failed check leaves
            // it before ran is set.
            [&] {
                QCOMPARE(label->text(), page(1));
                QVERIFY(!first->isEnabled() && !prior->isEnabled() && next->isEnabled());
                // The whole page is in view at first.
                QVERIFY(view->width() <= scroll->viewport()->width() && view->height() <= scroll->viewport()->height());
                QTest::mouseClick(next, Qt::LeftButton);
                QCOMPARE(label->text(), page(2));
                QVERIFY(first->isEnabled() && prior->isEnabled());
                QTest::mouseClick(last, Qt::LeftButton);
                QCOMPARE(label->text(), page(pages));
                QVERIFY(!next->isEnabled() && !last->isEnabled());
                QTest::mouseClick(prior, Qt::LeftButton);
                QCOMPARE(label->text(), page(pages - 1));
                QTest::mouseClick(first, Qt::LeftButton);
                QCOMPARE(label->text(), page(1));

                const int fitWidth = view->width();
                const QString fitZoom = zoom->text();
                QTest::mouseClick(zoomIn, Qt::LeftButton);
                QVERIFY2(view->width() > fitWidth, qPrintable(zoom->text()));
                QVERIFY(zoom->text() != fitZoom);
                const int larger = view->width();
                QTest::mouseClick(zoomIn, Qt::LeftButton);
                QVERIFY(view->width() > larger);
                QTest::mouseClick(zoomOut, Qt::LeftButton);
                // One step out undoes one step in exactly, to the pixel. Fitting again must
                // likewise restore both the width and the text of the start.
                QCOMPARE(view->width(), larger);
                QTest::mouseClick(fit, Qt::LeftButton);
                QCOMPARE(view->width(), fitWidth);
                QCOMPARE(zoom->text(), fitZoom);
                // The page is drawn at every zoom without complaint.
                QVERIFY(!view->grab().isNull());
                ran = true;
            }();
            return int(QDialog::Accepted);
        };
        report::ShowPreview(body);
        QVERIFY(ran);
        QCOMPARE(presenter->dialogs, QStringList{QStringLiteral("dlgVisualizar")});
        QVERIFY2(presenter->messages.isEmpty(), qPrintable(presenter->texts().join(QLatin1Char('\n'))));
    }

    // Find (next, previous, around at the ends, nothing found) and go to a page.
    void previewFindsAndGoesToPages()
    {
        vcl::ScopedRecordingPresenter presenter;
        const ReportBody body = groupedBody(40);
        const report::PageLayout layout(body);
        const int pages = layout.PageCount();
        QVERIFY(pages >= 3);
        // The page, counted from 1, that holds the line with this caption, or -1 when there is
        // none. It compares whole captions and uses a layout of its own as the reference for what
        // the window shows.
        const auto pageOf = [&](const QString& caption) {
            for (std::size_t i = 0; i < body.lines.size(); ++i)
                if (body.lines[i].caption == caption)
                    for (int p = 0; p < pages; ++p)
                        if (layout.LinesOf(p).first <= i && i < layout.LinesOf(p).end)
                            return p + 1;
            return -1;
        };
        const int header = pageOf(QStringLiteral("Grupo 2.1 - Máquinas"));
        const int footer = pageOf(QStringLiteral("Total Grupo 2.1"));
        // The header must not be on page 1, which is shown when the search begins; otherwise the
        // label would not prove that the window moved.
        QVERIFY(header > 1 && footer >= header);
        bool ran = false;
        presenter->dialogScript = [&](QDialog& dialog) {
            auto* label = child<QLabel>(dialog, "lblPagina");
            auto* goTo = child<QSpinBox>(dialog, "spnPagina");
            auto* find = child<QLineEdit>(dialog, "edtLocalizar");
            auto* next = child<QToolButton>(dialog, "btnLocalizarProximo");
            auto* prior = child<QToolButton>(dialog, "btnLocalizarAnterior");
            auto* found = child<QLabel>(dialog, "lblLocalizado");
            if (!label || !goTo || !find || !next || !prior || !found)
                return int(QDialog::Rejected);
            const auto page = [&](int n) { return QStringLiteral("Página %1 de %2").arg(n).arg(pages); };
            [&] {
                QCOMPARE(goTo->maximum(), pages);
                // Possible because at least three pages were required above.
                goTo->setValue(3);
                QCOMPARE(label->text(), page(3));
                QTest::mouseClick(child<QToolButton>(dialog, "btnPrimeiraPagina"), Qt::LeftButton);
                QCOMPARE(goTo->value(), 1); // follows the page shown

                // Any case, in captions: the group's header, then its footer, then around again.
                QTest::keyClicks(find, QStringLiteral("grupo 2.1"));
                QTest::keyClick(find, Qt::Key_Return);
                QCOMPARE(label->text(), page(header));
                // "grupo 2.1" occurs in the header "Grupo 2.1 - Máquinas" and in the footer "Total
                // Grupo 2.1", hence two. If the group runs over a page end, its repeated header
                // must not be counted.
                QCOMPARE(found->text(), QStringLiteral("1 de 2"));
                QTest::mouseClick(next, Qt::LeftButton);
                QCOMPARE(label->text(), page(footer));
                QCOMPARE(found->text(), QStringLiteral("2 de 2"));
                // From the last hit, next goes to the first, and the click on previous below goes
                // from the first back to the last.
                QTest::mouseClick(next, Qt::LeftButton);
                QCOMPARE(found->text(), QStringLiteral("1 de 2"));
                QTest::mouseClick(prior, Qt::LeftButton);
                QCOMPARE(found->text(), QStringLiteral("2 de 2"));
                QCOMPARE(label->text(), page(footer));

                // Values as shown: the money of the grand total.
                find->clear();
                // FormatValue needs no report:: here, because the argument of type
                // report::ColumnFormat makes the compiler look in that namespace too.
                QTest::keyClicks(find, FormatValue(body.lines.back().values[3], report::ColumnFormat::Money));
                QTest::mouseClick(next, Qt::LeftButton);
                QCOMPARE(label->text(), page(pages));

                find->clear();
                QTest::keyClicks(find, QStringLiteral("nada disto"));
                QTest::mouseClick(next, Qt::LeftButton);
                QCOMPARE(found->text(), QStringLiteral("Não encontrado"));
                // A search without result leaves the page where it was.
                QCOMPARE(label->text(), page(pages));
                ran = true;
            }();
            return int(QDialog::Accepted);
        };
        report::ShowPreview(body);
        QVERIFY(ran);
        QVERIFY(presenter->messages.isEmpty());
    }

    void previewPrints_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("printed") << true;
        QTest::newRow("cancelled") << false;
    }
    void previewPrints()
    {
        QFETCH(bool, accept);
        vcl::ScopedRecordingPresenter presenter;
        const ReportBody body = groupedBody(40);
        const int pages = report::PageLayout(body).PageCount();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("impresso.pdf"));
        int asked = 0;
        const ScopedPrinterSetup setup([&](QPrinter& printer, const report::PageLayout&) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return accept;
        });
        presenter->dialogScript = [&](QDialog& dialog) {
            // Clicking the button runs the same path as Print(), through the installed setup. The
            // result returned afterwards just closes the preview; cancelling the printing must not
            // bring up a message either.
            if (auto* print = child<QToolButton>(dialog, "btnImprimir"))
                QTest::mouseClick(print, Qt::LeftButton);
            return int(QDialog::Rejected);
        };
        report::ShowPreview(body);
        QCOMPARE(asked, 1);
        QCOMPARE(QFile::exists(file), accept);
        if (accept)
            QCOMPARE(qtPdfPageCount(file), pages);
        QVERIFY(presenter->messages.isEmpty());
    }

    void previewExportsPdf_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("writable");
        QTest::newRow("exported") << true << true;
        QTest::newRow("cancelled") << false << true;
        QTest::newRow("folder missing") << true << false;
    }
    void previewExportsPdf()
    {
        QFETCH(bool, accept);
        QFETCH(bool, writable);
        vcl::ScopedRecordingPresenter presenter;
        const ReportBody body = groupedBody(40);
        const report::PageLayout layout(body);
        QTemporaryDir dir;
        const QString file =
            dir.filePath(writable ? QStringLiteral("exportado.pdf") : QStringLiteral("falta/exportado.pdf"));
        presenter->dialogScript = [&](QDialog& dialog) {
            // The script is called for two dialogs. The click on the export button further down
            // opens the file dialog while the preview's call is still running, so the script is
            // entered a second time and tells them apart by name.
            if (dialog.objectName() == QLatin1String("dlgExportarPdf")) {
                // The user types the whole path into the file name (in the test's folder, so that
                // nothing is ever written elsewhere).
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                // fileNameEdit is the name of the input field in Qt's own file dialog. A native
                // dialog has no such child, and the script would then reject it.
                auto* name = files ? child<QLineEdit>(dialog, "fileNameEdit") : nullptr;
                if (!name)
                    return int(QDialog::Rejected);
                files->setDirectory(dir.path());
                // The typed path has to replace the name suggested by the dialog; without the
                // selection it could be added to it.
                name->selectAll();
                QTest::keyClicks(name, file);
                return int(accept ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto* exportPdf = child<QToolButton>(dialog, "btnExportarPdf"))
                QTest::mouseClick(exportPdf, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
        report::ShowPreview(body);
        // In the order of opening: the preview first, then the dialog opened from it.
        QCOMPARE(presenter->dialogs, (QStringList{QStringLiteral("dlgVisualizar"), QStringLiteral("dlgExportarPdf")}));
        QCOMPARE(QFile::exists(file), accept && writable);
        if (accept && writable) {
            QCOMPARE(readPdf(file).count, layout.PageCount());
            QVERIFY(presenter->messages.isEmpty());
        } else if (accept) {
            // A failed export is told to the user once, as an error that names the file, and does
            // not end the preview with an exception.
            QCOMPARE(presenter->messages.size(), 1);
            QCOMPARE(presenter->messages[0].kind, vcl::MessageKind::Error);
            QVERIFY2(presenter->messages[0].text.contains(QDir::toNativeSeparators(file)),
                     qPrintable(presenter->messages[0].text));
        } else {
            QVERIFY(presenter->messages.isEmpty());
        }
    }
};

// Unlike the guiless main of the line spool's test, this one creates a QApplication, which the
// dialogs and widgets of these tests require.
QTEST_MAIN(tst_Pages)
#include "tst_pages.moc"
