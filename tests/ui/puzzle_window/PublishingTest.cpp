// "Открыть…", "Печать…" and "Экспорт…" of the puzzle window, through the scripted dialogs.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "puzzle/formats/PuzzleFile.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "tests/ui/puzzle_window/HeldWorkers.h"
#include "ui/puzzle_window/ElidedLabel.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/Publishing.h"
#include "ui/puzzle_window/PuzzleWindow.h"

namespace velmaro::test {
namespace {

class PublishingTest : public FormTest {
 protected:
  void Open(const std::string& matrix, std::function<void(ui::PuzzleWindow&, ui::Publishing&)> script) {
    form->matrixText.SetText(matrix);
    dialogs.modalScripts.push_back([script](QDialog& dialog) {
      auto& window = dynamic_cast<ui::PuzzleWindow&>(dialog);
      auto* publishing = window.findChild<ui::Publishing*>();
      ASSERT_NE(publishing, nullptr);
      script(window, *publishing);
    });
    form->puzzleAction->trigger();
  }
  std::string dir = TempDir();
};

std::string ReadFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void OpenFile(FakeDialogs& dialogs, ui::Publishing& p, const std::string& path) {
  dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(path), 0});
  p.open->trigger();
}

// Exports as `path` with the dialog's filter `filter`, and waits for the save to end.
void ExportFile(FakeDialogs& dialogs, ui::Publishing& p, const std::string& path, int filter) {
  dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(path), filter});
  p.exportAs->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !p.Exporting(); }));
}

TEST_F(PublishingTest, ActionsStandBeforeApply) {
  Open("10\r\n01\r\n", [](ui::PuzzleWindow& w, ui::Publishing& p) {
    const QList<QAction*> actions = w.PuzzleMenu()->actions();
    const qsizetype apply = actions.indexOf(w.ApplyAction());
    ASSERT_GE(apply, 0);
    for (QAction* a : {p.open, p.print, p.exportAs}) {
      EXPECT_GE(actions.indexOf(a), 0) << a->text().toStdString();
      EXPECT_LT(actions.indexOf(a), apply) << a->text().toStdString();
    }
    EXPECT_EQ(p.open->text(), QStringLiteral("&Открыть…"));
    EXPECT_EQ(p.print->text(), QStringLiteral("П&ечать…"));
    EXPECT_EQ(p.exportAs->text(), QStringLiteral("&Экспорт…"));
  });
}

TEST_F(PublishingTest, OpensPuzzleFilesAndClueOnlyOnesWithTheirSolution) {
  WriteBytes(dir + "/id.sgt", {'3', 'x', '2', ':', '1', '/', '1', '/', '1', '/', '3', '/', '0'});
  const std::string id = "3x2:2/1/1/3/1\n";
  WriteBytes(dir + "/good.sgt", std::vector<std::uint8_t>(id.begin(), id.end()));
  Open("10\r\n01\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    OpenFile(dialogs, p, dir + "/good.sgt");
    // The solution comes from a worker thread, and replaces the grid when it arrives.
    ASSERT_TRUE(WaitUntil([&] { return !p.Opening(); }));
    EXPECT_FALSE(p.openBar->isVisibleTo(&w));
    EXPECT_EQ(w.Model().Grid(), puzzle::Grid::FromRows({"111", "100"}));
    EXPECT_TRUE(w.Model().CanUndo());
    // A file that is no puzzle: the error box in the window's language, and the grid stays.
    const std::string clues = "width 2\nheight 1\nrows\n2\ncolumns\n1\n0\n";
    WriteBytes(dir + "/bad.non", std::vector<std::uint8_t>(clues.begin(), clues.end()));
    const std::pair<const char*, QString> bad[] = {
        {"/id.sgt",
         QStringLiteral("Файл головоломки, строка 1: в подсказке строки 2 блок — не положительное число.")},
        {"/bad.non",
         QStringLiteral("Файл головоломки: Подсказки строк закрашивают 2 клетки, а подсказки столбцов — 1: "
                        "у головоломки нет решения.")},
    };
    for (const auto& [file, error] : bad) {
      dialogs.appErrors.clear();
      OpenFile(dialogs, p, dir + file);
      ASSERT_TRUE(WaitUntil([&] { return !p.Opening(); }));
      EXPECT_EQ(dialogs.appErrors, std::vector<QString>{error});
      EXPECT_EQ(w.Model().Grid(), puzzle::Grid::FromRows({"111", "100"}));
    }
  });
}

