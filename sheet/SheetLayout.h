#pragma once
// Where everything of a sheet goes, in millimetres from the page's top left corner. Pure arithmetic.
#include <string>
#include <vector>

#include "sheet/Sheet.h"

namespace velmaro::sheet {

struct TextLine {
  std::string text;
  double fontMm;    // the font's size (em height)
  double baseline;  // from the top of the page
  bool bold = false;
};

struct SheetLayout {
  double pageWidth = 0, pageHeight = 0;  // as printed: landscape when the puzzle is wide
  bool landscape = false;
  double cell = 0;      // the side of a cell
  double clueFont = 0;  // em height of the clue numbers
  double gridLeft = 0, gridTop = 0;
  double rowCluesLeft = 0;  // where the widest row clue starts
  double columnCluesTop = 0;
  std::vector<TextLine> header;
  bool shrunk = false;  // the cell is smaller than asked for
  SheetLanguage language = SheetLanguage::kEnglish;
};

// Run widths in cells: a one-digit number takes a cell, a longer one more.
double RunSlot(int run);
// The font of a column's number, and how much it is narrowed (1 not at all) so that it fits a cell's
// width with a gap to its neighbours; narrowing goes down to 0.6, the font shrinks only past that.
double ColumnNumberFont(double cell, int run);
double ColumnNumberStretch(double cell, int run);
// "Solution" or "Решение".
std::string SolutionCaption(SheetLanguage language);

// The layout on the page asked for, in the orientation that gives the larger cells; `headerTitle` is
// the first header line (the title, or the solution's caption). Throws Error when the clue numbers
// would be smaller than kMinClueMm, naming the smallest page that would hold the puzzle.
SheetLayout LayOut(const puzzle::Clues& clues, const puzzle::PuzzleInfo& info, const SheetSettings& settings);

// "Cells of 3.1 mm instead of 5 mm, so that the puzzle fits on A4." (in the sheet's language) or empty.
std::string ShrinkNotice(const SheetLayout& layout, const SheetSettings& settings);

}  // namespace velmaro::sheet
