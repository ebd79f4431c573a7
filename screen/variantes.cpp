// The screen's saved filter sets ("variantes"): the values of every filter as a set, a set applied
// and validated as the fields validate, the menu of the menu panel with its name dialog, and the
// "Últimos valores" kept after every report that ran.
#include "screen/variantes.h"

#include "host/comp/filtersets.h"
#include "host/comp/picklist.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"
#include "module/Cli_kvd04700.h"
#include "screen/TfrmDeprContBem.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using comp::FilterValues;

struct Selector {
    const char* allField;
    const char* listField;
    vcl::TRadioButton* todos;
    vcl::TRadioButton* lista;
    QString& list;
    const char* caption; // message key of the selector's name
};

// A date text as stored (yyyy-MM-dd), or the text itself when it is no date.
QString storedDate(const comp::TDateEditPlus* edit)
{
    const QString text = edit->Text();
    const QDate date = vcl::StrToDate(text);
    return date.isValid() ? date.toString(Qt::ISODate) : text;
}

// A stored date shown in the regional settings in force.
QString shownDate(const QString& stored)
{
    const QDate date = QDate::fromString(stored, Qt::ISODate);
    return date.isValid() ? vcl::DateToStr(date) : stored;
}

QString text(const FilterValues& values, const char* field)
{
    return values.value(QString::fromLatin1(field));
}

// The dialog of a set's name: a choice among the names (editable where a new name may be typed)
// and, for a rename, the new name.
struct NameDialog {
    NameDialog(QWidget* parent, const QString& title, const QStringList& names, bool editable, bool newName)
        : dialog(parent)
    {
        dialog.setObjectName(QStringLiteral("dlgVariante"));
        dialog.setWindowTitle(title);
        auto* form = new QFormLayout(&dialog);
        choice = new QComboBox(&dialog);
        choice->setObjectName(QStringLiteral("cbbVariante"));
        choice->setEditable(editable);
        choice->addItems(names);
        choice->setMinimumContentsLength(30);
        form->addRow(QStringLiteral("Variante"), choice);
        if (newName) {
            renamed = new QLineEdit(&dialog);
            renamed->setObjectName(QStringLiteral("edtNovoNome"));
            form->addRow(QStringLiteral("Novo nome"), renamed);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->setObjectName(QStringLiteral("btnsVariante"));
        form->addRow(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }
    // The name chosen, or nothing when the dialog was cancelled.
    bool Run() { return vcl::presenter().ExecDialog(dialog) == QDialog::Accepted; }
    QString Name() const { return choice->currentText().trimmed(); }
    QString NewName() const { return renamed ? renamed->text().trimmed() : QString(); }

    QDialog dialog;
    QComboBox* choice = nullptr;
    QLineEdit* renamed = nullptr;
};

void tellSetAside(const QString& file, const QString& movedTo)
{
    if (movedTo.isEmpty())
        return;
    vcl::presenter().ShowMessage(vcl::MessageKind::Warning,
                                 QStringLiteral("O arquivo de variantes %1 não pôde ser lido e foi guardado como %2; "
                                                "um novo arquivo foi iniciado.")
                                     .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(movedTo)));
}

// The names a set may be saved over; a file that cannot be read offers none (saving then sets it
// aside and says so).
QStringList namesToSaveOver(const comp::FilterSetStore& store)
{
    try {
        return store.Names();
    } catch (const comp::EFilterSetFile&) {
        return {};
    }
}

} // namespace

comp::FilterSetStore TfrmDeprContBem::Variantes() const
{
    return comp::FilterSetStore(QString::fromLatin1(variantes::kScreenCode));
}

