// The exception types of the platform: the silent abort and the error with a message for the user.
#pragma once

#include "host/export.h"

#include <QString>
#include <stdexcept>

namespace vcl {

// "Stop this action, the user has been told." Raised by MensErro and by validations that have
// already shown their message. Deliberately not a std::exception, so that no generic handler
// mistakes it for an error to be shown a second time.
class KVDHOST_EXPORT EAbort {
public:
    EAbort() = default;
    virtual ~EAbort();
};

// An error whose message is meant for the user (Portuguese, complete sentences).
class KVDHOST_EXPORT Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message);
    ~Exception() override;
    const QString& Message() const { return message_; }

private:
    QString message_;
};

} // namespace vcl
