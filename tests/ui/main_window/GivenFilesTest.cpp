// Files handed to the window without its dialogs (command line, drop), and the keyboard's ways in.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <set>

#include "core/WindowTexts.h"
#include "files/PictureFiles.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/ui/CommandsFixture.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "widgets/ErrorGuard.h"
#include "writers/PictureWriters.h"

namespace velmaro::test {
namespace {

// Hands files to the window by two routes, a direct OpenGivenFile call and a synthetic drop, and
// checks that both end the same way. The first two tests are tables run once per route; before a
// case the picture, the matrix and the recorded errors are reset, so that a result left from the
// case before cannot pass. Direct calls need RunGuarded around them to turn an exception into a
// recorded error, while Drop() leaves the reporting to the window. The remaining tests cover
// stopping the solver, refused drags and the shortcuts.
class GivenFilesTest : public CommandsTest {
 protected:
  // Drags `path` over the window and drops it; whether the window took the drag.
  bool Drop(const std::string& path) {
    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPointF at(100, 100);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &drop);
    // The drop itself shows nothing; the file opens once it is over.
    EXPECT_TRUE(dialogs.appErrors.empty());
    // Runs the opening that the drop left for later, so callers find its results in place when
    // this returns.
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }
};

TEST_F(GivenFilesTest, MatrixByNameOrContentElseThePictureByItsContent) {
  const Bitmap mine = Varied(3, 2);
  SavePictureFile(PathOf("scan.bmp"), mine, PictureFileFormat::Bmp);
  SavePictureFile(PathOf("scan.BMP"), mine, PictureFileFormat::Bmp);
  SavePictureFile(PathOf("photo"), mine, PictureFileFormat::Jpeg);
  WriteText(PathOf("grid"), "10\n01\n");
  WriteText(PathOf("words.txt"), "not digits");
  WriteText(PathOf("digits.bmp"), "0110\r\n");
  WriteText(PathOf("empty"), "");
  WriteText(PathOf("bad.bmp"), "no picture");
  WriteOutputPicture(mine, OutputFormat::Png, [&] { return PendingFile(PathOf("p.png")); }).Commit();
  // The matrix column holds the text as the window keeps it: grid is written with bare line feeds
  // and comes back with CR LF after its rows.
  const struct {
    const char* name;
    const char* matrix;  // after opening; "01\r\n" is the one before
    bool picture;        // the working picture became `mine`
    const char* error;
  } cases[] = {
      {"grid", "10\r\n01\r\n", false, ""},
      {"words.txt", "not digits", false, ""},  // the name decides; decoding would refuse it
      {"digits.bmp", "0110\r\n", false, ""},   // the content decides over the extension
      {"scan.bmp", "01\r\n", true, ""},
      {"photo", "01\r\n", false, ""},    // JPEG: pixels differ from `mine`, the size does not
      {"scan.BMP", "01\r\n", true, ""},  // a bitmap by its bytes, whatever the name
      {"p.png", "01\r\n", true, ""},
      {"bad.bmp", "01\r\n", false, "JPEG error #53."},
      {"empty", "01\r\n", false, "JPEG error #42."},
  };
  for (const bool dropped : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dropped ? " dropped" : " given"));
      dialogs.appErrors.clear();
      // The picture before is 2 wide and mine is 3, so the width alone shows whether a file was
      // loaded, even for the JPEG, whose pixels cannot be compared.
      form->workingPicture->picture().Assign(Filled(2, 2, kWhite));
      form->matrixText.SetText("01\r\n");
      if (dropped)
        EXPECT_TRUE(Drop(PathOf(c.name)));
      else
        ui::RunGuarded([&] { form->OpenGivenFile(PathOf(c.name)); });
      EXPECT_EQ(Matrix(), c.matrix);
      if (*c.error)
        EXPECT_EQ(dialogs.appErrors, std::vector<QString>{c.error});
      else
        EXPECT_TRUE(dialogs.appErrors.empty());
      EXPECT_EQ(SamePixels(Working(), mine), c.picture);
      EXPECT_EQ(Working().Width(), std::string(c.name).starts_with("photo") || c.picture ? 3 : 2);
      EXPECT_TRUE(dialogs.fileDialogs.empty());
    }
  }
}

// A sample puzzle's .non text without its goal line: clues alone.
std::string CluesOnly(const std::string& name) {
  std::string text = Bytes(TestData("puzzles/" + name + ".non"));
  // Cuts from the goal line to the end of the text, so the goal has to be the last entry. A text
  // without one makes erase throw std::out_of_range, as find then returns npos.
  text.erase(text.find("goal "));
  return text;
}

