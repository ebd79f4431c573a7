// The accounting depreciation report screen opened as the host opens it, over the test
// environment; the screen's code is linked into the test.
#pragma once

#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"
#include "tests/support/testenv.h"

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

} // namespace testenv
