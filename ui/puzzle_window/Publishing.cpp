#include "ui/puzzle_window/Publishing.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>

#include "core/Errors.h"
#include "core/Messages.h"
#include "files/Files.h"
#include "puzzle/formats/MatrixGrid.h"
#include "puzzle/formats/PuzzleFile.h"
#include "sheet/SheetPage.h"
#include "system/Modules.h"
#include "ui/puzzle_window/Analysis.h"
#include "ui/puzzle_window/ElidedLabel.h"
#include "ui/puzzle_window/PrintPreview.h"
#include "ui/puzzle_window/PuzzleModel.h"
#include "ui/puzzle_window/WindowText.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::ui {

namespace {

QFileDialog* MakeDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                        const QStringList& filters, const QString& suffix) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(suffix);
  return dialog;
}

// The export dialog's filters, in order, with what each writes.
struct ExportKind {
  MessageId filter;
  const char* suffix;
  bool isSheet;
  sheet::SheetFormat sheetFormat;
  puzzle::PuzzleFormat puzzleFormat;
};
const ExportKind kExports[] = {
    {MessageId::kExportPdfSheet, "pdf", true, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kMatrix},
    {MessageId::kExportSvgSheet, "svg", true, sheet::SheetFormat::kSvg, puzzle::PuzzleFormat::kMatrix},
    {MessageId::kExportPngSheet, "png", true, sheet::SheetFormat::kPng, puzzle::PuzzleFormat::kMatrix},
    {MessageId::kExportNon, "non", false, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kNon},
    {MessageId::kExportXml, "xml", false, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kXml},
    {MessageId::kExportG, "g", false, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kG},
    {MessageId::kExportSgt, "sgt", false, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kSgt},
    {MessageId::kExportPbm, "pbm", false, sheet::SheetFormat::kPdf, puzzle::PuzzleFormat::kPbm},
};

constexpr int kPngDpi = 300;

}  // namespace

