// A program of the application test: pins the environment's locale as the application does at
// start-up (the name given as the first argument, none when it is "-"), then starts a GUI
// application and prints what Qt's own widgets go by: the system locale, the date that the file
// dialog's model shows for a file of 18/12/2026 15:30, and the regional settings in force.
#include "host/vcl/regional.h"
#include "host/vcl/translations.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char* argv[])
{
    const QString name = argc > 1 && qstrcmp(argv[1], "-") != 0 ? QString::fromLocal8Bit(argv[1]) : QString();
    vcl::PinEnvironmentLocale(name);
    QApplication app(argc, argv);
    vcl::InitRegionalSettings();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(15, 30)), QFileDevice::FileModificationTime))
        return 1;
    file.close();
    QFileSystemModel model;
    model.setRootPath(dir.path());
    QModelIndex index;
    for (int i = 0; i < 200 && !index.isValid(); ++i) {
        QTest::qWait(10);
        index = model.index(path, 3);
    }
    QString shown;
    for (int i = 0; i < 200 && shown.isEmpty(); ++i) {
        shown = model.data(index).toString();
        if (shown.isEmpty())
            QTest::qWait(10);
    }
    std::printf("%s|%s|%s\n", qPrintable(QLocale::system().name()), qPrintable(shown),
                qPrintable(vcl::FormatLocale().name()));
    return 0;
}
