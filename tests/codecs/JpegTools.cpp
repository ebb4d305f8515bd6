#include "tests/codecs/JpegTools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <utility>

#include "core/Errors.h"
#include "files/InputFiles.h"
#include "codecs/JpegFile.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {

// Runs one of libjpeg's tools; its exit status (2 means warnings only).
int RunTool(const char* tool, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) ADD_FAILURE() << tool << " not found (package libjpeg-turbo-progs)";
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, args);
  if (!process.waitForFinished(60000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Binary P5/P6 with maxval 255, as djpeg writes them.
Pnm ReadPnm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::size_t pos = 0;
  auto token = [&] {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    std::string t;
    while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
    return t;
  };
  Pnm pnm;
  const std::string magic = token();
  pnm.channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
  pnm.width = std::stoi(token());
  pnm.height = std::stoi(token());
  EXPECT_EQ(token(), "255");
  ++pos;
  pnm.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  EXPECT_EQ(pnm.samples.size(), static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels) << path;
  return pnm;
}

void WritePpm(const std::string& path, const Bitmap& bitmap) {
  const std::string header =
      "P6\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.Pixel(x, y);
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                                 static_cast<std::uint8_t>(BlueOf(c))});
    }
  WriteBytes(path, bytes);
}

// Smooth gradients with noise and hard edges, an odd size that fills no whole MCU: every stage of the
// codec (subsampling, edge blocks, the quantisers' dithering) has something to do.
Bitmap Synthetic(int width, int height) {
  Bitmap b(width, height);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      const int noise = static_cast<int>((seed >> 16) % 41) - 20;
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      const bool edge = (x / 9 + y / 7) % 3 == 0;
      b.SetPixel(x, y,
                 MakeColor(clamp(x * 255 / width + noise), clamp(y * 255 / height - noise),
                           edge ? 255 : clamp((x + y) * 2 + noise)));
    }
  return b;
}

// The folder of generated inputs, made once with cjpeg from our synthetic picture.
const std::string& Inputs() {
  static const std::string dir = [] {
    const std::string d = TempDir();
    WritePpm(d + "/synthetic.ppm", Synthetic(61, 37));
    const std::vector<std::pair<const char*, QStringList>> variants = {
        {"s420.jpg", {}},
        {"s444.jpg", {"-sample", "1x1"}},
        {"s422.jpg", {"-sample", "2x1"}},
        {"progressive.jpg", {"-progressive"}},
        {"arithmetic.jpg", {"-arithmetic"}},
        {"restart.jpg", {"-restart", "1", "-quality", "50"}},
        {"rgb.jpg", {"-rgb"}},
        {"grey.jpg", {"-grayscale"}},
        {"grey-progressive.jpg", {"-grayscale", "-progressive"}},
    };
    for (const auto& [name, options] : variants) {
      QStringList args = options;
      args << "-outfile" << Q(d + "/" + name) << Q(d + "/synthetic.ppm");
      EXPECT_EQ(RunTool("cjpeg", args), 0) << name;
    }
    return d;
  }();
  return dir;
}

std::string InputPath(const std::string& name) {
  return name.rfind("testdata:", 0) == 0 ? TestData("jpeg/" + name.substr(9)) : Inputs() + "/" + name;
}

// djpeg's decoding of `jpeg` with the options that match DecodeJpeg(…, fewColours).
Pnm Djpeg(const std::string& jpeg, bool quantised) {
  const std::string out = TempDir() + "/djpeg.pnm";
  QStringList args{"-dct", "float"};
  if (quantised)
    args << "-colors"
         << "236"
         << "-dither"
         << "fs";
  args << "-pnm"
       << "-outfile" << Q(out) << Q(jpeg);
  const int status = RunTool("djpeg", args);
  EXPECT_TRUE(status == 0 || status == 2) << "djpeg exit " << status;
  return ReadPnm(out);
}

void ExpectSamePixels(const Bitmap& ours, const Pnm& reference) {
  ASSERT_EQ(ours.Width(), reference.width);
  ASSERT_EQ(ours.Height(), reference.height);
  int mismatches = 0;
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x)
      if (ours.Pixel(x, y) != reference.At(x, y) && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << ours.Pixel(x, y) << " vs "
                      << reference.At(x, y);
      }
  EXPECT_EQ(mismatches, 0);
}

// DecodeJpegFile of the file at `path`, read through its descriptor.
Bitmap DecodeFile(const std::string& path, bool fewColours, unsigned threads) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const DescriptorCloser closer(fd);
  return DecodeJpegFile(fd, fewColours, threads);
}

// From the bytes, or through DecodeJpegFile from a file of them.
Outcome DecodeOutcome(const std::vector<std::uint8_t>& bytes, unsigned threads, bool fromFile) {
  Outcome o;
  try {
    const std::string path = TempDir() + "/decode.jpg";
    if (fromFile) WriteBytes(path, bytes);
    const Bitmap b = fromFile ? DecodeFile(path, false, threads) : DecodeJpeg(bytes, false, threads);
    o.width = b.Width();
    o.height = b.Height();
    const std::size_t rowBytes =
        static_cast<std::size_t>(b.Width()) * (b.Format() == PixelFormat::pf8bit ? 1 : 3);
    for (int y = 0; y < b.Height(); ++y) o.rows.insert(o.rows.end(), b.ScanLine(y), b.ScanLine(y) + rowBytes);
  } catch (const Error& e) {
    o.error = e.what();
  }
  return o;
}

// The same through StreamJpeg, or through StreamJpegFile from a file of the bytes; a file they leave to
// DecodeJpeg reads as one thread's decoding.
Outcome StreamOutcome(const std::vector<std::uint8_t>& bytes, unsigned threads, bool fromFile) {
  Outcome o;
  const std::string path = TempDir() + "/stream.jpg";
  WriteBytes(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const DescriptorCloser closer(fd);
  std::mutex mutex;
  std::set<int> seen;
  bool changed = false;
  try {
    const auto stream = [&](const auto& start, const JpegRowSink& row) {
      return fromFile ? StreamJpegFile(fd, threads, start, row) : StreamJpeg(bytes, threads, start, row);
    };
    const bool streamed = stream(
        [&](int width, int height) {
          o.width = width;
          o.height = height;
          o.rows.assign(static_cast<std::size_t>(width) * 3 * height, 0);
        },
        [&](int y, const std::uint8_t* bgrx) {
          // Kept as three-byte rows, to compare with a picture's; a row that comes again must not change.
          auto at = o.rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(o.width) * 3 * y);
          const std::lock_guard lock(mutex);  // rows come from several threads at once
          if (!seen.insert(y).second)
            for (int x = 0; x < o.width; ++x)
              if (!std::equal(bgrx + 4 * x, bgrx + 4 * x + 3, at + 3 * x)) changed = true;
          for (int x = 0; x < o.width; ++x, bgrx += 4) at = std::copy(bgrx, bgrx + 3, at);
        });
    if (changed) o.error = "a row came again with other pixels";
    if (!streamed) return DecodeOutcome(bytes, 1);
  } catch (const Error& e) {
    o = Outcome{};
    o.error = e.what();
  }
  return o;
}

// Where the first scan's coded bits begin.
std::size_t EntropyStart(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 2; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
      return i + 2 + ((std::size_t{bytes[i + 2]} << 8) | bytes[i + 3]);
  ADD_FAILURE() << "no scan";
  return bytes.size();
}

}  // namespace velmaro::test
