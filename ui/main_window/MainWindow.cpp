/*
 * Puts the main window together and routes its buttons, menu items, keys and close requests to the
 * handler methods. The constructor's order matters: the controls and menu actions must exist
 * before BindHandlers connects to them, and initialize comes last because it sets marks on the
 * priority items. Commands bound through BindRefusable are dropped while a long operation runs,
 * and the others still get through. The same running state makes closeEvent put off a close.
 * Status texts share one timer, which clears them and then switches itself off.
 */
#include "ui/main_window/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "system/Priority.h"
#include "ui/main_window/Glyphs.h"
#include "widgets/Application.h"
#include "widgets/ErrorGuard.h"

MainWindow* mainWindow = nullptr;
// Empty until given a maker or a window; before that get() returns null, so -> and * must not be
// used.
velmaro::ui::OnDemand<SettingsWindow> settingsWindow;
velmaro::ui::OnDemand<PreviewWindow> previewWindow;

using velmaro::ui::Bind;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Velmaro"));
  setWindowIcon(velmaro::ui::glyphs::ApplicationIcon());
  // Single fixed border: system menu, minimize and close; no maximize.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  BuildLayout();
  BuildMenus();
  setAcceptDrops(true);  // a dropped file opens as the file argument does
  statusTimer = new velmaro::ui::Timer(10000, this);
  statusTimer->setObjectName("Timer1");
  BindHandlers();
  initialize();
}

MainWindow::~MainWindow() = default;

// The marks follow the level that SetProcessPriority returns, not the one asked for.
void MainWindow::initialize() { ShowPriorityMarks(velmaro::SetProcessPriority(velmaro::ppIdle)); }

// The lambda takes no arguments, so a signal's checked flag is dropped and a handler needs none.
// With this window as the context, the connection ends when the window is destroyed.
template <class Sender, class Signal>
void MainWindow::BindRefusable(Sender* sender, Signal signal, void (MainWindow::*handler)()) {
  // Disabled controls already refuse; this also refuses a command reached another way (a key, a script).
  connect(sender, signal, this, [this, handler] {
    // Tested at each signal, not when binding, because the pump between rows can deliver a command
    // in the middle of an operation.
    if (Refused()) return;
    // Handlers can throw, as decodeMatrix does on a bad cell, and Qt does not support exceptions
    // leaving a slot.
    velmaro::ui::RunGuarded([&] { (this->*handler)(); });
  });
}

void MainWindow::BindHandlers() {
  BindRefusable(createButton, &QPushButton::clicked, &MainWindow::createMatrix);
  BindRefusable(decodeButton, &QPushButton::clicked, &MainWindow::decodeMatrix);
  // Must stay out of BindRefusable: Stop is wanted precisely while an operation runs.
  Bind(stopButton, &QPushButton::clicked, this, &MainWindow::stop);
  BindRefusable(previewButton, &QToolButton::clicked, &MainWindow::showPreview);
  Bind(keepCopyButton, &QToolButton::clicked, this, &MainWindow::keepCopy);
  BindRefusable(restoreCopyButton, &QToolButton::clicked, &MainWindow::restoreCopy);
  Bind(statusTimer, &velmaro::ui::Timer::Tick, this, &MainWindow::clearStatus);

  BindRefusable(openMatrixAction, &QAction::triggered, &MainWindow::openMatrix);
  BindRefusable(saveMatrixAction, &QAction::triggered, &MainWindow::saveMatrix);
  BindRefusable(openPictureAction, &QAction::triggered, &MainWindow::openPicture);
  Bind(savePictureAction, &QAction::triggered, this, &MainWindow::savePicture);
  Bind(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
  BindRefusable(settingsAction, &QAction::triggered, &MainWindow::showSettings);
  BindRefusable(blackWhiteAction, &QAction::triggered, &MainWindow::makeBlackWhite);
  Bind(normalPriorityAction, &QAction::triggered, this, &MainWindow::setNormalPriority);
  Bind(lowPriorityAction, &QAction::triggered, this, &MainWindow::setLowPriority);
  Bind(matrixModeAction, &QAction::triggered, this, &MainWindow::useMatrixMode);
  Bind(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
  BindRefusable(puzzleAction, &QAction::triggered, &MainWindow::openPuzzle);
  BindRefusable(fromPictureAction, &QAction::triggered, &MainWindow::puzzleFromPicture);
}

void MainWindow::SetStatusText(const QString& text) { statusPanel_->setText(text); }

QString MainWindow::StatusText() const { return statusPanel_->text(); }

void MainWindow::startStatusTimer() { statusTimer->SetEnabled(true); }

// If the timer is already running it keeps its count, so a new text may be cleared sooner than a
// full interval after it appears.
void MainWindow::ShowStatus(const QString& text) {
  SetStatusText(text);
  startStatusTimer();
}

// Works over two ticks: the first finds a text and clears it, the next finds the panel empty and
// stops the timer. A text set between them is cleared by the second tick, and the third stops the
// timer.
void MainWindow::clearStatus() {
  if (StatusText().isEmpty()) statusTimer->SetEnabled(false);
  SetStatusText(QString());
}

// Judged by the top left pixel alone; createMatrix and makeBlackWhite rely on it to turn away
// before they touch any state.
bool MainWindow::ImageIsEmpty() { return workingPicture->picture().Get().Pixel(0, 0) == velmaro::kNoColor; }

void MainWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A main window has no default button of its own: Enter presses the focused push button, else
      // createButton.
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      (focused ? focused : createButton)->click();
      return;
    }
    case Qt::Key_Escape:
      // A click instead of a direct call to stop(), so a disabled button ignores Escape too.
      stopButton->click();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running operation finishes its rows and its end first; the window closes right after.
  if (OperationRunning()) {
    // Work on a worker thread has no rows to finish: it ends now, and nothing comes of it.
    if (cancelOnStop_) cancelOnStop_->store(true);
    // Remembers the refused close, since the operation still uses this window further down the
    // call stack.
    closeWhenIdle_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for example after minimizing; centring only once keeps the place the
  // user moved the window to.
  if (centred_) return;
  centred_ = true;
  velmaro::ui::CentreOnScreen(*this);
}

// Goes through close() so that closeEvent can hold back the exit during an operation.
void MainWindow::exitProgram() { close(); }
