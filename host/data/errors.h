// The error of a database operation: names the query and the driver's message, never a password.
#pragma once

#include "host/export.h"
#include "host/vcl/exceptions.h"

#include <QSqlError>

namespace data {

class KVDHOST_EXPORT EDatabaseError : public vcl::Exception {
public:
    explicit EDatabaseError(const QString& message);
    // "Erro ao <action> <what>: <driver text>"
    EDatabaseError(const QString& action, const QString& what, const QSqlError& error);
    ~EDatabaseError() override;
};

} // namespace data
