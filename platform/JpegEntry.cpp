#include "platform/JpegEntry.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/JpegHuffman.h"

namespace velmaro::jpeg {

namespace {

// Headers longer than this (a huge metadata block) are not copied: such a file is split the slow way.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{1} << 20;
constexpr int kLookBits = 10;
constexpr int kFastBits = 12;
constexpr std::uint32_t kEndOfBlock2 = 1u << 15;

// Two AC codes at a time where the next 12 bits hold both (the second one's coefficient bits may lie
// beyond): their bits together, how far each moves along the block, and whether the block ends there.
void Pair(HuffmanCodes& t) {
  constexpr std::uint32_t kAll = (1u << kFastBits) - 1;
  std::array<std::uint16_t, 1 << kFastBits> first{};  // (length << 8) | symbol for codes up to 12 bits
  for (int s = 0; s < 256; ++s) {
    const int length = t.size[s];
    if (length == 0 || length > kFastBits) continue;
    const std::uint32_t from = std::uint32_t{t.code[s]} << (kFastBits - length);
    for (std::uint32_t i = 0; i < (1u << (kFastBits - length)); ++i)
      first[from | i] = static_cast<std::uint16_t>((length << 8) | s);
  }
  // How a symbol moves k, 0 for one that ends the block.
  const auto advance = [](int symbol) {
    return (symbol & 15) != 0 ? (symbol >> 4) + 1 : symbol == 0xF0 ? 16 : 0;
  };
  t.pair.fill(0);
  for (std::uint32_t index = 0; index <= kAll; ++index) {
    if (first[index] == 0) continue;
    const int length = first[index] >> 8, symbol = first[index] & 0xFF;
    const int total = length + (symbol & 15);
    const int move = advance(symbol);
    std::uint32_t entry = static_cast<std::uint32_t>(total) | (static_cast<std::uint32_t>(move) << 5);
    if (move == 0) {
      entry |= kEndOfBlock2;
    } else if (total < kFastBits) {
      const std::uint32_t next = (index << total) & kAll;
      const std::uint16_t second = first[next];
      if (second != 0 && (second >> 8) <= kFastBits - total) {
        const int symbol2 = second & 0xFF;
        const int move2 = advance(symbol2);
        entry = static_cast<std::uint32_t>(total + (second >> 8) + (symbol2 & 15)) |
                (static_cast<std::uint32_t>(move) << 5) | (static_cast<std::uint32_t>(move2) << 10) |
                (move2 == 0 ? kEndOfBlock2 : 0u);
      }
    }
    t.pair[index] = static_cast<std::uint16_t>(entry);
  }
}

bool Derive(const JHUFF_TBL* table, bool dc, HuffmanCodes& out) {
  CanonicalCodes codes;
  if (table == nullptr || !AssignCodes(*table, codes)) return false;
  out.maxCode = codes.maxCode;
  out.valueOffset = codes.valueOffset;
  out.look.fill(0);
  out.fast.fill(0);
  out.size.fill(0);
  const auto& lengths = codes.length;
  const auto& code = codes.code;
  for (int p = 0; p < codes.count; ++p) {
    const std::uint8_t symbol = table->huffval[p];
    if (dc && symbol > 15) return false;
    out.values[p] = symbol;
    if (out.size[symbol] == 0) {
      out.size[symbol] = lengths[p];
      out.code[symbol] = static_cast<std::uint16_t>(code[p]);
    }
    if (!dc && lengths[p] <= kFastBits) {
      // An AC code with its coefficient's bits: their length, for a block's last coefficient.
      const auto total = static_cast<std::uint16_t>(lengths[p] + (symbol & 15));
      const std::uint32_t first = code[p] << (kFastBits - lengths[p]);
      for (std::uint32_t i = 0; i < (std::uint32_t{1} << (kFastBits - lengths[p])); ++i)
        out.fast[first | i] = total;
    }
    if (lengths[p] <= kLookBits) {
      const int shift = kLookBits - lengths[p];
      for (std::uint32_t i = 0; i < (std::uint32_t{1} << shift); ++i)
        out.look[(code[p] << shift) | i] = static_cast<std::uint16_t>((lengths[p] << 8) | symbol);
    }
  }
  if (!dc) Pair(out);
  return true;
}

// Where the frame header keeps the height, walking the markers before the coded bits; 0 if the walk
// does not arrive exactly at `entropyStart` through a baseline or extended sequential frame.
std::uint64_t HeightOffset(const std::vector<std::uint8_t>& header, std::uint64_t entropyStart) {
  std::size_t at = 2;
  std::uint64_t height = 0;
  if (header.size() < 4 || header[0] != 0xFF || header[1] != 0xD8) return 0;
  while (at + 4 <= header.size()) {
    if (header[at] != 0xFF) return 0;
    while (at + 1 < header.size() && header[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 4 > header.size()) return 0;
    const std::uint8_t marker = header[at + 1];
    const std::size_t length = (std::size_t{header[at + 2]} << 8) | header[at + 3];
    if (length < 2 || at + 2 + length > header.size()) return 0;
    if (marker == 0xC0 || marker == 0xC1) {
      if (length < 8) return 0;
      height = at + 5;
    }
    at += 2 + length;
    if (marker == 0xDA) return at == entropyStart ? height : 0;
  }
  return 0;
}

// The coded bits of the scan, read ahead in large pieces, with the byte stuffing taken out.
class BitReader {
 public:
  BitReader(const Input& input, std::uint64_t from) : input_(input), pieceAt_(from), buffer_(kPiece + 1) {
    cur_ = end_ = buffer_.data();
  }

  // One block's codes: its DC difference into `dc`; false past the bits there are, or for bits that
  // are no code. The loop ends a block as libjpeg's does.
  bool SkipBlock(const HuffmanCodes& dcCodes, const HuffmanCodes& acCodes, int& dc) {
    if (bits_ < 32) Refill();
    int symbol = 0;
    if (!Decode(dcCodes, symbol)) return false;
    dc = 0;
    if (symbol != 0) {
      if (bits_ < symbol) Refill();
      if (bits_ < symbol) return false;
      dc = static_cast<int>(acc_ >> (64 - symbol));
      Drop(symbol);
      if (dc < (1 << (symbol - 1))) dc -= (1 << symbol) - 1;
    }
    std::uint64_t acc = acc_;
    int bits = bits_;
    for (int k = 1; k < DCTSIZE2;) {
      if (bits < 32) {
        acc_ = acc;
        bits_ = bits;
        Refill();
        acc = acc_;
        bits = bits_;
      }
      const std::uint32_t index = static_cast<std::uint32_t>(acc >> (64 - kFastBits));
      const std::uint16_t pair = acCodes.pair[index];
      const int length = pair & 31;
      if (pair != 0 && length <= bits) {
        const int move = (pair >> 5) & 31;
        if (k + move < DCTSIZE2 || move == 0) {
          // One or two codes with their coefficients' bits as one step.
          acc <<= length;
          bits -= length;
          if (pair & kEndOfBlock2) break;
          k += move + ((pair >> 10) & 31);
          continue;
        }
        // The first coefficient is the block's last: the second code belongs to the next block.
        const int one = acCodes.fast[index];
        acc <<= one;
        bits -= one;
        break;
      }
      acc_ = acc;
      bits_ = bits;
      if (!Decode(acCodes, symbol)) return false;
      const int run = symbol >> 4, size = symbol & 15;
      if (size != 0) {
        if (bits_ < size) return false;
        Drop(size);
        k += run + 1;
      } else {
        if (run != 15) return true;
        k += 16;
      }
      acc = acc_;
      bits = bits_;
    }
    acc_ = acc;
    bits_ = bits;
    return true;
  }

  // Where the next bit is: the file offset of its byte (counting stuffing), its bit within the byte
  // from the top, and that byte's value; false if the file cannot be read again there.
  bool Position(std::uint64_t& offset, int& bit, std::uint8_t& byte) const {
    const std::uint64_t consumed = loaded_ * 8 - static_cast<std::uint64_t>(bits_);
    const std::uint64_t index = consumed / 8;
    bit = static_cast<int>(consumed % 8);
    // From the latest refill that started at or before that byte, walk the file's bytes again.
    const Mark* mark = nullptr;
    for (const Mark& m : marks_)
      if (m.loaded <= index && (mark == nullptr || m.loaded > mark->loaded)) mark = &m;
    if (mark == nullptr) return false;
    std::array<std::uint8_t, 64> again{};
    std::size_t got = 0;
    if (!ReadInputAt(input_, mark->offset, again.data(), again.size(), got)) return false;
    std::uint64_t n = mark->loaded;
    for (std::size_t i = 0; i < got; ++i, ++n) {
      if (n == index) {
        offset = mark->offset + i;
        byte = again[i];
        return true;
      }
      if (again[i] == 0xFF) ++i;  // its stuffed zero
    }
    return false;
  }
  bool Stopped() const { return stopped_; }

 private:
  static constexpr std::size_t kPiece = std::size_t{256} << 10;
  struct Mark {
    std::uint64_t loaded = ~std::uint64_t{0};
    std::uint64_t offset = 0;
  };

  std::uint64_t Offset() const { return pieceAt_ + static_cast<std::uint64_t>(cur_ - buffer_.data()); }
  void Drop(int count) {
    acc_ <<= count;
    bits_ -= count;
  }
  bool Decode(const HuffmanCodes& t, int& symbol) {
    const std::uint16_t entry = t.look[acc_ >> (64 - kLookBits)];
    int length = entry >> 8;
    if (entry != 0) {
      symbol = entry & 0xFF;
    } else {
      for (length = kLookBits + 1; length <= 16; ++length) {
        const std::int32_t code = static_cast<std::int32_t>(acc_ >> (64 - length));
        if (code <= t.maxCode[length]) {
          symbol = t.values[(t.valueOffset[length] + code) & 0xFF];
          break;
        }
      }
      if (length > 16) return false;
    }
    if (length > bits_) return false;
    Drop(length);
    return true;
  }

  // Tops the bits up to more than 56, unless a marker or the file's end comes first.
  void Refill() {
    marks_[marked_++ % marks_.size()] = {loaded_, Offset()};
    if (end_ - cur_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, cur_, sizeof word);
      word = __builtin_bswap64(word);
      // Eight bytes without a 0xFF among them go in at once; the bits of a byte that only partly fits
      // are the ones it brings when it is taken in next.
      if (((~word - 0x0101010101010101ULL) & word & 0x8080808080808080ULL) == 0) {
        const int take = (64 - bits_) / 8;
        acc_ |= word >> bits_;
        bits_ += take * 8;
        cur_ += take;
        loaded_ += static_cast<std::uint64_t>(take);
        return;
      }
    }
    while (bits_ <= 56) {
      if (end_ - cur_ < 2 && !Load()) {
        if (cur_ == end_ || *cur_ == 0xFF) break;  // the file ends (a 0xFF last is no data)
      }
      const std::uint8_t byte = *cur_;
      if (byte == 0xFF) {
        if (end_ - cur_ < 2 || cur_[1] != 0) {
          stopped_ = true;  // a marker: libjpeg would go on with made-up zeros
          break;
        }
        cur_ += 2;
      } else {
        ++cur_;
      }
      acc_ |= std::uint64_t{byte} << (56 - bits_);
      bits_ += 8;
      ++loaded_;
    }
  }
  // The next piece after what is left of this one; false when nothing more comes.
  bool Load() {
    if (failed_) return false;
    const auto left = static_cast<std::size_t>(end_ - cur_);
    pieceAt_ = Offset();
    std::copy(cur_, end_, buffer_.data());
    std::size_t got = 0;
    if (!ReadInputAt(input_, pieceAt_ + left, buffer_.data() + left, kPiece + 1 - left, got) || got == 0) {
      failed_ = true;
      got = 0;
    }
    cur_ = buffer_.data();
    end_ = cur_ + left + got;
    return got != 0;
  }

  Input input_;
  std::uint64_t pieceAt_;  // the file offset of buffer_[0]
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* cur_;
  const std::uint8_t* end_;
  std::uint64_t acc_ = 0;
  int bits_ = 0;
  std::uint64_t loaded_ = 0;      // bytes taken into acc_, stuffing out
  std::array<Mark, 16> marks_{};  // where the latest refills started
  std::size_t marked_ = 0;
  bool stopped_ = false, failed_ = false;
};

// Stuffed bytes from bits, as an encoder writes them.
class BitWriter {
 public:
  void Put(std::uint32_t code, int length) {
    bits_ += length;
    acc_ = (acc_ << length) | (code & ((std::uint64_t{1} << length) - 1));
    pending_ += length;
    while (pending_ >= 8) {
      pending_ -= 8;
      const auto byte = static_cast<std::uint8_t>(acc_ >> pending_);
      bytes.push_back(byte);
      if (byte == 0xFF) bytes.push_back(0);
    }
  }
  std::uint64_t Bits() const { return bits_; }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint64_t acc_ = 0, bits_ = 0;
  int pending_ = 0;
};

int Category(int value) {
  int magnitude = std::abs(value), category = 0;
  while (magnitude > 0) {
    magnitude >>= 1;
    ++category;
  }
  return category;
}

// DC differences in the file's categories adding up to `total`, at most `blocks` of them.
bool SplitDc(int total, const HuffmanCodes& t, std::size_t blocks, std::vector<int>& out) {
  out.clear();
  for (int guard = 0; total != 0; ++guard) {
    if (out.size() >= blocks || guard > 32) return false;
    int best = 0;
    for (int c = 15; c >= 1; --c)
      if (t.size[c] != 0 && (1 << (c - 1)) <= std::abs(total)) {
        best = c;
        break;
      }
    if (best == 0)  // every category the table has is larger: overshoot, and come back next time
      for (int c = 1; c <= 15 && best == 0; ++c)
        if (t.size[c] != 0) best = c;
    if (best == 0) return false;
    const int magnitude = std::min(std::abs(total), (1 << best) - 1);
    const int step = std::max(magnitude, 1 << (best - 1));
    const int diff = total > 0 ? step : -step;
    out.push_back(diff);
    total -= diff;
  }
  return true;
}

struct Extra {
  int component;
  int symbol;
};

// The made-up row of blocks: block i of component c has DC difference dcs[c][i] (0 past the list) and,
// for extras[c][i], one AC coefficient before its end of block.
void WriteRow(const EntryLayout& layout, const std::vector<std::vector<int>>& dcs,
              const std::vector<std::vector<int>>& extras, BitWriter& w) {
  std::vector<std::size_t> index(static_cast<std::size_t>(layout.components), 0);
  for (JDIMENSION m = 0; m < layout.mcusPerRow; ++m)
    for (const int c : layout.membership) {
      const auto cs = static_cast<std::size_t>(c);
      const std::size_t i = index[cs]++;
      const int diff = i < dcs[cs].size() ? dcs[cs][i] : 0;
      const int category = Category(diff);
      const HuffmanCodes& dc = layout.dc[cs];
      w.Put(dc.code[category], dc.size[category]);
      if (category > 0)
        w.Put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << category) - 1), category);
      const HuffmanCodes& ac = layout.ac[cs];
      if (i < extras[cs].size()) {
        const int symbol = extras[cs][i];
        w.Put(ac.code[symbol], ac.size[symbol]);
        w.Put(1, symbol & 15);
      }
      w.Put(ac.code[0], ac.size[0]);
    }
}

}  // namespace

