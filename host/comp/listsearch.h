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
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QObject>
#include <QString>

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

signals:
    // Rows() is another data set, or was opened again.
    void rowsChanged();

private:
    void reopen();
    QString orderBy(qsizetype* keep) const;
    QString column(const QString& name) const; // Q.NAME as the statement spells it; empty when unknown

    data::TDataSet* source_;
    data::TDataSet* derived_ = nullptr;
    QString codeColumn_;
    QString nameColumn_;
    QString text_;
    QString unmatched_; // the last text that matched nothing
    QString sortColumn_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace comp
