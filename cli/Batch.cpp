#include "cli/Batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cli/Conversions.h"
#include "cli/Explanations.h"
#include "cli/GridCommand.h"
#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/PuzzleCommands.h"
#include "cli/Status.h"
#include "codecs/OtherPictures.h"
#include "core/Errors.h"
#include "core/WindowTexts.h"
#include "files/Files.h"
#include "files/InputFiles.h"
#include "files/MatrixText.h"
#include "files/PictureFiles.h"
#include "puzzle/Suggest.h"
#include "puzzle/formats/MatrixGrid.h"
#include "system/Cores.h"
#include "system/MemoryBudget.h"
#include "system/Signals.h"

namespace velmaro::cli {

namespace {

class InputRows : public RowObserver {
 public:
  explicit InputRows(Progress& progress) : progress_(progress), tally_(progress) {}
  void Expect(std::int64_t rows) override { progress_.Expect(rows); }
  void RowDone() override {
    if (StopRequested()) throw Stopped{};
    tally_.RowDone();
  }

 private:
  Progress& progress_;
  RowTally tally_;
};

// A matrix file read for decoding: a first byte that is no digit and no line break is the first cell, which
// decoding refuses whatever follows, so the reading ends there (an endless pipe of words included).
InputRules DecodeInputRules() {
  InputRules rules = MatrixFileRules();
  rules.endsAt = [zeroEnds = rules.endsAt](std::span<const std::uint8_t> bytes,
                                           std::size_t fresh) -> std::optional<std::size_t> {
    const std::uint8_t first = bytes[0];
    if (fresh == 0 && first != 0 && !IsMatrixByte(first)) return 1;
    return zeroEnds(bytes, fresh);
  };
  return rules;
}

void CheckNotStopped() {
  if (StopRequested()) throw Stopped{};
}

// PBM holds black and white alone: any other picture becomes black and white at the threshold first, as
// bw makes it.
PendingFile BilevelWhereNeeded(const Options& options, const std::string& output, Bitmap picture,
                               OutputFormat format, RowObserver& rows) {
  if (format == OutputFormat::Pbm) MakeBlackWhite(picture, options.threshold, rows);
  return PictureOutput(output, picture, format);
}

// -t auto: the threshold suggest picks for the picture.
int SuggestedThreshold(const Options& options, const std::string& input, unsigned threads) {
  const Bitmap picture = OpenPicture(input, true, threads);
  const puzzle::Suggestion suggestion =
      puzzle::Suggest(puzzle::PictureGrids(picture), SuggestOptionsOf(options));
  if (suggestion.chosen == 0)
    throw Error("No threshold makes a good puzzle of this picture; velmaro-cli suggest shows each one.");
  return suggestion.chosen;
}

// The input's result, written and waiting for its commit (none for the puzzle commands).
// `opened`: the input already open in place, or null.
std::optional<PendingFile> ConvertOne(const Options& options, const std::string& input,
                                      const PictureFileInPlace* opened, const std::string& output,
                                      OutputFormat format, unsigned rowThreads, RowObserver& rows,
                                      std::vector<std::string>& notes) {
  if (options.autoThreshold &&
      (options.subcommand == Subcommand::kMatrix || options.subcommand == Subcommand::kBw)) {
    Options chosen = options;
    chosen.autoThreshold = false;
    chosen.threshold = SuggestedThreshold(options, input, rowThreads);
    notes.push_back("threshold " + std::to_string(chosen.threshold) + ", as suggest picks it");
    return ConvertOne(chosen, input, opened, output, format, rowThreads, rows, notes);
  }
  switch (options.subcommand) {
    case Subcommand::kMatrix: {
      // A JPEG's lines are made as its rows come out of the decoder, with no picture in between. The
      // output is opened once the picture's size is known, so a file that fails before touches none.
      std::optional<PendingFile> lines;
      const std::function<PendingFile&()> open = [&]() -> PendingFile& {
        if (!lines) lines.emplace(OpenOutput(output));
        return *lines;
      };
      const auto made = [&] {
        CheckNotStopped();
        return std::move(*lines);
      };
      // From a regular file each decoding thread reads a piece at a time: no more of it is held.
      bool tried = false;
      if (opened) {
        if (opened->IsJpeg()) {
          if (MatrixFromJpegFile(opened->Descriptor(), options.threshold, rows, rowThreads, open))
            return made();
          tried = true;
        }
      } else if (const int fd = OpenJpegInPlace(InputPath(input)); fd >= 0) {
        const DescriptorCloser closer(fd);
        if (MatrixFromJpegFile(fd, options.threshold, rows, rowThreads, open)) return made();
        tried = true;
      }
      const InputBytes read = ReadPictureFile(InputPath(input));
      const std::span<const std::uint8_t> bytes = read.View();
      if (!tried && !IsBitmapContent(bytes) && OtherPictureFormat(bytes) == OtherPicture::kNone &&
          MatrixFromJpeg(bytes, options.threshold, rows, rowThreads, open))
        return made();
      const Bitmap picture = HoldingPixels(OpenPictureContent(bytes, rowThreads));
      if (IsDirectTarget(output)) {
        // Nothing to replace atomically: the text goes out as it is made instead of being held whole.
        PendingFile file = OpenOutput(output);
        StreamMatrix(picture, options.threshold, rows, [&](std::string_view line) { file.Write(line); });
        return file;
      }
      const MatrixText text = MakeMatrix(picture, options.threshold, rows);
      CheckNotStopped();
      PendingFile file = OpenOutput(output);
      file.Write(text.Text());
      return file;
    }
    case Subcommand::kDecode: {
      MatrixText text = MatrixTextFromFile(ReadInputFile(InputPath(input), DecodeInputRules()).View());
      if (text.Empty()) throw Error(texts::kNoMatrix);
      // A first line without cells decodes to a picture without pixels, which the window refuses to save.
      const Bitmap picture = HoldingPixels(DecodeMatrix(std::move(text), rows));
      CheckNotStopped();
      return PictureOutput(output, picture, format);
    }
    case Subcommand::kBw: {
      if (format == OutputFormat::Bmp) {
        // A bitmap to a bitmap goes through one band of rows; the file is opened with the headers, once
        // the source's own are known to be sound.
        std::optional<PendingFile> file;
        const bool streamed = RewriteBitmapFile(
            InputPath(input), [&](int height) { rows.Expect(height); },
            [&](Bitmap& band, int) { BlackWhiteRows(band, options.threshold, rows); },
            [&](std::span<const std::uint8_t> bytes) {
              if (!file) file.emplace(OpenOutput(output));
              file->Write(bytes);
            });
        if (streamed) {
          CheckNotStopped();
          return std::move(*file);
        }
      }
      Bitmap picture = OpenPicture(input, true, rowThreads);
      MakeBlackWhite(picture, options.threshold, rows);
      CheckNotStopped();
      return PictureOutput(output, picture, format);
    }
    case Subcommand::kResize: {
      const Bitmap picture = OpenPicture(input, true, rowThreads);
      const ResizePlan plan = PlanResize(picture, options.width, options.height);
      notes = plan.notes;
      if (format == OutputFormat::Bmp && !plan.Unchanged()) {
        std::optional<PendingFile> file;
        if (ResizeToBitmap(picture, plan, options.blur, rows, [&](std::span<const std::uint8_t> bytes) {
              if (!file) file.emplace(OpenOutput(output));
              file->Write(bytes);
            })) {
          CheckNotStopped();
          return std::move(*file);
        }
      }
      const Bitmap result = plan.Unchanged() ? picture : Resize(picture, plan, options.blur, rows);
      CheckNotStopped();
      return BilevelWhereNeeded(options, output, result, format, rows);
    }
    case Subcommand::kConvert: {
      const Bitmap picture = OpenPicture(input, false, rowThreads);
      CheckNotStopped();
      return BilevelWhereNeeded(options, output, picture, format, rows);
    }
    case Subcommand::kGrid:
      return MakeGrid(options, input, output, rowThreads, rows, notes);
    case Subcommand::kClues:
    case Subcommand::kCheck:
    case Subcommand::kSuggest:
    case Subcommand::kSheet:
    case Subcommand::kFix:
      break;  // one input each, run by RunPuzzleCommand
  }
  return std::nullopt;
}

// What converting one input may hold at its peak, from the file's size and the size its header states: the
// file's bytes, plus the text of a matrix or two copies of a 24-bit picture, plus what the format's reader
// holds beside them. An input whose size cannot be told counts as nothing here; its own checks refuse
// what it cannot hold. `opened`: the input already open in place, or null.
std::uint64_t MemoryNeeded(Subcommand subcommand, const std::string& input,
                           const PictureFileInPlace* opened) {
  if (subcommand == Subcommand::kDecode) {
    // Looked at by name: opening a FIFO would take the place of the reader its writer waits for.
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    // A matrix decodes to 3 bytes a character and is written whole once more.
    return 7 * static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  }
  std::optional<PictureFileInPlace> own;
  if (!opened) opened = &own.emplace(input);
  if (!opened->IsOpen()) return 0;
  const std::uint64_t fileBytes = opened->Size();
  const std::optional<PictureDimensions> size = ReadPictureDimensions(
      [opened](std::uint64_t offset, std::span<std::uint8_t> into) { return opened->ReadAt(offset, into); });
  std::uint64_t pixels = 0;
  if (size && size->width > 0 && size->height > 0)
    pixels =
        static_cast<std::uint64_t>(std::min<std::int64_t>(size->width * size->height, Bitmap::kMaxPixels));
  const auto perPixel =
      static_cast<std::uint64_t>((subcommand == Subcommand::kMatrix ? 4 : 6) +
                                 (size ? std::max<std::int64_t>(size->readerBytesPerPixel, 0) : 0));
  return fileBytes + perPixel * pixels;
}

enum class State { kPending, kDone, kFailed, kStopped };

struct Outcome {
  State state = State::kPending;
  std::string error;
  std::vector<std::string> notes;  // said whatever the outcome
};

}  // namespace

int RunBatch(const Options& options, const OutputPlan& outputs) {
  const std::size_t count = options.inputs.size();
  std::vector<Outcome> outcomes(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  Progress progress(count, !options.quiet);
  SaveBatch batch;
  // Cores that no input keeps busy help with the rows of the inputs that run.
  const unsigned rowThreads =
      std::max<unsigned>(1, options.jobs / static_cast<unsigned>(std::min<std::size_t>(count, options.jobs)));

  // With one input at a time there is nothing to share out.
  std::optional<MemoryBudget> budget;
  if (options.jobs > 1 && count > 1) {
    if (const std::optional<std::uint64_t> bytes =
            options.memoryBudget ? options.memoryBudget : DefaultMemoryBudget())
      budget.emplace(*bytes);
  }

  std::size_t reported = 0;  // inputs reported so far, in order; under `mutex`
  auto finish = [&](std::size_t i, Outcome outcome) {
    progress.InputDone();
    bool next = false;
    {
      const std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      next = i == reported;
    }
    // Only the input reported next lets the reporting thread go on; the others wait for it.
    if (next) finished.notify_one();
  };
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      Outcome outcome;
      std::uint64_t held = 0;
      try {
        CheckNotStopped();
        // A matrix's input is opened once, for its size and its reading.
        std::optional<PictureFileInPlace> opened;
        if (options.subcommand == Subcommand::kMatrix) opened.emplace(InputPath(options.inputs[i]));
        if (budget) {
          held = MemoryNeeded(options.subcommand, options.inputs[i], opened ? &*opened : nullptr);
          budget->Acquire(held);
        }
        std::optional<PendingFile> save;
        {
          InputRows rows(progress);  // its last rows are counted when it ends, before the input is done
          save = ConvertOne(options, options.inputs[i], opened ? &*opened : nullptr, outputs.paths[i],
                            outputs.format, rowThreads, rows, outcome.notes);
        }
        opened.reset();
        outcome.state = State::kDone;
        if (save) {
          if (budget) budget->Release(std::exchange(held, 0));
          // The input is done once its save is committed, together with the others that wait.
          batch.Commit(std::move(*save),
                       [&, i, outcome = std::move(outcome)](std::exception_ptr error) mutable {
                         if (error) {
                           try {
                             std::rethrow_exception(error);
                           } catch (...) {
                             outcome.state = State::kFailed;
                             outcome.error = WithFinalStop(CurrentErrorText());
                           }
                         }
                         finish(i, std::move(outcome));
                       });
          continue;
        }
      } catch (const Stopped&) {
        outcome.state = State::kStopped;
      } catch (...) {
        outcome.state = State::kFailed;
        outcome.error = ExplainedErrorText(
            {InputPath(options.inputs[i]), outputs.paths[i], options.subcommand != Subcommand::kDecode});
      }
      if (budget) budget->Release(held);
      finish(i, std::move(outcome));
    }
  };