std::optional<EntryLayout> EntryLayout::Of(const jpeg_decompress_struct& cinfo, const Input& input) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 ||
      cinfo.restart_interval != 0 || cinfo.comps_in_scan < 2 || cinfo.comps_in_scan != cinfo.num_components ||
      cinfo.Ss != 0 || cinfo.Se != 63 || cinfo.Ah != 0 || cinfo.Al != 0 || cinfo.blocks_in_MCU < 1 ||
      cinfo.output_scanline != 0 || cinfo.min_DCT_scaled_size != DCTSIZE)
    return std::nullopt;
  EntryLayout layout;
  layout.input = input;
  // Nothing of the coded bits is read before the first row: the source stands at their start.
  if (input.fd >= 0) {
    const auto& source = *reinterpret_cast<const FileSource*>(cinfo.src);
    if (source.offset < cinfo.src->bytes_in_buffer) return std::nullopt;
    layout.entropyStart = source.offset - cinfo.src->bytes_in_buffer;
  } else {
    const JOCTET* at = cinfo.src->next_input_byte;
    if (at < input.bytes.data() || at > input.bytes.data() + input.bytes.size()) return std::nullopt;
    layout.entropyStart = static_cast<std::uint64_t>(at - input.bytes.data());
  }
  if (layout.entropyStart > kMaxHeaderBytes || layout.entropyStart > input.size) return std::nullopt;
  layout.width = cinfo.output_width;
  layout.height = cinfo.output_height;
  layout.mcusPerRow = cinfo.MCUs_per_row;
  layout.mcuRows = cinfo.MCU_rows_in_scan;
  layout.rowsPerMcuRow = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE);
  layout.components = cinfo.comps_in_scan;
  layout.membership.assign(cinfo.MCU_membership, cinfo.MCU_membership + cinfo.blocks_in_MCU);
  layout.dc.resize(static_cast<std::size_t>(layout.components));
  layout.ac.resize(static_cast<std::size_t>(layout.components));
  for (int c = 0; c < layout.components; ++c) {
    const jpeg_component_info* comp = cinfo.cur_comp_info[c];
    if (comp == nullptr || comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
        comp->ac_tbl_no >= NUM_HUFF_TBLS)
      return std::nullopt;
    if (!Derive(cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no], true, layout.dc[static_cast<std::size_t>(c)]) ||
        !Derive(cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no], false, layout.ac[static_cast<std::size_t>(c)]))
      return std::nullopt;
  }
  std::vector<std::uint8_t>& header = layout.header;
  header.resize(static_cast<std::size_t>(layout.entropyStart));
  std::size_t got = 0;
  if (!ReadInputAt(input, 0, header.data(), header.size(), got) || got != header.size()) return std::nullopt;
  layout.heightAt = HeightOffset(header, layout.entropyStart);
  if (layout.heightAt == 0 ||
      static_cast<JDIMENSION>((header[layout.heightAt] << 8) | header[layout.heightAt + 1]) != layout.height)
    return std::nullopt;
  return layout;
}

