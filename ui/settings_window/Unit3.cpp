#include "ui/settings_window/Unit3.h"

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

namespace Unit3 {
int OrigWidth = 0;
int OrigHeight = 0;
int ActiveSpin = 0;
}  // namespace Unit3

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
void Link(bool shown, SpinEdit& self, SpinEdit& other, int field, int selfOrig, int otherOrig) {
  if (self.Text().isEmpty()) {
    // A field cannot stay empty; the change this makes comes back here with the restored text.
    self.SetValue(selfOrig);
    return;
  }
  if (!shown || Unit3::ActiveSpin != field || selfOrig == 0 || otherOrig == 0) return;
  const int typed = self.Value();
  if (typed == 0) return;
  other.SetValue(velmaro::imaging::ProportionalSide(typed, selfOrig, otherOrig));
}

}  // namespace

TForm3::TForm3(velmaro::ui::SettingsHost host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      host_(std::move(host)) {
  setWindowTitle("Настройка");
  setFixedSize(225, 195);
  CreateControls();
  FormCreate();
}

void TForm3::CreateControls() {
  GroupBox1 = new QGroupBox("Размер изображения", this);
  GroupBox1->setGeometry(8, 8, 209, 73);
  Label1 = MakeLabel(GroupBox1, "X", 8, 20);
  SpinEdit1 = new SpinEdit(1, 16000, GroupBox1);
  SpinEdit1->setGeometry(24, 16, 57, 22);
  Label2 = MakeLabel(GroupBox1, "Y", 8, 45);
  SpinEdit2 = new SpinEdit(1, 9000, GroupBox1);
  SpinEdit2->setGeometry(24, 40, 57, 22);
  Label6 = new QLabel("Размытость         max", GroupBox1);
  Label6->setGeometry(88, 18, 109, 13);
  TrackBar2 = MakeSlider(GroupBox1, QRect(88, 32, 113, 29), 2, 4, 3, QSlider::TicksBothSides);
  TrackBar2->setTickInterval(1);
  // Always linked: nothing ever changes or shows it.
  CheckBox1 = new QCheckBox("Пропорционально", GroupBox1);
  CheckBox1->setGeometry(88, 58, 113, 13);
  CheckBox1->setChecked(true);
  CheckBox1->setEnabled(false);
  CheckBox1->hide();

  GroupBox2 = new QGroupBox("Чувствительность к чёрному", this);
  GroupBox2->setGeometry(8, 88, 209, 65);
  TrackBar1 = MakeSlider(GroupBox2, QRect(8, 16, 193, 33), 1, 255, 127, QSlider::TicksBelow);
  Label3 = MakeLabel(GroupBox2, "Min", 8, 48);
  Label5 = MakeLabel(GroupBox2, "127", 96, 48);
  Label4 = MakeLabel(GroupBox2, "Max", 176, 48);

  BitBtn1 = MakeButton(this, "Применить", velmaro::ui::glyphs::ApplyIcon(), QRect(120, 160, 97, 27));
  BitBtn2 = MakeButton(this, "По умолчанию", velmaro::ui::glyphs::DefaultsIcon(), QRect(8, 160, 105, 27));

  QWidget* order[] = {SpinEdit1, SpinEdit2, TrackBar2, CheckBox1, TrackBar1, BitBtn1, BitBtn2};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The layout value 0 of both fields, brought into their ranges.
  SpinEdit1->SetValue(0);
  SpinEdit2->SetValue(0);

  using velmaro::ui::Bind;
  Bind(SpinEdit1, &SpinEdit::Change, this, &TForm3::SpinEdit1Change);
  Bind(SpinEdit2, &SpinEdit::Change, this, &TForm3::SpinEdit2Change);
  Bind(SpinEdit1, &SpinEdit::Enter, this, &TForm3::SpinEdit1Enter);
  Bind(SpinEdit2, &SpinEdit::Enter, this, &TForm3::SpinEdit2Enter);
  Bind(TrackBar1, &QSlider::valueChanged, this, &TForm3::TrackBar1Change);
  Bind(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
  // Not guarded as a whole: the window must close after an error in the work.
  connect(BitBtn1, &QPushButton::clicked, this, &TForm3::ApplyClicked);
  // Both ways of closing, "Применить" and the close box, end here.
  Bind(this, &QDialog::finished, this, &TForm3::FormClose);
}

int TForm3::Threshold() const { return TrackBar1->value(); }
int TForm3::BlurLevel() const { return TrackBar2->value(); }

void TForm3::FormCreate() { Unit3::ActiveSpin = 0; }

void TForm3::FormShow() {
  Unit3::OrigWidth = SpinEdit1->Value();
  Unit3::OrigHeight = SpinEdit2->Value();
}

void TForm3::FormClose() {
  if (host_.closed) host_.closed();
}

void TForm3::SpinEdit1Change() {
  Link(isVisible(), *SpinEdit1, *SpinEdit2, kWidthField, Unit3::OrigWidth, Unit3::OrigHeight);
}

void TForm3::SpinEdit2Change() {
  Link(isVisible(), *SpinEdit2, *SpinEdit1, kHeightField, Unit3::OrigHeight, Unit3::OrigWidth);
}

void TForm3::SpinEdit1Enter() { Unit3::ActiveSpin = kWidthField; }
void TForm3::SpinEdit2Enter() { Unit3::ActiveSpin = kHeightField; }

void TForm3::TrackBar1Change() {
  Label5->setText(QString::number(TrackBar1->value()));
  Label5->adjustSize();
}

void TForm3::BitBtn2Click() { TrackBar1->setValue(127); }

void TForm3::ApplyClicked() {
  // The modal result is in place before the work starts, and the window closes even when it fails.
  setResult(1);
  velmaro::ui::RunGuarded([this] { BitBtn1Click(); });
  done(1);
}

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  velmaro::ui::CentreOnScreen(*this);
  FormShow();
  // The focus needs nothing here: on activation Qt gives it back to the control of this window that had it
  // last, or, when that one cannot take it, to the first control in tab order that can.
}

void TForm3::keyPressEvent(QKeyEvent* event) {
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

void TForm3::closeEvent(QCloseEvent* event) {
  // Disabled while "Применить" works: like any disabled window, its close box does nothing then.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
