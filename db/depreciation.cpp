// Straight-line monthly depreciation in integer cents.

#include "db/depreciation.h"

#include "db/money.h"

#include <algorithm>

namespace db {

// An invalid date yields a null QDate, which depreciationSchedule then takes as no limit.
QDate lastDayOfMonth(QDate date)
{
    if (!date.isValid())
        return {};
    return QDate(date.year(), date.month(), date.daysInMonth());
}

bool isLastDayOfMonth(QDate date)
{
    return date.isValid() && date.day() == date.daysInMonth();
}

qint64 monthlyDepreciationCents(qint64 depreciableCents, qint64 annualRate)
{
    if (depreciableCents <= 0 || annualRate <= 0)
        return 0;
    // 128 bits: amount × rate reaches 10^22 for the largest NUMERIC(15,2) and NUMERIC(7,4).
    using Wide = __int128;
    constexpr Wide divisor = Wide(100) * 12 * kRateScale; // percent, months, rate units
    // Both factors are positive, so adding half the (even) divisor rounds half away from zero.
    return static_cast<qint64>((Wide(depreciableCents) * annualRate + divisor / 2) / divisor);
}

std::vector<DepreciationEntry> depreciationSchedule(const DepreciationTerms& terms, QDate calculatedThrough)
{
    std::vector<DepreciationEntry> entries;
    if (!terms.acquisitionDate.isValid())
        return entries;
    const qint64 depreciable = terms.acquisitionCents - terms.residualCents;
    const qint64 monthly = monthlyDepreciationCents(depreciable, terms.annualRate);
    // Also reached when a small positive amount rounds to zero cents a month; this keeps the
    // division below from dividing by zero.
    if (monthly <= 0)
        return entries;

    // Rounds up so that a remainder gets its own month: 100000 cents at 833 a month gives 121
    // entries, 120 full ones and a last one of 40.
    const qint64 count = (depreciable + monthly - 1) / monthly;
    const QDate firstMonth(terms.acquisitionDate.year(), terms.acquisitionDate.month(), 1);
    qint64 limit = count;
    if (calculatedThrough.isValid()) {
        // The closing month counts only once it has ended. For an asset acquired on 15 January, 30
        // March gives 2 months and 31 March gives 3. A date before the acquisition month goes
        // negative and is clamped to 0.
        const qint64 monthsThrough = (calculatedThrough.year() - firstMonth.year()) * 12LL +
                                     (calculatedThrough.month() - firstMonth.month()) +
                                     (isLastDayOfMonth(calculatedThrough) ? 1 : 0);
        limit = std::clamp<qint64>(monthsThrough, 0, count);
    }
    if (terms.disposalDate.isValid()) {
        // Through the disposal's month, whatever its day.
        const qint64 monthsThrough = (terms.disposalDate.year() - firstMonth.year()) * 12LL +
                                     (terms.disposalDate.month() - firstMonth.month()) + 1;
        // The upper bound is the limit so far, so a disposal can shorten the schedule but never
        // extend it past calculatedThrough.
        limit = std::clamp<qint64>(monthsThrough, 0, limit);
    }

    entries.reserve(static_cast<std::size_t>(limit));
    for (qint64 k = 0; k < limit; ++k) {
        // Compared with count, not limit: a schedule cut short ends on an ordinary instalment, and
        // only the full one absorbs the rounding difference.
        const bool last = k == count - 1;
        entries.push_back(
            {lastDayOfMonth(firstMonth.addMonths(static_cast<int>(k))), last ? depreciable - k * monthly : monthly});
    }
    return entries;
}

// Without a valid disposal date the whole schedule is subtracted, leaving the residual value, or
// the full cost if nothing depreciates.
qint64 bookValueAtDisposalCents(const DepreciationTerms& terms)
{
    qint64 value = terms.acquisitionCents;
    for (const DepreciationEntry& entry : depreciationSchedule(terms, lastDayOfMonth(terms.disposalDate)))
        value -= entry.cents;
    return value;
}

} // namespace db
