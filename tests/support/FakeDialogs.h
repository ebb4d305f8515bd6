#pragma once
// A scripted stand-in for every modal thing: records what was shown, answers file dialogs from a queue, and
// shows "modal" windows non-modally while a queued script drives them. Installing it is scoped to its life.
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/Dialogs.h"

namespace velmaro::test {

class FakeDialogs final : public ui::DialogSeam {
 public:
  struct Shown {
    ui::MessageKind kind;
    QString text;
  };

  FakeDialogs() { ui::SetDialogs(this); }
  ~FakeDialogs() override { ui::SetDialogs(nullptr); }
  FakeDialogs(const FakeDialogs&) = delete;
  FakeDialogs& operator=(const FakeDialogs&) = delete;

  // What was shown, in order.
  std::vector<Shown> messages;
  std::vector<QString> appErrors;
  std::vector<QFileDialog*> fileDialogs;
  std::vector<QDialog*> modalWindows;
  std::vector<QWidget*> aboutOwners;

  // Answers for the next file dialogs; nothing (or an empty queue) is a cancel.
  std::deque<std::optional<ui::FileChoice>> fileAnswers;
  // Scripts for the next modal windows: each runs while its window is shown, then the window is hidden.
  std::deque<std::function<void(QDialog&)>> modalScripts;
  // Questions asked, and the answers to give them (Cancel when none is queued).
  std::vector<QString> questions;
  std::vector<QStringList> questionButtons;  // the first two buttons: empty for "Да" and "Нет"
  std::deque<ui::Answer> answers;
  // Runs while a message box "is open" (e.g. to act from inside a nested dialog).
  std::function<void(const Shown&)> onMessage;

  void Message(ui::MessageKind kind, const QString& text) override {
    messages.push_back({kind, text});
    if (onMessage) onMessage(messages.back());
  }

  void AppError(const QString& text) override { appErrors.push_back(text); }

  std::optional<ui::FileChoice> RunFileDialog(QFileDialog& dialog) override {
    fileDialogs.push_back(&dialog);
    if (fileAnswers.empty()) return std::nullopt;
    std::optional<ui::FileChoice> answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (answer) {
      // The real dialog remembers the last choice for its next showing; so does this one.
      if (answer->filterIndex >= 0 && answer->filterIndex < dialog.nameFilters().size())
        dialog.selectNameFilter(dialog.nameFilters().at(answer->filterIndex));
      dialog.selectFile(answer->path);
    }
    return answer;
  }

  int ExecModal(QDialog& window) override {
    modalWindows.push_back(&window);
    window.setResult(0);
    window.show();
    QCoreApplication::processEvents();
    if (!modalScripts.empty()) {
      auto script = std::move(modalScripts.front());
      modalScripts.pop_front();
      script(window);
    }
    window.hide();
    return window.result();
  }

  void About(QWidget* owner) override { aboutOwners.push_back(owner); }

  ui::Answer Question(const QString&, const QString& text, const QString& yes, const QString& no) override {
    questions.push_back(text);
    questionButtons.push_back({yes, no});
    if (answers.empty()) return ui::Answer::Cancel;
    const ui::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<QString> MessageTexts() const {
    std::vector<QString> texts;
    for (const Shown& shown : messages) texts.push_back(shown.text);
    return texts;
  }
};

}  // namespace velmaro::test
