// The index of the report definitions found valid, kept in the user's cache folder: for one
// reports directory and report code, each valid file's name, size, content hash, code and title.
// Opening a report screen lists a file whose content the index holds from the index, without
// reading the definition again; a file that is new, changed or was not valid is read and checked
// as always, so a broken definition is still reported when the screen opens. Running a report
// reads its file whole in any case. The index belongs to the build of the library that wrote it:
// another build (whose checks may differ) or another Qt starts a new one.
#pragma once

#include "host/export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace report {

struct KVDHOST_EXPORT IndexedDefinition {
    QString name; // the file's name in the directory
    qint64 size = 0;
    quint64 hash = 0; // DefinitionIndex::HashOf the file's content
    QString code;
    QString title;
};

class KVDHOST_EXPORT DefinitionIndex {
public:
    // The index of the directory's definitions of the code, as last saved (empty when there is
    // none, or none that this build can take).
    DefinitionIndex(const QString& directory, const QString& code);

    // The entry of the file with this content, or null.
    const IndexedDefinition* Find(const QString& name, const QByteArray& content) const;

    // The entries, replaced as a whole: those of the files of the directory as last listed.
    const QList<IndexedDefinition>& Entries() const { return entries_; }
    void SetEntries(QList<IndexedDefinition> entries);

    // Writes the index if its entries changed; an index that cannot be written is left out
    // quietly (the definitions are then read as without one).
    void Save();

    // Where the index of the directory and code is kept; empty when the user has no cache folder.
    QString FilePath() const { return path_; }

    static quint64 HashOf(const QByteArray& content);

private:
    QString directory_;
    QString code_;
    QString path_;
    QList<IndexedDefinition> entries_;
    bool changed_ = false;
};

// The whole content of a regular file, read with the system's own calls (a QFile asks for the
// file's status three times on the way); false when it cannot be opened or read.
bool ReadWholeFile(const QString& path, QByteArray* content);

} // namespace report
