// Qt's catalogues from the system's translations directory (Debian: qt6-translations-l10n).
#include "host/vcl/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace vcl {

void PinEnvironmentLocale(const QString& localeName)
{
    QString name = localeName;
    if (name.isEmpty()) {
        QByteArray environment = qgetenv("LC_ALL");
        if (environment.isEmpty())
            environment = qgetenv("LANG");
        const QByteArray base = environment.split('.').constFirst().split('@').constFirst();
        if (!environment.isEmpty() && base != "C" && base != "POSIX")
            return;
    }
    // (No QLocale is made from an empty name: that would read the system's locale now.)
    QString pinned = QStringLiteral("pt_BR");
    if (!name.isEmpty()) {
        const QLocale locale(name);
        if (locale.language() != QLocale::C)
            pinned = locale.name();
    }
    qputenv("LC_ALL", pinned.toUtf8() + ".UTF-8");
}

bool InstallQtTranslations(const QLocale& locale)
{
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Owned by the application object, so that it goes with it.
    auto* translator = new QTranslator(app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace vcl
