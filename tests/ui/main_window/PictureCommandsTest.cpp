// Opening and saving pictures through the main window's dialogs.
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "files/PictureFiles.h"
#include "tests/ui/CommandsFixture.h"

namespace velmaro::test {
namespace {

// Drives the form's open and save actions with scripted dialog answers, then checks the two
// picture slots, the reported errors and the files on disk. An answer has to be queued before the
// action is triggered, because the dialog runs inside the trigger. Results come back through the
// fixture's dialogs object, which records errors, messages and the dialogs shown, so loops clear
// those records between cases when they expect an exact list. One test swaps that object for a
// dialog that acts while it is open, and puts the shared one back before it ends.
class PictureCommandsTest : public CommandsTest {
 protected:
  // Takes a whole path, so a test can open files outside its own folder, such as the shared test
  // data. The filter is a position in the dialog's filter list; in the save tests 0 gives a bitmap
  // and 1 a JPEG.
  void ChoosePath(const std::string& path, int filter = 0) {
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(path), filter});
  }
  // Hidden files are listed too, so a leftover with a dot name would show up. QDir sorts by name,
  // which lets a test compare the result with a list written in order; subfolders are not listed.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
      names.push_back(name.toStdString());
    return names;
  }
};

TEST_F(PictureCommandsTest, OpeningFollowsTheExtensionRuleAndChangesNothingOnFailure) {
  const Bitmap mine = Varied(3, 2);
  // The third argument decides the bytes written, not the name. The same bitmap therefore lies
  // under scan.bmp and scan.BMP, and only the spelling of the extension can make the two open
  // differently.
  SavePictureFile(PathOf("scan.bmp"), mine, PictureFileFormat::Bmp);
  SavePictureFile(PathOf("scan.BMP"), mine, PictureFileFormat::Bmp);
  SavePictureFile(PathOf("photo.JPG"), mine, PictureFileFormat::Jpeg);
  WriteText(PathOf("empty.jpg"), "");
  // For a case with an error the size and format are not read. The bitmap named scan.BMP ends in a
  // JPEG error while photo.JPG opens, so only the lower-case bmp extension leads to the bitmap
  // reader here. The pal8 case also shows that an 8-bit picture keeps its format.
  const struct {
    std::string path;
    std::string error;  // empty: opens
    int width, height;
    PixelFormat format;
  } cases[] = {
      {PathOf("scan.bmp"), "", 3, 2, PixelFormat::pf24bit},
      {PathOf("scan.BMP"), "JPEG error #53.", 0, 0, {}},
      {PathOf("photo.JPG"), "", 3, 2, PixelFormat::pf24bit},
      {PathOf("empty.jpg"), "JPEG error #42.", 0, 0, {}},
      {PathOf("missing.bmp"), WithFinalStop(CannotOpenFileText(PathOf("missing.bmp"), ENOENT)), 0, 0, {}},
      {TestData("bmp/good/pal8.bmp"), "", 127, 64, PixelFormat::pf8bit},
      {TestData("jpeg/testorig.jpg"), "", 227, 149, PixelFormat::pf24bit},
  };
  // The two slots start with different sizes and colours, so a failed opening that touched or
  // mixed them would be noticed.
  const Bitmap before = Filled(2, 2, MakeColor(9, 9, 9));
  const Bitmap copyBefore = Filled(1, 1, MakeColor(7, 7, 7));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs.appErrors.clear();
    // A successful case leaves its picture in both slots, so each round has to put the known
    // pictures back first.
    form->workingPicture->picture().Assign(before);
    form->copyPicture->picture().Assign(copyBefore);
    // The matrix text and the status are given values that opening must keep, whether it succeeds
    // or fails; both are checked after the branches below.
    form->matrixText.SetText("01\r\n");
    form->SetStatusText("kept");
    ChoosePath(c.path);
    form->openPictureAction->trigger();
    EXPECT_EQ(dialogs.fileDialogs.back(), form->openPictureDialog);
    if (c.error.empty()) {
      EXPECT_TRUE(dialogs.appErrors.empty());
      EXPECT_EQ(Working().Width(), c.width);
      EXPECT_EQ(Working().Height(), c.height);
      EXPECT_EQ(Working().Format(), c.format);
      EXPECT_TRUE(SamePixels(Copy(), Working())) << "the copy takes the opened picture";
    } else {
      // Comparing the whole list demands exactly one error with exactly this text.
      EXPECT_EQ(dialogs.appErrors, std::vector<QString>{QString::fromStdString(c.error)});
      EXPECT_TRUE(SamePixels(Working(), before));
      EXPECT_TRUE(SamePixels(Copy(), copyBefore));
    }
    EXPECT_EQ(Matrix(), "01\r\n");
    EXPECT_EQ(form->StatusText(), "kept");
  }
  // The last case left another picture in the slot. Opening the bitmap again checks its pixels,
  // not just its size, and gives the cancelled dialog below something to lose.
  ChoosePath(PathOf("scan.bmp"));
  form->openPictureAction->trigger();
  EXPECT_TRUE(SamePixels(Working(), mine));

  form->openPictureAction->trigger();  // cancelled
  EXPECT_TRUE(SamePixels(Working(), mine));
}

