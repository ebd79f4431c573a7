// The pick list: its list string, its check state, the forward-only reading of the data set's
// rows behind it, and the dialog.
#include "host/comp/picklist.h"

#include "host/comp/gridpaint.h"
#include "host/comp/listsearch.h"
#include "host/comp/lookupdialog.h"
#include "host/data/errors.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/graphics.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace comp {

namespace {

// The keys of a list string, held in the string itself: a hash table of the keys' positions in it
// (four bytes a key, twice over), so that a list of a million keys costs a few megabytes besides
// the string, which the caller holds anyway. Keys with doubled quotes, rare, are kept apart.
class TKeySet final {
public:
    TKeySet() = default;
    explicit TKeySet(const QString& list) : list_(list)
    {
        qsizetype capacity = 16;
        const qsizetype commas = list.count(QLatin1Char(','));
        while (capacity < 2 * (commas + 1))
            capacity *= 2;
        std::vector<quint32> table;
        bool sized = false;
        data::DecodeKeys(list_, [&](QStringView key, qsizetype at, bool doubled) {
            if (!sized) {
                table.assign(size_t(capacity), 0);
                sized = true;
            }
            if (doubled) {
                if (!apart_.contains(key.toString())) {
                    apart_.insert(key.toString());
                    ++size_;
                }
                return;
            }
            const size_t mask = table.size() - 1;
            for (size_t slot = qHash(key) & mask;; slot = (slot + 1) & mask) {
                if (table[slot] == 0) {
                    table[slot] = quint32(at + 1);
                    ++size_;
                    return;
                }
                if (keyAt(table[slot]) == key)
                    return; // listed twice
            }
        });
        slots_ = std::move(table);
    }

    qsizetype size() const { return size_; }
    // The slot that holds the key: the key's identity for the set; -1 when it is not held, -2 for
    // a key kept apart.
    qsizetype find(QStringView key) const
    {
        if (key.contains(QLatin1Char('"')))
            return apart_.contains(key.toString()) ? -2 : -1;
        if (slots_.empty())
            return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t slot = qHash(key) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0)
                return -1;
            if (keyAt(slots_[slot]) == key)
                return qsizetype(slot);
        }
    }
    bool contains(QStringView key) const { return find(key) != -1; }
    qsizetype slotCount() const { return qsizetype(slots_.size()); }

private:
    QStringView keyAt(quint32 stored) const
    {
        const qsizetype from = qsizetype(stored) - 1;
        return QStringView(list_).mid(from, list_.indexOf(QLatin1Char('"'), from) - from);
    }

    QString list_;
    std::vector<quint32> slots_; // 0: empty; else 1 + the position of a key's first character
    QSet<QString> apart_;
    qsizetype size_ = 0;
};

// Reads a column of a statement run again forward-only, row by row, until visit returns false.
template <class Visit> void readForward(const data::TDataSet& dataSet, data::TRerun& rerun, int column, Visit&& visit)
{
    QSqlQuery& query = rerun.Query();
    while (query.next())
        if (!visit(query.value(column).toString()))
            return;
    if (query.lastError().isValid()) {
        dataSet.NoteError(query.lastError());
        throw data::EDatabaseError(QStringLiteral("ler as linhas da consulta"), dataSet.OwnerName(), query.lastError());
    }
}

// Calls visit(key) with the key of every row of the data set, in row order, until it returns
// false. Rows the grid's model already holds in full are read from it; otherwise the query is
// read again forward-only, so that the model never has to hold every row: its key column alone
// where the statement's order can be given outside (a million keys in about half the time of
// whole rows), the whole statement otherwise.
template <class Visit> void forEachKey(const data::TDataSet& dataSet, const QString& keyField, Visit&& visit)
{
    const data::TRowsModel* model = dataSet.Model();
    const int keyColumn = dataSet.ColumnOf(keyField);
    if (!model->canFetchMore()) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (!visit(model->data(model->index(row, keyColumn)).toString()))
                return;
        return;
    }
    const data::TStatementOrder order = dataSet.OwnOrder();
    const QString key = model->record().fieldName(keyColumn);
    if (!order.columns.isEmpty() && data::IsPlainIdentifier(key)) {
        QStringList items;
        for (const QString& item : order.columns)
            items.append(QStringLiteral("Q.") + item);
        const std::unique_ptr<data::TRerun> rerun =
            dataSet.RerunColumns(QStringLiteral("Q.") + key, items.join(QStringLiteral(", ")), order.at);
        readForward(dataSet, *rerun, 0, visit);
        return;
    }
    const std::unique_ptr<data::TRerun> rerun = dataSet.Rerun();
    readForward(dataSet, *rerun, keyColumn, visit);
}

// Which keys are checked: the keys of the list string the list opened with, or, after "check
// all" or "uncheck all", every key or none; in both cases but the keys toggled since (flipped_),
// so that checking all costs nothing however many rows there are.
class TCheckState final {
public:
    explicit TCheckState(TKeySet initial) : initial_(std::move(initial)), held_(initial_.size()) {}

