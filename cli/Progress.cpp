/*
 * Draws a one-line progress bar on standard error from counters that worker threads add to. The
 * workers touch only the atomics, while Update and Clear also use the drawing state, which has no
 * lock and so belongs to one reporting thread. Relaxed order is enough because the counts feed
 * only a display and guard no other data.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velmaro::cli {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

BarStyle ChooseBarStyle(bool wanted, bool terminal, const char* term, const char* noColor) {
  if (!wanted || !terminal || (term && std::string_view(term) == "dumb")) return BarStyle::kNone;
  return noColor && *noColor ? BarStyle::kPlain : BarStyle::kEscapes;
}

Progress::Progress(std::size_t inputs, bool enabled)
    : inputs_(inputs),
      style_(ChooseBarStyle(enabled, ::isatty(STDERR_FILENO), std::getenv("TERM"), std::getenv("NO_COLOR"))) {
}

std::string Progress::Drawing(const std::string& line) {
  // The escape erases from the cursor to the line's end, so it follows the text and removes the
  // tail of a longer bar.
  if (style_ == BarStyle::kEscapes) return "\r" + line + "\x1b[K";
  std::string out = "\r" + line;
  // After a bar of 50 characters, one of 46 gets 4 spaces to cover the rest.
  if (line.size() < drawnWidth_) out.append(drawnWidth_ - line.size(), ' ');
  drawnWidth_ = std::max(drawnWidth_, line.size());
  return out;
}

std::string Progress::Erasing() const {
  if (style_ == BarStyle::kEscapes) return "\r\x1b[K";
  return "\r" + std::string(drawnWidth_, ' ') + "\r";
}

void Progress::Expect(std::int64_t rows) {
  rowsExpected_.fetch_add(rows, std::memory_order_relaxed);
  inputsSized_.fetch_add(1, std::memory_order_relaxed);
}

void Progress::Update() {
  if (style_ == BarStyle::kNone) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kDelay || now - lastDrawn_ < kRedraw) return;
  lastDrawn_ = now;

  const std::int64_t done = RowsCounted();
  const std::int64_t expected = rowsExpected_.load(std::memory_order_relaxed);
  const std::size_t sized = inputsSized_.load(std::memory_order_relaxed);
  // Inputs not opened yet are counted at the mean height of those opened.
  double total = static_cast<double>(expected);
  // With 2 of 4 inputs sized at 3000 rows together, the other 2 add 3000, making 6000.
  if (sized > 0 && sized < inputs_) total += static_cast<double>(expected) / sized * (inputs_ - sized);
  // The estimate can fall below the rows done, so the clamp keeps both bar lengths from going
  // negative; a total of 0 must not divide.
  const double fraction = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);

  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] " + std::to_string(static_cast<int>(fraction * 100)) + "%  " + std::to_string(done) + " rows";
  if (inputs_ > 1)
    line +=
        "  " + std::to_string(inputsDone_.load(std::memory_order_relaxed)) + "/" + std::to_string(inputs_);
  std::fputs(Drawing(line).c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs(Erasing().c_str(), stderr);
  std::fflush(stderr);
  // The line is now blank, so nothing is left to overwrite, and resetting lastDrawn_ lets the next
  // Update redraw without waiting out kRedraw.
  drawnWidth_ = 0;
  shown_ = false;
  lastDrawn_ = {};
}

}  // namespace velmaro::cli
