// The locale in force and its date format.
#include "host/vcl/regional.h"

#include <QRegularExpression>

namespace vcl {

namespace {
QLocale& current()
{
    static QLocale locale = QLocale::system();
    return locale;
}
} // namespace

void InitRegionalSettings(const QString& localeName)
{
    QLocale locale = localeName.isEmpty() ? QLocale::system() : QLocale(localeName);
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    current() = locale;
    QLocale::setDefault(locale);
}

QLocale FormatLocale()
{
    return current();
}

QString WidenYear(const QString& format)
{
    QString out = format;
    static const QRegularExpression years(QStringLiteral("y+"));
    out.replace(years, QStringLiteral("yyyy"));
    return out;
}

QString ShortDateFormat()
{
    return WidenYear(current().dateFormat(QLocale::ShortFormat));
}

QString DateToStr(const QDate& date)
{
    return current().toString(date, ShortDateFormat());
}

QDate StrToDate(const QString& text)
{
    return current().toDate(text, ShortDateFormat());
}

} // namespace vcl
