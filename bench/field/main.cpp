// kvd-bench-field: leaving the company code of the depreciation report screen with a valid code,
// until the company's name is painted, against a bare Qt form in the same MDI area that runs the
// same query on focus-out.
//
//   kvd-bench-field [--runs N] [--trace]
//
// Both forms are children of the application's MDI area, offscreen, on one demo database. A run
// types a code into the form's code field, presses Tab and waits until the name field has been
// painted with the company's name; the two forms take turns run by run. Besides the times it
// counts the paint events that the form's MDI child window receives on the way (a whole repaint of
// the frame for a focus change or a keystroke); --trace lists every paint event of one run.
#include "bench/common/measure.h"
#include "db/connection.h"
#include "db/demodata.h"
#include "host/data/connection.h"
#include "host/report/definition.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using bench::print;

namespace {

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-field: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// Watches paint events: when the name field is painted with the awaited text, and how many paint
// events the MDI child window received (and how many of them covered all of it).
class TPaintWatch final : public QObject {
public:
    QLineEdit* name = nullptr;
    QMdiSubWindow* frame = nullptr;
    QString awaited;
    bool namePainted = false;
    int framePaints = 0;
    int wholeFramePaints = 0;
    bool trace = false;

    void reset()
    {
        namePainted = false;
        framePaints = 0;
        wholeFramePaints = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QRect r = static_cast<QPaintEvent*>(event)->rect();
        if (watched == name && name->text() == awaited)
            namePainted = true;
        if (watched == frame) {
            ++framePaints;
            if (r.contains(frame->rect()))
                ++wholeFramePaints;
        }
        if (trace)
            print(QStringLiteral("    paint %1 %2 (%3,%4 %5x%6)")
                      .arg(QString::fromLatin1(watched->metaObject()->className()), watched->objectName())
                      .arg(r.x())
                      .arg(r.y())
                      .arg(r.width())
                      .arg(r.height()));
        return false;
    }
};

// The bare form: a code field that runs the company query when it loses the focus and writes the
// name into a read-only field, beside a next field to tab into.
class TCodeEdit final : public QLineEdit {
public:
    std::function<void()> onFocusOut;
    using QLineEdit::QLineEdit;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (event->reason() == Qt::TabFocusReason && onFocusOut)
            onFocusOut();
    }
};

struct BareForm {
    QWidget* form = nullptr;
    QMdiSubWindow* frame = nullptr;
    TCodeEdit* code = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* next = nullptr;
    std::unique_ptr<QSqlQuery> query;
};

BareForm makeBareForm(QMdiArea* area, const QSqlDatabase& db)
{
    BareForm b;
    b.form = new QWidget;
    b.form->setObjectName(QStringLiteral("frmBare"));
    b.form->setFixedSize(574, 316);
    b.code = new TCodeEdit(b.form);
    b.code->setObjectName(QStringLiteral("edtCodigo"));
    b.code->setGeometry(66, 76, 36, 21);
    b.code->setMaxLength(2);
    b.name = new QLineEdit(b.form);
    b.name->setObjectName(QStringLiteral("edtNome"));
    b.name->setGeometry(131, 76, 432, 21);
    b.name->setEnabled(false);
    b.next = new QLineEdit(b.form);
    b.next->setObjectName(QStringLiteral("edtProximo"));
    b.next->setGeometry(112, 111, 40, 21);
    b.query = std::make_unique<QSqlQuery>(db);
    if (!b.query->prepare(QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE ((CDEMPRESA = :P_CDEMPRESA) "
                                         "OR (:P_TCDEMPRESA = 'T')) ORDER BY CDEMPRESA ")))
        fail(b.query->lastError().text());
    QSqlQuery* q = b.query.get();
    QLineEdit* name = b.name;
    TCodeEdit* code = b.code;
    b.code->onFocusOut = [q, name, code] {
        q->bindValue(QStringLiteral(":P_CDEMPRESA"), code->text());
        q->bindValue(QStringLiteral(":P_TCDEMPRESA"), QString());
        if (!q->exec())
            fail(q->lastError().text());
        name->setText(q->next() ? q->value(1).toString() : QString());
        q->finish();
    };
    b.frame = area->addSubWindow(b.form);
    b.frame->setWindowTitle(QStringLiteral("Formulário"));
    b.frame->move(20, 20);
    b.frame->show();
    return b;
}

