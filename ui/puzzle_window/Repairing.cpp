#include "ui/puzzle_window/Repairing.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "puzzle/formats/MatrixGrid.h"
#include "system/Cores.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/PuzzleModel.h"
#include "ui/puzzle_window/WindowText.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::ui {

namespace {

// The map is drawn again at most this often while it comes in.
constexpr int kMapRedrawMs = 100;
// Past this the map would take minutes: a photo's whole matrix gets none.
constexpr std::size_t kMapCells = std::size_t{1} << 16;

QString StepsText(std::int64_t open, int changes) {
  return WindowText(MessageId::kRepairSteps, {open, changes});
}

}  // namespace

Repairing::Repairing(HelperHost& host) : QObject(&host.Widget()), window_(host) {
  QWidget& window = host.Widget();
  repair = new QAction(WindowText(MessageId::kRepairAction), &window);
  repair->setObjectName("Repair");
  repair->setShortcut(QKeySequence(Qt::Key_F10));
  repair->setShortcutContext(Qt::WindowShortcut);
  window.addAction(repair);
  BindCall(repair, &QAction::triggered, this, [this] { Start(); });
  undoRepair = new QAction(WindowText(MessageId::kUndoRepairAction), &window);
  undoRepair->setObjectName("UndoRepair");
  BindCall(undoRepair, &QAction::triggered, this, [this] { UndoRepair(); });
  map = new QAction(WindowText(MessageId::kRepairMapAction), &window);
  map->setObjectName("RepairMap");
  map->setCheckable(true);
  map->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  map->setShortcutContext(Qt::WindowShortcut);
  window.addAction(map);
  BindCall(map, &QAction::toggled, this, [this] { ShowMap(map->isChecked()); });
  host.CheckMenu()->addSeparator();
  host.CheckMenu()->addAction(repair);
  host.CheckMenu()->addAction(undoRepair);
  host.ViewMenu()->addAction(map);
  host.ToolBar()->insertAction(host.ApplyAction(), repair);
  host.ToolBar()->insertAction(host.ApplyAction(), map);
  host.ToolBar()->insertSeparator(host.ApplyAction());

  auto* row = new QHBoxLayout;
  progress = new QProgressBar(&window);
  progress->setObjectName("RepairProgress");
  stop = new QPushButton(WindowText(MessageId::kStop), &window);
  stop->setObjectName("RepairStop");
  stop->setAutoDefault(false);  // Enter in the window must not stop a repair
  BindCall(stop, &QPushButton::clicked, this, [this] { Stop(); });
  row->addWidget(progress, 1);
  row->addWidget(stop);
  text = new QLabel(&window);
  text->setObjectName("RepairText");
  text->setWordWrap(true);
  host.SideColumn()->insertWidget(2, text);
  host.SideColumn()->insertLayout(3, row);
  progress->hide();
  stop->hide();

  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  redraw_->setInterval(kMapRedrawMs);
  connect(redraw_, &QTimer::timeout, this, [this] {
    if (!map->isChecked() || open_.size() != window_.Model().Grid().cells.size()) return;
    // The stronger the tint, the fewer cells a change leaves open; changes that do not help stay clear.
    std::vector<std::uint8_t> shade(open_.size(), 0);
    for (std::size_t cell = 0; cell < open_.size(); ++cell) {
      const std::int32_t open = open_[cell];
      if (open == puzzle::kNotScored || open >= openNow_ || openNow_ == 0) continue;
      shade[cell] = static_cast<std::uint8_t>(60 + 180 * (openNow_ - open) / openNow_);
    }
    window_.View()->SetShading(std::move(shade));
  });
  host.OnGridEdited(this, [this] { Edited(); });
  UpdateActions();
}

// A repair or a map still running ends on its own, delivering nothing.
Repairing::~Repairing() = default;

void Repairing::UpdateActions() {
  repair->setEnabled(!running_);
  const std::uint64_t now = window_.Model().Revision();
  undoRepair->setEnabled(!running_ && revisions_.size() > 1 && now != revisions_.front() &&
                         std::find(revisions_.begin(), revisions_.end(), now) != revisions_.end());
}

void Repairing::Start() {
  if (running_) return;
  const PuzzleModel& model = window_.Model();
  const puzzle::Grid grid = model.Grid();
  // The greys the grid was cut from give the costs, else the working picture when it is the matrix's
  // own, one pixel per cell.
  std::vector<std::uint8_t> greys;
  int threshold = 127;
  if (const std::span<const std::uint8_t> cut = window_.CellGreys(); !cut.empty()) {
    // A grid made from a picture in this window keeps the greys it was cut from.
    greys.assign(cut.begin(), cut.end());
    threshold = window_.GreysThreshold();
  } else if (const std::optional<Bitmap> picture = window_.WorkingPicture();
             picture && picture->Width() == grid.width && picture->Height() == grid.height) {
    greys = puzzle::PictureGreys(*picture);
    threshold = window_.PictureThreshold();
  }
  running_ = true;
  progress->setRange(0, 0);
  progress->show();
  stop->show();
  stop->setEnabled(true);
  text->setText(WindowText(MessageId::kRepairing));
  UpdateActions();
  const std::uint64_t version = model.Version();
  const std::uint64_t run = ++run_;
  work_.Start([this, run, version, grid, greys = std::move(greys), threshold](
                  const std::atomic<bool>& cancel, const Background::Deliver& deliver) {
    puzzle::RepairOptions options;
    options.cancel = &cancel;
    options.threads = UsableCores();
    std::int64_t first = -1;
    auto told = [this, run, &first, &deliver](const puzzle::RepairProgress& p) {
      if (first < 0) first = p.open;
      deliver([this, run, p, first] {
        if (run != run_) return;
        progress->setRange(0, static_cast<int>(std::max<std::int64_t>(first, 1)));
        progress->setValue(static_cast<int>(first - p.open));
        text->setText(StepsText(p.open, p.changes));
      });
    };
    puzzle::RepairResult result;
    try {
      result = puzzle::Repair(grid, {greys, threshold}, options, told);
    } catch (...) {
      result.grid = grid;
      result.stop = puzzle::RepairStop::kTooLarge;
    }
    deliver([this, run, version, result = std::move(result)] {
      // A stopped repair has been answered already.
      if (run == run_) RunGuarded([&] { Show(version, result); });
    });
  });
}

