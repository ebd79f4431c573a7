// Running a report definition.
#include "host/report/designer.h"

#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/report/csv.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    AskFileName = [this](Output output) { return askFileNameByDialog(output, suggestedTitle_); };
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

QString TReportDesignerDialog::askFileNameByDialog(Output output, const QString& title) const
{
    const bool pdf = output == Output::Pdf;
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("csv");
    QString base = title;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        base.replace(c, QLatin1Char('_'));
    const QString suggested =
        QDir::home().filePath((base.isEmpty() ? QStringLiteral("relatorio") : base) + QLatin1Char('.') + suffix);
    QString file = QFileDialog::getSaveFileName(
        qobject_cast<QWidget*>(parent()), pdf ? QStringLiteral("Exportar PDF") : QStringLiteral("Exportar CSV"),
        suggested, pdf ? QStringLiteral("Arquivos PDF (*.pdf)") : QStringLiteral("Arquivos CSV (*.csv)"));
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffix;
    return file;
}

void TReportDesignerDialog::Execute(const ReportDefinition& definition, Output output)
{
    data::TParams params;
    if (!GetQueryParams(definition, params))
        return;
    if (!data::dtmDBGeral || !data::dtmDBGeral->Connected())
        throw data::EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const PreparedReport prepared =
        PrepareReport(definition, params, db::engineOf(data::dtmDBGeral->Database()));

    const ReportRenderers renderers = Renderers();
    const bool available = output == Output::Csv || (output == Output::Preview && renderers.preview) ||
                           (output == Output::Print && renderers.print) ||
                           (output == Output::Pdf && renderers.writePdf);
    if (!available)
        throw vcl::Exception(QStringLiteral("Esta saída de relatório não está disponível."));

    QString file;
    if (output == Output::Pdf || output == Output::Csv) {
        suggestedTitle_ = definition.title;
        file = AskFileName ? AskFileName(output) : QString();
        if (file.isEmpty())
            throw vcl::EAbort();
    }

    // Files are written on the worker too: a hundred thousand lines take a while.
    const ReportJob job = [&](const QSqlDatabase& database, const RunControl& control) {
        ReportBody body = BuildReport(prepared, database, control);
        if (output == Output::Csv)
            WriteCsvFile(body, file);
        else if (output == Output::Pdf)
            renderers.writePdf(body, file);
        return body;
    };
    const ReportBody body = RunInBackground(job, definition.title, ProgressDelay, qobject_cast<QWidget*>(parent()));
    // What the reader must know of the figures (the first page says it too), before the pages
    // appear and without a question to answer.
    if (!body.warnings.isEmpty())
        vcl::presenter().ShowStatus(body.warnings.join(QStringLiteral(" · ")));
    if (BodyReady)
        BodyReady(body, output, file);
    switch (output) {
    case Output::Preview:
        renderers.preview(body);
        break;
    case Output::Print:
        renderers.print(body);
        break;
    case Output::Pdf:
    case Output::Csv:
        break;
    }
}

} // namespace report
