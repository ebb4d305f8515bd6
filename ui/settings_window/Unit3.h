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

namespace Unit3 {
// Field values when the window was last shown (the size of the working picture), and the size field
// entered last: 0 none, 1 width, 2 height.
extern int OrigWidth, OrigHeight, ActiveSpin;
}  // namespace Unit3

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(velmaro::ui::SettingsHost host, QWidget* parent = nullptr);

  // Threshold (TrackBar1 position, 1..255) and blur level (TrackBar2 position, 2..4).
  int Threshold() const;
  int BlurLevel() const;

  // Controls, in tab order.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  velmaro::ui::SpinEdit* SpinEdit1 = nullptr;  // width
  QLabel* Label2 = nullptr;
  velmaro::ui::SpinEdit* SpinEdit2 = nullptr;  // height
  QLabel* Label6 = nullptr;
  QSlider* TrackBar2 = nullptr;    // blur level
  QCheckBox* CheckBox1 = nullptr;  // "Пропорционально": hidden, ticked, disabled
  QGroupBox* GroupBox2 = nullptr;
  QSlider* TrackBar1 = nullptr;  // threshold
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Применить"
  QPushButton* BitBtn2 = nullptr;  // "По умолчанию"

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormClose();
  void SpinEdit1Change();
  void SpinEdit2Change();
  void SpinEdit1Enter();
  void SpinEdit2Enter();
  void TrackBar1Change();
  void BitBtn1Click();  // resampling, in Resampling.cpp
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ApplyClicked();

  velmaro::ui::SettingsHost host_;
};
