// The dispatcher and the text of an error for the user.
#include "host/vcl/dispatch.h"

#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

namespace vcl {

QString ExceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}

bool Dispatch(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (...) {
        const QString text = ExceptionMessage(std::current_exception());
        try {
            presenter().ShowMessage(MessageKind::Error, text);
        } catch (...) {
            // The presenter itself failed (e.g. a dialog script in a test): nothing more can be shown.
        }
        return false;
    }
}

} // namespace vcl
