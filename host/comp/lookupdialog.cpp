// The lookup list and its model.
#include "host/comp/lookupdialog.h"

#include "host/vcl/dispatch.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace comp {

TFieldsModel::TFieldsModel(data::TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), dataSet_(dataSet)
{
    for (data::TField* f : dataSet->Fields())
        if (f->Visible())
            columns_.append(f);
    QSqlQueryModel* source = dataSet->Model();
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int TFieldsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->Model()->rowCount();
}

int TFieldsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TFieldsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    data::TField* field = columns_.at(index.column());
    const int c = dataSet_->ColumnOf(field->FieldName());
    if (c < 0)
        return {};
    const QVariant value = dataSet_->Model()->record(index.row()).value(c);
    QString text;
    // A display handler that fails shows the stored value instead of breaking the list.
    if (!vcl::Dispatch([&] { text = field->DisplayTextOf(value); }))
        text = value.toString();
    return text;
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
    const int c = dataSet_->ColumnOf(columns_.first()->FieldName());
    QSqlQueryModel* source = dataSet_->Model();
    for (int row = std::max(0, from);; ++row) {
        while (row >= source->rowCount()) {
            if (!source->canFetchMore())
                return -1;
            dataSet_->FetchMore();
        }
        if (source->record(row).value(c).toString().startsWith(text, Qt::CaseInsensitive))
            return row;
    }
}

TLookupDialog::TLookupDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet)
    : QDialog(parent), model_(new TFieldsModel(dataSet, this)), search_(new QLineEdit(this)),
      view_(new QTableView(this))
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
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(true);
    const int charWidth = fontMetrics().averageCharWidth();
    int total = 0;
    for (int i = 0; i < model_->Columns().size(); ++i) {
        const int w = std::max(60, (model_->Columns().at(i)->DisplayWidth() + 2) * charWidth);
        view_->setColumnWidth(i, w);
        total += w;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(view_, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        vcl::Dispatch([&] {
            const int row = model_->FindPrefix(text);
            if (row >= 0)
                SelectRow(row);
        });
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(view_);
    layout->addWidget(buttons);
    search_->installEventFilter(this);
    view_->installEventFilter(this);
    resize(std::min(760, std::max(360, total + 40)), 420);
    SelectRow(0);
    search_->setFocus();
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
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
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
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace comp
