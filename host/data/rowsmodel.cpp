// Batch reading of a forward-only result.
#include "host/data/rowsmodel.h"

#include <QSqlDriver>
#include <QSqlField>

namespace data {

// Holds a forward-only query together with the rows read from it so far, and shows them to views
// as a flat table. setQuery resets the model and reads a first batch; after that a view's
// canFetchMore and fetchMore calls pull further batches until next() fails. Rows already read are
// served from memory, since the query cannot go back. atEnd_ guards the query: while it is true,
// fetchMore leaves the query alone.
TRowsModel::TRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TRowsModel::setQuery(QSqlQuery&& query)
{
    beginResetModel();
    rows_.clear();
    query_ = std::move(query);
    header_ = query_.record();
    trimmed_.assign(size_t(header_.count()), false);
    // Firebird hands fixed-length CHAR values padded with blanks to the column's byte length
    // ("1" in a CHAR(1) of UTF8 comes as "1   "); the other engines give the value as stored.
    const bool firebird = query_.driver() && query_.driver()->dbmsType() == QSqlDriver::Interbase;
    for (int i = 0; i < header_.count(); ++i) {
        // Clearing the lowest bit lets 453, the nullable form of the type, match 452 as well.
        trimmed_[size_t(i)] = firebird && (header_.field(i).typeID() & ~1) == kFirebirdCharType;
        header_.setValue(i, QVariant());
    }
    error_ = query_.isActive() ? QSqlError() : query_.lastError();
    atEnd_ = !query_.isActive() || !query_.isSelect();
    endResetModel();
    // Has to follow endResetModel: fetchMore announces its rows with beginInsertRows, which must
    // not run inside a reset.
    fetchMore();
}

void TRowsModel::clear()
{
    // The returned query is dropped at once, so its statement ends here.
    takeQuery();
}

QSqlQuery TRowsModel::takeQuery()
{
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    // The exchange leaves a fresh query behind, so query() stays usable after the statement has
    // been handed over.
    QSqlQuery query = std::exchange(query_, QSqlQuery());
    header_ = QSqlRecord();
    error_ = QSqlError();
    atEnd_ = true;
    endResetModel();
    return query;
}

QSqlRecord TRowsModel::record(int row) const
{
    QSqlRecord r = header_;
    if (row < 0 || size_t(row) >= rows_.size())
        return QSqlRecord();
    const auto& values = rows_[size_t(row)];
    for (int i = 0; i < r.count(); ++i)
        r.setValue(i, values[size_t(i)]);
    return r;
}

QVariant TRowsModel::value(int row, int column) const
{
    if (row < 0 || size_t(row) >= rows_.size() || column < 0 || column >= header_.count())
        return QVariant();
    return rows_[size_t(row)][size_t(column)];
}

int TRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : header_.count();
}

QVariant TRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return value(index.row(), index.column());
}

QVariant TRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < header_.count())
        return header_.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TRowsModel::canFetchMore(const QModelIndex& parent) const
{
    // Stays true until next() has failed once. A result of exactly 256 rows therefore offers one
    // more fetch, which finds nothing and inserts nothing.
    return !parent.isValid() && !atEnd_;
}

void TRowsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || atEnd_)
        return;
    // Rows are collected apart from rows_ because beginInsertRows needs their number before the
    // model changes. A failure midway keeps the rows read before it.
    std::vector<std::vector<QVariant>> batch;
    batch.reserve(kBatch);
    const int columns = header_.count();
    while (int(batch.size()) < kBatch) {
        if (!query_.next()) {
            atEnd_ = true;
            // Some servers report a failure only while the rows are read.
            if (query_.lastError().isValid())
                error_ = query_.lastError();
            break;
        }
        std::vector<QVariant> values;
        values.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            QVariant v = query_.value(i);
            if (trimmed_[size_t(i)] && v.typeId() == QMetaType::QString) {
                QString text = v.toString();
                qsizetype end = text.size();
                // Only blanks at the end go: "1   " shrinks from 4 characters to 1, and leading
                // blanks stay.
                while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                    --end;
                text.truncate(end);
                v = text;
            }
            values.push_back(std::move(v));
        }
        batch.push_back(std::move(values));
    }
    if (batch.empty())
        return;
    // With 256 rows held and 44 read, the new rows are announced as 256 to 299, both ends
    // included.
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
}

} // namespace data
