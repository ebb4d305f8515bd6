#pragma once
// Windows bitmap files: every header and pixel kind, read defensively; written in the picture's own format.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/Bitmap.h"
#include "core/ByteSink.h"

namespace velmaro {

// Reads the 12-byte core header and info headers of 40 bytes or more (the fields past the first 40 are
// ignored, the masks of a bit-field file excepted); 1, 4, 8, 16, 24 and 32 bits; uncompressed, bit-field,
// RLE8 and RLE4 data. The picture keeps the file's pixel format, colour table and masks. 16 bits without
// bit fields are 5-5-5, 32 bits 8-8-8. Masks must be non-zero, contiguous, disjoint and within the pixel.
// Pixels that run-length codes skip take colour-table entry 0; the file's bytes stay with the picture
// (SourceFile) until it changes.
// Throws Error("Bitmap image is not valid") for a file that is no bitmap (also colour indexes past the
// table and run-length codes past a row or the picture), "Stream read error" when the pixel data ends
// early, and PictureTooLargeText for pictures above Bitmap::kMaxPixels, before any pixel is allocated.
Bitmap ReadBmp(std::span<const std::uint8_t> file);
// The same picture for a file of `fileSize` bytes whose first bytes are `head` (all of the headers and
// the colour table, up to the pixel data): its rows read by `read(offset, into)`, which fills `into`
// with the file's bytes from `offset` or gives false, a band at a time straight into their places,
// without the whole file in memory. nullopt, with nothing read, for run-length data.
using RowReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;
std::optional<Bitmap> ReadBmpRows(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                                  const RowReader& read);
// The rows of the same file passed through `change` a band at a time, and the file WriteBmp gives for the
// changed picture handed to `write` as it is made, neither file held whole. `begin` gets the picture's
// height once the headers are read, before any row; `change` gets a picture of the file's width and
// format holding rows top.. of the picture, bands from the bottom up. Run-length codes are all checked
// before anything is written, then decoded a band at a time; the file written is the plain one of the
// changed picture. False, with nothing read past `head`, for uncompressed rows whose colour table is
// shorter than the indexes can reach (whose rows must all be checked first).
using BandChange = std::function<void(Bitmap& band, int top)>;
bool RewriteBmpRows(std::span<const std::uint8_t> head, std::uint64_t fileSize, const RowReader& read,
                    const std::function<void(int height)>& begin, const BandChange& change,
                    const ByteSink& write);
// The pieces of such a file written a band at a time: the headers of a picture like `like` (its width,
// format, colour table and masks) with `height` rows, then each band's rows, bottom row first, the bands
// from the bottom of the picture up.
std::vector<std::uint8_t> BmpHeaders(const Bitmap& like, std::size_t height);
void WriteBmpRows(const Bitmap& band, const ByteSink& write);
// The file bytes of a picture: a 40-byte info header, bottom-up rows, bit fields only for masks other than
// the defaults. A run-length picture unchanged since it was read gives its file back; an empty picture
// gives no bytes.
std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap);
// The same bytes handed to `write` as they are made: the headers, then bands of rows of at most about
// kWriteBandBytes (one row at least).
inline constexpr std::size_t kWriteBandBytes = std::size_t{256} << 10;
void WriteBmp(const Bitmap& bitmap, const ByteSink& write);

}  // namespace velmaro
