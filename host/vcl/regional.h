// Regional settings: the locale in force and its short date format.
#pragma once

#include "host/export.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace vcl {

// Fixes the locale for the process: the one named, else the environment's, else pt_BR when the
// environment names none (C or POSIX).
KVDHOST_EXPORT void InitRegionalSettings(const QString& localeName = QString());

// The locale in force.
KVDHOST_EXPORT QLocale FormatLocale();

// The locale's short date format, widened to a four-digit year so that a date text never loses
// its century ("dd/MM/yyyy" for pt_BR).
KVDHOST_EXPORT QString ShortDateFormat();

// A date as text in the short date format, and back (an invalid date for a text that is not one).
KVDHOST_EXPORT QString DateToStr(const QDate& date);
KVDHOST_EXPORT QDate StrToDate(const QString& text);

// Widens a two-digit year ("yy") in a date format to four digits.
KVDHOST_EXPORT QString WidenYear(const QString& format);

} // namespace vcl
