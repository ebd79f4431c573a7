// The pick list: its list string, its check state, the forward-only reading of the data set's
// rows behind it, and the dialog.
#include "host/comp/picklist.h"

#include "host/comp/lookupdialog.h"
#include "host/data/keylist.h"
#include "host/data/errors.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace comp {

namespace {

// The connection that a query runs on: the one whose driver object it uses.
// The data set's query run once more, forward-only: the same rows in the same order, read one at
// a time and not kept, so that going through a million rows costs what is taken from them only.
// The grid's model keeps every row it has read; this reads past them without growing it.
class TRowCursor final {
public:
    explicit TRowCursor(const data::TDataSet& dataSet) : dataSet_(dataSet) {}

    // Stands on the row (0-based), reading on from where it stands, or again from the first row
    // for a row behind it; false when there is no such row.
    bool SeekTo(int row)
    {
        if (!rerun_ || row < row_)
            Restart();
        while (row_ < row)
            if (!Next())
                return false;
        return onRow_;
    }
    bool Next()
    {
        if (ended_)
            return false;
        ++row_;
        QSqlQuery& query = rerun_->Query();
        if (query.next())
            return onRow_ = true;
        ended_ = true;
        onRow_ = false; // row_ now stands just past the last row
        if (query.lastError().isValid()) {
            dataSet_.NoteError(query.lastError());
            throw data::EDatabaseError(QStringLiteral("ler as linhas da consulta"), dataSet_.OwnerName(),
                                       query.lastError());
        }
        return false;
    }
    int Row() const { return row_; }
    QVariant Value(int column) const { return rerun_->Query().value(column); }

private:
    void Restart()
    {
        rerun_.reset();
        row_ = -1;
        onRow_ = false;
        ended_ = false;
        rerun_ = dataSet_.Rerun();
    }

    const data::TDataSet& dataSet_;
    std::unique_ptr<data::TRerun> rerun_;
    int row_ = -1;
    bool onRow_ = false;
    bool ended_ = false;
};

// Calls visit(key) with the key of every row of the data set, in row order, until it returns
// false. Rows the grid's model already holds in full are read from it; otherwise the query is
// read again forward-only, so that the model never has to hold every row.
template <class Visit> void forEachKey(const data::TDataSet& dataSet, int keyColumn, Visit&& visit)
{
    const data::TRowsModel* model = dataSet.Model();
    if (!model->canFetchMore()) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (!visit(model->data(model->index(row, keyColumn)).toString()))
                return;
        return;
    }
    TRowCursor cursor(dataSet);
    for (bool on = cursor.SeekTo(0); on; on = cursor.Next())
        if (!visit(cursor.Value(keyColumn).toString()))
            return;
}

// Which keys are checked: the keys held, or, after "check all", every key but the ones held, so
// that checking all costs nothing however many rows there are.
class TCheckState final {
public:
    explicit TCheckState(QSet<QString> checked) : keys_(std::move(checked)) {}

    bool IsChecked(const QString& key) const { return all_ != keys_.contains(key); }
    void Set(const QString& key, bool checked)
    {
        if (checked != all_)
            keys_.insert(key);
        else
            keys_.remove(key);
    }
    void SetAll(bool checked)
    {
        all_ = checked;
        keys_.clear();
    }

    // The list string of the checked keys in the order that forEach(visit) visits them; a key
    // checked but never visited is left out. Leaves the state empty.
    template <class ForEach> QString TakeListString(ForEach&& forEach)
    {
        data::KeyListWriter out;
        if (all_) {
            const QSet<QString> unchecked = std::exchange(keys_, {});
            forEach([&](const QString& key) {
                if (!unchecked.contains(key))
                    out.Add(key);
                return true;
            });
        } else if (!keys_.isEmpty()) {
            // Each key once, and no further reading once every checked key has been found.
            QSet<QString> pending = std::exchange(keys_, {});
            qsizetype characters = 0;
            for (const QString& key : pending)
                characters += key.size();
            out.Reserve(pending.size(), characters);
            forEach([&](const QString& key) {
                if (pending.remove(key))
                    out.Add(key);
                return !pending.isEmpty();
            });
        }
        all_ = false;
        return out.Take();
    }

private:
    bool all_ = false;
    QSet<QString> keys_; // the checked keys; after SetAll(true) the unchecked ones
};

