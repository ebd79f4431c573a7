// The lookup list, its model and its type-ahead.
#include "host/comp/lookupdialog.h"

#include "host/vcl/dispatch.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace comp {

TFieldsModel::TFieldsModel(data::TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), dataSet_(dataSet)
{
    for (data::TField* f : dataSet->Fields())
        if (f->Visible())
            columns_.append(f);
    mapColumns();
    data::TRowsModel* source = dataSet->Model();
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        mapColumns();
        endResetModel();
    });
}

void TFieldsModel::mapColumns()
{
    sourceColumns_.clear();
    for (const data::TField* f : columns_)
        sourceColumns_.append(dataSet_->ColumnOf(f->FieldName()));
}

int TFieldsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->Model()->rowCount();
}

int TFieldsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString TFieldsModel::DisplayText(int row, int column) const
{
    const int c = sourceColumns_.value(column, -1);
    if (c < 0)
        return QString();
    const data::TRowsModel* source = dataSet_->Model();
    return columns_.at(column)->DisplayTextOf(source->data(source->index(row, c)));
}

bool TFieldsModel::StartsWith(int row, const QString& text) const
{
    return !columns_.isEmpty() && DisplayText(row, 0).startsWith(text, Qt::CaseInsensitive);
}

QVariant TFieldsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool number = dynamic_cast<const data::TADOIBFloatField*>(columns_.at(index.column()));
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    try {
        return DisplayText(index.row(), index.column());
    } catch (...) {
        // Views ask while painting, where no message can be shown: a display handler that fails
        // shows the stored value instead of breaking the list.
        const int c = sourceColumns_.value(index.column(), -1);
        const data::TRowsModel* source = dataSet_->Model();
        return c < 0 ? QString() : source->data(source->index(index.row(), c)).toString();
    }
}

QVariant TFieldsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section)->DisplayLabel();
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TFieldsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && dataSet_->Active() && dataSet_->Model()->canFetchMore();
}

void TFieldsModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        vcl::Dispatch([this] { dataSet_->FetchMore(); });
}

int TFieldsModel::FindPrefix(const QString& text, int from)
{
    if (columns_.isEmpty() || text.isEmpty())
        return -1;
    for (int row = std::max(0, from);; ++row) {
        while (row >= rowCount()) {
            if (!canFetchMore({}))
                return -1;
            dataSet_->FetchMore();
        }
        if (StartsWith(row, text))
            return row;
    }
}

TTypeAhead::TTypeAhead(TFieldsModel* model, QObject* parent) : QObject(parent), model_(model)
{
    step_.setSingleShot(true);
    step_.setInterval(0);
    connect(&step_, &QTimer::timeout, this, [this] {
        if (!vcl::Dispatch([this] { scan(kRowsPerStep); }))
            pending_ = false;
    });
    // New rows from another query: what was found no longer holds.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Reset(); });
}

void TTypeAhead::Reset()
{
    step_.stop();
    pending_ = false;
    steps_.clear();
    text_.clear();
    next_ = 0;
}

void TTypeAhead::Search(const QString& text)
{
    if (text.isEmpty()) {
        Reset();
        return;
    }
    // A text searched before (Backspace, or typed again) is answered from memory.
    const auto known = std::find_if(steps_.cbegin(), steps_.cend(),
                                    [&](const Step& s) { return s.text.compare(text, Qt::CaseInsensitive) == 0; });
    if (known != steps_.cend()) {
        step_.stop();
        pending_ = false;
        text_ = text;
        report(known->row);
        return;
    }
    // Keep the searches that this text extends; the longest of them says where to go on.
    qsizetype kept = steps_.size();
    while (kept > 0 && !text.startsWith(steps_.at(kept - 1).text, Qt::CaseInsensitive))
        --kept;
    steps_.resize(kept);
    int from = steps_.isEmpty() ? 0 : steps_.last().row;
    const bool goesOn = pending_ && text.startsWith(text_, Qt::CaseInsensitive);
    text_ = text;
    if (from < 0) { // it extends a text that no row matches
        finish(-1);
        return;
    }
    // The rows a search in progress has passed did not match its text, nor can they match a longer one.
    if (goesOn)
        from = std::max(from, next_);
    next_ = from;
    pending_ = true;
    scan(kRowsPerKey);
}

