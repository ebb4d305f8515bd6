#pragma once
// JPEG through libjpeg: float DCT both ways; errors become "JPEG error #n" with libjpeg's message number.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/Bitmap.h"
#include "core/ByteSink.h"

namespace velmaro {

// Full size, the pixels djpeg -dct float gives. 24 bits; a greyscale file, or any file when fewColours (a
// screen of 256 colours or fewer), gives 8 bits with libjpeg's own quantiser (236 evenly spaced greys, or
// a two-pass map of at most 236 colours, Floyd-Steinberg dithered). Warnings are ignored: a file cut
// short decodes, the missing part filled in by libjpeg. A header claiming more than Bitmap::kMaxPixels
// is refused with the too-large text before anything is allocated or decoded. Up to `threads` threads
// (no more than the usable cores) decode bands of rows of a large picture at once; the pixels, and any
// error, are those of one thread.
Bitmap DecodeJpeg(std::span<const std::uint8_t> data, bool fewColours = false, unsigned threads = 1);
// The same from an open regular file that each decoding thread reads a piece at a time from its start,
// so that the file is never held whole; its end is met as the bytes' end would be. A file that cannot be
// read fails with "Stream read error".
Bitmap DecodeJpegFile(int fd, bool fewColours = false, unsigned threads = 1);
// Receives decoded rows: row y as Width x 4 bytes, blue, green, red and one of no meaning (four-byte pixels
// take fewer steps to read).
using JpegRowSink = std::function<void(int y, const std::uint8_t* bgrx)>;
// DecodeJpeg(data, false, threads)'s rows handed to `row` instead of kept in a picture, after `start` was
// told the size. The rows come from up to `threads` threads, in any order and possibly at once; after a
// band failed a row may come again, with the same pixels. Throws what DecodeJpeg throws; an exception
// from `start` or `row` stops the decoding and comes out of StreamJpeg. False, with nothing decoded, for a
// file DecodeJpeg gives 8 bits (greyscale).
bool StreamJpeg(std::span<const std::uint8_t> data, unsigned threads,
                const std::function<void(int width, int height)>& start, const JpegRowSink& row);
// The same from an open regular file, as DecodeJpegFile reads it (on one thread the rows come in order).
bool StreamJpegFile(int fd, unsigned threads, const std::function<void(int width, int height)>& start,
                    const JpegRowSink& row);
// Quality 100, baseline tables, sequential, from a 24-bit copy of the picture: the bytes cjpeg -quality
// 100 -baseline -dct float gives for the same pixels. A picture without pixels gives "JPEG error #32".
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap);
// The same bytes handed to `write` as libjpeg makes them, kEncodeBufferBytes at a time (the rest last).
// An exception from `write` ends the encoding and comes out of here.
inline constexpr std::size_t kEncodeBufferBytes = std::size_t{128} << 10;
void EncodeJpeg(const Bitmap& bitmap, const ByteSink& write);

}  // namespace velmaro
