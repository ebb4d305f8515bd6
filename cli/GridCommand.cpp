/*
 * Turns pictures into puzzle grids and writes each as a matrix text, a clue text or a rendered
 * sheet. For one input the path is: decode to grey, at a reduced size where the cells are large
 * enough; average into cells; cut at a given or chosen threshold; optionally repair; format; write
 * to a pending output. MakeGrid leaves that output uncommitted, so its caller decides when the
 * result counts. RunGridSheets is such a caller, taking the inputs one after another and
 * committing each. Remarks for the user travel in the notes list rather than in the result.
 */
#include "cli/GridCommand.h"

#include <cmath>
#include <cstdio>

#include "cli/Explanations.h"
#include "cli/Inputs.h"
#include "cli/Outputs.h"
#include "cli/PuzzleCommands.h"
#include "cli/Status.h"
#include "files/InputFiles.h"
#include "codecs/JpegReduced.h"
#include "codecs/OtherPictures.h"
#include "files/PictureFiles.h"
#include "system/Signals.h"
#include "core/WindowTexts.h"
#include "puzzle/AutoThreshold.h"
#include "puzzle/Repair.h"
#include "puzzle/formats/MatrixGrid.h"

namespace velmaro::cli {

// Each cell's mean stays that of its whole area: a reduced pixel is its block's mean.
int GridReduction(int width, int height, const imaging::ImportSettings& settings) {
  // Cells are measured on the fitted area, not on the whole picture, since that area is what the
  // grid divides.
  const imaging::Area area = imaging::FitArea(settings.fit, width, height, settings.width, settings.height);
  const double cellWidth = area.width / settings.width, cellHeight = area.height / settings.height;
  // Largest first, so the first match is the strongest reduction that still leaves four reduced
  // pixels per cell each way. Cells of 40 by 30 pixels fail 8 (30 is under 32) and pass 4 (16),
  // giving 4; cells of 7 by 7 fail even 2 and give 1.
  for (const int reduction : {8, 4, 2})
    if (cellWidth >= 4.0 * reduction && cellHeight >= 4.0 * reduction) return reduction;
  return 1;
}

imaging::GreyPicture GridPicture(const std::string& input, const imaging::ImportSettings& settings,
                                 unsigned threads) {
  // The decoder calls this with the picture's size, which is not known before the file has been
  // opened. It holds settings by reference, so it must not outlive this call.
  const JpegReduction choose = [&](int width, int height) { return GridReduction(width, height, settings); };
  const std::string path = InputPath(input);
  // A negative descriptor means the file can't be decoded in place; its bytes are then read below.
  if (const int fd = OpenJpegInPlace(path); fd >= 0) {
    const DescriptorCloser closer(fd);
    if (std::optional<Bitmap> reduced = DecodeJpegFileReduced(fd, choose)) return imaging::GreyOf(*reduced);
    // No reduced picture came back, so the input is opened again by name and decoded whole.
    return imaging::GreyOf(OpenPicture(input, true, threads));
  }
  const InputBytes read = ReadPictureFile(path);
  const std::span<const std::uint8_t> bytes = read.View();
  // Bitmaps and the other recognised formats skip the reduced JPEG attempt; what remains falls
  // through to the general decoder if that attempt yields nothing.
  if (!IsBitmapContent(bytes) && OtherPictureFormat(bytes) == OtherPicture::kNone)
    if (std::optional<Bitmap> reduced = DecodeJpegReduced(bytes, choose)) return imaging::GreyOf(*reduced);
  return imaging::GreyOf(HoldingPixels(OpenPictureContent(bytes, threads)));
}

PendingFile MakeGrid(const Options& options, const std::string& input, const std::string& output,
                     unsigned threads, RowObserver& rows, std::vector<std::string>& notes) {
  // A whole input counts as one row, reported done once the grid is final; an observer that throws
  // there stops the work before any output is opened.
  rows.Expect(1);
  const imaging::CellGreys cells =
      imaging::ImportCells(GridPicture(input, options.grid, threads), options.grid);
  // The chosen value replaces the option for both the cut and the repair, which must agree on it.
  int threshold = options.threshold;
  if (options.autoThreshold) {
    puzzle::AutoThresholdOptions choice;
    choice.threads = threads;
    choice.timeout = options.timeout;
    const puzzle::AutoThreshold chosen = puzzle::ChooseThreshold(cells, choice);
    threshold = chosen.threshold;
    notes.push_back("threshold auto: " + std::to_string(threshold) +
                    (chosen.good ? " (unique, line-solvable)"
                                 : " (no good puzzle: line solving leaves " + std::to_string(chosen.open) +
                                       " cells open)"));
  }
  puzzle::Grid grid = puzzle::GridAt(cells, threshold);
  if (options.repair) {
    // The cells whose mean lies nearest the threshold change the picture least.
    std::vector<std::uint8_t> greys(cells.mean.size());
    // Means are rounded to the nearest whole grey, 127.6 becoming 128; the narrowing cast relies
    // on them lying within 0 to 255.
    for (std::size_t i = 0; i < greys.size(); ++i)
      greys[i] = static_cast<std::uint8_t>(std::lround(cells.mean[i]));
    puzzle::RepairOptions repair;
    repair.maxChanges = options.maxChanges;
    repair.timeout = options.timeout;
    repair.threads = threads;
    puzzle::RepairResult repaired = puzzle::Repair(grid, {greys, threshold}, repair);
    std::string summary = puzzle::FormatRepairSummary(repaired);
    // The trailing newline goes so that the verdict can follow on the same line.
    if (!summary.empty() && summary.back() == '\n') summary.pop_back();
    notes.push_back("repair: " + summary +
                    (repaired.Good() ? ""
                                     : "; not repaired: " +
                                           puzzle::VerdictLine(repaired.verdict, repaired.undecidedReason) +
                                           " (" + std::string(puzzle::RepairStopText(repaired.stop)) + ")"));
    // Taken even when the repair did not succeed: the note tells the user, and the output is still
    // made. The move comes last because the note reads the result.
    grid = std::move(repaired.grid);
  }
  rows.RowDone();
  const GridOutput& kind = *options.gridOutput;
  std::string bytes;
  if (kind.kind == GridOutput::Kind::kMatrix) {
    bytes = puzzle::MatrixTextOf(grid);
  } else {
    // The clues are computed from the final grid, so they match it after a repair too.
    puzzle::Puzzle puzzle{puzzle::CluesOf(grid), grid, {}};
    Sign(options, puzzle.info);
    if (kind.kind == GridOutput::Kind::kClues) {
      bytes = CluesIn(kind.clues, puzzle, options);
    } else {
      sheet::SheetFiles files = RenderSheet(options, puzzle, kind.sheet);
      if (!files.notice.empty()) notes.push_back(files.notice);
      bytes = std::move(files.files.at(0));
    }
  }
  // The last check before the output is opened: a stop noticed here leaves it untouched.
  if (StopRequested()) throw Stopped{};
  PendingFile file = OpenOutput(output);
  file.Write(bytes);
  return file;
}

// Pairs inputs with outputs by index, so outputs needs an entry for each input. A failed input is
// reported and the loop goes on, making the exit status kExitFailed at the end; a stop ends the
// run at once, with files committed earlier left in place.
int RunGridSheets(const Options& options, const std::vector<std::string>& outputs) {
  // Only the main thread may draw, and each input is written before the next starts.
  class NoRows : public RowObserver {
    void Expect(std::int64_t) override {}
    void RowDone() override {}
  } rows;
  bool failed = false;
  const auto stopped = [] {
    std::fprintf(stderr, "velmaro-cli: %s\n", WithFinalStop(texts::kStopped).c_str());
    return kExitStopped;
  };
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    if (StopRequested()) return stopped();
    std::vector<std::string> notes;
    try {
      PendingFile file = MakeGrid(options, options.inputs[i], outputs[i], 1, rows, notes);
      for (const std::string& note : notes) PrintError(options.inputs[i], note);
      file.Commit();
    } catch (const Stopped&) {
      return stopped();
    } catch (...) {
      for (const std::string& note : notes) PrintError(options.inputs[i], note);
      // Has to run inside the handler, as it rethrows the current exception to examine it. The
      // true says a picture was wanted, which lets a matrix text given by mistake be named as
      // such.
      PrintError(options.inputs[i], ExplainedErrorText({InputPath(options.inputs[i]), outputs[i], true}));
      failed = true;
    }
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace velmaro::cli
