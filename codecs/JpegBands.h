#pragma once
// Decoding a large JPEG in bands of rows on several threads, with the rows and any error of one thread.
#include <cstdint>

#include "codecs/JpegCodec.h"

namespace velmaro::jpeg {

enum class Bands {
  kNotSplit,  // nothing done: the picture is too small, or dithered, or of several scans
  kDone,      // every row is in place and the file read to its end
  kFailed,    // a band failed: decode the file again in one piece for the rows and the error it gives
};

// Shares out the rows of `d`, started on `input` and still at row 0, among up to `threads` threads (and
// no more than the usable cores), each decoding the file from its start with a decompressor (and source)
// of its own and skipping (entropy decoding only) to the chunks of rows it takes. Unless kNotSplit, `d` is
// used up. An exception from the target's sink stops every thread and comes out of here.
Bands DecodeInBands(Decompressor& d, const Input& input, unsigned threads, const RowTarget& target);

}  // namespace velmaro::jpeg
