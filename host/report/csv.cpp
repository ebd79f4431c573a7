// Writing a report body as CSV.
#include "host/report/csv.h"

#include "host/report/output.h"
#include "host/report/outputfile.h"
#include "host/vcl/exceptions.h"

#include <QDate>
#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace report {

namespace {

// Doubles of a body made by hand are rounded only below 2^63 (llround is undefined past it).
constexpr double kRoundLimit = 9223372036854775808.0;

// Integer digits of a magnitude, appended.
void appendDigits(QByteArray& out, unsigned long long value, int minDigits = 1)
{
    // Digits are produced from the last to the first, so they fill the buffer from its end. A
    // 64-bit value has at most 20 digits; minDigits must not exceed the 24 bytes, and the callers
    // here ask for at most 4.
    char buffer[24];
    int pos = sizeof buffer;
    // The body runs at least once, so that zero gives "0" and not an empty text.
    do {
        buffer[--pos] = static_cast<char>('0' + value % 10);
        value /= 10;
        --minDigits;
    } while (value > 0 || minDigits > 0);
    out.append(buffer + pos, static_cast<qsizetype>(sizeof buffer) - pos);
}

// A scaled integer with `decimals` decimals after a comma; trailing zeros dropped when asked.
void appendScaled(QByteArray& out, long long scaled, int decimals, bool trimZeros)
{
    // The sign is removed in unsigned arithmetic, because negating the lowest long long as a
    // signed value would overflow.
    unsigned long long magnitude = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
    unsigned long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // With 2 decimals, 123456 splits into 1234 and 56 and is written 1234,56.
    unsigned long long fraction = magnitude % unit;
    int digits = decimals;
    if (trimZeros)
        while (digits > 0 && fraction % 10 == 0) {
            // Each dropped zero also shortens the width: with 4 decimals, 12500 leaves fraction 25
            // and 2 digits, giving 1,25. A zero fraction runs down to no digits, and then the
            // comma is left out too: 20000 gives 2.
            fraction /= 10;
            --digits;
        }
    // Written apart from the digits, since the integer part may be zero and would lose the sign:
    // -50 with 2 decimals gives -0,50.
    if (scaled < 0)
        out.append('-');
    appendDigits(out, magnitude / unit);
    if (digits > 0) {
        out.append(',');
        // The width restores the zeros that lead the fraction: 1005 with 2 decimals has fraction 5
        // and must read 10,05.
        appendDigits(out, fraction, digits);
    }
}

void appendQuoted(QByteArray& out, QStringView text)
{
    out.append('"');
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Mostly plain ASCII: copied as it stands; the rest goes through the UTF-8 encoder.
    for (; i < n; ++i) {
        // Stopping at the first unit from 0x80 up cannot split a surrogate pair, because both of
        // its halves lie above that limit.
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            break;
        if (c == u'"')
            out.append('"');
        out.append(char(c));
    }
    if (i < n) {
        QByteArray rest = text.mid(i).toUtf8();
        // Searching the encoded bytes is enough: in UTF-8 the byte of a quote never occurs inside
        // a longer sequence.
        if (rest.contains('"'))
            rest.replace("\"", "\"\"");
        out.append(rest);
    }
    out.append('"');
}

// Appends one value in its column's format. A null or invalid value adds nothing, which leaves the
// field empty. A value that does not convert to the format is not lost: its case breaks out of the
// switch and the value is written as quoted text at the end.
void appendField(QByteArray& out, const QVariant& value, ColumnFormat format)
{
    if (value.isNull() || !value.isValid())
        return;
    // The body's own types, read in place.
    const int type = value.metaType().id();
    if (type == QMetaType::LongLong && (format == ColumnFormat::Money || format == ColumnFormat::Integer)) {
        // Money held as an integer is already in cents, so 123456 becomes 1234,56; the same number
        // in an Integer column stays 123456.
        appendScaled(out, *static_cast<const qlonglong*>(value.constData()), format == ColumnFormat::Money ? 2 : 0,
                     false);
        return;
    }
    if (type == QMetaType::QString && format == ColumnFormat::Text) {
        appendQuoted(out, *static_cast<const QString*>(value.constData()));
        return;
    }
    bool ok = true;
    switch (format) {
    case ColumnFormat::Money: {
        const double v = value.toDouble(&ok);
        // The comparison is also false for NaN, so NaN and infinities go to the text fallback and
        // never reach llround.
        if (ok && std::fabs(v) < kRoundLimit) {
            appendScaled(out, std::llround(v), 2, false); // cents
            return;
        }
        break;
    }
    case ColumnFormat::Rate: {
        const double v = value.toDouble(&ok);
        // The limit is tested after scaling, since the scaled number is what gets rounded. A rate
        // of 0.125 becomes 1250 and is written 0,125.
        if (ok && std::fabs(v * 10000.0) < kRoundLimit) {
            // The rate columns hold four decimals; fewer are written when they are zeros.
            appendScaled(out, std::llround(v * 10000.0), 4, true);
            return;
        }
        break;
    }
    case ColumnFormat::Integer: {
        const qlonglong v = value.toLongLong(&ok);
        if (ok) {
            appendScaled(out, v, 0, false);
            return;
        }
        break;
    }
    case ColumnFormat::Date: {
        const QDate d = value.toDate();
        // The year must be positive because it is cast to unsigned below. 5 March 2024 gives
        // 05/03/2024, without quotes.
        if (d.isValid() && d.year() > 0) {
            appendDigits(out, static_cast<unsigned long long>(d.day()), 2);
            out.append('/');
            appendDigits(out, static_cast<unsigned long long>(d.month()), 2);
            out.append('/');
            appendDigits(out, static_cast<unsigned long long>(d.year()), 4);
            return;
        }
        break;
    }
    case ColumnFormat::Text:
        break;
    }
    appendQuoted(out, value.toString());
}

} // namespace

