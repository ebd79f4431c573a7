// Drawing a page layout: QPainter for the screen and the printer, libharu for PDF files; the
// preview window and printing.
#include "host/report/render.h"

#include "host/report/linespool.h"
#include "host/report/output.h"
#include "host/report/outputfile.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/graphics.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <hpdf.h>
#include <zlib.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace report {

// ---------------------------------------------------------------------------------------------
// QPainter

namespace {

// The reports' font as the screen and the printer have it: the very files that the PDF embeds and
// the layout measures, so the layout's positions hold. No hinting and no kerning, which would move
// the glyphs away from the PDF's metrics.
QString paintFamily()
{
    // Loaded once and kept: the fonts are registered with the application at the first call and
    // later calls just return the name.
    static QString family;
    if (family.isEmpty()) {
        // If the file cannot be loaded the id names no font, the family list is empty and the
        // fixed family name is used. The bold file is registered as well, so that setBold finds a
        // real bold face instead of a thickened regular one.
        const int id = QFontDatabase::addApplicationFont(ReportFontFile(false));
        QFontDatabase::addApplicationFont(ReportFontFile(true));
        family = QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("Liberation Sans"));
    }
    return family;
}

QFont paintFont(double pixelSize, bool bold, double dpi)
{
    QFont font(paintFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    // QFont takes whole pixels only, so the size is given in points, which may be fractional. Qt
    // turns points back into pixels with the device's resolution: 16 pixels at 96 dpi become 12
    // points, and are drawn as 16 pixels again.
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    return font;
}

} // namespace

// The items are in points with the origin at the top left; scale is the number of device pixels
// per point. The painter's state is saved and put back, so callers keep their own pen and font.
void PaintItems(QPainter& painter, const PageItems& items, double scale)
{
    painter.save();
    QPen pen(Qt::black);
    // Qt's default cap runs half a pen's width past both ends; a flat one stops the rule where the
    // layout says, as in the PDF.
    pen.setCapStyle(Qt::FlatCap);
    for (const PageRule& r : items.rules) {
        pen.setWidthF(r.width * scale);
        painter.setPen(pen);
        painter.drawLine(QLineF(r.x1 * scale, r.y1 * scale, r.x2 * scale, r.y2 * scale));
    }
    painter.setPen(Qt::black);
    // Must be the resolution with which Qt will convert the font's points. Without a device, 72
    // makes a point equal to a pixel.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 72.0;
    // No text has this size, so the first one sets the font; after that the font is rebuilt only
    // when the size or the weight changes.
    double size = -1;
    bool bold = false;
    for (const PageText& t : items.texts) {
        if (t.size != size || t.bold != bold) {
            size = t.size;
            bold = t.bold;
            painter.setFont(paintFont(size * scale, bold, dpi));
        }
        // Given a point, drawText puts the baseline there, so t.y is the baseline and not the top
        // of the letters.
        painter.drawText(QPointF(t.x * scale, t.y * scale), t.text);
    }
    painter.restore();
}

void PaintPage(QPainter& painter, const PageLayout& layout, int pageIndex, double scale)
{
    PaintItems(painter, layout.Page(pageIndex), scale);
}

