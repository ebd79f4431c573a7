// The statement of a report run: the definition's SQL expanded for the database engine, its
// parameters bound, and on Firebird the key lists written to the session's work table.
#include "host/report/statement.h"

#include "db/sql.h"
#include "host/data/errors.h"
#include "host/data/keylist.h"
#include "host/data/pgstream.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/regional.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <algorithm>
#include <utility>

namespace report {


namespace {

struct DialectSql {
    // The keys of a list parameter as a subquery; %1 is the parameter's placeholder, bound with
    // the keys as one JSON array text, or on Firebird with the number of the list in LISTACHAVE.
    QString listKeys;
    // The first day of the month of a date; %1 is the date expression.
    QString monthStart;
};

const DialectSql& dialectSql(db::Engine engine)
{
    static const DialectSql sqlite{QStringLiteral("SELECT value AS CDCHAVE FROM json_each(%1)"),
                                   QStringLiteral("date(%1, 'start of month')")};
    static const DialectSql postgres{
        QStringLiteral("SELECT value AS CDCHAVE FROM json_array_elements_text(CAST(%1 AS json))"),
        QStringLiteral("CAST(date_trunc('month', %1) AS DATE)")};
    // Firebird 3 has no JSON: the keys are written to the session's own rows of a global
    // temporary table first (ExecBound). The date is cast so that a bare parameter has a type.
    static const DialectSql firebird{
        QStringLiteral("SELECT CDCHAVE FROM LISTACHAVE WHERE NRLISTA = %1"),
        QStringLiteral("DATEADD(DAY, 1 - EXTRACT(DAY FROM CAST(%1 AS DATE)), CAST(%1 AS DATE))")};
    switch (engine) {
    case db::Engine::Sqlite:
        break;
    case db::Engine::PostgreSql:
        return postgres;
    case db::Engine::Firebird:
        return firebird;
    }
    return sqlite;
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Functions inside functions, at the most: the expansion recurses into each argument.
constexpr int kMaxMacroNesting = 16;

QString expand(const QString& sql, const ReportDefinition& definition, const DialectSql& dialect, int nesting = 0)
{
    if (nesting > kMaxMacroNesting)
        throw vcl::Exception(QStringLiteral("O SQL do relatório '%1' tem funções {...} umas dentro das outras em mais "
                                            "de %2 níveis.")
                                 .arg(definition.title)
                                 .arg(kMaxMacroNesting));
    QString out;
    out.reserve(sql.size() + 64);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype past = data::SkipInert(sql, i);
        if (past != i) {
            out += QStringView(sql).mid(i, past - i);
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString placeholder = sql.mid(i, j - i);
            if (definition.KindOf(placeholder.mid(1)) == ParamKind::List) {
                out += dialect.listKeys.arg(placeholder);
            } else {
                out += placeholder;
            }
            i = j;
            continue;
        }
        if (c == QLatin1Char('{')) {
            // {NAME(argument)}: the argument may hold parentheses, quotes and parameters.
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString macro = sql.mid(i + 1, j - i - 1).toUpper();
            if (macro.isEmpty() || j >= n || sql.at(j) != QLatin1Char('('))
                throw vcl::Exception(QStringLiteral("O SQL do relatório '%1' tem um \"{\" que não abre uma função.")
                                         .arg(definition.title));
            const qsizetype argStart = j + 1;
            int depth = 1;
            qsizetype k = argStart;
            while (k < n && depth > 0) {
                const qsizetype skip = data::SkipInert(sql, k);
                if (skip != k) {
                    k = skip;
                    continue;
                }
                if (sql.at(k) == QLatin1Char('('))
                    ++depth;
                else if (sql.at(k) == QLatin1Char(')'))
                    --depth;
                ++k;
            }
            if (depth != 0 || k >= n || sql.at(k) != QLatin1Char('}'))
                throw vcl::Exception(QStringLiteral("O SQL do relatório '%1' tem a função {%2(...)} sem fechar.")
                                         .arg(definition.title, macro));
            const QString argument = expand(sql.mid(argStart, k - 1 - argStart), definition, dialect, nesting + 1);
            if (macro == QLatin1String("MONTHSTART")) {
                out += dialect.monthStart.arg(argument);
            } else {
                throw vcl::Exception(QStringLiteral("O SQL do relatório '%1' usa a função desconhecida {%2}.")
                                         .arg(definition.title, macro));
            }
            i = k + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

QString ExpandSql(const QString& sql, const ReportDefinition& definition, db::Engine engine)
{
    return expand(sql, definition, dialectSql(engine));
}

QVariant BoundValue(ParamKind kind, const QString& text)
{
    switch (kind) {
    case ParamKind::Date: {
        if (text.trimmed().isEmpty())
            return QVariant(QMetaType::fromType<QDate>());
        const QDate date = vcl::StrToDate(text.trimmed());
        if (!date.isValid())
            throw data::EDatabaseError(QStringLiteral("O valor '%1' não é uma data.").arg(text));
        return date;
    }
    case ParamKind::List:
        // Every key travels as data inside one bound text, however many there are.
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(data::DecodeKeyList(text))).toJson(QJsonDocument::Compact));
    case ParamKind::Text:
        break;
    }
    return text;
}

BoundSql BindSql(const QString& sql, const ReportDefinition& definition, const data::TParams& params,
                 db::Engine engine)
{
    const data::ParsedSql parsed = data::ParseSql(ExpandSql(sql, definition, engine));
    BoundSql out;
    out.sql = parsed.sql;
    out.names = parsed.names;
    out.values.reserve(parsed.names.size());
    QHash<QString, int> listNumbers; // Firebird: a list's number in LISTACHAVE, by parameter
    for (const QString& name : parsed.names) {
        const ParamKind kind = definition.KindOf(name);
        const data::TParam* p = params.FindParam(name);
        const bool listInTable = engine == db::Engine::Firebird && kind == ParamKind::List;
        if (!p || p->IsNull()) {
            out.values.append(kind == ParamKind::Date ? QVariant(QMetaType::fromType<QDate>())
                              : listInTable           ? QVariant(QMetaType::fromType<int>())
                                                      : QVariant(QMetaType::fromType<QString>()));
            continue;
        }
        try {
            if (!listInTable) {
                out.values.append(BoundValue(kind, p->AsString()));
                continue;
            }
            auto number = listNumbers.constFind(name);
            if (number == listNumbers.cend()) {
                const QStringList keys = data::DecodeKeyList(p->AsString());
                for (const QString& key : keys)
                    if (key.size() > kListKeyLength)
                        throw vcl::Exception(QStringLiteral("o código '%1' passa de %2 caracteres.")
                                                 .arg(key.left(kListKeyLength) + QStringLiteral("..."))
                                                 .arg(kListKeyLength));
                out.keyLists.append(keys);
                number = listNumbers.insert(name, int(out.keyLists.size()));
            }
            out.values.append(*number);
        } catch (const vcl::Exception& e) {
            throw vcl::Exception(QStringLiteral("O parâmetro %1 do relatório '%2' recebeu um valor inválido: %3")
                                     .arg(name, definition.title, e.Message()));
        }
    }
    return out;
}

PreparedReport PrepareReport(const ReportDefinition& definition, const data::TParams& params, db::Engine engine)
{
    PreparedReport out;
    out.definition = definition;
    out.query = BindSql(definition.sql, definition, params, engine);
    if (!definition.layout.headerSql.trimmed().isEmpty())
        out.header = BindSql(definition.layout.headerSql, definition, params, engine);
    for (int i = 0; i < params.Count(); ++i)
        out.parameterTexts.insert(params.Items(i).Name().toUpper(), params.Items(i).AsString());
    return out;
}

namespace {

// The session's rows of LISTACHAVE replaced by the statement's key lists, 250 rows to a
// statement: Firebird 3 has no multi-row VALUES, so the rows are a UNION ALL of one-row SELECTs
// with every value cast (a bare parameter in a select list has no type), within its 255 streams
// to a statement and its 64 KB of parameters (a row's two take under 180 bytes). A procedure block
// would take the keys as one text, but its variables are written like the named placeholders
// that Qt turns into positional ones.
void fillKeyLists(const QSqlDatabase& database, const BoundSql& bound, const QString& action, const QString& title)
{
    QSqlQuery clear(database);
    if (!clear.exec(QStringLiteral("DELETE FROM LISTACHAVE")))
        throw data::EDatabaseError(QStringLiteral("limpar as listas de códigos para ") + action, title,
                                   clear.lastError());
    constexpr qsizetype kRowsPerStatement = 250;
    const auto insertSql = [](qsizetype rows) {
        QStringList selects;
        selects.reserve(rows);
        for (qsizetype r = 0; r < rows; ++r)
            selects.append(QStringLiteral("SELECT CAST(? AS INTEGER), CAST(? AS TYPE OF COLUMN LISTACHAVE.CDCHAVE) "
                                          "FROM RDB$DATABASE"));
        return QStringLiteral("INSERT INTO LISTACHAVE (NRLISTA, CDCHAVE) ") +
               selects.join(QStringLiteral(" UNION ALL "));
    };
    const QString stage = QStringLiteral("gravar as listas de códigos para ") + action;
    const auto prepare = [&](QSqlQuery& insert, qsizetype rows) {
        if (!insert.prepare(insertSql(rows)))
            throw data::EDatabaseError(stage, title, insert.lastError());
    };
    QSqlQuery full(database); // prepared once, for every statement of a whole 250 rows
    bool fullPrepared = false;
    for (qsizetype list = 0; list < bound.keyLists.size(); ++list) {
        const QStringList& keys = bound.keyLists.at(list);
        for (qsizetype start = 0; start < keys.size(); start += kRowsPerStatement) {
            const qsizetype rows = std::min(kRowsPerStatement, keys.size() - start);
            QSqlQuery partial(database);
            QSqlQuery& insert = rows == kRowsPerStatement ? full : partial;
            if (&insert == &partial)
                prepare(partial, rows);
            else if (!std::exchange(fullPrepared, true))
                prepare(full, rows);
            for (qsizetype r = 0; r < rows; ++r) {
                insert.bindValue(int(2 * r), int(list + 1));
                insert.bindValue(int(2 * r + 1), keys.at(start + r));
            }
            if (!insert.exec())
                throw data::EDatabaseError(stage, title, insert.lastError());
        }
    }
}

} // namespace

QSqlQuery ExecBound(const QSqlDatabase& database, const BoundSql& bound, const QString& action, const QString& title,
                    bool forwardOnly)
{
    if (!bound.keyLists.isEmpty())
        fillKeyLists(database, bound, action, title);
    // NUMERIC values as exact decimal texts where the driver can give them, so that money reaches
    // the report's cents without a double.
    constexpr QSql::NumericalPrecisionPolicy precision = QSql::HighPrecision;
    if (forwardOnly && db::engineOf(database) == db::Engine::PostgreSql) {
        // Rows as the server produces them, so that progress and Cancel act during the run.
        QSqlQuery q = data::ExecStreaming(database, bound.sql, bound.values, precision);
        if (!q.isActive())
            throw data::EDatabaseError(QStringLiteral("executar ") + action, title, q.lastError());
        return q;
    }
    QSqlQuery q(database);
    q.setForwardOnly(forwardOnly);
    q.setNumericalPrecisionPolicy(precision);
    if (!q.prepare(bound.sql))
        throw data::EDatabaseError(QStringLiteral("preparar ") + action, title, q.lastError());
    for (qsizetype i = 0; i < bound.values.size(); ++i)
        q.bindValue(int(i), bound.values.at(i));
    if (!q.exec())
        throw data::EDatabaseError(QStringLiteral("executar ") + action, title, q.lastError());
    return q;
}

} // namespace report
