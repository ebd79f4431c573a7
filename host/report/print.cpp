// Printing a page layout: the print dialog and the pages drawn on the printer. A library of its
// own, loaded at the first print (render.cpp's Print): it is what links Qt's print support, whose
// loading and relocation were most of a millisecond of every start of the application and of its
// tools, for an output that most sessions never use. It takes the rest from the platform library,
// which the process has loaded already.
#include "host/report/render.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/graphics.h"
#include "host/vcl/presenter.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace report {

namespace {

bool askPrinter(QPrinter& printer, const PageLayout& layout)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgImprimir"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, layout.PageCount());
    return vcl::presenter().ExecDialog(dialog) == QDialog::Accepted;
}

// The layout's paper, with the origin at the paper's corner, as in the layout.
void setPaper(QPrinter& printer, const PageLayout& layout)
{
    printer.setFullPage(true);
    SetPaper(printer, layout);
}

} // namespace

} // namespace report

// Print(const PageLayout&) of render.h.
extern "C" Q_DECL_EXPORT void kvdPrintLayout(const report::PageLayout& layout)
{
    using namespace report;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(layout.Body().title);
    setPaper(printer, layout);
    const PrinterSetup& setup = InstalledPrinterSetup();
    if (!(setup ? setup(printer, layout) : askPrinter(printer, layout)))
        return;
    // The pages were laid out for their paper, whatever the printer was set to.
    setPaper(printer, layout);
    int first = 0;
    int last = layout.PageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(printer.fromPage(), 1) - 1;
        last = std::min(printer.toPage() > 0 ? printer.toPage() : layout.PageCount(), layout.PageCount()) - 1;
    }
    if (first > last)
        return;
    const vcl::TWaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer))
        throw vcl::Exception(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    PaintPages(painter, printer, layout, first, last);
    if (!painter.end())
        throw vcl::Exception(QStringLiteral("Não foi possível concluir a impressão do relatório."));
}
