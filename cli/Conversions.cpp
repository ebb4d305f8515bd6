#include "cli/Conversions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/MatrixRows.h"
#include "imaging/Resample.h"
#include "platform/JpegFile.h"

namespace velmaro::cli {

namespace {
constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;

int Clamp(std::int64_t value, int max) {
  return static_cast<int>(std::clamp<std::int64_t>(value, kMinSide, max));
}

// Calls append(line) for every row's MatrixRow line in row order. A picture's rows take no helper
// threads: making a line costs far less than reading the picture and writing the text.
template <typename Append>
void ForEachMatrixLine(const Bitmap& picture, int threshold, RowObserver& rows, Append append) {
  rows.Expect(picture.Height());
  std::string line;
  for (int y = 0; y < picture.Height(); ++y) {
    imaging::MatrixRow(picture, y, threshold, line);
    append(line);
    rows.RowDone();
  }
}

// Decoding's row loop: text row y is decoded from the first line of the text into row rowOf(y) of
// `picture`, and that line is then deleted.
template <typename RowOf>
void DecodeRows(MatrixText& text, int height, Bitmap& picture, RowObserver& rows, RowOf rowOf) {
  rows.Expect(height);
  for (int y = 0; y < height; ++y) {
    imaging::DecodeRow(text, picture, rowOf(y));
    text.DeleteFirstLine();
    rows.RowDone();
  }
}

}  // namespace

MatrixText MakeMatrix(const Bitmap& picture, int threshold, RowObserver& rows) {
  MatrixText text;
  imaging::ClearForMatrix(text, picture);
  ForEachMatrixLine(picture, threshold, rows, [&](const std::string& line) { text.AppendLine(line); });
  return text;
}

void StreamMatrix(const Bitmap& picture, int threshold, RowObserver& rows,
                  const std::function<void(std::string_view)>& write) {
  MatrixText band;
  ForEachMatrixLine(picture, threshold, rows, [&](const std::string& line) {
    band.AppendLine(line);
    if (band.Text().size() >= kStreamBandBytes) {
      write(band.Text());
      band.Clear();
    }
  });
  if (!band.Empty()) write(band.Text());
}

std::optional<MatrixText> MatrixFromJpeg(std::span<const std::uint8_t> bytes, int threshold,
                                         RowObserver& rows, unsigned threads) {
  // Every line has the picture's width, so each row's line has its place before it is made.
  std::string storage;
  int width = 0;
  std::size_t lineBytes = 0;
  const bool streamed = StreamJpeg(
      bytes, threads,
      [&](int w, int h) {
        width = w;
        lineBytes = static_cast<std::size_t>(w) + MatrixText::kBreak.size();
        storage.resize(lineBytes * static_cast<std::size_t>(h));
        rows.Expect(h);
      },
      [&](int y, const std::uint8_t* bgr) {
        char* line = storage.data() + lineBytes * static_cast<std::size_t>(y);
        imaging::MatrixLineBGR(bgr, width, threshold, line);
        std::memcpy(line + width, MatrixText::kBreak.data(), MatrixText::kBreak.size());
        rows.RowDone();
      });
  if (!streamed) return std::nullopt;
  MatrixText text;
  text.SetText(std::move(storage));
  return text;
}

Bitmap DecodeMatrix(MatrixText text, RowObserver& rows) {
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(text);
  Bitmap picture(size.width, size.height);
  DecodeRows(text, picture.Height(), picture, rows, [](int y) { return y; });
  return picture;
}

void MakeBlackWhite(Bitmap& picture, int threshold, RowObserver& rows) {
  rows.Expect(picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    imaging::BlackWhiteRow(picture, y, threshold);
    rows.RowDone();
  }
}

ResizePlan PlanResize(const Bitmap& picture, std::optional<std::int64_t> width,
                      std::optional<std::int64_t> height) {
  ResizePlan plan;
  plan.origWidth = Clamp(picture.Width(), kMaxWidth);
  plan.origHeight = Clamp(picture.Height(), kMaxHeight);
  plan.width = width ? Clamp(*width, kMaxWidth) : plan.origWidth;
  plan.height = height ? Clamp(*height, kMaxHeight) : plan.origHeight;
  // The window clamps silently; a command line says what it did instead of what was asked.
  const auto range = [](const char* side, int max) {
    return std::string(side) + "s are " + std::to_string(kMinSide) + " to " + std::to_string(max);
  };
  if (plan.origWidth != picture.Width())
    plan.notes.push_back("the picture's width " + std::to_string(picture.Width()) + " counts as " +
                         std::to_string(plan.origWidth) + " (" + range("width", kMaxWidth) + ")");
  if (plan.origHeight != picture.Height())
    plan.notes.push_back("the picture's height " + std::to_string(picture.Height()) + " counts as " +
                         std::to_string(plan.origHeight) + " (" + range("height", kMaxHeight) + ")");
  if (width && *width != plan.width)
    plan.notes.push_back("--width " + std::to_string(*width) + " is taken as " + std::to_string(plan.width) +
                         " (" + range("width", kMaxWidth) + ")");
  if (height && *height != plan.height)
    plan.notes.push_back("--height " + std::to_string(*height) + " is taken as " +
                         std::to_string(plan.height) + " (" + range("height", kMaxHeight) + ")");
  // A field left with an out-of-range value is set to its bound, and the link runs once more with it, so
  // the other side always follows the clamped value.
  std::int64_t followed = 0;
  const char* bound = nullptr;
  if (width && !height) {
    followed = imaging::ProportionalSide(plan.width, plan.origWidth, plan.origHeight);
    plan.height = Clamp(followed, kMaxHeight);
    if (followed != plan.height) bound = "height";
  } else if (height && !width) {
    followed = imaging::ProportionalSide(plan.height, plan.origHeight, plan.origWidth);
    plan.width = Clamp(followed, kMaxWidth);
    if (followed != plan.width) bound = "width";
  }
  if (bound)
    plan.notes.push_back(std::to_string(plan.width) + " x " + std::to_string(plan.height) +
                         " does not keep the proportions of " + std::to_string(plan.origWidth) + " x " +
                         std::to_string(plan.origHeight) + ": the " + bound + " would be " +
                         std::to_string(followed) + " (" +
                         range(bound, bound[0] == 'w' ? kMaxWidth : kMaxHeight) + ")");
  return plan;
}

Bitmap Resize(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows) {
  const Bitmap source = picture;  // the scratch copy; shares pixels until the destination changes
  Bitmap dest = picture;
  dest.SetSize(plan.width, plan.height);
  dest.FillWhite();
  imaging::Resample(
      source, dest, plan.origWidth, plan.origHeight, blur, [&](int count) { rows.Expect(count); },
      [&] { rows.RowDone(); });
  return dest;
}

}  // namespace velmaro::cli