void SetPaper(QPagedPaintDevice& device, const PageLayout& layout)
{
    const QPageLayout paper(QPageSize(QPageSize::A4),
                            layout.Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    if (!device.setPageLayout(paper)) {
        // A printer that cannot print to the edge keeps its own margins; the paper still is A4.
        device.setPageSize(paper.pageSize());
        device.setPageOrientation(paper.orientation());
    }
}

// Both page numbers count from 0 and the last is included. The painter must already be active on
// the device, whose first page is then open: newPage is called before the second and later pages
// only, or a blank sheet would come out first.
void PaintPages(QPainter& painter, QPagedPaintDevice& device, const PageLayout& layout, int first, int last)
{
    // The layout is in points, 72 to the inch: at 600 dpi the scale is 8.33 device pixels per
    // point.
    const double scale = device.logicalDpiX() / 72.0;
    for (int page = first; page <= last; ++page) {
        if (page > first && !device.newPage())
            throw vcl::Exception(QStringLiteral("Não foi possível iniciar a página %1 na impressão.").arg(page + 1));
        PaintPage(painter, layout, page, scale);
    }
}

// ---------------------------------------------------------------------------------------------
// PDF

namespace {

// One libharu document. The library reports errors through a C callback: the callback only
// records the first error (nothing may be thrown through C frames) and every call is checked.
class PdfDocument final {
public:
    PdfDocument() : doc_(HPDF_New(&PdfDocument::recordError, this)) {}
    ~PdfDocument()
    {
        if (doc_)
            HPDF_Free(doc_);
    }
    // The library holds this object's address for its error callback, and the destructor frees the
    // document. A copy would free it twice and miss the errors.
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    HPDF_Doc get() const { return doc_; }
    bool ok() const { return doc_ && error_ == HPDF_OK; }
    // True when the call succeeded and no error was raised so far.
    bool check(HPDF_STATUS status)
    {
        if (status != HPDF_OK && error_ == HPDF_OK)
            error_ = status;
        return ok();
    }
    template <class Handle> bool check(Handle handle)
    {
        if (!handle && error_ == HPDF_OK)
            error_ = HPDF_INVALID_OBJECT;
        return ok();
    }
    HPDF_STATUS error() const { return error_; }
    HPDF_STATUS detail() const { return detail_; }

private:
    static void recordError(HPDF_STATUS error, HPDF_STATUS detail, void* data) noexcept
    {
        auto* self = static_cast<PdfDocument*>(data);
        // The first error is the cause; those that follow are mostly its consequences, so they are
        // dropped.
        if (self->error_ == HPDF_OK) {
            self->error_ = error;
            self->detail_ = detail;
        }
    }

    HPDF_Doc doc_;
    HPDF_STATUS error_ = HPDF_OK;
    HPDF_STATUS detail_ = 0;
};

QString nativeName(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

QString libraryError(const QString& file, const PdfDocument& pdf)
{
    // Lack of memory gets a message of its own, since the user can act on it; the other errors are
    // given by number. The code is written in hexadecimal with at least four digits: 26 appears as
    // 001a.
    if (pdf.error() == HPDF_FAILD_TO_ALLOC_MEM)
        return QStringLiteral("Não há memória suficiente para gerar o arquivo PDF '%1'.").arg(nativeName(file));
    return QStringLiteral("Não foi possível gerar o arquivo PDF '%1' (erro 0x%2 da biblioteca de PDF, detalhe %3).")
        .arg(nativeName(file))
        .arg(static_cast<uint>(pdf.error()), 4, 16, QLatin1Char('0'))
        .arg(static_cast<uint>(pdf.detail()));
}

HPDF_Date pdfDate(const QDateTime& when)
{
    HPDF_Date d{};
    const QDate date = when.date();
    const QTime time = when.time();
    d.year = date.year();
    d.month = date.month();
    d.day = date.day();
    d.hour = time.hour();
    d.minutes = time.minute();
    d.seconds = time.second();
    // Minutes from UTC, negative to the west. For three and a half hours behind, -12600 seconds
    // give -210, written as '-', 3 and 30; the sign goes into ind alone, so hours and minutes are
    // taken from the absolute value.
    const int offset = when.offsetFromUtc() / 60;
    d.ind = offset == 0 ? 'Z' : (offset > 0 ? '+' : '-');
    d.off_hour = std::abs(offset) / 60;
    d.off_minutes = std::abs(offset) % 60;
    return d;
}

// Fields the report does not have are left out rather than written empty. The result is false at
// the first refusal, with the error kept in pdf for the message.
bool writeInfo(PdfDocument& pdf, const ReportBody& body)
{
    HPDF_Doc doc = pdf.get();
    if (!body.title.isEmpty() && !pdf.check(HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, ToWinAnsi(body.title).constData())))
        return false;
    if (!body.code.isEmpty() && !pdf.check(HPDF_SetInfoAttr(doc, HPDF_INFO_SUBJECT, ToWinAnsi(body.code).constData())))
        return false;
    if (!body.companyName.isEmpty() &&
        !pdf.check(HPDF_SetInfoAttr(doc, HPDF_INFO_AUTHOR, ToWinAnsi(body.companyName).constData())))
        return false;
    if (body.issuedAt.isValid() &&
        !pdf.check(HPDF_SetInfoDateAttr(doc, HPDF_INFO_CREATION_DATE, pdfDate(body.issuedAt))))
        return false;
    return true;
}

// A number in thousandths, as PDF writes it: "-12.5", "842", "0.004".
void appendNumber(QByteArray& out, qint64 thousandths)
{
    // The sign is written first because the division would lose it for small values: -500 has the
    // whole part 0 and must still give "-0.5".
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    out += QByteArray::number(thousandths / 1000);
    int fraction = int(thousandths % 1000);
    if (fraction == 0)
        return;
    // Always three digits at first, so 4 gives ".004" and 500 gives ".500"; the zeros at the end
    // are then cut, leaving ".5". The cut stops in time because a fraction of 0 has already
    // returned.
    char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
    int length = 4;
    while (digits[length - 1] == '0')
        --length;
    out.append(digits, length);
}

// A PDF literal string of Windows-1252 bytes: parentheses and backslashes escaped, bytes outside
// printable ASCII in octal.
void appendString(QByteArray& out, const QByteArray& bytes)
{
    out += '(';
    for (const char c : bytes) {
        // A plain char may be signed; without the cast, accented letters would be negative and the
        // shifts below would give wrong digits.
        const auto b = static_cast<unsigned char>(c);
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x7F) {
            // Three digits each time, so that a digit following in the text is not read as part of
            // the code. The byte 0xE7 gives 3, 4 and 7, written \347.
            const char octal[4] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
            out.append(octal, 4);
        } else {
            out += c;
        }
    }
    out += ')';
}

// Marks every glyph of the font's code page as used, so that the subset embedded in the file holds
// whatever the pages show (the pages' texts are written without the library measuring them).
bool markGlyphs(PdfDocument& pdf, HPDF_Font font)
{
    // The 224 bytes from 0x20 to 0xFF and a zero at the end, which is why the length passed is one
    // less than the array's size.
    std::array<HPDF_BYTE, 225> all{};
    for (int b = 0x20; b <= 0xFF; ++b)
        all[std::size_t(b - 0x20)] = HPDF_BYTE(b);
    // The width itself is of no use here; the call is made for its effect of marking the
    // characters as used. A failure shows in the recorded error.
    HPDF_Font_TextWidth(font, all.data(), HPDF_UINT(all.size() - 1));
    return pdf.ok();
}

// The page's rules and texts as PDF operators. Rules of one width go into one path; the texts follow
// in one text object.
void appendContent(QByteArray& content, const PageFrame& frame, const PageItems& items, const QByteArray& regularName,
                   const QByteArray& boldName)
{
    // PDF's origin is the bottom-left corner.
    const auto point = [&](double x, double top) {
        appendNumber(content, std::llround(x * 1000));
        content += ' ';
        appendNumber(content, std::llround((frame.height - top) * 1000));
    };
    double width = -1;
    bool open = false;
    for (const PageRule& r : items.rules) {
        if (r.width != width) {
            if (open)
                content += "S\n";
            open = false;
            width = r.width;
            appendNumber(content, std::llround(width * 1000));
            content += " w\n";
        }
        point(r.x1, r.y1);
        content += " m\n";
        point(r.x2, r.y2);
        content += " l\n";
        open = true;
    }
    if (open)
        content += "S\n";
    if (items.texts.empty())
        return;
    content += "BT\n";
    double size = -1;
    bool isBold = false;
    qint64 lineX = 0, lineY = 0; // the text line's origin, in thousandths of a point
    for (const PageText& t : items.texts) {
        if (t.size != size || t.bold != isBold) {
            size = t.size;
            isBold = t.bold;
            content += '/';
            content += isBold ? boldName : regularName;
            content += ' ';
            appendNumber(content, std::llround(size * 1000));
            content += " Tf\n";
        }
        // Relative moves, from the rounded origin, so that no error adds up along the page.
        const qint64 px = std::llround(t.x * 1000);
        const qint64 py = std::llround((frame.height - t.y) * 1000);
        appendNumber(content, px - lineX);
        content += ' ';
        appendNumber(content, py - lineY);
        content += " Td\n";
        lineX = px;
        lineY = py;
        appendString(content, ToWinAnsi(t.text));
        content += " Tj\n";
    }
    content += "ET\n";
}

// Deflates page contents, one after the other, with one compressor.
class Deflater final {
public:
    Deflater()
    {
        if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw vcl::Exception(QStringLiteral("Não foi possível iniciar a compressão do arquivo PDF."));
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The bytes deflated (zlib format, as /FlateDecode reads them); valid until the next call.
    const QByteArray& deflate(const QByteArray& in)
    {
        deflateReset(&stream_);
        out_.resize(qsizetype(deflateBound(&stream_, uLong(in.size()))));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream_.avail_in = uInt(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
        stream_.avail_out = uInt(out_.size());
        if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END)
            throw vcl::Exception(QStringLiteral("Não foi possível comprimir uma página do arquivo PDF."));
        out_.resize(qsizetype(stream_.total_out));
        return out_;
    }

private:
    z_stream stream_{};
    QByteArray out_;
};

// Written into the dictionary of a content stream that holds bytes already deflated: the library
// writes the stream as it is (its own filter is off for it) and this names the filter.
HPDF_STATUS nameFlateFilter(HPDF_Dict, HPDF_Stream stream)
{
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// Adds the page to the document with its whole content. Compressed, the content is deflated here,
// as soon as the page is made, so that the document holds every page compressed until it is saved
// (the library would keep each page's operators as they are until then, and deflate them only while
// saving).
bool writePage(PdfDocument& pdf, const PageFrame& frame, const PageItems& items, HPDF_Font regular, HPDF_Font bold,
               Deflater* deflater, QByteArray& content)
{
    const HPDF_Page page = HPDF_AddPage(pdf.get());
    if (!pdf.check(page) || !pdf.check(HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(frame.width))) ||
        !pdf.check(HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(frame.height))))
        return false;
    // The fonts are the library's, named as the page's resources; every glyph they may show was
    // marked as used when the document was set up (markGlyphs), so the embedded subsets hold them.
    // The library's own drawing calls are not used: they cost several times what the operators do.
    const char* regularName = HPDF_Page_GetLocalFontName(page, regular);
    const char* boldName = HPDF_Page_GetLocalFontName(page, bold);
    if (!pdf.check(regularName) || !pdf.check(boldName))
        return false;
    content.clear();
    appendContent(content, frame, items, QByteArray(regularName), QByteArray(boldName));
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    const QByteArray& bytes = deflater ? deflater->deflate(content) : content;
    if (deflater) {
        attr->contents->filter = HPDF_STREAM_FILTER_NONE;
        attr->contents->write_fn = &nameFlateFilter;
    }
    // The content goes into a stream of its own size: the page's own stream would grow by blocks of
    // 4 KiB, half a block too many on average for every page held until the file is saved.
    const HPDF_Stream exact =
        HPDF_MemStream_New(attr->contents->mmgr, static_cast<HPDF_UINT>(std::max<qsizetype>(bytes.size(), 1)));
    if (!pdf.check(exact))
        return false;
    HPDF_Stream_Free(attr->contents->stream);
    attr->contents->stream = exact;
    attr->stream = exact;
    return pdf.check(HPDF_Stream_Write(exact, reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                                       static_cast<HPDF_UINT>(bytes.size())));
}

// Pages handed from the thread that lays them out to the thread that writes them; a few at most
// wait, so memory stays that of a few pages.
class PageQueue final {
public:
    // False when the writer has stopped (it failed): nothing more is wanted.
    bool push(PageItems items)
    {
        std::unique_lock lock(mutex_);
        // Waits while four pages are queued. A stop also ends the wait; otherwise the layout
        // thread would hang once the writer had failed.
        changed_.wait(lock, [&] { return pages_.size() < kDepth || stopped_; });
        if (stopped_)
            return false;
        pages_.push_back(std::move(items));
        // One condition serves both sides, the one waiting for room and the one waiting for a
        // page, so all waiters are woken and each tests its own condition again.
        changed_.notify_all();
        return true;
    }
    // False at the end (closed and empty) or when stopped.
    bool pop(PageItems& items)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pages_.empty() || closed_ || stopped_; });
        // After close, the pages still queued are handed out before this returns false; after stop
        // they are dropped.
        if (stopped_ || pages_.empty())
            return false;
        items = std::move(pages_.front());
        pages_.pop_front();
        changed_.notify_all();
        return true;
    }
    // The normal end: no more pages will come. Without it the writer would wait for ever after the
    // last page.
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // The end after a failure on either side: it releases a thread waiting in push or in pop.
    void stop()
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    // With one page being written and one waiting to be pushed, about six pages exist at once,
    // however long the report.
    static constexpr std::size_t kDepth = 4;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PageItems> pages_;
    bool closed_ = false;
    bool stopped_ = false;
};

