// Files handed to the window without its dialogs (command line, drop), and the keyboard's ways in.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <set>

#include "files/PictureFiles.h"
#include "tests/ui/CommandsFixture.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::test {
namespace {

class GivenFilesTest : public CommandsTest {
 protected:
  // Drags `path` over the window and drops it; whether the window took the drag.
  bool Drop(const std::string& path) {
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
  SavePictureFile(PathOf("p.png"), mine, PictureFileFormat::Png);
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
      {"photo", "01\r\n", false, ""},  // JPEG: pixels differ from `mine`, the size does not
      {"scan.BMP", "01\r\n", true, ""},  // a bitmap by its bytes, whatever the name
      {"p.png", "01\r\n", true, ""},
      {"bad.bmp", "01\r\n", false, "JPEG error #53."},
      {"empty", "01\r\n", false, "JPEG error #42."},
  };
  for (const bool dropped : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dropped ? " dropped" : " given"));
      dialogs.appErrors.clear();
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

TEST_F(GivenFilesTest, ADropIsRefusedWhileAnOperationRunsAndWithoutAFile) {
  WriteText(PathOf("m.txt"), "1\r\n");
  form->workingPicture->picture().Assign(Varied(4, 6));
  form->createButton->click();
  const std::string full = Matrix();
  bool taken = true;
  QTimer::singleShot(0, form, [&] { taken = Drop(PathOf("m.txt")); });
  form->createButton->click();
  EXPECT_FALSE(taken);
  EXPECT_EQ(Matrix(), full);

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
  EXPECT_EQ(form->exitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

  // Every mnemonic sits on a letter of the caption, and no two items of one menu share one.
  const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    std::set<QChar> taken;
    for (const QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QString text = action->text();
      const qsizetype mark = text.indexOf('&');
      ASSERT_GE(mark, 0) << text.toStdString();
      EXPECT_EQ(text.count('&'), 1) << text.toStdString();
      EXPECT_TRUE(taken.insert(text.at(mark + 1).toLower()).second) << text.toStdString();
      if (action->menu()) walk(action->menu()->actions());
    }
  };
  walk(form->menuBar()->actions());
}

}  // namespace
}  // namespace velmaro::test
