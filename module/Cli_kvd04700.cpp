// The unit Cli_kvd04700: module state, CriaRelDeprCont, start-up and shut-down.
#include "module/Cli_kvd04700.h"

#include "host/vcl/forms.h"
#include "host/vcl/graphics.h"
#include "screen/TfrmDeprContBem.h"

extern "C" {
TfrmDeprContBem* frmDeprContBem = nullptr;
bool boStCriado = false;

QString stCdGrBem;
QString stBem;
QString stCdFilial;
QString stCdCentCust;
QString stTCdGrBem;
QString stTBem;
QString stTCdFilial;
QString stTCdCentCust;
QString stDtInicial;
QString stDtFinal;
QString stDtAquiInicial;
QString stDtAquiFinal;
QString stDtAquiTod;
QString StCDIndice;
QString StTpIndice;
}

namespace {
// Start-up lowers it, shut-down raises it: the bodies run on the first start-up and on the
// shut-down that balances it.
int initializationCount = 0;
} // namespace

void CriaRelDeprCont()
{
    vcl::Screen()->SetCursor(vcl::crHourGlass);
    if (!boStCriado) {
        vcl::Application->CreateForm(frmDeprContBem);
        // Should the host destroy the screen while the module stays loaded, the next call creates
        // a new one instead of using the destroyed instance.
        QObject::connect(frmDeprContBem, &QObject::destroyed, [] {
            frmDeprContBem = nullptr;
            boStCriado = false;
        });
        boStCriado = true;
    }
    frmDeprContBem->Show();
    frmDeprContBem->SetWindowState(vcl::wsNormal);
    vcl::Screen()->SetCursor(vcl::crDefault);
}

namespace Cli_kvd04700 {

void StartUp()
{
    if (initializationCount-- == 0)
        boStCriado = false;
}

void ShutDown()
{
    if (++initializationCount != 0)
        return;
    StTpIndice = QString();
    StCDIndice = QString();
    stDtAquiTod = QString();
    stDtAquiFinal = QString();
    stDtAquiInicial = QString();
    stDtFinal = QString();
    stDtInicial = QString();
    stTCdCentCust = QString();
    stTCdFilial = QString();
    stTBem = QString();
    stTCdGrBem = QString();
    stCdCentCust = QString();
    stCdFilial = QString();
    stBem = QString();
    stCdGrBem = QString();
}

} // namespace Cli_kvd04700
