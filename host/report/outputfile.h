// The files a report writes (PDF, CSV, XLSX): what may be written over, and what went wrong, said in
// Portuguese with the place and the likely reason.
#pragma once

#include "host/export.h"

#include <QFileDevice>
#include <QString>

namespace report {

// Refuses, with vcl::Exception, a target that exists and is not a regular file (a folder, a
// device, a pipe): the new file would take its place.
KVDHOST_EXPORT void CheckOutputTarget(const QString& file);

// The message for a file that could not be created, written or put in place: the file, and
// what most likely stopped it (a missing folder, no permission, a full disk).
KVDHOST_EXPORT QString OutputFileError(const QString& file, const QFileDevice& device);

} // namespace report