// The pages are laid out on the calling thread while the PDF library writes the previous ones on
// a thread of its own (the document is used by that thread alone until it has ended). An exception
// from the layout stops the writer before it leaves.
bool writePages(PdfDocument& pdf, const PageLayout& layout, const std::function<PageItems(int)>& pageItems,
                HPDF_Font regular, HPDF_Font bold, bool compress)
{
    PageQueue queue;
    bool written = true;
    std::exception_ptr failure; // of the writer, rethrown here (nothing may leave a thread)
    std::thread writer([&] {
        try {
            std::optional<Deflater> deflater;
            if (compress)
                deflater.emplace();
            QByteArray content;
            PageItems items;
            while (queue.pop(items))
                if (!writePage(pdf, layout.Frame(), items, regular, bold, deflater ? &*deflater : nullptr, content)) {
                    written = false;
                    queue.stop();
                }
        } catch (...) {
            failure = std::current_exception();
            written = false;
            queue.stop();
        }
    });
    try {
        for (int page = 0; page < layout.PageCount(); ++page)
            if (!queue.push(pageItems(page)))
                break;
        queue.close();
    } catch (...) {
        queue.stop();
        writer.join();
        throw;
    }
    writer.join();
    if (failure)
        std::rethrow_exception(failure);
    return written;
}

