// Exact decimal numbers for the values a report computes from its columns: a 128-bit integer
// scaled by a power of ten, every operation checked, so that money derived from money never passes
// through binary floating point and a result too large is refused instead of wrapped.
#pragma once

#include "host/export.h"
#include "host/vcl/exceptions.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>
#include <optional>

namespace report {

// A result beyond what a Decimal holds (about 38 significant digits).
class KVDHOST_EXPORT DecimalOverflow final : public vcl::Exception {
public:
    DecimalOverflow();
    ~DecimalOverflow() override;
};

class KVDHOST_EXPORT Decimal final {
public:
    // Decimals kept at most; a quotient is carried to as many as fit, rounded half away from zero.
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    static Decimal FromInteger(qint64 value) { return Decimal(value, 0); }

    // A plain decimal text ("-1234.5", ".25", "7"): no exponent, no grouping. Digits beyond
    // kMaxScale are rounded half away from zero. Nullopt for anything else; throws DecimalOverflow
    // for a number too large.
    static std::optional<Decimal> Parse(QStringView text);

    // A column value as a driver gives it: integers exactly, decimal texts parsed exactly, doubles
    // rounded as the database layer rounds them, to as many decimals (up to 9) as its 64 bits
    // allow. Nullopt for null and for what is not a number; throws DecimalOverflow for a number
    // too large.
    static std::optional<Decimal> FromValue(const QVariant& value);

    // Exact; throw DecimalOverflow when the result does not fit.
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal operator-() const { return Decimal(-mantissa_, scale_); }

    // The quotient to kMaxScale decimals (fewer when its whole part needs the digits), rounded
    // half away from zero; nullopt for a zero divisor. Throws DecimalOverflow.
    std::optional<Decimal> DividedBy(const Decimal& divisor) const;

    // The value times 10^decimals rounded half away from zero, when it fits a qint64.
    std::optional<qint64> Scaled(int decimals) const;
    bool IsInteger() const;
    bool IsZero() const { return mantissa_ == 0; }

    // The shortest plain text of the value ("2.5", "-7", "0.125").
    QString ToString() const;
    double ToDouble() const;

private:
    using Mantissa = __int128;
    constexpr Decimal(Mantissa mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

    Mantissa mantissa_ = 0; // never the type's minimum, so that negation cannot overflow
    int scale_ = 0;         // 0 .. kMaxScale
};

} // namespace report
