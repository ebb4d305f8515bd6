/*
 * Wires the main window together and handles its status line, keys, closing and first showing.
 * Construction builds the controls, then connects their signals, and the commands that would
 * disturb a long operation go through a wrapper that drops them while one runs. Status messages
 * share one timer, whose tick clears the text and later switches the timer off. Closing during an
 * operation is postponed by a flag instead of interrupting the work.
 */
#include "ui/main_window/Unit1.h"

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

TForm1* Form1 = nullptr;
velmaro::ui::OnDemand<TForm3> Form3;
velmaro::ui::OnDemand<TForm4> Form4;

namespace Unit1 {
int PosX = 0;
int PosY = 0;
velmaro::TColor PixelColor = 0;
}  // namespace Unit1

using velmaro::ui::Bind;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Velmaro"));
  setWindowIcon(velmaro::ui::glyphs::ApplicationIcon());
  // Single fixed border: system menu, minimize and close; no maximize.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The order matters: BindHandlers connects to the controls, actions and timer by pointer, so all
  // of them have to exist first, and FormCreate sets check marks on finished menu actions.
  BuildLayout();
  BuildMenus();
  setAcceptDrops(true);  // a dropped file opens as the file argument does
  Timer1 = new velmaro::ui::Timer(10000, this);
  Timer1->setObjectName("Timer1");
  BindHandlers();
  FormCreate();
}

TForm1::~TForm1() = default;

// The marks come from the level SetProcessPriority returns, not from the one asked for.
void TForm1::FormCreate() { ShowPriorityMarks(velmaro::SetProcessPriority(velmaro::ppIdle)); }

template <class Sender, class Signal>
void TForm1::BindRefusable(Sender* sender, Signal signal, void (TForm1::*handler)()) {
  // Disabled controls already refuse; this also refuses a command reached another way (a key, a script).
  connect(sender, signal, this, [this, handler] {
    // Tested each time the signal fires, not when it is bound, so the answer follows the
    // operation's current state.
    if (Refused()) return;
    velmaro::ui::RunGuarded([&] { (this->*handler)(); });
  });
}

void TForm1::BindHandlers() {
  BindRefusable(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
  BindRefusable(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
  // The stop button has to work during an operation, so it is bound without the refusal test.
  Bind(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  BindRefusable(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
  Bind(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  BindRefusable(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
  Bind(Timer1, &velmaro::ui::Timer::Tick, this, &TForm1::Timer1Timer);

  BindRefusable(N8, &QAction::triggered, &TForm1::N8Click);
  BindRefusable(N5, &QAction::triggered, &TForm1::N5Click);
  BindRefusable(N4, &QAction::triggered, &TForm1::N4Click);
  Bind(N9, &QAction::triggered, this, &TForm1::N9Click);
  Bind(N2, &QAction::triggered, this, &TForm1::N2Click);
  BindRefusable(N12, &QAction::triggered, &TForm1::N12Click);
  BindRefusable(N11, &QAction::triggered, &TForm1::N11Click);
  Bind(N14, &QAction::triggered, this, &TForm1::N14Click);
  Bind(N15, &QAction::triggered, this, &TForm1::N15Click);
  Bind(N110, &QAction::triggered, this, &TForm1::N110Click);
  Bind(N17, &QAction::triggered, this, &TForm1::N17Click);
  BindRefusable(N21, &QAction::triggered, &TForm1::N21Click);
  BindRefusable(N22, &QAction::triggered, &TForm1::N22Click);
}

void TForm1::SetStatusText(const QString& text) { statusPanel_->setText(text); }

QString TForm1::StatusText() const { return statusPanel_->text(); }

void TForm1::EnableTimer1() { Timer1->SetEnabled(true); }

void TForm1::ShowStatus(const QString& text) {
  SetStatusText(text);
  EnableTimer1();
}

void TForm1::Timer1Timer() {
  // Tested before the text is cleared, so a message takes two ticks: the first finds text, clears
  // it and leaves the timer on, the second finds nothing and turns it off.
  if (StatusText().isEmpty()) Timer1->SetEnabled(false);
  SetStatusText(QString());
}

// Judges by the top left pixel alone, whatever the rest of the picture holds.
bool TForm1::ImageIsEmpty() { return Image1->picture().Get().Pixel(0, 0) == velmaro::kNoColor; }

void TForm1::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A main window has no default button of its own: Enter presses the focused push button, else BitBtn1.
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      (focused ? focused : BitBtn1)->click();
      return;
    }
    case Qt::Key_Escape:
      // Escape presses this button whichever control has the focus; click() does nothing while the
      // button is disabled.
      BitBtn3->click();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A running operation finishes its rows and its end first; the window closes right after.
  if (OperationRunning()) {
    closeWhenIdle_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for example after minimizing, and centring then would undo the user's
  // own placement.
  if (centred_) return;
  centred_ = true;
  velmaro::ui::CentreOnScreen(*this);
}

// close() goes through closeEvent, so leaving by the menu also waits for a running operation.
void TForm1::N2Click() { close(); }
