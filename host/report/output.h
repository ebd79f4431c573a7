// The outputs that draw a body.
#pragma once

#include "host/export.h"
#include "host/report/body.h"

#include <QString>
#include <functional>

namespace report {

// The outputs that draw a body. writePdf runs on the worker thread (it must not touch widgets);
// preview and print on the user-interface thread. Installed by default with the page renderers;
// tests replace them.
struct KVDHOST_EXPORT ReportRenderers {
    std::function<void(const ReportBody& body)> preview;
    std::function<void(const ReportBody& body)> print;
    std::function<void(const ReportBody& body, const QString& file)> writePdf;
};
KVDHOST_EXPORT ReportRenderers& Renderers();

} // namespace report
