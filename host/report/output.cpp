// The outputs that draw a body.
#include "host/report/output.h"

#include "host/report/render.h"
#include "host/vcl/exceptions.h"

#include <QDir>

namespace report {

ReportRenderers& Renderers()
{
    static ReportRenderers renderers{
        [](const ReportBody& body) { ShowPreview(body); },
        [](const ReportBody& body) { Print(body); },
        [](const ReportBody& body, const QString& file) {
            QString error;
            if (!WritePdf(body, file, &error))
                throw vcl::Exception(
                    error.isEmpty()
                        ? QStringLiteral("Não foi possível gravar o arquivo '%1'.").arg(QDir::toNativeSeparators(file))
                        : error);
        },
    };
    return renderers;
}

} // namespace report
