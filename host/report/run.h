// The run of a report: a job (the body, and a file written from it) on a worker thread with a
// connection of its own, and the progress dialog with Cancel on the user-interface thread.
#pragma once

#include "host/export.h"
#include "host/report/body.h"
#include "host/report/bodybuilder.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class QWidget;

namespace report {

// Work done on the worker thread with its own connection.
using ReportJob = std::function<ReportBody(const QSqlDatabase& database, const RunControl& control)>;

// Runs the job on a worker thread with a connection cloned from dtmDBGeral's (opened and removed
// in that thread) and waits for it: a run that ends within delayMs is simply waited for; a longer
// one (any run, with a delay of 0) shows a progress dialog ("dlgProgresso", through the presenter)
// whose Cancel ("btnCancelar") stops the job before its next row. Returns the job's body; throws
// vcl::EAbort when the user cancelled and rethrows the job's own exception.
KVDHOST_EXPORT ReportBody RunInBackground(const ReportJob& job, const QString& title, int delayMs, QWidget* parent);

} // namespace report
