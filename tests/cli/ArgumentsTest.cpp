// The command line's parsing, called in-process: where options may stand, what wins, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/Arguments.h"

namespace velmaro::cli {
namespace {

using Args = std::vector<std::string>;

// Options stand on both sides of the command here, two of them with their value in the next word,
// so "3" and "200" must not be taken for the command or an input.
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
  // The same "-q" that set quiet above is a file name here, because it follows "--".
  EXPECT_FALSE(marked.options.quiet);
  EXPECT_EQ(marked.options.inputs, (Args{"-q", "b.txt"}));
}

// Asking for help or the version wins over the rest of the line: "--bogus" before "-h" raises no
// UsageError, and "--version" is answered although a command follows without its input.
TEST(ArgumentsTest, HelpIsAnsweredEvenOnAWrongLine) {
  EXPECT_EQ(ParseArguments({"help", "decode"}, 1).helpText, HelpText(Subcommand::kDecode));
  EXPECT_EQ(ParseArguments({"resize", "--bogus", "-h"}, 1).helpText, HelpText(Subcommand::kResize));
  EXPECT_EQ(ParseArguments({"--help"}, 1).helpText, HelpText());
  EXPECT_EQ(ParseArguments({"--version", "matrix"}, 1).action, Action::kVersion);
}

// The program's help starts with examples and ends with where to report a problem; a command's help
// says what its own -o writes.
TEST(ArgumentsTest, HelpTextsShowExamplesAndEachCommandsOutputs) {
  const std::string help = HelpText();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind("Examples:\n  velmaro-cli ", 0), 0u);
  // Counts line ends before the first blank line. The line end that closes the last example is
  // where the search stops and is not counted, so 3 means the heading and three example lines.
  EXPECT_EQ(std::count(help.begin(), help.begin() + static_cast<std::ptrdiff_t>(help.find("\n\n")), '\n'), 3);
  EXPECT_TRUE(help.ends_with("Report a problem at https://github.com/velmaro/velmaro/issues\n"));
  const struct {
    Subcommand command;
    // Text the command's --output entry must contain; the next field is text it must not contain,
    // such as a kind of file that another command writes.
    const char* says;
    const char* never;
  } cases[] = {
      {Subcommand::kMatrix, "NAME.txt", ".bmp"},
      {Subcommand::kBw, ".png .pbm", ".txt"},
      {Subcommand::kSheet, "OUT-solution.svg", ".bmp"},
      {Subcommand::kClues, "puzzle file", ".jpg"},
  };
  for (const auto& c : cases) {
    const std::string text = HelpText(c.command);
    // The -o row and the lines that continue it, indented to its second column.
    const std::size_t start = text.find("--output");
    // Moves from one line end to the next for as long as the following line starts with 22 spaces.
    // It stops at the end of the entry's last line, so the next option's text cannot satisfy or
    // spoil the checks.
    std::size_t end = start;
    do end = text.find('\n', end + 1);
    while (text.compare(end + 1, 22, std::string(22, ' ')) == 0);
    const std::string output = text.substr(start, end - start);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(output.find(c.never), std::string::npos) << output;
  }
}

// The messages are compared whole, so a change of wording in the parser has to be made here too.
TEST(ArgumentsTest, RefusalsSayWhatIsWrong) {
  const struct {
    Args args;
    std::string text;
  } cases[] = {
      {{}, "no command given"},
      // Typos before the command get the suggestions they would get after it.
      {{"-V"}, "unknown option '-V'; did you mean '--version'?"},
      {{"--versoin"}, "unknown option '--versoin'; did you mean '--version'?"},
      {{"--quiet"}, "no command given: --quiet goes with one, as in 'velmaro-cli matrix PICTURE --quiet'"},
      {{"-qj4"}, "no command given: -qj4 goes with one, as in 'velmaro-cli matrix PICTURE -qj4'"},
      {{"check", "a.txt", "-V"}, "unknown option '-V'; did you mean '--version'?"},
      {{"check", "a.txt", "--givns"}, "unknown option '--givns'; did you mean '--givens'?"},
      {{"matrix"}, "matrix: no input given"},
      {{"matrix", "-", "-"}, "- (standard input) can be read only once"},
      {{"resize", "a.bmp"}, "resize needs --width or --height"},
      {{"check", "a.txt", "--max", "3"}, "--max goes with --fixes"},
      {{"suggest", "a.bmp", "--from", "9", "--to", "3"}, "--from 9 is above --to 3"},
      {{"sheet", "a.txt"}, "sheet needs -o OUT.pdf, OUT.svg or OUT.png"},
      {{"sheet", "a.txt", "-o", "a.doc"},
       "sheet: 'a.doc' ends in none of .pdf, .svg and .png; --format says which"},
      {{"decode", "-t", "5", "a.txt"}, "decode takes no -t option"},
      {{"matrix", "-", "-t", "auto"},
       "-t auto reads its picture twice, which standard input cannot give: name a file"},
      {{"fix", "a.txt", "-o", "b.txt", "-t", "auto"}, "--threshold needs a whole number, not 'auto'"},
  };
  for (const auto& c : cases) {
    try {
      // Returning normally is the failure here. The job count of 1 plays no part in these
      // refusals.
      ParseArguments(c.args, 1);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.text) << testing::PrintToString(c.args);
    }
  }
}

}  // namespace
}  // namespace velmaro::cli
