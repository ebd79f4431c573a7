// A report body's lines kept in a temporary file instead of in memory, and read back in their order
// as many times as wanted: what an output that needs every line before its first page (the PDF's
// pages are fitted over the whole body) holds while the run makes the lines.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QByteArray>
#include <cstddef>
#include <memory>

class QTemporaryFile;

namespace report {

// A value as the report's temporary files hold it: a tag of its type and its bytes; a null of a
// type, and types other than text, date, integers and doubles, through QDataStream. Read back, it
// is the value written, of the same type.
KVDHOST_EXPORT void AppendValue(QByteArray& out, const QVariant& value);
// The value written at `at`, which moves past it; throws vcl::Exception for bytes that no value was
// written as, or that run past `end`.
KVDHOST_EXPORT QVariant ReadValue(const char*& at, const char* end);

class KVDHOST_EXPORT LineSpool final {
public:
    LineSpool();
    ~LineSpool();
    LineSpool(const LineSpool&) = delete;
    LineSpool& operator=(const LineSpool&) = delete;

    // Appends a line; only between readings' ends (not while a reading is under way).
    // Throws vcl::Exception when the temporary file cannot be made or written.
    void Add(const ReportLine& line);
    std::size_t Count() const { return count_; }

    // Starts a reading from the first line; Next then gives the lines in order, and false after
    // the last. Throws vcl::Exception when the file cannot be read.
    void Rewind();
    bool Next(ReportLine& line);

private:
    void flush();
    const char* take(qsizetype size);

    std::unique_ptr<QTemporaryFile> file_;
    std::size_t count_ = 0;
    QByteArray out_; // written lines not yet in the file
    QByteArray in_;  // bytes read from the file, from inAt_ on not yet taken
    qsizetype inAt_ = 0;
    std::size_t read_ = 0; // lines given by the reading under way
};

} // namespace report