comp::FilterValues TfrmDeprContBem::ValoresFiltros() const
{
    using namespace variantes;
    FilterValues values;
    values.insert(QString::fromLatin1(kEmpresa), edtCdEmpresa->Text());
    values.insert(QString::fromLatin1(kSgIndice), edtSgIndice->Text());
    // The index the short name stands for, when the name edit shows it was found.
    const bool found = !edtSgIndice->Text().isEmpty() && !edtNmIndice->Text().isEmpty();
    values.insert(QString::fromLatin1(kCdIndice), found ? StCDIndice : QString());
    values.insert(QString::fromLatin1(kTpIndice), found ? StTpIndice : QString());
    values.insert(QString::fromLatin1(kPeriodoDe), storedDate(DepPeriodoDe));
    values.insert(QString::fromLatin1(kPeriodoAte), storedDate(DepPeriodoAte));
    values.insert(QString::fromLatin1(kDtAquiDe), storedDate(DepDtAquiDe));
    values.insert(QString::fromLatin1(kDtAquiAte), storedDate(DepDtAquiAte));
    const std::pair<const char*, const char*> names[] = {
        {kTGrBem, kGrBem}, {kTBem, kBem}, {kTFilial, kFilial}, {kTCentCust, kCentCust}};
    const vcl::TRadioButton* todos[] = {rbtTodGrB, rbtTodBem, rbtTodFil, rbtTodCenC};
    const QString* lists[] = {&stCdGrBem, &stBem, &stCdFilial, &stCdCentCust};
    for (int i = 0; i < 4; ++i) {
        values.insert(QString::fromLatin1(names[i].first), todos[i]->Checked() ? QStringLiteral("T") : QString());
        values.insert(QString::fromLatin1(names[i].second), *lists[i]);
    }
    return values;
}

void TfrmDeprContBem::AplicaValoresFiltros(const comp::FilterValues& values)
{
    using namespace variantes;
    Selector selectors[] = {
        {kTGrBem, kGrBem, rbtTodGrB, rbtLisGrB, stCdGrBem, "GRUPOBEM"},
        {kTBem, kBem, rbtTodBem, rbtLisBem, stBem, "BEM"},
        {kTFilial, kFilial, rbtTodFil, rbtLisFil, stCdFilial, "FILIAL"},
        {kTCentCust, kCentCust, rbtTodCenC, rbtLisCenC, stCdCentCust, "CENTCUST"},
    };
    // A list that is no list string changes nothing.
    for (const Selector& s : selectors) {
        try {
            (void)comp::DecodeKeyList(text(values, s.listField));
        } catch (const vcl::Exception& e) {
            throw vcl::Exception(QStringLiteral("A lista de %1 da variante não pode ser lida: %2")
                                     .arg(msgPadrao->Msg(QString::fromLatin1(s.caption)), e.Message()));
        }
    }

    edtCdEmpresa->SetText(text(values, kEmpresa));
    edtSgIndice->SetText(text(values, kSgIndice));
    DepPeriodoDe->SetText(shownDate(text(values, kPeriodoDe)));
    DepPeriodoAte->SetText(shownDate(text(values, kPeriodoAte)));
    DepDtAquiDe->SetText(shownDate(text(values, kDtAquiDe)));
    DepDtAquiAte->SetText(shownDate(text(values, kDtAquiAte)));
    for (const Selector& s : selectors) {
        // A set that says nothing of a selector leaves it unrestricted, as a new screen has it.
        if (values.value(QString::fromLatin1(s.allField), QStringLiteral("T")) == QLatin1String("T"))
            s.todos->SetChecked(true);
        else
            s.lista->SetChecked(true);
        s.list = text(values, s.listField);
    }

    // Then every field is checked as leaving it checks it; the first failure shows the field's
    // own message with the focus on it, and the values stay for the user to correct.
    Vd_Empresa(false);
    const QString code = text(values, kCdIndice);
    const QString type = text(values, kTpIndice);
    if (!edtSgIndice->Text().isEmpty() && !comp::EmptyString(code) && !comp::EmptyString(type)) {
        // The set's own index, within its type, even where another index shares its short name.
        const QString keptCode = StCDIndice;
        const QString keptType = StTpIndice;
        StCDIndice = code;
        StTpIndice = type;
        try {
            carrega_Indice();
        } catch (...) {
            StCDIndice = keptCode;
            StTpIndice = keptType;
            throw;
        }
    } else {
        carrega_Indice();
    }
    DepPeriodoDe->CheckValidDate();
    DepPeriodoAte->CheckValidDate();
    DepDtAquiDe->CheckValidDate();
    DepDtAquiAte->CheckValidDate();
}

