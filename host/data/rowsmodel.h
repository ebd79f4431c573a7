// The rows of an executed query, read forward in batches as views ask for them and kept once read.
// Every engine streams a forward-only result (PostgreSQL in single-row mode), so opening a query of
// a million rows costs its first batch, not the whole result.
#pragma once

#include "host/export.h"

#include <QAbstractTableModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace data {

class KVDHOST_EXPORT TRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatch = 256;

    explicit TRowsModel(QObject* parent = nullptr);

    // Takes an executed forward-only query and reads its first batch.
    void setQuery(QSqlQuery&& query);
    // Drops the rows and the query.
    void clear();
    // clear(), giving the statement the rows came from to the caller.
    QSqlQuery takeQuery();

    // The executed query (its text and bound values serve to run it again).
    const QSqlQuery& query() const { return query_; }
    QSqlError lastError() const { return error_; }
    // The columns, without values.
    QSqlRecord record() const { return header_; }
    // A row read so far, with its values; an empty record beyond them.
    QSqlRecord record(int row) const;
    QVariant value(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    QSqlQuery query_;
    QSqlRecord header_;
    static constexpr int kFirebirdCharType = 452; // SQL_TEXT: fixed-length CHAR
    std::vector<std::vector<QVariant>> rows_;
    std::vector<bool> trimmed_;
    bool atEnd_ = true;
    QSqlError error_;
};

} // namespace data
