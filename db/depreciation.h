#pragma once
// The depreciation convention that posts MOVDEPRECIACAO: straight line by whole months, in exact
// integer cents.
//
// Acquisition: the month of acquisition is depreciated in full whatever the day, and each month's
// entry is dated on the month's last day.
// Disposal (BAIXABEM, a full write-off on a date): the month of the disposal is depreciated in
// full as well, whatever the day, and no entry follows it. A disposal never changes the entries
// before it: they are the ones the asset had anyway, so an asset written off after it was fully
// depreciated keeps its whole schedule, and one written off earlier keeps the part up to the
// disposal's month. The book value at disposal is the acquisition value less every entry of the
// asset (bookValueAtDisposalCents).

#include <QDate>
#include <QtGlobal>

#include <vector>

namespace db {

// The last day of `date`'s month.
QDate lastDayOfMonth(QDate date);
bool isLastDayOfMonth(QDate date);

struct DepreciationTerms final {
    QDate acquisitionDate;
    qint64 acquisitionCents = 0;
    qint64 residualCents = 0;
    // Annual rate in 0.0001 % units (kRateScale per percent): the asset's own rate, or its
    // group's when it has none.
    qint64 annualRate = 0;
    // The day the asset was written off; null while it is in the books.
    QDate disposalDate;
};

struct DepreciationEntry final {
    QDate date; // last day of the month
    qint64 cents = 0;

    friend bool operator==(const DepreciationEntry&, const DepreciationEntry&) = default;
};

// One month's amount: depreciable × rate ÷ 100 ÷ 12, rounded to the cent half away from zero.
// Zero when there is nothing to depreciate or the rate is not positive.
qint64 monthlyDepreciationCents(qint64 depreciableCents, qint64 annualRate);

// The asset's monthly entries in date order. The first is for the month of acquisition (a whole
// month whatever the day), each is the monthly amount, and the last takes the remainder so that
// the entries add up exactly to acquisition − residual. An asset whose monthly amount rounds to
// zero has no entries: it never depreciates under this convention. With a valid
// `calculatedThrough`, entries dated after it are left out (they have not been posted yet);
// callers should pass it, since a tiny positive rate can make the full schedule very long.
// With a disposal date, the last entry is the one of the disposal's month (or an earlier one, when
// the schedule ended before it); a disposal before the acquisition's month leaves no entry.
std::vector<DepreciationEntry> depreciationSchedule(const DepreciationTerms& terms, QDate calculatedThrough = QDate());

// The acquisition value less the depreciation posted through the disposal's month: what the
// books hold of the asset when it is written off. Zero or more; the residual value for an asset
// written off after its schedule ended. `terms.disposalDate` must be valid.
qint64 bookValueAtDisposalCents(const DepreciationTerms& terms);

} // namespace db
