/*
 * Turns a grey picture into a grid by averaging, for each cell, the exact part of the picture it
 * covers. ImportCells drives the work: ImportArea checks the settings and yields the source
 * rectangle, AreaHistogram counts its levels, LevelsTable makes a grey mapping from those counts,
 * and Spans gives the pixel weights along each axis. The cell loop then reads every pixel through
 * that mapping. Its result stores the lowest filling threshold per cell, so CellsAt and FilledAt
 * answer for a threshold without the picture.
 */
#include "imaging/GridImport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.h"
#include "core/Messages.h"
#include "imaging/BlackTest.h"

namespace velmaro::imaging {

namespace {

// Sums compared with a share or a threshold are off by rounding only; this keeps an exact tie a tie.
constexpr double kTolerance = 1e-7;

// The source pixels one cell covers along one axis: [first, last], the end pixels weighted by the part
// covered, the ones between whole. `inside` is the covered length that lies in the picture.
struct Span {
  // The default last < first marks a cell that covers nothing of the picture; loops from first to
  // last then do not run.
  int first = 0;
  int last = -1;
  double firstWeight = 0, lastWeight = 0, inside = 0;
};

// Cuts [origin, origin + length] into equal cells and clips each to the picture. For length 5 from
// 0 and two cells, the first covers [0, 2.5]: pixels 0 to 2 with weights 1, 1 and 0.5. The second
// takes the other half of pixel 2.
std::vector<Span> Spans(double origin, double length, int cells, int size) {
  std::vector<Span> spans(static_cast<std::size_t>(cells));
  const double step = length / cells;
  for (int k = 0; k < cells; ++k) {
    const double a = origin + k * step;
    // The last cell ends at the exact end of the area, so rounding in k * step cannot lose or add
    // a sliver.
    const double b = k + 1 == cells ? origin + length : origin + (k + 1) * step;
    const double lo = std::max(a, 0.0), hi = std::min(b, static_cast<double>(size));
    Span& span = spans[static_cast<std::size_t>(k)];
    if (hi <= lo) continue;
    span.first = std::clamp(static_cast<int>(std::floor(lo)), 0, size - 1);
    // An end lying on a pixel border must not take in the next pixel: hi = 3 gives last = 2.
    span.last = std::clamp(static_cast<int>(std::ceil(hi)) - 1, span.first, size - 1);
    span.inside = hi - lo;
    if (span.first == span.last) {
      // Both ends fall in one pixel, so both fields hold the same whole weight and a reader must
      // add it once only.
      span.firstWeight = span.lastWeight = hi - lo;
    } else {
      span.firstWeight = (span.first + 1) - lo;
      span.lastWeight = hi - span.last;
    }
  }
  return spans;
}

void Require(bool ok, const Message& fault) {
  if (!ok) throw MessageError(fault);
}

}  // namespace

// Rounds in integers where that is exact: pure green sums to 15045 and gives 150, while pure red
// sums to 7650, exactly 76.5, and goes to Luminance.
void GreyRowBGR(const std::uint8_t* bgr, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, bgr += 3) {
    const int sum = 30 * bgr[2] + 59 * bgr[1] + 11 * bgr[0];
    // Only a sum on a halfway point needs the extended rounding of Luminance.
    out[x] = static_cast<std::uint8_t>(sum % 100 != 50 ? (sum + 50) / 100
                                                       : Luminance(MakeColor(bgr[2], bgr[1], bgr[0])));
  }
}

GreyPicture GreyOf(const Bitmap& picture) {
  GreyPicture grey;
  grey.width = picture.Width();
  grey.height = picture.Height();
  grey.levels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(grey.width) * 3);
  for (int y = 0; y < grey.height; ++y)
    GreyRowBGR(picture.RowBGR(y, scratch.data()), grey.width,
               grey.levels.data() + static_cast<std::size_t>(y) * grey.width);
  return grey;
}

