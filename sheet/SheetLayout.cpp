#include "sheet/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Errors.h"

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

bool Russian(SheetLanguage language) { return language == SheetLanguage::kRussian; }

std::string Millimetres(double mm, SheetLanguage language = SheetLanguage::kEnglish) {
  char text[32];
  std::snprintf(text, sizeof text, Russian(language) ? "%.1f \xD0\xBC\xD0\xBC" : "%.1f mm", mm);
  return text;
}

struct Extent {
  double rowCells = 0;                    // the widest row clue, in cells
  int columnRuns = 1;                     // the tallest column clue, in numbers
  double fontPerCell = kClueFontPerCell;  // the smallest clue font, per cell
};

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
    notice += (notice.empty() ? "" : " \xC2\xB7 ") +
              ((Russian(language) ? "Лицензия: " : "License: ") + info.license);
  add(notice, 3.2, false);
  height = lines.empty() ? 0.0 : y - kMarginMm + 3.0;
  return lines;
}

// The largest cell that fits a page of this size.
double FittingCell(const puzzle::Clues& clues, const Extent& e, double headerHeight, double width,
                   double height) {
  const double across = (width - 2 * kMarginMm) / (e.rowCells + kGapCells + clues.width);
  const double down = (height - 2 * kMarginMm - headerHeight) / (e.columnRuns + kGapCells + clues.height);
  return std::max(0.0, std::min(across, down));
}

}  // namespace

double RunSlot(int run) {
  const int digits = Digits(run);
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

std::string SolutionCaption(SheetLanguage language) { return Russian(language) ? "Решение" : "Solution"; }

SheetLayout LayOut(const puzzle::Clues& clues, const puzzle::PuzzleInfo& info,
                   const SheetSettings& settings) {
  const Extent e = Measure(clues);
  SheetLayout layout;
  double headerHeight = 0;
  layout.header = Header(info, settings.language, headerHeight);
  layout.language = settings.language;
  const SheetLanguage lang = settings.language;
  const bool ru = Russian(lang);
  const PageSize& page = *settings.page;
  const double portrait = FittingCell(clues, e, headerHeight, page.widthMm, page.heightMm);
  const double landscape = FittingCell(clues, e, headerHeight, page.heightMm, page.widthMm);
  layout.landscape = portrait < settings.cellMm && landscape > portrait;
  const double fits = layout.landscape ? landscape : portrait;
  layout.cell = std::min(settings.cellMm, fits);
  layout.shrunk = layout.cell < settings.cellMm;

  const double smallestCell = kMinClueMm / e.fontPerCell;
  if (fits < smallestCell) {
    std::string message = ru ? "Цифры подсказок были бы мельче " + Millimetres(kMinClueMm, lang) +
                                   " на листе " + page.shown + " (клетки по " +
                                   Millimetres(layout.cell, lang) + ")"
                             : "The clue numbers would be smaller than " + Millimetres(kMinClueMm) + " on " +
                                   page.shown + " (cells of " + Millimetres(layout.cell) + ")";
    for (const PageSize& larger : kPages) {
      if (std::max(FittingCell(clues, e, headerHeight, larger.widthMm, larger.heightMm),
                   FittingCell(clues, e, headerHeight, larger.heightMm, larger.widthMm)) >= smallestCell) {
        throw Error(
            message +
            (ru ? "; головоломку вмещает лист не меньше " : "; the smallest page that holds the puzzle is ") +
            larger.shown +
            (settings.namesOptions ? std::string(" (--page ") + larger.name + ")" : std::string()));
      }
    }
    throw Error(message +
                (ru ? "; её не вмещает ни один лист до A0" : "; no page up to A0 holds the puzzle"));
  }

  if (settings.cellMm < smallestCell) {
    // Rounded up to the tenth, so that the advice, when followed, works.
    const double advice = std::ceil(smallestCell * 10 - 1e-9) / 10;
    const std::string option = Millimetres(advice).substr(0, Millimetres(advice).size() - 3);
    const std::string named = settings.namesOptions ? " (--cell " + option + ")" : std::string();
    throw Error(ru ? "Цифры подсказок были бы мельче " + Millimetres(kMinClueMm, lang) + " в клетках по " +
                         Millimetres(settings.cellMm, lang) + "; их сохранят читаемыми клетки не меньше " +
                         Millimetres(advice, lang) + named
                   : "The clue numbers would be smaller than " + Millimetres(kMinClueMm) + " in cells of " +
                         Millimetres(settings.cellMm) + "; cells of at least " + Millimetres(advice) + named +
                         " keep them readable");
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
  if (Russian(settings.language))
    return "Клетки по " + Millimetres(layout.cell, settings.language) + " вместо " +
           Millimetres(settings.cellMm, settings.language) + ", чтобы головоломка поместилась на лист " +
           settings.page->shown + (layout.landscape ? " (альбомный)." : ".");
  return "Cells of " + Millimetres(layout.cell) + " instead of " + Millimetres(settings.cellMm) +
         ", so that the puzzle fits on " + settings.page->shown + (layout.landscape ? " (landscape)." : ".");
}

}  // namespace velmaro::sheet
