/*
 * Runs a dialog in which a puzzle grid is edited, checked in the background, repaired, played and
 * handed back to its host. Edits change model_ and then reach GridChanged, which drops results of
 * the earlier grid and schedules a new check. Slow work gets a copy of the grid or picture and
 * answers through delivered callbacks; these compare a grid version or run number with the current
 * one, so late answers are ignored. While solving_ is set, undo, redo and hints act on the
 * player's SolveModel instead of model_. Actions must be built before the layout, and both before
 * the helper objects that plug into them.
 */
#include "ui/puzzle_window/PuzzleWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "core/Messages.h"
#include "imaging/GridImport.h"
#include "puzzle/AutoThreshold.h"
#include "puzzle/formats/MatrixGrid.h"
#include "system/Cores.h"
#include "ui/puzzle_window/ElidedLabel.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/ImportDialog.h"
#include "ui/puzzle_window/Publishing.h"
#include "ui/puzzle_window/Repairing.h"
#include "ui/puzzle_window/WindowText.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::ui {

namespace {

// Past this a check still running says so, instead of leaving the last verdict standing.
constexpr int kStillWorkingMs = 150;
// A grid this large waits for a pause in the edits before it is checked: each check copies it.
constexpr std::size_t kLargeGrid = std::size_t{1} << 20;
// GridChanged restarts the timer at each edit, so strokes less than 300 ms apart lead to one
// check, after the last of them.
constexpr int kLargeGridPauseMs = 300;

QString U(const std::string& text) { return QString::fromStdString(text); }

// The threshold search finds its time too long above this: it asks first (SuggestTime).
constexpr std::chrono::seconds kSuggestAsksAfter{60};

// The largest size of the proportions of width x height with at most `cells` cells, each side within
// what the import makes.
QSize ReducedSize(int width, int height, std::size_t cells) {
  // Area grows with the square of the scale, hence the root: 4000 x 3000 reduced to 3,000,000
  // cells gives sqrt(0.25) = 0.5, so 2000 x 1500 if the side limit allows it.
  double scale = std::sqrt(static_cast<double>(cells) / (static_cast<double>(width) * height));
  // The 1.0 keeps a picture that is already small enough from being enlarged; the last term brings
  // the longer side down to the import's limit.
  scale = std::min({scale, 1.0, static_cast<double>(imaging::kMaxGridSide) / std::max(width, height)});
  // The cast rounds down, which keeps the product from creeping over the limit; the floor of 1
  // stops the short side of a very long picture from becoming zero.
  return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

// "около 6 мин", "около 2 ч".
QString DurationText(std::chrono::seconds time) {
  // Minutes round up, so 301 s reads as 6 minutes and one second as 1, not 0.
  const auto minutes = (time.count() + 59) / 60;
  if (minutes < 120) return WindowText(MessageId::kAboutMinutes, {minutes});
  // From 120 minutes on, hours round to the nearest: 149 minutes gives 2, 150 gives 3.
  return WindowText(MessageId::kAboutHours, {(minutes + 30) / 60});
}

// Rows and columns count from 0 in the model and from 1 in the text: a cell at row 0, column 4 is
// named as row 1, column 5.
QString CellText(const puzzle::Given& cell) {
  return WindowText(MessageId::kFixCell, {cell.row + 1, cell.column + 1,
                                          Message(cell.filled ? MessageId::kFixFill : MessageId::kFixClear)});
}

}  // namespace

// The order of the steps matters. The timers come first because GridChanged and StartCheck use
// them; the menus and toolbar of BuildLayout take the actions of BuildActions; Publishing,
// Importing and Repairing attach to a window already laid out; UpdateActions then sets the enabled
// states, and the first check starts without waiting for an edit.
PuzzleWindow::PuzzleWindow(puzzle::Grid grid, PuzzleHost host, QWidget* parent)
    : QDialog(parent), model_(std::move(grid)), host_(std::move(host)) {
  setObjectName("PuzzleWindow");
  setWindowTitle(WindowText(MessageId::kPuzzleTitle));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  checkSoon_ = new QTimer(this);
  checkSoon_->setSingleShot(true);
  // With a zero interval the check starts once the event loop is reached again, so several edits
  // made while handling one event share a single check.
  checkSoon_->setInterval(0);
  connect(checkSoon_, &QTimer::timeout, this, [this] { RunGuarded([this] { StartCheck(); }); });
  stillWorking_ = new QTimer(this);
  stillWorking_->setSingleShot(true);
  stillWorking_->setInterval(kStillWorkingMs);
  // The test of checking_ matters when a check ended with an error: that path clears the flag but
  // leaves this timer running, and the "checking" text must not appear afterwards.
  connect(stillWorking_, &QTimer::timeout, this, [this] {
    if (checking_) {
      verdictLabel->setText(WindowText(MessageId::kChecking));
      difficultyLabel->clear();
    }
  });
  BuildActions();
  BuildLayout();
  PublishingHost publishing;
  publishing.window = this;
  publishing.menu = PuzzleMenu();
  publishing.before = ApplyAction();
  publishing.side = SideColumn();
  // Handed over as a function returning a reference, so that Publishing reads the model as it is
  // at the moment of the call, not as it was at construction.
  publishing.model = [this]() -> const PuzzleModel& { return model_; };
  publishing.replaceGrid = [this](puzzle::Grid grid) { ReplaceGrid(std::move(grid)); };
  publishing.showStatus = [this](const QString& text) { statusLabel->setText(text); };
  publishing.onGridEdited = [this](QObject* receiver, std::function<void()> edited) {
    OnGridEdited(receiver, std::move(edited));
  };
  publishing.searching = [this](bool on) { SearchingSolution(on); };
  new Publishing(std::move(publishing));
  new Importing(*this);
  new Repairing(*this);
  // The question about a long search is put in terms of cells: this turns the 60 seconds into the
  // cell count this machine's usable cores are expected to manage. SetSuggestCellLimit can replace
  // it.
  suggestCellLimit_ = puzzle::SuggestCells(kSuggestAsksAfter, UsableCores());
  PlaceOnScreen();
  UpdateActions();
  StartCheck();
  // Fitting needs the view's real size, known once the window is shown.
  QTimer::singleShot(0, this, [this] {
    view_->FitToWindow();
    // Fitting a small puzzle to a large window would make huge cells, so the size is capped at 24
    // pixels.
    if (view_->CellSize() > 24) view_->SetCellSize(24);
  });
}

// Chooses the first size and position: what the grid and its clues ask for, held between a minimum
// and nine tenths of the screen, and cut to what the screen really has.
void PuzzleWindow::PlaceOnScreen() {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 900, 640);
  // Room for a window manager's frame and title, unknown before the window shows.
  const QSize inside = (available.size() - QSize(16, 40)).expandedTo(QSize(200, 150));
  // Cells of 16 pixels with room for their clues, beside the side panel, as far as the screen allows.
  constexpr int kCell = 16, kSide = 340, kChrome = 90;
  // The clue band is as wide as the longest row of clues plus one spare cell. A grid 20 wide with
  // at most 5 runs in a row asks for 20 * 16 + 6 * 16 + 340 = 756 pixels, which the clamp below
  // raises to 900.
  const int wantWidth = model_.Width() * kCell + (model_.MostRowRuns() + 1) * kCell + kSide;
  const int wantHeight = model_.Height() * kCell + (model_.MostColumnRuns() + 1) * kCell + kChrome;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not permit. On an 800 x 600 area `inside` is 784 x 560: the clamp yields 900 x 640, and
  // boundedTo then cuts it to 784 x 560.
  const QSize size = QSize(std::clamp(wantWidth, 900, std::max(900, inside.width() * 9 / 10)),
                           std::clamp(wantHeight, 640, std::max(640, inside.height() * 9 / 10)))
                         .boundedTo(inside);
  resize(size);
  // The side panel keeps its width; the grid takes the rest.
  splitter->setSizes({std::max(200, size.width() - 360), 340});
  // The frame allowance taken off above is added back, because move() places the outer frame:
  // without it the window would sit off centre by half the frame.
  QRect frame(QPoint(0, 0), size + QSize(16, 40));
  frame.moveCenter(available.center());
  move(frame.topLeft());
  move(frame.topLeft());
}

