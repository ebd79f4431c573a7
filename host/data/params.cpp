// Parameter lists and the parsing of named parameters.
#include "host/data/params.h"

#include "host/data/errors.h"

#include <QRegularExpression>

namespace data {

// Builds the database error texts, keeps parameters in order with a lookup by case-folded name,
// and reads SQL text without a full parser. ParseSql and StatementOrder both walk the text one
// character at a time and let SkipInert jump over quoted texts, comments and "::", so the three
// must agree on what counts as ordinary SQL.
EDatabaseError::EDatabaseError(const QString& message) : vcl::Exception(message) {}

// The three texts go into one arg() call, which substitutes in a single pass, so a "%1" inside the
// driver's message stays as it is. A blank driver text gets a fixed wording.
EDatabaseError::EDatabaseError(const QString& action, const QString& what, const QSqlError& error)
    : vcl::Exception(QStringLiteral("Erro ao %1 %2: %3")
                         .arg(action, what,
                              error.text().trimmed().isEmpty() ? QStringLiteral("erro desconhecido do banco de dados")
                                                               : error.text().trimmed()))
{
}

EDatabaseError::~EDatabaseError() = default;

TParam::TParam(const QString& name, TFieldType dataType) : name_(name), dataType_(dataType) {}

void TParam::SetAsString(const QString& value)
{
    // An empty text is a value, not a null: "" must reach the SQL as "".
    value_ = QVariant(value.isNull() ? QString(QLatin1String("")) : value);
    // Only an untyped parameter becomes a string; one declared ftDate keeps that type though its
    // value is now text.
    if (dataType_ == ftUnknown)
        dataType_ = ftString;
}

TParam& TParams::Add(const QString& name, TFieldType dataType)
{
    // Each TParam has its own allocation, so the pointers in byName_ and the references handed out
    // stay valid while the vector grows.
    items_.push_back(std::make_unique<TParam>(name, dataType));
    const QString key = name.toCaseFolded();
    // The first of a name wins: after "ID" and then "id", lookups find "ID", and the second is
    // reached only by index.
    if (!byName_.contains(key))
        byName_.insert(key, items_.back().get());
    return *items_.back();
}

void TParams::Clear()
{
    // This ends every reference given out earlier; byName_ must be emptied with it, as its
    // pointers now dangle.
    items_.clear();
    byName_.clear();
}

TParam* TParams::FindParam(const QString& name)
{
    return byName_.value(name.toCaseFolded(), nullptr);
}

const TParam* TParams::FindParam(const QString& name) const
{
    return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const QString& name)
{
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
}

QStringList TParams::Names() const
{
    QStringList out;
    for (const auto& item : items_)
        out.append(item->Name());
    return out;
}

// Needs i inside the text. A result equal to i means an ordinary character, which the caller must
// step over itself or loop forever. For 'a''b' at 0 the doubled quote is passed as a pair and the
// result is 6.
qsizetype SkipInert(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A quoted text or identifier, with doubled quotes inside.
        qsizetype j = i + 1;
        while (j < n) {
            if (sql.at(j) == c) {
                if (j + 1 < n && sql.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed quote takes in the rest of the text, so nothing after it is read as a
        // parameter.
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
        const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
        return j < 0 ? n : j + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
        const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':'))
        return i + 2;
    return i;
}

ParsedSql ParseSql(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // The text between parameters goes over as it is, a run at a time.
    qsizetype run = 0;
    for (qsizetype i = 0; i < n;) {
        const qsizetype past = SkipInert(sql, i);
        // Nothing is copied here: run stays behind, and the skipped text goes over with the next
        // flush.
        if (past != i) {
            i = past;
            continue;
        }
        // A colon before a digit, as in [1:2], stays text. "a = :ID" gives "a = ?" and the name
        // "ID".
        if (sql.at(i) == QLatin1Char(':') && i + 1 < n &&
            (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            out.sql += QStringView(sql).mid(run, i - run);
            out.sql += QLatin1Char('?');
            out.names.append(sql.mid(i + 1, j - i - 1));
            i = run = j;
            continue;
        }
        ++i;
    }
    out.sql += QStringView(sql).mid(run);
    return out;
}

bool IsPlainIdentifier(QStringView word)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return identifier.match(word).hasMatch();
}

TStatementOrder StatementOrder(const QString& sql, const QStringList& columns)
{
    // The last ORDER BY outside parentheses, quotes and comments.
    qsizetype at = -1;
    int depth = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype past = SkipInert(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        // Depth keeps out the ORDER BY of subqueries and window clauses.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && (c == QLatin1Char('O') || c == QLatin1Char('o')) &&
                 (i == 0 || !sql.at(i - 1).isLetterOrNumber()) &&
                 QStringView(sql).mid(i, 5).compare(u"ORDER", Qt::CaseInsensitive) == 0) {
            static const QRegularExpression orderBy(QStringLiteral("^ORDER\\s+BY\\s"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (orderBy.match(QStringView(sql).mid(i)).hasMatch())
                at = i;
        }
        ++i;
    }
    if (at < 0)
        return {};
    const QString list = sql.mid(at).section(QRegularExpression(QStringLiteral("\\s+BY\\s")), 1);
    static const QRegularExpression item(
        QStringLiteral("^\\s*(?:[A-Za-z_][A-Za-z0-9_$]*\\.)?([A-Za-z_][A-Za-z0-9_$]*)\\s*(ASC|DESC)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& part : list.split(QLatin1Char(','))) {
        // One item that does not fit, such as "1", "lower(A)" or "A LIMIT 10", discards the whole
        // order rather than giving part of it.
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return {};
        const auto known = std::find_if(columns.cbegin(), columns.cend(), [&](const QString& c) {
            return c.compare(m.captured(1), Qt::CaseInsensitive) == 0;
        });
        if (known == columns.cend() || !IsPlainIdentifier(*known))
            return {};
        // The caller's spelling of the column is returned without its qualifier: "MV.dtrefind
        // DESC" with column "DTREFIND" gives "DTREFIND DESC"; ASC is dropped.
        out.append(*known + (m.captured(2).compare(u"DESC", Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC")
                                                                                       : QString()));
    }
    return {out, at};
}

} // namespace data
