// The forwarding of an output library's functions to the library itself, loaded at the first call
// of one of them (xlsxlibrary.cpp, hpdflibrary.cpp): the platform library does not link them, so
// that a start neither loads them nor searches them for every other library's symbols.
#pragma once

#include "host/vcl/exceptions.h"

#include <QString>

#include <dlfcn.h>

namespace report {

// The function of that name in the library of that file name, loaded when first asked for and kept
// for the process; throws vcl::Exception, naming the library as `what` (e.g. "A biblioteca de
// PDF"), when the library or the function cannot be loaded.
template <class Function> Function* LoadedFunction(const char* file, const char* name, const char* what)
{
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    void* function = library ? dlsym(library, name) : nullptr;
    if (!function)
        throw vcl::Exception(
            QStringLiteral("%1 (%2) não pôde ser carregada: %3")
                .arg(QString::fromUtf8(what), QString::fromLatin1(file), QString::fromLocal8Bit(dlerror())));
    return reinterpret_cast<Function*>(function);
}

} // namespace report
