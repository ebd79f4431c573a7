// How a report shows its values.
#include "host/report/body.h"

#include "host/vcl/regional.h"

#include <cmath>
#include <optional>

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

// A money value's cents: a body's qlonglong as it is (a double would lose cents above 2^53), a
// double of a body made by hand rounded; nullopt for what is neither.
std::optional<long long> cents(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        break;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    constexpr double bound = 9223372036854775808.0; // 2^63: llround is undefined beyond it
    if (!ok || !(v >= -bound && v < bound))
        return std::nullopt;
    return std::llround(v);
}
} // namespace

QString IssueText(const ReportBody& body)
{
    if (!body.issuedAt.isValid())
        return QString();
    return QStringLiteral("Emissão: %1 %2")
        .arg(vcl::DateToStr(body.issuedAt.date()), body.issuedAt.time().toString(QStringLiteral("HH:mm")));
}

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
        if (const std::optional<long long> c = cents(value))
            return brazilian(*c);
        break;
    case ColumnFormat::Rate: // percent
        if (const std::optional<long long> hundredths = cents(QVariant(value.toDouble() * 100.0)))
            return brazilian(*hundredths);
        break;
    case ColumnFormat::Integer:
        return QString::number(value.toLongLong());
    }
    return value.toString();
}

} // namespace report
