// Filter values into the screen.
#include "host/cli/filtervalues.h"

#include "host/data/keylist.h"
#include "host/vcl/exceptions.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

#include <utility>

namespace cli {

namespace {

bool isChosen(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("s") || t == QLatin1String("sim") || t == QLatin1String("true") || t == QLatin1String("1");
}

std::optional<QStringList> listOf(const QMap<QString, QString>& fields, const char* radio, const char* list)
{
    if (!isChosen(fields.value(QString::fromLatin1(radio))))
        return std::nullopt;
    return data::DecodeKeyList(fields.value(QString::fromLatin1(list)));
}

void applySelector(const std::optional<QStringList>& keys, vcl::TRadioButton* all, vcl::TRadioButton* list,
                   QString& listString)
{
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
    v.company = fields.value(QStringLiteral("edtCdEmpresa"));
    v.periodFrom = fields.value(QStringLiteral("DepPeriodoDe"));
    v.periodTo = fields.value(QStringLiteral("DepPeriodoAte"));
    v.acquiredFrom = fields.value(QStringLiteral("DepDtAquiDe"));
    v.acquiredTo = fields.value(QStringLiteral("DepDtAquiAte"));
    v.index = fields.value(QStringLiteral("edtSgIndice"));
    v.groups = listOf(fields, "rbtLisGrB", "stCdGrBem");
    v.assets = listOf(fields, "rbtLisBem", "stBem");
    v.branches = listOf(fields, "rbtLisFil", "stCdFilial");
    v.costCentres = listOf(fields, "rbtLisCenC", "stCdCentCust");
    return v;
}

namespace {
FilterSetReader& reader()
{
    static FilterSetReader installed;
    return installed;
}
} // namespace

FilterSetReader SetFilterSetReader(FilterSetReader next)
{
    return std::exchange(reader(), std::move(next));
}

std::optional<ReportFilterValues> ReadFilterSet(const QString& name, QString* error)
{
    if (!reader()) {
        *error = QStringLiteral("Não há conjuntos de filtros salvos para ler: '%1' não pode ser usado.").arg(name);
        return std::nullopt;
    }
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
    screen.DepPeriodoDe->SetText(values.periodFrom);
    screen.DepPeriodoAte->SetText(values.periodTo);
    screen.DepDtAquiDe->SetText(values.acquiredFrom);
    screen.DepDtAquiAte->SetText(values.acquiredTo);
    screen.edtSgIndice->SetText(values.index);
    applySelector(values.groups, screen.rbtTodGrB, screen.rbtLisGrB, stCdGrBem);
    applySelector(values.assets, screen.rbtTodBem, screen.rbtLisBem, stBem);
    applySelector(values.branches, screen.rbtTodFil, screen.rbtLisFil, stCdFilial);
    applySelector(values.costCentres, screen.rbtTodCenC, screen.rbtLisCenC, stCdCentCust);
}

} // namespace cli