void TTypeAhead::scan(int budget)
{
    try {
        for (int examined = 0;; ++examined, ++next_) {
            if (examined >= budget) {
                step_.start();
                return;
            }
            while (next_ >= model_->rowCount()) {
                if (!model_->canFetchMore({})) {
                    finish(-1);
                    return;
                }
                model_->DataSet()->FetchMore();
            }
            if (model_->StartsWith(next_, text_)) {
                finish(next_);
                return;
            }
        }
    } catch (...) {
        step_.stop();
        pending_ = false;
        throw;
    }
}

void TTypeAhead::finish(int row)
{
    step_.stop();
    pending_ = false;
    steps_.append({text_, row});
    report(row);
}

void TTypeAhead::report(int row)
{
    if (row >= 0)
        emit found(row);
    else
        emit notFound();
}

int TLookupDialog::ColumnWidth(const QFontMetrics& metrics, const data::TField* field)
{
    const int chars = field->DisplayWidth() > 0 ? field->DisplayWidth() : 10;
    return std::max(chars * metrics.averageCharWidth(), metrics.horizontalAdvance(field->DisplayLabel())) + 16;
}

TLookupDialog::TLookupDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet)
    : QDialog(parent), model_(new TFieldsModel(dataSet, this)), typeAhead_(new TTypeAhead(model_, this)),
      search_(new QLineEdit(this)), view_(new QTableView(this))
{
    setObjectName(QStringLiteral("dlgPesquisa"));
    setWindowTitle(title);
    search_->setObjectName(QStringLiteral("edtBusca"));
    search_->setPlaceholderText(QStringLiteral("Digite para localizar"));
    view_->setObjectName(QStringLiteral("grdPesquisa"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setTabKeyNavigation(false);
    // Fixed row heights and column widths: nothing here may measure the rows, which would read
    // the whole query (a header sized to its contents, resizeColumnsToContents, scrollToBottom).
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(true);
    int total = 0;
    for (int i = 0; i < model_->Columns().size(); ++i) {
        const int w = ColumnWidth(view_->fontMetrics(), model_->Columns().at(i));
        view_->setColumnWidth(i, w);
        total += w;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btbPesquisa"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (SelectedRow() >= 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        SelectRow(index.row());
        accept();
    });
    vcl::Connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        markSearch(true);
        typeAhead_->Search(text);
    });
    connect(typeAhead_, &TTypeAhead::found, this, [this](int row) {
        markSearch(true);
        SelectRow(row);
    });
    connect(typeAhead_, &TTypeAhead::notFound, this, [this] { markSearch(false); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(view_);
    layout->addWidget(buttons);
    search_->installEventFilter(this);
    view_->installEventFilter(this);
    const int frame = 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width();
    const auto margins = layout->contentsMargins();
    resize(std::clamp(total + frame + margins.left() + margins.right(), 360, 900), 420);
    SelectRow(0);
    search_->setFocus();
}

void TLookupDialog::markSearch(bool found)
{
    QPalette pal = search_->palette();
    pal.setColor(QPalette::Text, found ? palette().color(QPalette::Text) : QColor(200, 0, 0));
    search_->setPalette(pal);
}

void TLookupDialog::done(int result)
{
    typeAhead_->Reset();
    QDialog::done(result);
}

int TLookupDialog::SelectedRow() const
{
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TLookupDialog::SelectRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, 0);
    view_->setCurrentIndex(index);
    view_->selectRow(row);
    view_->scrollTo(index);
}

bool TLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (SelectedRow() >= 0)
            accept();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == search_) {
            if (SelectedRow() < 0)
                SelectRow(0);
            QCoreApplication::sendEvent(view_, event);
            return true;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (watched == search_ && (mods & Qt::ControlModifier)) {
            QCoreApplication::sendEvent(view_, event);
            return true;
        }
        break;
    case Qt::Key_Backspace:
        if (watched == view_) {
            search_->setFocus();
            QCoreApplication::sendEvent(search_, event);
            return true;
        }
        break;
    default:
        // Typing in the list types into the search.
        if (watched == view_ && !key->text().isEmpty() && key->text().at(0).isPrint() &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            search_->setFocus();
            QCoreApplication::sendEvent(search_, event);
            return true;
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace comp