TEST_F(PictureCommandsTest, SavingWritesTheFormatOfTheFilterWhateverTheName) {
  const Bitmap picture = Varied(5, 4);
  form->workingPicture->picture().Assign(picture);
  // The filter alone picks the format, and an extension that was typed stays: a.jpg under filter 0
  // holds a bitmap. A name without one gets the filter's, so c under filter 1 becomes c.jpg. The
  // order matters, as the last case overwrites the file of the first.
  const struct {
    std::string typed, written;
    int filter;
    bool jpeg;
  } cases[] = {
      {"a.jpg", "a.jpg", 0, false}, {"b.bmp", "b.bmp", 1, true}, {"c", "c.jpg", 1, true},
      {"d", "d.bmp", 0, false},     {"a.jpg", "a.jpg", 1, true},  // replaces the bitmap without a question
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " under filter " + std::to_string(c.filter));
    // Read before the action runs, because the answer may select another filter. The default
    // suffix is expected to match the filter the dialog opened with, while the written file
    // follows the filter in the answer.
    const QString suffixInForce =
        form->savePictureDialog->selectedNameFilter().contains("Jpg") ? "jpg" : "bmp";
    Choose(c.typed, c.filter);
    form->savePictureAction->trigger();
    EXPECT_EQ(form->savePictureDialog->defaultSuffix(), suffixInForce)
        << "the filter in force gives the extension";
    // The message calls front() only when the assertion fails, so the list is never empty there.
    ASSERT_TRUE(dialogs.appErrors.empty()) << dialogs.appErrors.front().toStdString();
    const std::string bytes = Bytes(PathOf(c.written));
    // The first two bytes tell the formats apart: FF D8 starts a JPEG and BM a bitmap.
    EXPECT_EQ(bytes.substr(0, 2), c.jpeg ? std::string("\xFF\xD8") : std::string("BM"));
    // JPEG loses detail, so only bitmaps can be compared pixel by pixel.
    if (!c.jpeg) {
      EXPECT_TRUE(SamePixels(OpenPictureByContent(PathOf(c.written)), picture));
    }
  }
  // Five saves leave four files, since a.jpg was written twice.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.jpg", "b.bmp", "c.jpg", "d.bmp"}))
      << "nothing else is left";
  EXPECT_TRUE(SamePixels(Working(), picture));
}

// A dialog in which the user picks the second filter before typing a name.
class SwitchingFilter final : public ui::DialogSeam {
 public:
  QString suffixAfterSwitch;
  void Message(ui::MessageKind, const QString&) override {}
  void AppError(const QString&) override {}
  // Selecting a filter from code does not announce a user's choice, so the signal is emitted by
  // hand. The suffix is read while the dialog is still running, and the empty result then cancels
  // the save. The dialog needs at least two filters.
  std::optional<ui::FileChoice> RunFileDialog(QFileDialog& dialog) override {
    dialog.selectNameFilter(dialog.nameFilters().at(1));
    emit dialog.filterSelected(dialog.nameFilters().at(1));
    suffixAfterSwitch = dialog.defaultSuffix();
    return std::nullopt;
  }
  int ExecModal(QDialog&) override { return 0; }
  void About(QWidget*) override {}
};

TEST_F(PictureCommandsTest, TheDefaultExtensionFollowsAFilterChosenInTheDialog) {
  // An empty picture would be refused before the dialog opens, and the switch would never happen.
  form->workingPicture->picture().Assign(Varied(2, 2));
  SwitchingFilter user;
  ui::SetDialogs(&user);
  form->savePictureAction->trigger();
  // The seam points at a local object, so the shared dialogs must be back in place before it goes
  // out of scope.
  ui::SetDialogs(&dialogs);
  EXPECT_EQ(user.suffixAfterSwitch, "jpg");
}

TEST_F(PictureCommandsTest, SavingAnEmptyPictureIsRefusedBeforeTheDialog) {
  // A cleared slot and a bitmap of 0 by 3 are both empty, and must be refused alike.
  for (bool zeroByThree : {false, true}) {
    SCOPED_TRACE(zeroByThree);
    dialogs.messages.clear();
    if (zeroByThree)
      form->workingPicture->picture().Assign(Bitmap(0, 3));
    else
      form->workingPicture->picture().Clear();
    // The answer is there to be left unused: if the dialog did open, a file could be written and
    // the checks below would see it.
    Choose("empty.bmp");
    form->savePictureAction->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].text, Utf8(texts::kNoPicture));
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_TRUE(Files().empty());
    // Drops the unused answer so that it does not wait in the queue for the next round.
    dialogs.fileAnswers.clear();
  }
}

TEST_F(PictureCommandsTest, ASaveThatCannotCreateItsFileShowsWhy) {
  WriteBytes(PathOf("locked.bmp"), {'o', 'l', 'd'});
  // Mode 0444 still lets the test read the file back at the end. The EACCES case relies on an
  // ordinary user, as root may write despite the mode.
  ASSERT_EQ(::chmod(PathOf("locked.bmp").c_str(), 0444), 0);
  struct Case {
    const char* name;
    int error;
  };
  for (const Case c : {Case{"no/folder.bmp", ENOENT}, Case{"locked.bmp", EACCES}}) {
    dialogs.appErrors.clear();
    form->workingPicture->picture().Assign(Varied(2, 2));
    Choose(c.name);
    form->savePictureAction->trigger();
    EXPECT_EQ(dialogs.appErrors, std::vector<QString>{QString::fromStdString(
                                     WithFinalStop(CannotCreateFileText(PathOf(c.name), c.error)))});
  }
  // The refused save must not have truncated or replaced the old content.
  EXPECT_EQ(ReadBytes(PathOf("locked.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace velmaro::test
