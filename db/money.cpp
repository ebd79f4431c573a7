// Exact conversions between integer cents/rates and database values.

#include "db/money.h"

#include "db/sql.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace db {

namespace {

constexpr qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<qint64> parseScaledDecimal(QStringView text, int decimals)
{
    text = text.trimmed();
    if (decimals < 0 || decimals > 9 || text.isEmpty())
        return std::nullopt;

    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 magnitude = 0;
    for (const QChar c : whole) {
        if (!isDigit(c) || magnitude > limit)
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
    }
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction[i];
        if (!isDigit(c))
            return std::nullopt;
        if (i < decimals) {
            if (magnitude > limit)
                return std::nullopt;
            magnitude = magnitude * 10 + (c.unicode() - u'0');
        } else if (i == decimals && c >= u'5') {
            ++magnitude; // first dropped digit decides: half away from zero
        }
    }
    for (qsizetype i = fraction.size(); i < decimals; ++i) {
        if (magnitude > limit)
            return std::nullopt;
        magnitude *= 10;
    }
    return negative ? -magnitude : magnitude;
}

std::optional<qint64> scaledFromValue(const QVariant& value, int decimals)
{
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
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() * powerOfTen(decimals);
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw DatabaseError(QStringLiteral("not a number: \"%1\"").arg(value.toString()));
        // std::llround rounds half away from zero; the product is within a few ulps of the
        // stored decimal, far from any half for values of at most 15 significant digits.
        return std::llround(number * static_cast<double>(powerOfTen(decimals)));
    }
    }
}

qint64 centsFromValue(const QVariant& value)
{
    return scaledFromValue(value, kMoneyDecimals).value_or(0);
}

std::optional<qint64> rateFromValue(const QVariant& value)
{
    return scaledFromValue(value, kRateDecimals);
}

QVariant valueFromCents(qint64 cents)
{
    return QVariant(static_cast<double>(cents) / static_cast<double>(powerOfTen(kMoneyDecimals)));
}

QVariant valueFromRate(qint64 rate)
{
    return QVariant(static_cast<double>(rate) / static_cast<double>(powerOfTen(kRateDecimals)));
}

} // namespace db
