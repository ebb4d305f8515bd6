#include "cli/PuzzleCommands.h"

#include <algorithm>
#include <cstdio>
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
#include "puzzle/formats/MatrixGrid.h"
#include "sheet/Sheet.h"

namespace velmaro::cli {

namespace {

void WriteOutput(const std::string& path, std::string_view text) {
  PendingFile output = OpenOutput(path);
  output.Write(text);
  output.Commit();
}

const puzzle::Grid* GoalOf(const puzzle::Puzzle& input) { return input.goal ? &*input.goal : nullptr; }

// "sheet.svg" -> "sheet-solution.svg"; a name without an extension gets "-solution" at its end.
std::string SolutionPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return path + "-solution";
  return path.substr(0, dot) + "-solution" + path.substr(dot);
}

int RunSheet(const Options& options, const std::string& input, const std::string& output) {
  puzzle::Puzzle puzzle = ReadPuzzle(input);
  Sign(options, puzzle.info);
  const sheet::SheetFiles files =
      RenderSheet(options, puzzle, options.sheetFormat.value_or(SheetFileFormat::kPdf));
  if (!files.notice.empty()) PrintError(output, files.notice);  // a notice, in the same shape
  // Both files are complete before either replaces what was there.
  std::vector<PendingFile> pending;
  pending.push_back(OpenOutput(output));
  if (files.files.size() > 1) pending.push_back(OpenOutput(SolutionPath(output)));
  for (std::size_t i = 0; i < pending.size(); ++i) pending[i].Write(files.files.at(i));
  for (PendingFile& file : pending) file.Commit();
  return kExitOk;
}

}  // namespace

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
      return puzzle::WritePbm(puzzle::SolutionOf(puzzle, options.timeout));
  }
  return {};
}

sheet::SheetFiles RenderSheet(const Options& options, const puzzle::Puzzle& puzzle,
                              SheetFileFormat fileFormat) {
  sheet::SheetContent content{puzzle.clues, puzzle.info, {}, {}};
  if (options.givens) {
    puzzle::CheckOptions check;
    check.timeout = options.timeout;
    check.wantGivens = true;
    const puzzle::CheckResult result = puzzle::Check(puzzle.clues, check, GoalOf(puzzle));
    if (!result.givensFound)
      throw Error("No givens were found that make the puzzle line-solvable (" + puzzle::VerdictLine(result) +
                  ")");
    content.givens = result.givens;
  }
  if (options.solution) content.solution = puzzle::SolutionOf(puzzle, options.timeout);

  sheet::SheetSettings settings;
  settings.page = sheet::FindPage(options.page);
  settings.cellMm = options.cellMm;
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
  const puzzle::Grid grid = puzzle.goal ? *puzzle.goal : puzzle::SolutionOf(puzzle, options.timeout);
  std::vector<std::uint8_t> greys;
  if (options.picture) {
    Bitmap picture;
    try {
      picture = OpenPicture(*options.picture, true, options.jobs);
    } catch (...) {
      PrintError(*options.picture, ExplainedErrorText({InputPath(*options.picture), output, true}));
      return kExitFailed;
    }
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
  if (!result.changes.empty() || !result.Good()) {
    // Givens are the other way out: how many would do instead.
    puzzle::CheckOptions check;
    check.timeout = std::chrono::seconds(10);
    check.wantGivens = true;
    const puzzle::CheckResult givens = puzzle::Check(grid, check);
    report += puzzle::GivensComparison(result, givens);
  }
  if (result.Good()) WriteOutput(output, puzzle::MatrixTextOf(result.grid));
  WriteOutput(kStandardOutput, report);
  return puzzle::ExitStatus(result.verdict);
}

}  // namespace

puzzle::Puzzle ReadPuzzle(const std::string& path) { return puzzle::ReadPuzzleFile(InputPath(path)); }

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
      case Subcommand::kCheck: {
        const puzzle::Puzzle puzzle = ReadPuzzle(input);
        puzzle::CheckOptions check;
        check.timeout = options.timeout;
        check.wantGivens = options.givens;
        check.givensTimeout = options.timeout;
        const puzzle::CheckResult result = puzzle::Check(puzzle.clues, check, GoalOf(puzzle));
        std::string report = puzzle::FormatCheckReport(result, options.givens);
        // The fixes change a grid: the matrix, a .non file's goal, or else the solution the check found.
        const puzzle::Grid& grid = puzzle.goal ? *puzzle.goal : result.solution;
        // The grade and the warnings follow the difficulty line.
        const std::size_t second = report.find('\n', report.find('\n') + 1) + 1;
        report.insert(second, puzzle::FormatQuality(result, grid));
        if (options.fixes) {
          if (grid.cells.empty()) {
            report += "fixes: none, no solution is known\n";
          } else {
            puzzle::FixOptions fixes;
            fixes.max = options.fixesMax;
            fixes.timeout = options.timeout;
            report += puzzle::FormatFixes(puzzle::FindFixes(grid, fixes));
          }
        }
        WriteOutput(kStandardOutput, report);
        return puzzle::ExitStatus(result.verdict);
      }
      case Subcommand::kSuggest: {
        const Bitmap picture = OpenPicture(input, true, options.jobs);
        puzzle::SuggestOptions suggest;
        suggest.from = options.from;
        suggest.to = options.to;
        suggest.timeout = options.timeout;
        suggest.threads = options.jobs;
        WriteOutput(kStandardOutput,
                    puzzle::FormatSuggestTable(puzzle::Suggest(puzzle::PictureGrids(picture), suggest)));
        return kExitOk;
      }
      case Subcommand::kFix:
        return RunFix(options, input, output);
      default:
        break;
    }
  } catch (UsageError& e) {
    e.subcommand = options.subcommand;
    return UsageFailure(e);
  } catch (...) {
    PrintError(input,
               ExplainedErrorText({InputPath(input), output, options.subcommand == Subcommand::kSuggest}));
    return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace velmaro::cli
