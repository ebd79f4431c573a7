// The event dispatcher: every handler that Qt's event loop reaches runs through it.
// It does what the application's general error handling does: the abort ends the action
// silently, any other exception is shown to the user once, and nothing ever crosses the event loop.
#pragma once

#include "host/export.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>

namespace vcl {

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Runs the handler; true when it returned normally, false when it was abandoned or failed.
KVDHOST_EXPORT bool Dispatch(const std::function<void()>& handler) noexcept;

// The text shown for an exception that reached the dispatcher.
KVDHOST_EXPORT QString ExceptionMessage(const std::exception_ptr& error);

// Connects a signal to a handler that runs through the dispatcher.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        Dispatch([&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(args...);
            else
                handler();
        });
    });
}

} // namespace vcl