void Repairing::Stop() {
  if (!running_) return;
  // The window answers at once; the repair ends on its own thread, and its result is dropped.
  work_.Cancel();
  ++run_;
  puzzle::RepairResult stopped;
  stopped.stop = puzzle::RepairStop::kCancelled;
  Show(window_.Model().Version(), stopped);
}

void Repairing::Show(std::uint64_t version, const puzzle::RepairResult& result) {
  running_ = false;
  progress->hide();
  stop->hide();
  PuzzleModel& model = window_.Model();
  if (version != model.Version()) {
    // The grid changed meanwhile: the result belongs to another one.
    text->setText(WindowText(MessageId::kRepairEdited));
  } else if (result.stop == puzzle::RepairStop::kCancelled) {
    text->setText(WindowText(MessageId::kRepairStopped));
  } else if (!result.Good()) {
    text->setText(result.stop == puzzle::RepairStop::kNone ? WindowText(MessageId::kRepairNoCellHelps)
                                                           : WindowText(MessageId::kRepairOutOfLimits));
  } else if (result.changes.empty()) {
    text->setText(WindowText(MessageId::kNothingToFix));
  } else {
    // Each step is an edit of its own: Ctrl+Z takes back the last, "Отменить исправление" all of them.
    revisions_ = {model.Revision()};
    for (const puzzle::RepairStep& step : result.steps) {
      if (model.SetCells(step.cells)) revisions_.push_back(model.Revision());
    }
    window_.GridChanged();
    window_.View()->SetPreview(result.changes);  // the changed cells, marked until the next edit
    const QString cost = result.pictureCosts
                             ? WindowText(MessageId::kRepairMeanCost,
                                          {QString::number(result.MeanCost(), 'f', 1).toStdString()})
                             : QString();
    text->setText(
        WindowText(MessageId::kRepairDone, {result.changes.size(), result.steps.size(), cost.toStdString()}));
  }
  UpdateActions();
  emit RepairShown();
}

void Repairing::UndoRepair() {
  const PuzzleModel& model = window_.Model();
  for (int guard = static_cast<int>(revisions_.size()); guard > 0 && model.CanUndo(); --guard) {
    const std::uint64_t now = model.Revision();
    if (now == revisions_.front() || std::find(revisions_.begin(), revisions_.end(), now) == revisions_.end())
      break;
    window_.Undo();
  }
  UpdateActions();
}

void Repairing::Edited() {
  // An edit cancels a repair still running, and the map of the grid before.
  if (running_) work_.Cancel();
  mapWork_.Cancel();
  open_.clear();
  window_.View()->SetShading({});
  if (map->isChecked()) StartMap();
  UpdateActions();
}

void Repairing::ShowMap(bool on) {
  mapWork_.Cancel();
  open_.clear();
  window_.View()->SetShading({});
  if (on) StartMap();
}

void Repairing::StartMap() {
  const puzzle::Grid grid = window_.Model().Grid();
  if (grid.cells.size() > kMapCells) return;
  mapVersion_ = window_.Model().Version();
  open_.assign(grid.cells.size(), puzzle::kNotScored);
  const std::uint64_t version = mapVersion_;
  mapWork_.Start([this, version, grid](const std::atomic<bool>& cancel, const Background::Deliver& deliver) {
    puzzle::MapOptions options;
    options.cancel = &cancel;
    options.threads = UsableCores();
    // The cells go to the window in batches, each a queued call.
    std::vector<std::pair<int, std::int32_t>> batch;
    std::int64_t openNow = -1;
    auto send = [&](bool last) {
      deliver([this, version, batch = std::move(batch), openNow, last] {
        if (version != mapVersion_ || open_.empty()) return;
        openNow_ = openNow;
        for (const auto& [cell, open] : batch) open_[cell] = open;
        if (!redraw_->isActive()) redraw_->start();
        if (last) emit MapShown();
      });
      batch.clear();
    };
    openNow = puzzle::OpenCells(grid);
    const puzzle::OpenMap result = puzzle::OpenCellsMap(grid, options, [&](int cell, std::int32_t open) {
      batch.emplace_back(cell, open);
      if (batch.size() >= 256) send(false);
    });
    if (cancel) return;
    send(true);
  });
}

}  // namespace velmaro::ui