void TfrmDeprContBem::SalvarVariante(const QString& name)
{
    comp::FilterSetStore store = Variantes();
    tellSetAside(store.File(), store.Save(name, ValoresFiltros()));
}

void TfrmDeprContBem::CarregarVariante(const QString& name)
{
    const std::optional<comp::FilterValues> values = Variantes().Read(name);
    if (!values)
        throw vcl::Exception(QStringLiteral("Não há variante com o nome \"%1\".").arg(name));
    AplicaValoresFiltros(*values);
    vcl::presenter().ShowStatus(QStringLiteral("Variante \"%1\" carregada.").arg(name));
}

void TfrmDeprContBem::buildVariantesMenu()
{
    btnVariantes = new QToolButton(panMenu);
    btnVariantes->setObjectName(QStringLiteral("btnVariantes"));
    btnVariantes->setText(QStringLiteral("Variantes"));
    btnVariantes->setFocusPolicy(Qt::NoFocus);
    btnVariantes->setAutoRaise(true);
    btnVariantes->setPopupMode(QToolButton::InstantPopup);
    // After the base screen's buttons, whatever file outputs it has.
    btnVariantes->setGeometry(btnFechar->geometry().right() + 3, 2, 76, 23);
    auto* menu = new QMenu(btnVariantes);
    menu->setObjectName(QStringLiteral("mnuVariantes"));
    btnVariantes->setMenu(menu);
    auto add = [&](const char* name, const QString& caption, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        vcl::Connect(action, &QAction::triggered, this, handler);
    };
    // The saved names, or a word that there are none.
    auto savedNames = [this] {
        const QStringList names = Variantes().Names();
        if (names.isEmpty())
            comp::MensErro(QStringLiteral("Não há variantes salvas."), false);
        return names;
    };
    const QString last = comp::FilterSetStore::LastValuesName();
    auto reserved = [last](const QString& name) {
        if (name == last)
            throw vcl::Exception(
                QStringLiteral("O nome \"%1\" é dos valores do último relatório emitido; escolha outro.").arg(last));
    };
    add("actCarregarVariante", QStringLiteral("&Carregar..."), [this, savedNames] {
        NameDialog d(this, QStringLiteral("Carregar variante"), savedNames(), false, false);
        if (d.Run() && !d.Name().isEmpty())
            CarregarVariante(d.Name());
    });
    add("actSalvarVariante", QStringLiteral("&Salvar..."), [this, reserved] {
        NameDialog d(this, QStringLiteral("Salvar variante"), namesToSaveOver(Variantes()), true, false);
        d.choice->setCurrentText(QString());
        if (!d.Run())
            return;
        reserved(d.Name());
        SalvarVariante(d.Name());
        vcl::presenter().ShowStatus(QStringLiteral("Variante \"%1\" salva.").arg(d.Name()));
    });
    add("actRenomearVariante", QStringLiteral("&Renomear..."), [this, savedNames, reserved] {
        NameDialog d(this, QStringLiteral("Renomear variante"), savedNames(), false, true);
        if (!d.Run() || d.Name().isEmpty())
            return;
        reserved(d.NewName());
        Variantes().Rename(d.Name(), d.NewName());
        vcl::presenter().ShowStatus(
            QStringLiteral("Variante \"%1\" renomeada para \"%2\".").arg(d.Name(), d.NewName()));
    });
    add("actExcluirVariante", QStringLiteral("&Excluir..."), [this, savedNames] {
        NameDialog d(this, QStringLiteral("Excluir variante"), savedNames(), false, false);
        if (!d.Run() || d.Name().isEmpty())
            return;
        Variantes().Remove(d.Name());
        vcl::presenter().ShowStatus(QStringLiteral("Variante \"%1\" excluída.").arg(d.Name()));
    });

    // The values of every report that ran are kept under their own name.
    OnReportDone = [this](vcl::TObject*) { SalvarVariante(comp::FilterSetStore::LastValuesName()); };
}
