// Report definitions: JSON files in the reports directory, found by report code.
// The format is described in reports/README.md.
#pragma once

#include "host/export.h"
#include "host/report/definitionlayout.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace report {

struct KVDHOST_EXPORT ReportDefinition {
    QString file;
    QString code;
    QString title;
    QString sql;
    QMap<QString, ParamKind> kinds; // by upper-case parameter name; text when absent
    ReportLayout layout;            // read with the definition, once

    // The parameters that the SQL and the header query declare, each name once, in the order of
    // first appearance, then those that only "parameters" names (shown in the layout's texts).
    QStringList DeclaredParameters() const;
    ParamKind KindOf(const QString& name) const;

    // Reads one definition, its layout included; throws vcl::Exception naming the file for a file
    // that cannot be read or is not a definition.
    static ReportDefinition Load(const QString& file);
    // The same for the content of the file.
    static ReportDefinition FromJson(const QByteArray& content, const QString& file);
};

// A definition as the choice of reports lists it; its file is read whole when the report runs.
struct KVDHOST_EXPORT ListedDefinition {
    QString file;
    QString code;
    QString title;
};

struct KVDHOST_EXPORT FoundDefinitions {
    QList<ListedDefinition> definitions; // the valid ones, ordered by file name
    QStringList errors;                  // one message per file that could not be read
};

// The definitions of the report code in the directory: files named CODE*.json, each read and
// checked unless the definition index (definitionindex.h) holds its content as valid.
KVDHOST_EXPORT FoundDefinitions FindDefinitions(const QString& directory, const QString& code);

// The reports directory of the application.
KVDHOST_EXPORT QString ReportsDirectory();
KVDHOST_EXPORT void SetReportsDirectory(const QString& directory);

} // namespace report
