// The backends that draw a page layout: QPainter (the screen preview, the printer, any paged
// device) and the direct PDF writer; the preview window and printing.
#pragma once

#include "host/export.h"
#include "host/report/body.h"
#include "host/report/layout.h"

#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace report {

class FileWriter;

// Draws the page's items; the painter's coordinates are multiplied by scale (device units per
// point) before drawing, so 1 / 72 * the device's resolution draws the page at its real size.
KVDHOST_EXPORT void PaintPage(QPainter& painter, const PageLayout& layout, int pageIndex, double scale = 1.0);
KVDHOST_EXPORT void PaintItems(QPainter& painter, const PageItems& items, double scale = 1.0);

// Gives the device the layout's paper: A4, its orientation, no margins.
KVDHOST_EXPORT void SetPaper(QPagedPaintDevice& device, const PageLayout& layout);

// Draws pages first..last (0-based, inclusive) on a paged device the painter is active on, one
// device page each; throws vcl::Exception when the device refuses a new page.
KVDHOST_EXPORT void PaintPages(QPainter& painter, QPagedPaintDevice& device, const PageLayout& layout, int first,
                               int last);

struct KVDHOST_EXPORT PdfOptions {
    bool compress = true; // deflate the page contents
};

// Writes the pages into a PDF file (replaced only when the whole file was written). On failure
// returns false with the reason in *error.
KVDHOST_EXPORT bool WritePdf(const PageLayout& layout, const QString& file, QString* error,
                             const PdfOptions& options = PdfOptions());
KVDHOST_EXPORT bool WritePdf(const ReportBody& body, const QString& file, QString* error);
// The same from pages made on demand, in order from the first (a layout of lines not held makes
// each page from its own lines).
KVDHOST_EXPORT bool WritePdf(const PageLayout& layout, const std::function<PageItems(int pageIndex)>& pageItems,
                             const QString& file, QString* error, const PdfOptions& options = PdfOptions());

// A PDF file written from the lines as a run makes them, without holding them: they wait in a
// temporary file, the columns are fitted over all of them and the pages are made and written one
// at a time at Finish, each page compressed as soon as it is made. The same pages as WritePdf of
// the whole body. Throws vcl::Exception, naming the file, as the file outputs do.
KVDHOST_EXPORT std::unique_ptr<FileWriter> OpenPdf(const ReportBody& head, const QString& file,
                                                   const PdfOptions& options = PdfOptions());

// Asks the user for the printer and its settings (the page range among them); false when the
// user cancelled. By default a print dialog run through the presenter; tests install their own.
using PrinterSetup = std::function<bool(QPrinter& printer, const PageLayout& layout)>;
// Installs a setup and returns the previous one; an empty one restores the print dialog.
KVDHOST_EXPORT PrinterSetup SetPrinterSetup(PrinterSetup setup);
// The setup installed; empty for the print dialog.
KVDHOST_EXPORT const PrinterSetup& InstalledPrinterSetup();

// Prints the report (nothing when the user cancels); throws vcl::Exception when printing fails.
KVDHOST_EXPORT void Print(const ReportBody& body);
KVDHOST_EXPORT void Print(const PageLayout& layout);

// The preview window: the pages with zoom, page navigation, printing and export to PDF.
KVDHOST_EXPORT void ShowPreview(const ReportBody& body);

} // namespace report