QByteArray CsvField(const QVariant& value, ColumnFormat format)
{
    QByteArray out;
    appendField(out, value, format);
    return out;
}

QStringList CsvPreamble(const ReportBody& body)
{
    QStringList rows;
    // Both texts go to a single arg call, so a "%2" occurring inside the title is not taken for
    // the code's place.
    if (!body.title.isEmpty() || !body.code.isEmpty())
        rows.append(body.code.isEmpty() ? body.title : QStringLiteral("%1 (%2)").arg(body.title, body.code));
    for (const QString& text : {body.companyName, body.periodText})
        if (!text.isEmpty())
            rows.append(text);
    rows += body.headerLines;
    rows += body.filters;
    rows += body.warnings;
    if (!body.footerText.isEmpty())
        rows.append(body.footerText);
    if (body.issuedAt.isValid())
        rows.append(IssueText(body));
    return rows;
}

namespace {

// Writes one row with a field for each column, whatever the line holds: values missing at the end
// of the line become empty fields, so the separators still match the headings.
void appendLine(QByteArray& out, const std::vector<ReportColumn>& columns, const ReportLine& line)
{
    const bool captioned = line.kind != LineKind::Detail;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out.append(';');
        const QVariant* value = c < line.values.size() ? &line.values[c] : nullptr;
        const bool hasValue = value && !value->isNull() && value->isValid();
        // The caption takes the first field only when that field has no value; a value there wins
        // and the caption is not written.
        if (c == 0 && captioned && !hasValue)
            appendQuoted(out, line.caption);
        else if (hasValue)
            appendField(out, *value, columns[c].format);
    }
    out.append("\r\n");
}

// The byte order mark, what the pages' header and footer say (so that a file sent alone is not
// misread) and the row of headings.
QByteArray heading(const ReportBody& body)
{
    QByteArray out("\xEF\xBB\xBF");
    const QStringList preamble = CsvPreamble(body);
    for (const QString& row : preamble) {
        appendQuoted(out, row);
        out.append("\r\n");
    }
    // The empty row separates the preamble from the headings, so it is left out when there is no
    // preamble.
    if (!preamble.isEmpty())
        out.append("\r\n");
    for (std::size_t c = 0; c < body.columns.size(); ++c) {
        if (c > 0)
            out.append(';');
        appendQuoted(out, body.columns[c].label);
    }
    out.append("\r\n");
    return out;
}

} // namespace

