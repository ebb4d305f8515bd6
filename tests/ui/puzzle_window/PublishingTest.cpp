// "Открыть…", "Печать…" and "Экспорт…" of the puzzle window, through the scripted dialogs.
#include <QAction>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <functional>

#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "ui/puzzle_window/Publishing.h"
#include "ui/puzzle_window/PuzzleWindow.h"

namespace velmaro::test {
namespace {

class PublishingTest : public FormTest {
 protected:
  void Open(const std::string& matrix, std::function<void(ui::PuzzleWindow&, ui::Publishing&)> script) {
    form->Memo1.SetText(matrix);
    dialogs.modalScripts.push_back([script](QDialog& dialog) {
      auto& window = dynamic_cast<ui::PuzzleWindow&>(dialog);
      auto* publishing = window.findChild<ui::Publishing*>();
      ASSERT_NE(publishing, nullptr);
      script(window, *publishing);
    });
    form->N21->trigger();
  }
  std::string dir = TempDir();
};

std::string ReadFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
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
    EXPECT_EQ(p.open->text(), QStringLiteral("Открыть…"));
    EXPECT_EQ(p.print->text(), QStringLiteral("Печать…"));
    EXPECT_EQ(p.exportAs->text(), QStringLiteral("Экспорт…"));
  });
}

TEST_F(PublishingTest, OpensPuzzleFilesAndClueOnlyOnesWithTheirSolution) {
  WriteBytes(dir + "/id.sgt", {'3', 'x', '2', ':', '1', '/', '1', '/', '1', '/', '3', '/', '0'});
  const std::string id = "3x2:2/1/1/3/1\n";
  WriteBytes(dir + "/good.sgt", std::vector<std::uint8_t>(id.begin(), id.end()));
  Open("10\r\n01\r\n", [&](ui::PuzzleWindow& w, ui::Publishing& p) {
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/good.sgt"), 0});
    p.open->trigger();
    EXPECT_EQ(w.Model().Grid(), puzzle::Grid::FromRows({"111", "100"}));
    EXPECT_TRUE(w.Model().CanUndo());
    // A file that is no puzzle: the error box, and the grid stays.
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/id.sgt"), 0});
    p.open->trigger();
    ASSERT_EQ(dialogs.appErrors.size(), 1u);
    EXPECT_TRUE(dialogs.appErrors[0].startsWith("Puzzle file, line 1: "))
        << dialogs.appErrors[0].toStdString();
    EXPECT_EQ(w.Model().Grid(), puzzle::Grid::FromRows({"111", "100"}));
  });
}

TEST_F(PublishingTest, ExportsSheetsAndPuzzleFiles) {
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow&, ui::Publishing& p) {
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/s.pdf"), 0});
    p.exportAs->trigger();
    EXPECT_EQ(ReadFile(dir + "/s.pdf").substr(0, 5), "%PDF-");
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/p.sgt"), 6});
    p.exportAs->trigger();
    EXPECT_EQ(ReadFile(dir + "/p.sgt"), "3x2:1/2/1/2/2\n");
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(dir + "/p.pbm"), 7});
    p.exportAs->trigger();
    EXPECT_EQ(ReadFile(dir + "/p.pbm"), "P1\n3 2\n110\n011\n");
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

TEST_F(PublishingTest, PrintPreviewShowsTheSheet) {
  Open("110\r\n011\r\n", [&](ui::PuzzleWindow&, ui::Publishing& p) {
    int pages = -1;
    dialogs.modalScripts.push_back([&](QDialog& preview) {
      auto* widget = preview.findChild<QPrintPreviewWidget*>();
      ASSERT_NE(widget, nullptr);
      widget->updatePreview();
      pages = widget->pageCount();
    });
    p.print->trigger();
    EXPECT_EQ(pages, 1);
    // What a print draws, as a PDF: the clue numbers, as the command line's sheet has them.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir + "/printed.pdf"));
    printer.setFullPage(true);
    p.PaintSheet(printer);
    EXPECT_EQ(ReadFile(dir + "/printed.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(dialogs.appErrors.empty());
  });
}

}  // namespace
}  // namespace velmaro::test