// Clues that keep the solver busy for its whole time: a random 100 x 100 grid's.
TEST_F(PublishingTest, StopEndsTheSearchForASolutionAtOnceAndKeepsTheGrid) {
  std::mt19937 random(1);
  puzzle::Grid noise;
  noise.width = noise.height = 100;
  for (int i = 0; i < 100 * 100; ++i) noise.cells.push_back(static_cast<std::uint8_t>(random() & 1));
  const std::string clues = puzzle::WriteNon({puzzle::CluesOf(noise), std::nullopt, {}});
  WriteBytes(dir + "/hard.non", std::vector<std::uint8_t>(clues.begin(), clues.end()));
  Open("10\r\n01\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    const puzzle::Grid before = w.Model().Grid();
    OpenFile(dialogs, p, dir + "/hard.non");
    ASSERT_TRUE(p.Opening());
    WaitUntil([] { return false; }, 200);
    ASSERT_TRUE(p.Opening());
    ASSERT_TRUE(p.openStop->isVisibleTo(&w));
    // Only a bound for being stuck: how fast it answers is for the benchmarks.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(p.openStop, Qt::LeftButton);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(p.Opening());
    EXPECT_FALSE(p.openBar->isVisibleTo(&w));
    // Whatever the cancelled worker still delivers is dropped.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(w.Model().Grid(), before);
    EXPECT_FALSE(w.Model().CanUndo());
    EXPECT_TRUE(dialogs.appErrors.empty());
    // Closing during a search does not wait for it, and nothing reaches the window once it is gone.
    OpenFile(dialogs, p, dir + "/hard.non");
    ASSERT_TRUE(p.Opening());
  });
}