// The document's bytes as the library saves it, gathered a megabyte at a time into the file.
struct FileSink {
    QSaveFile* out = nullptr;
    QByteArray buffer;
    bool failed = false;

    bool flush()
    {
        if (!failed && !buffer.isEmpty() && out->write(buffer) != buffer.size())
            failed = true;
        buffer.clear();
        return !failed;
    }
    static HPDF_STATUS write(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size)
    {
        auto* self = static_cast<FileSink*>(stream->attr);
        self->buffer.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
        if (self->buffer.size() >= (1 << 20) && !self->flush())
            return HPDF_FILE_IO_ERROR;
        return HPDF_OK;
    }
};

// Saves the finished document straight into the file, which is replaced only when everything was
// written: the library's save goes to a stream of ours (the document's own stream, which would
// otherwise hold the whole file in memory first).
bool saveTo(PdfDocument& pdf, QSaveFile& out, const QString& file, QString* error)
{
    FileSink sink;
    sink.out = &out;
    HPDF_Doc doc = pdf.get();
    if (doc->stream) {
        HPDF_Stream_Free(doc->stream);
        doc->stream = nullptr;
    }
    doc->stream = HPDF_CallbackWriter_New(doc->mmgr, &FileSink::write, &sink);
    const bool saved = pdf.check(doc->stream) && pdf.check(HPDF_SaveToStream(doc));
    // The stream names the sink, which is about to go.
    HPDF_Stream_Free(doc->stream);
    doc->stream = nullptr;
    if (sink.failed || (saved && !sink.flush())) {
        *error = OutputFileError(file, out);
        return false;
    }
    if (!saved) {
        *error = libraryError(file, pdf);
        return false;
    }
    if (!out.commit()) {
        *error = OutputFileError(file, out);
        return false;
    }
    return true;
}

bool writePdf(const PageLayout& layout, const std::function<PageItems(int)>& pageItems, const QString& file,
              QString* error, const PdfOptions& options)
{
    // The file is opened first, so that a place that cannot be written is told before the work.
    CheckOutputTarget(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = OutputFileError(file, out);
        return false;
    }
    PdfDocument pdf;
    if (!pdf.ok()) {
        *error =
            QStringLiteral("Não foi possível iniciar a biblioteca de PDF para o arquivo '%1'.").arg(nativeName(file));
        return false;
    }
    const bool prepared =
        pdf.check(HPDF_SetCompressionMode(pdf.get(), options.compress ? HPDF_COMP_ALL : HPDF_COMP_NONE)) &&
        writeInfo(pdf, layout.Body());
    if (!prepared) {
        *error = libraryError(file, pdf);
        return false;
    }
    // The font goes into the file (only the glyphs used), so every viewer shows and measures the
    // same letters as the layout.
    const auto embed = [&](bool isBold) -> HPDF_Font {
        const char* name =
            HPDF_LoadTTFontFromFile(pdf.get(), QFile::encodeName(ReportFontFile(isBold)).constData(), HPDF_TRUE);
        return pdf.check(name) ? HPDF_GetFont(pdf.get(), name, "WinAnsiEncoding") : nullptr;
    };
    const HPDF_Font regular = embed(false);
    const HPDF_Font bold = embed(true);
    if (!pdf.check(regular) || !pdf.check(bold) || !markGlyphs(pdf, regular) || !markGlyphs(pdf, bold)) {
        *error = libraryError(file, pdf);
        return false;
    }
    if (!writePages(pdf, layout, pageItems, regular, bold, options.compress)) {
        *error = libraryError(file, pdf);
        return false;
    }
    return saveTo(pdf, out, file, error);
}

} // namespace

bool WritePdf(const PageLayout& layout, const QString& file, QString* error, const PdfOptions& options)
{
    return WritePdf(
        layout, [&](int page) { return layout.Page(page); }, file, error, options);
}

