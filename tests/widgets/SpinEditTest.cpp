// The numeric spin field on its own, driven by real key and mouse events.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <limits>

#include "tests/support/WidgetInput.h"
#include "widgets/SpinEdit.h"

namespace velmaro::test {
namespace {

using ui::SpinEdit;

// Puts a field reading 640, with the range 1 to 16000, beside a button that can take the focus
// from it. Both are children of window_, which deletes them, so the raw pointers must not be
// deleted here.
class SpinEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setFixedSize(200, 100);
    spin_ = new SpinEdit(1, 16000, &window_);
    spin_->setGeometry(10, 10, 57, 22);
    next_ = new QPushButton("next", &window_);
    next_->setGeometry(10, 50, 60, 25);
    spin_->SetValue(640);
    window_.show();
    MakeActive(window_);
    // A keyboard reason selects the whole text, which lets a test's first Type or Paste replace
    // "640" without Ctrl+A.
    spin_->setFocus(Qt::TabFocusReason);
    // Key presses in the tests name no widget, so nothing after this makes sense unless the field
    // has the focus.
    ASSERT_EQ(Focused(), spin_);
  }
  QString Selected() const { return spin_->findChild<QLineEdit*>()->selectedText(); }

  QWidget window_;
  SpinEdit* spin_ = nullptr;
  QPushButton* next_ = nullptr;
};

// Value() reports an integer outside 1 to 16000 as it is, and one too big for int as the nearest
// int limit. Text that reads as no integer gives 1; spaces are accepted around the number but not
// inside it.
TEST_F(SpinEditTest, ValueIsWhatThePastedTextReadsNeverBroughtIntoRange) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"320", 320},
      {"+7", 7},
      {"-5", -5},
      {"0", 0},
      {"20000", 20000},
      {" 42 ", 42},
      {"2147483648", std::numeric_limits<int>::max()},
      {"-99999999999", std::numeric_limits<int>::min()},
      {"-", 1},
      {"+", 1},
      {"abc", 1},
      {"3,5", 1},
      {"1 2", 1},
      {"0x10", 1},
  };
  for (const auto& c : cases) {
    // Selects the previous case's text, so that the paste replaces it and is not inserted into it.
    Press(Qt::Key_A, Qt::ControlModifier);
    Paste(c.text);
    EXPECT_EQ(spin_->Text(), c.text);
    EXPECT_EQ(spin_->Value(), c.value) << c.text;
  }
}

TEST_F(SpinEditTest, TypingRefusesOtherCharactersWithABeep) {
  QSignalSpy refused(spin_, &SpinEdit::Refused);
  // The letters and the space are refused one by one: "a", " " and "x" make the three signals
  // expected below, while the digits around them still go in.
  Type("1a2 3x");  // replaces the selected "640"
  EXPECT_EQ(spin_->Text(), "123");
  EXPECT_EQ(refused.count(), 3);

  // The decimal separator is the user's.
  const struct {
    QLocale::Language language;
    const char* typed;
    const char* shown;
  } locales[] = {{QLocale::Russian, "1,.2", "1,2"}, {QLocale::English, "1,.2", "1.2"}};
  // The same keys give different texts: Russian keeps the comma and drops the point, English the
  // reverse.
  for (const auto& l : locales) {
    spin_->setLocale(QLocale(l.language));
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(l.typed);
    EXPECT_EQ(spin_->Text(), l.shown);
    EXPECT_EQ(spin_->Value(), 1);  // no integer
  }
  Press(Qt::Key_A, Qt::ControlModifier);
  // Signs are accepted even where they make no number: both go in, and Backspace takes away only
  // the "-".
  Type("+-");
  Press(Qt::Key_Backspace);
  EXPECT_EQ(spin_->Text(), "+");
}

TEST_F(SpinEditTest, ChangeRunsOnEveryChangeOfTheTextOnlyShownOrNot) {
  QSignalSpy changes(spin_, &SpinEdit::Change);
  // The first key replaces the selected "640" in a single change, with no extra signal for an
  // emptied text.
  Type("25");
  EXPECT_EQ(changes.count(), 2);  // "2", then "25"
  spin_->SetValue(25);            // the text already reads so
  EXPECT_EQ(changes.count(), 2);
  const struct {
    std::int64_t set;
    // 2^40 needs the 64-bit parameter: cut to 32 bits it would be 0 and show "1" instead of
    // "16000".
    const char* shown;
  } clamps[] = {{0, "1"}, {-5, "1"}, {20000, "16000"}, {std::int64_t{1} << 40, "16000"}, {77, "77"}};
  for (const auto& c : clamps) {
    spin_->SetValue(c.set);
    EXPECT_EQ(spin_->Text(), c.shown);
  }
  // Two changes from typing, then "1", "16000" and "77".
  EXPECT_EQ(changes.count(), 5);  // "1" and "16000" twice are one change each

  SpinEdit hidden(1, 9000);
  QSignalSpy hiddenChanges(&hidden, &SpinEdit::Change);
  hidden.SetValue(0);
  EXPECT_EQ(hidden.Text(), "1");
  EXPECT_EQ(hiddenChanges.count(), 1);
}

