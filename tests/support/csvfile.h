// Reading back the report's CSV files: fields separated by ";", quoted with doubled quotes inside,
// rows ended by CR LF, UTF-8 after an optional byte-order mark; and the table after the preamble.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace testenv {

// Every row of the file; *bom, when asked, says whether the file starts with a byte-order mark.
inline QList<QStringList> readCsv(const QString& file, bool* bom = nullptr)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    const bool marked = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        *bom = marked;
    if (marked)
        data.remove(0, 3);
    QList<QStringList> rows;
    QStringList row;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (quoted) {
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.append(QString::fromUtf8(field));
            field.clear();
        } else if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            row.append(QString::fromUtf8(field));
            field.clear();
            rows.append(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// The rows after the file's preamble (what the page header states) and the empty row that ends it;
// the preamble's rows, joined by ";", into *preamble when asked.
inline QList<QStringList> tableOf(const QList<QStringList>& rows, QStringList* preamble = nullptr)
{
    const qsizetype blank = rows.indexOf(QStringList{QString()});
    if (preamble && blank > 0)
        for (const QStringList& row : rows.mid(0, blank))
            preamble->append(row.join(QLatin1Char(';')));
    return blank < 0 ? rows : rows.mid(blank + 1);
}

} // namespace testenv
