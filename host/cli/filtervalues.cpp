// Filter values into the screen.
#include "host/cli/filtervalues.h"

#include "host/data/keylist.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"
#include "screen/variantes.h"

#include <QDate>

#include <utility>

namespace cli {

namespace {

// "Lista" when the set holds the selector's all flag, empty.
std::optional<QStringList> listOf(const QMap<QString, QString>& fields, const char* all, const char* list)
{
    // The all flag alone decides. A missing flag or a text such as "T" gives no value, and only a
    // flag that is present and empty reads the list string, so a leftover list under "T" is
    // ignored.
    const auto flag = fields.constFind(QString::fromLatin1(all));
    if (flag == fields.cend() || !flag->isEmpty())
        return std::nullopt;
    return data::DecodeKeyList(fields.value(QString::fromLatin1(list)));
}

// A date as a saved set stores it (yyyy-MM-dd) as the regional settings write it; any other text
// (a date as the options give it, or a text that is no date) as it stands.
QString shownDate(const QString& stored)
{
    // "2024-03-05" parses and is rewritten by DateToStr; "05/03/2024", "2024-02-30" and an empty
    // text do not parse and pass through, which leaves the complaint about a bad date to the
    // screen.
    const QDate date = QDate::fromString(stored, Qt::ISODate);
    return date.isValid() ? vcl::DateToStr(date) : stored;
}

void applySelector(const std::optional<QStringList>& keys, vcl::TRadioButton* all, vcl::TRadioButton* list,
                   QString& listString)
{
    // An engaged but empty list still checks the list button, so it must not be treated like no
    // value, which checks the all button and drops keys left in the list string.
    if (keys) {
        list->SetChecked(true);
        listString = data::EncodeKeyList(*keys);
    } else {
        all->SetChecked(true);
        listString.clear();
    }
}

} // namespace

ReportFilterValues ReportFilterValues::FromFieldTexts(const QMap<QString, QString>& fields)
{
    ReportFilterValues v;
    // A field the set lacks reads as an empty text, not as an error.
    const auto field = [&](const char* name) { return fields.value(QString::fromLatin1(name)); };
    v.company = field(variantes::kEmpresa);
    v.periodFrom = field(variantes::kPeriodoDe);
    v.periodTo = field(variantes::kPeriodoAte);
    v.acquiredFrom = field(variantes::kDtAquiDe);
    v.acquiredTo = field(variantes::kDtAquiAte);
    v.index = field(variantes::kSgIndice);
    v.indexCode = field(variantes::kCdIndice);
    v.indexType = field(variantes::kTpIndice);
    // DecodeKeyList may throw here or in the next three lines; the exception leaves the function,
    // so no half-filled values are returned.
    v.groups = listOf(fields, variantes::kTGrBem, variantes::kGrBem);
    v.assets = listOf(fields, variantes::kTBem, variantes::kBem);
    v.branches = listOf(fields, variantes::kTFilial, variantes::kFilial);
    v.costCentres = listOf(fields, variantes::kTCentCust, variantes::kCentCust);
    return v;
}

namespace {
FilterSetReader& reader()
{
    // Built on the first call and handed out by reference, so installing and reading share one
    // function whatever the start-up order.
    static FilterSetReader installed;
    return installed;
}
} // namespace

FilterSetReader SetFilterSetReader(FilterSetReader next)
{
    // The old reader goes back to the caller, who can reinstall it later.
    return std::exchange(reader(), std::move(next));
}

std::optional<ReportFilterValues> ReadFilterSet(const QString& name, QString* error)
{
    if (!reader()) {
        *error = QStringLiteral("Não há conjuntos de filtros salvos para ler: '%1' não pode ser usado.").arg(name);
        return std::nullopt;
    }
    // The reader runs outside the try: it has to report failure through *error and an empty
    // result. error must not be null.
    const std::optional<QMap<QString, QString>> fields = reader()(name, error);
    if (!fields)
        return std::nullopt;
    try {
        return ReportFilterValues::FromFieldTexts(*fields);
    } catch (const vcl::Exception& e) {
        *error = QStringLiteral("O conjunto de filtros '%1' não pode ser usado: %2").arg(name, e.Message());
        return std::nullopt;
    }
}

void ApplyToScreen(const ReportFilterValues& values, TfrmDeprContBem& screen)
{
    screen.edtCdEmpresa->SetText(values.company);
    screen.DepPeriodoDe->SetText(shownDate(values.periodFrom));
    screen.DepPeriodoAte->SetText(shownDate(values.periodTo));
    screen.DepDtAquiDe->SetText(shownDate(values.acquiredFrom));
    screen.DepDtAquiAte->SetText(shownDate(values.acquiredTo));
    screen.edtSgIndice->SetText(values.index);
    // These two are variables outside the screen object and are written even when empty, so that
    // no earlier index choice stays beside the new short name.
    StCDIndice = values.indexCode;
    StTpIndice = values.indexType;
    applySelector(values.groups, screen.rbtTodGrB, screen.rbtLisGrB, stCdGrBem);
    applySelector(values.assets, screen.rbtTodBem, screen.rbtLisBem, stBem);
    applySelector(values.branches, screen.rbtTodFil, screen.rbtLisFil, stCdFilial);
    applySelector(values.costCentres, screen.rbtTodCenC, screen.rbtLisCenC, stCdCentCust);
}

} // namespace cli