    bool IsChecked(const QString& key) const
    {
        return (whole_ ? all_ : initial_.contains(key)) != flipped_.contains(key);
    }
    void Set(const QString& key, bool checked)
    {
        if (checked == IsChecked(key))
            return;
        if (!flipped_.remove(key))
            flipped_.insert(key);
        held_ += checked ? 1 : -1;
    }
    void SetAll(bool checked, qint64 rows)
    {
        whole_ = true;
        all_ = checked;
        initial_ = TKeySet();
        flipped_.clear();
        held_ = checked ? rows : 0;
    }
    // How many keys are checked (keys of the opening list that the rows lack included).
    qint64 Checked() const { return held_; }

    // The list string of the checked keys in the order that forEach(visit) visits them; a key
    // checked but never visited is left out. Leaves the state empty.
    template <class ForEach> QString TakeListString(ForEach&& forEach)
    {
        data::KeyListWriter out;
        if (whole_ && all_) {
            forEach([&](const QString& key) {
                if (!flipped_.contains(key))
                    out.Add(key);
                return true;
            });
        } else if (held_ > 0) {
            // Each key once, and no further reading once every checked key has been found.
            qint64 pending = held_;
            std::vector<bool> written(size_t(initial_.slotCount()), false);
            QSet<QString> added = whole_ ? flipped_ : QSet<QString>();
            if (!whole_)
                for (const QString& key : std::as_const(flipped_))
                    if (!initial_.contains(key))
                        added.insert(key);
            QSet<QString> apart; // written keys kept apart by the set
            forEach([&](const QString& key) {
                if (added.remove(key)) {
                    out.Add(key);
                    return --pending > 0;
                }
                if (whole_ || flipped_.contains(key))
                    return true;
                const qsizetype slot = initial_.find(key);
                if (slot == -1)
                    return true;
                if (slot >= 0) {
                    if (written[size_t(slot)])
                        return true;
                    written[size_t(slot)] = true;
                } else if (apart.contains(key)) {
                    return true;
                } else {
                    apart.insert(key);
                }
                out.Add(key);
                return --pending > 0;
            });
        }
        initial_ = TKeySet();
        flipped_.clear();
        whole_ = all_ = false;
        held_ = 0;
        return out.Take();
    }

private:
    TKeySet initial_;
    bool whole_ = false; // after "check all" or "uncheck all"
    bool all_ = false;   // which of the two
    QSet<QString> flipped_;
    qint64 held_ = 0;
};

// The fields of the data set with a check box in the first column.
class TCheckModel final : public TFieldsModel {
public:
    TCheckModel(data::TDataSet* dataSet, const QString& keyField, TCheckState checks, QObject* parent)
        : TFieldsModel(dataSet, parent), keyField_(keyField), checks_(std::move(checks))
    {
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
        changed();
        return true;
    }