// The view is a child widget, deleted by the base class only after this class's members are gone.
// It holds a bare pointer to the model owned by solving_, so it has to let go of it here.
PuzzleWindow::~PuzzleWindow() {
  // Workers still running end on their own and deliver nothing: closing never waits for them.
  view_->SetSolving(nullptr);
}

// Creates the actions before there are widgets to show them. Those bound to a method of this
// window go through the `action` helper; zoom, fit and the second solution are connected to the
// view in BuildLayout, because view_ does not exist yet.
void PuzzleWindow::BuildActions() {
  auto action = [this](const QString& text, const char* name, auto handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    BindCall(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  apply_ = action(WindowText(MessageId::kApplyAction), "Apply", &PuzzleWindow::Apply);
  apply_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  close_ = new QAction(WindowText(MessageId::kCloseAction), this);
  close_->setObjectName("Close");
  close_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  // Closing by the action goes through reject and so through done, where unsaved changes are asked
  // about.
  connect(close_, &QAction::triggered, this, &QDialog::reject);
  undo_ = action(WindowText(MessageId::kUndoAction), "Undo", &PuzzleWindow::Undo);
  undo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
  redo_ = action(WindowText(MessageId::kRedoAction), "Redo", &PuzzleWindow::Redo);
  redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  zoomIn_ = new QAction(WindowText(MessageId::kZoomInAction), this);
  zoomIn_->setObjectName("ZoomIn");
  zoomIn_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoomOut_ = new QAction(WindowText(MessageId::kZoomOutAction), this);
  zoomOut_->setObjectName("ZoomOut");
  zoomOut_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  fit_ = new QAction(WindowText(MessageId::kFitAction), this);
  fit_->setObjectName("Fit");
  fit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  second_ = new QAction(WindowText(MessageId::kSecondSolutionAction), this);
  second_->setObjectName("SecondSolution");
  second_->setCheckable(true);
  givens_ = action(WindowText(MessageId::kGivensAction), "Givens", &PuzzleWindow::FindGivens);
  fixes_ = action(WindowText(MessageId::kFixesAction), "Fixes", &PuzzleWindow::FindFixes);
  threshold_ = action(WindowText(MessageId::kThresholdAction), "Threshold", &PuzzleWindow::SuggestThreshold);
  solve_ = new QAction(WindowText(MessageId::kSolveAction), this);
  solve_->setObjectName("Solve");
  solve_->setCheckable(true);
  solve_->setShortcut(QKeySequence(Qt::Key_F5));
  // toggled also fires when code calls setChecked, so ReplaceGrid can leave solving just by
  // unchecking this action. SetSolving returns at once if the mode is already the wanted one.
  connect(solve_, &QAction::toggled, this, [this](bool on) { RunGuarded([&] { SetSolving(on); }); });
  givens_->setShortcut(QKeySequence(Qt::Key_F7));
  fixes_->setShortcut(QKeySequence(Qt::Key_F8));
  threshold_->setShortcut(QKeySequence(Qt::Key_F9));
  // Adding the actions to the window itself makes their shortcuts work wherever the focus is
  // inside it. second_ is left out because it has no shortcut.
  for (QAction* a :
       {apply_, close_, undo_, redo_, zoomIn_, zoomOut_, fit_, solve_, givens_, fixes_, threshold_}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
}

// Builds the view, menus, toolbar and side panel. The side panel holds two alternatives in one
// column, editorPanel_ and solvePanel_; SetSolving shows one and hides the other, so the solve
// panel starts hidden.
void PuzzleWindow::BuildLayout() {
  view_ = new GridView(model_, this);
  connect(zoomIn_, &QAction::triggered, view_, &GridView::ZoomIn);
  connect(zoomOut_, &QAction::triggered, view_, &GridView::ZoomOut);
  connect(fit_, &QAction::triggered, view_, &GridView::FitToWindow);
  connect(second_, &QAction::toggled, view_, &GridView::SetShowSecond);
  // Cells edited with the mouse join undo, redo and fixes here: each ends in GridChanged.
  BindCall(view_, &GridView::Edited, this, [this] { GridChanged(); });
  connect(view_, &GridView::Hovered, this, &PuzzleWindow::ShowHovered);

  menuBar_ = new QMenuBar(this);
  puzzleMenu_ = menuBar_->addMenu(WindowText(MessageId::kPuzzleMenu));
  puzzleMenu_->setObjectName("PuzzleMenu");
  puzzleMenu_->addAction(apply_);
  puzzleMenu_->addSeparator();
  puzzleMenu_->addAction(close_);
  QMenu* edit = menuBar_->addMenu(WindowText(MessageId::kEditMenu));
  edit->addAction(undo_);
  edit->addAction(redo_);
  QMenu* view = viewMenu_ = menuBar_->addMenu(WindowText(MessageId::kViewMenu));
  view->addAction(zoomIn_);
  view->addAction(zoomOut_);
  view->addAction(fit_);
  view->addSeparator();
  view->addAction(second_);
  QMenu* tools = checkMenu_ = menuBar_->addMenu(WindowText(MessageId::kCheckMenu));
  tools->addAction(solve_);
  tools->addSeparator();
  tools->addAction(givens_);
  tools->addAction(fixes_);
  tools->addAction(threshold_);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("PuzzleToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* a : {undo_, redo_}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {zoomIn_, zoomOut_, fit_}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(solve_);
  toolBar_->addSeparator();
  for (QAction* a : {second_, givens_, fixes_, threshold_}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(apply_);

  auto* side = new QWidget(this);
  side->setObjectName("SidePanel");
  auto* column = sideColumn_ = new QVBoxLayout(side);
  column->setContentsMargins(6, 0, 0, 0);
  verdictLabel = new QLabel(side);
  verdictLabel->setObjectName("Verdict");
  QFont bold = verdictLabel->font();
  bold.setBold(true);
  verdictLabel->setFont(bold);
  verdictLabel->setWordWrap(true);
  difficultyLabel = new QLabel(side);
  difficultyLabel->setObjectName("Difficulty");
  difficultyLabel->setWordWrap(true);
  givensLabel = new QLabel(side);
  givensLabel->setObjectName("GivensText");
  givensLabel->setWordWrap(true);
  legendLabel = new QLabel(side);
  legendLabel->setObjectName("Legend");
  legendLabel->setWordWrap(true);
  legendLabel->setText(WindowText(MessageId::kLegend));

  // Fixes above, thresholds below, with a splitter between them: each shows as much as the user wants.
  fixesBox_ = new QWidget(side);
  QWidget* fixesBox = fixesBox_;
  auto* fixesColumn = new QVBoxLayout(fixesBox);
  fixesColumn->setContentsMargins(0, 0, 0, 0);
  fixesLabel = new QLabel(fixesBox);
  fixesLabel->setObjectName("FixesText");
  fixesLabel->setWordWrap(true);
  fixesList = new QListWidget(fixesBox);
  fixesList->setObjectName("FixesList");
  // itemEntered is emitted for plain hovering only with mouse tracking on; without it the preview
  // would appear only while a button is held.
  fixesList->setMouseTracking(true);
  fixesList->setWordWrap(true);  // a fix of two cells is two long lines: none is cut off
  fixesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(fixesList, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    const int index = fixesList->row(item);
    // Row i of the list is entry i of fixList_, as ShowFixes fills both in the same order. The
    // bounds test covers a row that has no entry.
    if (index >= 0 && index < static_cast<int>(fixList_.size())) view_->SetPreview(fixList_[index].cells);
  });
  // The viewport, not the list, receives the Leave event when the mouse goes away; eventFilter
  // uses it to take the preview off the grid.
  fixesList->viewport()->installEventFilter(this);
  connect(fixesList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int index = fixesList->row(item);
    RunGuarded([&] { ApplyFix(index); });
  });
  fixesColumn->addWidget(fixesLabel);
  fixesColumn->addWidget(fixesList, 1);

  thresholdBox_ = new QWidget(side);
  QWidget* thresholdBox = thresholdBox_;
  auto* thresholdColumn = new QVBoxLayout(thresholdBox);
  thresholdColumn->setContentsMargins(0, 0, 0, 0);
  auto* thresholdRow = new QHBoxLayout;
  thresholdProgress = new QProgressBar(thresholdBox);
  thresholdProgress->setObjectName("ThresholdProgress");
  thresholdStop = new QPushButton(WindowText(MessageId::kStop), thresholdBox);
  thresholdStop->setObjectName("ThresholdStop");
  thresholdStop->setEnabled(false);
  thresholdStop->setAutoDefault(false);  // Enter in the window must not stop a search
  BindCall(thresholdStop, &QPushButton::clicked, this, [this] { StopSuggest(); });
  thresholdRow->addWidget(thresholdProgress, 1);
  thresholdRow->addWidget(thresholdStop);
  thresholdLabel = new QLabel(thresholdBox);
  thresholdLabel->setObjectName("ThresholdText");
  thresholdLabel->setWordWrap(true);
  // The last column, kFixColumn, holds the number of changes a repair needs; it is filled later
  // than the rest, row by row, by ShowFixCount.
  thresholdTable = new QTableWidget(0, kFixColumn + 1, thresholdBox);
  thresholdTable->setObjectName("ThresholdTable");
  thresholdTable->setHorizontalHeaderLabels(
      {WindowText(MessageId::kThresholdColumn), WindowText(MessageId::kFilledColumn),
       WindowText(MessageId::kVerdictColumn), WindowText(MessageId::kGivensColumn),
       WindowText(MessageId::kChangesColumn)});
  thresholdTable->verticalHeader()->hide();
  thresholdTable->verticalHeader()->setDefaultSectionSize(thresholdTable->fontMetrics().height() + 4);
  thresholdTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  thresholdTable->setSelectionMode(QAbstractItemView::SingleSelection);
  thresholdTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  thresholdTable->setWordWrap(false);
  thresholdTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(thresholdTable, &QTableWidget::cellClicked, this, [this](int row, int) {
    // Table rows follow the order of suggestion_.rows, so the clicked row is also the index there.
    if (row < 0 || row >= static_cast<int>(suggestion_.rows.size())) return;
    const int threshold = suggestion_.rows[row].threshold;
    RunGuarded([&] { ChooseThreshold(threshold); });
  });
  thresholdColumn->addLayout(thresholdRow);
  thresholdColumn->addWidget(thresholdLabel);
  thresholdColumn->addWidget(thresholdTable, 1);
  // Each part shows once it is asked for.
  fixesBox->hide();
  thresholdBox->hide();

  parts_ = new QSplitter(Qt::Vertical, side);
  QSplitter* parts = parts_;
  parts->setObjectName("SideParts");
  parts->setChildrenCollapsible(false);
  parts->addWidget(fixesBox);
  parts->addWidget(thresholdBox);
  // Extra height is shared one to two between fixes and thresholds, the same proportion ShowPart
  // uses when a part appears.
  parts->setStretchFactor(0, 1);
  parts->setStretchFactor(1, 2);
  editorPanel_ = new QWidget(side);
  auto* editor = new QVBoxLayout(editorPanel_);
  editor->setContentsMargins(0, 0, 0, 0);
  editor->addWidget(verdictLabel);
  editor->addWidget(difficultyLabel);
  editor->addWidget(givensLabel);
  editor->addWidget(legendLabel);
  editor->addSpacing(6);
  editor->addWidget(parts, 1);
  column->addWidget(editorPanel_, 1);

  solvePanel_ = new QWidget(side);
  solvePanel_->setObjectName("SolvePanel");
  auto* solve = new QVBoxLayout(solvePanel_);
  solve->setContentsMargins(0, 0, 0, 0);
  auto* solveTitle = new QLabel(WindowText(MessageId::kSolveHowTo), solvePanel_);
  solveTitle->setWordWrap(true);
  solveTime = new QLabel(solvePanel_);
  solveTime->setObjectName("SolveTime");
  solveTime->setFont(bold);
  checkButton = new QPushButton(WindowText(MessageId::kCheckPlayerButton), solvePanel_);
  checkButton->setObjectName("CheckPlayer");
  checkButton->setAutoDefault(false);
  hintButton = new QPushButton(WindowText(MessageId::kHintButton), solvePanel_);
  hintButton->setObjectName("Hint");
  hintButton->setAutoDefault(false);
  BindCall(checkButton, &QPushButton::clicked, this, [this] { CheckPlayer(); });
  BindCall(hintButton, &QPushButton::clicked, this, [this] { Hint(); });
  solveText = new QLabel(solvePanel_);
  solveText->setObjectName("SolveText");
  solveText->setWordWrap(true);
  solve->addWidget(solveTitle);
  solve->addWidget(solveTime);
  solve->addWidget(checkButton);
  solve->addWidget(hintButton);
  solve->addWidget(solveText);
  solve->addStretch(1);
  column->addWidget(solvePanel_, 1);
  solvePanel_->hide();
  solveClock_ = new QTimer(this);
  // Ticking twice a second keeps the displayed time at most about half a second behind; a
  // one-second timer could drift and skip a value.
  solveClock_->setInterval(500);
  connect(solveClock_, &QTimer::timeout, this, [this] { ShowSolveTime(); });
  BindCall(view_, &GridView::Played, this, [this] { Played(); });

  splitter = new QSplitter(this);
  splitter->setObjectName("PuzzleSplitter");
  splitter->addWidget(view_);
  splitter->addWidget(side);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  // Provisional sizes only: PlaceOnScreen sets them again once the window's width is chosen.
  splitter->setSizes({560, 340});
  statusLabel = new ElidedLabel(this);
  statusLabel->setObjectName("PuzzleStatus");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  layout->setMenuBar(menuBar_);
  layout->addWidget(toolBar_);
  layout->addWidget(splitter, 1);
  layout->addWidget(statusLabel);
}

// Only watches: the event is passed on to the base class in either case, so the list still handles
// its own Leave.
bool PuzzleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fixesList->viewport() && event->type() == QEvent::Leave) view_->SetPreview({});
  return QDialog::eventFilter(watched, event);
}

// Derives the enabled states and the title from the current state, so it has to be called after a
// change to solving_, suggesting_, searchingSolution_, the undo history or the modified flag.
void PuzzleWindow::UpdateActions() {
  const bool solving = solving_ != nullptr;
  undo_->setEnabled(solving ? solving_->CanUndo() : model_.CanUndo());
  redo_->setEnabled(solving ? solving_->CanRedo() : model_.CanRedo());
  // The maker's tools wait while the puzzle is being solved.
  for (QAction* a : {givens_, fixes_, apply_}) a->setEnabled(!solving);
  // Only ever switches the action off. Switching it on again depends on the last verdict and is
  // left to ShowVerdict and to the end of SetSolving.
  if (solving) second_->setEnabled(false);
  // host_.picture is tested before it is called, as the host may not supply it; it may also be
  // there and have no picture to give, and then there is nothing to search.
  threshold_->setEnabled(!solving && !suggesting_ && host_.picture && host_.picture().has_value());
  solve_->setEnabled(!searchingSolution_);
  QString title = WindowText(model_.Modified() ? MessageId::kTitleModified : MessageId::kPuzzleTitle);
  if (solving) title += WindowText(solving_->Solved() ? MessageId::kTitleSolved : MessageId::kTitleSolving);
  setWindowTitle(title);
}

// Must follow a change of model_'s grid. It cancels the checks, givens and fixes of the grid
// before and clears their traces, then schedules a new check. The threshold search is left
// running, because it works from the picture and not from the grid.
void PuzzleWindow::GridChanged() {
  // Whatever was worked out belongs to the grid before.
  givensWork_.Cancel();
  fixesWork_.Cancel();
  findingGivens_ = findingFixes_ = false;
  fixList_.clear();
  fixesList->clear();
  fixesLabel->clear();
  givensLabel->clear();
  view_->SetPreview({});
  // Unchecking also reaches the view through toggled, so the second solution of the old grid is no
  // longer drawn.
  second_->setChecked(false);
  second_->setEnabled(false);
  several_ = false;
  view_->ModelChanged();
  ShowChosenThreshold();
  UpdateActions();
  // The running check is stopped now rather than when the timer fires: on a large grid it would
  // otherwise work for another 300 ms on a grid already gone.
  checks_.Cancel();
  checking_ = true;
  // The comparison is strict: 1024 x 1024 is exactly the limit and is checked at once, 1025 x 1024
  // waits for the pause.
  checkSoon_->setInterval(model_.Grid().cells.size() > kLargeGrid ? kLargeGridPauseMs : 0);
  checkSoon_->start();
  // Comes last, so that listeners find the window's own state already brought up to date.
  emit GridEdited();
}

// The receiver is the context of the connection: when it is destroyed, Qt drops the connection and
// `edited` is not called again.
void PuzzleWindow::OnGridEdited(QObject* receiver, std::function<void()> edited) {
  connect(this, &PuzzleWindow::GridEdited, receiver, std::move(edited));
}

void PuzzleWindow::StartCheck() {
  checking_ = true;
  OnWorker(
      checks_,
      [](const puzzle::Grid& grid, const std::atomic<bool>& cancel) { return CheckGrid(grid, &cancel); },
      [this](std::uint64_t version, const Verdict& verdict) { ShowVerdict(version, verdict); });
  // Not restarted while running: with edits arriving faster than every 150 ms, a restart each time
  // would put the "checking" text off for as long as the user keeps drawing.
  if (!stillWorking_->isActive()) stillWorking_->start();
}

// Common path of the check, the givens and the fixes. `compute` runs on the worker with its own
// grid and must not touch the window; `show` touches widgets and so runs only through deliver. The
// version taken at the start travels with the result, and `show` compares it with the model's to
// discard an answer for an older grid.
template <class Compute, class Show>
void PuzzleWindow::OnWorker(Background& work, Compute compute, Show show) {
  const std::uint64_t version = model_.Version();
  // The worker has a copy: the grid goes on changing under the mouse.
  work.Start([this, version, grid = model_.Grid(), compute, show](const std::atomic<bool>& cancel,
                                                                  const Background::Deliver& deliver) {
    try {
      auto result = compute(grid, cancel);
      if (cancel) return;
      deliver([version, result = std::move(result), show] { RunGuarded([&] { show(version, result); }); });
    } catch (...) {
      // An exception thrown after a cancel concerns work nobody waits for any more, so it is
      // dropped instead of being shown.
      if (cancel) return;
      // Shown in the window's error box, as any failed command is.
      deliver([this, error = std::current_exception()] {
        checking_ = findingGivens_ = findingFixes_ = false;
        RunGuarded([&] { std::rethrow_exception(error); });
      });
    }
  });
}

// Shows the verdict of a finished check. A result for an earlier version returns before anything
// is touched, so checking_ stays set for the check still to come.
void PuzzleWindow::ShowVerdict(std::uint64_t version, const Verdict& verdict) {
  if (version != model_.Version()) return;
  checking_ = false;
  stillWorking_->stop();
  model_.SetVerdictMarks(version, verdict.ambiguous, verdict.open);
  verdictLabel->setText(U(VerdictText(verdict)));
  const std::string quality = QualityText(verdict);
  difficultyLabel->setText(U(DifficultyText(verdict) + (quality.empty() ? "" : "\n" + quality)));
  // Kept in a member because the action stays disabled while the puzzle is being solved;
  // SetSolving reads it to restore the action afterwards.
  several_ = verdict.verdict == puzzle::Verdict::kSeveral;
  second_->setEnabled(several_ && !solving_);
  view_->viewport()->update();
  emit VerdictShown();
}

void PuzzleWindow::ReplaceGrid(puzzle::Grid grid) {
  // Leaves solving first, through the action's toggled signal: the player's model was made from
  // the grid that is about to go.
  solve_->setChecked(false);
  model_.ReplaceGrid(std::move(grid));
  GridChanged();
  view_->FitToWindow();
}

void PuzzleWindow::ImportGrid(puzzle::Grid grid, std::vector<std::uint8_t> greys, int threshold) {
  greys_ = std::move(greys);
  greysThreshold_ = threshold;
  ReplaceGrid(std::move(grid));
  // Read after the replacement, because it has to identify the new grid. CellGreys compares it to
  // tell whether the greys still belong to what is on screen.
  greysGrid_ = model_.ReplacedAt();
}

// Returns one grey per cell, or an empty span when the greys do not belong to the current grid;
// callers must handle the empty case. The span points into greys_, so it must not be kept past the
// next import.
std::span<const std::uint8_t> PuzzleWindow::CellGreys() const {
  // Cell edits keep the grid the greys came with; an undo of the import or another whole grid does not.
  if (greys_.size() != model_.Grid().cells.size() || model_.ReplacedAt() != greysGrid_) return {};
  return greys_;
}

std::optional<Bitmap> PuzzleWindow::WorkingPicture() const {
  return host_.picture ? host_.picture() : std::nullopt;
}

int PuzzleWindow::PictureThreshold() const { return host_.threshold ? host_.threshold() : 127; }

// There are two separate histories. While solving, the player's moves are undone and Played
// refreshes the solve panel; otherwise the grid itself goes back and needs GridChanged. Redo
// mirrors this.
void PuzzleWindow::Undo() {
  if (solving_) {
    solving_->Undo();
    Played();
    return;
  }
  if (!model_.CanUndo()) return;
  model_.Undo();
  GridChanged();
}

void PuzzleWindow::Redo() {
  if (solving_) {
    solving_->Redo();
    Played();
    return;
  }
  if (!model_.CanRedo()) return;
  model_.Redo();
  GridChanged();
}

void PuzzleWindow::Apply() {
  host_.apply(model_.MatrixText());
  // Marked only after the host has taken the text: if apply throws, the grid still counts as
  // modified and the title goes on saying so.
  model_.MarkApplied();
  UpdateActions();
  statusLabel->setText(WindowText(MessageId::kApplied));
}

// Keeps the table's selection honest: the chosen row is selected only while the model is at the
// revision that choice produced, and after an edit the selection is cleared.
void PuzzleWindow::ShowChosenThreshold() {
  if (chosenRow_ >= 0 && chosenRow_ < thresholdTable->rowCount() && model_.Revision() == chosenRevision_)
    thresholdTable->selectRow(chosenRow_);
  else
    thresholdTable->clearSelection();
}

void PuzzleWindow::FindGivens() {
  findingGivens_ = true;
  givensLabel->setText(WindowText(MessageId::kGivensSearching));
  OnWorker(
      givensWork_,
      [](const puzzle::Grid& grid, const std::atomic<bool>& cancel) {
        puzzle::CheckOptions options;
        options.timeout = kCheckTimeout;
        options.givensTimeout = kCheckTimeout;
        options.wantGivens = true;
        options.cancel = &cancel;
        return puzzle::Check(grid, options);
      },
      [this](std::uint64_t version, const puzzle::CheckResult& result) { ShowGivens(version, result); });
}

void PuzzleWindow::ShowGivens(std::uint64_t version, const puzzle::CheckResult& result) {
  if (version != model_.Version()) return;
  findingGivens_ = false;
  // This verdict is tested first because such a puzzle needs no givens, whether or not the search
  // returned some.
  if (result.verdict == puzzle::Verdict::kUniqueLineSolvable) {
    givensLabel->setText(WindowText(MessageId::kGivensNotNeeded));
  } else if (!result.givensFound) {
    givensLabel->setText(WindowText(MessageId::kGivensNotFound, {kCheckTimeout.count()}));
  } else {
    model_.SetGivens(version, result.givens);
    givensLabel->setText(WindowText(MessageId::kGivensFound, {result.givens.size()}));
  }
  view_->viewport()->update();
  emit GivensShown();
}

// Shows a part of the side panel on first use. If it is already shown, it returns early and so
// leaves the user's splitter position alone.
void PuzzleWindow::ShowPart(QWidget* part) {
  if (!part->isHidden()) return;
  part->show();
  // A part shown late gets its share of the height, fixes one, thresholds two.
  const int total = std::max(1, parts_->height());
  // isHidden asks about the part itself, whereas isVisible would also be false while a parent is
  // hidden, as the editor panel is during solving.
  const bool both = !fixesBox_->isHidden() && !thresholdBox_->isHidden();
  // With both parts shown, a height of 500 gives 166 and 334; subtracting instead of computing two
  // thirds makes the shares add up to the whole. A single part gets everything.
  parts_->setSizes({fixesBox_->isHidden() ? 0 : (both ? total / 3 : total),
                    thresholdBox_->isHidden() ? 0 : (both ? total - total / 3 : total)});
  layout()->activate();
}

void PuzzleWindow::FindFixes() {
  ShowPart(fixesBox_);
  findingFixes_ = true;
  fixList_.clear();
  fixesList->clear();
  fixesLabel->setText(WindowText(MessageId::kFixesSearching));
  OnWorker(
      fixesWork_,
      [](const puzzle::Grid& grid, const std::atomic<bool>& cancel) {
        puzzle::FixOptions options;
        options.cancel = &cancel;
        return puzzle::FindFixes(grid, options);
      },
      [this](std::uint64_t version, const puzzle::FixSearch& search) { ShowFixes(version, search); });
}

void PuzzleWindow::ShowFixes(std::uint64_t version, const puzzle::FixSearch& search) {
  if (version != model_.Version()) return;
  findingFixes_ = false;
  // Hovering and clicking use the list row as an index into this vector, so one item is added per
  // fix, in the same order.
  fixList_ = search.fixes;
  fixesList->clear();
  for (const puzzle::Fix& fix : fixList_) {
    QStringList cells;
    for (const puzzle::Given& cell : fix.cells) cells << CellText(cell);
    fixesList->addItem(cells.join(QStringLiteral("; ")));
  }
  if (search.verdict == puzzle::Verdict::kUniqueLineSolvable) {
    fixesLabel->setText(WindowText(MessageId::kNothingToFix));
  } else if (fixList_.empty()) {
    // An empty result has two meanings: after a complete search there is no such fix, while after
    // an incomplete one the text only says that none was found in the time given.
    fixesLabel->setText(search.complete ? WindowText(MessageId::kNoFixOfTwoCells)
                                        : WindowText(MessageId::kFixesNotFound, {kCheckTimeout.count()}));
  } else {
    fixesLabel->setText(WindowText(MessageId::kFixesFound));
  }
  emit FixesShown();
}

void PuzzleWindow::ApplyFix(int index) {
  if (index < 0 || index >= static_cast<int>(fixList_.size())) return;
  const std::vector<puzzle::Given> cells = fixList_[index].cells;
  // GridChanged runs only if SetCells reports a change; otherwise the verdict and the list of
  // fixes still hold and are kept.
  if (model_.SetCells(cells)) GridChanged();
}

// Searches the picture for a good threshold in two phases on one worker: first the verdicts for
// the table, then the count of changes per row. suggesting_ marks the first and countingFixes_ the
// second; StopSuggest tells them apart by these flags.
void PuzzleWindow::SuggestThreshold() {
  if (suggesting_ || !host_.picture) return;
  std::optional<Bitmap> picture = host_.picture();
  if (!picture) return;
  // Converted before multiplying: 60000 x 60000 is 3.6 billion, more than an int can hold.
  const std::size_t cells = static_cast<std::size_t>(picture->Width()) * picture->Height();
  QSize reduced;
  if (cells > suggestCellLimit_) {
    // Half the cells take a quarter of the time: a reduced copy is done in a quarter of a minute.
    const QSize small = ReducedSize(picture->Width(), picture->Height(), suggestCellLimit_ / 2);
    const QLocale russian(QLocale::Russian);
    const QString text = WindowText(
        MessageId::kSuggestLarge,
        {picture->Width(), picture->Height(), russian.toString(static_cast<qulonglong>(cells)).toStdString(),
         DurationText(puzzle::SuggestTime(cells, UsableCores(), kCheckTimeout)).toStdString(), small.width(),
         small.height()});
    // Yes searches a reduced copy, No the full picture, for which `reduced` stays empty. Cancel
    // returns before any state has changed.
    switch (Dialogs().Question(WindowText(MessageId::kSuggestTitle), text,
                               WindowText(MessageId::kReducedCopy), WindowText(MessageId::kGoOn))) {
      case Answer::Yes:
        reduced = small;
        break;
      case Answer::No:
        break;
      case Answer::Cancel:
        return;
    }
  }
  suggesting_ = true;
  countingFixes_ = false;
  suggestReduced_ = reduced;
  // A provisional range: the first progress report replaces it with the real number of steps.
  thresholdProgress->setRange(0, 255);
  thresholdProgress->setValue(0);
  ShowPart(thresholdBox_);
  thresholdProgress->show();
  thresholdStop->show();
  thresholdStop->setEnabled(true);
  thresholdLabel->setText(reduced.isEmpty() ? WindowText(MessageId::kThresholdsChecking)
                                            : WindowText(MessageId::kThresholdsCheckingReduced,
                                                         {reduced.width(), reduced.height()}));
  thresholdTable->show();
  UpdateActions();
  // Each run has its own number, and stopping raises it again. Callbacks already on their way then
  // carry an old number and leave the widgets alone.
  const std::uint64_t run = ++suggestRun_;
  suggestWork_.Start([this, run, picture = std::move(*picture), reduced](const std::atomic<bool>& cancel,
                                                                         const Background::Deliver& deliver) {
    puzzle::SuggestOptions options;
    options.timeout = kCheckTimeout;
    options.threads = UsableCores();
    options.cancel = &cancel;
    // Taking `deliver` by reference works because Suggest calls this while the worker function is
    // still running. The inner callback runs later, so it copies what it needs.
    options.progress = [this, run, &deliver](int done, int total) {
      deliver([this, run, done, total] {
        if (run != suggestRun_) return;
        thresholdProgress->setRange(0, total);
        thresholdProgress->setValue(done);
      });
    };
    puzzle::GridMaker grids;
    std::vector<std::uint8_t> greys;  // the repair's costs of the fix counts
    puzzle::Suggestion suggestion;
    try {
      if (reduced.isEmpty()) {
        grids = puzzle::PictureGrids(picture);
        greys = puzzle::PictureGreys(picture);
      } else {
        // The import's area averaging: each cell the mean grey of the pixels it covers.
        imaging::ImportSettings settings;
        settings.width = reduced.width();
        settings.height = reduced.height();
        settings.fit = imaging::Fit::kStretch;
        auto cells = std::make_shared<const imaging::CellGreys>(
            imaging::ImportCells(imaging::GreyOf(picture), settings));
        // The same means serve both the greys and the grids below, so the repair's costs match the
        // cells being thresholded; lround avoids the downward bias of a plain cast.
        for (const float mean : cells->mean) greys.push_back(static_cast<std::uint8_t>(std::lround(mean)));
        // The grid maker outlives this block, so it shares ownership of the cell greys instead of
        // referring to a local.
        grids = [cells](int threshold) { return puzzle::GridAt(*cells, threshold); };
      }
      // Joins the path of a failed search below, so that a cancel also ends in a suggestion marked
      // as cancelled.
      if (cancel) throw std::runtime_error("cancelled");
      suggestion = puzzle::Suggest(grids, options);
    } catch (...) {
      suggestion.cancelled = true;
    }
    // The suggestion is copied into the callback because this thread goes on reading its own for
    // the fix counts.
    deliver([this, run, suggestion] {
      // A stopped run has been answered already.
      if (run == suggestRun_) RunGuarded([&] { ShowSuggestion(suggestion); });
    });
    if (suggestion.cancelled) return;
    // Then the changes each threshold's repair needs, row by row as they come.
    puzzle::FixCountOptions fixes;
    fixes.threads = options.threads;
    fixes.total = std::chrono::seconds(30);  // the table is usable meanwhile, and Стоп ends it
    fixes.cancel = &cancel;
    try {
      puzzle::CountFixes(grids, greys, suggestion, fixes, [&](std::size_t row) {
        // The text is made on the worker and only the finished string is sent, so the callback has
        // nothing to do but fill a cell.
        const QString text = U(puzzle::FixChangesText(suggestion.rows[row], "—"));
        deliver([this, run, row, text] {
          if (run == suggestRun_) ShowFixCount(static_cast<int>(row), text);
        });
      });
    } catch (...) {
      // The column keeps "—" where no count came.
    }
    deliver([this, run] {
      if (run == suggestRun_) EndFixCount();
    });
  });
}

void PuzzleWindow::SetSuggestCellLimit(std::size_t cells) { suggestCellLimit_ = cells; }

// Ends whichever phase is running. During the counts the table is already useful and stays; during
// the search there is nothing to show yet, so a suggestion marked as cancelled is passed to
// ShowSuggestion, which tidies the panel up.
void PuzzleWindow::StopSuggest() {
  if (countingFixes_) {
    // The table stays; only the counts not come yet are left out.
    suggestWork_.Cancel();
    ++suggestRun_;
    EndFixCount();
    return;
  }
  if (!suggesting_) return;
  // The window answers at once; the search ends on its own thread.
  suggestWork_.Cancel();
  // Without this the stopped run's own final callback would still match and be shown as a second
  // answer.
  ++suggestRun_;
  puzzle::Suggestion stopped;
  stopped.cancelled = true;
  ShowSuggestion(stopped);
}

// Ends the search phase. A cancelled suggestion hides the table, bar and button; a finished one
// fills the table, selects the suggested row and opens the counting phase, which EndFixCount
// closes.
void PuzzleWindow::ShowSuggestion(const puzzle::Suggestion& suggestion) {
  suggesting_ = false;
  thresholdStop->setEnabled(false);
  suggestion_ = suggestion;
  thresholdTable->setRowCount(0);
  if (suggestion.cancelled) {
    thresholdProgress->hide();
    thresholdStop->hide();
    thresholdTable->hide();
    thresholdLabel->setText(WindowText(MessageId::kSuggestStopped));
    UpdateActions();
    emit SuggestShown();
    return;
  }
  thresholdTable->setRowCount(static_cast<int>(suggestion.rows.size()));
  int chosenRow = -1;
  for (int i = 0; i < static_cast<int>(suggestion.rows.size()); ++i) {
    const puzzle::SuggestRow& row = suggestion.rows[i];
    // Only the verdict and its reason are filled in: a row carries no marks or difficulty, and
    // this is enough to word it with the same VerdictText as the main check.
    Verdict verdict;
    verdict.verdict = row.verdict;
    verdict.reason = row.undecidedReason;
    // A share of 0.125 shows as 12.5%, and negative givens mean an unknown number and show as "?".
    // The final "…" stands for a count still to come, and EndFixCount looks for exactly this text.
    const QStringList cells = {QString::number(row.threshold),
                               QString::asprintf("%.1f%%", 100.0 * row.filledShare), U(VerdictText(verdict)),
                               row.givens < 0 ? QStringLiteral("?") : QString::number(row.givens),
                               QStringLiteral("…")};
    const bool suggested = row.threshold == suggestion.chosen;
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (suggested) {
        // Marked apart from the selection, which moves with the user's clicks.
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setBackground(QColor(255, 236, 150));
      }
      thresholdTable->setItem(i, c, item);
    }
    if (suggested) chosenRow = i;
  }
  thresholdTable->resizeColumnsToContents();
  QString found = chosenRow >= 0 ? WindowText(MessageId::kThresholdSuggested, {suggestion.chosen})
                                 : WindowText(MessageId::kNoGoodThreshold);
  if (!suggestReduced_.isEmpty()) {
    found += WindowText(MessageId::kSuggestedOnReduced, {suggestReduced_.width(), suggestReduced_.height()});
  }
  thresholdLabel->setText(found);
  if (chosenRow >= 0) {
    thresholdTable->selectRow(chosenRow);
    thresholdTable->scrollToItem(thresholdTable->item(chosenRow, 0), QAbstractItemView::PositionAtCenter);
  }
  // The side panel widens to show every column of the table whole, as far as the grid keeps room.
  const int tableWidth = thresholdTable->horizontalHeader()->length() + 2 * thresholdTable->frameWidth() +
                         thresholdTable->verticalScrollBar()->sizeHint().width() + 12;
  const QList<int> sizes = splitter->sizes();
  if (sizes.size() == 2 && sizes[1] < tableWidth) {
    const int total = sizes[0] + sizes[1];
    // The table gets at most three fifths. With sizes 900 and 340 the total is 1240 and the limit
    // 744: a table needing 500 gets 500, one needing 800 gets 744 and leaves the grid 496.
    const int side = std::min(tableWidth, total * 3 / 5);
    splitter->setSizes({total - side, side});
  }
  // The counts of changes follow on the same worker, with the bar and "Стоп".
  countingFixes_ = true;
  fixesCounted_ = 0;
  thresholdProgress->setRange(0, thresholdTable->rowCount());
  thresholdProgress->setValue(0);
  thresholdStop->setEnabled(true);
  UpdateActions();
  emit SuggestShown();
}

