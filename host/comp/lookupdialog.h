// The list that a lookup button shows: the visible fields of a data set, with their labels, in the
// order the query returns the rows, read lazily; the search by code and by words of the name and
// the sort by a column, shared with the pick list.
#pragma once

#include "host/comp/listsearch.h"
#include "host/data/dataset.h"
#include "host/export.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QFont>
#include <QList>

class QLabel;
class QLineEdit;
class QTableView;

namespace comp {

// The visible fields of a data set as table columns, shown through their display handlers. The
// rows are those of another data set of the same columns when one is given (a search's or a
// sort's, see TListRows), the fields' own otherwise; only the rows read so far, a view asks for
// more as it scrolls.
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
    // The data set of the fields (the caller's).
    data::TDataSet* DataSet() const { return dataSet_; }
    // The data set whose rows are shown.
    data::TDataSet* Rows() const { return rows_; }
    void SetRows(data::TDataSet* rows);

    // The text shown in a cell of a row already read; the display handler's errors reach the caller.
    QString DisplayText(int row, int column) const;
    // The stored value of a column of the statement on a row shown; null when there is none.
    QVariant Value(int row, int column) const;
    // The row of the fields' own data set that holds the same values as a row shown (the first
    // such row, reading rows as needed), or -1.
    int SourceRow(int row) const;

private:
    void mapColumns();
    void follow(data::TDataSet* rows);

    data::TDataSet* dataSet_;
    data::TDataSet* rows_;
    QList<data::TField*> columns_;
    QList<int> sourceColumns_; // the rows' column of each shown field; -1 when they have none
    QList<QMetaObject::Connection> links_;
};

// How the lookup list and the pick list search: the text box above the grid, what it says when
// nothing is found, and the rows it narrows (see TListRows). Each text the user types is searched
// at once; the first row found is made current.
class KVDHOST_EXPORT TListFinder final : public QObject {
    Q_OBJECT
public:
    TListFinder(TFieldsModel* model, QLineEdit* edit, QLabel* notice, QTableView* view, QObject* parent);

    TListRows* Rows() const { return rows_; }
    // Searches the text as typed (the box's textEdited). Errors reach the caller.
    void Search(const QString& text);
    // Sorts by the shown column (a click on its heading), ascending first, then descending.
    void SortBy(int column);
    // "Nenhum registro encontrado para “…”." while the last search found nothing.
    static QString NothingFound(const QString& text);

signals:
    void found(int row);
    void notFound();

private:
    TFieldsModel* model_;
    TListRows* rows_;
    QLineEdit* edit_;
    QLabel* notice_;
    QTableView* view_;
};

// The font of the lookup list and the pick list: the forms' font (vcl::TFont as it comes, "MS Sans
// Serif" at 11 pixels), which the screen that opens a list shows already. A list in another font,
// or with a grid in a variant of it, loaded that font and drew each of its letters anew the first
// time it opened in a process, which made the first opening several times as long as a later one.
KVDHOST_EXPORT QFont ListFont();

// Column widths for a list: each shown field takes the width of its heading or of the widest text
// of the rows already read (at least a few characters), the whole at most maxTotal; extra is
// given to the last column, a shortfall taken from the widest. first adds room to the first
// column (the pick list's check box).
KVDHOST_EXPORT QList<int> FitColumns(const TFieldsModel& model, const QFontMetrics& metrics, int maxTotal,
                                     int first = 0);

// The modal list of a lookup: a search box over the grid. Up, Down, PageUp and PageDown move in
// the grid from either; characters typed in the grid go to the search; Enter, a double-click or
// OK picks the current row; Escape or Cancel closes without a pick. A click on a column heading
// sorts by that column.
class KVDHOST_EXPORT TLookupDialog final : public QDialog {
    Q_OBJECT
public:
    TLookupDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet);

    // The picked row of the data set (after a search or a sort, the row of the data set that holds
    // the values of the current row shown), or -1.
    int SelectedRow() const;
    // The current row among those shown, or -1.
    int CurrentRow() const;
    void SelectRow(int row);
    QLineEdit* SearchEdit() const { return search_; }
    QTableView* View() const { return view_; }
    TFieldsModel* FieldsModel() const { return model_; }
    TListFinder* Finder() const { return finder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFieldsModel* model_;
    QLineEdit* search_;
    QLabel* notice_;
    QTableView* view_;
    TListFinder* finder_;
};

} // namespace comp
