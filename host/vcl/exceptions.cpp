// Out-of-line destructors give the exception types one home, so that a throw in the module and a
// catch in the host see the same type information.
#include "host/vcl/exceptions.h"

namespace vcl {

EAbort::~EAbort() = default;

Exception::Exception(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

Exception::~Exception() = default;

} // namespace vcl