// The solution found for an opened file must not replace what the maker did meanwhile: the edit ends the
// search as Стоп does. The solution is held at its delivery until after the edit.
TEST_F(PublishingTest, AnEditEndsTheSearchForASolutionAndKeepsTheEdit) {
  const std::string id = "3x2:2/1/1/3/1\n";
  WriteBytes(dir + "/good.sgt", std::vector<std::uint8_t>(id.begin(), id.end()));
  Open("10\r\n01\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(WaitUntil([&] { return !w.Working(); }));
    HeldWorkers held;
    OpenFile(dialogs, p, dir + "/good.sgt");
    ASSERT_TRUE(WaitUntil([&] { return held.Held() == 1; })) << "the solution waits at its delivery";
    ASSERT_TRUE(p.Opening());
    QTest::mouseClick(w.View()->viewport(), Qt::LeftButton, {}, w.View()->CellCentre(0, 1));
    const puzzle::Grid edited = puzzle::Grid::FromRows({"11", "01"});
    ASSERT_EQ(w.Model().Grid(), edited);
    EXPECT_FALSE(p.Opening());
    EXPECT_FALSE(p.openBar->isVisibleTo(&w));
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Открытие остановлено: сетка изменена, правка остаётся"));
    // The solution arrives now, and is dropped.
    held.Release();
    ASSERT_TRUE(WaitUntil([&] { return held.Held() == 0 && held.Passed() >= 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !w.Working(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Model().Grid(), edited);
    w.Undo();
    EXPECT_EQ(w.Model().Grid(), puzzle::Grid::FromRows({"10", "01"}));
    EXPECT_FALSE(w.Model().CanUndo());
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

// Solving takes the window's grid as its solution: while an opened file's solution is still sought,
// "Решать" waits for it, so that its arrival never ends solving and throws the player's moves away.
TEST_F(PublishingTest, SolvingWaitsForTheSolutionOfAnOpenedFile) {
  const std::string id = "3x2:2/1/1/3/1\n";
  WriteBytes(dir + "/good.sgt", std::vector<std::uint8_t>(id.begin(), id.end()));
  const QString waits = QStringLiteral("Решать можно будет, когда найдётся решение открытого файла");
  Open("10\r\n01\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(WaitUntil([&] { return !w.Working(); }));
    {
      HeldWorkers held;
      OpenFile(dialogs, p, dir + "/good.sgt");
      ASSERT_TRUE(WaitUntil([&] { return held.Held() == 1; }));
      EXPECT_FALSE(w.solve_->isEnabled());
      EXPECT_EQ(w.statusLabel->text(), waits);
      QTest::keyClick(&w, Qt::Key_F5);
      w.SetSolving(true);
      EXPECT_FALSE(w.IsSolving());
      EXPECT_FALSE(w.solve_->isChecked());
      held.Release();
      ASSERT_TRUE(WaitUntil([&] { return !p.Opening(); }));
    }
    const puzzle::Grid solution = puzzle::Grid::FromRows({"111", "100"});
    ASSERT_EQ(w.Model().Grid(), solution);
    EXPECT_TRUE(w.solve_->isEnabled());
    EXPECT_NE(w.statusLabel->text(), waits);
    QTest::keyClick(&w, Qt::Key_F5);
    ASSERT_TRUE(w.IsSolving());
    QTest::mouseClick(w.View()->viewport(), Qt::LeftButton, {}, w.View()->CellCentre(0, 0));
    ASSERT_EQ(w.Solving()->Cell(0, 0), ui::SolveModel::kFilled);
    // Opened while solving, the file replaces the puzzle at once, as a file with its solution does; Стоп
    // gives "Решать" back.
    {
      HeldWorkers held;
      OpenFile(dialogs, p, dir + "/good.sgt");
      ASSERT_TRUE(WaitUntil([&] { return held.Held() == 1; }));
      EXPECT_FALSE(w.IsSolving());
      EXPECT_FALSE(w.solve_->isEnabled());
      QTest::mouseClick(p.openStop, Qt::LeftButton);
      EXPECT_TRUE(w.solve_->isEnabled());
      EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Открытие остановлено"));
    }
    EXPECT_EQ(w.Model().Grid(), solution);
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

TEST_F(PublishingTest, ExportsSheetsAndPuzzleFiles) {
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    ExportFile(dialogs, p, dir + "/s.pdf", 0);
    EXPECT_EQ(ReadFile(dir + "/s.pdf").substr(0, 5), "%PDF-");
    // The window's sheets speak Russian: the solution's page is captioned so.
    QProcess text;
    text.start("pdftotext", {QString::fromStdString(dir + "/s.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished());
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(QStringLiteral("Решение"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("Solution")));
    ExportFile(dialogs, p, dir + "/p.sgt", 6);
    EXPECT_EQ(ReadFile(dir + "/p.sgt"), "3x2:1/2/1/2/2\n");
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Сохранено: ") + QString::fromStdString(dir + "/p.sgt"))
        << "Экспорт… says what it did";
    ExportFile(dialogs, p, dir + "/p.pbm", 7);
    EXPECT_EQ(ReadFile(dir + "/p.pbm"), "P1\n3 2\n110\n011\n");
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

// A save runs on a worker with a bar and Стоп, as the window's other long jobs do: a photo's whole matrix
// takes its puzzle file a while. The worker is held after making the file's bytes, before writing them.
TEST_F(PublishingTest, ExportSavesOnAWorkerAndStopKeepsTheOldFile) {
  WriteBytes(dir + "/p.non", {'o', 'l', 'd'});
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    ASSERT_TRUE(WaitUntil([&] { return !w.Working(); }));
    {
      HeldWorkers held;
      dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/p.non"), 3});
      p.exportAs->trigger();
      ASSERT_TRUE(WaitUntil([&] { return held.Held() == 1; }));
      ASSERT_TRUE(p.Exporting());
      EXPECT_TRUE(p.exportBar->isVisibleTo(&w));
      EXPECT_FALSE(p.exportAs->isEnabled()) << "one save at a time";
      QTest::mouseClick(p.exportStop, Qt::LeftButton);
      EXPECT_FALSE(p.Exporting());
      EXPECT_FALSE(p.exportBar->isVisibleTo(&w));
      EXPECT_TRUE(p.exportAs->isEnabled());
      EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Экспорт остановлен: файл не записан"));
      held.Release();
      ASSERT_TRUE(WaitUntil([&] { return held.Held() == 0; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadFile(dir + "/p.non"), "old");
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Экспорт остановлен: файл не записан"));
    // Not stopped, the save replaces the file and says so.
    ExportFile(dialogs, p, dir + "/p.non", 3);
    EXPECT_EQ(ReadFile(dir + "/p.non").substr(0, 8), "width 3\n") << ReadFile(dir + "/p.non");
    EXPECT_EQ(w.statusLabel->text(), QStringLiteral("Сохранено: ") + QString::fromStdString(dir + "/p.non"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1)
        << "no temporary file stays behind";
    // A save that fails reaches the error box, from the worker.
    ExportFile(dialogs, p, dir + "/no/such/folder/p.non", 3);
    ASSERT_EQ(dialogs.appErrors.size(), 1u);
    EXPECT_TRUE(dialogs.appErrors[0].contains(QStringLiteral("no/such/folder/p.non")))
        << dialogs.appErrors[0].toStdString();
    EXPECT_TRUE(p.exportAs->isEnabled());
  });
}

// Closing the window is not Стоп: a save already asked for still replaces the file, so that closing
// right after Экспорт… never loses it. The worker is held until the window is gone.
TEST_F(PublishingTest, ClosingTheWindowDuringAnExportStillSavesTheFile) {
  WriteBytes(dir + "/p.non", {'o', 'l', 'd'});
  std::unique_ptr<HeldWorkers> held;
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    ASSERT_TRUE(WaitUntil([&] { return !w.Working(); }));
    held = std::make_unique<HeldWorkers>();
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/p.non"), 3});
    p.exportAs->trigger();
    ASSERT_TRUE(WaitUntil([&] { return held->Held() >= 1; }));
    w.reject();
  });
  ASSERT_TRUE(held);
  held.reset();
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir + "/p.non") != "old"; }, 5000)) << "the save was dropped";
  EXPECT_EQ(ReadFile(dir + "/p.non").substr(0, 8), "width 3\n");
  EXPECT_TRUE(dialogs.appErrors.empty());
}

TEST_F(PublishingTest, ASheetThatFitsNoPageIsRefusedInRussian) {
  std::string huge;
  for (int y = 0; y < 130; ++y) huge += std::string(130, '1') + "\r\n";
  WriteBytes(dir + "/huge.pdf", {'o', 'l', 'd'});
  Open(huge, [&](ui::PuzzleWindow&, ui::Publishing& p) {
    const QString refusal = QStringLiteral(
        "Цифры подсказок были бы мельче 2.0 мм на листе A4 (клетки по 1.4 мм); головоломку вмещает лист не "
        "меньше A2.");
    // Exporting words it in the sheet module, printing in the window's guard.
    ExportFile(dialogs, p, dir + "/huge.pdf", 0);
    p.print->trigger();
    EXPECT_EQ(dialogs.appErrors, (std::vector<QString>{refusal, refusal}));
    EXPECT_EQ(ReadFile(dir + "/huge.pdf"), "old");
  });
}

TEST_F(PublishingTest, PrintPreviewShowsTheSheet) {
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow&, ui::Publishing& p) {
    // Stays -1 if the preview never opens, which the check after printing then reports.
    int pages = -1;
    // Queued from inside the window's own script, because the preview is a second modal dialog
    // that opens on top of it.
    dialogs.modalScripts.push_back([&](QDialog& preview) {
      auto* widget = preview.findChild<QPrintPreviewWidget*>();
      ASSERT_NE(widget, nullptr);
      // Has the pages drawn now, so that the count belongs to this sheet.
      widget->updatePreview();
      pages = widget->pageCount();
    });
    p.print->trigger();
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

// The preview keeps the whole page in view as it is resized: the page's scale follows the height where the
// preview is wide, and the width where it is tall. Qt's preview does that in its fitting modes; a fixed
// zoom (a zoom factor set, the dialog's zoom buttons) would not.
TEST_F(PublishingTest, PrintPreviewRefitsThePageWhenResized) {
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow&, ui::Publishing& p) {
    std::vector<double> zoom;
    dialogs.modalScripts.push_back([&](QDialog& preview) {
      auto* widget = preview.findChild<QPrintPreviewWidget*>();
      ASSERT_NE(widget, nullptr);
      widget->updatePreview();
      for (const QSize size :
           {QSize(1200, 400), QSize(1200, 800), QSize(450, 1000), QSize(450, 1200), QSize(700, 1200)}) {
        preview.resize(size);
        QCoreApplication::processEvents();
        zoom.push_back(widget->zoomFactor());
      }
    });
    p.print->trigger();
    ASSERT_EQ(zoom.size(), 5u);
    EXPECT_GT(zoom[1], zoom[0] * 1.5) << "twice the height, on a wide preview";
    EXPECT_NEAR(zoom[3], zoom[2], zoom[2] * 0.05) << "more height, on a tall preview";
    EXPECT_GT(zoom[4], zoom[3] * 1.3) << "more width, on a tall preview";
  });
}

// The sheet lands on the paper whichever way round the user turns it: a wide puzzle on portrait paper is
// turned, a narrow one on landscape paper too. Read back from the printed PDF's pixels.
TEST_F(PublishingTest, PrintedSheetFitsThePaperEitherWay) {
  std::string wide;
  // Makes 60 columns by 6 rows: even rows have 40 empty cells and then 20 filled ones, odd rows
  // are filled throughout.
  for (int y = 0; y < 6; ++y) wide += std::string(40, y % 2 ? '1' : '0') + std::string(20, '1') + "\r\n";
  int printed = 0;
  for (const std::string& matrix : {std::string("110\r\n011\r\n"), wide}) {
    Open(matrix, [&](ui::PuzzleWindow&, ui::Publishing& p) {
      for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const std::string pdf = dir + "/printed.pdf";
        {
          // Lives in its own block so that the printer is destroyed, and the PDF complete, before
          // the next program reads it.
          QPrinter printer(QPrinter::HighResolution);
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(QString::fromStdString(pdf));
          // Makes the whole paper the drawing area, so the margins measured below have to come
          // from the sheet's own layout.
          printer.setFullPage(true);
          printer.setPageOrientation(orientation);
          p.PaintSheet(printer);
        }
        QProcess render;
        // Needs pdftoppm on the machine. At 30 dpi the image stays small, and "-singlefile" keeps
        // a page number out of the name, so the result is "printed.pgm".
        render.start("pdftoppm", {"-r", "30", "-gray", "-singlefile", QString::fromStdString(pdf),
                                  QString::fromStdString(dir + "/printed")});
        ASSERT_TRUE(render.waitForFinished(30000));
        const QImage page(QString::fromStdString(dir + "/printed.pgm"));
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.width() > page.height(), orientation == QPageLayout::Landscape);
        // The grid's frame: dark pixels near its four sides, none outside the margins' reach.
        int dark = 0, left = page.width(), right = 0, top = page.height(), bottom = 0;
        for (int y = 0; y < page.height(); ++y) {
          for (int x = 0; x < page.width(); ++x) {
            // Light pixels are skipped. The limits start out reversed, so the first dark pixel
            // sets all four and later ones can only widen them.
            if (qGray(page.pixel(x, y)) >= 128) continue;
            ++dark;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
            bottom = std::max(bottom, y);
          }
        }
        // Guards the four checks below, which a blank page would pass with its limits still at
        // their starting values.
        EXPECT_GT(dark, 30) << matrix.size() << " " << orientation;
        EXPECT_GE(left, 5);  // 10 mm margins are about 12 pixels at 30 dpi
        EXPECT_GE(top, 5);
        EXPECT_LT(right, page.width() - 5);
        EXPECT_LT(bottom, page.height() - 5);
      }
      ++printed;
    });
  }
  // A failed assertion leaves the script before the count goes up, so 2 means that both puzzles
  // got through both orientations.
  EXPECT_EQ(printed, 2);
  EXPECT_TRUE(dialogs.appErrors.empty())
      << (dialogs.appErrors.empty() ? std::string() : dialogs.appErrors[0].toStdString());
  EXPECT_TRUE(dialogs.messages.empty())
      << (dialogs.messages.empty() ? std::string() : dialogs.messages[0].text.toStdString());
}

}  // namespace
}  // namespace velmaro::test
