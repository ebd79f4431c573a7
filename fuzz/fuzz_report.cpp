// Fuzz target of the report definition reader and its SQL expansion: a file with the input is read
// as a definition (report::ReportDefinition::Load, the layout's report::ReportLayout::Parse
// included), and its queries are expanded and bound for each dialect (report::ExpandSql,
// report::BindSql). Each step either succeeds or throws vcl::Exception; anything else escapes and
// is a fault.
#include "host/data/params.h"
#include "host/report/definition.h"
#include "host/report/definitionlayout.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/regional.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Inputs above this size are left out, so that each run stays short; the real definitions are
// well inside it. Nesting is not filtered: the readers bound it themselves.
constexpr size_t kMaxInput = 16384;

QString definitionFile;

// A value of each kind, in the form the screen hands to the report.
QString sampleValue(report::ParamKind kind)
{
    switch (kind) {
    case report::ParamKind::Date:
        return QStringLiteral("31/12/2024");
    case report::ParamKind::List:
        return QStringLiteral("\"01\",\"A\"\"B\"");
    case report::ParamKind::Text:
        break;
    }
    return QStringLiteral("1");
}

void expandAndBind(const report::ReportDefinition& definition, const QString& sql, const data::TParams& params,
                   db::Engine dialect)
{
    try {
        report::ExpandSql(sql, definition, dialect);
    } catch (const vcl::Exception&) {
    }
    try {
        report::BindSql(sql, definition, params, dialect);
    } catch (const vcl::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    static QTemporaryDir directory;
    if (!directory.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        std::abort();
    }
    definitionFile = directory.filePath(QStringLiteral("KVD047-99-fuzz.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return -1; // not added to the corpus
    {
        QFile file(definitionFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "cannot write %s\n", definitionFile.toUtf8().constData());
            std::abort();
        }
    }

    report::ReportDefinition definition;
    try {
        definition = report::ReportDefinition::Load(definitionFile);
    } catch (const vcl::Exception&) {
        return 0;
    }
    // Every parameter with a value of its kind, and the first one also left without a value.
    data::TParams params;
    data::TParams withNull;
    const QStringList names = definition.DeclaredParameters();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString value = sampleValue(definition.KindOf(names.at(i)));
        params.Add(names.at(i)).SetAsString(value);
        if (i > 0)
            withNull.Add(names.at(i)).SetAsString(value);
    }
    for (const db::Engine dialect :
         {db::Engine::Sqlite, db::Engine::PostgreSql, db::Engine::Firebird}) {
        expandAndBind(definition, definition.sql, params, dialect);
        expandAndBind(definition, definition.layout.headerSql, params, dialect);
        try {
            report::BindSql(definition.sql, definition, withNull, dialect);
        } catch (const vcl::Exception&) {
        }
    }
    return 0;
}
