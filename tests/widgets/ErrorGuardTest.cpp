// The one guard: what the application error box shows, and that nothing escapes into Qt's loop.
#include <gtest/gtest.h>

#include <QPushButton>
#include <new>
#include <stdexcept>

#include "core/Bitmap.h"
#include "core/Errors.h"
#include "tests/support/FakeDialogs.h"
#include "widgets/ErrorGuard.h"

namespace velmaro::test {
namespace {

// The last character is compared with ".", code 46: "/" (47) and the digits come after it and get
// a stop, while "!" (33), ")" (41), "," (44) and "." itself do not. The Cyrillic row needs a
// comparison of characters or unsigned bytes, since its last UTF-8 byte would be negative as a
// signed char. An empty text has no last character and stays empty.
TEST(ErrorGuardTest, ShowsTheErrorWithAFullStopWhenItsLastCharacterSortsAfterOne) {
  struct Case {
    std::function<void()> thrower;
    const char* shown;
  };
  const Case cases[] = {
      {[] { throw Error("Bitmap image is not valid"); }, "Bitmap image is not valid."},
      {[] { throw Error("JPEG error #53"); }, "JPEG error #53."},  // digits sort after "."
      {[] { throw Error("ends in a stop."); }, "ends in a stop."},
      {[] { throw Error("Прервано!"); }, "Прервано!"},  // "!" sorts before "."
      {[] { throw Error("(at most 3)"); }, "(at most 3)"},
      {[] { throw Error("ends in a comma,"); }, "ends in a comma,"},
      {[] { throw Error("ends in a slash/"); }, "ends in a slash/."},
      {[] { throw Error("кириллица"); }, "кириллица."},
      {[] { throw Error(""); }, ""},
      {[] { throw std::bad_alloc(); }, "Out of memory."},
      {[] { throw std::runtime_error("Stream read error"); }, "Stream read error."},
      {[] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    // A new fake for each case starts with empty lists, so the comparison below also proves that
    // the box came up exactly once.
    FakeDialogs dialogs;
    ui::RunGuarded(c.thrower);
    EXPECT_EQ(dialogs.appErrors, std::vector<QString>{QString::fromUtf8(c.shown)});
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

TEST(ErrorGuardTest, APictureThatCannotBeAllocatedReachesTheBox) {
  FakeDialogs dialogs;
  // 32768 x 16384 is 2^29 pixels, over 536 million. The constructor itself throws, inside the
  // guard, and its message is shown.
  ui::RunGuarded([] { Bitmap huge(1 << 15, 1 << 14); });
  // A fatal check, because the next line reads element 0.
  ASSERT_EQ(dialogs.appErrors.size(), 1u);
  EXPECT_TRUE(dialogs.appErrors[0].startsWith("Picture too large")) << dialogs.appErrors[0].toStdString();
}

TEST(ErrorGuardTest, BoundHandlersRunInsideTheGuard) {
  FakeDialogs dialogs;
  QPushButton button;
  // The handler is an ordinary member function passed by pointer, so this local struct needs no
  // Q_OBJECT.
  struct Target : QObject {
    int runs = 0;
    void Handler() {
      ++runs;
      throw Error("Stream write error");
    }
  } target;
  ui::Bind(&button, &QPushButton::clicked, &target, &Target::Handler);
  // click() emits the signal directly, so the handler has run and thrown by the time it returns.
  // The second click shows that the connection survives the first error.
  button.click();
  button.click();
  EXPECT_EQ(target.runs, 2) << "the program goes on after the error";
  EXPECT_EQ(dialogs.appErrors, (std::vector<QString>{"Stream write error.", "Stream write error."}));
}

TEST(ErrorGuardTest, TheErrorBoxIsCaptionedWithTheApplicationsName) {
  EXPECT_EQ(ui::AppErrorCaption(), QCoreApplication::applicationName());
  // Two empty names would pass the comparison above, so the caption must also have some text.
  EXPECT_FALSE(ui::AppErrorCaption().isEmpty());
}

}  // namespace
}  // namespace velmaro::test