void PuzzleWindow::ShowFixCount(int row, const QString& text) {
  if (QTableWidgetItem* item = thresholdTable->item(row, kFixColumn)) item->setText(text);
  // Counts the results received instead of using the row number, so the bar moves steadily even if
  // rows do not arrive in table order.
  thresholdProgress->setValue(++fixesCounted_);
}

// Closes the counting phase, whether it ran to its end or was stopped. Rows still showing "…" get
// no count any more and change to "—", so that the table does not seem to be waiting.
void PuzzleWindow::EndFixCount() {
  countingFixes_ = false;
  for (int row = 0; row < thresholdTable->rowCount(); ++row) {
    QTableWidgetItem* item = thresholdTable->item(row, kFixColumn);
    if (item && item->text() == QStringLiteral("…")) item->setText(QStringLiteral("—"));
  }
  thresholdTable->resizeColumnsToContents();
  thresholdProgress->hide();
  thresholdStop->hide();
  thresholdStop->setEnabled(false);
  UpdateActions();
  emit FixesCounted();
}

// Has the host make a matrix at this threshold and takes it as the new grid. The window is
// disabled meanwhile, and the local Enable object turns it on again on every way out, including an
// exception from the host.
void PuzzleWindow::ChooseThreshold(int threshold) {
  if (!host_.makeMatrix) return;
  // Creation pumps the events: nothing here may change meanwhile.
  setEnabled(false);
  struct Enable {
    PuzzleWindow* window;
    ~Enable() { window->setEnabled(true); }
  } enable{this};
  const std::string text = host_.makeMatrix(threshold);
  MatrixText matrix;
  matrix.SetText(text);
  model_.ReplaceGrid(puzzle::MatrixGrid(std::move(matrix)));
  // The matrix is the new grid already.
  model_.MarkApplied();
  chosenRow_ = -1;
  for (int i = 0; i < static_cast<int>(suggestion_.rows.size()); ++i) {
    if (suggestion_.rows[i].threshold == threshold) chosenRow_ = i;
  }
  // Taken after the replacement and before GridChanged, which calls ShowChosenThreshold: with the
  // old revision there the row just clicked would lose its selection.
  chosenRevision_ = model_.Revision();
  GridChanged();
  view_->FitToWindow();
  if (view_->CellSize() > 24) view_->SetCellSize(24);
  statusLabel->setText(WindowText(MessageId::kThresholdChosen, {threshold}));
}

