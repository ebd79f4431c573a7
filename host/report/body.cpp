// How a report shows its values.
#include "host/report/body.h"

#include "host/vcl/regional.h"

#include <cmath>

namespace report {

namespace {
// Hundredths as a number with two decimals in the Brazilian format: 1.234.567,89.
QString brazilian(long long cents)
{
    const bool negative = cents < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(cents) : cents;
    char buffer[40];
    int pos = sizeof buffer;
    const auto put = [&](char c) { buffer[--pos] = c; };
    put(static_cast<char>('0' + rest % 10));
    rest /= 10;
    put(static_cast<char>('0' + rest % 10));
    rest /= 10;
    put(',');
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            put('.');
        put(static_cast<char>('0' + rest % 10));
        rest /= 10;
        ++digits;
    } while (rest > 0);
    if (negative)
        put('-');
    return QString::fromLatin1(buffer + pos, static_cast<qsizetype>(sizeof buffer) - pos);
}
} // namespace

QString FormatValue(const QVariant& value, ColumnFormat format)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (format) {
    case ColumnFormat::Text:
        break;
    case ColumnFormat::Date:
        return vcl::DateToStr(value.toDate());
    case ColumnFormat::Money: // whole cents
        return brazilian(std::llround(value.toDouble()));
    case ColumnFormat::Rate: // percent
        return brazilian(std::llround(value.toDouble() * 100.0));
    case ColumnFormat::Integer:
        return QString::number(value.toLongLong());
    }
    return value.toString();
}

} // namespace report
