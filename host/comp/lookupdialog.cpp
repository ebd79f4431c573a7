// The lookup list, its model and its search.
#include "host/comp/lookupdialog.h"

#include "host/comp/gridpaint.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/graphics.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace comp {

// Shows a data set's visible fields in a modal grid that can be searched, sorted and picked from.
// The model takes its columns from the caller's fields once, but its rows from whichever data set
// TListRows offers at the moment, relaying that set's insertions and resets as its own. A typed
// text runs from the search box through TListFinder to TListRows, whose rowsChanged swaps the
// model's rows; the finder's found signal then makes the first row current. Because a shown row's
// number need not be its number in the caller's data set, the pick is translated back by comparing
// values.
TFieldsModel::TFieldsModel(data::TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet), rows_(dataSet)
{
    for (data::TField* f : dataSet->Fields())
        if (f->Visible())
            columns_.append(f);
    follow(dataSet);
}

// Emits no reset of its own: SetRows brackets the call with one, and the constructor runs before a
// view is attached. The old links go first, or the former data set's model would still announce
// insertions and resets here for rows no longer shown.
void TFieldsModel::follow(data::TDataSet* rows)
{
    for (const QMetaObject::Connection& link : std::as_const(links_))
        disconnect(link);
    links_.clear();
    rows_ = rows;
    mapColumns();
    data::TRowsModel* source = rows->Model();
    // Row numbers pass through unchanged, because shown rows and source rows correspond one to
    // one; only columns are mapped.
    links_ << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                      [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    links_ << connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    links_ << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    links_ << connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // A statement opened again may have its columns elsewhere, so the positions are looked up
        // before endResetModel lets the views ask for cells.
        mapColumns();
        endResetModel();
    });
}

// Null goes back to the fields' own data set. The same pointer returns early, so a data set that
// is opened again in place reaches the views through the reset links of follow, not from here.
void TFieldsModel::SetRows(data::TDataSet* rows)
{
    if (rows == rows_)
        return;
    beginResetModel();
    follow(rows ? rows : dataSet_);
    endResetModel();
}

// Keeps sourceColumns_ parallel to columns_, one entry for each shown field. Matching by name lets
// the rows' statement order its columns differently from the caller's.
void TFieldsModel::mapColumns()
{
    sourceColumns_.clear();
    for (const data::TField* f : columns_)
        sourceColumns_.append(rows_->ColumnOf(f->FieldName()));
}

int TFieldsModel::rowCount(const QModelIndex& parent) const
{
    // Counts only the rows read so far, and none while the data set is closed. A valid parent has
    // no children, as the model is a table.
    return parent.isValid() || !rows_->Active() ? 0 : rows_->Model()->rowCount();
}

int TFieldsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TFieldsModel::Value(int row, int column) const
{
    // The default of -1 covers a column number out of range as well as a field that the rows have
    // no column for.
    const int c = sourceColumns_.value(column, -1);
    if (c < 0)
        return QVariant();
    const data::TRowsModel* source = rows_->Model();
    return source->data(source->index(row, c));
}

QString TFieldsModel::DisplayText(int row, int column) const
{
    if (sourceColumns_.value(column, -1) < 0)
        return QString();
    // The field belongs to the caller's data set while the value comes from the rows shown, so a
    // search's rows go through the same display handlers.
    return columns_.at(column)->DisplayTextOf(Value(row, column));
}

int TFieldsModel::SourceRow(int row) const
{
    // A row out of range comes back as given, which is how the -1 of an empty selection stays -1.
    if (rows_ == dataSet_ || row < 0 || row >= rowCount())
        return row;
    const data::TRowsModel* shown = rows_->Model();
    const QSqlRecord values = shown->record(row);
    const data::TRowsModel* own = dataSet_->Model();
    const QSqlRecord header = own->record();
    QList<int> columns; // the shown rows' column of each of the own rows' columns
    // A column that the shown rows lack gets -1 and is left out of the comparison below.
    for (int c = 0; c < header.count(); ++c)
        columns.append(values.indexOf(header.fieldName(c)));
    // Compares row by row and reads on only when the rows at hand are used up. With 50 rows read
    // and the match at row 120, rows 0 to 49 are compared first, then more are fetched until row
    // 120 is there. Of rows with equal values the first is returned; when none matches, the whole
    // query has been read.
    for (int r = 0;; ++r) {
        while (r >= own->rowCount()) {
            if (!own->canFetchMore())
                return -1;
            dataSet_->FetchMore();
        }
        bool same = true;
        for (int c = 0; c < columns.size() && same; ++c)
            same = columns.at(c) < 0 || own->value(r, c) == values.value(columns.at(c));
        if (same)
            return r;
    }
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
        return Value(index.row(), index.column()).toString();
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
    return !parent.isValid() && rows_->Active() && rows_->Model()->canFetchMore();
}

