// A body's lines in a temporary file: each line as its kind, level, caption and values, the values
// tagged with their type, so that a line read back is the line written.
#include "host/report/linespool.h"

#include "host/vcl/exceptions.h"

#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QTemporaryFile>
#include <cstring>

namespace report {

namespace {

// The tag is the first byte of each stored value and tells ReadValue how many bytes follow and how
// to rebuild them. A type added here needs a case in both AppendValue and ReadValue.
enum Tag : char { kNull, kText, kDate, kLongLong, kInt, kDouble, kOther };

constexpr qsizetype kBlock = 1 << 20; // written and read a megabyte at a time

// Copies the value's bytes as they lie in memory, with no change of byte order, so get must read
// back exactly the same T.
template <class T> void put(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The size goes first, counted in UTF-16 units and not in bytes: "AB" takes 4 bytes of size and 4
// of text.
void putText(QByteArray& out, const QString& text)
{
    put(out, qint32(text.size()));
    out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

vcl::Exception readError()
{
    return vcl::Exception(QStringLiteral("Não foi possível ler o arquivo temporário do relatório."));
}

} // namespace

void AppendValue(QByteArray& out, const QVariant& v)
{
    if (!v.isValid()) {
        out.append(kNull);
        return;
    }
    // A null of a type (a null text) keeps its type, through the general form.
    switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
    case QMetaType::QString:
        out.append(kText);
        putText(out, *static_cast<const QString*>(v.constData()));
        break;
    case QMetaType::QDate:
        out.append(kDate);
        put(out, qint64(v.toDate().toJulianDay()));
        break;
    case QMetaType::LongLong:
        out.append(kLongLong);
        put(out, qint64(v.toLongLong()));
        break;
    case QMetaType::Int:
        out.append(kInt);
        put(out, qint32(v.toInt()));
        break;
    case QMetaType::Double:
        out.append(kDouble);
        put(out, v.toDouble());
        break;
    default: {
        // The general form has no fixed size, so it is streamed into its own array first and
        // stored behind its length, which lets ReadValue cut out exactly those bytes.
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << v;
        out.append(kOther);
        put(out, qint32(bytes.size()));
        out.append(bytes);
        break;
    }
    }
}

namespace {

// The bytes of a value, from the cursor, which moves past them.
template <class T> T get(const char*& at, const char* end)
{
    // The bound is tested before the copy, so a truncated record throws instead of reading past
    // its end. The copy goes through memcpy because a value may start at any address, aligned or
    // not.
    if (end - at < qsizetype(sizeof(T)))
        throw readError();
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

const char* skip(const char*& at, const char* end, qint64 size)
{
    // A negative size can come from damaged bytes; it is refused here, before getText or ReadValue
    // build anything from it.
    if (size < 0 || end - at < size)
        throw readError();
    const char* from = at;
    at += size;
    return from;
}

QString getText(const char*& at, const char* end)
{
    const qint32 n = get<qint32>(at, end);
    return QString(reinterpret_cast<const QChar*>(skip(at, end, qint64(n) * qint64(sizeof(QChar)))), n);
}

} // namespace

QVariant ReadValue(const char*& at, const char* end)
{
    switch (get<char>(at, end)) {
    case kNull:
        return QVariant();
    case kText:
        return getText(at, end);
    case kDate:
        return QDate::fromJulianDay(get<qint64>(at, end));
    case kLongLong:
        return qlonglong(get<qint64>(at, end));
    case kInt:
        return int(get<qint32>(at, end));
    case kDouble:
        return get<double>(at, end);
    case kOther: {
        const qint32 n = get<qint32>(at, end);
        // The array only borrows the bytes in the reading buffer, which stay in place until the
        // stream has rebuilt the value.
        const QByteArray bytes = QByteArray::fromRawData(skip(at, end, n), n);
        QDataStream stream(bytes);
        QVariant v;
        stream >> v;
        return v;
    }
    default:
        throw readError();
    }
}

// Both are defined here because the header only declares QTemporaryFile, and destroying the
// unique_ptr needs the whole type. Destroying that object also removes the file from disk.
LineSpool::LineSpool() = default;
LineSpool::~LineSpool() = default;

void LineSpool::Add(const ReportLine& line)
{
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kvd-linhas-XXXXXX")));
        if (!file_->open())
            throw vcl::Exception(QStringLiteral("Não foi possível criar o arquivo temporário do relatório: %1")
                                     .arg(file_->errorString()));
    }
    // Each line is preceded by its length, so that it is read back in one piece.
    const qsizetype start = out_.size();
    // Holds the place of the length, known only once the line is encoded. Its position is kept as
    // an offset because later appends may move the buffer.
    put(out_, qint32(0));
    out_.append(char(line.kind));
    put(out_, qint32(line.level));
    putText(out_, line.caption);
    put(out_, quint32(line.values.size()));
    for (const QVariant& v : line.values)
        AppendValue(out_, v);
    // The length leaves out its own 4 bytes. A line with caption "AB" and one int takes 1 + 4 + 8
    // + 4 + 5 = 22 bytes, so 22 is stored and 26 are written.
    const qint32 length = qint32(out_.size() - start - qsizetype(sizeof(qint32)));
    std::memcpy(out_.data() + start, &length, sizeof length);
    ++count_;
    if (out_.size() >= kBlock)
        flush();
}

void LineSpool::flush()
{
    if (out_.isEmpty())
        return;
    // An earlier reading leaves the file's position wherever it stopped, so each write first goes
    // back to the end.
    if (!file_->seek(file_->size()) || file_->write(out_) != out_.size())
        throw vcl::Exception(
            QStringLiteral("Não foi possível gravar o arquivo temporário do relatório: %1").arg(file_->errorString()));
    out_.clear();
}

void LineSpool::Rewind()
{
    in_.clear();
    inAt_ = 0;
    read_ = 0;
    if (!file_)
        return;
    // Next reads only from the file, so lines still waiting in out_ must be written before the
    // reading starts.
    flush();
    if (!file_->seek(0))
        throw readError();
}

// Returns a pointer into in_ that holds only until the next call, which may shift or reallocate
// the buffer.
const char* LineSpool::take(qsizetype size)
{
    if (in_.size() - inAt_ < size) {
        in_.remove(0, inAt_);
        inAt_ = 0;
        const qsizetype have = in_.size();
        // Reads at least a block, or more when one line needs it: with 10 bytes left and 26 wanted
        // it asks for 1048576, and for a 3 MB line it asks for the missing part. Near the end of
        // the file fewer bytes arrive, which is an error only if the request itself is not
        // covered.
        const qsizetype want = std::max(kBlock, size - have);
        in_.resize(have + want);
        const qint64 got = file_->read(in_.data() + have, want);
        in_.resize(have + std::max<qint64>(got, 0));
        if (in_.size() < size)
            throw readError();
    }
    const char* at = in_.constData() + inAt_;
    inAt_ += size;
    return at;
}

bool LineSpool::Next(ReportLine& line)
{
    if (read_ >= count_)
        return false;
    qint32 length = 0;
    // The length is copied out at once, since the next take may invalidate the pointer.
    std::memcpy(&length, take(sizeof length), sizeof length);
    if (length < 0)
        throw readError();
    const char* at = take(length);
    const char* end = at + length;
    line.kind = LineKind(get<char>(at, end));
    line.level = get<qint32>(at, end);
    line.caption = getText(at, end);
    const quint32 count = get<quint32>(at, end);
    line.values.clear();
    line.values.reserve(count);
    for (quint32 c = 0; c < count; ++c)
        line.values.push_back(ReadValue(at, end));
    // The values must use up the record exactly; bytes left over mean that it was not read as it
    // was written.
    if (at != end)
        throw readError();
    ++read_;
    return true;
}

} // namespace report