    void Toggle(int row)
    {
        if (row < 0 || row >= rowCount())
            return;
        setData(index(row, 0), checks_.IsChecked(KeyAt(row)) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    // Checks or unchecks every row shown: all of the data set's, or a search's.
    void SetAll(bool checked, const TListRows& rows)
    {
        if (rows.Text().isEmpty()) {
            checks_.SetAll(checked, Total());
        } else {
            const vcl::TWaitCursor wait;
            forEachKey(*rows.Rows(), keyField_, [&](const QString& k) {
                checks_.Set(k, checked);
                return true;
            });
        }
        changed();
    }

    // The rows of the data set, counted once.
    qint64 Total()
    {
        if (total_ < 0)
            total_ = DataSet()->CountRows();
        return total_;
    }
    bool TotalKnown() const { return total_ >= 0; }
    qint64 Checked() const { return checks_.Checked(); }

    // The list string of the checked keys in the data set's row order. Leaves nothing checked.
    QString TakeListString()
    {
        const data::TDataSet& dataSet = *DataSet();
        return checks_.TakeListString([&](const auto& visit) { forEachKey(dataSet, keyField_, visit); });
    }

    std::function<void()> OnChecksChanged;

private:
    QString KeyAt(int row) const
    {
        const data::TRowsModel* source = Rows()->Model();
        return source->data(source->index(row, Rows()->ColumnOf(keyField_))).toString();
    }

    void changed()
    {
        // A key may stand on other rows the grid shows; their boxes follow it.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
        if (OnChecksChanged)
            OnChecksChanged();
    }

    const QString keyField_;
    TCheckState checks_;
    qint64 total_ = -1;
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
    TPickListDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet, const QString& keyField,
                    TCheckState checks)
        : QDialog(parent), model_(new TCheckModel(dataSet, keyField, std::move(checks), this)),
          view_(new QTableView(this)), search_(new QLineEdit(this)), notice_(new QLabel(this)), count_(new QLabel(this))
    {
        setObjectName(QStringLiteral("dlgPesquisaLista"));
        setWindowTitle(title);
        // The grid's cells too: a variant of the font without shaping laid a cell out in about
        // three quarters of the time, but its letters were drawn anew on the first opening.
        setFont(ListFont());
        view_->setObjectName(QStringLiteral("grdPesquisaLista"));
        // The row header goes before the model comes: a visible one measures the labels of up to
        // 200 rows for its width, which is a good part of the list's opening time.
        view_->verticalHeader()->hide();
        view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        view_->horizontalHeader()->setStretchLastSection(true);
        view_->horizontalHeader()->setHighlightSections(false);
        DrawGridInPieces(view_);
        view_->setModel(model_);
        view_->setItemDelegate(new TCheckDelegate(view_));
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view_->setTabKeyNavigation(false);
        search_->setObjectName(QStringLiteral("edtBusca"));
        search_->setPlaceholderText(QStringLiteral("Localizar por código ou nome (Espaço na lista marca a linha)"));
        search_->setToolTip(QStringLiteral("Digite o começo do código ou de uma palavra do nome. Aqui o Espaço "
                                           "faz parte do texto; na lista, marca ou desmarca a linha."));
        notice_->setObjectName(QStringLiteral("lblBusca"));
        count_->setObjectName(QStringLiteral("lblMarcados"));
        finder_ = new TListFinder(model_, search_, notice_, view_, this);
        connect(finder_, &TListFinder::found, this, [this](int row) { selectRow(row); });
        model_->OnChecksChanged = [this] { showCount(); };

        auto* all = button("btnMarcarTodos", QStringLiteral("Marcar todos"));
        auto* none = button("btnDesmarcarTodos", QStringLiteral("Desmarcar todos"));
        all->setToolTip(QStringLiteral("Marca todas as linhas mostradas: todas, ou as encontradas pela busca."));
        none->setToolTip(QStringLiteral("Desmarca todas as linhas mostradas: todas, ou as encontradas pela busca."));
        auto* ok = button("btnOK", QStringLiteral("OK"));
        auto* cancel = button("btnCancelar", QStringLiteral("Cancelar"));
        ok->setDefault(true);
        vcl::Connect(all, &QPushButton::clicked, this, [this] { model_->SetAll(true, *finder_->Rows()); });
        vcl::Connect(none, &QPushButton::clicked, this, [this] { model_->SetAll(false, *finder_->Rows()); });
        vcl::Connect(ok, &QPushButton::clicked, this, [this] { accept(); });
        vcl::Connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        vcl::Connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { finder_->Search(text); });

        auto* top = new QHBoxLayout;
        top->addWidget(search_, 1);
        top->addWidget(all);
        top->addWidget(none);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(count_, 1);
        bottom->addWidget(ok);
        bottom->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(notice_);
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
        // The lookup list's widths, and room for the check box in the first column.
        const int checkWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        const QList<int> widths = FitColumns(*model_, view_->fontMetrics(), 760 - 40, checkWidth);
        int total = 0;
        for (int i = 0; i < widths.size(); ++i) {
            view_->setColumnWidth(i, widths.at(i));
            total += widths.at(i);
        }
        resize(std::min(760, std::max(400, total + 40)), 420);
        selectRow(0);
        view_->setFocus();
        if (!dataSet->Model()->canFetchMore())
            model_->Total(); // every row read: counted without the database
        showCount();
        countPending_ = !model_->TotalKnown();
    }

    TCheckModel* Model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool handled = false;
        if (event->type() == QEvent::Paint && watched == view_->viewport() && countPending_) {
            // A large table's rows are counted once its first rows have been painted.
            countPending_ = false;
            QTimer::singleShot(0, this, [this] { vcl::Dispatch([this] { model_->Total(), showCount(); }); });
        } else if (event->type() == QEvent::KeyPress && (watched == view_ || watched == search_)) {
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

    void showCount()
    {
        const QLocale locale;
        const qint64 checked = model_->Checked();
        QString text =
            (checked == 1 ? QStringLiteral("%1 marcado") : QStringLiteral("%1 marcados")).arg(locale.toString(checked));
        if (model_->TotalKnown())
            text += QStringLiteral(" de %1").arg(locale.toString(model_->Total()));
        count_->setText(text);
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
            // In the list Space marks; in the search box it is part of the text.
            if (plain && watched == view_) {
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

    int currentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }

    void selectRow(int row)
    {
        if (row < 0 || row >= model_->rowCount())
            return;
        const QModelIndex index = model_->index(row, 0);
        view_->setCurrentIndex(index);
        view_->scrollTo(index);
    }

    TCheckModel* model_;
    QTableView* view_;
    QLineEdit* search_;
    QLabel* notice_;
    QLabel* count_;
    TListFinder* finder_ = nullptr;
    bool countPending_ = false;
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
    if (dataSet->ColumnOf(KeyField) < 0) // an error of the caller's design
        throw data::EDatabaseError(
            QStringLiteral("%1: campo '%2' não encontrado.").arg(dataSet->OwnerName(), KeyField));
    TKeySet checked(List);

    TPickListDialog dialog(QApplication::activeWindow(), title, dataSet, KeyField, TCheckState(std::move(checked)));
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    const vcl::TWaitCursor wait;
    List = dialog.Model()->TakeListString();
}

} // namespace comp
