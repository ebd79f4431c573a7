// The outputs of a report run: the preview and the printer, which draw pages on the screen and on
// paper, and the file outputs (PDF, CSV, XLSX), each a FileOutput registered by one line in its own
// file. Every file output is asked for its file the same way (one save dialog, through the
// presenter, in the folder last used for that output, with a name made from the report's title and
// period) and fails the same way (vcl::Exception, in Portuguese, naming the file).
#pragma once

#include "host/export.h"
#include "host/report/body.h"
#include "host/report/bodybuilder.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace report {

// A file being written a line at a time, as the run makes the lines; given up (nothing left of it)
// when destroyed before Finish. Add and Finish throw vcl::Exception as Write does.
class KVDHOST_EXPORT FileWriter {
public:
    virtual ~FileWriter();
    virtual void Add(const ReportLine& line) = 0;
    virtual void Finish() = 0;
};

class KVDHOST_EXPORT FileOutput {
public:
    virtual ~FileOutput();
    // As the menus and dialogs name it: "PDF".
    virtual QString Name() const = 0;
    // The file suffix, without its dot: "pdf".
    virtual QString Suffix() const = 0;
    // The save dialog's filter: "Arquivos PDF (*.pdf)".
    virtual QString Filter() const = 0;
    // Writes the body into the file, which is replaced only when the whole file was written;
    // throws vcl::Exception with a message in Portuguese naming the file. Runs on a worker
    // thread: it must not touch widgets.
    virtual void Write(const ReportBody& body, const QString& file) const = 0;
    // The same file written as the lines come: `head` is the body without its lines, which stays
    // alive until Finish (its groupNaming grows with the lines). By default the lines are kept and
    // the whole body written by Write at Finish; the outputs of the menu write them as they come
    // (the PDF through a temporary file, until its pages can be fitted over all of them).
    virtual std::unique_ptr<FileWriter> Open(const ReportBody& head, const QString& file) const;
};

// The lines of a run written to a file output's file as they are made (BuildReport's sink), and
// kept as well when asked (for TakeKept). The file is complete when BuildReport returns.
class KVDHOST_EXPORT FileOutputSink final : public LineSink {
public:
    FileOutputSink(const FileOutput& output, const QString& file, bool keep = false);
    ~FileOutputSink() override;
    void Begin(const ReportBody& head) override;
    void Add(ReportLine&& line) override;
    void End() override;
    std::vector<ReportLine> TakeKept() { return std::move(kept_); }

private:
    const FileOutput& output_;
    QString file_;
    bool keep_;
    std::unique_ptr<FileWriter> writer_;
    std::vector<ReportLine> kept_;
};

// The object name of a widget that stands for the output: the prefix and the output's name with
// only its first letter in capitals ("btnExportar" and "PDF": "btnExportarPdf").
KVDHOST_EXPORT QString OutputObjectName(const QString& prefix, const FileOutput& output);

// The file outputs, in the order the menu panel and the preview offer them.
KVDHOST_EXPORT std::vector<const FileOutput*> FileOutputs();
// The file output of a suffix (any case); null when there is none.
KVDHOST_EXPORT const FileOutput* FindFileOutput(const QString& suffix);

// Registers a file output for the life of the program; `order` places it among the others.
class KVDHOST_EXPORT FileOutputRegistration final {
public:
    FileOutputRegistration(int order, const FileOutput& output);
};

// What a run produces: the preview, the printer, or a file of one of the file outputs.
class KVDHOST_EXPORT Output final {
public:
    Output();                                  // the preview
    static Output ToFile(const QString& suffix); // the file output of that suffix
    static const Output Preview;
    static const Output Print;
    static const Output Pdf;
    static const Output Csv;

    bool IsFile() const;
    // The file output; null for the preview, the printer and a suffix that no output has.
    const FileOutput* File() const;
    QString Key() const { return key_; }
    bool operator==(const Output& other) const { return key_ == other.key_; }

private:
    explicit Output(const QString& key);
    QString key_;
};

// The file name offered for a report: its title and, when it has one, its period (the dates
// without the label before them, "/" as "-"), with the output's suffix; characters that file
// names cannot hold become "_". "relatorio" for a report without a title.
KVDHOST_EXPORT QString SuggestedFileName(const QString& title, const QString& periodText, const FileOutput& output);

// The save dialog of a file output ("dlgExportar" and the output's name: "dlgExportarPdf"), run
// through the presenter, opening in the folder last used for that output (kept in the
// application's settings; the home folder at first) with the suggested name. Returns the file
// chosen, its suffix added when the user typed none, and remembers its folder; empty when the
// user cancelled.
KVDHOST_EXPORT QString AskSaveFile(const FileOutput& output, const QString& suggestedName, QWidget* parent);

// The folder last used for a file output; empty before the first file.
KVDHOST_EXPORT QString LastFolder(const FileOutput& output);
KVDHOST_EXPORT void RememberFolder(const FileOutput& output, const QString& file);

// Tells the user, in the main window's status bar, which file was written, with a link that
// opens its folder ("lnkAbrirPasta"); through the presenter when there is no main window.
KVDHOST_EXPORT void AnnounceFileWritten(const QString& file);

// The drawing backends: the preview and the printer (user-interface thread) and the pages of a
// PDF file (worker thread; the PDF file output draws with them): from a whole body, or from the
// lines as the run makes them. Installed by default with the page renderers; tests replace them.
struct KVDHOST_EXPORT ReportRenderers {
    std::function<void(const ReportBody& body)> preview;
    std::function<void(const ReportBody& body)> print;
    std::function<void(const ReportBody& body, const QString& file)> writePdf;
    std::function<std::unique_ptr<FileWriter>(const ReportBody& head, const QString& file)> openPdf;
};
KVDHOST_EXPORT ReportRenderers& Renderers();

} // namespace report
