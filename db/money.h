#pragma once
// Exact money and rate values: amounts are integer cents and annual rates integer units of
// 0.0001 %, matching the NUMERIC(15,2) and NUMERIC(7,4) columns, plus the conversions to and from
// the values QtSql drivers hand out (double, integer or decimal text, depending on engine and
// precision policy).

#include <QStringView>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace db {

inline constexpr int kMoneyDecimals = 2;
inline constexpr int kRateDecimals = 4;
// Rate units per percent: 10 % a year is 100'000.
inline constexpr qint64 kRateScale = 10'000;

// A plain decimal split into its sign and its digits before and after the point ("-12.5": true,
// "12", "5"). Nullopt for anything else: no digit at all, a character that is not a digit around
// the one point, grouping separators, an exponent.
struct DecimalParts {
    bool negative = false;
    QStringView whole;
    QStringView fraction;
};
std::optional<DecimalParts> splitDecimal(QStringView text);

// Parses a plain decimal ("-1234.5", "0.005", "12") to an integer scaled by 10^decimals,
// rounding extra digits half away from zero. No grouping separators, no exponent.
// Returns nullopt for anything else or for a result outside the qint64 range.
std::optional<qint64> parseScaledDecimal(QStringView text, int decimals);

// A column value scaled by 10^decimals (at most 18): decimal text is parsed exactly, numbers are
// rounded. Returns nullopt for NULL; throws DatabaseError for a value that is not a number and for
// one whose scaled value is outside the qint64 range.
std::optional<qint64> scaledFromValue(const QVariant& value, int decimals);

// A money column in cents; NULL counts as zero.
qint64 centsFromValue(const QVariant& value);

// A rate column in 0.0001 % units; NULL stays "no rate" (an asset without its own rate).
std::optional<qint64> rateFromValue(const QVariant& value);

// Values to bind: drivers of every engine convert a double into their NUMERIC exactly enough,
// because each of these has at most 15 significant digits.
QVariant valueFromCents(qint64 cents);
QVariant valueFromRate(qint64 rate);

} // namespace db
