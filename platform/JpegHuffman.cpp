#include "platform/JpegHuffman.h"

// clang-format off
#include <jpegint.h>  // the entropy decoder's slot in the decompressor; after jpeglib.h
// clang-format on

#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace velmaro::jpeg {

namespace {

constexpr int kLookBits = 10;
// In an AC step: the code ends the block.
constexpr std::int32_t kEnd = 1 << 5;

// Zigzag position to natural order, and 16 more for a run past the block's end: libjpeg writes such a
// coefficient into the last place.
constexpr std::array<std::uint8_t, DCTSIZE2 + 16> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

std::atomic<bool> ownDecoding{true};
thread_local bool libjpegHere = false;

// A coefficient's value from its `size` bits (1..15), as the standard extends the sign.
constexpr int Extend(int bits, int size) { return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits; }

// One Huffman table of the file, for decoding.
struct Table {
  // The next kLookBits bits, where they hold a code and its coefficient's bits: DC (value << 8) | bits;
  // AC (value << 16) | (run << 8) | kEnd if the block ends | bits. 0 where the two are longer.
  std::array<std::int32_t, 1 << kLookBits> step;
  std::array<std::uint16_t, 1 << kLookBits>
      look;                              // the next kLookBits bits: (length << 8) | symbol; 0 if longer
  std::array<std::int32_t, 18> maxCode;  // by length: the largest code, -1 if none
  std::array<std::int32_t, 18> valueOffset;
  std::array<std::uint8_t, 256> values;
};

// False for a table libjpeg would not have taken (it refuses those before the first block).
bool Build(const JHUFF_TBL& h, bool dc, Table& t) {
  CanonicalCodes codes;
  if (!AssignCodes(h, codes)) return false;
  t.maxCode = codes.maxCode;
  t.valueOffset = codes.valueOffset;
  t.step.fill(0);
  t.look.fill(0);
  t.values.fill(0);
  for (int p = 0; p < codes.count; ++p) {
    const int symbol = h.huffval[p];
    const int length = codes.length[static_cast<std::size_t>(p)];
    t.values[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(symbol);
    if (dc && symbol > 15) return false;
    if (length > kLookBits) continue;
    const int spare = kLookBits - length;
    const int run = dc ? 0 : symbol >> 4, size = dc ? symbol : symbol & 15;
    for (std::uint32_t i = 0; i < (std::uint32_t{1} << spare); ++i) {
      const std::uint32_t index = (codes.code[static_cast<std::size_t>(p)] << spare) | i;
      t.look[index] = static_cast<std::uint16_t>((length << 8) | symbol);
      if (length + size > kLookBits) continue;
      const int value =
          size == 0 ? 0 : Extend(static_cast<int>(i >> (spare - size)) & ((1 << size) - 1), size);
      const auto bits = static_cast<std::uint32_t>(length + size);
      std::uint32_t step = 0;
      if (dc)
        step = (static_cast<std::uint32_t>(value) << 8) | bits;
      else if (size != 0)
        step = (static_cast<std::uint32_t>(value) << 16) | (static_cast<std::uint32_t>(run) << 8) | bits;
      else
        step = run == 15 ? (15u << 8) | bits : kEnd | bits;  // sixteen zeros, or the block's end
      t.step[index] = static_cast<std::int32_t>(step);
    }
  }
  return true;
}

int NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  // Our sources never suspend: at the end they give a made-up end marker.
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// The bit reader of one MCU, kept in registers while it decodes.
struct Bits {
  std::uint64_t acc;  // the next bits, from the top; zeros below the real ones
  int count;          // real bits in acc; below 0 once bits past the scan's end were used
};

// Tops the bits up to more than 56, byte by byte, as libjpeg reads them: 0xFF 0x00 (after any number of
// 0xFF) is a 0xFF of data, 0xFF and anything else a marker, after which only zeros come.
__attribute__((noinline)) Bits RefillBytes(Bits in, j_decompress_ptr cinfo) {
  while (in.count <= 56) {
    int c = NextByte(cinfo);
    if (c == 0xFF) {
      c = NextByte(cinfo);
      if (c == 0xFF) {
        do c = NextByte(cinfo);
        while (c == 0xFF);
        if (c == 0) {
          reinterpret_cast<ErrorManager*>(cinfo->err)->handedBack = true;
          ERREXIT(cinfo, JERR_NOTIMPL);
        }
      }
      if (c != 0) {
        cinfo->unread_marker = c;
        break;
      }
      c = 0xFF;
    }
    in.acc |= static_cast<std::uint64_t>(c) << (56 - in.count);
    in.count += 8;
  }
  return in;
}

inline void Refill(Bits& in, j_decompress_ptr cinfo) {
  if (cinfo->unread_marker != 0) return;  // past the scan's end: zeros
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, src->next_input_byte, sizeof word);
    word = __builtin_bswap64(word);
    // Eight bytes without a 0xFF go in at once; the bits of one that only partly fits are the ones it
    // brings when it is taken in next.
    if (((~word - 0x0101010101010101ULL) & word & 0x8080808080808080ULL) == 0) {
      const int take = (64 - in.count) >> 3;
      in.acc |= word >> in.count;
      in.count += take * 8;
      src->next_input_byte += take;
      src->bytes_in_buffer -= static_cast<std::size_t>(take);
      return;
    }
  }
  in = RefillBytes(in, cinfo);
}

