// Running a report definition.
#include "host/report/designer.h"

#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QSqlError>
#include <QWidget>

namespace report {

bool ExistParam(const data::TParams& Params, const QString& Name)
{
    if (Name.size() > 255)
        return false;
    return Params.FindParam(Name) != nullptr;
}

TReportDesignerDialog::TReportDesignerDialog(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
    AskFileName = [this](Output output) {
        const FileOutput* file = output.File();
        return file ? AskSaveFile(*file, suggestedName_, qobject_cast<QWidget*>(parent())) : QString();
    };
}

bool TReportDesignerDialog::GetQueryParams(const ReportDefinition& definition, data::TParams& params)
{
    params.Clear();
    for (const QString& name : definition.DeclaredParameters())
        params.Add(name, definition.KindOf(name) == ParamKind::Date ? data::ftDate : data::ftString);
    bool proceed = true;
    if (BeforeGetQueryParams)
        BeforeGetQueryParams(params, proceed);
    return proceed;
}

QSqlQuery TReportDesignerDialog::RunQuery(const ReportDefinition& definition, const data::TParams& params,
                                          bool forwardOnly)
{
    if (!data::dtmDBGeral || !data::dtmDBGeral->Connected())
        throw data::EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const QSqlDatabase database = data::dtmDBGeral->Database();
    const BoundSql bound = BindSql(definition.sql, definition, params, db::engineOf(database));
    return ExecBound(database, bound, QStringLiteral("o relatório"), definition.title, forwardOnly);
}

namespace {

// The period as the page header will state it, from the parameters alone (the header query has
// not run yet); empty when the layout's period names anything else.
QString periodOf(const PreparedReport& prepared)
{
    bool known = true;
    const QString text = prepared.definition.layout.period.Fill([&](const QString& name) {
        const auto p = prepared.parameterTexts.constFind(name);
        if (p == prepared.parameterTexts.constEnd()) {
            known = false;
            return QString();
        }
        return p.value();
    });
    return known ? text : QString();
}

} // namespace

void TReportDesignerDialog::Execute(const ReportDefinition& definition, Output output)
{
    data::TParams params;
    if (!GetQueryParams(definition, params))
        return;
    if (!data::dtmDBGeral || !data::dtmDBGeral->Connected())
        throw data::EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const PreparedReport prepared = PrepareReport(definition, params, db::engineOf(data::dtmDBGeral->Database()));

    const ReportRenderers renderers = Renderers();
    const FileOutput* fileOutput = output.File();
    const bool available = fileOutput || (output == Output::Preview && renderers.preview) ||
                           (output == Output::Print && renderers.print);
    if (!available)
        throw vcl::Exception(QStringLiteral("Esta saída de relatório não está disponível."));

    QString file;
    if (fileOutput) {
        suggestedName_ = SuggestedFileName(definition.title, periodOf(prepared), *fileOutput);
        file = AskFileName ? AskFileName(output) : QString();
        if (file.isEmpty())
            throw vcl::EAbort();
    }

    // Files are written on the worker too, a line at a time as the run makes them: a million lines
    // go to the file without being held (unless BodyReady is to see them).
    const ReportJob job = [&](const QSqlDatabase& database, const RunControl& control) {
        if (!fileOutput)
            return BuildReport(prepared, database, control);
        FileOutputSink sink(*fileOutput, file, bool(BodyReady));
        ReportBody body = BuildReport(prepared, database, control, &sink);
        body.lines = sink.TakeKept();
        return body;
    };
    const ReportBody body = RunInBackground(job, definition.title, ProgressDelay, qobject_cast<QWidget*>(parent()));
    // What the reader must know of the figures (the first page says it too), before the pages
    // appear and without a question to answer.
    if (!body.warnings.isEmpty())
        vcl::presenter().ShowStatus(body.warnings.join(QStringLiteral(" · ")));
    if (BodyReady)
        BodyReady(body, output, file);
    if (fileOutput)
        AnnounceFileWritten(file);
    else if (output == Output::Preview)
        renderers.preview(body);
    else
        renderers.print(body);
}

} // namespace report
