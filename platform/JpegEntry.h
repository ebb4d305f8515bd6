#pragma once
// Starting a decoder in the middle of a sequential JPEG. libjpeg can only reach a row by entropy-decoding
// every row before it, which for a detailed photo is two thirds of the work of decoding them. Our own
// scan of the Huffman codes only notes where each row of blocks begins and what the DC predictions are
// there; from that a short stream is made (a header for the rest of the picture, one made-up row of
// blocks that sets the DC predictions, then the file's own bits from that row on) which libjpeg decodes
// as if it were the rest of the picture, sample for sample as it decodes those rows of the file.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/JpegCodec.h"

namespace velmaro::jpeg {

// A Huffman table of the file, both ways.
struct HuffmanCodes {
  std::array<std::uint16_t, 1 << 10> look{};  // the next 10 bits: (length << 8) | symbol; 0 if longer
  std::array<std::uint16_t, 1 << 12> fast{};  // AC, the next 12 bits: that code's and its coefficient's bits
  std::array<std::uint16_t, 1 << 12> pair{};  // AC: up to two codes with their bits, moves, end of block
  std::array<std::int32_t, 18> maxCode{};     // by length: the largest code, -1 if none
  std::array<std::int32_t, 18> valueOffset{};
  std::array<std::uint8_t, 256> values{};
  std::array<std::uint16_t, 256> code{};  // by symbol, for writing
  std::array<std::uint8_t, 256> size{};   // by symbol: its code's length, 0 if it has none
};

// What finding an entry needs of a started decompressor, copied so that other threads can use it while
// the decompressor decodes.
struct EntryLayout {
  Input input;                       // the file, or its bytes in memory
  std::uint64_t entropyStart = 0;    // where the scan's coded bits begin
  std::uint64_t heightAt = 0;        // where the frame header holds the picture's height
  std::vector<std::uint8_t> header;  // the file's bytes before the coded bits
  JDIMENSION width = 0, height = 0;
  JDIMENSION mcusPerRow = 0, mcuRows = 0, rowsPerMcuRow = 0;
  int components = 0;                // in the scan
  std::vector<int> membership;       // the component of each block of an MCU
  std::vector<HuffmanCodes> dc, ac;  // by component of the scan

  // Empty unless the file is one sequential Huffman scan of 8-bit samples holding every component,
  // without restart markers. `cinfo` is started on `input` and still at row 0.
  static std::optional<EntryLayout> Of(const jpeg_decompress_struct& cinfo, const Input& input);
};

// The stream a decoder reads in place of the file to begin at MCU row `row` (at least 1, with rows of the
// picture after the next one): `lead`, then the file from `resume` to its end. The decoder's row 0 is
// the picture's row `firstRow`; its first two rows of MCUs are not the picture's (the made-up one, and
// one whose top row is upsampled from it).
struct Entry {
  std::vector<std::uint8_t> lead;
  std::uint64_t resume = 0;
  std::int64_t firstRow = 0;
  JDIMENSION height = 0;  // of the stream's picture
};

// One scan of the file shared by the threads that want entries into it, at rows known beforehand: each
// asks for its row, and the scan goes on (on a thread that asks, one at a time) only as far as asked,
// making the entries of the rows it passes for the threads that wait for them. Safe to share.
class EntryScan {
 public:
  EntryScan(const EntryLayout& layout, std::vector<JDIMENSION> rows);
  ~EntryScan();
  EntryScan(const EntryScan&) = delete;
  EntryScan& operator=(const EntryScan&) = delete;
  // Each row once: empty for a row not asked for beforehand, and as FindEntry is.
  std::optional<Entry> Get(JDIMENSION row);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Empty when the bits before `row` cannot be read cleanly (a marker, a code the tables lack, a read
// that fails) or the made-up row cannot be written with the file's tables: the decoder then travels
// there as libjpeg does.
std::optional<Entry> FindEntry(const EntryLayout& layout, JDIMENSION row);

// Starts `cinfo` (created) on the entry's stream, its source made in `source`, with the output
// ChooseOutput gives for `padded`, and skips the two rows of MCUs that are not the picture's: its row y
// is then the picture's row y + entry.firstRow. A libjpeg error if the stream's picture is not the rest
// of the file's.
void StartAtEntry(jpeg_decompress_struct& cinfo, std::optional<FileSource>& source, const EntryLayout& layout,
                  const Entry& entry, bool padded);

}  // namespace velmaro::jpeg
