#pragma once
// The main window. Handlers are spread over the .cpp files of this folder by concern.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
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
class SettingsWindow;
class PreviewWindow;

namespace velmaro::puzzle {
struct Grid;
}

namespace velmaro::ui {
// How a long operation moves the progress bar after each row.
enum class ProgressStep {
  AddOne,           // position + 1
  RowsDonePlusOne,  // PosY + 1: the bar is full one row before the end
};
}  // namespace velmaro::ui

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Controls; every one is a child of the client area `centralWidget()`.
  QGroupBox* processBox = nullptr;   // "Процесс"
  QGroupBox* originalBox = nullptr;  // "Оригинал"
  QGroupBox* copyBox = nullptr;      // "Копия"
  QGroupBox* commandBox = nullptr;   // the command buttons
  // Picture slots: working picture, scratch (never shown), copy.
  velmaro::ui::PictureBox* workingPicture = nullptr;
  velmaro::ui::PictureBox* scratchPicture = nullptr;
  velmaro::ui::PictureBox* copyPicture = nullptr;
  velmaro::ui::ProgressBar* progressBar = nullptr;
  QToolButton* previewButton = nullptr;      // preview
  QToolButton* keepCopyButton = nullptr;     // working picture to copy
  QToolButton* restoreCopyButton = nullptr;  // copy to working picture
  QPushButton* createButton = nullptr;       // "Создать", default button
  QPushButton* decodeButton = nullptr;       // "Раскодить"
  QPushButton* stopButton = nullptr;         // "Стоп", cancel button
  QStatusBar* statusLine = nullptr;
  velmaro::MatrixText matrixText;  // the matrix; never shown
  velmaro::ui::Timer* statusTimer = nullptr;
  velmaro::ui::LazyFileDialog openPictureDialog;  // pictures
  velmaro::ui::LazyFileDialog savePictureDialog;  // pictures
  velmaro::ui::LazyFileDialog openMatrixDialog;   // matrix text files
  velmaro::ui::LazyFileDialog saveMatrixDialog;   // matrix text files

  // Menu items; a submenu's item is its menu action (`matrixMenuAction->menu()` is the submenu).
  QAction *fileMenuAction = nullptr, *matrixMenuAction = nullptr, *openMatrixAction = nullptr,
          *saveMatrixAction = nullptr, *pictureMenuAction = nullptr, *openPictureAction = nullptr,
          *savePictureAction = nullptr, *exitSeparator = nullptr, *exitAction = nullptr;
  QAction *functionsMenuAction = nullptr, *settingsAction = nullptr, *blackWhiteAction = nullptr,
          *priorityMenuAction = nullptr, *normalPriorityAction = nullptr, *lowPriorityAction = nullptr,
          *modeSeparator = nullptr, *modeMenuAction = nullptr, *matrixModeAction = nullptr,
          *classicModeAction = nullptr;
  QAction *helpMenuAction = nullptr, *aboutAction = nullptr;
  QAction *puzzleSeparator = nullptr,
          *puzzleAction = nullptr;  // separator and "Головоломка…" at the end of "Функции"
  QAction* fromPictureAction = nullptr;  // "Из картинки…" after it

  // Sets the first status panel's text, then enables statusTimer.
  void ShowStatus(const QString& text);
  void SetStatusText(const QString& text);  // the panel only
  QString StatusText() const;
  void startStatusTimer();  // a running timer keeps its count
  bool ImageIsEmpty();

  // Handlers (bound to the menu, the buttons and the timer).
  void initialize();
  void createMatrix();  // "Создать"
  void decodeMatrix();  // "Раскодить"
  void stop();          // "Стоп"
  void showPreview();
  void keepCopy();
  void restoreCopy();
  void clearStatus();
  void exitProgram();        // "Выход"
  void openPicture();        // open a picture
  void saveMatrix();         // save the matrix
  void openMatrix();         // open a matrix
  void savePicture();        // save the picture
  void makeBlackWhite();     // "Сделать чёрно/белым"
  void showSettings();       // "Настройка"
  void setNormalPriority();  // priority "Нормальный"
  void setLowPriority();     // priority "Низкий"
  void showAbout();          // "О программе"
  void useMatrixMode();      // mode "Матрица"
  void openPuzzle();         // "Головоломка…"
  void puzzleFromPicture();  // "Из картинки…": the puzzle window, with a grid made from the picture

  // A file named on the command line or dropped on the window, recognised by its content: a puzzle file
  // (.non, XML, .g, game ID, PBM text) opens in the puzzle window; a name ending in ".txt", or a text of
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
  // A long operation without rows: `work` runs on a worker thread while the window stays live, with the
  // same refusals; the bar fills over `expected`, and Stop (or closing the window) sets `cancel`, which
  // `work` must heed soon. False when stopped; an error of `work` is thrown here.
  bool RunInBackground(const std::function<void(const std::atomic<bool>& cancel)>& work,
                       std::chrono::steady_clock::duration expected);
  // The scan cursor and the current colour shared by the long operations and Stop.
  int posX = 0;
  int posY = 0;
  velmaro::TColor pixelColor = 0;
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
  void BindRefusable(Sender* sender, Signal signal, void (MainWindow::*handler)());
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
  // `byContent`: the reader the bytes call for (files given or dropped), else the dialog's extension rule.
  void OpenPicturePath(const std::string& path, bool byContent = false);
  void OpenMatrixPath(const std::string& path);
  // A puzzle file: its solution (the file's, or the solver's when unique) becomes the matrix and opens in
  // the puzzle window; clues of several solutions open there with one of them, the matrix untouched.
  void OpenPuzzleFile(const std::string& path);
  void ShowPuzzleWindow(velmaro::puzzle::Grid grid);

  QLabel* statusPanel_ = nullptr;
  int operationDepth_ = 0;
  bool closeWhenIdle_ = false;
  bool centred_ = false;
  std::atomic<bool>* cancelOnStop_ = nullptr;  // the running RunInBackground's
  std::vector<std::pair<QObject*, bool>> enabledBefore_;
  QPointer<QWidget> focusBefore_;  // the button that had the focus when the operation began
};

extern MainWindow* mainWindow;
// Made on first use (CreateForms).
extern velmaro::ui::OnDemand<SettingsWindow> settingsWindow;
extern velmaro::ui::OnDemand<PreviewWindow> previewWindow;
