// TReportDesignerDialog runs a report definition: it makes the parameter list of the parameters
// that the definition declares, lets the screen fill it (BeforeGetQueryParams), converts the
// values by the parameters' kinds, runs the query read-only on a worker thread and hands the body
// to the output asked for (the preview, the printer, or a file of any file output).
#pragma once

#include "host/data/params.h"
#include "host/export.h"
#include "host/report/body.h"
#include "host/report/definition.h"
#include "host/report/output.h"

#include <QObject>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace report {

// True when the list holds a parameter of that name (at most 255 characters, any case).
KVDHOST_EXPORT bool ExistParam(const data::TParams& Params, const QString& Name);

class KVDHOST_EXPORT TReportDesignerDialog final : public QObject {
    Q_OBJECT
public:
    using TGetQueryParamsEvent = std::function<void(data::TParams& Params, bool& Continue)>;

    TReportDesignerDialog(QObject* owner, const QString& name);

    TGetQueryParamsEvent BeforeGetQueryParams;

    // The file that a file output writes; empty when the user gave none (the run stops silently).
    // By default the output's save dialog (AskSaveFile), offering the report's title and period;
    // tests replace it.
    std::function<QString(Output output)> AskFileName;

    // Called with the body of every run that completed, before it goes to its output. While it is
    // set, a file output's lines are kept for it as well as written.
    std::function<void(const ReportBody& body, Output output, const QString& file)> BodyReady;

    // A run that takes longer than this (milliseconds) shows its progress dialog; 0 shows it at once.
    int ProgressDelay = 300;

    // Makes the definition's parameter list and raises BeforeGetQueryParams; an abort raised there
    // leaves this function (nothing is produced), as does a Boolean set to false.
    // Returns false when the run is not to go on.
    bool GetQueryParams(const ReportDefinition& definition, data::TParams& params);

    // Runs the definition's query with the parameters' values on the data module's connection, on
    // this thread; throws data::EDatabaseError.
    QSqlQuery RunQuery(const ReportDefinition& definition, const data::TParams& params, bool forwardOnly = true);

    // The whole run: parameters, file name, query and body on a worker thread, output.
    void Execute(const ReportDefinition& definition, Output output);

private:
    QString suggestedName_;
};

} // namespace report