bool WritePdf(const PageLayout& layout, const std::function<PageItems(int)>& pageItems, const QString& file,
              QString* error, const PdfOptions& options)
{
    QString reason;
    bool written = false;
    try {
        written = writePdf(layout, pageItems, file, &reason, options);
    } catch (const std::exception&) {
        // The layout could not be made (e.g. the font metrics): the reason goes to the caller.
        reason = vcl::ExceptionMessage(std::current_exception());
    }
    if (!written && error)
        *error = reason;
    return written;
}

bool WritePdf(const ReportBody& body, const QString& file, QString* error)
{
    // Covers the making of the layout, which happens before the other overload and its own
    // handling are reached.
    try {
        const PageLayout layout(body);
        return WritePdf(layout, file, error);
    } catch (const std::exception&) {
        if (error)
            *error = vcl::ExceptionMessage(std::current_exception());
        return false;
    }
}

namespace {

// The lines wait in a temporary file while what fitting the columns needs is gathered from them;
// at the end the pages are fitted over all of them, paginated over a first reading of the file,
// and made and written one after the other over a second.
class PdfLineWriter final : public FileWriter {
public:
    PdfLineWriter(const ReportBody& head, const QString& file, const PdfOptions& options)
        : head_(head), file_(file), options_(options), measure_(head.columns)
    {
        CheckOutputTarget(file);
    }
    void Add(const ReportLine& line) override
    {
        measure_.Add(line);
        spool_.Add(line);
    }
    void Finish() override
    {
        QString error;
        bool written = false;
        try {
            PageLayout layout(head_, measure_);
            ReportLine line;
            spool_.Rewind();
            while (spool_.Next(line))
                layout.AddLine(line);
            layout.Paginate();
            spool_.Rewind();
            std::vector<ReportLine> lines;
            const auto pageItems = [&](int page) {
                const LineRange range = layout.LinesOf(page);
                lines.resize(range.end - range.first);
                for (ReportLine& l : lines)
                    if (!spool_.Next(l))
                        throw vcl::Exception(
                            QStringLiteral("O arquivo temporário do relatório terminou antes da página %1.")
                                .arg(page + 1));
                return layout.Page(page, lines);
            };
            written = WritePdf(layout, pageItems, file_, &error, options_);
        } catch (const std::exception&) {
            error = vcl::ExceptionMessage(std::current_exception());
        }
        if (!written)
            throw vcl::Exception(
                error.isEmpty()
                    ? QStringLiteral("Não foi possível gravar o arquivo '%1'.").arg(QDir::toNativeSeparators(file_))
                    : error);
    }

private:
    const ReportBody& head_;
    QString file_;
    PdfOptions options_;
    ColumnMeasure measure_;
    LineSpool spool_;
};

} // namespace

std::unique_ptr<FileWriter> OpenPdf(const ReportBody& head, const QString& file, const PdfOptions& options)
{
    return std::make_unique<PdfLineWriter>(head, file, options);
}

// ---------------------------------------------------------------------------------------------
// Printing

namespace {

// Empty by default, and an empty setup means that the print dialog is shown.
PrinterSetup& installedSetup()
{
    static PrinterSetup setup;
    return setup;
}

// Printing is done by a library of its own (print.cpp) beside this one, loaded at the first print.
using PrintEntry = void (*)(const PageLayout&);
PrintEntry printEntry()
{
    static const PrintEntry entry = [] {
        Dl_info self{};
        const QString here = dladdr(reinterpret_cast<void*>(&printEntry), &self) && self.dli_fname
                                 ? QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath()
                                 : QString();
        QLibrary library(QDir(here).filePath(QStringLiteral(KVD_PRINT_LIBRARY)));
        const auto found = library.load() ? reinterpret_cast<PrintEntry>(library.resolve("kvdPrintLayout")) : nullptr;
        if (!found)
            throw vcl::Exception(
                QStringLiteral("Não foi possível carregar a impressão: %1").arg(library.errorString()));
        return found;
    }();
    return entry;
}

} // namespace

// Hands back the setup it replaces, so a caller can put it back afterwards.
PrinterSetup SetPrinterSetup(PrinterSetup setup)
{
    PrinterSetup previous = std::move(installedSetup());
    installedSetup() = std::move(setup);
    return previous;
}

const PrinterSetup& InstalledPrinterSetup()
{
    return installedSetup();
}

void Print(const PageLayout& layout)
{
    printEntry()(layout);
}

void Print(const ReportBody& body)
{
    const PageLayout layout(body);
    Print(layout);
}

// ---------------------------------------------------------------------------------------------
// Preview

namespace {

// Must stay in ascending order: stepZoom takes the first step past the current zoom, and the first
// and last entries are the limits elsewhere.
constexpr std::array<double, 11> kZoomSteps = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0};
constexpr int kPageGap = 12; // pixels of background around the page

