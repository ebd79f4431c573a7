// The outputs of a report: the registry of file outputs, the save dialog, the file written.
#include "host/report/output.h"

#include "host/report/render.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <utility>

namespace report {

FileOutput::~FileOutput() = default;
FileWriter::~FileWriter() = default;

namespace {

// The lines kept, and the whole body written at the end.
class BodyWriter final : public FileWriter {
public:
    BodyWriter(const FileOutput& output, const ReportBody& head, const QString& file)
        : output_(output), head_(head), file_(file)
    {
    }
    void Add(const ReportLine& line) override { lines_.push_back(line); }
    void Finish() override
    {
        // The head is copied only now, so the body carries whatever was added to it while the
        // lines came. The lines are moved out, so Finish works for one call.
        ReportBody body = head_;
        body.lines = std::move(lines_);
        output_.Write(body, file_);
    }

private:
    const FileOutput& output_;
    const ReportBody& head_;
    QString file_;
    std::vector<ReportLine> lines_;
};

// The output is not owned: the registered object must live as long as the registry is used.
struct Registered {
    int order;
    const FileOutput* output;
};

std::vector<Registered>& registry()
{
    // Being local to the function, the list is created at its first use, so a registration that
    // runs during the start of the program finds it ready whatever the order in which the files
    // are initialized. The mutex below follows the same pattern.
    static std::vector<Registered> outputs;
    return outputs;
}

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

QString settingsKey(const FileOutput& output)
{
    // One key for each suffix, so every output remembers its own folder:
    // "relatorios/exportar/pdf/pasta" for PDF.
    return QStringLiteral("relatorios/exportar/%1/pasta").arg(output.Suffix().toLower());
}

} // namespace

std::unique_ptr<FileWriter> FileOutput::Open(const ReportBody& head, const QString& file) const
{
    // The writer keeps references to this output and to the head, so both must outlive it.
    return std::make_unique<BodyWriter>(*this, head, file);
}

FileOutputSink::FileOutputSink(const FileOutput& output, const QString& file, bool keep)
    : output_(output), file_(file), keep_(keep)
{
}
FileOutputSink::~FileOutputSink() = default;

void FileOutputSink::Begin(const ReportBody& head)
{
    // The writer exists only from here on, so Begin must come before Add and End. A sink destroyed
    // without End drops its writer unfinished, which gives the file up.
    writer_ = output_.Open(head, file_);
}

void FileOutputSink::Add(ReportLine&& line)
{
    // The writer takes the line first, because the move into kept_ leaves it emptied.
    writer_->Add(line);
    if (keep_)
        kept_.push_back(std::move(line));
}

void FileOutputSink::End()
{
    writer_->Finish();
}

FileOutputRegistration::FileOutputRegistration(int order, const FileOutput& output)
{
    const std::lock_guard lock(registryMutex());
    std::vector<Registered>& outputs = registry();
    outputs.push_back({order, &output});
    // Outputs of equal order stay in the order they were registered: after 10 and 20, another 10
    // goes between them.
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const Registered& a, const Registered& b) { return a.order < b.order; });
}

QString OutputObjectName(const QString& prefix, const FileOutput& output)
{
    // Lowers everything after the first letter, so "XLSX" with "btnExportar" gives
    // "btnExportarXlsx".
    const QString name = output.Name();
    return prefix + name.left(1).toUpper() + name.mid(1).toLower();
}

std::vector<const FileOutput*> FileOutputs()
{
    // Returns a copy made under the lock, so callers go through the list without holding the
    // mutex.
    const std::lock_guard lock(registryMutex());
    std::vector<const FileOutput*> out;
    for (const Registered& r : registry())
        out.push_back(r.output);
    return out;
}