TEST_F(GivenFilesTest, PuzzleFilesOpenInThePuzzleWindowWithTheirSolution) {
  const std::string cat = Bytes(TestData("puzzles/webpbn-00006-cat.txt"));
  const puzzle::Puzzle goal = puzzle::ReadPuzzleFile(TestData("puzzles/webpbn-00006-cat.non"));
  WriteText(PathOf("cat.xml"), puzzle::WritePuzzle(puzzle::PuzzleFormat::kXml, goal));
  WriteText(PathOf("cat.pbm"), puzzle::WritePuzzle(puzzle::PuzzleFormat::kPbm, goal));
  WriteText(PathOf("cat"), CluesOnly("webpbn-00006-cat"));
  WriteText(PathOf("cat-clues.txt"), CluesOnly("webpbn-00006-cat"));  // the content decides over the name
  WriteText(PathOf("search"), CluesOnly("tiny-tatham-4x4"));          // unique, but not by lines alone
  WriteText(PathOf("two"), CluesOnly("tiny-ambiguous-2x2"));
  // Every line's runs fit and the sums agree, yet column 2 wants the empty row filled.
  WriteText(PathOf("none.non"), "width 3\nheight 3\nrows\n1,1\n3\n0\ncolumns\n1\n3\n1\n");
  // More cells than the check takes, however plain the clues.
  std::string huge = "width 5000\nheight 4000\nrows\n";
  // Empty clues are trivial to solve; only the 5000 x 4000 = 20,000,000 cells can make the check
  // turn this file down.
  for (int i = 0; i < 4000; ++i) huge += "0\n";
  huge += "columns\n";
  for (int i = 0; i < 5000; ++i) huge += "0\n";
  WriteText(PathOf("huge.non"), huge);
  WriteText(PathOf("broken.non"), "width 2\nheight 2\nrows\n1\nx\ncolumns\n1\n1\n");
  const struct {
    const char* name;
    std::string window;   // the puzzle window's matrix; empty: no window
    bool matrix;          // the main window's matrix became the window's
    const char* message;  // the start of the warning shown before the window, or of the error
  } cases[] = {
      {"webpbn-00006-cat.non", cat, true, ""},
      {"cat.xml", cat, true, ""},
      {"cat.pbm", cat, true, ""},
      {"cat", cat, true, ""},
      {"cat-clues.txt", cat, true, ""},
      {"search", Bytes(TestData("puzzles/tiny-tatham-4x4.txt")), true, ""},
      {"two", "?", false, "В файле «two» только подсказки, и у них несколько решений."},
      {"none.non", "", false,
       "У подсказок из файла «none.non» нет решения: строки и столбцы противоречат друг другу. Ничего не "
       "изменилось."},
      {"huge.non", "", false,
       "Решение подсказок из файла «huge.non» не найдено: головоломка слишком велика для перебора. Ничего не "
       "изменилось."},
      {"broken.non", "", false, "Файл головоломки, строка 3: "},
  };
  for (const bool dropped : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dropped ? " dropped" : " given"));
      const std::string path = std::string(c.name).starts_with("webpbn")
                                   ? TestData(std::string("puzzles/") + c.name)
                                   : PathOf(c.name);
      dialogs.appErrors.clear();
      dialogs.messages.clear();
      dialogs.modalWindows.clear();
      form->SetStatusText("");
      form->workingPicture->picture().Assign(Filled(2, 2, kWhite));
      form->matrixText.SetText("01\r\n");
      std::string shown;
      puzzle::Clues clues;
      // Runs while the puzzle window is open and copies out what is checked later, since the
      // window may be gone when the call returns. The cast relies on these files opening no other
      // kind of modal window.
      dialogs.modalScripts.push_back([&](QDialog& window) {
        const ui::PuzzleModel& model = static_cast<ui::PuzzleWindow&>(window).Model();
        shown = model.MatrixText();
        clues = puzzle::CluesOf(model.Grid());
      });
      if (dropped)
        EXPECT_TRUE(Drop(path));
      else
        ui::RunGuarded([&] { form->OpenGivenFile(path); });
      // A case that opens no window leaves its script unused. The script refers to shown and clues
      // of this pass, so it must not survive into the next one, when those variables no longer
      // exist.
      dialogs.modalScripts.clear();
      EXPECT_EQ(dialogs.modalWindows.size(), c.window.empty() ? 0u : 1u);
      // Any solution is accepted by comparing clues: the grid on show must give back the clues in
      // the file.
      if (c.window == "?")  // one of the solutions, whichever the solver found first
        EXPECT_EQ(clues, puzzle::ReadPuzzleFile(path).clues);
      else
        EXPECT_EQ(shown, c.window);
      // An ambiguous puzzle opens its window but leaves the main matrix and the status alone; a
      // unique solution, or a goal given in the file, replaces them.
      EXPECT_EQ(Matrix(), c.matrix ? c.window : "01\r\n");
      EXPECT_EQ(form->StatusText(), c.matrix ? Utf8(texts::kMatrixReady) : QString());
      const std::vector<QString> warnings = dialogs.MessageTexts();
      const QString said = !dialogs.appErrors.empty() ? dialogs.appErrors.front()
                           : !warnings.empty()        ? warnings.front()
                                                      : QString();
      // The sum allows one report in all, so a warning followed by an error for the same file
      // fails too.
      EXPECT_EQ(dialogs.appErrors.size() + warnings.size(), *c.message ? 1u : 0u);
      if (*c.message) {
        EXPECT_TRUE(said.startsWith(Utf8(c.message))) << said.toStdString();
      }
      EXPECT_TRUE(SamePixels(Working(), Filled(2, 2, kWhite)));
    }
  }
}

