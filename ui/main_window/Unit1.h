#pragma once
// The main window. Handlers are spread over the .cpp files of this folder by concern.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Bitmap.h"
#include "files/MatrixText.h"
#include "ui/main_window/OnDemand.h"
#include "widgets/Dialogs.h"
#include "widgets/PictureBox.h"
#include "widgets/ProgressBar.h"
#include "widgets/Timer.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolButton;
class TForm3;
class TForm4;

namespace Unit1 {
// The scan cursor and the current colour shared by the long operations and Stop.
extern int PosX, PosY;
extern velmaro::TColor PixelColor;
}  // namespace Unit1

namespace velmaro::ui {
// How a long operation moves the progress bar after each row.
enum class ProgressStep {
  AddOne,           // position + 1
  RowsDonePlusOne,  // PosY + 1: the bar is full one row before the end
};
}  // namespace velmaro::ui

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, named as in the design; every one is a child of the client area `centralWidget()`.
  QGroupBox* GroupBox1 = nullptr;  // "Процесс"
  QGroupBox* GroupBox2 = nullptr;  // "Оригинал"
  QGroupBox* GroupBox3 = nullptr;  // "Копия"
  QGroupBox* GroupBox5 = nullptr;  // the command buttons
  // Picture slots: working picture, scratch (never shown), copy.
  velmaro::ui::PictureBox* Image1 = nullptr;
  velmaro::ui::PictureBox* Image2 = nullptr;
  velmaro::ui::PictureBox* Image3 = nullptr;
  velmaro::ui::ProgressBar* ProgressBar1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // preview
  QToolButton* SpeedButton2 = nullptr;  // working picture to copy
  QToolButton* SpeedButton3 = nullptr;  // copy to working picture
  QPushButton* BitBtn1 = nullptr;       // "Создать", default button
  QPushButton* BitBtn2 = nullptr;       // "Раскодить"
  QPushButton* BitBtn3 = nullptr;       // "Стоп", cancel button
  QStatusBar* StatusBar1 = nullptr;
  velmaro::MatrixText Memo1;  // the matrix; never shown
  velmaro::ui::Timer* Timer1 = nullptr;
  velmaro::ui::LazyFileDialog OpenDialog1;  // pictures
  velmaro::ui::LazyFileDialog SaveDialog2;  // pictures
  velmaro::ui::LazyFileDialog OpenDialog2;  // matrix text files
  velmaro::ui::LazyFileDialog SaveDialog1;  // matrix text files

  // Menu items; a submenu's item is its menu action (`N6->menu()` is the submenu).
  QAction *N1 = nullptr, *N6 = nullptr, *N8 = nullptr, *N5 = nullptr, *N7 = nullptr, *N4 = nullptr,
          *N9 = nullptr, *N3 = nullptr, *N2 = nullptr;
  QAction *N10 = nullptr, *N12 = nullptr, *N11 = nullptr, *N13 = nullptr, *N14 = nullptr, *N15 = nullptr,
          *N18 = nullptr, *N19 = nullptr, *N110 = nullptr, *N120 = nullptr;
  QAction *N16 = nullptr, *N17 = nullptr;
  QAction *N20 = nullptr, *N21 = nullptr;  // separator and "Головоломка…" at the end of "Функции"
  QAction* N22 = nullptr;                  // "Из картинки…" after it

  // Sets the first status panel's text, then enables Timer1.
  void ShowStatus(const QString& text);
  void SetStatusText(const QString& text);  // the panel only
  QString StatusText() const;
  void EnableTimer1();  // a running timer keeps its count
  bool ImageIsEmpty();

  // Handlers (bound to the menu, the buttons and the timer).
  void FormCreate();
  void BitBtn1Click();  // "Создать"
  void BitBtn2Click();  // "Раскодить"
  void BitBtn3Click();  // "Стоп"
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void Timer1Timer();
  void N2Click();    // "Выход"
  void N4Click();    // open a picture
  void N5Click();    // save the matrix
  void N8Click();    // open a matrix
  void N9Click();    // save the picture
  void N11Click();   // "Сделать чёрно/белым"
  void N12Click();   // "Настройка"
  void N14Click();   // priority "Нормальный"
  void N15Click();   // priority "Низкий"
  void N17Click();   // "О программе"
  void N110Click();  // mode "Матрица"
  void N21Click();   // "Головоломка…"
  void N22Click();   // "Из картинки…": the puzzle window, with a grid made from the picture

  // A file named on the command line or dropped on the window: a name ending in ".txt", or a text of
  // matrix digits, opens as "Файл › Матрица › Открыть" opens it; anything else as the picture's "Открыть".
  void OpenGivenFile(const std::string& path);

  // The frame of a long operation over the rows of the working picture. The caller has done its start
  // (PosY, the bar's position and maximum). While PosY is below the picture's height, read before every
  // row: `row(y, width)` does the pixel work of row PosY over the width read at the row's start (not
  // called for a width of 0; PosX is 0 before and the width after), then PosY grows, the bar advances,
  // the window's events are pumped once, and `afterPump` runs. `end` runs when the loop is over, also after
  // Stop. An error from a step ends the operation at once, without `end`.
  // While it runs the commands that would disturb it are refused (see OperationRunning).
  struct LongOperation {
    std::function<void(int y, int width)> row;
    velmaro::ui::ProgressStep progress = velmaro::ui::ProgressStep::AddOne;
    bool changesPicture = false;  // the working picture's box repaints as rows change
    std::function<void()> afterPump;
    std::function<void()> end;
  };
  void RunLongOperation(const LongOperation& operation);
  bool OperationRunning() const { return operationDepth_ > 0; }
  // Enables or disables a command; while an operation runs, a refused command keeps the state for its end.
  void SetCommandEnabled(QObject* control, bool enabled);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void BindHandlers();
  void ShowPriorityMarks(int level);
  void BeginOperation();
  void EndOperation();
  bool Refused() const { return OperationRunning(); }
  template <class Sender, class Signal>
  void BindRefusable(Sender* sender, Signal signal, void (TForm1::*handler)());
  std::vector<QObject*> RefusedControls() const;
  // A file dialog shown through the seam; nothing when cancelled. `suffixes` are the default extensions of
  // its filters, by index: the dialog's default follows the filter in force, and the chosen name gets it
  // when it has no extension (also from a dialog that does not add it itself).
  struct ChosenFile {
    std::string path;  // in the file system's encoding
    int filterIndex = 0;
  };
  std::optional<ChosenFile> ChooseFile(QFileDialog& dialog, const QStringList& suffixes = {});
  // The open commands after their dialog.
  void OpenPicturePath(const std::string& path);
  void OpenMatrixPath(const std::string& path);

  QLabel* statusPanel_ = nullptr;
  int operationDepth_ = 0;
  bool closeWhenIdle_ = false;
  bool centred_ = false;
  std::vector<std::pair<QObject*, bool>> enabledBefore_;
  QPointer<QWidget> focusBefore_;  // the button that had the focus when the operation began
};

extern TForm1* Form1;
// Made on first use (CreateForms).
extern velmaro::ui::OnDemand<TForm3> Form3;
extern velmaro::ui::OnDemand<TForm4> Form4;