// Writes the heading, then the lines in waves: each wave formats up to one block per thread into
// its own buffer, waits for all of them and writes the buffers in block order. Only the calling
// thread touches the device.
void WriteCsv(const ReportBody& body, QIODevice& device)
{
    const std::size_t columns = body.columns.size();
    const auto formatLines = [&](std::size_t first, std::size_t last, QByteArray& out) {
        for (std::size_t i = first; i < last; ++i)
            appendLine(out, body.columns, body.lines[i]);
    };
    const auto write = [&](const QByteArray& data) {
        // A short write counts as a failure, as does the -1 of an error.
        if (device.write(data) != data.size())
            throw vcl::Exception(QStringLiteral("Não foi possível gravar o arquivo CSV: %1").arg(device.errorString()));
    };
    write(heading(body));

    // The lines are formatted in blocks on several threads (the values are only read), and the
    // blocks written in order, a few at a time so that little of the file waits in memory.
    constexpr std::size_t kBlock = 4096;
    const std::size_t lines = body.lines.size();
    // Rounded up so that the last, partial block counts: 10000 lines make 3 blocks. No lines make
    // none, and only the heading is written.
    const std::size_t blocks = (lines + kBlock - 1) / kBlock;
    // hardware_concurrency may return 0 when the number is unknown; the clamp keeps at least one
    // thread.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<QByteArray> formatted(threads);
    for (std::size_t wave = 0; wave < blocks; wave += threads) {
        const std::size_t count = std::min(threads, blocks - wave);
        // An exception leaving a std::thread's function would end the program, so each block
        // stores its own here and the calling thread rethrows it after the joins.
        std::vector<std::exception_ptr> errors(count);
        const auto formatBlock = [&](std::size_t k) {
            try {
                formatted[k].clear();
                formatted[k].reserve(qsizetype(kBlock * (columns * 12 + 2)));
                const std::size_t first = (wave + k) * kBlock;
                formatLines(first, std::min(lines, first + kBlock), formatted[k]);
            } catch (...) {
                errors[k] = std::current_exception();
            }
        };
        std::vector<std::thread> others;
        // count is at least 1 inside the loop, so the subtraction cannot wrap around.
        others.reserve(count - 1);
        for (std::size_t k = 1; k < count; ++k)
            others.emplace_back(formatBlock, k);
        // The calling thread formats the first block itself, so a wave of one block starts no
        // thread.
        formatBlock(0);
        for (std::thread& t : others)
            t.join();
        for (std::size_t k = 0; k < count; ++k) {
            if (errors[k])
                std::rethrow_exception(errors[k]);
            write(formatted[k]);
        }
    }
}

void WriteCsvFile(const ReportBody& body, const QString& file)
{
    CheckOutputTarget(file);
    // QSaveFile writes to a temporary file and puts it in the target's place on commit. Leaving
    // this function by an exception before that keeps the previous file.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw vcl::Exception(OutputFileError(file, f));
    try {
        WriteCsv(body, f);
    } catch (const vcl::Exception&) {
        // The reason first: giving the file up replaces it with its own.
        const QString message = OutputFileError(file, f);
        f.cancelWriting();
        throw vcl::Exception(message);
    }
    if (!f.commit())
        throw vcl::Exception(OutputFileError(file, f));
}

namespace {

// The lines written as the run makes them, a megabyte at a time.
class CsvFileWriter final : public FileWriter {
public:
    // The columns are copied, so the writer does not depend on head after construction. The
    // heading only enters the buffer here and reaches the file with the first flush.
    CsvFileWriter(const ReportBody& head, const QString& file) : file_(file), columns_(head.columns), out_(file)
    {
        CheckOutputTarget(file);
        if (!out_.open(QIODevice::WriteOnly))
            throw vcl::Exception(OutputFileError(file, out_));
        buffer_ = heading(head);
    }
    void Add(const ReportLine& line) override
    {
        appendLine(buffer_, columns_, line);
        // Tested after the whole line is appended, so the buffer may pass the limit by one line
        // and a row is never split between two flushes.
        if (buffer_.size() >= kFlushAt)
            flush();
    }
    // Must be called after the last Add: it writes what is still buffered, including the heading
    // of a run without lines, and commits. A writer destroyed without it leaves the target as it
    // was.
    void Finish() override
    {
        flush();
        if (!out_.commit())
            throw vcl::Exception(OutputFileError(file_, out_));
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    void flush()
    {
        if (out_.write(buffer_) != buffer_.size()) {
            // The message is taken before cancelWriting, which changes the error the file reports.
            const QString message = OutputFileError(file_, out_);
            out_.cancelWriting();
            throw vcl::Exception(message);
        }
        buffer_.clear();
    }

    QString file_;
    std::vector<ReportColumn> columns_;
    QSaveFile out_; // given up unless committed
    QByteArray buffer_;
};

class CsvOutput final : public FileOutput {
public:
    QString Name() const override { return QStringLiteral("CSV"); }
    QString Suffix() const override { return QStringLiteral("csv"); }
    QString Filter() const override { return QStringLiteral("Arquivos CSV (*.csv)"); }
    void Write(const ReportBody& body, const QString& file) const override { WriteCsvFile(body, file); }
    std::unique_ptr<FileWriter> Open(const ReportBody& head, const QString& file) const override
    {
        return std::make_unique<CsvFileWriter>(head, file);
    }
};

// Declared before its registration, which receives it: objects in one source file are initialized
// in order of declaration.
const CsvOutput kCsv;
const FileOutputRegistration kCsvRegistered(20, kCsv);

} // namespace

} // namespace report
