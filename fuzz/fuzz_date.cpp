// Fuzz target of the date readers under the Brazilian regional settings: vcl::StrToDate, the date
// edit's text (shown through its input mask, then read as a date) and the entry layout made from a
// date format. A date read from text must write and read back as the same date.
#include "host/comp/dateedit.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::abort();
}

comp::TDateEditPlus* edit = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own arguments stay out of libFuzzer's: the application gets a command line of its own.
    static int argc = 1;
    static char name[] = "fuzz_date";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    edit = new comp::TDateEditPlus(nullptr, QStringLiteral("dtpData"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QDate date = vcl::StrToDate(text);
    if (date.isValid() && vcl::StrToDate(vcl::DateToStr(date)) != date)
        fail("a date does not read back from its text", text);

    edit->SetText(text);
    const QDateTime value = edit->GetDate();
    if (value.isValid()) {
        if (edit->Text().isEmpty())
            fail("a date edit holding a date shows no text", text);
        edit->SetDate(value);
        if (edit->GetDate() != value)
            fail("a date edit does not give back the date it was given", text);
    }

    const comp::TDateEntryLayout layout = comp::TDateEntryLayout::ForFormat(text);
    for (const comp::TDateEntryLayout::Part& part : layout.parts)
        if (part.start < 0 || part.length <= 0 || part.start + part.length > layout.text.size())
            fail("a part of the entry layout lies outside its text", text);
    return 0;
}
