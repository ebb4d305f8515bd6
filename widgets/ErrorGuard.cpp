#include "widgets/ErrorGuard.h"

#include <exception>
#include <new>

#include "core/Errors.h"
#include "core/Messages.h"
#include "widgets/Dialogs.h"

namespace velmaro::ui {

void RunGuarded(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    try {
      // The windows speak Russian; the puzzle and sheet code's faults are worded so here.
      Dialogs().AppError(QString::fromStdString(WithFinalStop(CurrentErrorTextIn(Language::kRussian))));
    } catch (...) {
      // Nothing may leave the guard, not even a failure to show the box.
    }
  }
}

}  // namespace velmaro::ui