Publishing::Publishing(PublishingHost host) : QObject(host.window), host_(std::move(host)) {
  auto action = [this](const QString& text, const char* name, void (Publishing::*handler)()) {
    auto* a = new QAction(text, host_.window);
    a->setObjectName(name);
    BindCall(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  open = action(WindowText(MessageId::kOpenPuzzleAction), "OpenPuzzle", &Publishing::Open);
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  print = action(WindowText(MessageId::kPrintAction), "PrintSheet", &Publishing::Print);
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  exportAs = action(WindowText(MessageId::kExportAction), "ExportPuzzle", &Publishing::Export);
  exportAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  for (QAction* a : {open, print, exportAs}) {
    a->setShortcutContext(Qt::WindowShortcut);
    host_.window->addAction(a);
  }
  QMenu* menu = host_.menu;
  menu->insertAction(host_.before, open);
  menu->insertSeparator(host_.before);
  menu->insertAction(host_.before, print);
  menu->insertAction(host_.before, exportAs);
  menu->insertSeparator(host_.before);

  // A running search or save shows a row of its own at the side panel's end: what runs, a bar and "Стоп".
  const auto busyRow = [this](const char* name, const QString& text, QProgressBar*& bar, QPushButton*& stop,
                              void (Publishing::*onStop)()) {
    auto* widget = new QWidget(host_.window);
    widget->setObjectName(QString::fromLatin1(name) + "Bar");
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    bar = new QProgressBar(widget);
    bar->setObjectName(QString::fromLatin1(name) + "Progress");
    stop = new QPushButton(WindowText(MessageId::kStop), widget);
    stop->setObjectName(QString::fromLatin1(name) + "Stop");
    stop->setAutoDefault(false);  // Enter in the window must not stop it
    BindCall(stop, &QPushButton::clicked, this, [this, onStop] { (this->*onStop)(); });
    row->addWidget(new QLabel(text, widget));
    row->addWidget(bar, 1);
    row->addWidget(stop);
    if (host_.side) host_.side->addWidget(widget);
    widget->hide();
    return widget;
  };
  openBar = busyRow("Open", WindowText(MessageId::kSearchingSolution), openProgress, openStop,
                    &Publishing::StopOpen);
  openProgress->setRange(0, 0);  // the solver tells nothing of how far it is
  exportBar =
      busyRow("Export", WindowText(MessageId::kSaving), exportProgress, exportStop, &Publishing::StopExport);
  exportProgress->setRange(0, 2);  // the file made, then written
  if (host_.onGridEdited) {
    host_.onGridEdited(this, [this] { CancelOpen(WindowText(MessageId::kOpenStoppedByEdit)); });
  }

  openDialog_.SetMaker([this] {
    return MakeDialog(host_.window, "OpenPuzzleDialog", QFileDialog::AcceptOpen,
                      {WindowText(MessageId::kPuzzleFilesFilter), WindowText(MessageId::kAllFilesFilter)},
                      QString());
  });
  exportDialog_.SetMaker([this] {
    QStringList filters;
    for (const ExportKind& kind : kExports) filters << WindowText(kind.filter);
    return MakeDialog(host_.window, "ExportPuzzleDialog", QFileDialog::AcceptSave, filters,
                      QStringLiteral("pdf"));
  });
}

sheet::SheetContent Publishing::Content() const {
  const puzzle::Grid& grid = host_.model().Grid();
  return {puzzle::CluesOf(grid), {}, host_.model().Givens(), std::nullopt};
}

void Publishing::Open() {
  const std::optional<FileChoice> choice = Dialogs().RunFileDialog(*openDialog_);
  if (!choice) return;
  puzzle::Puzzle puzzle = puzzle::ReadPuzzleFile(choice->path.toStdString());
  // The file opened last wins over a search still running for one before.
  openWork_.Cancel();
  ++openRun_;
  EndOpen();
  if (puzzle.goal) {
    host_.replaceGrid(std::move(*puzzle.goal));
    return;
  }
  // A file of clues alone opens with its solution, when it has just one. The search may take the
  // solver's whole time: the window stays usable meanwhile.
  opening_ = true;
  openBar->show();
  if (host_.searching) host_.searching(true);
  const std::uint64_t run = ++openRun_;
  openWork_.Start([this, run, puzzle = std::move(puzzle)](const std::atomic<bool>& cancel,
                                                          const Background::Deliver& deliver) {
    puzzle::Grid grid;
    std::exception_ptr error;
    try {
      grid = puzzle::SolutionOf(puzzle, kCheckTimeout, &cancel);
    } catch (...) {
      error = std::current_exception();
    }
    if (cancel) return;
    deliver([this, run, grid = std::move(grid), error] {
      // A stopped search has been answered already.
      if (run != openRun_) return;
      EndOpen();
      RunGuarded([&] {
        if (error) std::rethrow_exception(error);
        host_.replaceGrid(grid);
      });
    });
  });
}

void Publishing::StopOpen() { CancelOpen(WindowText(MessageId::kOpenStopped)); }

void Publishing::CancelOpen(const QString& why) {
  if (!opening_) return;
  openWork_.Cancel();
  ++openRun_;
  EndOpen();
  host_.showStatus(why);
}

void Publishing::EndOpen() {
  const bool was = opening_;
  opening_ = false;
  openBar->hide();
  if (was && host_.searching) host_.searching(false);
}

void Publishing::Print() {
  // The orientation the sheet wants on A4 is where the dialog starts; the user may change the paper.
  const sheet::SheetContent content = Content();
  const sheet::SheetLayout layout =
      sheet::LayOut(content.clues, content.info,
                    {sheet::FindPage("a4"), sheet::kDefaultCellMm, false, sheet::SheetLanguage::kRussian});
  auto* make = Module::Get(print::kModuleFile).FunctionNamed<print::PreviewFunction>(print::kPreviewEntry);
  const print::PreviewRequest request{
      host_.window, layout.landscape, WindowText(MessageId::kPuzzleTitle),
      [this](QPagedPaintDevice& target) { RunGuarded([&] { PaintSheet(target); }); }};
  std::string error;
  const std::unique_ptr<QDialog> preview(make(request, error));
  if (!preview) throw Error(error);
  Dialogs().ExecModal(*preview);
}

void Publishing::PaintSheet(QPagedPaintDevice& printer) const {
  const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
  const bool wide = paper.width() > paper.height();
  const sheet::PageSize page{sheet::kPrinterPage.data(), "the printer's paper",
                             std::min(paper.width(), paper.height()),
                             std::max(paper.width(), paper.height())};
  const sheet::SheetContent content = Content();
  const sheet::SheetLayout layout = sheet::LayOut(
      content.clues, content.info, {&page, sheet::kDefaultCellMm, false, sheet::SheetLanguage::kRussian});
  QPainter painter(&printer);
  const double dpi = printer.logicalDpiY();
  if (layout.landscape != wide) {
    // The sheet is turned a quarter on a paper the user chose the other way round.
    if (wide) {
      painter.translate(0.0, paper.height() * dpi / 25.4);
      painter.rotate(-90.0);
    } else {
      painter.translate(paper.width() * dpi / 25.4, 0.0);
      painter.rotate(90.0);
    }
  }
  sheet::DrawSheetPage(painter, dpi, layout, content, false);
}

void Publishing::Export() {
  if (exporting_) return;
  const std::optional<FileChoice> choice = Dialogs().RunFileDialog(*exportDialog_);
  if (!choice) return;
  const int index = std::clamp(choice->filterIndex, 0, static_cast<int>(std::size(kExports)) - 1);
  const ExportKind& kind = kExports[index];
  QString saved = WindowText(MessageId::kSaved, {choice->path.toStdString()});
  std::function<std::string()> make;
  if (kind.isSheet) {
    // Drawn here, where Qt's painter and fonts live; a sheet is as large as a page holds, done in a
    // fraction of a second.
    sheet::SheetSettings settings;
    settings.namesOptions = false;
    settings.language = sheet::SheetLanguage::kRussian;
    sheet::SheetContent content = Content();
    // A PDF holds the solution on its second page, as a maker sends it.
    if (kind.sheetFormat == sheet::SheetFormat::kPdf) content.solution = host_.model().Grid();
    sheet::SheetFiles files = sheet::RenderWithModule(content, settings, kind.sheetFormat, kPngDpi);
    if (!files.notice.empty()) saved += QStringLiteral(". ") + QString::fromStdString(files.notice);
    make = [bytes = std::move(files.files.at(0))] { return bytes; };
  } else {
    // A photo's whole matrix takes its clues and its text a while: made on the worker, from a copy.
    make = [grid = host_.model().Grid(), format = kind.puzzleFormat] {
      return puzzle::WritePuzzle(format, {puzzle::CluesOf(grid), grid, {}});
    };
  }
  exporting_ = true;
  exportAs->setEnabled(false);
  exportProgress->setValue(0);
  exportBar->show();
  const std::uint64_t run = ++exportRun_;
  // Only Стоп ends a save: closing the window lets it finish, so that the file asked for is not lost.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  exportStopped_ = stopped;
  exportWork_.Start(
      [this, run, make = std::move(make), path = choice->path.toStdString(), saved,
       stopped = std::move(stopped)](const std::atomic<bool>&, const Background::Deliver& deliver) {
        const std::atomic<bool>& cancel = *stopped;
        std::exception_ptr error;
        bool written = false;
        try {
          const std::string bytes = make();
          deliver([this, run] {
            if (run == exportRun_) exportProgress->setValue(1);
          });
          // Stopped before the file is replaced, the old one stays as it was.
          if (cancel) return;
          PendingFile file(path);
          file.Write(bytes);
          if (cancel) return;
          file.Commit();
          written = true;
        } catch (...) {
          if (cancel) return;
          error = std::current_exception();
        }
        deliver([this, run, written, error, saved] {
          // Saved after all, when Стоп came too late: the status line says so.
          if (written) host_.showStatus(saved);
          if (run != exportRun_) return;
          EndExport();
          if (error) RunGuarded([&] { std::rethrow_exception(error); });
        });
      });
}

void Publishing::StopExport() {
  if (!exporting_) return;
  if (exportStopped_) *exportStopped_ = true;
  ++exportRun_;
  EndExport();
  host_.showStatus(WindowText(MessageId::kExportStopped));
}

void Publishing::EndExport() {
  exporting_ = false;
  exportBar->hide();
  exportAs->setEnabled(true);
}

}  // namespace velmaro::ui
