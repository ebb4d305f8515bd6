#pragma once
// A picture made into a puzzle grid of any size: the grey of each cell is the exact mean of the picture's
// area it covers (fractional pixels weighted by their share), after optional levels. The window's
// "Создать" and the settings window's resampling stay as they are; this is the second way in.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Bitmap.h"

namespace velmaro::imaging {

inline constexpr int kMaxGridSide = 1000;

// One grey level 0..255 per pixel, the level matrix creation compares with its threshold.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;  // row by row
  std::uint8_t At(int x, int y) const { return levels[static_cast<std::size_t>(y) * width + x]; }
};

GreyPicture GreyOf(const Bitmap& picture);
// One row of 24-bit pixels (blue, green, red) into grey levels.
void GreyRowBGR(const std::uint8_t* bgr, int width, std::uint8_t* out);

// A rectangle of the picture in pixel units; it may be fractional, and (for "pad") reach past the
// picture, where it reads as white.
struct Area {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

enum class Fit {
  kCrop,     // fills the grid, centred, cutting the longer side
  kPad,      // the whole picture, centred, with white margins
  kStretch,  // the whole picture, proportions given up
};

Area FitArea(Fit fit, int pictureWidth, int pictureHeight, int gridWidth, int gridHeight);

struct Levels {
  bool autoContrast = false;  // the darkest and the lightest 1 % of the area go to 0 and 255
  double gamma = 1.0;         // above 1 lightens the middle greys (out = in ^ (1 / gamma))
};
inline constexpr double kMinGamma = 0.1;
inline constexpr double kMaxGamma = 10.0;

// How many of the picture's pixels inside `area` (whole pixels whose centre lies in it) have each level.
std::array<std::uint64_t, 256> AreaHistogram(const GreyPicture& picture, const Area& area);
// The grey mapping of the levels, from the area's histogram.
std::array<std::uint8_t, 256> LevelsTable(const std::array<std::uint64_t, 256>& histogram,
                                          const Levels& levels);

// The threshold t that best parts the histogram into the levels <= t and the rest (Otsu's criterion),
// brought into 1..255.
int OtsuThreshold(const std::array<std::uint64_t, 256>& histogram);

enum class GridMode {
  kGrey,   // a cell is filled when its mean grey is at or below the threshold
  kLines,  // a cell is filled when at least `share` of its area is at or below the threshold
};

// A stroke of width s cells leaves at least s / 2 of itself in one of the two cells it may straddle:
// strokes a third of a cell wide still fill a cell each, while a lone speck of grain does not.
inline constexpr double kDefaultLineShare = 0.15;

struct ImportSettings {
  int width = 30;  // the grid, 1..kMaxGridSide each
  int height = 30;
  Fit fit = Fit::kCrop;
  std::optional<Area> area;  // an explicit rectangle of the picture, stretched over the grid; else `fit`
  Levels levels;
  GridMode mode = GridMode::kGrey;
  double share = kDefaultLineShare;  // kLines: 0 < share <= 1
};

// The grid's cells before a threshold is chosen.
struct CellGreys {
  int width = 0;
  int height = 0;
  std::vector<float> mean;            // each cell's mean grey after the levels, 0..255
  std::vector<std::uint16_t> fillAt;  // the lowest threshold that fills the cell (0 always, 256 never)
  int otsu = 127;                     // Otsu's threshold of the area after the levels

  // 1 filled, 0 empty, row by row: the grid at `threshold`. Thresholds nest: a higher one keeps every
  // filled cell of a lower one.
  std::vector<std::uint8_t> CellsAt(int threshold) const;
  std::size_t FilledAt(int threshold) const;
};

// The area the settings read, brought into the picture for an explicit rectangle. Throws Error for a grid
// side outside 1..kMaxGridSide, a share outside (0, 1], a gamma outside its range, an empty picture, or
// a rectangle with nothing of the picture in it.
Area ImportArea(const GreyPicture& picture, const ImportSettings& settings);
CellGreys ImportCells(const GreyPicture& picture, const ImportSettings& settings);

}  // namespace velmaro::imaging