namespace {

// The entry at `row`, the scan standing at its start with these DC predictions.
std::optional<Entry> MakeEntry(const EntryLayout& layout, JDIMENSION row, const std::vector<int>& dcs,
                               const BitReader& in) {
  const auto components = static_cast<std::size_t>(layout.components);
  if (in.Stopped()) return std::nullopt;  // a marker ahead: leave its handling to libjpeg alone
  std::uint64_t offset = 0;
  int bit = 0;
  std::uint8_t byte = 0;
  if (!in.Position(offset, bit, byte)) return std::nullopt;
  // The made-up row: its DC differences bring each prediction to the file's, and a few AC coefficients
  // make its length meet the file's bits at the right place in a byte.
  std::vector<std::vector<int>> dcSplit(components), extras(components);
  std::vector<std::size_t> blocks(components, 0);
  for (const int c : layout.membership) blocks[static_cast<std::size_t>(c)] += layout.mcusPerRow;
  for (std::size_t c = 0; c < components; ++c) {
    if (layout.dc[c].size[0] == 0 || layout.ac[c].size[0] == 0) return std::nullopt;
    if (!SplitDc(dcs[c], layout.dc[c], blocks[c], dcSplit[c])) return std::nullopt;
  }
  BitWriter plain;
  WriteRow(layout, dcSplit, extras, plain);
  const int need = static_cast<int>((static_cast<std::uint64_t>(bit) + 8 - plain.Bits() % 8) % 8);
  if (need != 0) {
    // Fewest extra coefficients whose bits add up to `need` modulo 8.
    std::array<int, 8> steps{};
    std::array<Extra, 8> via{};
    steps.fill(-1);
    steps[0] = 0;
    std::array<int, 8> from{};
    for (int round = 0; round < 8 && steps[static_cast<std::size_t>(need)] < 0; ++round)
      for (int r = 0; r < 8; ++r) {
        if (steps[static_cast<std::size_t>(r)] != round) continue;
        for (std::size_t c = 0; c < components; ++c)
          for (int s = 1; s < 256; ++s) {
            if ((s & 15) == 0 || layout.ac[c].size[s] == 0) continue;
            const int to = (r + layout.ac[c].size[s] + (s & 15)) % 8;
            if (steps[static_cast<std::size_t>(to)] >= 0) continue;
            steps[static_cast<std::size_t>(to)] = round + 1;
            via[static_cast<std::size_t>(to)] = {static_cast<int>(c), s};
            from[static_cast<std::size_t>(to)] = r;
          }
      }
    if (steps[static_cast<std::size_t>(need)] < 0) return std::nullopt;
    for (int r = need; r != 0; r = from[static_cast<std::size_t>(r)]) {
      const Extra e = via[static_cast<std::size_t>(r)];
      extras[static_cast<std::size_t>(e.component)].push_back(e.symbol);
    }
    for (std::size_t c = 0; c < components; ++c)
      if (extras[c].size() > blocks[c]) return std::nullopt;
  }

  Entry entry;
  entry.height = layout.height - (row - 1) * layout.rowsPerMcuRow;
  entry.firstRow = static_cast<std::int64_t>(row - 1) * layout.rowsPerMcuRow;
  entry.lead = layout.header;
  entry.lead[layout.heightAt] = static_cast<std::uint8_t>(entry.height >> 8);
  entry.lead[layout.heightAt + 1] = static_cast<std::uint8_t>(entry.height & 0xFF);
  BitWriter w;
  WriteRow(layout, dcSplit, extras, w);
  if (w.Bits() % 8 != static_cast<std::uint64_t>(bit)) return std::nullopt;
  if (bit != 0) {
    // The byte where the two meet: the row's last bits, then the rest of the file's byte.
    w.Put(byte, 8 - bit);
    entry.resume = offset + (byte == 0xFF ? 2 : 1);
  } else {
    entry.resume = offset;
  }
  entry.lead.insert(entry.lead.end(), w.bytes.begin(), w.bytes.end());
  return entry;
}

}  // namespace

