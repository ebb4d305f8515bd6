#pragma once
// The one guard every handler runs in: an error that escapes a command is shown in the application error
// box and the program goes on; no exception crosses Qt's event loop.
#include <functional>

namespace velmaro::ui {

void RunGuarded(const std::function<void()>& command);

}  // namespace velmaro::ui
