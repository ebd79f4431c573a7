// Exact conversions between integer cents/rates and database values.

#include "db/money.h"

#include "db/sql.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace db {

namespace {

// Exact only for exponents 0 to 18, since 10^19 would overflow the signed result. scaledFromValue
// checks its argument before calling, and the other callers pass fixed constants.
constexpr qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// ASCII digits only. QChar::isDigit would also accept digits of other scripts, and the subtraction
// of u'0' in parseScaledDecimal would then give wrong values.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// 10^18 is the largest power of ten a qint64 holds.
constexpr int kMaxDecimals = 18;

DatabaseError outOfRange(const QVariant& value, int decimals)
{
    return DatabaseError(
        QStringLiteral("%1 with %2 decimals is out of the 64-bit range").arg(value.toString()).arg(decimals));
}

} // namespace

// The returned parts are views into the caller's text, so that text must outlive them. One side of
// the point may be empty: ".5" and "5." are accepted, while "." and "-" are not.
std::optional<DecimalParts> splitDecimal(QStringView text)
{
    text = text.trimmed();
    DecimalParts parts;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        parts.negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Only the first point splits. A second one stays in the fraction and fails the digit check,
    // so "1.2.3" is refused.
    const qsizetype point = text.indexOf(u'.');
    parts.whole = point < 0 ? text : text.left(point);
    parts.fraction = point < 0 ? QStringView() : text.mid(point + 1);
    if (parts.whole.isEmpty() && parts.fraction.isEmpty())
        return std::nullopt;
    for (const QStringView digits : {parts.whole, parts.fraction})
        for (const QChar c : digits)
            if (!isDigit(c))
                return std::nullopt;
    return parts;
}

// With 2 decimals, "-1234.567" builds the magnitude 123456, sees 7 as the first dropped digit,
// rounds up to 123457 and returns -123457.
std::optional<qint64> parseScaledDecimal(QStringView text, int decimals)
{
    if (decimals < 0 || decimals > 9)
        return std::nullopt;
    const std::optional<DecimalParts> parts = splitDecimal(text);
    if (!parts)
        return std::nullopt;
    const bool negative = parts->negative;
    const QStringView whole = parts->whole;
    const QStringView fraction = parts->fraction;

    // The magnitude is built unsigned so that the whole range, INT64_MIN included, is reachable
    // and anything beyond it is refused rather than wrapped.
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    const auto append = [&](unsigned digit) {
        // Tests before multiplying, so the product never wraps. For a positive number at magnitude
        // 922337203685477580, a 7 still fits and an 8 is refused.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
        return true;
    };
    for (const QChar c : whole)
        if (!append(c.unicode() - u'0'))
            return std::nullopt;
    bool roundUp = false;
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction[i];
        if (i < decimals) {
            if (!append(c.unicode() - u'0'))
                return std::nullopt;
        } else if (i == decimals) {
            // Later digits have no say: at 2 decimals "0.00499" gives 0 and "0.005" gives 1.
            roundUp = c >= u'5'; // first dropped digit decides: half away from zero
        }
    }
    // Pads a short fraction with zeros up to the scale: "12.5" with 2 decimals becomes 1250.
    for (qsizetype i = fraction.size(); i < decimals; ++i)
        if (!append(0))
            return std::nullopt;
    if (roundUp) {
        // Rounding can step past the limit even when every digit fitted.
        if (magnitude == limit)
            return std::nullopt;
        ++magnitude;
    }
    // Negating while still unsigned lets the magnitude 2^63 become INT64_MIN, which negating a
    // qint64 could not produce.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::optional<qint64> scaledFromValue(const QVariant& value, int decimals)
{
    // Comes before the NULL test, so a bad scale throws whatever the column holds.
    if (decimals < 0 || decimals > kMaxDecimals)
        throw DatabaseError(QStringLiteral("%1 decimals are more than a 64-bit value holds").arg(decimals));
    if (value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const std::optional<qint64> parsed = parseScaledDecimal(value.toString(), decimals);
        if (!parsed)
            throw DatabaseError(QStringLiteral("not a decimal number: \"%1\"").arg(value.toString()));
        return parsed;
    }
    case QMetaType::ULongLong:
        // Must precede the fall-through, because toLongLong below cannot represent these values.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw outOfRange(value, decimals);
        [[fallthrough]];
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: {
        qint64 scaled = 0;
        if (__builtin_mul_overflow(value.toLongLong(), powerOfTen(decimals), &scaled))
            throw outOfRange(value, decimals);
        return scaled;
    }
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw DatabaseError(QStringLiteral("not a number: \"%1\"").arg(value.toString()));
        // std::llround rounds half away from zero; the product is within a few ulps of the
        // stored decimal, far from any half for values of at most 15 significant digits.
        const double scaled = number * static_cast<double>(powerOfTen(decimals));
        // llround is undefined outside the range; both bounds are powers of two, exact as doubles.
        constexpr double bound = 9223372036854775808.0; // 2^63
        // Written as a negated range test so that an infinite product is refused too. -2^63 itself
        // is allowed, 2^63 is not.
        if (!(scaled >= -bound && scaled < bound))
            throw outOfRange(value, decimals);
        return std::llround(scaled);
    }
    }
}

// Only NULL becomes zero; malformed or out-of-range values still throw from scaledFromValue.
qint64 centsFromValue(const QVariant& value)
{
    return scaledFromValue(value, kMoneyDecimals).value_or(0);
}

std::optional<qint64> rateFromValue(const QVariant& value)
{
    return scaledFromValue(value, kRateDecimals);
}

// Dividing by 100 rounds just once, so 1999 gives the double nearest 19.99; multiplying by an
// inexact 0.01 could drift.
QVariant valueFromCents(qint64 cents)
{
    return QVariant(static_cast<double>(cents) / static_cast<double>(powerOfTen(kMoneyDecimals)));
}

// Never yields NULL, so a caller with no rate has to bind NULL itself. 100000 becomes 10.0.
QVariant valueFromRate(qint64 rate)
{
    return QVariant(static_cast<double>(rate) / static_cast<double>(powerOfTen(kRateDecimals)));
}

} // namespace db