// Lets every posted event and paint run until nothing is left.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

struct Sample {
    double setUs = 0;     // Tab pressed .. the name's text set
    double paintedUs = 0; // Tab pressed .. the name painted
    int keyFramePaints = 0, keyWholeFramePaints = 0;
    int tabFramePaints = 0, tabWholeFramePaints = 0;
};

// Called before the traced Tab, so that a debugger can watch the frame from there on.
[[gnu::noinline]] void tracedTab(QMdiSubWindow* frame)
{
    asm volatile("" : : "r"(frame) : "memory");
}

// One run on a form: focus the code field, type the code, press Tab, wait for the painted name.
Sample leaveField(QMdiArea* area, QMdiSubWindow* frame, QLineEdit* code, QLineEdit* name, const QString& codeText,
                  const QString& expected, TPaintWatch& watch, bool trace)
{
    area->setActiveSubWindow(frame);
    code->setFocus(Qt::MouseFocusReason);
    code->selectAll();
    QTest::keyClick(code, Qt::Key_Delete);
    settle();
    if (code->hasFocus() == false)
        fail(QStringLiteral("the code field of %1 has no focus").arg(frame->widget()->objectName()));

    Sample s;
    watch.name = name;
    watch.frame = frame;
    watch.awaited = expected;
    watch.trace = trace;
    watch.reset();
    if (trace)
        print(QStringLiteral("  %1: typing %2").arg(frame->widget()->objectName(), codeText));
    QTest::keyClicks(code, codeText);
    settle();
    s.keyFramePaints = watch.framePaints;
    s.keyWholeFramePaints = watch.wholeFramePaints;

    watch.reset();
    if (trace)
        print(
            QStringLiteral("  %1: Tab (frame at 0x%2)").arg(frame->widget()->objectName()).arg(quintptr(frame), 0, 16));
    if (trace)
        tracedTab(frame);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(code, Qt::Key_Tab);
    s.setUs = timer.nsecsElapsed() / 1e3;
    if (name->text() != expected)
        fail(QStringLiteral("%1 shows \"%2\" instead of \"%3\"")
                 .arg(frame->widget()->objectName(), name->text(), expected));
    for (int i = 0; i < 1000 && !watch.namePainted; ++i)
        QApplication::processEvents();
    s.paintedUs = timer.nsecsElapsed() / 1e3;
    if (!watch.namePainted)
        fail(QStringLiteral("the name of %1 was never painted").arg(frame->widget()->objectName()));
    settle();
    s.tabFramePaints = watch.framePaints;
    s.tabWholeFramePaints = watch.wholeFramePaints;
    watch.trace = false;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietOffscreenNotes();
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Leaving the company field until its name is painted."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per form (default 41)."),
                                        QStringLiteral("N"), QStringLiteral("41"));
    const QCommandLineOption traceOption(QStringLiteral("trace"), QStringLiteral("List the paint events of a run."));
    parser.addOptions({runsOption, traceOption});
    parser.process(qapp);
    const int runs = std::max(3, parser.value(runsOption).toInt());

    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("empresa.sqlite"));
    {
        db::SqliteConnection maker(file);
        QSqlDatabase database = maker.database();
        db::DemoOptions options;
        options.assets = 300;
        db::createDemoDatabase(database, options);
    }

    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    report::SetReportsDirectory(QStringLiteral(KVD_REPORTS_DIR));
    vcl::ScopedRecordingPresenter presenter;
    auto application = std::make_unique<vcl::TApplication>();
    auto dataModule = std::make_unique<data::TdtmDBGeral>();
    dataModule->Connect(file);
    application->MainForm()->show();
    Cli_kvd04700::StartUp();
    CriaRelDeprCont();
    TfrmDeprContBem* screen = frmDeprContBem;
    if (!screen || !screen->SubWindow())
        fail(QStringLiteral("the screen did not open"));
    BareForm bare = makeBareForm(application->MdiArea(), dataModule->Database());
    settle();

    TPaintWatch watch;
    qapp.installEventFilter(&watch);
    const QStringList codes{QStringLiteral("01"), QStringLiteral("02")};
    const QStringList names{QStringLiteral("Metalúrgica Serra Azul"), QStringLiteral("Comercial Atlântico")};
    // The demo's names, read back so that the awaited text is the database's own.
    QStringList expected;
    for (const QString& c : codes) {
        QSqlQuery q(dataModule->Database());
        q.prepare(QStringLiteral("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = ?"));
        q.addBindValue(c);
        if (!q.exec() || !q.next())
            fail(QStringLiteral("company %1 is missing from the demo database").arg(c));
        expected.append(q.value(0).toString());
    }
    Q_UNUSED(names);

    const bool trace = parser.isSet(traceOption);
    QList<double> screenSet, screenPainted, bareSet, barePainted;
    QList<double> screenKeyFrame, screenTabFrame, bareKeyFrame, bareTabFrame;
    int screenWhole = 0, bareWhole = 0;
    // Two warm-up runs each, then the measured runs in turns.
    for (int i = -2; i < runs; ++i) {
        const int c = (i + 2) % 2;
        const bool traceRun = trace && i == 0;
        const Sample a = leaveField(application->MdiArea(), screen->SubWindow(), screen->edtCdEmpresa,
                                    screen->edtNmEmpresa, codes[c], expected[c], watch, traceRun);
        const Sample b = leaveField(application->MdiArea(), bare.frame, bare.code, bare.name, codes[c], expected[c],
                                    watch, traceRun);
        if (i < 0)
            continue;
        screenSet.append(a.setUs);
        screenPainted.append(a.paintedUs);
        bareSet.append(b.setUs);
        barePainted.append(b.paintedUs);
        screenKeyFrame.append(a.keyFramePaints);
        screenTabFrame.append(a.tabFramePaints);
        bareKeyFrame.append(b.keyFramePaints);
        bareTabFrame.append(b.tabFramePaints);
        screenWhole += a.keyWholeFramePaints + a.tabWholeFramePaints;
        bareWhole += b.keyWholeFramePaints + b.tabWholeFramePaints;
    }
    qapp.removeEventFilter(&watch);

    print(QStringLiteral("leaving the company code (valid code, Tab) — screen against a bare Qt form in the same MDI "
                         "area, %1 runs each, in turns")
              .arg(runs));
    bench::report(QStringLiteral("\nTab until the name is set"), QStringLiteral("screen"), screenSet,
                  QStringLiteral("bare form"), bareSet, QStringLiteral("µs"));
    bench::report(QStringLiteral("\nTab until the name is painted"), QStringLiteral("screen"), screenPainted,
                  QStringLiteral("bare form"), barePainted, QStringLiteral("µs"), 1.2);
    print(
        QStringLiteral("\npaint events of the MDI child window per run (median): typing the code: screen %1, bare %2; "
                       "Tab: screen %3, bare %4; covering the whole window, all runs: screen %5, bare %6")
            .arg(bench::median(screenKeyFrame))
            .arg(bench::median(bareKeyFrame))
            .arg(bench::median(screenTabFrame))
            .arg(bench::median(bareTabFrame))
            .arg(screenWhole)
            .arg(bareWhole));

    bare.query.reset();
    application.reset();
    dataModule.reset();
    Cli_kvd04700::ShutDown();
    return 0;
}
