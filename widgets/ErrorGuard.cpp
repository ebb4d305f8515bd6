#include "widgets/ErrorGuard.h"

#include <exception>
#include <new>

#include "core/Errors.h"
#include "widgets/Dialogs.h"

namespace velmaro::ui {

void RunGuarded(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    try {
      Dialogs().AppError(QString::fromStdString(WithFinalStop(CurrentErrorText())));
    } catch (...) {
      // Nothing may leave the guard, not even a failure to show the box.
    }
  }
}

}  // namespace velmaro::ui
