// Where a sheet puts its grid, and when it shrinks the cells or refuses the page.
#include <gtest/gtest.h>

#include "core/Errors.h"
#include "puzzle/Grid.h"
#include "sheet/SheetLayout.h"

namespace velmaro::sheet {
namespace {

puzzle::Clues Filled(int width, int height) {
  return puzzle::CluesOf(puzzle::Grid::FromRows(std::vector<std::string>(height, std::string(width, '1'))));
}

TEST(SheetLayout, KeepsTheCellAskedForWhenThePuzzleFits) {
  const SheetLayout layout = LayOut(Filled(10, 10), {"Title", "", "", ""}, {FindPage("a4"), 5.0});
  EXPECT_FALSE(layout.shrunk);
  EXPECT_FALSE(layout.landscape);
  EXPECT_DOUBLE_EQ(layout.cell, 5.0);
  EXPECT_DOUBLE_EQ(layout.clueFont, 0.75 * 5.0);
  EXPECT_DOUBLE_EQ(layout.pageWidth, 210);
  ASSERT_EQ(layout.header.size(), 1u);
  // The grid sits below the header and the column clues, right of the row clues.
  EXPECT_GT(layout.gridTop, layout.columnCluesTop + 5.0);
  EXPECT_GT(layout.columnCluesTop, layout.header[0].baseline);
  EXPECT_GT(layout.gridLeft, layout.rowCluesLeft + 5.0);
  EXPECT_LE(layout.gridLeft + 10 * 5.0, 210 - 10);
  EXPECT_EQ(ShrinkNotice(layout, {FindPage("a4"), 5.0}), "");
}

TEST(SheetLayout, ShrinksToFitAndTurnsAWidePuzzle) {
  const SheetSettings a4{FindPage("a4"), 5.0};
  const SheetLayout tall = LayOut(Filled(40, 60), {}, a4);
  EXPECT_TRUE(tall.shrunk);
  EXPECT_FALSE(tall.landscape);
  EXPECT_LT(tall.cell, 5.0);
  EXPECT_LE(tall.gridTop + 60 * tall.cell, 297 - 10 + 1e-9);
  EXPECT_EQ(ShrinkNotice(tall, a4).rfind("Cells of ", 0), 0u) << ShrinkNotice(tall, a4);

  const SheetLayout wide = LayOut(Filled(60, 40), {}, a4);
  EXPECT_TRUE(wide.landscape);
  EXPECT_DOUBLE_EQ(wide.pageWidth, 297);
  EXPECT_LE(wide.gridLeft + 60 * wide.cell, 297 - 10 + 1e-9);
  EXPECT_NE(ShrinkNotice(wide, a4).find("fits on A4 (landscape)."), std::string::npos);
}

TEST(SheetLayout, RefusesUnreadableCluesNamingTheSmallestPage) {
  // Three-digit column numbers must fit a cell's width, which sets the smallest cell.
  try {
    LayOut(Filled(120, 120), {}, {FindPage("a4"), 5.0});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("The clue numbers would be smaller than 2.0 mm on A4 (cells of ", 0), 0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("; the smallest page that holds the puzzle is A2 (--page a2)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(LayOut(Filled(120, 120), {}, {FindPage("a0"), 6.0}).shrunk);
  // The cell asked for is itself too small.
  for (const auto& [cell, message] :
       {std::pair{2.5, "in cells of 2.5 mm; cells of at least 2.8 mm (--cell 2.8)"},
        std::pair{1.0, "in cells of 1.0 mm; cells of at least 2.8 mm (--cell 2.8)"}}) {
    try {
      LayOut(Filled(120, 120), {}, {FindPage("a0"), cell});
      FAIL();
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  try {
    LayOut(Filled(5, 5), {}, {FindPage("a4"), 2.5});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "The clue numbers would be smaller than 2.0 mm in cells of 2.5 mm; cells of at least 2.7 mm "
                 "(--cell 2.7) keep them readable");
  }
  try {
    LayOut(Filled(400, 400), {}, {FindPage("letter"), 5.0});
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("; no page up to A0 holds the puzzle"), std::string::npos)
        << e.what();
  }
  // Where no command line helps (the puzzle window), no option is named.
  try {
    LayOut(Filled(120, 120), {}, {FindPage("a4"), 5.0, false});
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("; the smallest page that holds the puzzle is A2"),
              std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("--page"), std::string::npos) << e.what();
  }
}

TEST(SheetLayout, SlotsWidenForLongNumbers) {
  EXPECT_DOUBLE_EQ(RunSlot(7), 1.0);
  EXPECT_GT(RunSlot(10), 1.2);  // two-digit neighbours in a row keep a gap
  EXPECT_GT(RunSlot(100), RunSlot(99));
  EXPECT_DOUBLE_EQ(ColumnNumberFont(4.0, 9), 0.75 * 4.0);
  EXPECT_DOUBLE_EQ(ColumnNumberFont(4.0, 12), 0.75 * 4.0) << "two digits are narrowed, not made smaller";
  for (const int run : {12, 123, 1234}) {
    const double digits = std::to_string(run).size();
    const double stretch = ColumnNumberStretch(4.0, run);
    EXPECT_GE(stretch, 0.6 - 1e-9) << run;
    EXPECT_LE(ColumnNumberFont(4.0, run) * stretch * digits * 0.64, 0.85 * 4.0 + 1e-9)
        << run;  // within the cell
  }
}

// A photo's puzzle: ten runs of four in every row, columns of runs of twenty.
puzzle::Clues Photo(int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += (x + y / 20) % 5 ? '1' : '0';
    rows.push_back(row);
  }
  return puzzle::CluesOf(puzzle::Grid::FromRows(rows));
}

TEST(SheetLayout, PhotoPuzzlesFitTheirPagesWithReadableDigitsAndTheGridCentred) {
  struct Case {
    int width, height;
    const char* page;
    double cell;  // asked for; a cell that fits keeps the page upright
    bool landscape;
  };
  for (const Case& c :
       {Case{50, 50, "a4", 2.7, false}, Case{80, 60, "a4", 5.0, true}, Case{80, 60, "a3", 2.8, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " + c.page);
    const SheetLayout layout =
        LayOut(Photo(c.width, c.height), {"Title", "", "", ""}, {FindPage(c.page), c.cell});
    EXPECT_EQ(layout.landscape, c.landscape);
    EXPECT_GE(layout.clueFont, 2.0);
    EXPECT_GE(layout.rowCluesLeft, 10 - 1e-9);
    EXPECT_LE(layout.gridLeft + c.width * layout.cell, layout.pageWidth - 10 + 1e-9);
    EXPECT_LE(layout.gridTop + c.height * layout.cell, layout.pageHeight - 10 + 1e-9);
  }
  // With room to spare the grid's middle is the page's.
  const SheetLayout small = LayOut(Filled(10, 10), {}, {FindPage("a4"), 5.0});
  EXPECT_NEAR(small.gridLeft + 25, 105, 1e-9);
  EXPECT_NEAR(small.gridTop + 25, 148.5, 1e-9);
}

TEST(SheetLayout, SpeaksTheSheetsLanguage) {
  const SheetSettings ru{FindPage("a4"), 5.0, false, SheetLanguage::kRussian};
  EXPECT_EQ(SolutionCaption(SheetLanguage::kRussian), "Решение");
  EXPECT_EQ(SolutionCaption(SheetLanguage::kEnglish), "Solution");
  const SheetLayout layout = LayOut(Filled(60, 40), {"", "", "", "CC BY"}, ru);
  ASSERT_EQ(layout.header.size(), 1u);
  EXPECT_EQ(layout.header[0].text, "Лицензия: CC BY");
  EXPECT_EQ(ShrinkNotice(layout, ru).rfind("Клетки по ", 0), 0u) << ShrinkNotice(layout, ru);
  // A refusal is worded by whoever shows it: English for the command line, Russian for the window.
  try {
    LayOut(Filled(120, 120), {}, ru);
    FAIL();
  } catch (const MessageError& e) {
    EXPECT_EQ(e.Text(),
              "The clue numbers would be smaller than 2.0 mm on A4 (cells of 1.6 mm); the smallest page that "
              "holds the puzzle is A2");
    EXPECT_EQ(e.GetMessage().In(Language::kRussian),
              "Цифры подсказок были бы мельче 2.0 мм на листе A4 (клетки по 1.6 мм); головоломку вмещает "
              "лист не меньше A2");
  }
  // The printer's paper has no name of its own.
  const PageSize printer{kPrinterPage.data(), "", 210, 297};
  try {
    LayOut(Filled(120, 120), {}, {&printer, 5.0, false, SheetLanguage::kRussian});
    FAIL();
  } catch (const MessageError& e) {
    EXPECT_EQ(e.GetMessage().In(Language::kRussian),
              "Цифры подсказок были бы мельче 2.0 мм на бумаге принтера (клетки по 1.6 мм); головоломку "
              "вмещает лист не меньше A2");
    EXPECT_EQ(e.Text().substr(0, 60), "The clue numbers would be smaller than 2.0 mm on the printer");
  }
}

}  // namespace
}  // namespace velmaro::sheet
