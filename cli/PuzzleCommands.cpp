#include "cli/PuzzleCommands.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cli/Batch.h"
#include "cli/Conversions.h"
#include "cli/Inputs.h"
#include "cli/Outputs.h"
#include "imaging/MatrixRows.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/InputFiles.h"
#include "puzzle/Check.h"
#include "puzzle/MatrixGrid.h"
#include "puzzle/NonFormat.h"

namespace velmaro::cli {

namespace {

void WriteOutput(const std::string& path, std::string_view text) {
  PendingFile output = OpenOutput(path);
  output.Write(text);
  output.Commit();
}

const puzzle::Grid* GoalOf(const PuzzleInput& input) { return input.goal ? &*input.goal : nullptr; }

}  // namespace

PuzzleInput ReadPuzzle(const std::string& path) {
  // Read once, then decided by the text before the first zero byte. A matrix ends at that byte, so its
  // reading does too; the matrix path is ReadMatrixFile's, step for step.
  auto isNon = [](std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return puzzle::LooksLikeNon(text.substr(0, text.find('\0')));
  };
  InputRules rules = MatrixFileRules();
  rules.endsAt = [matrixEnd = rules.endsAt, isNon, decided = false](
                     std::span<const std::uint8_t> bytes,
                     std::size_t fresh) mutable -> std::optional<std::size_t> {
    if (decided) return std::nullopt;
    const std::optional<std::size_t> end = matrixEnd(bytes, fresh);
    if (!end) return std::nullopt;
    decided = true;
    if (isNon(bytes.first(*end))) return std::nullopt;
    return end;
  };
  InputBytes bytes = ReadInputFile(InputPath(path), rules);
  if (isNon(bytes.View())) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.View().data()), bytes.Size());
    puzzle::NonPuzzle non = puzzle::ParseNon(content);
    return {std::move(non.clues), std::move(non.goal), std::move(non.title)};
  }
  MatrixText text = MatrixTextFromFile(bytes.View());
  bytes.Release();  // a large matrix is held once, not twice
  puzzle::Grid grid = puzzle::MatrixGrid(std::move(text));
  puzzle::Clues clues = puzzle::CluesOf(grid);
  return {std::move(clues), std::move(grid), {}};
}

int RunPuzzleCommand(const Options& options, const std::string& output) {
  const std::string& input = options.inputs.front();
  try {
    switch (options.subcommand) {
      case Subcommand::kClues: {
        const PuzzleInput puzzle = ReadPuzzle(input);
        WriteOutput(output, options.cluesFormat == CluesFormat::kNon
                                ? puzzle::FormatNon(puzzle.clues, GoalOf(puzzle), puzzle.title)
                                : puzzle::FormatCluesText(puzzle.clues));
        return kExitOk;
      }
      case Subcommand::kCheck: {
        const PuzzleInput puzzle = ReadPuzzle(input);
        puzzle::CheckOptions check;
        check.timeout = options.timeout;
        check.wantGivens = options.givens;
        check.givensTimeout = options.timeout;
        const puzzle::CheckResult result = puzzle::Check(puzzle.clues, check, GoalOf(puzzle));
        WriteOutput(kStandardOutput, puzzle::FormatCheckReport(result, options.givens));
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
      default:
        break;
    }
  } catch (...) {
    PrintError(input, WithFinalStop(CurrentErrorText()));
    return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace velmaro::cli
