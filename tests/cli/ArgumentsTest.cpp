// The command line's parsing, called in-process: where options may stand, what wins, and the refusals.
#include <gtest/gtest.h>

#include "cli/Arguments.h"

namespace velmaro::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ArgumentsTest, OptionsBeforeTheCommandAndAfterItCount) {
  const ParsedArguments parsed = ParseArguments({"-j", "3", "matrix", "-t", "200", "a.bmp", "-q"}, 8);
  EXPECT_EQ(parsed.action, Action::kRun);
  const Options& o = parsed.options;
  EXPECT_EQ(o.subcommand, Subcommand::kMatrix);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.threshold, 200);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.inputs, Args{"a.bmp"});
  // Not given, -j is what the caller says; "--" makes the words after it inputs.
  const ParsedArguments marked = ParseArguments({"decode", "--", "-q", "b.txt"}, 8);
  EXPECT_EQ(marked.options.jobs, 8u);
  EXPECT_FALSE(marked.options.quiet);
  EXPECT_EQ(marked.options.inputs, (Args{"-q", "b.txt"}));
}

TEST(ArgumentsTest, HelpIsAnsweredEvenOnAWrongLine) {
  EXPECT_EQ(ParseArguments({"help", "decode"}, 1).helpText, HelpText(Subcommand::kDecode));
  EXPECT_EQ(ParseArguments({"resize", "--bogus", "-h"}, 1).helpText, HelpText(Subcommand::kResize));
  EXPECT_EQ(ParseArguments({"--help"}, 1).helpText, HelpText());
  EXPECT_EQ(ParseArguments({"--version", "matrix"}, 1).action, Action::kVersion);
}

TEST(ArgumentsTest, RefusalsSayWhatIsWrong) {
  const struct {
    Args args;
    std::string text;
  } cases[] = {
      {{}, "no command given"},
      {{"matrix"}, "matrix: no input given"},
      {{"matrix", "-", "-"}, "- (standard input) can be read only once"},
      {{"resize", "a.bmp"}, "resize needs --width or --height"},
      {{"check", "a.txt", "--max", "3"}, "--max goes with --fixes"},
      {{"suggest", "a.bmp", "--from", "9", "--to", "3"}, "--from 9 is above --to 3"},
      {{"sheet", "a.txt"}, "sheet needs -o OUT.pdf, OUT.svg or OUT.png"},
      {{"sheet", "a.txt", "-o", "a.doc"},
       "sheet: 'a.doc' ends in none of .pdf, .svg and .png; --format says which"},
      {{"decode", "-t", "5", "a.txt"}, "decode takes no -t option"},
  };
  for (const auto& c : cases) {
    try {
      ParseArguments(c.args, 1);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.text) << testing::PrintToString(c.args);
    }
  }
}

}  // namespace
}  // namespace velmaro::cli
