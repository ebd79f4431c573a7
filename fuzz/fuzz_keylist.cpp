// Fuzz target of the list-string codec (comp::DecodeKeyList, comp::EncodeKeyList): any text is a
// list string or is refused with vcl::Exception, and a list read back from its own encoding is the
// same list, whose encoding is the same text again. The input also stands for keys, one a line,
// that must come back from their encoding unchanged.
#include "host/comp/picklist.h"
#include "host/vcl/exceptions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QStringList keys;
    bool decoded = true;
    try {
        keys = comp::DecodeKeyList(text);
    } catch (const vcl::Exception&) {
        decoded = false;
    }
    if (decoded) {
        const QString encoded = comp::EncodeKeyList(keys);
        QStringList again;
        try {
            again = comp::DecodeKeyList(encoded);
        } catch (const vcl::Exception&) {
            fail("an encoded list is refused", encoded);
        }
        if (again != keys)
            fail("an encoded list reads back as other keys", encoded);
        if (comp::EncodeKeyList(again) != encoded)
            fail("a list read back encodes as another text", encoded);
    }

    // Every list of keys encodes into a text that reads back as that list.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString encoded = comp::EncodeKeyList(lines);
    try {
        if (comp::DecodeKeyList(encoded) != lines)
            fail("keys read back changed", encoded);
    } catch (const vcl::Exception&) {
        fail("the encoding of keys is refused", encoded);
    }
    return 0;
}
