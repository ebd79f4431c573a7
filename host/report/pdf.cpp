// The PDF file output: the report's pages, drawn by the PDF renderer (render.h).
#include "host/report/output.h"

namespace report {

namespace {

class PdfOutput final : public FileOutput {
public:
    QString Name() const override { return QStringLiteral("PDF"); }
    QString Suffix() const override { return QStringLiteral("pdf"); }
    QString Filter() const override { return QStringLiteral("Arquivos PDF (*.pdf)"); }
    void Write(const ReportBody& body, const QString& file) const override { Renderers().writePdf(body, file); }
    // The lines wait in a temporary file, not in memory, until the pages can be fitted over them.
    std::unique_ptr<FileWriter> Open(const ReportBody& head, const QString& file) const override
    {
        return Renderers().openPdf(head, file);
    }
};

const PdfOutput kPdf;
const FileOutputRegistration kPdfRegistered(10, kPdf);

} // namespace

} // namespace report
