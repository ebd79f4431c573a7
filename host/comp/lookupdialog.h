// The list that a lookup button shows: the visible fields of a data set, with their labels and
// widths, in the order the query returns the rows, read lazily; type-ahead jumps to the first
// row whose first column starts with the typed text.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLineEdit;
class QTableView;

namespace comp {

// The visible fields of a data set as table columns, shown through their display handlers.
class KVDHOST_EXPORT TFieldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFieldsModel(data::TDataSet* dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const QList<data::TField*>& Columns() const { return columns_; }
    data::TDataSet* DataSet() const { return dataSet_; }
    // The first row at or after `from` whose first column starts with the text (case and accents
    // as typed are ignored in case only), fetching rows as needed; -1 when none.
    int FindPrefix(const QString& text, int from = 0);

private:
    data::TDataSet* dataSet_;
    QList<data::TField*> columns_;
};

class KVDHOST_EXPORT TLookupDialog final : public QDialog {
    Q_OBJECT
public:
    TLookupDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet);

    // The picked row, or -1.
    int SelectedRow() const;
    void SelectRow(int row);
    QLineEdit* SearchEdit() const { return search_; }
    QTableView* View() const { return view_; }
    TFieldsModel* FieldsModel() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFieldsModel* model_;
    QLineEdit* search_;
    QTableView* view_;
};

} // namespace comp
