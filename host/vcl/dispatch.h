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

// Calls the handler with the signal's arguments, or with none when it takes none. A template of
// its own so that the branch not taken stays dependent and is never checked.
template <class Handler, class... Args> void InvokeHandler(const Handler& handler, Args&... args)
{
    if constexpr (std::is_invocable_v<const Handler&, Args&...>)
        handler(args...);
    else
        handler();
}

// Connects a signal to a handler that runs through the dispatcher.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        Dispatch([&] { InvokeHandler(handler, args...); });
    });
}

} // namespace vcl
