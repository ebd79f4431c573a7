// The set file: reading, checking, and writing it without ever losing what it held.
#include "host/comp/filtersets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

namespace comp {

namespace {

// Keeps the named filter sets of one screen in a JSON file and reads that file anew for each
// operation. load() either returns the complete list or throws EFilterSetFile at the first thing
// it cannot accept. Save, Rename and Remove change the loaded list in memory and pass it whole to
// write(), which secures the old file before replacing it. Save alone goes on when the file is
// unreadable, by moving it aside; the path it was moved to is then the return value, which is
// otherwise empty.
const QString kFormat = QStringLiteral("kvd-variantes");

QString shown(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

// Being noreturn, it ends the caller: the code after each check in load() can rely on that check
// having passed.
[[noreturn]] void unreadable(const QString& file, const QString& why)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a path is not
    // replaced by the reason.
    throw EFilterSetFile(QStringLiteral("O arquivo de variantes %1 não pode ser lido: %2.").arg(shown(file), why));
}

} // namespace

EFilterSetFile::~EFilterSetFile() = default;

FilterSetStore::FilterSetStore(const QString& screenCode) : FilterSetStore(screenCode, DefaultFile(screenCode)) {}

FilterSetStore::FilterSetStore(const QString& screenCode, const QString& file) : screenCode_(screenCode), file_(file) {}

QString FilterSetStore::DefaultFile(const QString& screenCode)
{
    // The application's folder by its own name, not by the running program's: the application and
    // the command-line report run read the same sets.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Each screen has a file of its own: code "X" gives kvd/ativofixo/variantes-X.json under the
    // user's configuration folder.
    return QDir(dir).filePath(QStringLiteral("kvd/ativofixo/variantes-%1.json").arg(screenCode));
}

// A file that does not exist is an empty list and no error, which is how the first Save can start
// one.
QList<FilterSetStore::Set> FilterSetStore::load() const
{
    QFile f(file_);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        unreadable(file_, f.errorString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        unreadable(
            file_,
            QStringLiteral("o conteúdo está danificado (%1, posição %2)").arg(error.errorString()).arg(error.offset));
    // object() of a document that holds something else is an empty object, so it may be taken
    // before the test below.
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("formato")).toString() != kFormat)
        unreadable(file_, QStringLiteral("não é um arquivo de variantes"));
    const QJsonValue version = root.value(QStringLiteral("versao"));
    // toInt() gives 0 for a number that is not whole, so 1.5 is compared with 0 and refused; a
    // missing version is no number at all.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()))
        unreadable(file_, QStringLiteral("a versão do arquivo não está indicada"));
    if (version.toInt() < kVersion)
        unreadable(file_, QStringLiteral("é de uma versão antiga (%1) deste formato").arg(version.toInt()));
    if (version.toInt() > kVersion)
        unreadable(file_, QStringLiteral("é de uma versão mais nova (%1) deste formato; esta aplicação lê a versão %2")
                              .arg(version.toInt())
                              .arg(kVersion));
    // The screen code is stored inside the file as well, so a file copied or renamed from another
    // screen is refused.
    if (root.value(QStringLiteral("tela")).toString() != screenCode_)
        unreadable(file_,
                   QStringLiteral("pertence a outra tela (%1)").arg(root.value(QStringLiteral("tela")).toString()));
    const QJsonValue list = root.value(QStringLiteral("variantes"));
    if (!list.isArray())
        unreadable(file_, QStringLiteral("falta a lista de variantes"));
    QList<Set> sets;
    QStringList names;
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        const QString name = o.value(QStringLiteral("nome")).toString();
        const QJsonValue fields = o.value(QStringLiteral("campos"));
        // The number reported is the entry's position counted from 1: with two sets already read,
        // a broken third one is named as 3.
        if (!entry.isObject() || name.trimmed().isEmpty() || !fields.isObject())
            unreadable(file_, QStringLiteral("a variante %1 está incompleta").arg(sets.size() + 1));
        // Names are compared exactly, case and outer spaces included. They must be unique because
        // Read, Save and Rename act on the first match.
        if (names.contains(name))
            unreadable(file_, QStringLiteral("a variante \"%1\" aparece duas vezes").arg(name));
        // A missing or malformed time does not spoil the set: it is kept with an invalid date.
        Set set{name, QDateTime::fromString(o.value(QStringLiteral("salva")).toString(), Qt::ISODate), {}};
        const QJsonObject values = fields.toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            // A number, true or null is refused and not converted, so what is read is exactly the
            // text that was saved.
            if (!it.value().isString())
                unreadable(file_, QStringLiteral("o campo %1 da variante \"%2\" não é um texto").arg(it.key(), name));
            set.values.insert(it.key(), it.value().toString());
        }
        names.append(name);
        sets.append(set);
    }
    return sets;
}

// Turns an unreadable file into an empty list plus a flag that write() must receive. Without the
// flag, the new list would take the place of contents nobody could load. Only EFilterSetFile is
// caught; other exceptions pass through.
QList<FilterSetStore::Set> FilterSetStore::loadForChange(bool& setAside) const
{
    setAside = false;
    try {
        return load();
    } catch (const EFilterSetFile&) {
        setAside = true;
        return {};
    }
}

