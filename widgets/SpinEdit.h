#pragma once
// A numeric spin field whose value is whatever its text reads. Unlike QSpinBox it lets the text hold
// values outside the range while the user types, brings them to the nearest bound only when focus moves to
// another control, and reports every change of the text, not only changes of the value.
#include <QAbstractSpinBox>
#include <cstdint>
#include <optional>

namespace velmaro::ui {

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  SpinEdit(int minValue, int maxValue, QWidget* parent = nullptr);

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }

  // The integer the text reads, not brought into range; a text that reads as no integer gives MinValue().
  // A longer run of digits than 32 bits hold reads as the nearest 32-bit bound.
  int Value() const;
  // Brings the value into range and shows it; runs no Change when the text already shows it.
  void SetValue(std::int64_t value);
  QString Text() const;

  // Optional sign and decimal digits, blanks around them allowed; nullopt for anything else.
  static std::optional<int> ReadInteger(const QString& text);

  void stepBy(int steps) override;

 signals:
  void Change();   // every change of the text, typed or set from code
  void Enter();    // the field received the focus
  void Refused();  // a typed character was refused (after the beep)

 protected:
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool Accepts(QChar c) const;
  void Leave();

  int min_;
  int max_;
  // The field had the focus when its window was deactivated or a popup opened: getting it back then is no
  // new entry.
  bool focusSuspended_ = false;
};

}  // namespace velmaro::ui
