// What the lookup list and the pick list show of the caller's data set: all its rows in the
// query's order, or the rows that match a search, or the rows sorted by a column the user chose.
//
// A search text matches a row whose code (the first shown column) starts with it, or whose name
// (the second shown column) has a word that starts with it; words are separated by blanks,
// hyphens, slashes and opening parentheses. Case is ignored as the database ignores it (letters
// without accents on SQLite, the database's own rules on the servers). The text is data: it is
// bound, with the LIKE wildcards in it escaped, never written into the SQL.
//
// Searching and sorting run the caller's statement again, narrowed and ordered in the database
// (see TDataSet::OpenDerived), and read its rows lazily: the first rows of a search over a million
// rows cost what the database takes to find them, and the caller's data set is left as it was.
//
// Where the engine keeps search texts for the list's code and name columns (db::searchTextsFor:
// the servers' assets), a search is found from them, in one of two ways. When the list is in its name
// order and the text has at most db::SearchTexts::kStartLengths characters, or more characters and
// more than kDrivenLimit texts start with it (counted up to kDrivenLimit + 1), the texts of the
// text's start (its first characters, up to that many) are walked in name order, each joined to the
// list's row: the first rows come at once however late in the list they are, and however many
// names match. Otherwise (few texts, or another order) the rows are found from the codes of the
// texts that start with the text and sorted. Either way the condition is tested on every row given,
// so the rows are the same as where no texts are kept, where every row of the list is tested in
// its order.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QObject>
#include <QString>

#include <optional>

namespace comp {

class KVDHOST_EXPORT TListRows final : public QObject {
    Q_OBJECT
public:
    // codeColumn and nameColumn are columns of the source's statement; nameColumn may be empty.
    TListRows(data::TDataSet* source, const QString& codeColumn, const QString& nameColumn, QObject* parent);

    data::TDataSet* Source() const { return source_; }
    // The rows shown now: the source's own while nothing is searched or sorted.
    data::TDataSet* Rows() const { return derived_ ? derived_ : source_; }

    // Shows the rows that match the text (every row for an empty text), in the order in force.
    // Returns whether any row matches. A text that extends a text that matched nothing matches
    // nothing, without a query. Throws EDatabaseError.
    bool Search(const QString& text);
    const QString& Text() const { return text_; }

    // Sorts by a column of the statement; an empty column restores the statement's own order.
    // Throws EDatabaseError.
    void Sort(const QString& column, Qt::SortOrder order);
    const QString& SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // The condition and the values that narrow the statement to a text, for an engine, with the
    // columns given as they are written in the condition.
    struct Condition {
        QString sql;
        QVariantList values;
    };
    static Condition MatchCondition(db::Engine engine, const QString& code, const QString& name, const QString& text);

    // The search texts a search by a text is driven from, where the engine keeps them for the
    // columns (see above). count: the statement that counts the texts that start with the text up
    // to limit + 1; keys: the codes they are of, as TDataSet::OpenDerived takes them, joined on the
    // given code column. ordered: the texts of the text's start in name order, to be joined on the
    // code column and narrowed by orderedCondition (the join on the name and the match, whose
    // values are MatchCondition's) and read in orderedOrder; empty where the text's start
    // cannot be told apart as the engine counts characters. counted: whether the count chooses
    // between the two (the text is longer than a start); otherwise the walk in order is taken.
    struct Driving {
        QString count;
        data::TDataSet::TKeys keys;
        data::TDataSet::TKeys ordered;
        QString orderedCondition;
        QString orderedOrder;
        bool counted = true;
    };
    static std::optional<Driving> DrivingTexts(db::Engine engine, const QString& codeColumn, const QString& nameColumn,
                                               const QString& code, const QString& name, const QString& text,
                                               int limit = kDrivenLimit);
    // The most search texts whose rows are found and sorted; with more the texts of the text's
    // start are walked in name order. Their count costs a visit of each (about 0.1 s for 10,000 over
    // a million assets); sorting that many rows about as much.
    static constexpr int kDrivenLimit = 10000;
    // Another limit for this list; negative: never driven, every row tested as where no search
    // texts are kept (the same rows).
    void SetDrivenLimit(int limit)
    {
        drivenLimit_ = limit;
        few_.clear();
    }
    // How the last search found its rows: from the search texts' codes, sorted (Driven); walking
    // the texts of its start in the list's order (Ordered); or neither, testing every row.
    bool Driven() const { return driven_; }
    bool Ordered() const { return ordered_; }

signals:
    // Rows() is another data set, or was opened again.
    void rowsChanged();

private:
    void reopen();
    QString orderBy(qsizetype* keep, bool sortFound) const;
    // Whether the search of text_ is driven from the search texts' codes (counted when needed):
    // with more texts than the limit it is not; nameOrder: the list is in its name order.
    bool drive(const Driving& driving, bool nameOrder);
    // Whether the list is in its name column's order, ascending, and nothing else.
    bool inNameOrder() const;
    QString column(const QString& name) const; // Q.NAME as the statement spells it; empty when unknown

    data::TDataSet* source_;
    data::TDataSet* derived_ = nullptr;
    QString codeColumn_;
    QString nameColumn_;
    QString text_;
    QString unmatched_; // the last text that matched nothing
    QString few_;       // the last text that had at most kDrivenLimit search texts
    bool driven_ = false;
    bool ordered_ = false;
    int drivenLimit_ = kDrivenLimit;
    QString sortColumn_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace comp