// Shows the wait cursor while a long read runs.
class TWaitCursor final {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The fields of the data set with a check box in the first column.
class TCheckModel final : public TFieldsModel {
public:
    TCheckModel(data::TDataSet* dataSet, int keyColumn, TCheckState checks, QObject* parent)
        : TFieldsModel(dataSet, parent), keyColumn_(keyColumn), checks_(std::move(checks))
    {
        if (!Columns().isEmpty()) {
            firstField_ = Columns().first();
            firstColumn_ = dataSet->ColumnOf(firstField_->FieldName());
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = TFieldsModel::flags(index);
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::CheckStateRole && index.isValid() && index.column() == 0)
            return checks_.IsChecked(KeyAt(index.row())) ? Qt::Checked : Qt::Unchecked;
        return TFieldsModel::data(index, role);
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0)
            return false;
        checks_.Set(KeyAt(index.row()), value.toInt() == Qt::Checked);
        // A key may stand on other rows the grid shows; their boxes follow it.
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, 0), {Qt::CheckStateRole});
        return true;
    }

    void Toggle(int row)
    {
        if (row < 0 || row >= rowCount())
            return;
        setData(index(row, 0), checks_.IsChecked(KeyAt(row)) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    void SetAll(bool checked)
    {
        checks_.SetAll(checked);
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

    // The first row at or after `from` whose first column starts with the text (case ignored);
    // -1 when none. The rows the grid holds are searched first; past them the query is read on
    // without keeping rows, and only a row found there is read into the grid (with the rows before
    // it), so a text that no row starts with leaves the grid as it was.
    int Locate(const QString& text, int from)
    {
        if (firstColumn_ < 0 || text.isEmpty())
            return -1;
        const data::TRowsModel* source = DataSet()->Model();
        from = std::max(0, from);
        for (int row = from; row < source->rowCount(); ++row)
            if (Matches(source->data(source->index(row, firstColumn_)), text))
                return row;
        if (!source->canFetchMore())
            return -1;
        const TWaitCursor wait;
        if (!cursor_)
            cursor_ = std::make_unique<TRowCursor>(*DataSet());
        int found = -1;
        for (bool on = cursor_->SeekTo(std::max(from, source->rowCount())); on; on = cursor_->Next()) {
            if (Matches(cursor_->Value(firstColumn_), text)) {
                found = cursor_->Row();
                break;
            }
        }
        if (found < 0)
            return -1;
        while (found >= source->rowCount() && DataSet()->FetchMore()) {
        }
        return found < source->rowCount() ? found : -1;
    }

    // The list string of the checked keys in row order. Leaves nothing checked.
    QString TakeListString()
    {
        const data::TDataSet& dataSet = *DataSet();
        const int keyColumn = keyColumn_;
        return checks_.TakeListString([&](const auto& visit) { forEachKey(dataSet, keyColumn, visit); });
    }

private:
    QString KeyAt(int row) const
    {
        const data::TRowsModel* source = DataSet()->Model();
        return source->data(source->index(row, keyColumn_)).toString();
    }

    bool Matches(const QVariant& value, const QString& text) const
    {
        const QString shown = firstField_->OnGetText ? firstField_->DisplayTextOf(value)
                                                     : (value.isNull() ? QString() : value.toString());
        return shown.startsWith(text, Qt::CaseInsensitive);
    }

    const int keyColumn_;
    data::TField* firstField_ = nullptr;
    int firstColumn_ = -1;
    TCheckState checks_;
    std::unique_ptr<TRowCursor> cursor_; // the search's reading past the grid's rows
};

// Paints the grid's cells: the check box of the first column and each cell's text on one line,
// laid out once (elided only when it does not fit). The generic delegate lays a cell's text out
// several times per paint to place its parts, which was half of the time the list took to show
// its first rows. A click on the check box toggles it, as with the generic delegate.
class TCheckDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
        const int margin = Margin(option);
        QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
        if (index.column() == 0) {
            QStyleOptionViewItem check = option;
            check.rect = CheckRect(option);
            check.state &= ~QStyle::State_HasFocus;
            check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
            textRect.setLeft(check.rect.right() + 1 + 2 * margin);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || textRect.width() <= 0)
            return;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        painter->save();
        painter->setPen(option.palette.color(group, option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                          : QPalette::Text));
        painter->setFont(option.font);
        painter->setClipRect(textRect);
        const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        QTextLayout layout(text, option.font, painter->device());
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setNumColumns(int(text.size())); // one line, however long
        layout.endLayout();
        const qreal y = textRect.top() + (textRect.height() - line.height()) / 2;
        if (line.naturalTextWidth() <= textRect.width()) {
            const qreal x = align & Qt::AlignRight ? textRect.right() + 1 - line.naturalTextWidth() : textRect.left();
            line.draw(painter, QPointF(x, y));
        } else {
            const QString elided = QFontMetrics(option.font).elidedText(text, Qt::ElideRight, textRect.width());
            painter->drawText(textRect, int(Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine), elided);
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (index.column() != 0 || !(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CheckRect(option).contains(mouse->position().toPoint()))
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    // Where the check box of a first-column cell is drawn.
    static QRect CheckRect(const QStyleOptionViewItem& option)
    {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
        return {option.rect.left() + Margin(option), option.rect.top() + (option.rect.height() - height) / 2, width,
                height};
    }

private:
    static int Margin(const QStyleOptionViewItem& option)
    {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    }
};

class TPickListDialog final : public QDialog {
public:
    TPickListDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet, int keyColumn, TCheckState checks)
        : QDialog(parent), model_(new TCheckModel(dataSet, keyColumn, std::move(checks), this)),
          view_(new QTableView(this)), search_(new QLineEdit(this))
    {
        setObjectName(QStringLiteral("dlgPesquisaLista"));
        setWindowTitle(title);
        view_->setObjectName(QStringLiteral("grdPesquisaLista"));
        // The row header goes before the model comes: a visible one measures the labels of up to
        // 200 rows for its width, which is a good part of the list's opening time.
        view_->verticalHeader()->hide();
        view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        view_->horizontalHeader()->setStretchLastSection(true);
        // Codes and names need no kerning or ligatures; without them a cell's text is laid out in
        // about three quarters of the time (scripts that need shaping are still shaped).
        QFont cellFont = view_->font();
        cellFont.setStyleStrategy(QFont::PreferNoShaping);
        view_->setFont(cellFont);
        view_->setModel(model_);
        view_->setItemDelegate(new TCheckDelegate(view_));
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view_->setTabKeyNavigation(false);
        // The lookup list's widths, and room for the check box in the first column.
        const int checkWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        int total = 0;
        for (int i = 0; i < model_->Columns().size(); ++i) {
            const int w =
                TLookupDialog::ColumnWidth(view_->fontMetrics(), model_->Columns().at(i)) + (i == 0 ? checkWidth : 0);
            view_->setColumnWidth(i, w);
            total += w;
        }
        search_->setObjectName(QStringLiteral("edtBusca"));
        search_->setPlaceholderText(QStringLiteral("Digite para localizar"));

        auto* all = button("btnMarcarTodos", QStringLiteral("Marcar todos"));
        auto* none = button("btnDesmarcarTodos", QStringLiteral("Desmarcar todos"));
        auto* ok = button("btnOK", QStringLiteral("OK"));
        auto* cancel = button("btnCancelar", QStringLiteral("Cancelar"));
        ok->setDefault(true);
        vcl::Connect(all, &QPushButton::clicked, this, [this] { model_->SetAll(true); });
        vcl::Connect(none, &QPushButton::clicked, this, [this] { model_->SetAll(false); });
        vcl::Connect(ok, &QPushButton::clicked, this, [this] { accept(); });
        vcl::Connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        vcl::Connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { searchEdited(text); });

        auto* top = new QHBoxLayout;
        top->addWidget(search_, 1);
        top->addWidget(all);
        top->addWidget(none);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(ok);
        bottom->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(view_, 1);
        layout->addLayout(bottom);
        setTabOrder(view_, search_);
        setTabOrder(search_, all);
        setTabOrder(all, none);
        setTabOrder(none, ok);
        setTabOrder(ok, cancel);

        search_->installEventFilter(this);
        view_->installEventFilter(this);
        view_->viewport()->installEventFilter(this);
        resize(std::min(760, std::max(400, total + 40)), 420);
        selectRow(0);
        view_->setFocus();
    }

    TCheckModel* Model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool handled = false;
        if (event->type() == QEvent::KeyPress && (watched == view_ || watched == search_)) {
            handled = true; // a key whose handling failed is not handled a second time
            vcl::Dispatch([&] { handled = keyPressed(watched, static_cast<QKeyEvent*>(event)); });
        } else if (event->type() == QEvent::MouseButtonDblClick && watched == view_->viewport()) {
            handled = true;
            vcl::Dispatch([&] {
                const QModelIndex index = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (index.isValid()) {
                    selectRow(index.row());
                    model_->Toggle(index.row());
                }
            });
        }
        return handled || QDialog::eventFilter(watched, event);
    }

private:
    QPushButton* button(const char* name, const QString& text)
    {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false); // Enter is OK wherever the focus is
        return b;
    }

    bool keyPressed(QObject* watched, QKeyEvent* key)
    {
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_Space:
            if (plain && (watched == view_ || search_->text().isEmpty())) {
                model_->Toggle(currentRow());
                return true;
            }
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (watched == search_) {
                view_->setFocus();
                QCoreApplication::sendEvent(view_, key);
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            if (watched == view_ && !search_->text().isEmpty()) {
                typeIntoSearch(key);
                return true;
            }
            return false;
        default:
            // Typing in the grid is the search's: the text goes to the search field.
            if (watched == view_ && plain && !key->text().isEmpty() && key->text().at(0).isPrint()) {
                typeIntoSearch(key);
                return true;
            }
            return false;
        }
    }

    void typeIntoSearch(QKeyEvent* key)
    {
        search_->setFocus();
        search_->end(false);
        QCoreApplication::sendEvent(search_, key);
    }

    // Each text typed remembers the row it found, so that typing on searches on from that row and
    // erasing goes back to the row found before; only a text edited elsewhere searches from the top.
    void searchEdited(const QString& text)
    {
        while (!trail_.isEmpty() && !text.startsWith(trail_.last().text, Qt::CaseInsensitive))
            trail_.removeLast();
        if (text.isEmpty())
            return;
        int row = -1;
        if (!trail_.isEmpty() && trail_.last().text.compare(text, Qt::CaseInsensitive) == 0) {
            row = trail_.last().row;
        } else if (!trail_.isEmpty() && trail_.last().row < 0) {
            trail_.append({text, -1}); // no row starts with a shorter text either
        } else {
            row = model_->Locate(text, trail_.isEmpty() ? 0 : trail_.last().row);
            trail_.append({text, row});
        }
        if (row >= 0)
            selectRow(row);
    }

    int currentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }

    void selectRow(int row)
    {
        if (row < 0 || row >= model_->rowCount())
            return;
        const QModelIndex index = model_->index(row, 0);
        view_->setCurrentIndex(index);
        view_->scrollTo(index);
    }

    struct Found {
        QString text;
        int row;
    };

    TCheckModel* model_;
    QTableView* view_;
    QLineEdit* search_;
    QList<Found> trail_;
};

} // namespace

