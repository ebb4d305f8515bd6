#pragma once
// Our own Huffman decoding of a sequential JPEG's blocks, in libjpeg's place. libjpeg takes two table
// steps for most coefficients (the code, then its bits); ours takes one (code and bits together) and
// reads further ahead, for the same coefficients: every bit, marker, bad code and missing byte is
// treated as libjpeg treats it, so what follows in libjpeg (and every pixel) is the same.
#include <array>
#include <cstdint>

#include "platform/JpegCodec.h"

namespace velmaro::jpeg {

// A Huffman table's codes as libjpeg assigns them (canonically, by length), with what decoding by length
// needs.
struct CanonicalCodes {
  int count = 0;
  std::array<std::uint8_t, 256> length{};  // by place in the table's list of symbols
  std::array<std::uint32_t, 256> code{};
  std::array<std::int32_t, 18> maxCode{};      // by length: the largest code, -1 if none
  std::array<std::int32_t, 18> valueOffset{};  // by length: a code's place in the list less the code
};
// False for a table libjpeg refuses: more than 256 codes, or more codes of a length than it can hold.
bool AssignCodes(const JHUFF_TBL& table, CanonicalCodes& out);

// jpeg_start_decompress, then our block decoding in libjpeg's place where the file allows it: one
// sequential Huffman scan of 8-bit samples holding every component, without restart markers, decoded
// at full size and not dithered. Anything else stays with libjpeg.
void StartDecompress(jpeg_decompress_struct& cinfo);

// Bytes 0xFF 0xFF ... 0x00 in the coded data (a 0xFF of data with fill bytes, which no encoder writes)
// libjpeg reads one way or the other depending on how far it has read ahead: where our decoding meets
// them it raises a libjpeg error with ErrorManager::handedBack set (Codec::Run throws HandedBack), and the
// file is decoded again with libjpeg's own block decoding. The rows given before that are libjpeg's.

// Whether StartDecompress puts our decoding in place (on by default); off, every file is decoded by
// libjpeg alone. For the tests and fuzzers that hold the two against each other.
void SetOwnBlockDecoding(bool on);

// While one lives, decodings started on its thread keep libjpeg's own block decoding.
class LibjpegBlocksHere {
 public:
  LibjpegBlocksHere();
  ~LibjpegBlocksHere();
  LibjpegBlocksHere(const LibjpegBlocksHere&) = delete;
  LibjpegBlocksHere& operator=(const LibjpegBlocksHere&) = delete;

 private:
  bool before_;
};

}  // namespace velmaro::jpeg
