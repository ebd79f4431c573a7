// The pick list and the list string.
#include "host/comp/picklist.h"

#include "host/comp/lookupdialog.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

namespace comp {

QString EncodeKeyList(const QStringList& keys)
{
    QStringList quoted;
    quoted.reserve(keys.size());
    for (const QString& key : keys) {
        QString k = key;
        k.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        quoted.append(QLatin1Char('"') + k + QLatin1Char('"'));
    }
    return quoted.join(QLatin1Char(','));
}

QStringList DecodeKeyList(const QString& list)
{
    QStringList keys;
    if (list.trimmed().isEmpty())
        return keys;
    const qsizetype n = list.size();
    qsizetype i = 0;
    auto fail = [&] {
        throw vcl::Exception(QStringLiteral("Lista de códigos mal formada na posição %1.").arg(i + 1));
    };
    while (true) {
        if (i >= n || list.at(i) != QLatin1Char('"'))
            fail();
        ++i;
        QString key;
        while (true) {
            if (i >= n)
                fail();
            if (list.at(i) == QLatin1Char('"')) {
                if (i + 1 < n && list.at(i + 1) == QLatin1Char('"')) {
                    key += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            key += list.at(i++);
        }
        keys.append(key);
        if (i == n)
            return keys;
        if (list.at(i) != QLatin1Char(','))
            fail();
        ++i;
    }
}

namespace {

// The fields of the data set with a check box in the first column.
class TCheckModel final : public TFieldsModel {
public:
    TCheckModel(data::TDataSet* dataSet, const QString& keyField, QSet<QString> checked, QObject* parent)
        : TFieldsModel(dataSet, parent), keyField_(keyField), checked_(std::move(checked))
    {
    }

    QString KeyAt(int row) const { return DataSet()->ValueAt(row, keyField_).toString(); }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = TFieldsModel::flags(index);
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::CheckStateRole && index.column() == 0)
            return checked_.contains(KeyAt(index.row())) ? Qt::Checked : Qt::Unchecked;
        return TFieldsModel::data(index, role);
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0)
            return false;
        const QString key = KeyAt(index.row());
        if (value.toInt() == Qt::Checked)
            checked_.insert(key);
        else
            checked_.remove(key);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    void Toggle(int row)
    {
        const QModelIndex i = index(row, 0);
        setData(i, checked_.contains(KeyAt(row)) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    void SetAll(bool on)
    {
        checked_.clear();
        if (on) {
            while (DataSet()->FetchMore()) {
            }
            for (int row = 0; row < rowCount(); ++row)
                checked_.insert(KeyAt(row));
        }
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

    // The checked keys that the table holds, in the order of the rows.
    QStringList CheckedKeys()
    {
        QStringList out;
        if (checked_.isEmpty())
            return out;
        while (DataSet()->FetchMore()) {
        }
        for (int row = 0; row < rowCount(); ++row) {
            const QString key = KeyAt(row);
            if (checked_.contains(key))
                out.append(key);
        }
        return out;
    }

private:
    QString keyField_;
    QSet<QString> checked_;
};

class TPickListDialog final : public QDialog {
public:
    TPickListDialog(const QString& title, data::TDataSet* dataSet, const QString& keyField, const QStringList& checked)
        : QDialog(QApplication::activeWindow()),
          model_(new TCheckModel(dataSet, keyField, QSet<QString>(checked.begin(), checked.end()), this)),
          search_(new QLineEdit(this)), view_(new QTableView(this))
    {
        setObjectName(QStringLiteral("dlgPesquisaLista"));
        setWindowTitle(title);
        search_->setObjectName(QStringLiteral("edtBusca"));
        search_->setPlaceholderText(QStringLiteral("Digite para localizar"));
        view_->setObjectName(QStringLiteral("grdPesquisaLista"));
        view_->setModel(model_);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view_->verticalHeader()->hide();
        view_->horizontalHeader()->setStretchLastSection(true);
        auto* all = new QPushButton(QStringLiteral("Marcar todos"), this);
        all->setObjectName(QStringLiteral("btnMarcarTodos"));
        auto* none = new QPushButton(QStringLiteral("Desmarcar todos"), this);
        none->setObjectName(QStringLiteral("btnDesmarcarTodos"));
        connect(all, &QPushButton::clicked, this, [this] { vcl::Dispatch([this] { model_->SetAll(true); }); });
        connect(none, &QPushButton::clicked, this, [this] { vcl::Dispatch([this] { model_->SetAll(false); }); });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
            vcl::Dispatch([&] {
                const int row = model_->FindPrefix(text);
                if (row >= 0)
                    select(row);
            });
        });
        auto* top = new QHBoxLayout;
        top->addWidget(search_, 1);
        top->addWidget(all);
        top->addWidget(none);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(view_);
        layout->addWidget(buttons);
        search_->installEventFilter(this);
        view_->installEventFilter(this);
        resize(560, 440);
        select(0);
        search_->setFocus();
    }

    TCheckModel* Model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
        switch (key->key()) {
        case Qt::Key_Space:
            if (watched == view_ || search_->text().isEmpty()) {
                if (row >= 0)
                    vcl::Dispatch([&] { model_->Toggle(row); });
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (watched == search_) {
                QCoreApplication::sendEvent(view_, event);
                return true;
            }
            break;
        default:
            break;
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    void select(int row)
    {
        if (row < 0 || row >= model_->rowCount())
            return;
        view_->setCurrentIndex(model_->index(row, 0));
        view_->scrollTo(model_->index(row, 0));
    }

    TCheckModel* model_;
    QLineEdit* search_;
    QTableView* view_;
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
        vcl::presenter().ShowMessage(vcl::MessageKind::Information, emptyText);
        return;
    }
    dataSet->FieldByName(KeyField); // a key field the data set lacks is an error of the caller
    TPickListDialog dialog(title, dataSet, KeyField, DecodeKeyList(List));
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    List = EncodeKeyList(dialog.Model()->CheckedKeys());
}

} // namespace comp
