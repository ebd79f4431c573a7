// The accounting depreciation report screen opened as the host opens it, over the test
// environment; the screen's code is linked into the test.
#pragma once

#include "host/report/body.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"
#include "tests/support/testenv.h"

#include <QList>
#include <QTest>

namespace testenv {

class ScreenEnv final {
public:
    explicit ScreenEnv(bool demo = true, const QString& locale = QStringLiteral("pt_BR"))
        : ScreenEnv(Options{.demo = demo, .locale = locale})
    {
    }
    explicit ScreenEnv(const Options& options) : env(options)
    {
        env.writeReport(QStringLiteral("KVD047-teste.json"),
                        R"({"code": "KVD047", "title": "Parâmetros", "sql": "SELECT CDEMPRESA FROM EMPRESA"})");
        Cli_kvd04700::StartUp();
        CriaRelDeprCont();
        screen = frmDeprContBem;
        activate(screen);
    }
    ~ScreenEnv()
    {
        env.app.reset();
        Cli_kvd04700::ShutDown();
    }

    Env env;
    TfrmDeprContBem* screen = nullptr;
};

// Chooses the report by its title and runs it to CSV through the screen's menu button, as a user
// does; true when it produced one more body (the test's BodyReady appends each to `bodies`).
inline bool runChosenReport(TfrmDeprContBem* screen, const QString& title, const QList<report::ReportBody>& bodies)
{
    const int index = screen->cbbReportNames->findText(title);
    if (index < 0)
        return false;
    screen->cbbReportNames->setCurrentIndex(index);
    const qsizetype before = bodies.size();
    QTest::mouseClick(screen->btnExportarCsv, Qt::LeftButton);
    return bodies.size() == before + 1;
}

} // namespace testenv
