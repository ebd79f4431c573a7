// Reading report definitions.
#include "host/report/definition.h"

#include "host/data/params.h"
#include "host/report/definitionindex.h"
#include "host/report/definitionlayout.h"
#include "host/vcl/exceptions.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {
QString& reportsDirectory()
{
    static QString dir;
    return dir;
}

// The words of the SQL outside quoted texts, quoted identifiers and comments, as parts of it; a
// parameter (":NAME") is no word, and each ";" is a word of its own.
QList<QStringView> sqlWords(const QString& sql)
{
    QList<QStringView> words;
    const QStringView all(sql);
    const qsizetype n = sql.size();
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == u'$'; };
    for (qsizetype i = 0; i < n;) {
        const qsizetype past = data::SkipInert(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            const bool parameter = i > 0 && sql.at(i - 1) == QLatin1Char(':');
            if (!parameter)
                words.append(all.mid(i, j - i));
            i = j;
        } else {
            if (c == QLatin1Char(';'))
                words.append(all.mid(i, 1));
            ++i;
        }
    }
    return words;
}

// A word in upper case, as the messages show it.
QString upper(QStringView word)
{
    return word.toString().toUpper();
}

// A word as checked against keywords (given in upper case): a word of ASCII letters is compared as
// it is, any other in upper case, as some letters become ASCII ones in upper case.
class Word {
public:
    explicit Word(QStringView text)
        : text_(text), ascii_(std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
    {
        if (!ascii_)
            upper_ = upper(text);
    }
    bool Is(QLatin1String keyword) const
    {
        if (!ascii_)
            return upper_ == keyword;
        return text_.size() == keyword.size() && text_.compare(keyword, Qt::CaseInsensitive) == 0;
    }

private:
    QStringView text_;
    bool ascii_;
    QString upper_;
};

// A report reads: its SQL must be one query, which writes, locks and creates nothing. The
// sessions are read-only as well; this says so before a run, with the file's name.
void checkQuery(const QString& sql, const QString& shown, const QString& which)
{
    const QList<QStringView> words = sqlWords(sql);
    const auto refuse = [&](const QString& why) {
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' não pode ser usada: o SQL %2 %3.").arg(shown, which, why));
    };
    if (words.isEmpty())
        refuse(QStringLiteral("só tem comentários ou está vazio"));
    const Word first(words.first());
    if (!first.Is(QLatin1String("SELECT")) && !first.Is(QLatin1String("WITH")))
        refuse(QStringLiteral("começa com %1, e só uma consulta (SELECT ou WITH ... SELECT) é aceita")
                   .arg(upper(words.first())));
    static const QLatin1String writing[] = {
        QLatin1String("INSERT"), QLatin1String("UPDATE"), QLatin1String("DELETE"),   QLatin1String("MERGE"),
        QLatin1String("UPSERT"), QLatin1String("INTO"),   QLatin1String("LOCK"),     QLatin1String("CREATE"),
        QLatin1String("DROP"),   QLatin1String("ALTER"),  QLatin1String("TRUNCATE"), QLatin1String("GRANT"),
        QLatin1String("REVOKE"), QLatin1String("COMMIT"), QLatin1String("ROLLBACK"), QLatin1String("PRAGMA")};
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QStringView w = words.at(k);
        if (w == QLatin1String(";")) {
            if (k + 1 < words.size())
                refuse(QStringLiteral("tem mais de um comando"));
            continue;
        }
        const Word word(w);
        if (std::any_of(std::begin(writing), std::end(writing), [&](QLatin1String v) { return word.Is(v); }))
            refuse(QStringLiteral("usa %1, e uma consulta de relatório só lê").arg(upper(w)));
        // Row locks: FOR SHARE, FOR KEY SHARE (FOR UPDATE and FOR NO KEY UPDATE have their UPDATE).
        if (word.Is(QLatin1String("FOR")) && k + 1 < words.size()) {
            const Word next(words.at(k + 1));
            if (next.Is(QLatin1String("SHARE")) || next.Is(QLatin1String("KEY")))
                refuse(QStringLiteral("usa FOR %1, e uma consulta de relatório não trava registros")
                           .arg(upper(words.at(k + 1))));
        }
    }
}

} // namespace

QString ReportsDirectory()
{
    return reportsDirectory();
}
void SetReportsDirectory(const QString& directory)
{
    reportsDirectory() = directory;
}

QStringList ReportDefinition::DeclaredParameters() const
{
    QStringList out;
    QSet<QString> seen; // case-folded: each name once, however many it repeats
    const auto declare = [&](const QString& name) {
        if (!seen.contains(name.toCaseFolded())) {
            seen.insert(name.toCaseFolded());
            out.append(name);
        }
    };
    for (const QString& text : {sql, layout.headerSql})
        for (const QString& name : data::ParseSql(text).names)
            declare(name);
    // Parameters that only the layout's texts show are declared by their kind alone.
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        declare(it.key());
    return out;
}

ParamKind ReportDefinition::KindOf(const QString& name) const
{
    return kinds.value(name.toUpper(), ParamKind::Text);
}

namespace {
// The file's content; what stops it from being read is said naming the file.
QByteArray readDefinitionFile(const QString& file)
{
    QByteArray content;
    if (ReadWholeFile(file, &content))
        return content;
    QFile f(file); // for the reason, or to read it after all
    if (!f.open(QIODevice::ReadOnly))
        throw vcl::Exception(QStringLiteral("Não foi possível ler a definição de relatório '%1': %2")
                                 .arg(QDir::toNativeSeparators(file), f.errorString()));
    return f.readAll();
}
} // namespace

ReportDefinition ReportDefinition::Load(const QString& file)
{
    return FromJson(readDefinitionFile(file), file);
}

