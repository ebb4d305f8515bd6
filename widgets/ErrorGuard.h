#pragma once
// The one guard every handler runs in: an error that escapes a command is shown in the application error
// box and the program goes on; no exception crosses Qt's event loop.
#include <QObject>
#include <functional>

#include "core/Errors.h"

namespace velmaro::ui {

void RunGuarded(const std::function<void()>& command);

// Connects `signal` to a handler of `receiver` that runs inside the guard. The signal's arguments are
// dropped: handlers take none.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection Bind(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)()) {
  return QObject::connect(sender, signal, receiver,
                          [receiver, handler] { RunGuarded([&] { (receiver->*handler)(); }); });
}

// The same for any callable.
template <class Sender, class Signal, class Function>
QMetaObject::Connection BindCall(Sender* sender, Signal signal, QObject* context, Function function) {
  return QObject::connect(sender, signal, context, [function] { RunGuarded(function); });
}

}  // namespace velmaro::ui
