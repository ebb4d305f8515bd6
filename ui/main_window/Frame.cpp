// The frame of the long operations: row loop, progress bar, pump, Stop, and the commands refused meanwhile.
#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <future>
#include <thread>

#include "core/WindowTexts.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/Pump.h"

namespace {

void SetEnabledOf(QObject* control, bool enabled) {
  if (auto* widget = qobject_cast<QWidget*>(control))
    widget->setEnabled(enabled);
  else if (auto* action = qobject_cast<QAction*>(control))
    action->setEnabled(enabled);
}

bool EnabledOf(const QObject* control) {
  if (auto* widget = qobject_cast<const QWidget*>(control)) return widget->isEnabled();
  if (auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
  return false;
}

}  // namespace

// Commands that change the working picture, the matrix text or the settings would corrupt the result of a
// running operation (the puzzle window reads and writes the matrix). Stop, About, Mode, priority, keeping a
// copy, saving the picture and Exit stay usable.
std::vector<QObject*> MainWindow::RefusedControls() const {
  return {createButton,      decodeButton,     previewButton,    restoreCopyButton,
          openPictureAction, saveMatrixAction, openMatrixAction, blackWhiteAction,
          settingsAction,    puzzleAction,     fromPictureAction};
}

void MainWindow::SetCommandEnabled(QObject* control, bool enabled) {
  if (OperationRunning()) {
    auto saved = std::find_if(enabledBefore_.begin(), enabledBefore_.end(),
                              [control](const auto& entry) { return entry.first == control; });
    if (saved != enabledBefore_.end()) {
      saved->second = enabled;
      return;
    }
  }
  SetEnabledOf(control, enabled);
}

void MainWindow::BeginOperation() {
  if (operationDepth_++ > 0) return;
  enabledBefore_.clear();
  // Qt hands the focus of a disabled button on to the next one, "Стоп", where Enter would stop the next
  // operation. Park it on the client area instead, and give it back at the end.
  focusBefore_ = nullptr;
  const std::vector<QObject*> refused = RefusedControls();
  if (QWidget* focused = focusWidget(); focused && std::ranges::count(refused, focused) > 0) {
    focusBefore_ = focused;
    centralWidget()->setFocus(Qt::OtherFocusReason);
  }
  for (QObject* control : refused) {
    enabledBefore_.emplace_back(control, EnabledOf(control));
    SetEnabledOf(control, false);
  }
}

void MainWindow::EndOperation() {
  if (--operationDepth_ > 0) return;
  for (const auto& [control, enabled] : enabledBefore_) SetEnabledOf(control, enabled);
  enabledBefore_.clear();
  // Unless the user has put the focus elsewhere meanwhile.
  if (focusBefore_ && focusBefore_->isEnabled() && focusWidget() == centralWidget())
    focusBefore_->setFocus(Qt::OtherFocusReason);
  focusBefore_ = nullptr;
  if (closeWhenIdle_) {
    closeWhenIdle_ = false;
    // Queued, so that an error box of the ending command is shown before the window goes.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainWindow::RunLongOperation(const LongOperation& operation) {
  BeginOperation();
  // Ends the operation however the rows end, an error included.
  struct EndOperationOnExit {
    MainWindow* form;
    ~EndOperationOnExit() { form->EndOperation(); }
  } endOnExit{this};

  // The height is read before every row and the width at the start of every row.
  while (posY < workingPicture->picture().Get().Height()) {
    const int width = workingPicture->picture().Get().Width();
    if (width >= 1) {
      posX = 0;
      if (operation.row) {
        try {
          operation.row(posY, width);
        } catch (...) {
          // The cells written before the failing one stay, so the box must show them.
          if (operation.changesPicture) workingPicture->Changed();
          throw;
        }
      }
      posX = width;
    }
    ++posY;
    if (operation.progress == velmaro::ui::ProgressStep::AddOne)
      progressBar->SetPosition(progressBar->Position() + 1);
    else
      progressBar->SetPosition(posY + 1);
    if (operation.changesPicture) workingPicture->Changed();
    velmaro::ui::Pump();
    if (operation.afterPump) operation.afterPump();
  }
  if (operation.end) operation.end();
}

bool MainWindow::RunInBackground(const std::function<void(const std::atomic<bool>& cancel)>& work,
                                 std::chrono::steady_clock::duration expected) {
  using namespace std::chrono;
  BeginOperation();
  struct EndOperationOnExit {
    MainWindow* form;
    ~EndOperationOnExit() {
      form->cancelOnStop_ = nullptr;
      form->EndOperation();
    }
  } endOnExit{this};

  std::atomic<bool> cancel{false};
  cancelOnStop_ = &cancel;
  std::promise<void> outcome;
  std::future<void> ended = outcome.get_future();
  std::jthread worker([&] {
    try {
      work(cancel);
      outcome.set_value();
    } catch (...) {
      outcome.set_exception(std::current_exception());
    }
  });
  // Should the pump throw, the worker is told to end before it is waited for.
  struct CancelOnExit {
    std::atomic<bool>& cancel;
    ~CancelOnExit() { cancel.store(true); }
  } cancelOnExit{cancel};
  // Tenths of the expected time; the bar waits full when the work takes longer.
  const auto tenths = std::max<std::int64_t>(1, duration_cast<milliseconds>(expected).count() / 100);
  progressBar->SetMax(static_cast<int>(std::min<std::int64_t>(tenths, 1 << 30)));
  progressBar->SetPosition(0);
  const auto start = steady_clock::now();
  // The pump comes first, so a Stop already queued is seen before the result.
  for (;;) {
    velmaro::ui::Pump();
    if (cancel.load()) break;
    if (ended.wait_for(milliseconds(20)) == std::future_status::ready) break;
    progressBar->SetPosition(
        static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - start).count() / 100));
  }
  worker.join();
  if (cancel.load()) return false;
  ended.get();
  progressBar->SetPosition(progressBar->Max());
  return true;
}

void MainWindow::stop() {
  const velmaro::Bitmap& picture = workingPicture->picture().Get();
  posY = picture.Height();
  posX = picture.Width() - 1;
  progressBar->SetPosition(0);
  if (cancelOnStop_) cancelOnStop_->store(true);
  velmaro::ui::Dialogs().Message(velmaro::ui::MessageKind::Warning,
                                 QString::fromUtf8(velmaro::texts::kStopped));
}