const FileOutput* FindFileOutput(const QString& suffix)
{
    // When two outputs share a suffix, the first in menu order is found.
    for (const FileOutput* output : FileOutputs())
        if (output->Suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            return output;
    return nullptr;
}

const Output Output::Preview{QStringLiteral("visualizar")};
const Output Output::Print{QStringLiteral("imprimir")};
const Output Output::Pdf{QStringLiteral("pdf")};
const Output Output::Csv{QStringLiteral("csv")};

// Spells the key out instead of copying Preview, so that a default Output does not depend on that
// static having been initialized.
Output::Output() : key_(QStringLiteral("visualizar")) {}
Output::Output(const QString& key) : key_(key) {}

Output Output::ToFile(const QString& suffix)
{
    // Outputs are compared by key, case included; lowering the suffix makes ToFile("PDF") equal to
    // Pdf.
    return Output(suffix.toLower());
}

bool Output::IsFile() const
{
    // Any other key counts as a file, even a suffix that nobody registered; File then returns
    // null, so callers must test the pointer too.
    return *this != Preview && *this != Print;
}

const FileOutput* Output::File() const
{
    return IsFile() ? FindFileOutput(key_) : nullptr;
}

QString SuggestedFileName(const QString& title, const QString& periodText, const FileOutput& output)
{
    QString period = periodText.trimmed();
    // "Período: 01/01/2025 a 30/06/2025": the dates, not the label.
    if (const qsizetype colon = period.indexOf(QLatin1Char(':')); colon >= 0)
        period = period.mid(colon + 1).trimmed();
    // Done before the general replacement below, which would turn the slashes into "_". Title
    // "Vendas" with the period above gives "Vendas - 01-01-2025 a 30-06-2025.pdf".
    period.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString base = title.trimmed().isEmpty() ? QStringLiteral("relatorio") : title.trimmed();
    if (!period.isEmpty())
        base += QStringLiteral(" - ") + period;
    // Runs over the joined name, so it covers the title as well as the period.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        base.replace(c, QLatin1Char('_'));
    for (QChar& c : base)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return base + QLatin1Char('.') + output.Suffix();
}

QString LastFolder(const FileOutput& output)
{
    return QSettings().value(settingsKey(output)).toString();
}

void RememberFolder(const FileOutput& output, const QString& file)
{
    QSettings().setValue(settingsKey(output), QFileInfo(file).absolutePath());
}

QString AskSaveFile(const FileOutput& output, const QString& suggestedName, QWidget* parent)
{
    QString folder = LastFolder(output);
    // A remembered folder may have been removed or unmounted since, and then the home folder takes
    // its place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(parent, QStringLiteral("Exportar %1").arg(output.Name()));
    dialog.setObjectName(OutputObjectName(QStringLiteral("dlgExportar"), output));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(output.Filter());
    dialog.setDefaultSuffix(output.Suffix());
    dialog.setDirectory(folder);
    dialog.selectFile(suggestedName);
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return QString();
    QString file = files.first();
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + output.Suffix();
    // Reached only after a file was chosen, so a cancelled dialog leaves the remembered folder as
    // it was.
    RememberFolder(output, file);
    return file;
}

namespace {

QMainWindow* mainWindow()
{
    // Widgets exist only under a QApplication; in a program with a plain QCoreApplication, or
    // none, there is no window to look for.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && !w->isHidden())
            return main;
    return nullptr;
}

} // namespace

void AnnounceFileWritten(const QString& file)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    const QString text = QStringLiteral("Arquivo gravado: %1").arg(shown);
    QMainWindow* main = mainWindow();
    if (!main) {
        vcl::presenter().ShowStatus(text);
        return;
    }
    QStatusBar* bar = main->statusBar();
    // The label is made once and found again by its object name, so later files replace its text
    // instead of adding labels. The status bar is its parent and deletes it.
    auto* label = bar->findChild<QLabel*>(QStringLiteral("lnkAbrirPasta"));
    if (!label) {
        label = new QLabel(bar);
        label->setObjectName(QStringLiteral("lnkAbrirPasta"));
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        vcl::Connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
        bar->addWidget(label, 1);
    }
    const QString folder = QFileInfo(file).absolutePath();
    // The label shows rich text, so the message is escaped: a file name with "&" or "<" would
    // otherwise be read as markup. The fully encoded address keeps blanks and quotes from ending
    // the href early.
    label->setText(QStringLiteral("%1 &nbsp;<a href=\"%2\">Abrir pasta</a>")
                       .arg(text.toHtmlEscaped(), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)));
    label->setToolTip(QDir::toNativeSeparators(folder));
    // A notice shown earlier would hide the label.
    bar->clearMessage();
    label->show();
    bar->show();
}

ReportRenderers& Renderers()
{
    // Returned by reference and changeable, so a replaced function serves every later caller.
    static ReportRenderers renderers{
        [](const ReportBody& body) { ShowPreview(body); },
        [](const ReportBody& body) { Print(body); },
        [](const ReportBody& body, const QString& file) {
            // WritePdf reports failure by its result and a text; this turns it into the exception
            // that callers of writePdf expect, with a general message naming the file when the
            // text is empty.
            QString error;
            if (!WritePdf(body, file, &error))
                throw vcl::Exception(
                    error.isEmpty()
                        ? QStringLiteral("Não foi possível gravar o arquivo '%1'.").arg(QDir::toNativeSeparators(file))
                        : error);
        },
        [](const ReportBody& head, const QString& file) { return OpenPdf(head, file); },
    };
    return renderers;
}

} // namespace report