TEST_F(GivenFilesTest, TheSolverRunsAsALongOperationThatStopEnds) {
  WriteText(PathOf("cat.non"), CluesOnly("webpbn-00006-cat"));
  form->matrixText.SetText("01\r\n");
  bool createRefused = false;
  // Queued before the file is opened, because the call below does not return until the solver has
  // ended; the timer fires when the solver pumps events. createRefused turns true only here, so it
  // also proves that the solver was running.
  QTimer::singleShot(0, form, [&] {
    createRefused = !form->createButton->isEnabled();
    form->stopButton->click();
  });
  ui::RunGuarded([&] { form->OpenGivenFile(PathOf("cat.non")); });
  EXPECT_TRUE(createRefused);
  EXPECT_TRUE(form->createButton->isEnabled());
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{Utf8(texts::kStopped)});
  EXPECT_TRUE(dialogs.appErrors.empty());
  EXPECT_TRUE(dialogs.modalWindows.empty());
  EXPECT_EQ(Matrix(), "01\r\n");
}

TEST_F(GivenFilesTest, ADropIsRefusedWhileAnOperationRunsAndWithoutAFile) {
  WriteText(PathOf("m.txt"), "1\r\n");
  form->workingPicture->picture().Assign(Varied(4, 6));
  // The first run, without a drop, gives the matrix to compare with; the second run builds it
  // again from the same picture.
  form->createButton->click();
  const std::string full = Matrix();
  // Starts as true so that a timer that does not fire fails the test.
  bool taken = true;
  QTimer::singleShot(0, form, [&] { taken = Drop(PathOf("m.txt")); });
  form->createButton->click();
  EXPECT_FALSE(taken);
  EXPECT_EQ(Matrix(), full);

  // No operation runs any more, so this drag is refused for its content alone: it has text that
  // looks like a file name but no URL.
  QMimeData text;
  text.setText("m.txt");
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(GivenFilesTest, StandardShortcutsReachTheirCommandsAndCaptionsShowAsSpecified) {
  const struct {
    QKeySequence keys;
    QFileDialog* dialog;
  } cases[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), form->openPictureDialog},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), form->openMatrixDialog},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), form->saveMatrixDialog},
  };
  ASSERT_TRUE(Activate());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.toString().toStdString());
    dialogs.fileDialogs.clear();
    QTest::keySequence(form, c.keys);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0], c.dialog);
  }
  form->workingPicture->picture().Assign(Varied(2, 2));
  dialogs.fileDialogs.clear();
  QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(dialogs.fileDialogs, std::vector<QFileDialog*>{form->savePictureDialog});
  QTest::keyClick(form, Qt::Key_F1);
  EXPECT_EQ(dialogs.aboutOwners, std::vector<QWidget*>{form});
  // Compared rather than pressed, because triggering exitAction closes the window.
  EXPECT_EQ(form->exitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

  // Every mnemonic sits on a letter of the caption, and no two items of one menu share one.
  const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    // A fresh set for this list of actions: the same letter may serve in the menu bar and in a
    // submenu, but not twice in one of them.
    std::set<QChar> taken;
    for (const QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QString text = action->text();
      const qsizetype mark = text.indexOf('&');
      // A failure leaves only this call of walk. It also keeps a caption without a mark from going
      // on with -1 + 1 = 0, which would take its first letter as the mnemonic.
      ASSERT_GE(mark, 0) << text.toStdString();
      EXPECT_EQ(text.count('&'), 1) << text.toStdString();
      // Lower case makes the capital and the small form of one letter clash, as Qt matches
      // mnemonics without regard to case.
      EXPECT_TRUE(taken.insert(text.at(mark + 1).toLower()).second) << text.toStdString();
      if (action->menu()) walk(action->menu()->actions());
    }
  };
  walk(form->menuBar()->actions());
}

}  // namespace
}  // namespace velmaro::test
