/*
 * Tests the import of a grey picture into a grid of cells, from fitting an area to deciding which
 * cells are filled. Small pictures with countable pixels have their results worked out by hand,
 * while larger synthetic ones are compared with Pillow, which is run as a separate python3
 * process. Most tests build a picture from a function of x and y, pass it with an ImportSettings
 * to ImportCells, and check the means or the threshold at which each cell fills. Others check the
 * fitted areas, the level table and Otsu threshold, and the grey conversion directly. The last
 * test counts connected strokes, since a cell-by-cell comparison would not show that a line had
 * been broken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "imaging/BlackTest.h"
#include "imaging/GridImport.h"
#include "tests/support/TestSupport.h"

namespace velmaro::imaging {
namespace {

// Levels are stored row by row, and `level` must return 0 to 255 because the cast to a byte wraps
// anything else.
GreyPicture Grey(int width, int height, const std::function<int(int x, int y)>& level) {
  GreyPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.levels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(level(x, y));
  return picture;
}

// A photo-like picture: gradients, a dark disc and a fine texture.
GreyPicture PhotoLike(int width, int height) {
  return Grey(width, height, [&](int x, int y) {
    const double dx = x - width * 0.4, dy = y - height * 0.6;
    double v = 40 + 170.0 * x / width + 30.0 * y / height;
    // The disc's radius is 0.2 * sqrt(width * height), about 111 pixels at 640 x 480.
    if (dx * dx + dy * dy < width * height * 0.04) v *= 0.3;
    v += 20 * std::sin(x * 0.7) * std::cos(y * 0.3);
    // The gradients and the texture can add up to as much as 260, so the clamp has to come before
    // the conversion to a byte.
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
  });
}

// The smallest whole factor that puts every cell edge of [start, start + length) split into `cells` on a
// pixel edge.
int EdgeFactor(double start, double length, int cells) {
  // If the start and the cell size both become whole, so does every edge start + i * size. For 13
  // pixels onto 50 cells the size is 0.26, and the first k that works is 50, giving 13 enlarged
  // pixels per cell. The tolerance absorbs the rounding of sizes such as 101 / 7.
  for (int k = 1; k < 100000; ++k) {
    auto whole = [&](double v) { return std::abs(v * k - std::round(v * k)) < 1e-6; };
    if (whole(start) && whole(length / cells)) return k;
  }
  // With no factor found the picture is left at its own size, and cell edges may then cut through
  // pixels.
  return 1;
}

// Pillow's box-filtered resize of the picture (or of an area of it), as an independent model. Pillow
// weighs a source pixel wholly or not at all, by its centre; the picture is first enlarged by whole
// factors (each pixel copied), which keeps every area's mean and puts each cell's edges on pixel edges.
std::vector<int> PillowBox(const GreyPicture& picture, int width, int height, const Area& area) {
  // The result is in row order, like the cells it is compared with. Pillow rejects a box reaching
  // outside the image, so this suits stretch and crop areas but not padded ones.
  const std::string dir = test::TempDir();
  std::vector<std::uint8_t> pgm;
  const std::string header =
      "P5 " + std::to_string(picture.width) + " " + std::to_string(picture.height) + " 255\n";
  pgm.assign(header.begin(), header.end());
  pgm.insert(pgm.end(), picture.levels.begin(), picture.levels.end());
  test::WriteBytes(dir + "/in.pgm", pgm);
  const int fx = EdgeFactor(area.x, area.width, width), fy = EdgeFactor(area.y, area.height, height);
  char script[512];
  // The box is scaled by the same factors as the picture, and 17 significant digits carry each
  // double over unchanged. The script uses single quotes only, because the shell command wraps it
  // in double quotes.
  std::snprintf(script, sizeof script,
                "from PIL import Image; import sys; im = Image.open('%s/in.pgm'); "
                "im = im.resize((im.width * %d, im.height * %d), Image.NEAREST); "
                "im = im.resize((%d, %d), Image.BOX, box=(%.17g, %.17g, %.17g, %.17g)); "
                "sys.stdout.buffer.write(im.tobytes())",
                dir.c_str(), fx, fy, width, height, area.x * fx, area.y * fy, (area.x + area.width) * fx,
                (area.y + area.height) * fy);
  FILE* pipe = popen(("/usr/bin/python3 -c \"" + std::string(script) + "\"").c_str(), "r");
  std::vector<int> out;
  // `c` is an int so that a white byte, 255, stays distinct from EOF. If the pipe can't be opened
  // or Python fails, the output comes back short or empty, which the callers catch by comparing
  // sizes.
  for (int c; pipe && (c = std::fgetc(pipe)) != EOF;) out.push_back(c);
  if (pipe) pclose(pipe);
  return out;
}

TEST(GridImportTest, AreaMeanMatchesPillowsBoxFilter) {
  struct Case {
    int sourceWidth, sourceHeight, width, height;
  } const cases[] = {
      {120, 90, 40, 30},   // exact multiples
      {120, 90, 30, 30},   // a multiple one way only
      {101, 97, 7, 13},    // prime ratios
      {211, 37, 1, 53},    // one column, and taller than the source
      {37, 211, 53, 1},    // one row
      {13, 7, 50, 31},     // enlargement
      {640, 480, 80, 60},  // a photo's ratio
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " -> " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const GreyPicture picture = PhotoLike(c.sourceWidth, c.sourceHeight);
    ImportSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.fit = Fit::kStretch;
    const CellGreys cells = ImportCells(picture, settings);
    const std::vector<int> model = PillowBox(picture, c.width, c.height, ImportArea(picture, settings));
    ASSERT_EQ(model.size(), cells.mean.size()) << "python3 with PIL is needed";
    // Pillow returns whole grey levels while the means are fractional, so a difference of up to
    // one level is accepted.
    for (std::size_t i = 0; i < model.size(); ++i)
      ASSERT_LE(std::abs(cells.mean[i] - model[i]), 1.0) << "cell " << i;
  }
  // A centred crop of fractional bounds.
  const GreyPicture picture = PhotoLike(333, 200);
  ImportSettings settings;
  settings.width = 17;
  settings.height = 11;
  const Area area = ImportArea(picture, settings);
  const std::vector<int> model = PillowBox(picture, 17, 11, area);
  const CellGreys cells = ImportCells(picture, settings);
  ASSERT_EQ(model.size(), cells.mean.size());
  for (std::size_t i = 0; i < model.size(); ++i)
    ASSERT_LE(std::abs(cells.mean[i] - model[i]), 1.0) << "cell " << i;
}

// Crop takes the largest centred area of the grid's shape: a square grid on 4000 x 3000 gets a
// side of 3000, starting at (4000 - 3000) / 2 = 500. Pad takes the smallest area holding the whole
// picture, so its side is 4000 and it starts at (3000 - 4000) / 2 = -500, outside the picture.
TEST(GridImportTest, FitAreas) {
  struct Case {
    Fit fit;
    int w, h, gw, gh;
    Area area;
  } const cases[] = {
      {Fit::kCrop, 4000, 3000, 50, 50, {500, 0, 3000, 3000}},
      {Fit::kCrop, 3000, 4000, 50, 50, {0, 500, 3000, 3000}},
      {Fit::kCrop, 4000, 3000, 80, 60, {0, 0, 4000, 3000}},
      {Fit::kPad, 4000, 3000, 50, 50, {0, -500, 4000, 4000}},
      {Fit::kPad, 3000, 4000, 50, 50, {-500, 0, 4000, 4000}},
      {Fit::kStretch, 4000, 3000, 50, 50, {0, 0, 4000, 3000}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitArea(c.fit, c.w, c.h, c.gw, c.gh), c.area) << c.w << "x" << c.h;

  // An explicit rectangle is brought into the picture.
  const GreyPicture picture = Grey(10, 10, [](int, int) { return 0; });
  ImportSettings settings;
  // Across, -5 to 5 is cut to 0 to 5; down, 2 to 102 is cut to 2 to 10, which leaves 5 x 8.
  settings.area = Area{-5, 2, 10, 100};
  EXPECT_EQ(ImportArea(picture, settings), (Area{0, 2, 5, 8}));
  settings.area = Area{20, 0, 5, 5};
  EXPECT_EQ(test::ErrorOf([&] { ImportArea(picture, settings); }),
            "The rectangle holds nothing of the picture");
  // The rectangle is cleared first, so that the next error can come only from the grid's width.
  settings.area.reset();
  settings.width = 1001;
  EXPECT_EQ(test::ErrorOf([&] { ImportArea(picture, settings); }),
            "The grid's width must be 1 to 1000, not 1001");
}

TEST(GridImportTest, ModesOnCountableCells) {
  // 3 x 3 onto 2 x 2: each cell covers 1.5 x 1.5 pixels, the black centre a quarter pixel of each.
  const GreyPicture dot = Grey(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 0 : 255; });
  ImportSettings settings;
  settings.width = settings.height = 2;
  settings.fit = Fit::kStretch;
  CellGreys grey = ImportCells(dot, settings);
  // Each cell has 2 white pixels' worth out of 2.25, a mean of 226.67, which fills from threshold
  // 227.
  for (float mean : grey.mean) EXPECT_NEAR(mean, 255.0 * 2 / 2.25, 1e-4);
  EXPECT_EQ(grey.fillAt, std::vector<std::uint16_t>(4, 227));

  settings.mode = GridMode::kLines;
  // In this mode a cell fills at the lowest threshold where its dark share reaches `share`. The
  // dot's 0.111 is enough for 0.11 at threshold 0; 0.12 also needs the white pixels, which count
  // as dark only at 255.
  settings.share = 0.11;  // the dot is 1 / 9 of each cell
  EXPECT_EQ(ImportCells(dot, settings).fillAt, std::vector<std::uint16_t>(4, 0));
  settings.share = 0.12;
  EXPECT_EQ(ImportCells(dot, settings).fillAt, std::vector<std::uint16_t>(4, 255));

  // 4 x 4 onto 2 x 2, one dark pixel of level 100 in the top left cell: at 100 that cell has a quarter.
  const GreyPicture corner = Grey(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 100 : 200; });
  // Exactly a quarter is enough, so the share is inclusive. Grey mode averages the same cell
  // instead: (100 + 3 * 200) / 4 = 175.
  settings.share = 0.25;
  const CellGreys lines = ImportCells(corner, settings);
  EXPECT_EQ(lines.fillAt, (std::vector<std::uint16_t>{100, 200, 200, 200}));
  EXPECT_EQ(lines.CellsAt(150), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(lines.FilledAt(99), 0u);
  settings.mode = GridMode::kGrey;
  EXPECT_EQ(ImportCells(corner, settings).fillAt, (std::vector<std::uint16_t>{175, 200, 200, 200}));

  // Padding: a black 4 x 2 picture in a square grid gets white margins above and below.
  const GreyPicture bar = Grey(4, 2, [](int, int) { return 0; });
  settings.fit = Fit::kPad;
  const CellGreys padded = ImportCells(bar, settings);
  for (float mean : padded.mean) EXPECT_NEAR(mean, 127.5, 1e-4);
  settings.mode = GridMode::kLines;
  settings.share = 0.5;
  EXPECT_EQ(ImportCells(bar, settings).FilledAt(255), 4u);
  // The margin is averaged as white but never counts as dark, even at 255 where white pixels of
  // the picture do. Half of each cell is margin, so a share of 0.51 can't be reached.
  settings.share = 0.51;
  EXPECT_EQ(ImportCells(bar, settings).FilledAt(255), 0u);
}

TEST(GridImportTest, LevelsAndOtsu) {
  std::array<std::uint64_t, 256> histogram{};
  histogram[50] = 100;
  histogram[200] = 100;
  const auto stretched = LevelsTable(histogram, {true, 1.0});
  EXPECT_EQ(stretched[50], 0);
  // Stretching 50..200 onto 0..255 puts 125 at 127.5, which rounds up.
  EXPECT_EQ(stretched[125], 128);
  EXPECT_EQ(stretched[200], 255);
  // The darkest 1 % goes to black: one stray pixel does not hold the stretch back.
  histogram[0] = 1;
  EXPECT_EQ(LevelsTable(histogram, {true, 1.0})[50], 0);
  const auto gamma = LevelsTable(histogram, {false, 2.0});
  EXPECT_EQ(gamma[64], 128);  // 255 (64 / 255) ^ 0.5 = 127.7
  EXPECT_EQ(gamma[0], 0);
  EXPECT_EQ(gamma[255], 255);

  histogram = {};
  histogram[40] = 60;
  histogram[200] = 40;
  // Every threshold from 40 to 199 splits two levels alike; the lowest of them is expected.
  EXPECT_EQ(OtsuThreshold(histogram), 40);
  histogram[120] = 50;
  const int t = OtsuThreshold(histogram);
  // With three levels the middle one may fall on either side, so both splits are accepted.
  EXPECT_TRUE(t == 40 || (t >= 120 && t < 200)) << t;
}

TEST(GridImportTest, GreyIsCreationsLuminance) {
  Bitmap picture(256, 3);
  for (int x = 0; x < 256; ++x) {
    picture.SetPixel(x, 0, MakeColor(x, 255 - x, x / 2));
    picture.SetPixel(x, 1, MakeColor(x, x, x));
    // The odd multipliers make each channel run through all 256 values once, in a scrambled order.
    picture.SetPixel(x, 2, MakeColor((x * 37) & 255, (x * 91) & 255, (x * 53) & 255));
  }
  const GreyPicture grey = GreyOf(picture);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(grey.At(x, y), Luminance(picture.Pixel(x, y))) << x << "," << y;
}

// Strokes 1/40 of the picture wide, well apart: a ring, a diagonal, a V and a hook.
GreyPicture LineDrawing(int side) {
  const double half = side / 80.0;
  auto nearSegment = [&](double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    // Clamping the projection to the segment measures distance from the nearer end beyond it,
    // which gives the strokes round caps. The two ends must differ, or the division is by zero.
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - ax - t * vx, py - ay - t * vy) <= half;
  };
  return Grey(side, side, [&](int x, int y) {
    const double px = (x + 0.5) / side, py = (y + 0.5) / side;
    // The ring is measured in fractions of the side, so the half width in pixels is divided by
    // `side`.
    const bool ring = std::abs(std::hypot(px - 0.27, py - 0.27) - 0.18) <= half / side;
    const bool diagonal = nearSegment(x, y, 0.6 * side, 0.08 * side, 0.92 * side, 0.55 * side);
    const bool v = nearSegment(x, y, 0.08 * side, 0.62 * side, 0.3 * side, 0.92 * side) ||
                   nearSegment(x, y, 0.3 * side, 0.92 * side, 0.5 * side, 0.62 * side);
    const bool hook = nearSegment(x, y, 0.65 * side, 0.75 * side, 0.92 * side, 0.75 * side) ||
                      nearSegment(x, y, 0.92 * side, 0.75 * side, 0.92 * side, 0.93 * side);
    return ring || diagonal || v || hook ? 20 : 235;
  });
}

// Counts groups of filled cells by flood fill, with cells that touch only at a corner belonging
// together.
int EightConnectedParts(const std::vector<std::uint8_t>& cells, int width, int height) {
  std::vector<std::uint8_t> seen(cells.size(), 0);
  int parts = 0;
  for (std::size_t start = 0; start < cells.size(); ++start) {
    if (!cells[start] || seen[start]) continue;
    ++parts;
    std::vector<std::size_t> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int x = static_cast<int>(stack.back() % width), y = static_cast<int>(stack.back() / width);
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Checked before the index is formed, as a step off one row's end would otherwise land
          // in the next row.
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
          // Marking a cell when it is pushed, not when it is popped, keeps it from entering the
          // stack twice.
          if (cells[n] && !seen[n]) seen[n] = 1, stack.push_back(n);
        }
    }
  }
  return parts;
}

TEST(GridImportTest, LinesKeepThinStrokesConnected) {
  const GreyPicture drawing = LineDrawing(1200);
  for (const int side : {30, 50}) {
    ImportSettings settings;
    settings.width = settings.height = side;
    settings.mode = GridMode::kLines;
    const CellGreys cells = ImportCells(drawing, settings);
    // The four parts are the ring, the diagonal, the V and the hook. A higher count means a stroke
    // broke or a stray cell filled, a lower one that strokes merged or vanished. At 30 cells a
    // side each cell is 40 pixels wide and the strokes only 30; threshold 127 lies between ink at
    // 20 and paper at 235.
    EXPECT_EQ(EightConnectedParts(cells.CellsAt(127), side, side), 4) << side;
  }
}

}  // namespace
}  // namespace velmaro::imaging
