// The index of valid report definitions in the user's cache folder.
#include "host/report/definitionindex.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace report {

namespace {

constexpr quint32 kMagic = 0x4b564449; // "KVDI"
constexpr quint32 kFormat = 1;
constexpr quint32 kMostEntries = 100000;

// The build that reads and checks the definitions: this library's file (its place, size, time and
// inode), and Qt's version, whose hash the index keeps. An index of another build is not taken.
const QString& buildIdentity()
{
    static const QString identity = [] {
        Dl_info self{};
        struct stat library {};
        if (!dladdr(reinterpret_cast<void*>(&DefinitionIndex::HashOf), &self) || !self.dli_fname ||
            ::stat(self.dli_fname, &library) != 0)
            return QString();
        return QStringLiteral("%1|%2|%3.%4|%5|%6")
            .arg(QFile::decodeName(self.dli_fname))
            .arg(qint64(library.st_size))
            .arg(qint64(library.st_mtim.tv_sec))
            .arg(qint64(library.st_mtim.tv_nsec))
            .arg(quint64(library.st_ino))
            .arg(QString::fromLatin1(qVersion()));
    }();
    return identity;
}

} // namespace

bool ReadWholeFile(const QString& path, QByteArray* content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool done = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (done) {
        content->resize(qsizetype(status.st_size));
        qsizetype at = 0;
        // Read to the end, whatever the size said: the file may grow or shrink meanwhile.
        for (;;) {
            if (at == content->size())
                content->resize(at + 4096);
            const ssize_t n = ::read(fd, content->data() + at, size_t(content->size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                done = n == 0;
                break;
            }
            at += n;
        }
        content->resize(at);
    }
    ::close(fd);
    return done;
}

quint64 DefinitionIndex::HashOf(const QByteArray& content)
{
    // CRC-32: the same in every process (Qt's own hashes take a seed made per process), and a few
    // microseconds for the definitions of a screen; the index also keeps each file's size.
    return crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.constData()), size_t(content.size()));
}

DefinitionIndex::DefinitionIndex(const QString& directory, const QString& code)
    : directory_(QDir(directory).absolutePath()), code_(code)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || buildIdentity().isEmpty())
        return;
    const QByteArray key = (directory_ + QChar(0) + code_).toUtf8();
    path_ = QDir(folder).filePath(
        QStringLiteral("definicoes/%1.idx")
            .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(24))));
    QByteArray bytes;
    if (!ReadWholeFile(path_, &bytes))
        return;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    QString identity, indexedDirectory, indexedCode;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return;
    in >> identity >> indexedDirectory >> indexedCode >> count;
    if (in.status() != QDataStream::Ok || identity != buildIdentity() || indexedDirectory != directory_ ||
        indexedCode != code_ || count > kMostEntries)
        return;
    QList<IndexedDefinition> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        IndexedDefinition e;
        in >> e.name >> e.size >> e.hash >> e.code >> e.title;
        entries.append(std::move(e));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return;
    entries_ = std::move(entries);
}

const IndexedDefinition* DefinitionIndex::Find(const QString& name, const QByteArray& content) const
{
    for (const IndexedDefinition& e : entries_)
        if (e.name == name)
            return e.size == content.size() && e.hash == HashOf(content) ? &e : nullptr;
    return nullptr;
}

void DefinitionIndex::SetEntries(QList<IndexedDefinition> entries)
{
    const auto same = [](const IndexedDefinition& a, const IndexedDefinition& b) {
        return a.name == b.name && a.size == b.size && a.hash == b.hash && a.code == b.code && a.title == b.title;
    };
    changed_ = changed_ || !std::equal(entries.cbegin(), entries.cend(), entries_.cbegin(), entries_.cend(), same);
    entries_ = std::move(entries);
}

void DefinitionIndex::Save()
{
    if (!changed_ || path_.isEmpty())
        return;
    changed_ = false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kFormat << buildIdentity() << directory_ << code_ << quint32(entries_.size());
        for (const IndexedDefinition& e : entries_)
            out << e.name << e.size << e.hash << e.code << e.title;
    }
    // Written beside and renamed over the old one, so that a reader sees one index or the other
    // whole; not synced to the disk: an index lost in a crash is made again.
    const QFileInfo target(path_);
    if (!QDir().mkpath(target.absolutePath()))
        return;
    const QString temporary = path_ + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        file.remove();
        return;
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path_).constData()) != 0)
        QFile::remove(temporary);
}

} // namespace report