ReportDefinition ReportDefinition::FromJson(const QByteArray& content, const QString& file)
{
    const QString shown = QDir::toNativeSeparators(file);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw vcl::Exception(QStringLiteral("A definição de relatório '%1' está mal formada: %2")
                                 .arg(shown, parseError.error != QJsonParseError::NoError
                                                 ? parseError.errorString()
                                                 : QStringLiteral("não é um objeto")));
    const QJsonObject o = doc.object();
    ReportDefinition def;
    def.file = file;
    def.code = o.value(QLatin1String("code")).toString();
    def.title = o.value(QLatin1String("title")).toString();
    def.sql = ReadSqlText(o.value(QLatin1String("sql")), QStringLiteral("do relatório"), file);
    if (def.code.isEmpty() || def.title.isEmpty() || def.sql.trimmed().isEmpty())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está incompleta: faltam o código, o título ou o SQL.")
                .arg(shown));
    const QJsonValue layout = o.value(QLatin1String("layout"));
    if (!layout.isUndefined() && !layout.isObject())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está mal formada: o layout não é um objeto.").arg(shown));
    // The layout is read once, here, so that a mistake in it shows when the screen opens.
    def.layout = ReportLayout::Parse(layout.toObject(), file);
    const QJsonValue paramsValue = o.value(QLatin1String("parameters"));
    if (!paramsValue.isUndefined() && !paramsValue.isObject())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está mal formada: os parâmetros não são um objeto.")
                .arg(shown));
    checkQuery(def.sql, shown, QStringLiteral("do relatório"));
    if (!def.layout.headerSql.trimmed().isEmpty())
        checkQuery(def.layout.headerSql, shown, QStringLiteral("do cabeçalho"));
    const QJsonObject params = paramsValue.toObject();
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!it.value().isString())
            throw vcl::Exception(QStringLiteral("A definição de relatório '%1' dá ao parâmetro %2 um tipo que não é "
                                                "texto: use \"text\", \"date\" ou \"list\".")
                                     .arg(shown, it.key()));
        const QString kind = it.value().toString();
        ParamKind k;
        if (kind == QLatin1String("text"))
            k = ParamKind::Text;
        else if (kind == QLatin1String("date"))
            k = ParamKind::Date;
        else if (kind == QLatin1String("list"))
            k = ParamKind::List;
        else
            throw vcl::Exception(
                QStringLiteral("A definição de relatório '%1' dá ao parâmetro %2 o tipo desconhecido '%3'.")
                    .arg(shown, it.key(), kind));
        def.kinds.insert(it.key().toUpper(), k);
    }
    return def;
}

FoundDefinitions FindDefinitions(const QString& directory, const QString& code)
{
    FoundDefinitions found;
    const QDir dir(directory);
    DefinitionIndex index(directory, code);
    // The files that the name filter CODE*.json gives (letter case aside, as Qt's filters match),
    // by the names' own start and end: Qt makes a regular expression of a name filter, which costs
    // far more than comparing the directory's few names. A code with a wildcard of its own goes to
    // the filter.
    const QString suffix = QStringLiteral(".json");
    const bool wildcards = std::any_of(code.cbegin(), code.cend(), [](QChar c) {
        return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']');
    });
    QStringList files;
    QHash<QString, QPair<FileStatus, qint64>> statuses; // of the files listed, with their sizes
    if (wildcards) {
        files = dir.entryList({code + QStringLiteral("*") + suffix}, QDir::Files | QDir::Readable, QDir::Name);
    } else {
        // What QDir::entryList(QDir::Files | QDir::Readable, QDir::Name) gives, read with the
        // system's calls and with the status asked for the matching names only: no hidden name,
        // files and links to files, readable, in the order of QString::compare.
        if (DIR* listing = ::opendir(QFile::encodeName(index.Directory()).constData())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] == '.')
                    continue;
                const QString name = QFile::decodeName(entry->d_name);
                if (name.size() < code.size() + suffix.size() || !name.startsWith(code, Qt::CaseInsensitive) ||
                    !name.endsWith(suffix, Qt::CaseInsensitive))
                    continue;
                struct stat status {};
                if (::fstatat(::dirfd(listing), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode) &&
                    ::faccessat(::dirfd(listing), entry->d_name, R_OK, 0) == 0) {
                    files.append(name);
                    statuses.insert(name, {StatusOf(status), qint64(status.st_size)});
                }
            }
            ::closedir(listing);
        }
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    }
    QList<IndexedDefinition> valid;
    for (const QString& name : files) {
        const QString file = dir.filePath(name);
        try {
            const auto [status, size] = statuses.value(name);
            IndexedDefinition entry;
            if (const IndexedDefinition* unchanged = index.FindUnchanged(name, status, size)) {
                entry = *unchanged;
            } else {
                const QByteArray content = readDefinitionFile(file);
                if (const IndexedDefinition* indexed = index.Find(name, content)) {
                    entry = *indexed;
                } else {
                    const ReportDefinition def = ReportDefinition::FromJson(content, file);
                    if (def.code != code)
                        throw vcl::Exception(
                            QStringLiteral("A definição de relatório '%1' é do relatório '%2', não do '%3'.")
                                .arg(QDir::toNativeSeparators(file), def.code, code));
                    entry = {name, content.size(), DefinitionIndex::HashOf(content), def.code, def.title, {}};
                }
                // The status as listed, before the file was read: should it have been written
                // in between, the next opening reads it again.
                entry.status = status;
            }
            found.definitions.append({file, entry.code, entry.title});
            valid.append(std::move(entry));
        } catch (const vcl::Exception& e) {
            found.errors.append(e.Message());
        }
    }
    index.SetEntries(std::move(valid));
    index.Save();
    return found;
}

} // namespace report
