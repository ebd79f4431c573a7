// Qt's own texts (standard buttons, file and print dialogs, command-line help) in the language of
// the locale in force.
#pragma once

#include "host/export.h"

#include <QLocale>

namespace vcl {

// Installs Qt's translations for the locale into the running application object (a core or a
// GUI one) and returns whether a catalogue for it was found; a language without one, or English,
// keeps Qt's own English texts. A second call replaces the catalogue the first one installed.
KVDHOST_EXPORT bool InstallQtTranslations(const QLocale& locale);

} // namespace vcl
