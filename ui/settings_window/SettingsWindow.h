#pragma once
// The settings window: target size, blur level and darkness threshold.
#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace velmaro::ui {
class PictureBox;
class SpinEdit;

// What the settings window works on, given by the window that shows it: the picture "Применить"
// resizes, the slot that holds its original meanwhile, and what follows the window's closing.
struct SettingsHost {
  PictureBox* working = nullptr;
  PictureBox* original = nullptr;
  std::function<void()> closed;
};
}  // namespace velmaro::ui

class SettingsWindow : public QDialog {
  Q_OBJECT
 public:
  explicit SettingsWindow(velmaro::ui::SettingsHost host, QWidget* parent = nullptr);

  // Threshold (thresholdSlider position, 1..255) and blur level (blurSlider position, 2..4).
  int Threshold() const;
  int BlurLevel() const;

  // Field values when the window was last shown (the size of the working picture), and the size field
  // entered last: 0 none, 1 width, 2 height.
  int shownWidth = 0;
  int shownHeight = 0;
  int activeField = 0;

  // Controls, in tab order.
  QGroupBox* sizeBox = nullptr;
  QLabel* widthLabel = nullptr;
  velmaro::ui::SpinEdit* widthField = nullptr;  // width
  QLabel* heightLabel = nullptr;
  velmaro::ui::SpinEdit* heightField = nullptr;  // height
  QLabel* blurLabel = nullptr;
  QSlider* blurSlider = nullptr;         // blur level
  QCheckBox* proportionalBox = nullptr;  // "Пропорционально": hidden, ticked, disabled
  QGroupBox* thresholdBox = nullptr;
  QSlider* thresholdSlider = nullptr;  // threshold
  QLabel* minLabel = nullptr;
  QLabel* thresholdLabel = nullptr;
  QLabel* maxLabel = nullptr;
  QPushButton* applyButton = nullptr;     // "Применить"
  QPushButton* defaultsButton = nullptr;  // "По умолчанию"

  // Handlers.
  void initialize();
  void takeShownSize();
  void closed();
  void widthChanged();
  void heightChanged();
  void widthEntered();
  void heightEntered();
  void thresholdChanged();
  void applySize();  // resampling, in Resampling.cpp
  void restoreDefaults();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ApplyClicked();

  velmaro::ui::SettingsHost host_;
};
