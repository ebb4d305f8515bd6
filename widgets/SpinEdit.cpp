#include "widgets/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <limits>

namespace velmaro::ui {

SpinEdit::SpinEdit(int minValue, int maxValue, QWidget* parent)
    : QAbstractSpinBox(parent), min_(minValue), max_(std::max(minValue, maxValue)) {
  setButtonSymbols(UpDownArrows);
  setAccelerated(false);
  // The base class keeps no value of its own here; stop it from reinterpreting the text while typing.
  setKeyboardTracking(false);
  connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Change);
}

std::optional<int> SpinEdit::ReadInteger(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  if (i == t.size()) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kMin = std::numeric_limits<int>::min();
  std::int64_t magnitude = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    // Saturate: only which side of the 32-bit range a long number lies on matters.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (c - u'0'), -kMin);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp(value, kMin, kMax));
}

int SpinEdit::Value() const { return ReadInteger(Text()).value_or(min_); }

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::SetValue(std::int64_t value) {
  const QString text = QString::number(std::clamp<std::int64_t>(value, min_, max_));
  if (text == Text()) return;
  lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps) { SetValue(std::int64_t{Value()} + steps); }

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

// Pasted text of any kind is allowed; it reads as the minimum when it is no integer.
QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString&) const {}

bool SpinEdit::Accepts(QChar c) const {
  if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;  // editing keys
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-') return true;
  const QString separator = locale().decimalPoint();
  return separator.size() == 1 && c == separator[0];
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Not ours: the base class would select the text or step by 10.
      event->ignore();
      return;
    default:
      break;
  }
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (!shortcut && !isReadOnly()) {
    const QString text = event->text();
    if (!std::all_of(text.begin(), text.end(), [this](QChar c) { return Accepts(c); })) {
      QApplication::beep();
      emit Refused();
      event->accept();
      return;
    }
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  const bool resumed =
      focusSuspended_ && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
  focusSuspended_ = false;
  QAbstractSpinBox::focusInEvent(event);
  if (resumed) return;
  // Entering with the keyboard (or from code) selects the text so that typing replaces it.
  if (reason != Qt::MouseFocusReason) selectAll();
  emit Enter();
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  focusSuspended_ = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
  // Qt has already made the next control the focus widget, but has not told it yet: a value brought to its
  // bound here is in place before that control is entered.
  const QWidget* next = QApplication::focusWidget();
  if (!focusSuspended_ && next && next != this && next->window() == window()) Leave();
  QAbstractSpinBox::focusOutEvent(event);
}

void SpinEdit::Leave() {
  const std::optional<int> read = ReadInteger(Text());
  // A text that reads as no integer already counts as the minimum: show the number it stands for.
  if (!read) {
    SetValue(min_);
  } else if (*read < min_ || *read > max_) {
    SetValue(*read);
  }
}

}  // namespace velmaro::ui
