// Filter values into the screen.
#include "host/cli/filtervalues.h"

#include "host/data/keylist.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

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