struct EntryScan::State {
  const EntryLayout& layout;
  std::vector<JDIMENSION> rows;  // asked for, in order
  BitReader in;
  std::vector<int> dcs;
  JDIMENSION at = 0;  // the row of blocks the scan stands at
  bool broken = false;
  bool scanning = false;
  std::vector<std::optional<Entry>> made;  // by index in `rows`, once the scan has passed
  std::vector<bool> passed;
  std::mutex mutex;
  std::condition_variable moved;

  State(const EntryLayout& l, std::vector<JDIMENSION> asked)
      : layout(l),
        rows(std::move(asked)),
        in(l.input, l.entropyStart),
        dcs(static_cast<std::size_t>(l.components), 0),
        made(rows.size()),
        passed(rows.size(), false) {}

  // The blocks up to the start of row `to`; false at anything libjpeg would have to make up.
  bool ScanTo(JDIMENSION to) {
    for (; at < to; ++at)
      for (JDIMENSION m = 0; m < layout.mcusPerRow; ++m)
        for (const int c : layout.membership) {
          const auto cs = static_cast<std::size_t>(c);
          int diff = 0;
          if (!in.SkipBlock(layout.dc[cs], layout.ac[cs], diff)) return false;
          dcs[cs] += diff;
          if (std::abs(dcs[cs]) > (1 << 16)) return false;  // no real file: leave it to libjpeg
        }
    return true;
  }
};

