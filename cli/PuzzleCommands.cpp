/*
 * Runs the commands that work on clues and grids: RunPuzzleCommand picks one by its subcommand,
 * reads the input, lets the puzzle functions compute and writes the finished text or sheet.
 * Results are complete in memory before their output is opened, so a computation that throws
 * leaves the target alone. Errors travel as exceptions to RunPuzzleCommand, which turns them into
 * a message and an exit status; RunCheck catches its own to go on with the next input, and RunFix
 * those of its picture to name the right file. check and fix can exit with a verdict's status, the
 * others with success or failure.
 */
#include "cli/PuzzleCommands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/Conversions.h"
#include "cli/Explanations.h"
#include "cli/Inputs.h"
#include "cli/Outputs.h"
#include "cli/Status.h"
#include "core/Errors.h"
#include "files/Files.h"
#include "files/InputFiles.h"
#include "imaging/MatrixRows.h"
#include "puzzle/Check.h"
#include "puzzle/Fixes.h"
#include "puzzle/Quality.h"
#include "puzzle/Repair.h"
#include "puzzle/Suggest.h"
#include "puzzle/formats/MatrixGrid.h"
#include "sheet/Sheet.h"

namespace velmaro::cli {

namespace {

void WriteOutput(const std::string& path, std::string_view text) {
  PendingFile output = OpenOutput(path);
  output.Write(text);
  // Commit comes last, so a Write that throws never reaches it and no partial text is committed.
  output.Commit();
}

// The pointer looks into `input`, which must outlive its use; null means the puzzle states no
// goal.
const puzzle::Grid* GoalOf(const puzzle::Puzzle& input) { return input.goal ? &*input.goal : nullptr; }

// "sheet.svg" -> "sheet-solution.svg"; a name without an extension gets "-solution" at its end.
std::string SolutionPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot counts only inside the last name and not as its first character: "a.b/sheet" becomes
  // "a.b/sheet-solution" and "out/.svg" becomes "out/.svg-solution". Without a slash, npos + 1
  // wraps to 0, so the last test finds a leading dot there too.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return path + "-solution";
  return path.substr(0, dot) + "-solution" + path.substr(dot);
}

int RunSheet(const Options& options, const std::string& input, const std::string& output) {
  puzzle::Puzzle puzzle = ReadPuzzle(input);
  Sign(options, puzzle.info);
  // Rendering comes before any output is opened, so a puzzle that cannot be solved or drawn
  // changes no file.
  const sheet::SheetFiles files =
      RenderSheet(options, puzzle, options.sheetFormat.value_or(SheetFileFormat::kPdf));
  if (!files.notice.empty()) PrintError(output, files.notice);  // a notice, in the same shape
  // Both files are complete before either replaces what was there.
  std::vector<PendingFile> pending;
  pending.push_back(OpenOutput(output));
  if (files.files.size() > 1) pending.push_back(OpenOutput(SolutionPath(output)));
  // `pending` and `files.files` share their order, the sheet first and the solution second; at()
  // throws instead of reading past the end if the renderer gave no file.
  for (std::size_t i = 0; i < pending.size(); ++i) pending[i].Write(files.files.at(i));
  for (PendingFile& file : pending) file.Commit();
  return kExitOk;
}

}  // namespace

// Only options that were given replace what the puzzle file says, and one given as an empty text
// replaces it too. It has to run before the puzzle is formatted or drawn, since the info is read
// from it then.
void Sign(const Options& options, puzzle::PuzzleInfo& info) {
  if (options.title) info.title = *options.title;
  if (options.author) info.author = *options.author;
  if (options.copyright) info.copyright = *options.copyright;
  if (options.license) info.license = *options.license;
}