// One page at the preview's scale.
class PageView final : public QWidget {
public:
    explicit PageView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("pagVisualizacao")); }

    // The scale is pixels per point with the zoom included. The size is rounded up so that the
    // page's edge is not cut: 595.28 points at 1.3333 give 794 pixels. Being fixed, it also tells
    // the scroll area when bars are needed.
    void ShowItems(PageItems items, QSizeF pagePoints, double scale)
    {
        items_ = std::move(items);
        scale_ = scale;
        setFixedSize(qCeil(pagePoints.width() * scale), qCeil(pagePoints.height() * scale));
        update();
    }

    // Marks the texts of a body line that hold the text looked for; -1 marks none.
    void Highlight(int line, const QString& text)
    {
        highlightLine_ = line;
        highlightText_ = text;
        update();
    }
    // The page's texts that are marked.
    QList<const PageText*> Highlighted() const
    {
        QList<const PageText*> marked;
        // The empty text needs its own test, since it is contained in any string and would mark
        // the whole line.
        if (highlightLine_ < 0 || highlightText_.isEmpty())
            return marked;
        // The pointers lead into items_ and hold until the next ShowItems replaces it.
        for (const PageText& t : items_.texts)
            if (t.line == highlightLine_ && t.text.contains(highlightText_, Qt::CaseInsensitive))
                marked.append(&t);
        return marked;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vcl::Dispatch([&] {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            PaintItems(painter, items_, scale_);
            // Partly transparent, because the mark is painted over the text and the letters must
            // show through.
            const QColor mark(255, 200, 0, 110);
            // The box goes from one text size above the baseline to 0.3 below it: for size 10 at
            // 100, from 90 to 103. Very narrow texts get a mark at least 4 points wide.
            for (const PageText* t : Highlighted())
                painter.fillRect(QRectF(t->x * scale_, (t->y - t->size) * scale_, std::max(t->width, 4.0) * scale_,
                                        t->size * 1.3 * scale_),
                                 mark);
        });
    }

private:
    PageItems items_;
    double scale_ = 1;
    int highlightLine_ = -1;
    QString highlightText_;
};

QToolButton* toolButton(QWidget* parent, QBoxLayout* box, const QString& name, const QString& text,
                        const QKeySequence& key = QKeySequence())
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    if (!key.isEmpty())
        b->setShortcut(key);
    box->addWidget(b);
    return b;
}

