// When the progress bar may be drawn, and how.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmaro::cli