void PesquisaLista(data::TDataSource* DataSource, const QString& KeyField, const QString& Caption, bool /*Reserved*/,
                   QString& List)
{
    const qsizetype bar = Caption.indexOf(QLatin1Char('|'));
    const QString title = bar < 0 ? Caption : Caption.left(bar);
    const QString emptyText = bar < 0 ? QString() : Caption.mid(bar + 1);
    data::TDataSet* dataSet = DataSource ? DataSource->DataSet : nullptr;
    if (!dataSet || dataSet->IsEmpty()) {
        if (!emptyText.isEmpty())
            vcl::presenter().ShowMessage(vcl::MessageKind::Information, emptyText);
        return;
    }
    const int keyColumn = dataSet->ColumnOf(KeyField);
    if (keyColumn < 0) // an error of the caller's design
        throw data::EDatabaseError(
            QStringLiteral("%1: campo '%2' não encontrado.").arg(dataSet->OwnerName(), KeyField));
    QSet<QString> checked;
    checked.reserve(List.count(QLatin1Char(',')) + 1); // a key per comma, at most; spares rehashing
    data::DecodeKeys(List, [&](QString&& key) { checked.insert(std::move(key)); });

    TPickListDialog dialog(QApplication::activeWindow(), title, dataSet, keyColumn, TCheckState(std::move(checked)));
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    const TWaitCursor wait;
    List = dialog.Model()->TakeListString();
}

} // namespace comp
