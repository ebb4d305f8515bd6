#include "sheet/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Errors.h"
#include "core/Messages.h"

namespace velmaro::sheet {

namespace {

constexpr double kMarginMm = 10;
constexpr double kClueFontPerCell = 0.75;
constexpr double kLeastStretch = 0.6;       // narrower digits no longer read well
constexpr double kColumnNumberRoom = 0.85;  // of a cell's width, the rest a gap between neighbours
constexpr double kDigitWidthPerEm = 0.64;   // a little wider than the digits of the usual sans fonts
constexpr double kGapCells = 0.3;           // between the clues and the grid

int Digits(int run) {
  int digits = 1;
  for (; run >= 10; run /= 10) ++digits;
  return digits;
}

// "3.1", as the sizes are given in every language.
std::string Tenths(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", mm);
  return text;
}

Message Millimetres(double mm) { return {MessageId::kMillimetres, {Tenths(mm)}}; }

// "A4" as a sheet names its page, "листе A4" in Russian; the printer's paper has no name of its own.
Message PageNamed(const PageSize& page) {
  if (std::string_view(page.name) == kPrinterPage) return MessageId::kSheetPrinterPaper;
  return {MessageId::kSheetPage, {page.shown}};
}

struct Extent {
  double rowCells = 0;                    // the widest row clue, in cells
  int columnRuns = 1;                     // the tallest column clue, in numbers
  double fontPerCell = kClueFontPerCell;  // the smallest clue font, per cell
};

// Rows add up slot widths while columns count numbers, because row numbers stand side by side and
// column numbers are stacked one cell apart. An empty clue still takes one cell for its printed 0.
// A row of 3 and 12 takes 1 + 1.296 = 2.296 cells.
Extent Measure(const puzzle::Clues& clues) {
  Extent e;
  for (const puzzle::Runs& runs : clues.rows) {
    double width = runs.empty() ? 1.0 : 0.0;  // "0"
    for (const int run : runs) width += RunSlot(run);
    e.rowCells = std::max(e.rowCells, width);
  }
  for (const puzzle::Runs& runs : clues.columns) {
    e.columnRuns = std::max(e.columnRuns, static_cast<int>(runs.size()));
    for (const int run : runs) e.fontPerCell = std::min(e.fontPerCell, ColumnNumberFont(1.0, run));
  }
  return e;
}

std::vector<TextLine> Header(const puzzle::PuzzleInfo& info, SheetLanguage language, double& height) {
  std::vector<TextLine> lines;
  double y = kMarginMm;
  auto add = [&](const std::string& text, double font, bool bold) {
    if (text.empty()) return;
    lines.push_back({text, font, y + font * 0.9, bold});
    y += font * 1.3;
  };
  add(info.title, 6.0, true);
  add(info.author, 4.0, false);
  std::string notice = info.copyright;
  if (!info.license.empty())
    notice +=
        (notice.empty() ? "" : " \xC2\xB7 ") + Message(MessageId::kSheetLicense, {info.license}).In(language);
  add(notice, 3.2, false);
  height = lines.empty() ? 0.0 : y - kMarginMm + 3.0;
  return lines;
}

// The largest cell that fits a page of this size.
double FittingCell(const puzzle::Clues& clues, const Extent& e, double headerHeight, double width,
                   double height) {
  // Margins and header do not scale with the cell, so they come off first. With 5 cells of row
  // clues and 20 columns, A4 portrait allows 190 / 25.3 = 7.5 mm across.
  const double across = (width - 2 * kMarginMm) / (e.rowCells + kGapCells + clues.width);
  const double down = (height - 2 * kMarginMm - headerHeight) / (e.columnRuns + kGapCells + clues.height);
  // The header can use up the whole height; the cell is then 0 rather than negative.
  return std::max(0.0, std::min(across, down));
}

}  // namespace

double RunSlot(int run) {
  const int digits = Digits(run);
  // Two digits take 2 * 0.64 * 0.7 + 0.4 = 1.296 cells.
  return digits == 1 ? 1.0 : digits * kDigitWidthPerEm * kClueFontPerCell + 0.4;
}

double ColumnNumberFont(double cell, int run) {
  // Numbers side by side in neighbouring columns keep a gap between them.
  const int digits = Digits(run);
  if (digits == 1) return kClueFontPerCell * cell;
  return std::min(kClueFontPerCell, kColumnNumberRoom / (digits * kDigitWidthPerEm * kLeastStretch)) * cell;
}

double ColumnNumberStretch(double cell, int run) {
  const double width = Digits(run) * kDigitWidthPerEm * ColumnNumberFont(cell, run);
  return std::min(1.0, kColumnNumberRoom * cell / width);
}

std::string SolutionCaption(SheetLanguage language) {
  return Message(MessageId::kSheetSolution).In(language);
}

SheetLayout LayOut(const puzzle::Clues& clues, const puzzle::PuzzleInfo& info,
                   const SheetSettings& settings) {
  const Extent e = Measure(clues);
  SheetLayout layout;
  double headerHeight = 0;
  layout.header = Header(info, settings.language, headerHeight);
  layout.language = settings.language;
  const PageSize& page = *settings.page;
  const double portrait = FittingCell(clues, e, headerHeight, page.widthMm, page.heightMm);
  const double landscape = FittingCell(clues, e, headerHeight, page.heightMm, page.widthMm);
  layout.landscape = portrait < settings.cellMm && landscape > portrait;
  const double fits = layout.landscape ? landscape : portrait;
  layout.cell = std::min(settings.cellMm, fits);
  layout.shrunk = layout.cell < settings.cellMm;

  const double smallestCell = kMinClueMm / e.fontPerCell;
  if (fits < smallestCell) {
    for (const PageSize& larger : kPages) {
      if (std::max(FittingCell(clues, e, headerHeight, larger.widthMm, larger.heightMm),
                   FittingCell(clues, e, headerHeight, larger.heightMm, larger.widthMm)) >= smallestCell) {
        Throw(MessageId::kSheetTooSmallOnPage,
              {Millimetres(kMinClueMm), PageNamed(page), Millimetres(layout.cell), larger.shown,
               settings.namesOptions ? std::string(" (--page ") + larger.name + ")" : std::string()});
      }
    }
    Throw(MessageId::kSheetTooSmallOnAnyPage,
          {Millimetres(kMinClueMm), PageNamed(page), Millimetres(layout.cell)});
  }

  if (settings.cellMm < smallestCell) {
    // Rounded up to the tenth, so that the advice, when followed, works.
    const double advice = std::ceil(smallestCell * 10 - 1e-9) / 10;
    const std::string named = settings.namesOptions ? " (--cell " + Tenths(advice) + ")" : std::string();
    Throw(MessageId::kSheetTooSmallInCells,
          {Millimetres(kMinClueMm), Millimetres(settings.cellMm), Millimetres(advice), named});
  }
  layout.pageWidth = layout.landscape ? page.heightMm : page.widthMm;
  layout.pageHeight = layout.landscape ? page.widthMm : page.heightMm;
  layout.clueFont = kClueFontPerCell * layout.cell;
  // The grid in the middle of the page, as far as its clues leave room; the clues and the header keep to
  // the margins.
  const double gridWidth = clues.width * layout.cell, gridHeight = clues.height * layout.cell;
  const double clueWidth = (e.rowCells + kGapCells) * layout.cell;
  const double clueHeight = (e.columnRuns + kGapCells) * layout.cell;
  const double top = kMarginMm + headerHeight;
  layout.gridLeft = std::clamp((layout.pageWidth - gridWidth) / 2, kMarginMm + clueWidth,
                               std::max(kMarginMm + clueWidth, layout.pageWidth - kMarginMm - gridWidth));
  layout.gridTop = std::clamp((layout.pageHeight - gridHeight) / 2, top + clueHeight,
                              std::max(top + clueHeight, layout.pageHeight - kMarginMm - gridHeight));
  layout.rowCluesLeft = layout.gridLeft - clueWidth;
  layout.columnCluesTop = layout.gridTop - clueHeight;
  return layout;
}

std::string ShrinkNotice(const SheetLayout& layout, const SheetSettings& settings) {
  if (!layout.shrunk) return {};
  return Message(layout.landscape ? MessageId::kSheetShrunkLandscape : MessageId::kSheetShrunk,
                 {Millimetres(layout.cell), Millimetres(settings.cellMm), PageNamed(*settings.page)})
      .In(settings.language);
}

}  // namespace velmaro::sheet