  // An input being converted holds a file or two open, and the batch keeps half of what may be open
  // for the saves it holds: under a low limit (ulimit -n) fewer inputs run at once instead of failing.
  const std::size_t workers =
      std::min<std::size_t>({options.jobs, count, std::max<std::size_t>(1, FreeDescriptors() / 8)});
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t t = 0; t < workers; ++t) threads.emplace_back(worker);

  // Results are reported in input order as soon as every earlier input has finished.
  bool anyFailed = false, anyStopped = false;
  {
    std::unique_lock lock(mutex);
    while (reported < count) {
      finished.wait_for(lock, std::chrono::milliseconds(50),
                        [&] { return outcomes[reported].state != State::kPending; });
      for (; reported < count && outcomes[reported].state != State::kPending; ++reported) {
        const Outcome& outcome = outcomes[reported];
        if (!outcome.notes.empty()) progress.Clear();
        for (const std::string& note : outcome.notes) PrintError(options.inputs[reported], note);
        if (outcome.state == State::kFailed) {
          anyFailed = true;
          progress.Clear();
          PrintError(options.inputs[reported], outcome.error);
        } else if (outcome.state == State::kStopped) {
          anyStopped = true;
        }
      }
      progress.Update();
    }
  }
  for (std::thread& thread : threads) thread.join();
  batch.Finish();
  progress.Clear();

  if (anyStopped || StopRequested()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, InEnglish(texts::kStopped).c_str());
    return kExitStopped;
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace velmaro::cli