EntryScan::EntryScan(const EntryLayout& layout, std::vector<JDIMENSION> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const JDIMENSION unit = layout.rowsPerMcuRow;
  std::erase_if(rows, [&](JDIMENSION row) {
    return row < 1 || row >= layout.mcuRows || std::uint64_t{row + 1} * unit >= layout.height;
  });
  state_ = std::make_unique<State>(layout, std::move(rows));
}

EntryScan::~EntryScan() = default;

std::optional<Entry> EntryScan::Get(JDIMENSION row) {
  State& s = *state_;
  const auto found = std::lower_bound(s.rows.begin(), s.rows.end(), row);
  if (found == s.rows.end() || *found != row) return std::nullopt;
  const auto index = static_cast<std::size_t>(found - s.rows.begin());
  std::unique_lock lock(s.mutex);
  // Another thread's scan may pass this row on its way; otherwise this one goes on with the scan.
  s.moved.wait(lock, [&] { return s.passed[index] || s.broken || !s.scanning; });
  if (!s.passed[index] && !s.broken) {
    s.scanning = true;
    // However this scan ends (an exception too), the threads waiting for it are let go.
    struct Ending {
      State& s;
      bool ok = false;
      ~Ending() {
        s.broken = !ok;
        s.scanning = false;
        s.moved.notify_all();
      }
    } ending{s};
    ending.ok = true;
    for (std::size_t i = 0; i <= index && ending.ok; ++i) {
      if (s.passed[i]) continue;
      lock.unlock();
      bool ok = false;
      std::optional<Entry> entry;
      try {
        ok = s.ScanTo(s.rows[i]);
        if (ok) entry = MakeEntry(s.layout, s.rows[i], s.dcs, s.in);
      } catch (...) {
        lock.lock();
        ending.ok = false;
        throw;
      }
      lock.lock();
      s.made[i] = std::move(entry);
      s.passed[i] = ok;
      ending.ok = ok;
      s.moved.notify_all();
    }
  }
  return s.passed[index] ? std::move(s.made[index]) : std::nullopt;
}

std::optional<Entry> FindEntry(const EntryLayout& layout, JDIMENSION row) {
  return EntryScan(layout, {row}).Get(row);
}

void StartAtEntry(jpeg_decompress_struct& cinfo, std::optional<FileSource>& file, const EntryLayout& layout,
                  const Entry& entry, bool padded) {
  FileSource& source = file.emplace(layout.input);
  cinfo.src = &source.pub;
  source.pub.next_input_byte = entry.lead.data();
  source.pub.bytes_in_buffer = entry.lead.size();
  source.offset = entry.resume;
  jpeg_read_header(&cinfo, TRUE);
  ChooseOutput(cinfo, false, padded);
  StartDecompress(cinfo);
  if (cinfo.output_height != entry.height || cinfo.output_width != layout.width ||
      cinfo.MCUs_per_row != layout.mcusPerRow || cinfo.quantize_colors)
    ERREXIT(&cinfo, JERR_BAD_STATE);
  const JDIMENSION skip = 2 * layout.rowsPerMcuRow;
  if (jpeg_skip_scanlines(&cinfo, skip) != skip) ERREXIT(&cinfo, JERR_BAD_STATE);
}

}  // namespace velmaro::jpeg