inline void Drop(Bits& in, int count) {
  in.acc <<= count;
  in.count -= count;
}

// The next code's symbol; a code the table lacks takes 17 bits and reads as 0, as in libjpeg.
inline int Symbol(Bits& in, const Table& t) {
  const std::uint16_t look = t.look[in.acc >> (64 - kLookBits)];
  if (look != 0) {
    Drop(in, look >> 8);
    return look & 0xFF;
  }
  for (int length = kLookBits + 1; length <= 16; ++length) {
    const auto code = static_cast<std::int32_t>(in.acc >> (64 - length));
    if (code <= t.maxCode[static_cast<std::size_t>(length)]) {
      Drop(in, length);
      return t
          .values[static_cast<std::size_t>((code + t.valueOffset[static_cast<std::size_t>(length)]) & 0xFF)];
    }
  }
  Drop(in, 17);
  return 0;
}

inline int Receive(Bits& in, int size) {
  const int bits = static_cast<int>(in.acc >> (64 - size));
  Drop(in, size);
  return Extend(bits, size);
}

// One block: its DC from the difference and the component's prediction, its AC where they fall (the
// block is zero beforehand); with Store false only the prediction is kept.
template <bool Store>
inline void Block(Bits& in, j_decompress_ptr cinfo, const Table& dc, const Table& ac, int& last, JCOEF* out) {
  // Each step takes at most 31 bits (a 16-bit code and 15 bits of coefficient, or a bad code's 17).
  if (in.count < 32) Refill(in, cinfo);
  int difference = 0;
  if (const std::int32_t step = dc.step[in.acc >> (64 - kLookBits)]; step != 0) {
    Drop(in, step & 31);
    difference = step >> 8;
  } else if (const int size = Symbol(in, dc); size != 0) {
    difference = Receive(in, size);
  }
  // A bad file can push the prediction past int's range; it wraps, as in libjpeg.
  last = static_cast<int>(static_cast<unsigned>(last) + static_cast<unsigned>(difference));
  if constexpr (Store) out[0] = static_cast<JCOEF>(last);
  for (int k = 1; k < DCTSIZE2; ++k) {
    if (in.count < 32) Refill(in, cinfo);
    if (const std::int32_t step = ac.step[in.acc >> (64 - kLookBits)]; step != 0) {
      Drop(in, step & 31);
      if (step & kEnd) break;
      k += (step >> 8) & 15;
      if constexpr (Store) {
        if (const int value = step >> 16; value != 0)
          out[kNatural[static_cast<std::size_t>(k)]] = static_cast<JCOEF>(value);
      }
      continue;
    }
    const int symbol = Symbol(in, ac);
    const int run = symbol >> 4, size = symbol & 15;
    if (size != 0) {
      k += run;
      const int value = Receive(in, size);
      if constexpr (Store) out[kNatural[static_cast<std::size_t>(k)]] = static_cast<JCOEF>(value);
    } else {
      if (run != 15) break;
      k += 15;
    }
  }
}

// What libjpeg keeps in its entropy decoder's place, behind the public part it uses.
struct Decoder {
  jpeg_entropy_decoder pub;
  Bits in;
  std::array<int, MAX_COMPS_IN_SCAN> lastDc;
  int blocks;
  std::array<const Table*, D_MAX_BLOCKS_IN_MCU> dc, ac;
  std::array<int, D_MAX_BLOCKS_IN_MCU> component;
  std::array<Table, 2 * NUM_HUFF_TBLS> tables;  // DC by number, then AC
};

// libjpeg's decode_mcu: the blocks of one MCU, zeroed beforehand, or none to only travel. Once a marker
// ended the scan and bits past it were used, every later MCU is left zero, as libjpeg leaves them.
boolean DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* data) {
  Decoder& d = *reinterpret_cast<Decoder*>(cinfo->entropy);
  if (d.pub.insufficient_data) return TRUE;
  Bits in = d.in;
  for (int b = 0; b < d.blocks; ++b) {
    const auto i = static_cast<std::size_t>(b);
    int& last = d.lastDc[static_cast<std::size_t>(d.component[i])];
    if (data != nullptr)
      Block<true>(in, cinfo, *d.dc[i], *d.ac[i], last, data[b][0]);
    else
      Block<false>(in, cinfo, *d.dc[i], *d.ac[i], last, nullptr);
  }
  d.in = in;
  if (cinfo->unread_marker != 0 && in.count < 0) {
    WARNMS(cinfo, JWRN_HIT_MARKER);
    d.pub.insufficient_data = TRUE;
  }
  return TRUE;
}

