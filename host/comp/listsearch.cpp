// The rows a list shows: searched and sorted in the database.
#include "host/comp/listsearch.h"

#include "host/data/errors.h"
#include "host/data/params.h"

#include "db/schema.h"

#include <QSqlRecord>

#include <algorithm>

namespace comp {

namespace {

// A LIKE pattern's literal part: the wildcards and the escape character escaped with '\'.
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The characters after which a word of a name starts.
constexpr QStringView kWordStarts = u" -/(";

} // namespace

TListRows::TListRows(data::TDataSet* source, const QString& codeColumn, const QString& nameColumn, QObject* parent)
    : QObject(parent), source_(source), codeColumn_(codeColumn), nameColumn_(nameColumn)
{
}

TListRows::Condition TListRows::MatchCondition(db::Engine engine, const QString& code, const QString& name,
                                               const QString& text)
{
    // The servers compare case by UPPER (Unicode-aware for UTF8 text, as is QString::toUpper; on
    // PostgreSQL much cheaper than ILIKE), and Firebird has CONTAINING, case-blind, for the
    // cheap test; SQLite's LIKE ignores the case of letters without accents.
    const bool firebird = engine == db::Engine::Firebird;
    const QString literal = likeLiteral(engine == db::Engine::Sqlite ? text : text.toUpper());
    const auto like = [&](const QString& column) {
        switch (engine) {
        case db::Engine::Sqlite:
            return QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(column);
        case db::Engine::PostgreSql:
            return QStringLiteral("UPPER(CAST(%1 AS TEXT)) LIKE ? ESCAPE '\\'").arg(column);
        case db::Engine::Firebird:
            return QStringLiteral("UPPER(CAST(%1 AS VARCHAR(255))) LIKE ? ESCAPE '\\'").arg(column);
        }
        return QString();
    };
    Condition c;
    c.sql = like(code);
    c.values.append(literal + QLatin1Char('%'));
    if (name.isEmpty())
        return c;
    // Rows whose name holds the text anywhere are few; only they are tested word by word.
    QString contains;
    if (firebird) {
        contains = QStringLiteral("CAST(%1 AS VARCHAR(255)) CONTAINING ?").arg(name);
        c.values.append(text);
    } else {
        contains = like(name);
        c.values.append(QLatin1Char('%') + literal + QLatin1Char('%'));
    }
    QStringList words{like(name)};
    c.values.append(literal + QLatin1Char('%'));
    for (const QChar start : kWordStarts) {
        words.append(like(name));
        c.values.append(QLatin1Char('%') + likeLiteral(QString(start)) + literal + QLatin1Char('%'));
    }
    c.sql = QStringLiteral("(%1 OR (%2 AND (%3)))").arg(c.sql, contains, words.join(QStringLiteral(" OR ")));
    return c;
}

std::optional<TListRows::Driving> TListRows::DrivingTexts(db::Engine engine, const QString& codeColumn,
                                                          const QString& nameColumn, const QString& code,
                                                          const QString& name, const QString& text, int limit)
{
    const db::SearchTexts* texts = db::searchTextsFor(engine, codeColumn, nameColumn);
    if (!texts || text.isEmpty() || code.isEmpty())
        return std::nullopt;
    // The texts are upper-cased by the engine, as the condition's columns are, and looked up by
    // their start in their index, taken as it is, wildcards and all. Firebird's STARTING WITH
    // walks it; PostgreSQL's texts compare byte by byte (the C collation, as their index has
    // them), so that those starting with the text are a range: from the text to the text followed
    // by the last character there is. The count walks them in order, so that it stops at the limit
    // however many texts start with the text (a bitmap of them all first costs more than the count:
    // 0.65 s for the 830,000 texts of SÉR on Firebird).
    const QString upper = text.toUpper();
    Driving driving;
    QString where;
    if (engine == db::Engine::PostgreSql) {
        where = QStringLiteral("FROM %1 WHERE %2 COLLATE \"C\" >= ? AND %2 COLLATE \"C\" < ?")
                    .arg(texts->table, texts->textColumn);
        driving.count = QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS X %2 LIMIT %1) T").arg(limit + 1).arg(where);
        driving.keys.values = {upper, upper + QString::fromUcs4(U"\U0010FFFF")};
    } else {
        where = QStringLiteral("FROM %1 WHERE %2 STARTING WITH ?").arg(texts->table, texts->textColumn);
        driving.count = QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST %1 1 AS X %2 ORDER BY %3) T")
                            .arg(limit + 1)
                            .arg(where, texts->textColumn);
        driving.keys.values = {upper};
    }
    driving.keys.sql = QStringLiteral("SELECT DISTINCT %1 AS CHAVE %2").arg(texts->keyColumn, where);
    driving.keys.column = code;
    // The start as the engine counts characters: a text whose upper case changes its length, or
    // with characters beyond 16 bits, is not walked by its start.
    const bool plain = upper.size() == text.size() &&
                       std::none_of(upper.cbegin(), upper.cend(), [](QChar c) { return c.isSurrogate(); });
    if (!plain || name.isEmpty())
        return driving;
    const int length = int(std::min<qsizetype>(upper.size(), db::SearchTexts::kStartLengths));
    driving.counted = upper.size() > length;
    const QString start = QStringLiteral("%1%2").arg(texts->startPrefix).arg(length);
    // The rows of a code and name that another company also has are walked once, by the first
    // company's text, and joined to the list's row by code and name: the list's row of that code
    // has that name, so the same texts and the same place in the order.
    driving.ordered.sql =
        QStringLiteral("SELECT B.%1 AS CHAVE, B.%2 AS NOME, B.%3 AS INICIO, B.%4 AS ESCOPO FROM %5 B WHERE B.%3 = ?"
                       " AND NOT EXISTS (SELECT 1 FROM %5 D WHERE D.%3 = B.%3 AND D.%2 = B.%2 AND D.%1 = B.%1"
                       " AND D.%4 < B.%4)")
            .arg(texts->keyColumn, texts->nameColumn, start, texts->scopeColumn, texts->table);
    driving.ordered.values = {upper.left(length)};
    driving.ordered.column = code;
    // The match, whose values are the condition's. PostgreSQL tests it on the texts' own code and
    // name, which are the row's: the walk is then filtered before the list's rows are read, and the
    // planner has no index of the list's own (the trigram index) to prefer to the walk, which it
    // does for the list's columns (340 ms for "pre" instead of 12 ms). Firebird tests it on the
    // list's row, once the join has left out the other companies' texts (72 ms for "sér" against
    // 64 ms).
    const bool onTexts = engine == db::Engine::PostgreSql;
    const Condition match = MatchCondition(engine, onTexts ? QStringLiteral("K.CHAVE") : code,
                                           onTexts ? QStringLiteral("K.NOME") : name, text);
    driving.orderedCondition = QStringLiteral("K.NOME = %1 AND %2").arg(name, match.sql);
    driving.orderedOrder = QStringLiteral("K.INICIO, K.NOME, K.CHAVE, K.ESCOPO");
    return driving;
}

