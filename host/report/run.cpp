// The run of a report: its job on a worker thread with a connection of its own, and the progress
// dialog with Cancel.
#include "host/report/run.h"

#include "db/schema.h"
#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace report {

namespace {

// The connection of a worker: cloned from the data module's by name (safe from another thread),
// closed and removed in the thread that opened it.
class WorkerConnection final {
public:
    WorkerConnection()
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("kvdReport-%1").arg(++counter);
        const QString source = data::dtmDBGeral ? data::dtmDBGeral->ConnectionName() : QString();
        if (source.isEmpty() || !QSqlDatabase::contains(source))
            throw data::EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name_);
        if (!db.open())
            throw data::EDatabaseError(QStringLiteral("abrir o banco de dados para o relatório"), QString(),
                                       db.lastError());
        if (db::engineOf(db) == db::Engine::PostgreSql) {
            QSqlQuery readOnly(db);
            if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
                throw data::EDatabaseError(QStringLiteral("abrir o banco de dados para o relatório"), QString(),
                                           readOnly.lastError());
        }
    }
    ~WorkerConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Lives on the user-interface thread for the length of a run; the worker posts its end to it.
class RunRelay final : public QObject {
public:
    QPointer<QProgressDialog> dialog;
};

class ReportWorker final : public QThread {
public:
    ReportWorker(const ReportJob& job, RunRelay* relay) : job_(job), relay_(relay) {}

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<qint64> rows{0};
    std::optional<ReportBody> body;
    QString Notice() const
    {
        const std::lock_guard lock(noticeMutex_);
        return notice_;
    }
    std::exception_ptr error;

protected:
    void run() override
    {
        try {
            // The connection goes before the thread ends, whatever happened.
            const WorkerConnection connection;
            RunControl control;
            control.cancel = &cancel;
            control.progress = [this](qint64 n) { rows.store(n, std::memory_order_relaxed); };
            control.notice = [this](const QString& text) {
                const std::lock_guard lock(noticeMutex_);
                notice_ = text;
            };
            body = job_(connection.database(), control);
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
        RunRelay* relay = relay_;
        QMetaObject::invokeMethod(
            relay,
            [relay] {
                vcl::Dispatch([relay] {
                    if (relay->dialog)
                        relay->dialog->done(QDialog::Accepted);
                });
            },
            Qt::QueuedConnection);
    }

private:
    const ReportJob& job_;
    RunRelay* relay_;
    mutable std::mutex noticeMutex_;
    QString notice_;
};

// Joins the worker on every way out, cancelling it first when the run is being abandoned.
class WorkerGuard final {
public:
    explicit WorkerGuard(ReportWorker& worker) : worker_(worker) {}
    ~WorkerGuard()
    {
        if (!worker_.isFinished()) {
            worker_.cancel.store(true);
            worker_.wait();
        }
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

private:
    ReportWorker& worker_;
};

QString rowsText(qint64 rows, const QString& notice = QString())
{
    QString text = QStringLiteral("Lendo os dados do relatório...\n%1 registros lidos")
                       .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(rows));
    if (!notice.isEmpty())
        text += QStringLiteral("\n\n") + notice;
    return text;
}

} // namespace

ReportBody RunInBackground(const ReportJob& job, const QString& title, int delayMs, QWidget* parent)
{
    RunRelay relay;
    ReportWorker worker(job, &relay);
    const WorkerGuard guard(worker);
    worker.start();
    // A short run is simply waited for: no window flashes by.
    if (delayMs > 0)
        worker.wait(QDeadlineTimer(delayMs));
    bool userCancelled = false;
    if (delayMs <= 0 || !worker.done.load()) {
        QProgressDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("dlgProgresso"));
        dialog.setWindowTitle(title);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.setMinimumDuration(0);
        dialog.setRange(0, 0);
        auto* cancelButton = new QPushButton(QStringLiteral("Cancelar"), &dialog);
        cancelButton->setObjectName(QStringLiteral("btnCancelar"));
        dialog.setCancelButton(cancelButton);
        dialog.setLabelText(rowsText(0));
        vcl::Connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, &worker] {
            worker.cancel.store(true);
            dialog.done(QDialog::Rejected);
        });
        QTimer ticker;
        vcl::Connect(&ticker, &QTimer::timeout, &dialog,
                     [&dialog, &worker] { dialog.setLabelText(rowsText(worker.rows.load(), worker.Notice())); });
        ticker.start(100);
        relay.dialog = &dialog;
        // The worker sets `done` before it posts its end, so a run that ends from here on is seen
        // by the dialog's loop. With no delay the dialog is always shown, however soon the run ends.
        const int result =
            delayMs > 0 && worker.done.load() ? int(QDialog::Accepted) : vcl::presenter().ExecDialog(dialog);
        relay.dialog = nullptr;
        ticker.stop();
        if (result != QDialog::Accepted) {
            userCancelled = true;
            worker.cancel.store(true);
            dialog.setLabelText(QStringLiteral("Cancelando..."));
            // The worker stops before its next row; meanwhile the screen is repainted.
            while (!worker.wait(QDeadlineTimer(50)))
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    worker.wait();
    if (userCancelled)
        throw vcl::EAbort();
    if (worker.error)
        std::rethrow_exception(worker.error);
    if (!worker.body)
        throw vcl::EAbort();
    return std::move(*worker.body);
}

} // namespace report