// A scan's start: nothing read, no prediction (libjpeg starts its one scan before we take over).
void StartPass(j_decompress_ptr cinfo) {
  Decoder& d = *reinterpret_cast<Decoder*>(cinfo->entropy);
  d.pub.insufficient_data = FALSE;
  d.in = Bits{0, 0};
  d.lastDc.fill(0);
}

bool Suits(const jpeg_decompress_struct& cinfo) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8 ||
      cinfo.restart_interval != 0 || cinfo.quantize_colors || cinfo.buffered_image ||
      cinfo.entropy == nullptr || cinfo.comps_in_scan != cinfo.num_components || cinfo.comps_in_scan < 1 ||
      cinfo.comps_in_scan > MAX_COMPS_IN_SCAN || cinfo.blocks_in_MCU < 1 ||
      cinfo.blocks_in_MCU > D_MAX_BLOCKS_IN_MCU)
    return false;
  for (int ci = 0; ci < cinfo.comps_in_scan; ++ci) {
    const jpeg_component_info* comp = cinfo.cur_comp_info[ci];
    if (!comp->component_needed || comp->DCT_scaled_size != DCTSIZE || comp->dc_tbl_no < 0 ||
        comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 || comp->ac_tbl_no >= NUM_HUFF_TBLS ||
        cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no] == nullptr ||
        cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no] == nullptr)
      return false;
  }
  return true;
}

void TakeOver(jpeg_decompress_struct& cinfo) {
  if (!ownDecoding.load(std::memory_order_relaxed) || libjpegHere || !Suits(cinfo)) return;
  // From libjpeg's pool for the picture: gone with the decompressor, however it ends.
  void* memory =
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(Decoder));
  auto* d = new (memory) Decoder;
  std::array<bool, 2 * NUM_HUFF_TBLS> built{};
  for (int ci = 0; ci < cinfo.comps_in_scan; ++ci) {
    const jpeg_component_info* comp = cinfo.cur_comp_info[ci];
    const auto dc = static_cast<std::size_t>(comp->dc_tbl_no),
               ac = NUM_HUFF_TBLS + static_cast<std::size_t>(comp->ac_tbl_no);
    if (!built[dc] && !Build(*cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no], true, d->tables[dc])) return;
    if (!built[ac] && !Build(*cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no], false, d->tables[ac])) return;
    built[dc] = built[ac] = true;
  }
  d->blocks = cinfo.blocks_in_MCU;
  for (int b = 0; b < d->blocks; ++b) {
    const int ci = cinfo.MCU_membership[b];
    const jpeg_component_info* comp = cinfo.cur_comp_info[ci];
    d->dc[static_cast<std::size_t>(b)] = &d->tables[static_cast<std::size_t>(comp->dc_tbl_no)];
    d->ac[static_cast<std::size_t>(b)] =
        &d->tables[NUM_HUFF_TBLS + static_cast<std::size_t>(comp->ac_tbl_no)];
    d->component[static_cast<std::size_t>(b)] = ci;
  }
  d->pub.start_pass = StartPass;
  d->pub.decode_mcu = DecodeMcu;
  cinfo.entropy = &d->pub;
  StartPass(&cinfo);
}

}  // namespace

bool AssignCodes(const JHUFF_TBL& table, CanonicalCodes& out) {
  out.count = 0;
  for (int l = 1; l <= 16; ++l)
    for (int i = 0; i < table.bits[l]; ++i) {
      if (out.count == 256) return false;
      out.length[static_cast<std::size_t>(out.count++)] = static_cast<std::uint8_t>(l);
    }
  std::uint32_t code = 0;
  for (int p = 0, l = 1; l <= 16; ++l) {
    while (p < out.count && out.length[static_cast<std::size_t>(p)] == l)
      out.code[static_cast<std::size_t>(p++)] = code++;
    if (code >= (std::uint32_t{1} << l)) return false;
    code <<= 1;
  }
  out.maxCode.fill(-1);
  out.valueOffset.fill(0);
  for (int p = 0, l = 1; l <= 16; ++l) {
    if (table.bits[l] == 0) continue;
    const auto at = static_cast<std::size_t>(l);
    out.valueOffset[at] = p - static_cast<std::int32_t>(out.code[static_cast<std::size_t>(p)]);
    p += table.bits[l];
    out.maxCode[at] = static_cast<std::int32_t>(out.code[static_cast<std::size_t>(p - 1)]);
  }
  return true;
}

void StartDecompress(jpeg_decompress_struct& cinfo) {
  jpeg_start_decompress(&cinfo);
  TakeOver(cinfo);
}

void SetOwnBlockDecoding(bool on) { ownDecoding.store(on, std::memory_order_relaxed); }

LibjpegBlocksHere::LibjpegBlocksHere() : before_(std::exchange(libjpegHere, true)) {}
LibjpegBlocksHere::~LibjpegBlocksHere() { libjpegHere = before_; }

}  // namespace velmaro::jpeg