bool TListRows::drive(const Driving& driving, bool nameOrder)
{
    if (drivenLimit_ < 0)
        return false;
    // A text that extends one with few texts has fewer still.
    if (!few_.isEmpty() && text_.startsWith(few_, Qt::CaseInsensitive))
        return true;
    // The texts of a start are walked in name order without a count.
    if (!driving.counted && !driving.ordered.sql.isEmpty() && nameOrder)
        return false;
    // A database made before the search texts were kept has no table of them (or the reader may not
    // read it): this list then tests every row, as where none are kept. A session that failed fails
    // the search that follows, which reports it.
    std::unique_ptr<data::TRerun> run;
    try {
        run = source_->RunBeside(driving.count, driving.keys.values);
    } catch (const data::EDatabaseError&) {
        SetDrivenLimit(-1);
        return false;
    }
    QSqlQuery& query = run->Query();
    if (!query.next()) {
        source_->NoteError(query.lastError());
        throw data::EDatabaseError(QStringLiteral("contar os textos da pesquisa"), source_->OwnerName(),
                                   query.lastError());
    }
    const bool few = query.value(0).toLongLong() <= drivenLimit_;
    few_ = few ? text_ : QString();
    return few;
}

bool TListRows::inNameOrder() const
{
    if (!sortColumn_.isEmpty() || nameColumn_.isEmpty())
        return false;
    const QStringList own = source_->OwnOrder().columns;
    if (own.size() != 1)
        return false;
    QString item = own.first().trimmed();
    if (item.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive))
        item.chop(4);
    return item.section(QLatin1Char('.'), -1).compare(nameColumn_, Qt::CaseInsensitive) == 0;
}

QString TListRows::column(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    const QSqlRecord record = source_->Model()->record();
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0 && data::IsPlainIdentifier(record.fieldName(i)))
            return QStringLiteral("Q.") + record.fieldName(i);
    return QString();
}

