// Qt's own texts (standard buttons, file and print dialogs, command-line help) in the language of
// the locale in force.
#pragma once

#include "host/export.h"

#include <QLocale>

namespace vcl {

// Makes the environment name the locale that is to be in force, for Qt's own widgets, which read
// the system's locale once from the environment (the file dialog's dates): the name given, else
// pt_BR when the environment names none (C, POSIX, unset), as InitRegionalSettings chooses; an
// environment that names a locale is left as it is. Call it before anything reads the system's
// locale (before the application object exists); InitRegionalSettings() with no name then takes
// the same locale.
KVDHOST_EXPORT void PinEnvironmentLocale(const QString& localeName);

// Installs Qt's translations for the locale into the running application object (a core or a
// GUI one) and returns whether a catalogue for it was found; a language without one, or English,
// keeps Qt's own English texts. A second call replaces the catalogue the first one installed.
KVDHOST_EXPORT bool InstallQtTranslations(const QLocale& locale);

} // namespace vcl