// For a 400 x 200 picture on a square grid, crop returns x = 100 and width 200. Pad returns y =
// -100 and height 400, so the area reaches 100 rows past the picture on both sides. Both grid
// sides must be above zero, since they divide.
Area FitArea(Fit fit, int pictureWidth, int pictureHeight, int gridWidth, int gridHeight) {
  const double sw = pictureWidth, sh = pictureHeight;
  // Compared exactly in integers: a picture of the grid's own proportions is taken whole by every fit.
  const std::int64_t wide = std::int64_t{pictureWidth} * gridHeight;
  const std::int64_t tall = std::int64_t{pictureHeight} * gridWidth;
  switch (fit) {
    case Fit::kStretch:
      break;
    case Fit::kCrop:
      if (wide > tall) {
        const double width = sh * gridWidth / gridHeight;
        return {(sw - width) / 2, 0, width, sh};
      }
      if (tall > wide) {
        const double height = sw * gridHeight / gridWidth;
        return {0, (sh - height) / 2, sw, height};
      }
      break;
    case Fit::kPad:
      if (wide > tall) {
        const double height = sw * gridHeight / gridWidth;
        return {0, (sh - height) / 2, sw, height};
      }
      if (tall > wide) {
        const double width = sh * gridWidth / gridHeight;
        return {(sw - width) / 2, 0, width, sh};
      }
      break;
  }
  return {0, 0, sw, sh};
}

std::array<std::uint64_t, 256> AreaHistogram(const GreyPicture& picture, const Area& area) {
  std::array<std::uint64_t, 256> histogram{};
  // An empty picture would give the clamps below an upper limit under the lower one, which
  // std::clamp does not allow.
  if (picture.width <= 0 || picture.height <= 0) return histogram;
  // Whole pixels whose centre lies in the area, at least one.
  auto range = [](double start, double length, int size) {
    // From 2.3 to 5.6 this gives pixels 2 to 5. The negative start of a padded area becomes 0, so
    // white margins are not counted. Keeping lo at most size - 1 leaves room for the one pixel
    // promised.
    const int lo = std::clamp(static_cast<int>(std::lround(start)), 0, size - 1);
    const int hi = std::clamp(static_cast<int>(std::lround(start + length)), lo + 1, size);
    return std::pair(lo, hi);
  };
  const auto [x0, x1] = range(area.x, area.width, picture.width);
  const auto [y0, y1] = range(area.y, area.height, picture.height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = picture.levels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = x0; x < x1; ++x) ++histogram[row[x]];
  }
  return histogram;
}

