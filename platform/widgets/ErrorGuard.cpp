#include "platform/widgets/ErrorGuard.h"

#include <exception>
#include <new>

#include "platform/Errors.h"
#include "platform/widgets/Dialogs.h"

namespace velmaro::ui {

std::string CurrentErrorText() {
  try {
    throw;
  } catch (const Error& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return texts::kOutOfMemory;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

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
