// The report base screen's design and its menu.
#include "host/report/basescreen.h"

#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

#include <QDir>
#include <QFileInfo>

namespace report {

// Builds a fixed-layout form that lists the report definitions found for one report code and runs
// the chosen one to preview, printer or file. The constructor creates the controls and ties each
// menu button to RunReport with its own output; FormCreate, run through OnCreate, fills the list.
// The combo box and definitions_ run in parallel, so the index chosen in one selects the entry in
// the other. The report code is the caption of lblCodRel, which the constructor leaves unset, so
// it must be in place before OnCreate fires.
QString FormatMsg(const QString& text, const QStringList& args)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('s')) {
            // A placeholder without an argument becomes empty and surplus arguments are ignored:
            // "'%s' em '%s'" with only "KVD047" gives "'KVD047' em ''". Inserted text is not
            // scanned again, so a "%s" inside an argument survives.
            out += next < args.size() ? args.at(next) : QString();
            ++next;
            ++i;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

namespace {
QToolButton* menuButton(QWidget* parent, const QString& name, const QString& text, int left, int width)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    // A click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setGeometry(left, 2, width, 23);
    return b;
}
} // namespace

TfrmDadosGerRel::TfrmDadosGerRel(vcl::TApplication* Owner) : vcl::TForm(Owner)
{
    setObjectName(QStringLiteral("frmDadosGerRel"));
    SetClientSize(574, 316);
    vcl::TFont formFont;
    setFont([&] {
        QFont f(formFont.Name);
        // Sized in pixels like the fixed bounds below; a point size would vary with the screen's
        // resolution and could outgrow them.
        f.setPixelSize(11);
        return f;
    }());

    panMenu = new vcl::TPanel(this, QStringLiteral("panMenu"));
    vcl::SetBounds(panMenu, 0, 0, 574, 27);
    panMenu->TabOrder = 1;
    btnVisualizar = menuButton(panMenu, QStringLiteral("btnVisualizar"), QStringLiteral("Visualizar"), 2, 70);
    btnImprimir = menuButton(panMenu, QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"), 74, 62);
    // A button for every file output, in their order ("btnExportarPdf", "btnExportarCsv", ...).
    int left = 138;
    // Each button takes 40 pixels and a gap of 2, so two outputs stand at 138 and 180 and
    // btnFechar follows at 222.
    for (const FileOutput* output : FileOutputs()) {
        QToolButton* b = menuButton(panMenu, OutputObjectName(QStringLiteral("btnExportar"), *output), output->Name(),
                                    left, 40);
        b->setToolTip(QStringLiteral("Exportar %1").arg(output->Name()));
        fileButtons_.append({b, Output::ToFile(output->Suffix())});
        left += 42;
    }
    // These are buttons made by the loop, found again by object name, or null when no output
    // yields that name. They are connected through fileButtons_ below; connecting them here too
    // would run the report twice per click.
    btnExportarPdf = panMenu->findChild<QToolButton*>(QStringLiteral("btnExportarPdf"));
    btnExportarCsv = panMenu->findChild<QToolButton*>(QStringLiteral("btnExportarCsv"));
    btnFechar = menuButton(panMenu, QStringLiteral("btnFechar"), QStringLiteral("Fechar"), left, 56);
    lblCodRel = new vcl::TLabel(panMenu, QStringLiteral("lblCodRel"));
    vcl::SetBounds(lblCodRel, 440, 7, 60, 13);

    grbDadosRel = new vcl::TGroupBox(this, QStringLiteral("grbDadosRel"));
    vcl::SetBounds(grbDadosRel, 0, 27, 574, 289);
    grbDadosRel->TabOrder = 0;
    panRelat = new vcl::TPanel(grbDadosRel, QStringLiteral("panRelat"));
    vcl::SetBounds(panRelat, 2, 10, 570, 31);
    panRelat->TabOrder = 0;
    lblRelatorio = new vcl::TLabel(panRelat, QStringLiteral("lblRelatorio"));
    lblRelatorio->SetCaption(QStringLiteral("Relatório"));
    vcl::SetBounds(lblRelatorio, 6, 9, 56, 13);
    cbbReportNames = new vcl::TComboBox(panRelat, QStringLiteral("cbbReportNames"));
    vcl::SetBounds(cbbReportNames, 66, 5, 499, 21);
    cbbReportNames->TabOrder = 0;
    bvlSeparator = new vcl::TBevel(grbDadosRel, QStringLiteral("bvlSeparator"));
    vcl::SetBounds(bvlSeparator, 2, 43, 570, 2);

    lblCodTela = new vcl::TLabel(this, QStringLiteral("lblCodTela"));
    vcl::SetBounds(lblCodTela, 516, 7, 52, 13);
    // The label belongs to the form but lies within panMenu's area, so it must be stacked above
    // the panel to be seen.
    lblCodTela->raise();

    msgPadrao = new comp::TMessages(this, QStringLiteral("msgPadrao"));
    // The two placeholders of Arq_Rel_Err take the report code first and then the directory, the
    // order in which FormCreate and reportMissing pass them.
    msgPadrao->Messages = {
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no "
                       "diretório '%s'."),
        QStringLiteral("NovoCaption|Título do relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
        QStringLiteral("VD_TRAD|Validando tradução de relatórios"),
    };
    rpddPadrao = new TReportDesignerDialog(this, QStringLiteral("rpddPadrao"));

    OnCreate = [this](vcl::TObject* Sender) { FormCreate(Sender); };

    // The output is captured by value because the handler outlives both this constructor and the
    // loop variable it may come from.
    auto run = [this](Output output) { return [this, output] { RunReport(output); }; };
    vcl::Connect(btnVisualizar, &QToolButton::clicked, this, run(Output::Preview));
    vcl::Connect(btnImprimir, &QToolButton::clicked, this, run(Output::Print));
    for (const auto& [button, output] : fileButtons_)
        vcl::Connect(button, &QToolButton::clicked, this, run(output));
    vcl::Connect(btnFechar, &QToolButton::clicked, this, [this] { Close(); });
}

void TfrmDadosGerRel::FormCreate(vcl::TObject* /*Sender*/)
{
    // Emptying both the list and the combo box lets this run again without doubling entries.
    definitions_.clear();
    if (cbbReportNames->count() > 0)
        cbbReportNames->clear();
    const FoundDefinitions found = FindDefinitions(ReportsDirectory(), lblCodRel->Caption());
    // Definitions that could not be read are reported one by one, while those that were found
    // still go into the list.
    for (const QString& error : found.errors)
        vcl::presenter().ShowMessage(vcl::MessageKind::Error, error);
    definitions_ = found.definitions;
    QStringList titles;
    for (const ListedDefinition& def : definitions_)
        titles.append(def.title);
    // Titles are added in the order of definitions_; sorting or filtering the combo box alone
    // would make RunReport pick the wrong definition.
    cbbReportNames->addItems(titles);
    if (definitions_.isEmpty()) {
        // The general "not found" message appears only when no specific error has already
        // explained the empty list.
        if (found.errors.isEmpty())
            vcl::presenter().ShowMessage(
                vcl::MessageKind::Error,
                FormatMsg(msgPadrao->Msg(QStringLiteral("Arq_Rel_Err")),
                          {lblCodRel->Caption(), QDir::toNativeSeparators(ReportsDirectory())}));
    } else {
        cbbReportNames->setCurrentIndex(0);
    }
}

void TfrmDadosGerRel::reportMissing()
{
    comp::MensErro(FormatMsg(msgPadrao->Msg(QStringLiteral("Arq_Rel_Err")),
                             {lblCodRel->Caption(), QDir::toNativeSeparators(ReportsDirectory())}),
                   true);
}

void TfrmDadosGerRel::RunReport(Output output)
{
    const int index = cbbReportNames->currentIndex();
    if (index < 0 || index >= definitions_.size())
        reportMissing();
    // The file may have changed or gone since the screen was opened: read it again.
    const ListedDefinition& listed = definitions_.at(index);
    ReportDefinition current;
    try {
        current = ReportDefinition::Load(listed.file);
    } catch (const vcl::Exception&) {
        // A file that has vanished gets the "not found" message; if it still exists, the original
        // exception goes on to the caller with its own text.
        if (!QFileInfo::exists(listed.file))
            reportMissing();
        throw;
    }
    rpddPadrao->Execute(current, output);
    // An exception from Execute skips this notification.
    if (OnReportDone)
        OnReportDone(this);
}

} // namespace report
