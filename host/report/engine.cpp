// The report engine: SQL expansion and binding, the run into a body, the worker thread.
#include "host/report/engine.h"

#include "db/money.h"
#include "db/sql.h"
#include "host/comp/picklist.h"
#include "host/data/connection.h"
#include "host/data/errors.h"
#include "host/data/pgstream.h"
#include "host/report/decimal.h"
#include "host/report/designer.h"
#include "host/report/render.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace report {

// ---------------------------------------------------------------------------------------------
// SQL for one engine

namespace {

struct DialectSql {
    // The keys of a list parameter as a subquery; %1 is the parameter's placeholder, bound with
    // the keys as one JSON array text, or on Firebird with the number of the list in LISTACHAVE.
    QString listKeys;
    // The first day of the month of a date; %1 is the date expression.
    QString monthStart;
};

const DialectSql& dialectSql(SqlDialect dialect)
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
    switch (dialect) {
    case SqlDialect::Sqlite:
        break;
    case SqlDialect::PostgreSql:
        return postgres;
    case SqlDialect::Firebird:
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

SqlDialect DialectOf(const QString& driverName)
{
    if (driverName == QLatin1String("QSQLITE"))
        return SqlDialect::Sqlite;
    if (driverName == QLatin1String("QPSQL"))
        return SqlDialect::PostgreSql;
    if (driverName == QLatin1String("QIBASE"))
        return SqlDialect::Firebird;
    throw vcl::Exception(QStringLiteral("Os relatórios não conhecem o banco de dados do driver %1.").arg(driverName));
}

QString ExpandSql(const QString& sql, const ReportDefinition& definition, SqlDialect dialect)
{
    return expand(sql, definition, dialectSql(dialect));
}

BoundSql BindSql(const QString& sql, const ReportDefinition& definition, const data::TParams& params,
                 SqlDialect dialect)
{
    const data::ParsedSql parsed = data::ParseSql(ExpandSql(sql, definition, dialect));
    BoundSql out;
    out.sql = parsed.sql;
    out.names = parsed.names;
    out.values.reserve(parsed.names.size());
    QHash<QString, int> listNumbers; // Firebird: a list's number in LISTACHAVE, by parameter
    for (const QString& name : parsed.names) {
        const ParamKind kind = definition.KindOf(name);
        const data::TParam* p = params.FindParam(name);
        const bool listInTable = dialect == SqlDialect::Firebird && kind == ParamKind::List;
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
                const QStringList keys = comp::DecodeKeyList(p->AsString());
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

PreparedReport PrepareReport(const ReportDefinition& definition, const data::TParams& params, SqlDialect dialect)
{
    PreparedReport out;
    out.definition = definition;
    out.layout = ReportLayout::Parse(definition.layout, definition.file);
    out.query = BindSql(definition.sql, definition, params, dialect);
    if (!out.layout.headerSql.trimmed().isEmpty())
        out.header = BindSql(out.layout.headerSql, definition, params, dialect);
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
    if (forwardOnly && database.driverName() == QLatin1String("QPSQL")) {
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

// ---------------------------------------------------------------------------------------------
// The run into a body

namespace {

bool cancelled(const RunControl& control)
{
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

// "yyyy-MM-dd" at the start of the text, read without the general date parser (a report reads one
// per line); an invalid date for anything else.
QDate isoDate(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < lengths[p]; ++i) {
            const char16_t c = text[starts[p] + i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    if (text.size() > 10 && text[10] != u' ' && text[10] != u'T')
        return QDate();
    return QDate(parts[0], parts[1], parts[2]);
}

// A value as text inside a caption or a header line.
QString captionText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return vcl::DateToStr(value.toDate());
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return vcl::DateToStr(value.toDateTime().date());
    return value.toString();
}

// The distinct values of one group level, each given an id when it first appears. Ranks put the
// ids in the order of their values: nulls first, then numbers as numbers, then texts.
class LevelKeys final {
public:
    int IdOf(const QVariant& v)
    {
        if (v.isNull() || !v.isValid()) {
            if (nullId_ < 0)
                nullId_ = add(Key{});
            return nullId_;
        }
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: {
            const double d = v.toDouble();
            const auto it = numbers_.find(d);
            if (it != numbers_.end())
                return it->second;
            const int id = add(Key{Key::Number, d, QString()});
            numbers_.emplace(d, id);
            return id;
        }
        default:
            break;
        }
        const QString text = v.toString();
        const auto it = texts_.constFind(text);
        if (it != texts_.constEnd())
            return it.value();
        const int id = add(Key{Key::Text, 0, text});
        texts_.insert(text, id);
        return id;
    }

    int Count() const { return int(keys_.size()); }

    std::vector<int> Ranks() const
    {
        std::vector<int> order(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) {
            const Key& x = keys_[std::size_t(a)];
            const Key& y = keys_[std::size_t(b)];
            if (x.kind != y.kind)
                return x.kind < y.kind;
            if (x.kind == Key::Number)
                return x.number < y.number;
            return x.text.compare(y.text) < 0;
        });
        std::vector<int> rank(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[std::size_t(order[i])] = int(i);
        return rank;
    }

private:
    struct Key {
        enum Kind : char { Null, Number, Text };
        Kind kind = Null;
        double number = 0;
        QString text;
    };
    int add(Key key)
    {
        keys_.push_back(std::move(key));
        return int(keys_.size()) - 1;
    }
    std::vector<Key> keys_;
    QHash<QString, int> texts_;
    std::unordered_map<double, int> numbers_;
    int nullId_ = -1;
};

// Sums of the total columns over the lines of one group (or of the whole report).
struct Sums {
    std::vector<qint64> sum;
    std::vector<qint64> filled; // lines with a value
    qint64 lines = 0;

    explicit Sums(std::size_t columns) : sum(columns, 0), filled(columns, 0) {}
    void clear()
    {
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(filled.begin(), filled.end(), 0);
        lines = 0;
    }
};

// Names that the engine fills itself in the layout's texts: the number of detail lines of a group
// (in its footer) or of the report (in the grand total), and how far depreciation was calculated
// within the period (in the header and footer texts).
const QString kLinesName = QStringLiteral("QTLINHAS");
const QString kCalculatedName = QStringLiteral("DEPRECIACAO_ATE");
constexpr qsizetype kKeysShown = 5; // keys of a list named in the filters before "e mais N"

QString countText(qint64 n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// A filter as the page header states it: "Todos", or the first keys picked and how many more.
QString filterText(const FilterItem& f, const QMap<QString, QString>& parameters,
                   const std::function<QString(const QString&)>& lookup)
{
    if (f.list.isEmpty())
        return f.label + QStringLiteral(": ") + f.text.Fill(lookup);
    if (parameters.value(f.all) == QLatin1String("T"))
        return f.label + QStringLiteral(": Todos");
    const QStringList keys = comp::DecodeKeyList(parameters.value(f.list));
    if (keys.isEmpty())
        return f.label + QStringLiteral(": nenhum");
    QString text = f.label + QStringLiteral(": ") + keys.mid(0, kKeysShown).join(QStringLiteral(", "));
    if (keys.size() > kKeysShown)
        text += QStringLiteral(" e mais %1").arg(countText(keys.size() - kKeysShown));
    return text;
}

// A date of the header query: a date, or SQLite's ISO text.
QDate headerDate(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QDate();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    return isoDate(v.toString());
}

class BodyBuilder final {
public:
    BodyBuilder(const PreparedReport& report, const QSqlRecord& record, const QMap<QString, QVariant>& headerValues,
                ReportBody& body)
        : report_(report), body_(body)
    {
        const ReportLayout& layout = report.layout;
        const QString& title = report.definition.title;
        const auto parameterOr = [&](const QString& name, const auto& otherwise) -> QString {
            const auto p = report.parameterTexts.constFind(name);
            return p != report.parameterTexts.constEnd() ? p.value() : otherwise(name);
        };
        // How far depreciation was calculated, against the period's end.
        QMap<QString, QString> computed;
        if (!layout.calculatedThrough.field.isEmpty()) {
            const CalculatedThrough& ct = layout.calculatedThrough;
            const auto h = headerValues.constFind(ct.field);
            if (h == headerValues.constEnd())
                throw vcl::Exception(QStringLiteral("O relatório '%1' lê a data de cálculo da depreciação em %2, que a "
                                                    "consulta do cabeçalho não devolve.")
                                         .arg(title, ct.field));
            const QDate through = headerDate(h.value());
            const QString endText = report.parameterTexts.value(ct.periodEnd);
            const QDate end = vcl::StrToDate(endText.trimmed());
            if (!end.isValid())
                throw vcl::Exception(QStringLiteral("O relatório '%1' não recebeu uma data em %2 (fim do período).")
                                         .arg(title, ct.periodEnd));
            if (!through.isValid()) {
                body.warnings.append(QStringLiteral("Depreciação não calculada para a empresa: o período vai até %1")
                                         .arg(vcl::DateToStr(end)));
                computed.insert(kCalculatedName, QStringLiteral("(não calculada)"));
            } else if (through < end) {
                body.warnings.append(QStringLiteral("Depreciação calculada até %1: o período vai até %2")
                                         .arg(vcl::DateToStr(through), vcl::DateToStr(end)));
                computed.insert(kCalculatedName, vcl::DateToStr(through));
            } else {
                computed.insert(kCalculatedName, vcl::DateToStr(end));
            }
        }
        const auto headerLookup = [&](const QString& name) {
            return parameterOr(name, [&](const QString& n) {
                const auto c = computed.constFind(n);
                if (c != computed.constEnd())
                    return c.value();
                const auto h = headerValues.constFind(n);
                if (h == headerValues.constEnd())
                    throw vcl::Exception(
                        QStringLiteral("O relatório '%1' usa %%2% num título, mas %2 não é parâmetro do "
                                       "relatório nem coluna da consulta do cabeçalho.")
                            .arg(title, n));
                return captionText(h.value());
            });
        };

        // The columns shown in this run, with where their values are in the record.
        if (layout.columns.empty()) {
            for (int i = 0; i < record.count(); ++i) {
                ReportColumn c;
                c.field = record.fieldName(i);
                c.label = c.field;
                body.columns.push_back(c);
                Source source;
                source.field = i;
                sources_.push_back(std::move(source));
            }
        } else {
            for (const LayoutColumn& lc : layout.columns) {
                if (!lc.when.Holds(report.parameterTexts))
                    continue;
                ReportColumn c;
                c.field = lc.value.IsEmpty() ? lc.field : lc.value.Text();
                c.label = lc.label.IsEmpty() ? c.field : lc.label.Fill(headerLookup);
                c.format = lc.format;
                c.alignment = lc.alignment;
                c.width = lc.width;
                c.total = lc.total;
                c.wrap = lc.wrap;
                body.columns.push_back(c);
                Source source;
                if (!lc.value.IsEmpty()) {
                    source.expression = &lc.value;
                    for (const QString& f : lc.value.Fields())
                        source.operands.push_back(fieldOf(record, f, title));
                } else if (!lc.field.isEmpty()) {
                    source.field = fieldOf(record, lc.field, title);
                }
                sources_.push_back(std::move(source));
            }
        }
        for (const HeaderLine& hl : layout.headerLines)
            if (hl.when.Holds(report.parameterTexts))
                body.headerLines.append(hl.text.Fill(headerLookup));
        for (const FilterItem& fi : layout.filters)
            if (fi.when.Holds(report.parameterTexts))
                body.filters.append(filterText(fi, report.parameterTexts, headerLookup));
        body.companyName = layout.company.Fill(headerLookup);
        body.periodText = layout.period.Fill(headerLookup);
        QStringList footer;
        for (const HeaderLine& fl : layout.footer)
            if (fl.when.Holds(report.parameterTexts))
                footer.append(fl.text.Fill(headerLookup));
        body.footerText = footer.join(QLatin1Char(' '));

        // The keys of the groups, then what their captions name.
        for (const LayoutGroup& g : layout.groups) {
            addKey(record, g.field, title);
            groupField_.push_back(fieldOf(record, g.field, title));
        }
        for (const LayoutGroup& g : layout.groups) {
            for (const QString& name : g.header.Names())
                if (!report.parameterTexts.contains(name))
                    addKey(record, name, title);
            for (const QString& name : g.footer.Names())
                if (!report.parameterTexts.contains(name) && name != kLinesName)
                    addKey(record, name, title);
        }
        for (const TextTemplate* t : {&layout.grandTotal})
            for (const QString& name : t->Names())
                if (!report.parameterTexts.contains(name) && name != kLinesName)
                    throw vcl::Exception(
                        QStringLiteral("O total geral do relatório '%1' usa %2, que não é parâmetro do relatório.")
                            .arg(title, name));
        grand_ = Sums(body.columns.size());
        for (const Source& source : sources_) {
            if (source.field >= 0)
                used_.push_back(source.field);
            used_.insert(used_.end(), source.operands.begin(), source.operands.end());
        }
        used_.insert(used_.end(), groupField_.begin(), groupField_.end());
        used_.insert(used_.end(), keyIndex_.begin(), keyIndex_.end());
        std::sort(used_.begin(), used_.end());
        used_.erase(std::unique(used_.begin(), used_.end()), used_.end());
        record_.resize(std::size_t(record.count()));
        levels_.resize(layout.groups.size());
        seenPaths_.resize(layout.groups.size());
        compactPaths_ = layout.groups.size() <= 3;
    }

    void add(const QSqlQuery& q)
    {
        // Each column used is read once, however many shown values it goes into.
        for (const int i : used_)
            record_[std::size_t(i)] = q.value(i);
        std::vector<QVariant> values;
        values.reserve(sources_.size());
        for (std::size_t c = 0; c < sources_.size(); ++c) {
            const Source& source = sources_[c];
            if (source.expression) {
                operandValues_.clear();
                for (const int k : source.operands)
                    operandValues_.push_back(record_[std::size_t(k)]);
                values.push_back(convert(*source.expression, c));
            } else {
                values.push_back(source.field < 0 ? QVariant() : convert(record_[std::size_t(source.field)], c));
            }
        }
        if (report_.layout.groups.empty()) {
            // Nothing to reorder: the line goes to the body at once and only the totals are kept.
            accumulate(grand_, values);
            if (report_.layout.details) {
                ReportLine line;
                line.values = std::move(values);
                body_.lines.push_back(std::move(line));
            }
            return;
        }
        // The group of each level, and the caption fields of a row that opens a group: with the
        // stable order, the first row read of a group is the one its captions come from.
        const std::size_t levels = report_.layout.groups.size();
        const std::size_t index = values_.size();
        std::uint64_t path = 0;
        bool opens = false;
        for (std::size_t l = 0; l < levels; ++l) {
            const int id = levels_[l].IdOf(record_[std::size_t(groupField_[l])]);
            ids_.push_back(id);
            if (id >= (1 << 21))
                compactPaths_ = false; // too many to pack: every row keeps its caption fields
            if (compactPaths_) {
                path = (path << 21) | std::uint64_t(id);
                opens = seenPaths_[l].insert(path).second || opens;
            }
        }
        if (opens || !compactPaths_) {
            std::vector<QVariant> keys;
            keys.reserve(keyIndex_.size());
            for (const int k : keyIndex_)
                keys.push_back(record_[std::size_t(k)]);
            captionKeys_.emplace(index, std::move(keys));
        }
        values_.push_back(std::move(values));
    }

    void finish()
    {
        const std::size_t levels = report_.layout.groups.size();
        const std::size_t count = values_.size();
        std::vector<std::vector<int>> ranks;
        for (const LevelKeys& k : levels_)
            ranks.push_back(k.Ranks());
        const auto rankOf = [&](std::size_t row, std::size_t level) {
            return ranks[level][std::size_t(ids_[row * levels + level])];
        };
        // The lines in the order of the groups' values, and in the order read within a group.
        std::vector<std::uint32_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = std::uint32_t(i);
        if (levels > 0)
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                for (std::size_t l = 0; l < levels; ++l) {
                    const int x = rankOf(a, l), y = rankOf(b, l);
                    if (x != y)
                        return x < y;
                }
                return a < b;
            });
        const std::size_t columns = body_.columns.size();
        std::vector<Sums> sums(levels, Sums(columns));
        std::vector<std::size_t> opening(levels, 0); // the row each open group started with
        body_.lines.reserve(body_.lines.size() + (report_.layout.details ? count : 0) + 64);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = order[i];
            std::size_t from = 0;
            if (i > 0) {
                from = levels;
                for (std::size_t l = 0; l < levels; ++l)
                    if (rankOf(row, l) != rankOf(order[i - 1], l)) {
                        from = l;
                        break;
                    }
                for (std::size_t l = levels; l-- > from;)
                    closeGroup(l, sums[l], opening[l]);
            }
            for (std::size_t l = from; l < levels; ++l) {
                opening[l] = row;
                if (!report_.layout.groups[l].header.IsEmpty())
                    body_.lines.push_back(
                        captionLine(LineKind::GroupHeader, int(l), caption(report_.layout.groups[l].header, row)));
            }
            for (Sums& s : sums)
                accumulate(s, values_[row]);
            accumulate(grand_, values_[row]);
            if (report_.layout.details) {
                ReportLine line;
                line.values = std::move(values_[row]);
                body_.lines.push_back(std::move(line));
            }
        }
        if (count > 0)
            for (std::size_t l = levels; l-- > 0;)
                closeGroup(l, sums[l], opening[l]);
        if (!report_.layout.grandTotal.IsEmpty()) {
            ReportLine line = totalsLine(LineKind::GrandTotal, 0, grand_);
            line.caption = report_.layout.grandTotal.Fill([&](const QString& n) {
                return n == kLinesName && !report_.parameterTexts.contains(n) ? countText(grand_.lines)
                                                                              : report_.parameterTexts.value(n);
            });
            body_.lines.push_back(std::move(line));
        }
        values_.clear();
        values_.shrink_to_fit();
        captionKeys_.clear();
    }

private:
    static int fieldOf(const QSqlRecord& record, const QString& field, const QString& title)
    {
        const int i = record.indexOf(field);
        if (i < 0)
            throw vcl::Exception(
                QStringLiteral("O relatório '%1' usa o campo %2, que a consulta não devolve.").arg(title, field));
        return i;
    }

    void addKey(const QSqlRecord& record, const QString& field, const QString& title)
    {
        if (keyPosition_.contains(field))
            return;
        keyPosition_.insert(field, int(keyIndex_.size()));
        keyIndex_.push_back(fieldOf(record, field, title));
    }

    QVariant convert(const QVariant& raw, std::size_t column) const
    {
        if (raw.isNull() || !raw.isValid())
            return QVariant();
        const ReportColumn& c = body_.columns[column];
        bool ok = true;
        switch (c.format) {
        case ColumnFormat::Text:
            return raw.metaType() == QMetaType::fromType<QString>() ? raw : QVariant(raw.toString());
        case ColumnFormat::Money: {
            // The query gives reais; the body holds whole cents, so that totals add up exactly.
            // Decimal texts are parsed and integers scaled exactly, doubles rounded once.
            try {
                return qlonglong(db::scaledFromValue(raw, db::kMoneyDecimals).value_or(0));
            } catch (const db::DatabaseError&) {
                // Beyond a qint64 of cents, or a text the exact parser does not read (an exponent):
                // told apart by reading it once more as a number.
                if (const std::optional<Decimal> v = decimalOf(raw, c))
                    return qlonglong(scaledOrRefused(*v, db::kMoneyDecimals, c, raw.toString()));
            }
            break;
        }
        case ColumnFormat::Rate: {
            const double v = raw.toDouble(&ok);
            if (ok && std::isfinite(v))
                return v;
            break;
        }
        case ColumnFormat::Integer: {
            switch (raw.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                return raw.toLongLong();
            default:
                break;
            }
            // Anything else only when it is a whole number within a qint64: never truncated,
            // never the minimum that a failed conversion gives.
            if (const std::optional<Decimal> v = decimalOf(raw, c)) {
                if (!v->IsInteger())
                    throw notInteger(c, raw.toString());
                return qlonglong(scaledOrRefused(*v, 0, c, raw.toString()));
            }
            break;
        }
        case ColumnFormat::Date: {
            if (raw.metaType() == QMetaType::fromType<QDate>())
                return raw;
            if (raw.metaType() == QMetaType::fromType<QDateTime>())
                return raw.toDateTime().date();
            // SQLite keeps dates as ISO texts, possibly with a time.
            const QDate d = isoDate(raw.metaType() == QMetaType::fromType<QString>()
                                        ? QStringView(*static_cast<const QString*>(raw.constData()))
                                        : QStringView(raw.toString()));
            if (d.isValid())
                return d;
            break;
        }
        }
        throw vcl::Exception(
            QStringLiteral("O campo %1 do relatório '%2' trouxe '%3', que não cabe no formato da coluna.")
                .arg(c.field, report_.definition.title, raw.toString()));
    }

    // A computed value: exact until it is rounded once to the column's format.
    QVariant convert(const ColumnExpression& expression, std::size_t column) const
    {
        const ReportColumn& c = body_.columns[column];
        const auto tooLarge = [&] {
            return vcl::Exception(QStringLiteral("O valor calculado da coluna '%1' do relatório '%2' (%3) passa do "
                                                 "limite de valores do relatório.")
                                      .arg(shownName(c), report_.definition.title, expression.Text()));
        };
        std::optional<Decimal> value;
        try {
            value = expression.Evaluate(operandValues_);
        } catch (const DecimalOverflow&) {
            throw tooLarge();
        }
        if (!value)
            return QVariant();
        switch (c.format) {
        case ColumnFormat::Money:
        case ColumnFormat::Integer: {
            if (c.format == ColumnFormat::Integer && !value->IsInteger())
                throw notInteger(c, value->ToString());
            const std::optional<qint64> scaled =
                value->Scaled(c.format == ColumnFormat::Money ? db::kMoneyDecimals : 0);
            if (!scaled)
                throw tooLarge();
            return qlonglong(*scaled);
        }
        case ColumnFormat::Rate:
            return value->ToDouble();
        case ColumnFormat::Text:
        case ColumnFormat::Date:
            break;
        }
        return convert(QVariant(value->ToString()), column);
    }

    // The column as the report shows it, for messages.
    static QString shownName(const ReportColumn& c) { return c.label.isEmpty() ? c.field : c.label; }

    vcl::Exception valueTooLarge(const ReportColumn& c, const QString& value) const
    {
        return vcl::Exception(
            QStringLiteral(
                "A coluna '%1' do relatório '%2' tem o valor %3, que passa do limite de valores do relatório.")
                .arg(shownName(c), report_.definition.title, value));
    }

    vcl::Exception notInteger(const ReportColumn& c, const QString& value) const
    {
        return vcl::Exception(
            QStringLiteral("A coluna '%1' do relatório '%2' tem o valor %3, que não é um número inteiro.")
                .arg(shownName(c), report_.definition.title, value));
    }

    // A query's value read exactly; nullopt when it is no number.
    std::optional<Decimal> decimalOf(const QVariant& raw, const ReportColumn& c) const
    {
        try {
            return Decimal::FromValue(raw);
        } catch (const DecimalOverflow&) {
            throw valueTooLarge(c, raw.toString());
        }
    }

    qint64 scaledOrRefused(const Decimal& v, int decimals, const ReportColumn& c, const QString& shown) const
    {
        if (const std::optional<qint64> scaled = v.Scaled(decimals))
            return *scaled;
        throw valueTooLarge(c, shown);
    }

    // A group's caption; a footer's (with its sums) may also name the number of its lines.
    QString caption(const TextTemplate& t, std::size_t row, const Sums* sums = nullptr) const
    {
        const std::vector<QVariant>& keys = captionKeys_.at(row);
        return t.Fill([&](const QString& name) {
            const auto p = report_.parameterTexts.constFind(name);
            if (p != report_.parameterTexts.constEnd())
                return p.value();
            if (sums && name == kLinesName)
                return countText(sums->lines);
            return captionText(keys[std::size_t(keyPosition_.value(name))]);
        });
    }

    ReportLine captionLine(LineKind kind, int level, const QString& text) const
    {
        ReportLine line;
        line.kind = kind;
        line.level = level;
        line.caption = text;
        line.values.resize(body_.columns.size());
        return line;
    }

    void accumulate(Sums& s, const std::vector<QVariant>& values) const
    {
        ++s.lines;
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (!body_.columns[c].total || values[c].isNull())
                continue;
            // Cents or units; a total beyond a qint64 stops the run instead of printing wrapped.
            if (__builtin_add_overflow(s.sum[c], values[c].toLongLong(), &s.sum[c]))
                throw vcl::Exception(
                    QStringLiteral("O total da coluna '%1' do relatório '%2' passa do limite de valores do relatório.")
                        .arg(shownName(body_.columns[c]), report_.definition.title));
            ++s.filled[c];
        }
    }

    ReportLine totalsLine(LineKind kind, int level, const Sums& s) const
    {
        ReportLine line = captionLine(kind, level, QString());
        for (std::size_t c = 0; c < body_.columns.size(); ++c) {
            if (!body_.columns[c].total)
                continue;
            // A column without any value in the group's lines has no sum to show; an empty
            // report shows zeros.
            if (s.lines > 0 && s.filled[c] == 0)
                continue;
            line.values[c] = qlonglong(s.sum[c]);
        }
        return line;
    }

    void closeGroup(std::size_t level, Sums& s, std::size_t openingRow)
    {
        const LayoutGroup& g = report_.layout.groups[level];
        if (!g.footer.IsEmpty()) {
            ReportLine line = totalsLine(LineKind::GroupFooter, int(level), s);
            line.caption = caption(g.footer, openingRow, &s);
            body_.lines.push_back(std::move(line));
        }
        s.clear();
    }

    // Where a shown column's values come from: a column of the record, an expression over some,
    // or nothing.
    struct Source {
        int field = -1;
        const ColumnExpression* expression = nullptr;
        std::vector<int> operands; // record indices of the expression's fields
    };

    const PreparedReport& report_;
    ReportBody& body_;
    std::vector<Source> sources_; // per shown column
    std::vector<QVariant> operandValues_;
    Sums grand_{0};
    std::vector<int> keyIndex_; // per key: its index in the record
    QHash<QString, int> keyPosition_;
    std::vector<int> groupField_;  // per group level: its field's index in the record
    std::vector<int> used_;        // the record's columns that the report reads
    std::vector<QVariant> record_; // the current row's values of those columns
    std::vector<LevelKeys> levels_;
    std::vector<std::vector<QVariant>> values_;                          // per row read: the shown values
    std::vector<int> ids_;                                               // per row read and level: the group's id
    std::unordered_map<std::size_t, std::vector<QVariant>> captionKeys_; // rows that open a group
    std::vector<std::unordered_set<std::uint64_t>> seenPaths_;           // per level: groups seen
    bool compactPaths_ = true;
};

} // namespace

ReportBody BuildReport(const PreparedReport& report, const QSqlDatabase& database, const RunControl& control)
{
    const QString& title = report.definition.title;
    ReportBody body;
    body.code = report.definition.code;
    body.title = title;
    body.landscape = report.layout.landscape;
    body.issuedAt = QDateTime::currentDateTime();

    QMap<QString, QVariant> headerValues;
    if (!report.header.sql.isEmpty()) {
        QSqlQuery h = ExecBound(database, report.header, QStringLiteral("o cabeçalho do relatório"), title);
        if (h.next()) {
            const QSqlRecord r = h.record();
            for (int i = 0; i < r.count(); ++i)
                headerValues.insert(r.fieldName(i).toUpper(), h.value(i));
        }
        if (h.lastError().isValid())
            throw data::EDatabaseError(QStringLiteral("ler o cabeçalho do relatório"), title, h.lastError());
    }
    if (cancelled(control))
        throw vcl::EAbort();

    QSqlQuery q = ExecBound(database, report.query, QStringLiteral("o relatório"), title);
    if (q.record().isEmpty())
        throw vcl::Exception(
            QStringLiteral("A consulta do relatório '%1' não devolve nenhuma coluna: não há o que mostrar.")
                .arg(title));
    BodyBuilder builder(report, q.record(), headerValues, body);
    if (control.notice && !body.warnings.isEmpty())
        control.notice(body.warnings.join(QLatin1Char('\n')));
    qint64 rows = 0;
    while (true) {
        if (cancelled(control))
            throw vcl::EAbort();
        if (!q.next())
            break;
        builder.add(q);
        ++rows;
        if (control.progress)
            control.progress(rows);
    }
    if (q.lastError().isValid())
        throw data::EDatabaseError(QStringLiteral("ler o relatório"), title, q.lastError());
    builder.finish();
    return body;
}

// ---------------------------------------------------------------------------------------------
// The worker thread

namespace {

// The connection of a worker: cloned from the data module's by name (safe from another thread),
// closed and removed in the thread that opened it.
class WorkerConnection final {
public:
    WorkerConnection()
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("kvdReport-%1").arg(++counter);
        const QString source = data::dtmDBGeral ? data::dtmDBGeral->ConnectionName() : QString();
        if (source.isEmpty() || !QSqlDatabase::contains(source))
            throw data::EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name_);
        if (!db.open())
            throw data::EDatabaseError(QStringLiteral("abrir o banco de dados para o relatório"), QString(),
                                       db.lastError());
        if (db.driverName() == QLatin1String("QPSQL")) {
            QSqlQuery readOnly(db);
            if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
                throw data::EDatabaseError(QStringLiteral("abrir o banco de dados para o relatório"), QString(),
                                           readOnly.lastError());
        }
    }
    ~WorkerConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Lives on the user-interface thread for the length of a run; the worker posts its end to it.
class RunRelay final : public QObject {
public:
    QPointer<QProgressDialog> dialog;
};

class ReportWorker final : public QThread {
public:
    ReportWorker(const ReportJob& job, RunRelay* relay) : job_(job), relay_(relay) {}

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<qint64> rows{0};
    std::optional<ReportBody> body;
    QString Notice() const
    {
        const std::lock_guard lock(noticeMutex_);
        return notice_;
    }
    std::exception_ptr error;

protected:
    void run() override
    {
        try {
            // The connection goes before the thread ends, whatever happened.
            const WorkerConnection connection;
            RunControl control;
            control.cancel = &cancel;
            control.progress = [this](qint64 n) { rows.store(n, std::memory_order_relaxed); };
            control.notice = [this](const QString& text) {
                const std::lock_guard lock(noticeMutex_);
                notice_ = text;
            };
            body = job_(connection.database(), control);
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
        RunRelay* relay = relay_;
        QMetaObject::invokeMethod(
            relay,
            [relay] {
                vcl::Dispatch([relay] {
                    if (relay->dialog)
                        relay->dialog->done(QDialog::Accepted);
                });
            },
            Qt::QueuedConnection);
    }

private:
    const ReportJob& job_;
    RunRelay* relay_;
    mutable std::mutex noticeMutex_;
    QString notice_;
};

// Joins the worker on every way out, cancelling it first when the run is being abandoned.
class WorkerGuard final {
public:
    explicit WorkerGuard(ReportWorker& worker) : worker_(worker) {}
    ~WorkerGuard()
    {
        if (!worker_.isFinished()) {
            worker_.cancel.store(true);
            worker_.wait();
        }
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

private:
    ReportWorker& worker_;
};

QString rowsText(qint64 rows, const QString& notice = QString())
{
    QString text = QStringLiteral("Lendo os dados do relatório...\n%1 registros lidos")
                       .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(rows));
    if (!notice.isEmpty())
        text += QStringLiteral("\n\n") + notice;
    return text;
}

} // namespace

ReportBody RunInBackground(const ReportJob& job, const QString& title, int delayMs, QWidget* parent)
{
    RunRelay relay;
    ReportWorker worker(job, &relay);
    const WorkerGuard guard(worker);
    worker.start();
    // A short run is simply waited for: no window flashes by.
    if (delayMs > 0)
        worker.wait(QDeadlineTimer(delayMs));
    bool userCancelled = false;
    if (delayMs <= 0 || !worker.done.load()) {
        QProgressDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("dlgProgresso"));
        dialog.setWindowTitle(title);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.setMinimumDuration(0);
        dialog.setRange(0, 0);
        auto* cancelButton = new QPushButton(QStringLiteral("Cancelar"), &dialog);
        cancelButton->setObjectName(QStringLiteral("btnCancelar"));
        dialog.setCancelButton(cancelButton);
        dialog.setLabelText(rowsText(0));
        vcl::Connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, &worker] {
            worker.cancel.store(true);
            dialog.done(QDialog::Rejected);
        });
        QTimer ticker;
        vcl::Connect(&ticker, &QTimer::timeout, &dialog,
                     [&dialog, &worker] { dialog.setLabelText(rowsText(worker.rows.load(), worker.Notice())); });
        ticker.start(100);
        relay.dialog = &dialog;
        // The worker sets `done` before it posts its end, so a run that ends from here on is seen
        // by the dialog's loop. With no delay the dialog is always shown, however soon the run ends.
        const int result =
            delayMs > 0 && worker.done.load() ? int(QDialog::Accepted) : vcl::presenter().ExecDialog(dialog);
        relay.dialog = nullptr;
        ticker.stop();
        if (result != QDialog::Accepted) {
            userCancelled = true;
            worker.cancel.store(true);
            dialog.setLabelText(QStringLiteral("Cancelando..."));
            // The worker stops before its next row; meanwhile the screen is repainted.
            while (!worker.wait(QDeadlineTimer(50)))
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    worker.wait();
    if (userCancelled)
        throw vcl::EAbort();
    if (worker.error)
        std::rethrow_exception(worker.error);
    if (!worker.body)
        throw vcl::EAbort();
    return std::move(*worker.body);
}

// ---------------------------------------------------------------------------------------------
// Outputs

ReportRenderers& Renderers()
{
    static ReportRenderers renderers{
        [](const ReportBody& body) { ShowPreview(body); },
        [](const ReportBody& body) { Print(body); },
        [](const ReportBody& body, const QString& file) {
            QString error;
            if (!WritePdf(body, file, &error))
                throw vcl::Exception(
                    error.isEmpty()
                        ? QStringLiteral("Não foi possível gravar o arquivo '%1'.").arg(QDir::toNativeSeparators(file))
                        : error);
        },
    };
    return renderers;
}

} // namespace report
