// When the progress bar may be drawn, and how.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cli/Progress.h"

namespace velmaro::cli {
namespace {

TEST(ProgressBar, FollowsTheTerminalAndTheUsersEnvironment) {
  const struct {
    bool wanted, terminal;
    const char* term;
    const char* noColor;
    BarStyle style;
  } cases[] = {
      {true, true, "xterm-256color", nullptr, BarStyle::kEscapes},
      {true, true, nullptr, nullptr, BarStyle::kEscapes},
      {true, true, "xterm", "", BarStyle::kEscapes},  // an empty NO_COLOR is no request
      {true, true, "xterm", "1", BarStyle::kPlain},
      {true, true, "dumb", nullptr, BarStyle::kNone},
      {true, false, "xterm", nullptr, BarStyle::kNone},  // standard error is a file or a pipe
      {false, true, "xterm", nullptr, BarStyle::kNone},  // -q
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseBarStyle(c.wanted, c.terminal, c.term, c.noColor), c.style)
        << c.wanted << c.terminal << (c.term ? c.term : "(unset)") << (c.noColor ? c.noColor : "(unset)");
}

// The shared count takes rows a block at a time, yet ends exact: inputs that end inside a block, and one
// input's rows made by several threads at once.
TEST(ProgressBar, CountsEveryRowOnceWhateverTheBlocks) {
  Progress progress(4, false);
  const std::int64_t block = RowTally::kBlock;
  {
    RowTally tally(progress);
    for (std::int64_t r = 0; r < block - 1; ++r) tally.RowDone();
    EXPECT_EQ(progress.RowsCounted(), 0);  // not a whole block yet
    tally.RowDone();
    EXPECT_EQ(progress.RowsCounted(), block);
    tally.RowDone();
  }
  EXPECT_EQ(progress.RowsCounted(), block + 1);
  { RowTally empty(progress); }
  {
    RowTally tally(progress);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int r = 0; r < 1001; ++r) tally.RowDone();
      });
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(progress.RowsCounted(), block + 1 + 8 * 1001);
}

}  // namespace
}  // namespace velmaro::cli
