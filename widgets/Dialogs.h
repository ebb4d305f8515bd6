#pragma once
// Everything modal goes through this seam, so tests script it and never block on a dialog.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/Lazy.h"

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace velmaro::ui {

enum class MessageKind { Warning, Error };
enum class Answer { Yes, No, Cancel };

struct FileChoice {
  QString path;
  int filterIndex = 0;  // index of the chosen name filter, from 0
};

class DialogSeam {
 public:
  virtual ~DialogSeam() = default;
  // Message box centred on the screen, caption "Warning" or "Error", matching icon, one "OK".
  virtual void Message(MessageKind kind, const QString& text) = 0;
  // The application error box: caption = the executable's file name, error icon, one "OK".
  // `text` already carries its final full stop.
  virtual void AppError(const QString& text) = 0;
  // Shows a file dialog; nothing when cancelled.
  virtual std::optional<FileChoice> RunFileDialog(QFileDialog& dialog) = 0;
  // Shows a window modally and returns its result.
  virtual int ExecModal(QDialog& window) = 0;
  virtual void About(QWidget* owner) = 0;
  // A question with "Да", "Нет" and "Отмена", or with `yes` and `no` in place of the first two; Esc or
  // closing the box is Cancel (so is a seam that asks nobody: nothing is decided for the user).
  virtual Answer Question(const QString& caption, const QString& text, const QString& yes = {},
                          const QString& no = {});
};

DialogSeam& Dialogs();
// Tests install a fake; nullptr brings back the real dialogs.
void SetDialogs(DialogSeam* seam);

// The message box the real seam shows: no parent, so Qt centres it on the screen; one button "OK".
std::unique_ptr<QMessageBox> CreateMessageBox(MessageKind kind, const QString& caption, const QString& text);
// The About box the real seam shows: caption "Тарвелин", the owner's icon, two lines of text, one "OK".
std::unique_ptr<QDialog> CreateAboutBox(QWidget* owner);
// The caption of the application error box: the application's name, which start-up sets to the
// executable's file name.
QString AppErrorCaption();
// The choice a file dialog holds after it was accepted.
FileChoice ChoiceOf(const QFileDialog& dialog);

// A file dialog made when it is first wanted (four of them made at start would double the window's
// start-up time and memory), then the same dialog for good, so it keeps its last filter and name.
using LazyFileDialog = Lazy<QFileDialog>;

}  // namespace velmaro::ui
