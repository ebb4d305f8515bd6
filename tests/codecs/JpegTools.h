#pragma once
// What the JPEG tests share: libjpeg's own tools run on our files, synthetic pictures, and decodings by
// every route reduced to what they give.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Bitmap.h"

namespace velmaro::test {

// Runs one of libjpeg's tools; its exit status (2 means warnings only).
int RunTool(const char* tool, const QStringList& args);
QString Q(const std::string& s);

struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> samples;
  TColor At(int x, int y) const {
    const std::uint8_t* p = samples.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    return channels == 1 ? MakeColor(p[0], p[0], p[0]) : MakeColor(p[0], p[1], p[2]);
  }
};
// Binary P5/P6 with maxval 255, as djpeg writes them.
Pnm ReadPnm(const std::string& path);
void WritePpm(const std::string& path, const Bitmap& bitmap);
// Smooth gradients with noise and hard edges, an odd size that fills no whole MCU: every stage of the
// codec (subsampling, edge blocks, the quantisers' dithering) has something to do.
Bitmap Synthetic(int width, int height);
// A file made once with cjpeg from Synthetic(61, 37) ("s420.jpg", "progressive.jpg", ...; see
// JpegTools.cpp), or "testdata:NAME" for a public sample file.
std::string InputPath(const std::string& name);
// djpeg's decoding of `jpeg` with the options that match DecodeJpeg(…, fewColours).
Pnm Djpeg(const std::string& jpeg, bool quantised);
void ExpectSamePixels(const Bitmap& ours, const Pnm& reference);
// DecodeJpegFile of the file at `path`, read through its descriptor.
Bitmap DecodeFile(const std::string& path, bool fewColours, unsigned threads);

// What a decoding gives: the error text, or the picture's rows.
struct Outcome {
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rows;
  bool operator==(const Outcome&) const = default;
};
// From the bytes, or through DecodeJpegFile from a file of them.
Outcome DecodeOutcome(const std::vector<std::uint8_t>& bytes, unsigned threads, bool fromFile = false);
// The same through StreamJpeg, or through StreamJpegFile from a file of the bytes; a file they leave to
// DecodeJpeg reads as one thread's decoding. A row that comes again with other pixels is an error.
Outcome StreamOutcome(const std::vector<std::uint8_t>& bytes, unsigned threads, bool fromFile);
// Where the first scan's coded bits begin.
std::size_t EntropyStart(const std::vector<std::uint8_t>& bytes);

}  // namespace velmaro::test
