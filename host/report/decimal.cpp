// Exact decimal arithmetic for the values a report computes.
#include "host/report/decimal.h"

#include "db/money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace report {

DecimalOverflow::DecimalOverflow()
    : vcl::Exception(QStringLiteral("o valor passa do limite de dígitos que o relatório calcula"))
{
}

DecimalOverflow::~DecimalOverflow() = default;

namespace {

using Wide = __int128;
using UWide = unsigned __int128;

constexpr Wide kWideMax = Wide(~UWide(0) >> 1);
constexpr Wide kWideMin = -kWideMax - 1;

constexpr std::array<UWide, 39> kPowers = [] {
    std::array<UWide, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

[[noreturn]] void overflow()
{
    throw DecimalOverflow();
}

UWide magnitude(Wide m)
{
    return m < 0 ? UWide(0) - UWide(m) : UWide(m);
}

Wide signedOf(UWide magnitude, bool negative)
{
    return negative ? -Wide(magnitude) : Wide(magnitude);
}

// m * 10^k, checked.
Wide scaledUp(Wide m, int k)
{
    Wide out = 0;
    if (__builtin_mul_overflow(m, Wide(kPowers[std::size_t(k)]), &out))
        overflow();
    return out;
}

// v / 10^k (k >= 1) rounded half away from zero: the first digit dropped decides.
UWide roundedDown(UWide v, int k)
{
    v /= kPowers[std::size_t(k - 1)];
    const bool up = v % 10 >= 5;
    return v / 10 + (up ? 1 : 0);
}

// A 256-bit magnitude, for products and dividends that pass 128 bits before they are scaled
// back; limbs from the least significant.
struct U256 final {
    std::array<quint64, 4> limb{};

    static U256 Product(UWide x, UWide y)
    {
        const UWide x0 = quint64(x), x1 = x >> 64, y0 = quint64(y), y1 = y >> 64;
        const UWide p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
        const UWide mid = (p00 >> 64) + quint64(p01) + quint64(p10);
        const UWide high = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
        U256 r;
        r.limb = {quint64(p00), quint64(mid), quint64(high), quint64(high >> 64)};
        return r;
    }

    // Divides in place; returns the remainder.
    quint64 DivideSmall(quint64 divisor)
    {
        UWide rest = 0;
        for (std::size_t i = limb.size(); i-- > 0;) {
            const UWide current = (rest << 64) | limb[i];
            limb[i] = quint64(current / divisor);
            rest = current % divisor;
        }
        return quint64(rest);
    }

    // Divides in place by a divisor of any size below 2^127; returns the remainder.
    UWide Divide(UWide divisor)
    {
        if ((divisor >> 64) == 0)
            return DivideSmall(quint64(divisor));
        // Bit by bit: the remainder stays below the divisor, so its shift never overflows.
        U256 quotient;
        UWide rest = 0;
        for (int bit = 255; bit >= 0; --bit) {
            rest = (rest << 1) | ((limb[std::size_t(bit / 64)] >> (bit % 64)) & 1);
            if (rest >= divisor) {
                rest -= divisor;
                quotient.limb[std::size_t(bit / 64)] |= quint64(1) << (bit % 64);
            }
        }
        *this = quotient;
        return rest;
    }

    void Increment()
    {
        for (quint64& l : limb)
            if (++l != 0)
                return;
    }

    // v / 10^k (k >= 1) rounded half away from zero.
    void RoundDown(int k)
    {
        for (int left = k - 1; left > 0;) {
            const int step = std::min(left, 19);
            DivideSmall(quint64(kPowers[std::size_t(step)]));
            left -= step;
        }
        if (DivideSmall(10) >= 5)
            Increment();
    }

    std::optional<UWide> Narrow() const
    {
        const UWide v = (UWide(limb[1]) << 64) | limb[0];
        if (limb[2] != 0 || limb[3] != 0 || v > UWide(kWideMax))
            return std::nullopt;
        return v;
    }
};

} // namespace

std::optional<Decimal> Decimal::Parse(QStringView text)
{
    const std::optional<db::DecimalParts> parts = db::splitDecimal(text);
    if (!parts)
        return std::nullopt;
    const bool negative = parts->negative;
    const QStringView whole = parts->whole;
    const QStringView fraction = parts->fraction;

    UWide m = 0;
    const auto append = [&m](unsigned digit) {
        if (m > (UWide(kWideMax) - digit) / 10)
            overflow();
        m = m * 10 + digit;
    };
    for (const QChar c : whole)
        append(c.unicode() - u'0');
    const qsizetype kept = std::min<qsizetype>(fraction.size(), kMaxScale);
    for (qsizetype i = 0; i < kept; ++i)
        append(fraction[i].unicode() - u'0');
    if (fraction.size() > kept && fraction[kept] >= u'5') {
        if (m == UWide(kWideMax))
            overflow();
        ++m;
    }
    return Decimal(signedOf(m, negative), int(kept));
}

std::optional<Decimal> Decimal::FromValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return Decimal(value.toLongLong(), 0);
    case QMetaType::ULongLong:
        return Decimal(Wide(value.toULongLong()), 0);
    case QMetaType::QString:
    case QMetaType::QByteArray:
        if (const std::optional<Decimal> parsed = Parse(value.toString()))
            return parsed;
        break; // perhaps a number with an exponent: read as a double below
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const double size = std::fabs(number);
    if (size >= kTwoTo63) {
        // Every double this large is a whole number, converted exactly when it fits.
        if (size >= kTwoTo63 * kTwoTo63 * 2.0)
            overflow();
        return Decimal(Wide(number), 0);
    }
    // As many decimals as the database layer's 64-bit rounding allows, then its trailing zeros
    // dropped so that products keep few decimals.
    int decimals = 9;
    while (decimals > 0 && size * double(quint64(kPowers[std::size_t(decimals)])) >= kTwoTo63)
        --decimals;
    qint64 scaled = db::scaledFromValue(QVariant(number), decimals).value_or(0);
    while (decimals > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --decimals;
    }
    return Decimal(scaled, decimals);
}