void TFieldsModel::fetchMore(const QModelIndex& parent)
{
    // Nothing is announced here: the source model signals its own insertions, and the links of
    // follow turn them into this model's.
    if (!parent.isValid())
        vcl::Dispatch([this] { rows_->FetchMore(); });
}

TListFinder::TListFinder(TFieldsModel* model, QLineEdit* edit, QLabel* notice, QTableView* view, QObject* parent)
    : QObject(parent), model_(model), edit_(edit), notice_(notice), view_(view)
{
    const QList<data::TField*>& columns = model->Columns();
    // The first visible field serves as the code and the second as the name. With a single field
    // the name is empty, and with none both are.
    rows_ = new TListRows(model->DataSet(), columns.isEmpty() ? QString() : columns.at(0)->FieldName(),
                          columns.size() < 2 ? QString() : columns.at(1)->FieldName(), this);
    connect(rows_, &TListRows::rowsChanged, this, [this] { model_->SetRows(rows_->Rows()); });
    edit->setMaxLength(100);
    notice->hide();
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    // The list opens in the query's own order, so no heading carries an arrow until SortBy sets
    // one.
    header->setSortIndicatorShown(false);
    vcl::Connect(header, &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
}

QString TListFinder::NothingFound(const QString& text)
{
    return QStringLiteral("Nenhum registro encontrado para “%1”.").arg(text);
}

// The rows are searched before anything on screen changes, so when the query throws, the box's
// color and the notice stay as the previous search left them.
void TListFinder::Search(const QString& text)
{
    const bool found = rows_->Search(text);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, found ? view_->palette().color(QPalette::Text) : QColor(200, 0, 0));
    edit_->setPalette(pal);
    notice_->setText(found ? QString() : NothingFound(text));
    notice_->setVisible(!found);
    // The local variable hides the signal of the same name, hence this->. The signal comes after
    // the search, when the model already has the new rows for a listener to select from.
    if (found)
        emit this->found(0);
    else
        emit notFound();
}

void TListFinder::SortBy(int column)
{
    if (column < 0 || column >= model_->Columns().size())
        return;
    const QString field = model_->Columns().at(column)->FieldName();
    // A second click on the sorted column turns ascending into descending and a third turns it
    // back; another column starts ascending. Before the first sort the sort column is empty and
    // matches no field.
    const bool again = rows_->SortColumn().compare(field, Qt::CaseInsensitive) == 0;
    const Qt::SortOrder order =
        again && rows_->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    rows_->Sort(field, order);
    view_->horizontalHeader()->setSortIndicatorShown(true);
    // Set from the order chosen here, so that the arrow agrees with the sort in force in rows_.
    view_->horizontalHeader()->setSortIndicator(column, order);
    // Also emitted when no rows are shown; SelectRow ignores a row that does not exist.
    emit found(0);
}

QFont ListFont()
{
    const vcl::TFont design;
    QFont font(design.Name);
    // A font height may be negative, while a pixel size must be positive: -11 and 11 both give 11
    // pixels.
    font.setPixelSize(design.Height < 0 ? -design.Height : design.Height);
    font.setBold(design.Bold);
    return font;
}

QList<int> FitColumns(const TFieldsModel& model, const QFontMetrics& metrics, int maxTotal, int first)
{
    const int margin = 16;
    // At most one batch of rows is looked at, and only rows already read, so the cost does not
    // grow with the query.
    const int rows = std::min(model.rowCount(), data::TRowsModel::kBatch);
    QList<int> widths;
    int total = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        int w = std::max(metrics.horizontalAdvance(model.Columns().at(c)->DisplayLabel()),
                         4 * metrics.averageCharWidth());
        // Only the dozen longest texts are measured (measuring every row read was a good part of
        // the list's opening time); a shorter text of wider letters may lose a few pixels.
        QList<QString> texts;
        texts.reserve(rows);
        for (int r = 0; r < rows; ++r)
            texts.append(model.data(model.index(r, c), Qt::DisplayRole).toString());
        const qsizetype measured = std::min<qsizetype>(texts.size(), 12);
        // Only the leading entries need sorting, longest first by character count; the order of
        // the rest does not matter.
        std::partial_sort(texts.begin(), texts.begin() + measured, texts.end(),
                          [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (qsizetype i = 0; i < measured; ++i)
            w = std::max(w, metrics.horizontalAdvance(texts.at(i)));
        w += margin + (c == 0 ? first : 0);
        widths.append(w);
        total += w;
    }
    // Too wide: the widest columns give way, down to the width of their heading.
    while (total > maxTotal && !widths.isEmpty()) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        const int c = int(widest - widths.begin());
        const int floor = metrics.horizontalAdvance(model.Columns().at(c)->DisplayLabel()) + margin;
        // The widest column takes as much of the excess as its heading allows before another is
        // tried. With widths 100, 300 and 200, a limit of 400 and a floor of 150 for the second,
        // the first cut is min(200, 150) = 150, leaving 450; the third column, now the widest,
        // then gives up the last 50 if its heading allows.
        const int cut = std::min(total - maxTotal, *widest - floor);
        // The widest column is already down to its heading, so the loop ends and the total may
        // stay above maxTotal.
        if (cut <= 0)
            break;
        *widest -= cut;
        total -= cut;
    }
    return widths;
}

