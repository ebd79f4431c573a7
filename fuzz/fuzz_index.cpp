// Fuzz target of the report definitions' index (report::DefinitionIndex): the input stands for the
// part of an index file after its header (the time it was saved, the number of entries and the
// entries), behind the header of the running build for one reports directory, so that the reader
// gets past the header and takes the entries. Whatever the entries say, the index is read or
// refused without a fault, and the directory's one definition is still listed, without an error.
#include "host/report/definition.h"
#include "host/report/definitionindex.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr size_t kMaxInput = 8192;
const QString kCode = QStringLiteral("KVD047");

struct Setup {
    std::unique_ptr<QTemporaryDir> dir;
    QString reports;
    QString indexFile;
    QByteArray header; // of the index the build writes, up to the time it was saved
};

[[noreturn]] void fail(const char* what)
{
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

const Setup& setup()
{
    static const Setup s = [] {
        Setup s;
        s.dir = std::make_unique<QTemporaryDir>();
        if (!s.dir->isValid())
            fail("no temporary folder");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(s.dir->filePath(QStringLiteral("cache"))));
        s.reports = s.dir->filePath(QStringLiteral("reports"));
        QDir().mkpath(s.reports);
        QFile file(QDir(s.reports).filePath(QStringLiteral("KVD047-01.json")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"code": "KVD047", "title": "Um", "sql": "SELECT 1"})") < 0)
            fail("no definition file");
        file.close();
        report::FindDefinitions(s.reports, kCode); // writes the index
        s.indexFile = report::DefinitionIndex(s.reports, kCode).FilePath();
        QFile index(s.indexFile);
        if (!index.open(QIODevice::ReadOnly))
            fail("no index written");
        const QByteArray bytes = index.readAll();
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        quint32 magic = 0, format = 0;
        QString identity, directory, code;
        in >> magic >> format >> identity >> directory >> code;
        if (in.status() != QDataStream::Ok)
            fail("the index's header cannot be read");
        s.header = bytes.left(qsizetype(in.device()->pos()));
        return s;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const Setup& s = setup();
    {
        QFile index(s.indexFile);
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("the index cannot be written");
        index.write(s.header);
        index.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const report::DefinitionIndex index(s.reports, kCode);
    if (index.Entries().size() > 100000)
        fail("more entries than an index may hold");
    index.Find(QStringLiteral("KVD047-01.json"), QByteArray("{}"));
    const report::FoundDefinitions found = report::FindDefinitions(s.reports, kCode);
    if (!found.errors.isEmpty() || found.definitions.size() != 1)
        fail("the definition is no longer listed as it stands");
    return 0;
}
