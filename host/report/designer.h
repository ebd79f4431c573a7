// TReportDesignerDialog runs a report definition: it makes the parameter list of the parameters
// that the definition's SQL declares, lets the screen fill it (BeforeGetQueryParams), converts the
// values by the parameters' kinds and runs the query read-only.
#pragma once

#include "host/data/params.h"
#include "host/export.h"
#include "host/report/definition.h"

#include <QObject>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace report {

enum class Output { Preview, Print, Pdf, Csv };

// True when the list holds a parameter of that name (at most 255 characters, any case).
KVDHOST_EXPORT bool ExistParam(const data::TParams& Params, const QString& Name);

// The value that a parameter's text is bound as: a date text becomes a date (an empty text a null
// date), a text stays as it stands.
KVDHOST_EXPORT QVariant BoundValue(ParamKind kind, const QString& text);

class KVDHOST_EXPORT TReportDesignerDialog final : public QObject {
    Q_OBJECT
public:
    using TGetQueryParamsEvent = std::function<void(data::TParams& Params, bool& Continue)>;

    TReportDesignerDialog(QObject* owner, const QString& name);

    TGetQueryParamsEvent BeforeGetQueryParams;

    // Makes the definition's parameter list and raises BeforeGetQueryParams; an abort raised there
    // leaves this function (nothing is produced), as does a Boolean set to false.
    // Returns false when the run is not to go on.
    bool GetQueryParams(const ReportDefinition& definition, data::TParams& params);

    // Runs the definition's query with the parameters' values; throws data::EDatabaseError.
    QSqlQuery RunQuery(const ReportDefinition& definition, const data::TParams& params, bool forwardOnly = true);

    // The whole run: parameters, query, output. The result is shown through the presenter.
    void Execute(const ReportDefinition& definition, Output output);
};

} // namespace report