QString TListRows::orderBy(qsizetype* keep, bool sortFound) const
{
    const data::TStatementOrder statement = source_->OwnOrder();
    // The order is given outside: the statement's own ORDER BY would only make a server walk an
    // index in that order to filter every row.
    *keep = statement.at;
    QStringList own = statement.columns;
    for (QString& item : own)
        item.prepend(QStringLiteral("Q."));
    const QString chosen = column(sortColumn_);
    QStringList items;
    if (!chosen.isEmpty()) {
        items.append(chosen + (sortOrder_ == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()));
        // The statement's own order settles ties.
        for (const QString& item : own)
            if (item.section(QLatin1Char(' '), 0, 0).compare(chosen, Qt::CaseInsensitive) != 0)
                items.append(item);
    } else {
        items = own;
    }
    // Firebird walks an index in the order asked for, fetching every row to test it: for a text of
    // a few letters, which few rows match, sorting what matched is about four times faster (1.7 s
    // against 6 to 7.6 s over a million assets); for one or two letters the walk finds the first
    // rows at once. An expression, which no index gives in order, makes it sort.
    if (sortFound) {
        for (QString& item : items) {
            const QString name = item.section(QLatin1Char(' '), 0, 0);
            item.replace(0, name.size(), QStringLiteral("COALESCE(%1, %1)").arg(name));
        }
    }
    return items.join(QStringLiteral(", "));
}

bool TListRows::Search(const QString& text)
{
    if (!text.isEmpty() && !unmatched_.isEmpty() && text.startsWith(unmatched_, Qt::CaseInsensitive)) {
        text_ = text;
        return false;
    }
    text_ = text;
    reopen();
    const bool found = !Rows()->IsEmpty();
    unmatched_ = found || text.isEmpty() ? QString() : text;
    return found;
}

void TListRows::Sort(const QString& column, Qt::SortOrder order)
{
    sortColumn_ = this->column(column).isEmpty() ? QString() : column;
    sortOrder_ = order;
    reopen();
}

void TListRows::reopen()
{
    const QString code = column(codeColumn_);
    if (text_.isEmpty() && sortColumn_.isEmpty()) {
        if (derived_) {
            derived_->deleteLater();
            derived_ = nullptr;
            emit rowsChanged();
        }
        return;
    }
    const db::Engine engine = source_->Engine();
    const QString name = column(nameColumn_);
    Condition condition;
    if (!text_.isEmpty() && !code.isEmpty())
        condition = MatchCondition(engine, code, name, text_);
    const std::optional<Driving> driving =
        condition.sql.isEmpty()
            ? std::nullopt
            : DrivingTexts(engine, codeColumn_, nameColumn_, code, name, text_, std::max(drivenLimit_, 0));
    const bool nameOrder = driving && inNameOrder();
    driven_ = driving && drive(*driving, nameOrder);
    // Not driven from the codes: the texts of the start walked in the list's order where it can be.
    ordered_ = driving && !driven_ && drivenLimit_ >= 0 && !driving->ordered.sql.isEmpty() && nameOrder;
    const bool fresh = !derived_;
    if (fresh) {
        derived_ = new data::TDataSet(this);
        derived_->setObjectName(source_->objectName());
    }
    const auto open = [&] {
        // Sorted: the rows found from the search texts' codes, or on Firebird without the texts the
        // rows of a text of three letters or more (see orderBy).
        const bool sortFound =
            engine == db::Engine::Firebird &&
            (driven_ || ((!driving || drivenLimit_ < 0) && !condition.sql.isEmpty() && text_.size() >= 3));
        qsizetype keep = -1;
        QString order = orderBy(&keep, sortFound);
        const data::TDataSet::TKeys* keys = driven_ ? &driving->keys : nullptr;
        QString where = condition.sql;
        if (ordered_) {
            keys = &driving->ordered;
            where = driving->orderedCondition;
            order = driving->orderedOrder;
        }
        source_->OpenDerived(*derived_, where, condition.values, order, order.isEmpty() ? -1 : keep, keys);
    };
    try {
        try {
            open();
        } catch (const data::EDatabaseError&) {
            // Walked without a count: a database whose search texts lack the starts (made before
            // they were kept), or that the reader cannot read, is searched as where none are kept;
            // a session that failed fails that search too, which reports it.
            if (!ordered_)
                throw;
            SetDrivenLimit(-1);
            ordered_ = false;
            open();
        }
    } catch (...) {
        if (fresh) {
            delete derived_;
            derived_ = nullptr;
        }
        throw;
    }
    emit rowsChanged();
}

} // namespace comp