class PreviewDialog final : public QDialog {
public:
    PreviewDialog(const ReportBody& body, QWidget* parent) : QDialog(parent), layout_(body)
    {
        setObjectName(QStringLiteral("dlgVisualizar"));
        setWindowTitle(body.title.isEmpty() ? QStringLiteral("Visualizar") : body.title);
        resize(1000, 720);

        auto* main = new QVBoxLayout(this);
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(0);
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("panBotoes"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(4, 2, 4, 2);
        first_ = toolButton(bar, row, QStringLiteral("btnPrimeiraPagina"), QStringLiteral("Primeira"), Qt::Key_Home);
        prior_ = toolButton(bar, row, QStringLiteral("btnPaginaAnterior"), QStringLiteral("Anterior"), Qt::Key_PageUp);
        pageLabel_ = new QLabel(bar);
        pageLabel_->setObjectName(QStringLiteral("lblPagina"));
        pageLabel_->setAlignment(Qt::AlignCenter);
        pageLabel_->setMinimumWidth(110);
        row->addWidget(pageLabel_);
        next_ = toolButton(bar, row, QStringLiteral("btnProximaPagina"), QStringLiteral("Próxima"), Qt::Key_PageDown);
        last_ = toolButton(bar, row, QStringLiteral("btnUltimaPagina"), QStringLiteral("Última"), Qt::Key_End);
        row->addSpacing(16);
        zoomOut_ =
            toolButton(bar, row, QStringLiteral("btnDiminuirZoom"), QStringLiteral("Diminuir"), QKeySequence::ZoomOut);
        zoomLabel_ = new QLabel(bar);
        zoomLabel_->setObjectName(QStringLiteral("lblZoom"));
        zoomLabel_->setAlignment(Qt::AlignCenter);
        zoomLabel_->setMinimumWidth(48);
        row->addWidget(zoomLabel_);
        zoomIn_ =
            toolButton(bar, row, QStringLiteral("btnAumentarZoom"), QStringLiteral("Aumentar"), QKeySequence::ZoomIn);
        fit_ = toolButton(bar, row, QStringLiteral("btnAjustarZoom"), QStringLiteral("Página inteira"));
        row->addSpacing(16);
        print_ = toolButton(bar, row, QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"), QKeySequence::Print);
        // One button for each registered output, so a new format appears here without a change.
        // The handler keeps the pointer, which holds because outputs are registered for the life
        // of the program.
        for (const FileOutput* output : FileOutputs()) {
            QToolButton* b = toolButton(bar, row, OutputObjectName(QStringLiteral("btnExportar"), *output),
                                        QStringLiteral("Exportar %1").arg(output->Name()));
            vcl::Connect(b, &QToolButton::clicked, this, [this, output] { exportTo(*output); });
        }
        row->addStretch();
        close_ = toolButton(bar, row, QStringLiteral("btnFechar"), QStringLiteral("Fechar"));
        main->addWidget(bar);

        // Go to a page; find a text (next, previous).
        auto* findBar = new QWidget(this);
        findBar->setObjectName(QStringLiteral("panLocalizar"));
        auto* findRow = new QHBoxLayout(findBar);
        findRow->setContentsMargins(4, 0, 4, 2);
        auto* goLabel = new QLabel(QStringLiteral("Ir para a página:"), findBar);
        findRow->addWidget(goLabel);
        goTo_ = new QSpinBox(findBar);
        goTo_->setObjectName(QStringLiteral("spnPagina"));
        // The spin box counts from 1, and its upper limit is kept from falling below that.
        goTo_->setRange(1, std::max(1, layout_.PageCount()));
        // Without this, typing 12 would go to page 1 first; now the value counts once the entry is
        // finished.
        goTo_->setKeyboardTracking(false);
        goTo_->setAccelerated(true);
        goLabel->setBuddy(goTo_);
        findRow->addWidget(goTo_);
        findRow->addSpacing(16);
        auto* findLabel = new QLabel(QStringLiteral("Localizar:"), findBar);
        findRow->addWidget(findLabel);
        find_ = new QLineEdit(findBar);
        find_->setObjectName(QStringLiteral("edtLocalizar"));
        find_->setClearButtonEnabled(true);
        find_->setMinimumWidth(220);
        findLabel->setBuddy(find_);
        findRow->addWidget(find_);
        findPrior_ = toolButton(findBar, findRow, QStringLiteral("btnLocalizarAnterior"), QStringLiteral("Anterior"),
                                QKeySequence(Qt::SHIFT | Qt::Key_F3));
        findNext_ = toolButton(findBar, findRow, QStringLiteral("btnLocalizarProximo"), QStringLiteral("Próximo"),
                               QKeySequence(Qt::Key_F3));
        found_ = new QLabel(findBar);
        found_->setObjectName(QStringLiteral("lblLocalizado"));
        findRow->addWidget(found_);
        findRow->addStretch();
        main->addWidget(findBar);
        auto* focusFind = new QShortcut(QKeySequence::Find, this);
        vcl::Connect(focusFind, &QShortcut::activated, this, [this] {
            find_->setFocus();
            // The old text is selected, so typing replaces it.
            find_->selectAll();
        });

        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("scrPaginas"));
        scroll_->setAlignment(Qt::AlignCenter);
        scroll_->setBackgroundRole(QPalette::Dark);
        view_ = new PageView(scroll_);
        scroll_->setWidget(view_);
        main->addWidget(scroll_, 1);

        vcl::Connect(first_, &QToolButton::clicked, this, [this] { showPage(0); });
        // showPage clamps the index, so these handlers need not test for the first or last page.
        vcl::Connect(prior_, &QToolButton::clicked, this, [this] { showPage(page_ - 1); });
        vcl::Connect(next_, &QToolButton::clicked, this, [this] { showPage(page_ + 1); });
        vcl::Connect(last_, &QToolButton::clicked, this, [this] { showPage(layout_.PageCount() - 1); });
        vcl::Connect(zoomIn_, &QToolButton::clicked, this, [this] { stepZoom(+1); });
        vcl::Connect(zoomOut_, &QToolButton::clicked, this, [this] { stepZoom(-1); });
        vcl::Connect(fit_, &QToolButton::clicked, this, [this] {
            fitting_ = true;
            refresh();
        });
        // Prints the layout already made for the preview, so the paper has the same pages as the
        // screen.
        vcl::Connect(print_, &QToolButton::clicked, this, [this] { Print(layout_); });
        vcl::Connect(close_, &QToolButton::clicked, this, [this] { accept(); });
        vcl::Connect(goTo_, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
        vcl::Connect(find_, &QLineEdit::returnPressed, this, [this] { findStep(+1); });
        // Results belong to the text they were found with. Any edit drops them and the mark, and
        // the next step searches anew from the page in view.
        vcl::Connect(find_, &QLineEdit::textChanged, this, [this] {
            matches_.clear();
            match_ = -1;
            searched_.clear();
            found_->clear();
            view_->Highlight(-1, QString());
        });
        vcl::Connect(findNext_, &QToolButton::clicked, this, [this] { findStep(+1); });
        vcl::Connect(findPrior_, &QToolButton::clicked, this, [this] { findStep(-1); });

        // Loaded directly because page_ is already 0, and showPage lays a page out only when the
        // index changes.
        items_ = layout_.Page(0);
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        vcl::Dispatch([&] {
            // A zoom the user picked stays as it is when the window changes size; only the
            // whole-page mode follows it.
            if (fitting_)
                refresh();
        });
    }

private:
    // Screen pixels per point at 100 %.
    double baseScale() const { return view_->logicalDpiX() / 72.0; }

    double fitZoom() const
    {
        // The size the viewport has without scroll bars. With the actual size, a bar appearing
        // would shrink the fit, which would remove the bar and enlarge it again.
        const QSize viewport = scroll_->maximumViewportSize();
        const PageFrame& f = layout_.Frame();
        // A 595 by 842 page at 96 dpi in a 1000 by 650 viewport allows 1.23 across and 0.56 down;
        // the smaller is taken so that the whole page shows. The clamp also covers a viewport
        // smaller than its margins.
        const double w = (viewport.width() - 2 * kPageGap) / (f.width * baseScale());
        const double h = (viewport.height() - 2 * kPageGap) / (f.height * baseScale());
        return std::clamp(std::min(w, h), kZoomSteps.front(), kZoomSteps.back());
    }

    // The layout is asked for items only when the page changes, while refresh runs in any case.
    // There must be at least one page, or the clamp has no valid range.
    void showPage(int index)
    {
        index = std::clamp(index, 0, layout_.PageCount() - 1);
        if (index != page_) {
            page_ = index;
            items_ = layout_.Page(page_);
        }
        refresh();
    }

    void stepZoom(int direction)
    {
        // Stepping starts from what is on the screen: from a fitted 0.56, up goes to 0.75 and down
        // to 0.5.
        const double current = fitting_ ? fitZoom() : zoom_;
        double chosen = current;
        if (direction > 0) {
            for (const double z : kZoomSteps)
                if (z > current + 1e-6) {
                    chosen = z;
                    break;
                }
        } else {
            for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
                if (*it < current - 1e-6) {
                    chosen = *it;
                    break;
                }
        }
        // Cleared before refresh, which would otherwise put the fitted zoom back.
        fitting_ = false;
        zoom_ = chosen;
        refresh();
    }

    void refresh()
    {
        // Recalculated at each refresh while fitting, so the label and the buttons below work with
        // the zoom really shown.
        if (fitting_)
            zoom_ = fitZoom();
        const PageFrame& f = layout_.Frame();
        view_->ShowItems(items_, QSizeF(f.width, f.height), zoom_ * baseScale());
        const int count = layout_.PageCount();
        pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(count));
        if (goTo_->value() != page_ + 1) {
            // The box follows the page here; unblocked, its signal would call showPage and come
            // back into refresh.
            const QSignalBlocker quiet(goTo_);
            goTo_->setValue(page_ + 1);
        }
        zoomLabel_->setText(QStringLiteral("%1%").arg(qRound(zoom_ * 100)));
        first_->setEnabled(page_ > 0);
        prior_->setEnabled(page_ > 0);
        next_->setEnabled(page_ + 1 < count);
        last_->setEnabled(page_ + 1 < count);
        // Same tolerance as in stepZoom, so a button is enabled only when a further step exists.
        zoomIn_->setEnabled(zoom_ < kZoomSteps.back() - 1e-6);
        zoomOut_->setEnabled(zoom_ > kZoomSteps.front() + 1e-6);
    }

    // The body lines that hold the text (any case) in their caption or in a value as shown.
    void search(const QString& text)
    {
        matches_.clear();
        const ReportBody& body = layout_.Body();
        // Goes through the lines in order, so matches_ is ascending, as the binary search in
        // findStep requires.
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            const ReportLine& line = body.lines[i];
            bool hit = line.caption.contains(text, Qt::CaseInsensitive);
            // Values are compared as they are printed, so the user finds what is on the page. The
            // loop ends at the first hit and stays within both the values and the columns,
            // whichever are fewer.
            for (std::size_t c = 0; !hit && c < line.values.size() && c < body.columns.size(); ++c)
                hit = FormatValue(line.values[c], body.columns[c].format).contains(text, Qt::CaseInsensitive);
            if (hit)
                matches_.push_back(int(i));
        }
        // Noted even when nothing was found, so repeating the same search does not go through the
        // body again.
        searched_ = text;
        match_ = -1;
    }

