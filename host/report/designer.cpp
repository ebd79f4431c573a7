// Running a report definition.
#include "host/report/designer.h"

#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace report {

bool ExistParam(const data::TParams& Params, const QString& Name)
{
    if (Name.size() > 255)
        return false;
    return Params.FindParam(Name) != nullptr;
}

QVariant BoundValue(ParamKind kind, const QString& text)
{
    switch (kind) {
    case ParamKind::Date: {
        if (text.trimmed().isEmpty())
            return QVariant(QMetaType::fromType<QDate>());
        const QDate date = vcl::StrToDate(text.trimmed());
        if (!date.isValid())
            throw data::EDatabaseError(QStringLiteral("O valor '%1' não é uma data.").arg(text));
        return date;
    }
    case ParamKind::List:
    case ParamKind::Text:
        break;
    }
    return text;
}

TReportDesignerDialog::TReportDesignerDialog(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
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
    const data::ParsedSql parsed = data::ParseSql(definition.sql);
    QSqlQuery query(data::dtmDBGeral->Database());
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(parsed.sql))
        throw data::EDatabaseError(QStringLiteral("preparar o relatório"), definition.title, query.lastError());
    for (int i = 0; i < parsed.names.size(); ++i) {
        const data::TParam* p = params.FindParam(parsed.names.at(i));
        const QString text = p ? p->AsString() : QString();
        query.bindValue(i, BoundValue(definition.KindOf(parsed.names.at(i)), text));
    }
    if (!query.exec())
        throw data::EDatabaseError(QStringLiteral("executar o relatório"), definition.title, query.lastError());
    return query;
}

void TReportDesignerDialog::Execute(const ReportDefinition& definition, Output /*output*/)
{
    data::TParams params;
    if (!GetQueryParams(definition, params))
        return;
    // The rows, plainly, read lazily by the view.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgResultado"));
    dialog.setWindowTitle(definition.title);
    auto* model = new QSqlQueryModel(&dialog);
    model->setQuery(RunQuery(definition, params, false));
    auto* view = new QTableView(&dialog);
    view->setObjectName(QStringLiteral("grdResultado"));
    view->setModel(model);
    view->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(definition.title, &dialog));
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog.resize(900, 500);
    vcl::presenter().ExecDialog(dialog);
}

} // namespace report
