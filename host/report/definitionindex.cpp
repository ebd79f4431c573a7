// The index of valid report definitions in the user's cache folder.
#include "host/report/definitionindex.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace report {

namespace {

constexpr quint32 kMagic = 0x4b564449; // "KVDI"
constexpr quint32 kFormat = 2;
// How long after its last change a file counts as settled: well above the tick of any file
// system's clock (two seconds for the oldest ones).
constexpr qint64 kSettledNs = 3'000'000'000;
constexpr quint32 kMostEntries = 100000;

// The build that reads and checks the definitions, whose checks an index's entries passed: this
// library's build ID (the linker's hash of its content), and Qt's version, whose hash the index
// keeps. A library linked without a build ID is known by its file's place and status instead. An
// index of another build is not taken.
int findBuildId(dl_phdr_info* info, size_t, void* data)
{
    auto* identity = static_cast<QString*>(data);
    const auto self = reinterpret_cast<ElfW(Addr)>(&DefinitionIndex::HashOf);
    bool mine = false;
    for (int i = 0; i < info->dlpi_phnum && !mine; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        mine = segment.p_type == PT_LOAD && self >= info->dlpi_addr + segment.p_vaddr &&
               self < info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
    }
    if (!mine)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* const end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const char* name = at + sizeof(ElfW(Nhdr));
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            if (desc + note->n_descsz > end)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                *identity = QString::fromLatin1(QByteArray(desc, qsizetype(note->n_descsz)).toHex());
                return 1;
            }
            at = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}

const QString& buildIdentity()
{
    static const QString identity = [] {
        QString build;
        dl_iterate_phdr(findBuildId, &build);
        if (build.isEmpty()) {
            Dl_info self{};
            struct stat library {};
            if (!dladdr(reinterpret_cast<void*>(&DefinitionIndex::HashOf), &self) || !self.dli_fname ||
                ::stat(self.dli_fname, &library) != 0)
                return QString();
            const FileStatus status = StatusOf(library);
            build = QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(QFile::decodeName(self.dli_fname))
                        .arg(qint64(library.st_size))
                        .arg(status.modifiedNs)
                        .arg(status.changedNs)
                        .arg(status.inode);
        }
        return build + QLatin1Char('|') + QString::fromLatin1(qVersion());
    }();
    return identity;
}

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QDataStream& operator<<(QDataStream& out, const FileStatus& s)
{
    return out << s.modifiedNs << s.changedNs << s.inode << s.device;
}
QDataStream& operator>>(QDataStream& in, FileStatus& s)
{
    return in >> s.modifiedNs >> s.changedNs >> s.inode >> s.device;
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

FileStatus StatusOf(const struct stat& status)
{
    return {qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec, quint64(status.st_ino),
            quint64(status.st_dev)};
}

quint64 DefinitionIndex::HashOf(const QByteArray& content)
{
    // CRC-32: the same in every process (Qt's own hashes take a seed made per process), and a few
    // microseconds for the definitions of a screen; the index also keeps each file's size.
    return crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.constData()), size_t(content.size()));
}

DefinitionIndex::DefinitionIndex(const QString& directory, const QString& code)
    : directory_(QDir::isAbsolutePath(directory) ? QDir::cleanPath(directory) : QDir(directory).absolutePath()),
      code_(code)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || buildIdentity().isEmpty())
        return;
    // Named by a CRC of the directory and the code: two of them with the same name (a chance in
    // four thousand million) would only take each other's place, as each index says whose it is.
    const QByteArray key = (directory_ + QChar(0) + code_).toUtf8();
    path_ = folder + QStringLiteral("/definicoes/%1.idx").arg(HashOf(key), 8, 16, QLatin1Char('0'));
    QByteArray bytes;
    if (!ReadWholeFile(path_, &bytes))
        return;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, count = 0;
    QString identity, indexedDirectory, indexedCode;
    qint64 saved = 0;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return;
    in >> identity >> indexedDirectory >> indexedCode >> saved >> count;
    if (in.status() != QDataStream::Ok || identity != buildIdentity() || indexedDirectory != directory_ ||
        indexedCode != code_ || count > kMostEntries)
        return;
    QList<IndexedDefinition> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        IndexedDefinition e;
        in >> e.name >> e.size >> e.hash >> e.code >> e.title >> e.status;
        entries.append(std::move(e));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return;
    entries_ = std::move(entries);
    savedNs_ = saved;
}

const IndexedDefinition* DefinitionIndex::FindUnchanged(const QString& name, const FileStatus& status,
                                                        qint64 size) const
{
    if (status.inode == 0 && status.device == 0)
        return nullptr; // no status known
    for (const IndexedDefinition& e : entries_)
        if (e.name == name)
            return e.status == status && e.size == size && status.changedNs < savedNs_ - kSettledNs ? &e : nullptr;
    return nullptr;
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
        return a.name == b.name && a.size == b.size && a.hash == b.hash && a.code == b.code && a.title == b.title &&
               a.status == b.status;
    };
    changed_ = changed_ || !std::equal(entries.cbegin(), entries.cend(), entries_.cbegin(), entries_.cend(), same);
    // A file that had not settled when the index was saved and has now: saved again, the index
    // lets the next opening take it by its status.
    const qint64 now = nowNs();
    changed_ = changed_ || std::any_of(entries.cbegin(), entries.cend(), [&](const IndexedDefinition& e) {
                   return e.status.changedNs >= savedNs_ - kSettledNs && e.status.changedNs < now - kSettledNs;
               });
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
        savedNs_ = nowNs();
        out << kMagic << kFormat << buildIdentity() << directory_ << code_ << savedNs_ << quint32(entries_.size());
        for (const IndexedDefinition& e : entries_)
            out << e.name << e.size << e.hash << e.code << e.title << e.status;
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
