#include "ui/settings_window/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

#include "core/WindowTexts.h"
#include "imaging/Resample.h"
#include "ui/settings_window/Glyphs.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "widgets/SpinEdit.h"

using velmaro::ui::SpinEdit;

namespace {

constexpr int kWidthField = 1;
constexpr int kHeightField = 2;

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QSlider* MakeSlider(QWidget* parent, QRect place, int min, int max, int value, QSlider::TickPosition ticks) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setGeometry(place);
  slider->setRange(min, max);
  slider->setValue(value);
  slider->setTickPosition(ticks);
  return slider;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QIcon& glyph, QRect place) {
  auto* button = new QPushButton(glyph, text, parent);
  button->setGeometry(place);
  button->setIconSize(QSize(18, 18));
  // No default button: Enter must not close the window.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// The proportional link from the field being typed in to the other one.
void Link(bool shown, int activeField, SpinEdit& self, SpinEdit& other, int field, int selfOrig,
          int otherOrig) {
  if (self.Text().isEmpty()) {
    // A field cannot stay empty; the change this makes comes back here with the restored text.
    self.SetValue(selfOrig);
    return;
  }
  if (!shown || activeField != field || selfOrig == 0 || otherOrig == 0) return;
  const int typed = self.Value();
  if (typed == 0) return;
  other.SetValue(velmaro::imaging::ProportionalSide(typed, selfOrig, otherOrig));
}

}  // namespace

SettingsWindow::SettingsWindow(velmaro::ui::SettingsHost host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      host_(std::move(host)) {
  setWindowTitle("Настройка");
  setFixedSize(225, 195);
  CreateControls();
  initialize();
}

void SettingsWindow::CreateControls() {
  sizeBox = new QGroupBox("Размер изображения", this);
  sizeBox->setGeometry(8, 8, 209, 73);
  widthLabel = MakeLabel(sizeBox, "X", 8, 20);
  widthField = new SpinEdit(1, 16000, sizeBox);
  widthField->setGeometry(24, 16, 57, 22);
  heightLabel = MakeLabel(sizeBox, "Y", 8, 45);
  heightField = new SpinEdit(1, 9000, sizeBox);
  heightField->setGeometry(24, 40, 57, 22);
  blurLabel = new QLabel("Размытость         max", sizeBox);
  blurLabel->setGeometry(88, 18, 109, 13);
  blurSlider = MakeSlider(sizeBox, QRect(88, 32, 113, 29), 2, 4, 3, QSlider::TicksBothSides);
  blurSlider->setTickInterval(1);
  // Always linked: nothing ever changes or shows it.
  proportionalBox = new QCheckBox("Пропорционально", sizeBox);
  proportionalBox->setGeometry(88, 58, 113, 13);
  proportionalBox->setChecked(true);
  proportionalBox->setEnabled(false);
  proportionalBox->hide();

  thresholdBox = new QGroupBox("Чувствительность к чёрному", this);
  thresholdBox->setGeometry(8, 88, 209, 65);
  thresholdSlider = MakeSlider(thresholdBox, QRect(8, 16, 193, 33), 1, 255, 127, QSlider::TicksBelow);
  minLabel = MakeLabel(thresholdBox, "Min", 8, 48);
  thresholdLabel = MakeLabel(thresholdBox, "127", 96, 48);
  maxLabel = MakeLabel(thresholdBox, "Max", 176, 48);

  applyButton = MakeButton(this, "Применить", velmaro::ui::glyphs::ApplyIcon(), QRect(120, 160, 97, 27));
  defaultsButton =
      MakeButton(this, "По умолчанию", velmaro::ui::glyphs::DefaultsIcon(), QRect(8, 160, 105, 27));

  QWidget* order[] = {widthField,      heightField, blurSlider,    proportionalBox,
                      thresholdSlider, applyButton, defaultsButton};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The layout value 0 of both fields, brought into their ranges.
  widthField->SetValue(0);
  heightField->SetValue(0);

  using velmaro::ui::Bind;
  Bind(widthField, &SpinEdit::Change, this, &SettingsWindow::widthChanged);
  Bind(heightField, &SpinEdit::Change, this, &SettingsWindow::heightChanged);
  Bind(widthField, &SpinEdit::Enter, this, &SettingsWindow::widthEntered);
  Bind(heightField, &SpinEdit::Enter, this, &SettingsWindow::heightEntered);
  Bind(thresholdSlider, &QSlider::valueChanged, this, &SettingsWindow::thresholdChanged);
  Bind(defaultsButton, &QPushButton::clicked, this, &SettingsWindow::restoreDefaults);
  // Not guarded as a whole: the window must close after an error in the work.
  connect(applyButton, &QPushButton::clicked, this, &SettingsWindow::ApplyClicked);
  // Both ways of closing, "Применить" and the close box, end here.
  Bind(this, &QDialog::finished, this, &SettingsWindow::closed);
}

int SettingsWindow::Threshold() const { return thresholdSlider->value(); }
int SettingsWindow::BlurLevel() const { return blurSlider->value(); }

void SettingsWindow::initialize() { activeField = 0; }

void SettingsWindow::takeShownSize() {
  shownWidth = widthField->Value();
  shownHeight = heightField->Value();
}

void SettingsWindow::closed() {
  if (host_.closed) host_.closed();
}

void SettingsWindow::widthChanged() {
  Link(isVisible(), activeField, *widthField, *heightField, kWidthField, shownWidth, shownHeight);
}

void SettingsWindow::heightChanged() {
  Link(isVisible(), activeField, *heightField, *widthField, kHeightField, shownHeight, shownWidth);
}

void SettingsWindow::widthEntered() { activeField = kWidthField; }
void SettingsWindow::heightEntered() { activeField = kHeightField; }

void SettingsWindow::thresholdChanged() {
  thresholdLabel->setText(QString::number(thresholdSlider->value()));
  thresholdLabel->adjustSize();
}

void SettingsWindow::restoreDefaults() { thresholdSlider->setValue(127); }

void SettingsWindow::ApplyClicked() {
  // The modal result is in place before the work starts, and the window closes even when it fails.
  setResult(1);
  velmaro::ui::RunGuarded([this] { applySize(); });
  done(1);
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  velmaro::ui::CentreOnScreen(*this);
  takeShownSize();
  // The focus needs nothing here: on activation Qt gives it back to the control of this window that had it
  // last, or, when that one cannot take it, to the first control in tab order that can.
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      return;  // there is no cancel button
    case Qt::Key_Enter:
    case Qt::Key_Return:
      // No default button either; Enter presses the button that has the focus, as everywhere else.
      if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
          button && isAncestorOf(button) && button->isEnabled()) {
        button->click();
      }
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  // Disabled while "Применить" works: like any disabled window, its close box does nothing then.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
