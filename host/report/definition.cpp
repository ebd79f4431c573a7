// Reading report definitions.
#include "host/report/definition.h"

#include "host/data/params.h"
#include "host/report/definitionlayout.h"
#include "host/vcl/exceptions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace report {

namespace {
QString& reportsDirectory()
{
    static QString dir;
    return dir;
}

QString sqlText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    QStringList lines;
    for (const QJsonValue& line : value.toArray())
        lines.append(line.toString());
    return lines.join(QLatin1Char('\n'));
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
    for (const QString& text : {sql, headerSql})
        for (const QString& name : data::ParseSql(text).names)
            if (!out.contains(name, Qt::CaseInsensitive))
                out.append(name);
    // Parameters that only the layout's texts show are declared by their kind alone.
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        if (!out.contains(it.key(), Qt::CaseInsensitive))
            out.append(it.key());
    return out;
}

ParamKind ReportDefinition::KindOf(const QString& name) const
{
    return kinds.value(name.toUpper(), ParamKind::Text);
}

ReportDefinition ReportDefinition::Load(const QString& file)
{
    QFile f(file);
    const QString shown = QDir::toNativeSeparators(file);
    if (!f.open(QIODevice::ReadOnly))
        throw vcl::Exception(
            QStringLiteral("Não foi possível ler a definição de relatório '%1': %2").arg(shown, f.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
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
    def.sql = sqlText(o.value(QLatin1String("sql")));
    if (def.code.isEmpty() || def.title.isEmpty() || def.sql.trimmed().isEmpty())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está incompleta: faltam o código, o título ou o SQL.")
                .arg(shown));
    const QJsonValue layout = o.value(QLatin1String("layout"));
    if (!layout.isUndefined() && !layout.isObject())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está mal formada: o layout não é um objeto.").arg(shown));
    def.layout = layout.toObject();
    // The layout is read once here, so that a mistake in it shows when the screen opens.
    def.headerSql = ReportLayout::Parse(def.layout, file).headerSql;
    const QJsonValue paramsValue = o.value(QLatin1String("parameters"));
    if (!paramsValue.isUndefined() && !paramsValue.isObject())
        throw vcl::Exception(
            QStringLiteral("A definição de relatório '%1' está mal formada: os parâmetros não são um objeto.")
                .arg(shown));
    const QJsonObject params = paramsValue.toObject();
    for (auto it = params.begin(); it != params.end(); ++it) {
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
    const QStringList files =
        dir.entryList({code + QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        try {
            ReportDefinition def = ReportDefinition::Load(dir.filePath(name));
            if (def.code != code)
                throw vcl::Exception(QStringLiteral("A definição de relatório '%1' é do relatório '%2', não do '%3'.")
                                         .arg(QDir::toNativeSeparators(dir.filePath(name)), def.code, code));
            found.definitions.append(std::move(def));
        } catch (const vcl::Exception& e) {
            found.errors.append(e.Message());
        }
    }
    return found;
}

} // namespace report