void PuzzleWindow::ShowHovered(int row, int column) {
  // The clues of these lines are beside the grid, or in the band above it when they do not fit there.
  if (row >= 0) statusLabel->setText(WindowText(MessageId::kHoveredCell, {row + 1, column + 1}));
}

// Tells the window that a search for the solution has started or ended. Starting one also ends
// solving, and UpdateActions keeps the solve action disabled until it is over.
void PuzzleWindow::SearchingSolution(bool on) {
  searchingSolution_ = on;
  const QString waits = WindowText(MessageId::kSolveAfterSearch);
  // The file opened replaces the puzzle, as one that holds its solution does at once; solving waits for
  // the solution, so that its arrival never throws the player's moves away.
  if (on) {
    SetSolving(false);
    statusLabel->setText(waits);
  } else if (statusLabel->text() == waits) {
    statusLabel->clear();  // no longer true
  }
  solve_->setToolTip(on ? waits : QString());
  UpdateActions();
}

void PuzzleWindow::SetSolving(bool on) {
  if (on == IsSolving()) return;
  if (on && searchingSolution_) {
    // The action may already be checked by the click that led here. Unchecking it calls this
    // method again with false, which returns at once because solving never began.
    solve_->setChecked(false);
    statusLabel->setText(WindowText(MessageId::kSolveAfterSearch));
    return;
  }
  if (solve_->isChecked() != on) solve_->setChecked(on);
  pendingHint_.reset();
  if (on) {
    second_->setChecked(false);
    solving_ = std::make_unique<SolveModel>(model_.Grid());
    view_->SetSolving(solving_.get());
    solveText->clear();
    solveClock_->start();
  } else {
    // The maker's grid was never touched.
    view_->SetSolving(nullptr);
    // Only after the view has dropped its pointer: the other order would leave it pointing at a
    // destroyed model.
    solving_.reset();
    solveClock_->stop();
  }
  editorPanel_->setVisible(!on);
  solvePanel_->setVisible(on);
  ShowSolveTime();
  UpdateActions();
  // UpdateActions does not enable this action again, so it is restored here from the last verdict.
  if (!on) second_->setEnabled(several_);
}

