// The index of the report definitions found valid, kept in the user's cache folder: for one
// reports directory and report code, each valid file's name, status, size, content hash, code and
// title. Opening a report screen lists a file that the index holds unchanged from the index,
// without reading the definition again; a file that is new, changed or was not valid is read and
// checked as always, so a broken definition is still reported when the screen opens. Running a
// report reads its file whole in any case. The index belongs to the build of the library that
// wrote it: another build (whose checks may differ) or another Qt starts a new one.
//
// A file is taken as unchanged when its status (size, times of the last write and of the last
// change, inode and device) is the one noted, and it had not changed for a while when the index
// was saved: a file written again within one tick of the file system's clock after it was read
// shows the same times with another content, so such a file is read and its content compared
// with the index's hash instead, until an index saved later shows it settled.
#pragma once

#include "host/export.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct stat;

namespace report {

// What the file system says of a file, as far as it tells whether the file was written.
struct KVDHOST_EXPORT FileStatus {
    qint64 modifiedNs = 0; // since the epoch
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStatus&) const = default;
};

struct KVDHOST_EXPORT IndexedDefinition {
    QString name; // the file's name in the directory
    qint64 size = 0;
    quint64 hash = 0; // DefinitionIndex::HashOf the file's content
    QString code;
    QString title;
    FileStatus status;
};

class KVDHOST_EXPORT DefinitionIndex {
public:
    // The index of the directory's definitions of the code, as last saved (empty when there is
    // none, or none that this build can take). A relative directory is taken from the working
    // directory.
    DefinitionIndex(const QString& directory, const QString& code);

    // The entry of the file, when it is unchanged by its status and size (see above), or null:
    // the file is then to be read.
    const IndexedDefinition* FindUnchanged(const QString& name, const FileStatus& status, qint64 size) const;
    // The entry of the file with this content, or null.
    const IndexedDefinition* Find(const QString& name, const QByteArray& content) const;

    // The entries, replaced as a whole: those of the files of the directory as last listed.
    const QList<IndexedDefinition>& Entries() const { return entries_; }
    void SetEntries(QList<IndexedDefinition> entries);

    // Writes the index if its entries changed or a file read by its content has settled since the
    // index was saved; an index that cannot be written is left out
    // quietly (the definitions are then read as without one).
    void Save();

    // The directory, absolute (a relative one taken from the working directory).
    const QString& Directory() const { return directory_; }

    // Where the index of the directory and code is kept; empty when the user has no cache folder.
    QString FilePath() const { return path_; }

    static quint64 HashOf(const QByteArray& content);

private:
    QString directory_;
    QString code_;
    QString path_;
    QList<IndexedDefinition> entries_;
    qint64 savedNs_ = 0; // when the index read was saved, by the system's clock
    bool changed_ = false;
};

// The whole content of a regular file, read with the system's own calls (a QFile asks for the
// file's status three times on the way); false when it cannot be opened or read.
bool ReadWholeFile(const QString& path, QByteArray* content);

// The status and size of a file as a stat() call gave them.
FileStatus StatusOf(const struct stat& status);

} // namespace report