std::string CluesIn(CluesFormat format, puzzle::Puzzle& puzzle, const Options& options) {
  switch (format) {
    case CluesFormat::kText:
      return puzzle::FormatCluesText(puzzle.clues);
    case CluesFormat::kNon:
      return puzzle::WriteNon(puzzle);
    case CluesFormat::kXml:
      return puzzle::WriteXml(puzzle);
    case CluesFormat::kG:
      return puzzle::WriteG(puzzle);
    case CluesFormat::kSgt:
      return puzzle::WriteSgt(puzzle);
    case CluesFormat::kPbm:
      // A PBM holds cells, not clues, so this format needs the solved grid, and options.timeout
      // limits the work for it.
      return puzzle::WritePbm(puzzle::SolutionOf(puzzle, options.timeout));
  }
  // A format without a case above ends here as an empty text.
  return {};
}

sheet::SheetFiles RenderSheet(const Options& options, const puzzle::Puzzle& puzzle,
                              SheetFileFormat fileFormat) {
  // Givens and solution start empty and are filled only when the options ask for them, so a plain
  // sheet needs no solving.
  sheet::SheetContent content{puzzle.clues, puzzle.info, {}, {}};
  if (options.givens) {
    puzzle::CheckOptions check;
    check.timeout = options.timeout;
    check.wantGivens = true;
    const puzzle::CheckResult result = puzzle::Check(puzzle.clues, check, GoalOf(puzzle));
    // A sheet without the givens that were asked for could pass for a complete one, so this ends
    // the command before anything is drawn.
    if (!result.givensFound)
      throw Error("No givens were found that make the puzzle line-solvable (" + puzzle::VerdictLine(result) +
                  ")");
    content.givens = result.givens;
  }
  if (options.solution) content.solution = puzzle::SolutionOf(puzzle, options.timeout);

  sheet::SheetSettings settings;
  settings.page = sheet::FindPage(options.page);
  settings.cellMm = options.cellMm;
  if (options.russian) settings.language = sheet::SheetLanguage::kRussian;
  // Whatever is neither SVG nor PNG is drawn as PDF, which is also what RunSheet takes when no
  // format was given.
  const sheet::SheetFormat format = fileFormat == SheetFileFormat::kSvg   ? sheet::SheetFormat::kSvg
                                    : fileFormat == SheetFileFormat::kPng ? sheet::SheetFormat::kPng
                                                                          : sheet::SheetFormat::kPdf;
  // Qt is loaded here, for this command only.
  return sheet::RenderWithModule(content, settings, format, options.dpi);
}

