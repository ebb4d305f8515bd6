// Every fault has its text in both languages, with the same values in it, and values reach the text
// as they stand, nested messages in the holder's language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Messages.h"

namespace velmaro {
namespace {

// The values a text uses, by number; a Russian word form counts as its value.
std::multiset<int> Placeholders(std::string_view text) {
  std::multiset<int> found;
  for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
    if (i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        (text[i + 2] == '}' || text[i + 2] == '|'))
      found.insert(text[i + 1] - '0');
  }
  return found;
}

TEST(Messages, EveryIdHasBothTextsWithTheSameValues) {
  for (int i = 0; i < static_cast<int>(MessageId::kCount); ++i) {
    const auto id = static_cast<MessageId>(i);
    const std::string_view english = MessageTemplate(id, Language::kEnglish);
    const std::string_view russian = MessageTemplate(id, Language::kRussian);
    SCOPED_TRACE(std::string(english));
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(russian.empty());
    EXPECT_EQ(Placeholders(english), Placeholders(russian)) << russian;
    // Word forms belong to Russian; English texts keep their words fixed.
    for (char n = '1'; n <= '9'; ++n)
      EXPECT_EQ(english.find(std::string("{") + n + "|"), std::string_view::npos);
    EXPECT_NE(russian.find_first_of("\xD0\xD1"), std::string_view::npos) << "not Russian: " << russian;
  }
}

TEST(Messages, ValuesWordFormsAndNestedMessages) {
  const Message inner(MessageId::kClueOfRow, {3});
  const Message outer(MessageId::kPuzzleFileAtLine, {1, Message(MessageId::kSgtClueEndsInDot, {inner})});
  EXPECT_EQ(outer.In(Language::kEnglish), "Puzzle file, line 1: the clue of row 3 ends in \".\"");
  EXPECT_EQ(outer.In(Language::kRussian), "Файл головоломки, строка 1: подсказка строки 3 кончается на «.»");
  struct Case {
    long long number;
    const char* form;
  };
  for (const Case& c : {Case{0, "клеток"}, Case{1, "клетка"}, Case{2, "клетки"}, Case{4, "клетки"},
                        Case{5, "клеток"}, Case{11, "клеток"}, Case{12, "клеток"}, Case{14, "клеток"},
                        Case{21, "клетка"}, Case{22, "клетки"}, Case{111, "клеток"}, Case{1001, "клетка"}}) {
    const Message m(MessageId::kNonGoalSize, {c.number, 9});
    EXPECT_EQ(m.In(Language::kRussian),
              "в решении (goal) " + std::to_string(c.number) + " " + c.form + ", а в головоломке — 9");
    EXPECT_EQ(m.In(Language::kEnglish), "the goal has " + std::to_string(c.number) + " cells, the puzzle 9");
  }
  // Braces from a file are a value, not a placeholder.
  EXPECT_EQ(Message(MessageId::kNotARunLength, {"{2}"}).In(Language::kRussian), "«{2}» — не длина блока");
}

TEST(Messages, ErrorsCarryEnglishAndAreWordedWhereShown) {
  try {
    Throw(MessageId::kMatrixTooLarge, {70000, 2});
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), "The matrix is too large for a puzzle: 70000 x 2 cells");
    EXPECT_EQ(CurrentErrorTextIn(Language::kRussian), "Матрица слишком велика для головоломки: 70000 x 2");
  }
  try {
    throw Error("Stream read error");
  } catch (...) {
    EXPECT_EQ(CurrentErrorTextIn(Language::kRussian), "Stream read error");
  }
}

}  // namespace
}  // namespace velmaro