TEST_F(SpinEditTest, ArrowKeysAndButtonsStepByOneWithinTheRange) {
  // The step is taken first and the result brought into range after: "20000" down is 19999, hence
  // 16000, not 15999, and "-5" up is -4, hence 1, not 2. "abc" reads as 1 and so steps to 2. The
  // page keys leave the text alone.
  const struct {
    const char* start;
    Qt::Key key;
    const char* after;
  } steps[] = {
      {"640", Qt::Key_Up, "641"}, {"640", Qt::Key_Down, "639"},     {"16000", Qt::Key_Up, "16000"},
      {"1", Qt::Key_Down, "1"},   {"20000", Qt::Key_Down, "16000"}, {"-5", Qt::Key_Up, "1"},
      {"abc", Qt::Key_Up, "2"},   {"640", Qt::Key_PageUp, "640"},   {"640", Qt::Key_PageDown, "640"},
  };
  for (const auto& s : steps) {
    Press(Qt::Key_A, Qt::ControlModifier);
    Paste(s.start);
    Press(s.key);
    EXPECT_EQ(spin_->Text(), s.after) << s.start << " " << s.key;
  }
  Press(Qt::Key_A, Qt::ControlModifier);
  Paste("640");
  // Five pixels inside the right edge lie the buttons; a click near the top steps up, one near the
  // bottom steps down. One up and two down take 640 to 641 and then 639.
  const int right = spin_->width() - 5;
  QTest::mouseClick(spin_, Qt::LeftButton, {}, QPoint(right, 4));
  EXPECT_EQ(spin_->Text(), "641");
  QTest::mouseClick(spin_, Qt::LeftButton, {}, QPoint(right, spin_->height() - 4));
  QTest::mouseClick(spin_, Qt::LeftButton, {}, QPoint(right, spin_->height() - 4));
  EXPECT_EQ(spin_->Text(), "639");
}

TEST_F(SpinEditTest, LeavingBringsTheValueToItsBoundBeforeTheNextControlIsEntered) {
  // What the text reads when the next control is entered.
  QString seenOnEntry;
  // Records the field's text at the moment the button gets FocusIn, which a check after the focus
  // change could not tell from a later correction. Returning false lets the event go on to the
  // button.
  struct Watch : QObject {
    SpinEdit* spin;
    QString* seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::FocusIn) *seen = spin->Text();
      return false;
    }
  } watch;
  watch.spin = spin_;
  watch.seen = &seenOnEntry;
  next_->installEventFilter(&watch);

  // Only a value out of range or an unreadable text is rewritten; "+5" is within range and keeps
  // its sign as typed.
  const struct {
    const char* typed;
    const char* left;
  } cases[] = {{"20000", "16000"}, {"0", "1"}, {"-5", "1"},  {"abc", "1"},
               {"-", "1"},         {"", "1"},  {"+5", "+5"}, {"640", "640"}};
  for (bool byMouse : {false, true}) {
    for (const auto& c : cases) {
      // Coming back by keyboard reason selects what the last case left, so the paste replaces it.
      spin_->setFocus(Qt::TabFocusReason);
      Paste(c.typed);
      if (byMouse)
        QTest::mouseClick(next_, Qt::LeftButton);
      else
        Press(Qt::Key_Tab);
      ASSERT_EQ(Focused(), next_);
      EXPECT_EQ(spin_->Text(), c.left) << c.typed;
      EXPECT_EQ(seenOnEntry, c.left) << c.typed;
    }
  }
}

TEST_F(SpinEditTest, EnteringRunsEnterAndTheKeyboardSelectsTheWholeText) {
  // The spy is made after SetUp has already focused the field, so that first entry is not counted.
  QSignalSpy entered(spin_, &SpinEdit::Enter);
  next_->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Backtab);  // keyboard: whole text selected, typing replaces it
  EXPECT_EQ(Focused(), spin_);
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(Selected(), "640");
  Type("12");
  EXPECT_EQ(spin_->Text(), "12");

  next_->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(spin_, Qt::LeftButton, {}, QPoint(20, 11));  // mouse: the caret goes where clicked
  EXPECT_EQ(Focused(), spin_);
  EXPECT_EQ(entered.count(), 2);
  // An empty selection shows that the click did not select the text as the keyboard entry did.
  EXPECT_EQ(Selected(), "");
}

}  // namespace
}  // namespace velmaro::test
