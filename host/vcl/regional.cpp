// The locale in force and its date format.
#include "host/vcl/regional.h"

namespace vcl {

namespace {
// The locale and its short date format with the year widened, made once per change: a report
// formats a date on every line.
struct Regional {
    QLocale locale;
    QString shortDate;
};

QString shortDateOf(const QLocale& locale)
{
    return WidenYear(locale.dateFormat(QLocale::ShortFormat));
}

Regional& regional()
{
    static Regional r{QLocale::system(), shortDateOf(QLocale::system())};
    return r;
}

QLocale& current()
{
    return regional().locale;
}

// Two digits of a number below 100, or four of one below 10000.
void putDigits(QChar*& p, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    p += digits;
}
} // namespace

void InitRegionalSettings(const QString& localeName)
{
    QLocale locale = localeName.isEmpty() ? QLocale::system() : QLocale(localeName);
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    regional() = Regional{locale, shortDateOf(locale)};
    QLocale::setDefault(locale);
}

QLocale FormatLocale()
{
    return current();
}

QString WidenYear(const QString& format)
{
    // Each run of y, whatever its length, becomes yyyy (a plain pass: a regular expression here
    // was the only one a start compiled, with the first use of its engine).
    QString out;
    out.reserve(format.size() + 2);
    for (qsizetype i = 0; i < format.size();) {
        if (format.at(i) != u'y') {
            out.append(format.at(i++));
            continue;
        }
        while (i < format.size() && format.at(i) == u'y')
            ++i;
        out.append(QLatin1String("yyyy"));
    }
    return out;
}

QString ShortDateFormat()
{
    return regional().shortDate;
}

QString DateToStr(const QDate& date)
{
    const Regional& r = regional();
    // The Brazilian form without the locale's general formatter.
    if (r.shortDate == QLatin1String("dd/MM/yyyy") && date.isValid() && date.year() >= 1 && date.year() <= 9999) {
        QString out(10, Qt::Uninitialized);
        QChar* p = out.data();
        putDigits(p, date.day(), 2);
        *p++ = QLatin1Char('/');
        putDigits(p, date.month(), 2);
        *p++ = QLatin1Char('/');
        putDigits(p, date.year(), 4);
        return out;
    }
    return r.locale.toString(date, r.shortDate);
}

QDate StrToDate(const QString& text)
{
    const Regional& r = regional();
    return r.locale.toDate(text, r.shortDate);
}

} // namespace vcl
