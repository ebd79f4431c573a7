// Saved filter sets ("variantes"): named sets of a screen's filter values, kept per user in one
// file per screen under the application's settings directory. The store knows nothing of the
// screen: a set is a map of field name to text, so that whatever runs the screen's report (the
// screen, the command line) reads the same sets. The file format is described in
// docs/variantes.md.
#pragma once

#include "host/export.h"
#include "host/vcl/exceptions.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace comp {

// Field name -> text.
using FilterValues = QMap<QString, QString>;

// A file that is not a set file of this version (not JSON, another format, an older or newer
// version, a set without a name): its message says what and where; the file is left as it is.
class KVDHOST_EXPORT EFilterSetFile final : public vcl::Exception {
public:
    using vcl::Exception::Exception;
    ~EFilterSetFile() override;
};

class KVDHOST_EXPORT FilterSetStore final {
public:
    static constexpr int kVersion = 1;
    // The set that the screen writes after every report that ran.
    static QString LastValuesName() { return QStringLiteral("Últimos valores"); }

    // The store of a screen (by its code, "KVD04700"), in the user's settings directory of the
    // application, whichever program asks: ~/.config/kvd/ativofixo/variantes-<code>.json
    // ($XDG_CONFIG_HOME for ~/.config when it is set).
    explicit FilterSetStore(const QString& screenCode);
    // A store in a file of the caller's choice.
    FilterSetStore(const QString& screenCode, const QString& file);

    static QString DefaultFile(const QString& screenCode);
    const QString& File() const { return file_; }
    const QString& ScreenCode() const { return screenCode_; }

    // Reads the file anew on every call. A missing file holds no set. Throws EFilterSetFile for a
    // file that cannot be read as a set file.
    QStringList Names() const;
    std::optional<FilterValues> Read(const QString& name) const;

    // Each writes the whole file anew (atomically) and keeps the previous file as <file>.bak. A
    // file that cannot be read is never written over: it is moved aside to
    // <file>.<time>.danificado first, and the path it went to is returned (empty otherwise), so
    // that the caller tells the user. Throw vcl::Exception when the file cannot be written.
    // Saving under a name that exists replaces that set.
    QString Save(const QString& name, const FilterValues& values);
    // Throws vcl::Exception when there is no set `from` or a set `to` exists already.
    QString Rename(const QString& from, const QString& to);
    // Throws vcl::Exception when there is no such set.
    QString Remove(const QString& name);

private:
    struct Set {
        QString name;
        QDateTime saved;
        FilterValues values;
    };
    QList<Set> load() const;
    QString write(const QList<Set>& sets, bool setAsideFirst);
    // The sets for a change; a file that cannot be read counts as empty and is set aside on writing.
    QList<Set> loadForChange(bool& setAside) const;

    QString screenCode_;
    QString file_;
};

} // namespace comp
