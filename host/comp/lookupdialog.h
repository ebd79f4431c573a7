// The list that a lookup button shows: the visible fields of a data set, with their labels and
// widths, in the order the query returns the rows, read lazily; and the type-ahead that jumps to
// the first row whose first column starts with the typed text.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QTimer>

class QLineEdit;
class QTableView;

namespace comp {

// The visible fields of a data set as table columns, shown through their display handlers. Rows
// are those the data set has read; a view asks for more as it scrolls.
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

    // The text shown in a cell of a row already read; the display handler's errors reach the caller.
    QString DisplayText(int row, int column) const;
    // Whether the first column's text of a row already read starts with the text (case ignored).
    bool StartsWith(int row, const QString& text) const;
    // The first row at or after `from` whose first column starts with the text (case ignored),
    // reading rows as needed; -1 when none.
    int FindPrefix(const QString& text, int from = 0);

private:
    void mapColumns();

    data::TDataSet* dataSet_;
    QList<data::TField*> columns_;
    QList<int> sourceColumns_; // the query column of each shown field; -1 when the query has none
};

// Incremental type-ahead over a fields model. Each text continues from the row that matched the
// text before it (a row before that match cannot match a longer text), a text already searched
// is answered from memory (Backspace costs nothing), and a text that extends one that found
// nothing finds nothing without reading a row. A key examines at most kRowsPerKey rows; a longer
// search goes on in steps from the event loop, so the keyboard stays usable on any table.
class KVDHOST_EXPORT TTypeAhead final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowsPerKey = 5000;
    static constexpr int kRowsPerStep = 2000;

    explicit TTypeAhead(TFieldsModel* model, QObject* parent = nullptr);

    // Starts or continues the search for the text; an empty text forgets every search. Errors of
    // the data set or of a display handler reach the caller.
    void Search(const QString& text);
    // A search that goes on in the background.
    bool Pending() const { return pending_; }
    // Drops the search in progress and every remembered answer.
    void Reset();

signals:
    void found(int row);
    void notFound();

private:
    struct Step {
        QString text;
        int row; // -1: no row matches
    };
    void scan(int budget);
    void finish(int row); // the answer for text_, remembered
    void report(int row);

    TFieldsModel* model_;
    QList<Step> steps_; // the texts searched, each a prefix of the next
    QString text_;      // the text being searched
    int next_ = 0;      // the next row to examine for it
    bool pending_ = false;
    QTimer step_;
};

// The modal list of a lookup: a search field over the grid. Up, Down, PageUp and PageDown move
// in the grid from either; characters typed in the grid go to the search; Enter, a double-click
// or OK picks the current row; Escape or Cancel closes without a pick.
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
    TTypeAhead* TypeAhead() const { return typeAhead_; }

    // The width of a field's column: its display width in average characters, or its label's
    // width where that is wider, plus the cell's margins.
    static int ColumnWidth(const QFontMetrics& metrics, const data::TField* field);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markSearch(bool found);

    TFieldsModel* model_;
    TTypeAhead* typeAhead_;
    QLineEdit* search_;
    QTableView* view_;
};

} // namespace comp
