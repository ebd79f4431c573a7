// The package unit Pkg_kvd04700: the module's exports. Initialize and Finalize run the start-up
// and shut-down of the units the module carries; IniProc opens the screen.
#include "module/Cli_kvd04700.h"

extern "C" {

KVD_MODULE_EXPORT void Initialize()
{
    Cli_kvd04700::StartUp();
}

KVD_MODULE_EXPORT void Finalize()
{
    Cli_kvd04700::ShutDown();
}

// Errors of the creation pass to the host unchanged.
KVD_MODULE_EXPORT void IniProc()
{
    CriaRelDeprCont();
}
}