namespace {

// The report of fix on standard output, OUT written only for a good result; the exit status is the
// verdict of the best grid reached.
int RunFix(const Options& options, const std::string& input, const std::string& output) {
  const puzzle::Puzzle puzzle = ReadPuzzle(input);
  // A stated goal is taken as it is; only without one are the clues solved, within the timeout.
  const puzzle::Grid grid = puzzle.goal ? *puzzle.goal : puzzle::SolutionOf(puzzle, options.timeout);
  // Stays empty without --picture; Repair is given it either way.
  std::vector<std::uint8_t> greys;
  if (options.picture) {
    Bitmap picture;
    try {
      picture = OpenPicture(*options.picture, true, options.jobs);
    } catch (...) {
      // Caught here because RunPuzzleCommand would name the matrix as the input that failed, not
      // the picture.
      PrintError(*options.picture, ExplainedErrorText({InputPath(*options.picture), output, true}));
      return kExitFailed;
    }
    // Pixels and cells pair one to one, so a matrix 40 wide and 30 high takes a picture of exactly
    // 40 x 30, and 30 x 40 is refused.
    if (picture.Width() != grid.width || picture.Height() != grid.height) {
      throw UsageError("the picture is " + std::to_string(picture.Width()) + " x " +
                       std::to_string(picture.Height()) + " pixels, the matrix " +
                       std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                       " cells: --picture needs one pixel per cell");
    }
    greys = puzzle::PictureGreys(picture);
  }
  puzzle::RepairOptions repair;
  repair.maxChanges = options.maxChanges;
  repair.timeout = options.timeout;
  repair.threads = options.jobs;
  const puzzle::RepairResult result = puzzle::Repair(grid, {greys, options.threshold}, repair);
  std::string report = puzzle::FormatChanges(result.changes) + puzzle::FormatRepairSummary(result);
  if (!result.Good()) {
    report += "not repaired: " + puzzle::VerdictLine(result.verdict, result.undecidedReason) + " (" +
              std::string(puzzle::RepairStopText(result.stop)) + "); nothing written\n";
  }
  // Left out only when the grid was already good without a change: there is then nothing givens
  // could replace.
  if (!result.changes.empty() || !result.Good()) {
    // Givens are the other way out: how many would do instead.
    puzzle::CheckOptions check;
    // A fixed limit instead of options.timeout: this check only adds text to the report and
    // affects neither OUT nor the exit status.
    check.timeout = std::chrono::seconds(10);
    check.wantGivens = true;
    const puzzle::CheckResult givens = puzzle::Check(grid, check);
    report += puzzle::GivensComparison(result, givens);
  }
  // The matrix goes first: if it cannot be written, the exception keeps the report of a success
  // from being printed. When OUT is standard output as well, the matrix therefore stands above the
  // report.
  if (result.Good()) WriteOutput(output, puzzle::MatrixTextOf(result.grid));
  WriteOutput(kStandardOutput, report);
  return puzzle::ExitStatus(result.verdict);
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // char may be signed: without the cast a byte such as 0xC3 would be negative, fall below 0x20
    // and be escaped as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      // Room for the six characters of the escape and the ending null; a byte below 0x20 never
      // needs more than the four padded digits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Cells count from 0 inside and from 1 in the output: row 0, column 4, filled, gives [1,5,1].
// Until the first cell is added `out` holds only the bracket, which is how the size test knows to
// leave out the comma.
std::string JsonCells(const std::vector<puzzle::Given>& cells) {
  std::string out = "[";
  for (const puzzle::Given& cell : cells) {
    if (out.size() > 1) out += ",";
    out += "[" + std::to_string(cell.row + 1) + "," + std::to_string(cell.column + 1) + "," +
           (cell.filled ? "1" : "0") + "]";
  }
  return out + "]";
}

// The lines of a text, each a JSON string.
std::string JsonLines(const std::string& text) {
  std::string out = "[";
  // `at` moves past each newline, so "a\nb\n" gives two strings and no empty third, and an empty
  // text gives []. For a last line without a newline `end` is npos, and substr cuts the oversized
  // length at the end of the text.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (out.size() > 1) out += ",";
    out += Json(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out + "]";
}

// One object on one line, with what the text report says.
std::string CheckJson(const std::string& input, const puzzle::CheckResult& result, const puzzle::Grid& grid,
                      const Options& options, const std::optional<puzzle::FixSearch>& fixes) {
  const puzzle::Difficulty& d = result.difficulty;
  std::string out = "{\"input\":" + Json(input) + ",\"verdict\":" + Json(puzzle::VerdictLine(result)) +
                    ",\"status\":" + std::to_string(puzzle::ExitStatus(result.verdict)) +
                    ",\"line_solver_runs\":" + std::to_string(d.lineSolves) +
                    ",\"probes\":" + std::to_string(d.probes) +
                    ",\"search_nodes\":" + std::to_string(d.searchNodes);
  const std::string_view grade =
      puzzle::GradeText(puzzle::GradeOf(result.verdict, result.difficulty, grid.width, grid.height));
  // An empty grade text means there is no grade to give, which JSON readers see as null.
  out += ",\"grade\":" + (grade.empty() ? std::string("null") : Json(grade));
  out += ",\"warnings\":" +
         JsonLines(grid.cells.empty() ? std::string() : puzzle::FormatWarnings(puzzle::WarningsOf(grid)));
  // The key is present only for this verdict; its cells count from 1, as in JsonCells.
  if (result.verdict == puzzle::Verdict::kSeveral) {
    std::string cells = "[";
    for (const auto& [row, column] : result.differences) {
      if (cells.size() > 1) cells += ",";
      cells += "[" + std::to_string(row + 1) + "," + std::to_string(column + 1) + "]";
    }
    out += ",\"second_solution_differs\":" + cells + "]";
  }
  if (options.givens) {
    out += ",\"givens\":";
    // Three outcomes stay apart: [] when the line solver needs no givens, a list when some were
    // found, null when none were.
    if (result.verdict == puzzle::Verdict::kUniqueLineSolvable)
      out += "[]";
    else if (result.givensFound)
      out += JsonCells(result.givens);
    else
      out += "null";
  }
  // Both keys are missing when no search ran, which differs from the empty list of a search that
  // found no fix.
  if (fixes) {
    std::string list = "[";
    for (const puzzle::Fix& fix : fixes->fixes) {
      if (list.size() > 1) list += ",";
      list += JsonCells(fix.cells);
    }
    out += ",\"fixes\":" + list + "],\"fixes_complete\":" + (fixes->complete ? "true" : "false");
  }
  return out + "}\n";
}

std::string SuggestJson(const std::string& input, const puzzle::Suggestion& suggestion) {
  std::string rows = "[";
  for (const puzzle::SuggestRow& row : suggestion.rows) {
    if (rows.size() > 1) rows += ",";
    char filled[32];
    // The share is a fraction: 0.4236 is written as 42.4.
    std::snprintf(filled, sizeof filled, "%.1f", 100 * row.filledShare);
    // A negative count of givens or changes means there is no number and becomes null, while 0
    // stays 0.
    rows += "{\"threshold\":" + std::to_string(row.threshold) + ",\"filled_percent\":" + filled +
            ",\"verdict\":" + Json(puzzle::VerdictLine(row.verdict, row.undecidedReason)) +
            ",\"givens\":" + (row.givens < 0 ? std::string("null") : std::to_string(row.givens)) +
            ",\"moved\":" + std::to_string(row.moved) + ",\"fix_changes\":" +
            (row.fixChanges < 0 ? std::string("null") : std::to_string(row.fixChanges)) +
            ",\"fix_more\":" + (row.fixMore ? "true" : "false") + "}";
  }
  return "{\"input\":" + Json(input) + ",\"thresholds\":" + rows + "],\"suggested\":" +
         (suggestion.chosen > 0 ? std::to_string(suggestion.chosen) : std::string("null")) + "}\n";
}

// Each matrix's verdict; with several, one line each ("NAME: VERDICT") and the worst status: a failed
// input, then the verdicts by their numbers.
int RunCheck(const Options& options) {
  const bool several = options.inputs.size() > 1;
  int worst = kExitOk;
  const auto note = [&](int status) {
    // The failed status is compared by name, so it outranks the verdicts whatever its number is,
    // and nothing replaces it once noted.
    if (worst != kExitFailed && (status == kExitFailed || status > worst)) worst = status;
  };
  for (const std::string& input : options.inputs) {
    // The try stands inside the loop, so an input that fails is reported and those after it are
    // still checked.
    try {
      const puzzle::Puzzle puzzle = ReadPuzzle(input);
      puzzle::CheckOptions check;
      check.timeout = options.timeout;
      check.wantGivens = options.givens;
      check.givensTimeout = options.timeout;
      const puzzle::CheckResult result = puzzle::Check(puzzle.clues, check, GoalOf(puzzle));
      // The fixes change a grid: the matrix, a .non file's goal, or else the solution the check found.
      const puzzle::Grid& grid = puzzle.goal ? *puzzle.goal : result.solution;
      // Stays unset when no fixes were asked for or the grid has no cells; the reports below tell
      // that apart from a search without a result.
      std::optional<puzzle::FixSearch> fixes;
      if (options.fixes && !grid.cells.empty()) {
        puzzle::FixOptions fixOptions;
        fixOptions.max = options.fixesMax;
        fixOptions.timeout = options.timeout;
        fixes = puzzle::FindFixes(grid, fixOptions);
      }
      std::string report;
      if (options.json) {
        report = CheckJson(input, result, grid, options, fixes);
      } else if (several) {
        report = Printable(input) + ": " + puzzle::VerdictLine(result) + "\n";
      } else {
        report = puzzle::FormatCheckReport(result, options.givens);
        // The grade and the warnings follow the difficulty line.
        const std::size_t second = report.find('\n', report.find('\n') + 1) + 1;
        // `second` is where the third line starts. With fewer than two newlines npos + 1 wraps to
        // 0, so the text would go to the front and the insert stays in range.
        report.insert(second, puzzle::FormatQuality(result, grid));
        if (options.fixes)
          report += fixes ? puzzle::FormatFixes(*fixes) : "fixes: none, no solution is known\n";
      }
      WriteOutput(kStandardOutput, report);
      note(puzzle::ExitStatus(result.verdict));
    } catch (...) {
      const std::string text = ExplainedErrorText({InputPath(input), kStandardOutput, false});
      PrintError(input, text);
      // A failed input still gets an object of its own, with "error" in place of a verdict, so a
      // reader of the JSON can match it to its input.
      if (options.json)
        WriteOutput(kStandardOutput,
                    "{\"input\":" + Json(input) + ",\"error\":" + Json(InEnglish(text)) + "}\n");
      note(kExitFailed);
    }
  }
  return worst;
}

}  // namespace

puzzle::Puzzle ReadPuzzle(const std::string& path) { return puzzle::ReadPuzzleFile(InputPath(path)); }

puzzle::SuggestOptions SuggestOptionsOf(const Options& options) {
  puzzle::SuggestOptions suggest;
  suggest.from = options.from;
  suggest.to = options.to;
  suggest.timeout = options.timeout;
  suggest.threads = options.jobs;
  return suggest;
}

// options.inputs must not be empty, as its front is read before the try. Only check goes on to
// further inputs, in RunCheck.
int RunPuzzleCommand(const Options& options, const std::string& output) {
  const std::string& input = options.inputs.front();
  try {
    switch (options.subcommand) {
      case Subcommand::kClues: {
        puzzle::Puzzle puzzle = ReadPuzzle(input);
        Sign(options, puzzle.info);
        WriteOutput(output, CluesIn(options.cluesFormat, puzzle, options));
        return kExitOk;
      }
      case Subcommand::kSheet:
        return RunSheet(options, input, output);
      case Subcommand::kCheck:
        return RunCheck(options);
      case Subcommand::kSuggest: {
        const Bitmap picture = OpenPicture(input, true, options.jobs);
        const puzzle::GridMaker grids = puzzle::PictureGrids(picture);
        puzzle::Suggestion suggestion = puzzle::Suggest(grids, SuggestOptionsOf(options));
        puzzle::FixCountOptions fixes;
        // A timeout given by the user sets both limits; otherwise FixCountOptions keeps its own
        // defaults and options.timeout is not used for this step.
        if (options.timeoutGiven) fixes.timeout = fixes.total = options.timeout;
        fixes.threads = options.jobs;
        // Works on the suggestion that is printed next, so it has to come before the output.
        puzzle::CountFixes(grids, puzzle::PictureGreys(picture), suggestion, fixes);
        WriteOutput(kStandardOutput,
                    options.json ? SuggestJson(input, suggestion) : puzzle::FormatSuggestTable(suggestion));
        return kExitOk;
      }
      case Subcommand::kFix:
        return RunFix(options, input, output);
      default:
        break;
    }
  } catch (UsageError& e) {
    // Errors thrown below this level, such as the size mismatch in RunFix, are given their command
    // here, before UsageFailure reports them. This handler must stay ahead of the general one,
    // which would swallow them.
    e.subcommand = options.subcommand;
    return UsageFailure(e);
  } catch (...) {
    // The last argument is true for suggest alone, the one command here whose main input is opened
    // as a picture.
    PrintError(input,
               ExplainedErrorText({InputPath(input), output, options.subcommand == Subcommand::kSuggest}));
    return kExitFailed;
  }
  // Reached only by a subcommand that has no case above.
  return kExitFailed;
}

}  // namespace velmaro::cli