Decimal Decimal::operator+(const Decimal& other) const
{
    const int scale = std::max(scale_, other.scale_);
    Wide sum = 0;
    if (__builtin_add_overflow(scaledUp(mantissa_, scale - scale_), scaledUp(other.mantissa_, scale - other.scale_),
                               &sum) ||
        sum == kWideMin)
        overflow();
    return Decimal(sum, scale);
}

Decimal Decimal::operator-(const Decimal& other) const
{
    return *this + -other;
}

Decimal Decimal::operator*(const Decimal& other) const
{
    const int scale = scale_ + other.scale_;
    const bool negative = (mantissa_ < 0) != (other.mantissa_ < 0);
    Wide product = 0;
    if (!__builtin_mul_overflow(mantissa_, other.mantissa_, &product) && product != kWideMin) {
        if (scale <= kMaxScale)
            return Decimal(product, scale);
        return Decimal(signedOf(roundedDown(magnitude(product), scale - kMaxScale), negative), kMaxScale);
    }
    if (scale <= kMaxScale)
        overflow();
    // The exact product in 256 bits, rounded once to the decimals kept.
    U256 wide = U256::Product(magnitude(mantissa_), magnitude(other.mantissa_));
    wide.RoundDown(scale - kMaxScale);
    const std::optional<UWide> narrow = wide.Narrow();
    if (!narrow)
        overflow();
    return Decimal(signedOf(*narrow, negative), kMaxScale);
}

std::optional<Decimal> Decimal::DividedBy(const Decimal& divisor) const
{
    if (divisor.mantissa_ == 0)
        return std::nullopt;
    const bool negative = (mantissa_ < 0) != (divisor.mantissa_ < 0);
    const UWide dividend = magnitude(mantissa_);
    // Fewer decimals only when the whole part of the quotient needs their digits.
    for (int scale = kMaxScale; scale >= 0; --scale) {
        // quotient * 10^scale = dividend * 10^exponent / divisor's mantissa
        const int exponent = scale + divisor.scale_ - scale_;
        UWide denominator = magnitude(divisor.mantissa_);
        U256 wide;
        if (exponent >= 0) {
            wide = U256::Product(dividend, kPowers[std::size_t(exponent)]);
        } else {
            wide = U256::Product(dividend, 1);
            if (__builtin_mul_overflow(denominator, kPowers[std::size_t(-exponent)], &denominator))
                return Decimal(0, scale); // a divisor this much larger leaves nothing at this scale
        }
        const UWide rest = wide.Divide(denominator);
        if (rest >= denominator - rest) // at least half: away from zero
            wide.Increment();
        if (const std::optional<UWide> quotient = wide.Narrow())
            return Decimal(signedOf(*quotient, negative), scale);
    }
    overflow();
}

std::optional<qint64> Decimal::Scaled(int decimals) const
{
    UWide m = magnitude(mantissa_);
    if (scale_ < decimals) {
        if (__builtin_mul_overflow(m, kPowers[std::size_t(decimals - scale_)], &m))
            return std::nullopt;
    } else if (scale_ > decimals) {
        m = roundedDown(m, scale_ - decimals);
    }
    const bool negative = mantissa_ < 0;
    const UWide limit = UWide(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (m > limit)
        return std::nullopt;
    return negative ? qint64(0 - quint64(m)) : qint64(m);
}

bool Decimal::IsInteger() const
{
    return scale_ == 0 || magnitude(mantissa_) % kPowers[std::size_t(scale_)] == 0;
}

QString Decimal::ToString() const
{
    UWide m = magnitude(mantissa_);
    int scale = scale_;
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    char buffer[48];
    int pos = int(sizeof buffer);
    int digits = 0;
    do {
        if (digits == scale && scale > 0)
            buffer[--pos] = '.';
        buffer[--pos] = char('0' + int(m % 10));
        m /= 10;
        ++digits;
    } while (m > 0 || digits <= scale);
    if (mantissa_ < 0)
        buffer[--pos] = '-';
    return QString::fromLatin1(buffer + pos, qsizetype(sizeof buffer) - pos);
}

double Decimal::ToDouble() const
{
    // Both exact as doubles (10^18 is): their quotient is the correctly rounded value.
    const UWide m = magnitude(mantissa_);
    if (m < (UWide(1) << 53)) {
        const double v = double(quint64(m)) / double(quint64(kPowers[std::size_t(scale_)]));
        return mantissa_ < 0 ? -v : v;
    }
    return ToString().toDouble();
}

} // namespace report
