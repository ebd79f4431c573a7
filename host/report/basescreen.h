// TfrmDadosGerRel, the report base screen: the choice of report definitions of the screen's
// report code, the menu that runs them, the code labels and the message table.
#pragma once

#include "host/comp/messages.h"
#include "host/export.h"
#include "host/report/definition.h"
#include "host/report/designer.h"
#include "host/vcl/forms.h"

#include <QToolButton>

namespace report {

// A message text with its "%s" placeholders filled in order.
KVDHOST_EXPORT QString FormatMsg(const QString& text, const QStringList& args);

class KVDHOST_EXPORT TfrmDadosGerRel : public vcl::TForm {
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(vcl::TApplication* Owner);

    vcl::TLabel* lblCodTela;
    vcl::TGroupBox* grbDadosRel;
    vcl::TBevel* bvlSeparator;
    vcl::TPanel* panRelat;
    vcl::TLabel* lblRelatorio;
    vcl::TComboBox* cbbReportNames;
    vcl::TPanel* panMenu;
    QToolButton* btnVisualizar;
    QToolButton* btnImprimir;
    QToolButton* btnExportarPdf; // the buttons of the file outputs, one each (FileOutputs())
    QToolButton* btnExportarCsv;
    QToolButton* btnFechar;
    vcl::TLabel* lblCodRel;
    comp::TMessages* msgPadrao;
    TReportDesignerDialog* rpddPadrao;

    // Fills the choice of reports from the reports directory.
    void FormCreate(vcl::TObject* Sender);

    // Runs the chosen report to the output.
    void RunReport(Output output);
    // Raised after a run that produced its output (not after one that was abandoned or failed).
    vcl::TNotifyEvent OnReportDone;

    const QList<ListedDefinition>& Definitions() const { return definitions_; }

private:
    void reportMissing();
    QList<ListedDefinition> definitions_;
    QList<QPair<QToolButton*, Output>> fileButtons_;
};

} // namespace report
