// Checks and messages for the files a report writes.
#include "host/report/outputfile.h"

#include "host/vcl/exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace report {

namespace {
// Less room than this left on the disk is taken for a full disk.
constexpr qint64 kNearlyFull = 1 << 20;
} // namespace

void CheckOutputTarget(const QString& file)
{
    // A name that does not exist yet passes, and so does an ordinary file, which may be replaced.
    const QFileInfo target(file);
    if (target.exists() && !target.isFile())
        throw vcl::Exception(QStringLiteral("O arquivo '%1' não pode ser gravado: esse nome é de uma pasta ou de um "
                                            "dispositivo, não de um arquivo comum. Escolha outro nome.")
                                 .arg(QDir::toNativeSeparators(file)));
}

QString OutputFileError(const QString& file, const QFileDevice& device)
{
    const QString shown = QDir::toNativeSeparators(file);
    const QFileInfo folder(QFileInfo(file).absolutePath());
    const QString where = QDir::toNativeSeparators(folder.absoluteFilePath());
    // The causes are tried from the plainest to the least specific: the folder missing, not a
    // folder, not writable, the disk full or read-only, and last the device's own error. They are
    // looked up after the failure, so the answer is the likely reason, not a certain one.
    QString reason;
    if (!folder.exists())
        reason = QStringLiteral("a pasta '%1' não existe").arg(where);
    else if (!folder.isDir())
        reason = QStringLiteral("'%1' não é uma pasta").arg(where);
    else if (!folder.isWritable())
        reason = QStringLiteral("não há permissão para gravar na pasta '%1'").arg(where);
    else if (const QStorageInfo disk(folder.absoluteFilePath()); disk.isValid() && disk.bytesAvailable() < kNearlyFull)
        reason = QStringLiteral("o disco de '%1' está cheio").arg(where);
    else if (disk.isValid() && disk.isReadOnly())
        reason = QStringLiteral("o disco de '%1' só permite leitura").arg(where);
    else
        switch (device.error()) {
        // By now the folder exists and looks writable, so the trouble lies with the file itself.
        case QFileDevice::OpenError:
        case QFileDevice::PermissionsError:
            reason = QStringLiteral("o arquivo não pôde ser criado");
            break;
        case QFileDevice::WriteError:
        case QFileDevice::ResizeError:
            reason = QStringLiteral("a gravação foi interrompida");
            break;
        // These belong to the last step, when the finished temporary file is renamed over the
        // target.
        case QFileDevice::RenameError:
        case QFileDevice::CopyError:
            reason = QStringLiteral("o arquivo novo não pôde tomar o lugar do antigo");
            break;
        default:
            reason = QStringLiteral("erro do sistema: %1").arg(device.errorString());
            break;
        }
    // The closing words hold for a device such as QSaveFile, which leaves the target alone until
    // commit. The name and the reason are inserted in one arg call, so a "%2" in a file name is
    // not taken for a marker.
    return QStringLiteral("Não foi possível gravar o arquivo '%1': %2. Nada foi gravado.").arg(shown, reason);
}

} // namespace report