// Follows each change of the player's grid, including undo, redo and an applied hint, and needs
// solving_ to be set. Marks of wrong cells and a hint shown earlier describe the grid before the
// move, so they are dropped.
void PuzzleWindow::Played() {
  pendingHint_.reset();
  view_->SetWrong({});
  view_->SetHint(std::nullopt);
  UpdateActions();
  ShowSolveTime();
  if (solving_->Solved()) {
    solveClock_->stop();
    solveText->setText(WindowText(MessageId::kSolvedAll));
    emit Solved();
  } else {
    // The clock stops when the puzzle is solved; undoing the last move makes it unsolved again,
    // and the display has to resume.
    if (!solveClock_->isActive()) solveClock_->start();
    solveText->clear();
  }
}

void PuzzleWindow::ShowSolveTime() {
  if (!solving_) {
    solveTime->clear();
    return;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(solving_->Elapsed()).count();
  // Minutes are not carried into hours and seconds are padded to two digits: 125 s shows as 2:05,
  // 3700 s as 61:40.
  solveTime->setText(QStringLiteral("%1 %2:%3")
                         .arg(WindowText(solving_->Solved() ? MessageId::kSolvedIn : MessageId::kSolvingTime))
                         .arg(seconds / 60)
                         .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void PuzzleWindow::CheckPlayer() {
  if (!solving_) return;
  std::vector<int> wrong = solving_->WrongCells();
  solveText->setText(wrong.empty() ? WindowText(MessageId::kNoWrongCells)
                                   : WindowText(MessageId::kWrongCells, {wrong.size()}));
  // The list is moved away here, so its size has to be read for the text before this line.
  view_->SetWrong(std::move(wrong));
}

// Works in two presses: the first finds a hint and only shows it, the second sets its cells as a
// move. A move in between goes through Played, which forgets the pending hint, so the next press
// searches afresh.
void PuzzleWindow::Hint() {
  if (!solving_) return;
  if (pendingHint_) {
    // Shown before: now it is set, as one move.
    const SolveModel::Hint hint = *pendingHint_;
    solving_->ApplyHint(hint);
    Played();
    return;
  }
  const std::optional<SolveModel::Hint> hint = solving_->FindHint();
  const auto lineName = [](const SolveModel::Hint& h) {
    return Message(h.isRow ? MessageId::kInRow : MessageId::kInColumn, {h.line + 1});
  };
  if (!hint) {
    solveText->setText(WindowText(MessageId::kHintNeedsSearch));
  } else if (hint->contradiction) {
    solveText->setText(WindowText(MessageId::kHintContradiction, {lineName(*hint)}));
  } else {
    solveText->setText(WindowText(MessageId::kHintCells, {lineName(*hint), hint->cells.size()}));
    // Only a hint with cells to set is kept. After a contradiction or an empty search the next
    // press searches again instead of applying something.
    pendingHint_ = hint;
  }
  // Passed on even when empty, which removes an earlier hint's marks from the view.
  view_->SetHint(hint);
}

// Returns whether the window may go: at once if nothing is modified, otherwise after asking. If
// Apply throws, the exception leaves this method before it can return true.
bool PuzzleWindow::MayClose() {
  if (!model_.Modified()) return true;
  switch (Dialogs().Question(WindowText(MessageId::kPuzzleTitle), WindowText(MessageId::kApplyChanges))) {
    case Answer::Yes:
      Apply();
      return true;
    case Answer::No:
      return true;
    case Answer::Cancel:
      return false;
  }
  return false;
}

// QDialog sends both accept and reject through here, so this is the one place that asks about
// changes and cancels the workers.
void PuzzleWindow::done(int result) {
  // Starts as false so that an error inside MayClose, caught by RunGuarded, leaves the window open
  // with the changes still in it.
  bool close = false;
  RunGuarded([&] { close = MayClose(); });
  if (!close) return;
  // Whatever still runs is cancelled and ends on its own: the window closes at once.
  checks_.Cancel();
  givensWork_.Cancel();
  fixesWork_.Cancel();
  suggestWork_.Cancel();
  QDialog::done(result);
}

}  // namespace velmaro::ui