    // The page on which a body line is.
    int pageOfLine(int line) const
    {
        int low = 0, high = layout_.PageCount() - 1;
        while (low < high) {
            // Rounded up: with two pages left, rounding down would give low again and the loop
            // would not end.
            const int mid = (low + high + 1) / 2;
            if (int(layout_.LinesOf(mid).first) <= line)
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }

    // The next (or previous) line holding the text, from the one shown; around at the ends.
    void findStep(int direction)
    {
        const QString text = find_->text().trimmed();
        if (text.isEmpty())
            return;
        if (text != searched_) {
            const vcl::TWaitCursor wait;
            search(text);
        }
        if (matches_.empty()) {
            found_->setText(QStringLiteral("Não encontrado"));
            view_->Highlight(-1, QString());
            return;
        }
        const int count = int(matches_.size());
        if (match_ < 0) {
            // From the page in view: the first match on it or after it (before it, going back).
            const int first = int(layout_.LinesOf(page_).first);
            const auto at = std::lower_bound(matches_.begin(), matches_.end(), first);
            match_ =
                direction > 0 ? int(at - matches_.begin()) % count : (int(at - matches_.begin()) - 1 + count) % count;
        } else {
            match_ = (match_ + direction + count) % count;
        }
        const int line = matches_[std::size_t(match_)];
        showPage(pageOfLine(line));
        view_->Highlight(line, text);
        found_->setText(QStringLiteral("%1 de %2").arg(match_ + 1).arg(count));
        if (const QList<const PageText*> marked = view_->Highlighted(); !marked.isEmpty()) {
            const double scale = zoom_ * baseScale();
            scroll_->ensureVisible(int(marked.first()->x * scale), int(marked.first()->y * scale), 40, 60);
        }
    }

    void exportTo(const FileOutput& output)
    {
        const ReportBody& body = layout_.Body();
        const QString file = AskSaveFile(output, SuggestedFileName(body.title, body.periodText, output), this);
        if (file.isEmpty())
            return;
        {
            const vcl::TWaitCursor wait;
            output.Write(body, file);
        }
        AnnounceFileWritten(file);
    }

    // Made from the body when the dialog is constructed, and used for viewing, searching, printing
    // and exporting alike.
    PageLayout layout_;
    PageItems items_;
    int page_ = 0;
    double zoom_ = 1.0;
    // While true, zoom_ is worked out from the window; choosing a zoom step turns it off and the
    // whole-page button turns it on again.
    bool fitting_ = true;
    QToolButton* first_;
    QToolButton* prior_;
    QToolButton* next_;
    QToolButton* last_;
    QToolButton* zoomOut_;
    QToolButton* zoomIn_;
    QToolButton* fit_;
    QToolButton* print_;
    QToolButton* close_;
    QLabel* pageLabel_;
    QLabel* zoomLabel_;
    QSpinBox* goTo_;
    QLineEdit* find_;
    QToolButton* findPrior_;
    QToolButton* findNext_;
    QLabel* found_;
    std::vector<int> matches_; // body lines holding the text searched
    int match_ = -1;           // the one shown, or -1
    // The text that matches_ belongs to; empty when there is no search to go on with.
    QString searched_;
    QScrollArea* scroll_;
    PageView* view_;
};

} // namespace

void ShowPreview(const ReportBody& body)
{
    // Parented to the active window and run through the presenter; it lives on the stack, so the
    // pages are released when the call returns.
    PreviewDialog dialog(body, QApplication::activeWindow());
    vcl::presenter().ExecDialog(dialog);
}

} // namespace report