// Secures the old file first and writes second, so a failure in the first part throws while the
// old contents are still in place.
QString FilterSetStore::write(const QList<Set>& sets, bool setAsideFirst)
{
    // QSaveFile does not create folders, so the first save of a user needs this; an existing
    // folder is left as it is.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QString movedTo;
    if (setAsideFirst) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        movedTo = QStringLiteral("%1.%2.danificado").arg(file_, stamp);
        // A second file set aside within the same second gets "-2" after the stamp, the next "-3".
        // A free name is needed because QFile::rename does not overwrite.
        for (int n = 2; QFileInfo::exists(movedTo); ++n)
            movedTo = QStringLiteral("%1.%2-%3.danificado").arg(file_, stamp).arg(n);
        if (!QFile::rename(file_, movedTo))
            throw vcl::Exception(
                QStringLiteral("O arquivo de variantes %1 não pode ser lido e não foi possível guardá-lo como %2; "
                               "nada foi gravado.")
                    .arg(shown(file_), shown(movedTo)));
    } else if (QFileInfo::exists(file_)) {
        // The copy replaces the previous one in one step, so that there is always one.
        const QString backup = file_ + QStringLiteral(".bak");
        // The error_code form reports a failure here instead of throwing, so that it becomes a
        // message like the others. The copy holds the state before this write only, not a longer
        // history.
        std::error_code error;
        std::filesystem::copy_file(QFile::encodeName(file_).toStdString(), QFile::encodeName(backup).toStdString(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            throw vcl::Exception(QStringLiteral("Não foi possível guardar a cópia %1 do arquivo de variantes (%2); "
                                                "nada foi gravado.")
                                     .arg(shown(backup), QString::fromStdString(error.message())));
    }

    QJsonArray list;
    // Mirrors what load() expects, field by field. An invalid time is written as an empty text and
    // comes back invalid.
    for (const Set& set : sets) {
        QJsonObject fields;
        for (auto it = set.values.begin(); it != set.values.end(); ++it)
            fields.insert(it.key(), it.value());
        list.append(QJsonObject{{QStringLiteral("nome"), set.name},
                                {QStringLiteral("salva"), set.saved.toString(Qt::ISODate)},
                                {QStringLiteral("campos"), fields}});
    }
    const QJsonObject root{{QStringLiteral("formato"), kFormat},
                           {QStringLiteral("versao"), kVersion},
                           {QStringLiteral("tela"), screenCode_},
                           {QStringLiteral("variantes"), list}};
    // QSaveFile writes to a temporary file, and commit() puts it in place of the real one. If
    // opening, writing or committing fails, the target is not replaced; after a set-aside, the old
    // contents are then found under the new name.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 ||
        !out.commit())
        throw vcl::Exception(QStringLiteral("Não foi possível gravar o arquivo de variantes %1: %2.")
                                 .arg(shown(file_), out.errorString()));
    return movedTo;
}

// Names come in the order of the file, unsorted; an unreadable file throws here too and does not
// look like an empty list.
QStringList FilterSetStore::Names() const
{
    QStringList names;
    for (const Set& set : load())
        names.append(set.name);
    return names;
}

// No value means that there is no such set, which differs from a set that exists without any
// fields.
std::optional<FilterValues> FilterSetStore::Read(const QString& name) const
{
    for (const Set& set : load())
        if (set.name == name)
            return set.values;
    return std::nullopt;
}

QString FilterSetStore::Save(const QString& name, const FilterValues& values)
{
    // Trimming serves this test only: the name is stored as given, with its outer spaces.
    if (name.trimmed().isEmpty())
        throw vcl::Exception(QStringLiteral("Informe o nome da variante."));
    bool setAside = false;
    QList<Set> sets = loadForChange(setAside);
    const Set set{name, QDateTime::currentDateTime(), values};
    auto it = std::find_if(sets.begin(), sets.end(), [&](const Set& s) { return s.name == name; });
    // An existing set is overwritten where it stands, so it keeps its place in the list while its
    // values and time are renewed.
    if (it != sets.end())
        *it = set;
    else
        sets.append(set);
    return write(sets, setAside);
}

QString FilterSetStore::Rename(const QString& from, const QString& to)
{
    if (to.trimmed().isEmpty())
        throw vcl::Exception(QStringLiteral("Informe o nome da variante."));
    QList<Set> sets = load(); // a file that cannot be read has nothing to rename
    auto it = std::find_if(sets.begin(), sets.end(), [&](const Set& s) { return s.name == from; });
    if (it == sets.end())
        throw vcl::Exception(QStringLiteral("Não há variante com o nome \"%1\".").arg(from));
    // Renaming a set to its own name is let through; otherwise it would collide with itself.
    if (from != to && std::any_of(sets.begin(), sets.end(), [&](const Set& s) { return s.name == to; }))
        throw vcl::Exception(QStringLiteral("Já existe uma variante com o nome \"%1\".").arg(to));
    // Only the name changes: place, values and saved time stay.
    it->name = to;
    return write(sets, false);
}

QString FilterSetStore::Remove(const QString& name)
{
    QList<Set> sets = load();
    const qsizetype before = sets.size();
    // load() has refused duplicates, so at most one set goes, and an unchanged size means the name
    // was not found. Removing the last set leaves a file with an empty list.
    sets.removeIf([&](const Set& s) { return s.name == name; });
    if (sets.size() == before)
        throw vcl::Exception(QStringLiteral("Não há variante com o nome \"%1\".").arg(name));
    return write(sets, false);
}

} // namespace comp