// With ends 50 and 200, level 100 maps to 85; a gamma of 2 then lifts it to 147. Gamma must not be
// zero, which ImportArea has checked before ImportCells gets here.
std::array<std::uint8_t, 256> LevelsTable(const std::array<std::uint64_t, 256>& histogram,
                                          const Levels& levels) {
  int lo = 0, hi = 255;
  if (levels.autoContrast) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : histogram) total += count;
    // Of 1000 pixels the cut is 10: each walk stops at the level where its running count reaches
    // 10. An empty histogram has a cut of 0, so neither walk moves.
    const double cut = 0.01 * static_cast<double>(total);
    std::uint64_t below = 0;
    int darkest = 0;
    while (darkest < 255 && static_cast<double>(below + histogram[darkest]) < cut)
      below += histogram[darkest++];
    std::uint64_t above = 0;
    int lightest = 255;
    while (lightest > 0 && static_cast<double>(above + histogram[lightest]) < cut)
      above += histogram[lightest--];
    // A picture of one grey has no contrast to stretch.
    if (lightest > darkest) lo = darkest, hi = lightest;
  }
  std::array<std::uint8_t, 256> table{};
  for (int g = 0; g < 256; ++g) {
    // hi is above lo in both cases, so the division is defined; levels beyond the ends are clamped
    // to 0 or 255.
    double v = std::clamp((g - lo) * 255.0 / (hi - lo), 0.0, 255.0);
    if (levels.gamma != 1.0) v = 255.0 * std::pow(v / 255.0, 1.0 / levels.gamma);
    table[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
  return table;
}

// Tries each split and keeps the one with the largest between-class variance, using running sums
// so that one pass is enough.
int OtsuThreshold(const std::array<std::uint64_t, 256>& histogram) {
  double total = 0, weighted = 0;
  for (int g = 0; g < 256; ++g) {
    total += static_cast<double>(histogram[g]);
    weighted += static_cast<double>(g) * static_cast<double>(histogram[g]);
  }
  double below = 0, belowWeighted = 0, best = -1;
  // Stays when no split has pixels on both sides, as with an empty histogram or a single grey.
  int threshold = 127;
  for (int t = 0; t < 255; ++t) {
    below += static_cast<double>(histogram[t]);
    belowWeighted += static_cast<double>(t) * static_cast<double>(histogram[t]);
    const double above = total - below;
    if (below == 0 || above == 0) continue;
    const double difference = belowWeighted / below - (weighted - belowWeighted) / above;
    const double between = below * above * difference * difference;
    // Strict, so the lowest of equal splits wins: with equal counts at 50 and 200, every t from 50
    // to 199 ties and 50 is kept.
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  return std::clamp(threshold, 1, 255);
}

std::vector<std::uint8_t> CellGreys::CellsAt(int threshold) const {
  std::vector<std::uint8_t> cells(fillAt.size());
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = fillAt[i] <= threshold ? 1 : 0;
  return cells;
}

// Uses the same comparison as CellsAt, so it equals the number of ones there without building the
// grid.
std::size_t CellGreys::FilledAt(int threshold) const {
  return static_cast<std::size_t>(
      std::count_if(fillAt.begin(), fillAt.end(), [&](std::uint16_t at) { return at <= threshold; }));
}

// The grid sides are checked before FitArea divides by them. The range tests are written so that a
// NaN share or gamma fails them too.
Area ImportArea(const GreyPicture& picture, const ImportSettings& settings) {
  Require(settings.width >= 1 && settings.width <= kMaxGridSide,
          {MessageId::kImportWidth, {kMaxGridSide, settings.width}});
  Require(settings.height >= 1 && settings.height <= kMaxGridSide,
          {MessageId::kImportHeight, {kMaxGridSide, settings.height}});
  Require(settings.mode != GridMode::kLines || (settings.share > 0 && settings.share <= 1),
          MessageId::kImportShare);
  Require(settings.levels.gamma >= kMinGamma && settings.levels.gamma <= kMaxGamma, MessageId::kImportGamma);
  Require(picture.width > 0 && picture.height > 0, MessageId::kImportNoPixels);
  if (!settings.area)
    return FitArea(settings.fit, picture.width, picture.height, settings.width, settings.height);
  const Area& a = *settings.area;
  // What lies outside an explicit rectangle's picture part is dropped, not read as white: x = -10
  // with width 30 becomes 0 to 20, and those 20 pixels are spread over the whole grid.
  const double x0 = std::max(a.x, 0.0), y0 = std::max(a.y, 0.0);
  const double x1 = std::min(a.x + a.width, static_cast<double>(picture.width));
  const double y1 = std::min(a.y + a.height, static_cast<double>(picture.height));
  // One NaN or infinity among the four makes the sum non-finite, so a single test covers them all.
  Require(std::isfinite(x0 + y0 + x1 + y1) && x1 > x0 && y1 > y0, MessageId::kImportEmptyArea);
  return {x0, y0, x1 - x0, y1 - y0};
}

CellGreys ImportCells(const GreyPicture& picture, const ImportSettings& settings) {
  const Area area = ImportArea(picture, settings);
  const int W = settings.width, H = settings.height;
  const std::array<std::uint64_t, 256> histogram = AreaHistogram(picture, area);
  const std::array<std::uint8_t, 256> table = LevelsTable(histogram, settings.levels);
  std::array<std::uint64_t, 256> levelled{};
  // Carries the counts through the mapping instead of reading the pixels again; levels that map to
  // one value are added together.
  for (int g = 0; g < 256; ++g) levelled[table[g]] += histogram[g];

  CellGreys cells;
  cells.width = W;
  cells.height = H;
  cells.otsu = OtsuThreshold(levelled);
  cells.mean.resize(static_cast<std::size_t>(W) * H);
  cells.fillAt.resize(cells.mean.size());

  const std::vector<Span> columns = Spans(area.x, area.width, W, picture.width);
  const std::vector<Span> rows = Spans(area.y, area.height, H, picture.height);
  // The full area of a cell, including any part past the picture; every mean and share is taken of
  // this.
  const double cellArea = (area.width / W) * (area.height / H);
  const bool lines = settings.mode == GridMode::kLines;
  // Grey: the weighted sum of each cell of a row of cells; lines: the weight of each level in each cell.
  std::vector<double> sums(static_cast<std::size_t>(W));
  std::vector<double> weights(lines ? static_cast<std::size_t>(W) * 256 : 0);

  for (int j = 0; j < H; ++j) {
    const Span& rowSpan = rows[static_cast<std::size_t>(j)];
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(weights.begin(), weights.end(), 0.0);
    for (int y = rowSpan.first; y <= rowSpan.last; ++y) {
      // The first row is tested first, so a span of one row gets its covered length once.
      const double wy = y == rowSpan.first  ? rowSpan.firstWeight
                        : y == rowSpan.last ? rowSpan.lastWeight
                                            : 1.0;
      const std::uint8_t* row = picture.levels.data() + static_cast<std::size_t>(y) * picture.width;
      for (int i = 0; i < W; ++i) {
        const Span& span = columns[static_cast<std::size_t>(i)];
        // Needed before the reads below: an empty span has last = -1, which would index before the
        // row.
        if (span.last < span.first) continue;
        if (lines) {
          double* cell = weights.data() + static_cast<std::size_t>(i) * 256;
          cell[table[row[span.first]]] += wy * span.firstWeight;
          if (span.last == span.first) continue;
          for (int x = span.first + 1; x < span.last; ++x) cell[table[row[x]]] += wy;
          cell[table[row[span.last]]] += wy * span.lastWeight;
        } else {
          double sum = span.firstWeight * table[row[span.first]];
          if (span.last != span.first) {
            // Pixels between the ends have weight 1 and add up exactly as integers.
            std::uint32_t whole = 0;
            for (int x = span.first + 1; x < span.last; ++x) whole += table[row[x]];
            sum += whole + span.lastWeight * table[row[span.last]];
          }
          sums[static_cast<std::size_t>(i)] += wy * sum;
        }
      }
    }
    for (int i = 0; i < W; ++i) {
      const std::size_t at = static_cast<std::size_t>(j) * W + i;
      // Margins of a padded picture are white, and never dark.
      const double outside =
          std::max(0.0, cellArea - columns[static_cast<std::size_t>(i)].inside * rowSpan.inside);
      double mean = 0;
      // 256 means that no threshold fills the cell, until a level below proves otherwise.
      std::uint16_t fillAt = 256;
      if (lines) {
        const double* cell = weights.data() + static_cast<std::size_t>(i) * 256;
        const double needed = settings.share * cellArea * (1 - kTolerance);
        double dark = 0, sum = 0;
        // Walks up the levels until enough of the cell is dark. With area 4 and share 0.15, 0.6 is
        // needed: weights of 0.5 at level 20 and 0.3 at level 90 give 90. White margins are left
        // out of `dark`, so a cell mostly outside may stay at 256.
        for (int v = 0; v < 256; ++v) {
          dark += cell[v];
          sum += v * cell[v];
          if (fillAt == 256 && dark >= needed) fillAt = static_cast<std::uint16_t>(v);
        }
        mean = (sum + 255.0 * outside) / cellArea;
      } else {
        mean = (sums[static_cast<std::size_t>(i)] + 255.0 * outside) / cellArea;
        // Thresholds are whole numbers, so a mean of 127.3 needs 128, while the tolerance keeps
        // 127.00000001 at 127.
        fillAt = static_cast<std::uint16_t>(std::clamp(std::ceil(mean - kTolerance), 0.0, 255.0));
      }
      // The stored mean is narrowed to float; fillAt comes from the double, so recomputing it from
      // this value could differ.
      cells.mean[at] = static_cast<float>(std::clamp(mean, 0.0, 255.0));
      cells.fillAt[at] = fillAt;
    }
  }
  return cells;
}

}  // namespace velmaro::imaging
