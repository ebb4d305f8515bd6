// Reads arbitrary bytes as a bitmap; whatever reads must write and read back to the same picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/BmpFile.h"
#include "core/Errors.h"

namespace {

bool SamePicture(const velmaro::Bitmap& a, const velmaro::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format() ||
      a.ColorTable() != b.ColorTable() || a.Masks() != b.Masks() || a.Stride() != b.Stride())
    return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Bitmap first;
  try {
    first = velmaro::ReadBmp(std::span<const std::uint8_t>(data, size));
  } catch (const velmaro::Error&) {
    return 0;
  }
  const std::vector<std::uint8_t> written = velmaro::WriteBmp(first);
  // A picture that read must write a file that reads again; any error here is a finding.
  const velmaro::Bitmap second = velmaro::ReadBmp(written);
  if (!SamePicture(first, second)) std::abort();

  // Rewritten a band at a time without a change, the file is the one the whole picture writes (in its
  // plain form for run-length data, which a band never keeps).
  velmaro::Bitmap plain = first;
  plain.SetSourceFile(nullptr);
  const std::vector<std::uint8_t> plainBytes = first.SourceFile() ? velmaro::WriteBmp(plain) : written;
  std::vector<std::uint8_t> banded;
  const velmaro::RowReader read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset > size || size - offset < into.size()) return false;
    std::memcpy(into.data(), data + offset, into.size());
    return true;
  };
  if (velmaro::RewriteBmpRows(
          std::span<const std::uint8_t>(data, size), size, read, [](int) {}, [](velmaro::Bitmap&, int) {},
          [&](std::span<const std::uint8_t> bytes) {
            banded.insert(banded.end(), bytes.begin(), bytes.end());
          }) &&
      banded != plainBytes)
    std::abort();

  // Plain form as well, for run-length pictures that gave their own bytes back.
  if (first.SourceFile() && !SamePicture(first, velmaro::ReadBmp(plainBytes))) std::abort();
  return 0;
}