// The model keeps a plain pointer to the data set, so the data set must outlive the dialog. The
// finder is created after the model is set on the view, and the found connection is made before
// the user can type.
TLookupDialog::TLookupDialog(QWidget* parent, const QString& title, data::TDataSet* dataSet)
    : QDialog(parent), model_(new TFieldsModel(dataSet, this)), search_(new QLineEdit(this)),
      notice_(new QLabel(this)), view_(new QTableView(this))
{
    setObjectName(QStringLiteral("dlgPesquisa"));
    setWindowTitle(title);
    setFont(ListFont());
    search_->setObjectName(QStringLiteral("edtBusca"));
    search_->setPlaceholderText(QStringLiteral("Localizar por código ou nome"));
    notice_->setObjectName(QStringLiteral("lblBusca"));
    view_->setObjectName(QStringLiteral("grdPesquisa"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setTabKeyNavigation(false);
    // Fixed row heights, and column widths from the rows already read: nothing here may measure
    // every row, which would read the whole query (a header sized to its contents,
    // resizeColumnsToContents, scrollToBottom).
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(true);
    DrawGridInPieces(view_);
    finder_ = new TListFinder(model_, search_, notice_, view_, this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btbPesquisa"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // With no current row, as after a search that found nothing, OK leaves the dialog open.
        if (CurrentRow() >= 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        SelectRow(index.row());
        accept();
    });
    // textEdited reports only the user's edits, so setting the text from code does not start a
    // search.
    vcl::Connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { finder_->Search(text); });
    connect(finder_, &TListFinder::found, this, [this](int row) { SelectRow(row); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(notice_);
    layout->addWidget(view_);
    layout->addWidget(buttons);
    search_->installEventFilter(this);
    view_->installEventFilter(this);
    const int frame = 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width();
    const auto margins = layout->contentsMargins();
    const int chrome = frame + margins.left() + margins.right();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the screen, kept between 360 and 1000: a screen 1920 wide gives 1000, one of
    // 800 gives 720, one of 300 gives 360. The lower bound also keeps the clamp below valid, since
    // its lower limit must not exceed its upper one.
    const int widest = std::max(360, std::min(1000, screen ? screen->availableGeometry().width() * 9 / 10 : 1000));
    const QList<int> widths = FitColumns(*model_, view_->fontMetrics(), widest - chrome);
    int total = 0;
    for (int i = 0; i < widths.size(); ++i) {
        view_->setColumnWidth(i, widths.at(i));
        total += widths.at(i);
    }
    resize(std::clamp(total + chrome, 360, widest), 420);
    SelectRow(0);
    search_->setFocus();
}

int TLookupDialog::CurrentRow() const
{
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// May read further rows of the caller's data set to find the match, so after a search or a sort it
// can cost more than a plain getter.
int TLookupDialog::SelectedRow() const
{
    return model_->SourceRow(CurrentRow());
}

void TLookupDialog::SelectRow(int row)
{
    // Only rows already read can be selected; any other number leaves the current row as it is.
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
        if (CurrentRow() >= 0)
            accept();
        // Consumed even when there is no row to pick, so Enter does not go on to the dialog's
        // default button.
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == search_) {
            if (CurrentRow() < 0)
                SelectRow(0);
            // The event passes through this filter again with the grid as the watched object; that
            // falls to the break below, so the key reaches the grid and is not sent round again.
            QCoreApplication::sendEvent(view_, event);
            return true;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl, Home and End keep moving the cursor within the search text.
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
