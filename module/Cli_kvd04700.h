// The unit Cli_kvd04700: the one screen instance of this load of the module, its created flag,
// the filter state that the validations write and the report binding reads, and the creation of
// the screen. All of it is visible by name outside the module (C linkage: undecorated names).
#pragma once

#include <QString>

#define KVD_MODULE_EXPORT __attribute__((visibility("default")))

class TfrmDeprContBem;

extern "C" {
KVD_MODULE_EXPORT extern TfrmDeprContBem* frmDeprContBem;
KVD_MODULE_EXPORT extern bool boStCriado;

// The filter state, in the order of declaration.
KVD_MODULE_EXPORT extern QString stCdGrBem;
KVD_MODULE_EXPORT extern QString stBem;
KVD_MODULE_EXPORT extern QString stCdFilial;
KVD_MODULE_EXPORT extern QString stCdCentCust;
KVD_MODULE_EXPORT extern QString stTCdGrBem;
KVD_MODULE_EXPORT extern QString stTBem;
KVD_MODULE_EXPORT extern QString stTCdFilial;
KVD_MODULE_EXPORT extern QString stTCdCentCust;
KVD_MODULE_EXPORT extern QString stDtInicial;
KVD_MODULE_EXPORT extern QString stDtFinal;
KVD_MODULE_EXPORT extern QString stDtAquiInicial;
KVD_MODULE_EXPORT extern QString stDtAquiFinal;
KVD_MODULE_EXPORT extern QString stDtAquiTod;
KVD_MODULE_EXPORT extern QString StCDIndice;
KVD_MODULE_EXPORT extern QString StTpIndice;

// Creates the screen on the first successful call of a load and shows it on every call.
KVD_MODULE_EXPORT void CriaRelDeprCont();
}

namespace Cli_kvd04700 {
// The unit's start-up and shut-down, run by the package entries; each runs its body once per load.
void StartUp();
void ShutDown();
} // namespace Cli_kvd04700
