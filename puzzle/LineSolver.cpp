/*
 * Narrows one line: of the values each cell may still take, it keeps those that some full
 * arrangement of the runs uses, and returns false with the cells untouched when no arrangement
 * exists. Solve picks one-word masks, two-word masks, word arrays or byte tables by line length.
 * In all of them a pass from the left finds where the first j runs fit, a pass from the right does
 * so for the rest, and the two are joined at each gap and run. The working buffers are members
 * reused between calls, so two threads must not share a solver.
 */
#include "puzzle/LineSolver.h"

#include <algorithm>

namespace velmaro::puzzle {

namespace {

// A line of n cells has n + 1 positions, as position n, the end of the line, needs its own bit.
static_assert(kBitParallelLength < 64, "positions 0..n fit in one 64-bit word");
static_assert(kPairLength < 128, "positions 0..n fit in two words");

// Positions reachable from a seed by moving right across cells that may be empty: bit i of `pass`
// lets a prefix of length i grow to i + 1. The carry of the addition runs through each block of
// passable cells; seeds inside a block are restored by the final or.
template <typename Bits>
Bits FillRight(Bits seeds, Bits pass) {
  // With cells 1 and 2 passable (pass 0110) and a seed at 1 (0010), the sum is 1000, the xor gives
  // 1110, and positions 1, 2 and 3 are reached. A block without a seed cancels to zero in the xor.
  return (((seeds & pass) + pass) ^ pass) | seeds;
}

// Bit s set when bits s .. s + length - 1 of `mask` are all set.
template <typename Bits>
Bits AllSetFrom(Bits mask, int length) {
  // Doubling takes about log2(length) steps. For length 5 the shifts are 1 and 2, which prove
  // stretches of 2 and then 4, and a last shift of 1 overlaps them to reach 5. Zeros shifted in at
  // the top rule out stretches that pass the end of the mask.
  int span = 1;
  for (; span * 2 <= length; span *= 2) mask &= mask >> span;
  if (length > span) mask &= mask >> (length - span);
  return mask;
}

// Bits s .. s + length - 1 for every bit s of `starts`.
template <typename Bits>
Bits Smear(Bits starts, int length) {
  // The same doubling as in AllSetFrom, spreading instead of testing: length 5 grows a start to 2,
  // then 4, then 5 bits.
  int span = 1;
  for (; span * 2 <= length; span *= 2) starts |= starts << span;
  if (length > span) starts |= starts << (length - span);
  return starts;
}

// Swaps neighbouring bits, then pairs, then groups of four, and lastly the bytes.
std::uint64_t Reverse(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}

// Each half is reversed and the halves trade places.
LineSolver::Pair Reverse(LineSolver::Pair x) {
  return (LineSolver::Pair{Reverse(static_cast<std::uint64_t>(x))} << 64) |
         Reverse(static_cast<std::uint64_t>(x >> 64));
}

// after[j], bit i: cells [0, i) can hold exactly the first j runs. Runs are read from the end when
// `reversed`. False when the whole line cannot hold them.
template <typename Bits>
bool Prefixes(std::span<const int> runs, bool reversed, Bits canEmpty, Bits canFill, int n, Bits* after,
              Bits* placed) {
  const int k = static_cast<int>(runs.size());
  // With no run placed, a prefix is possible as long as its cells may all be empty; the seed is
  // the empty prefix.
  after[0] = FillRight(Bits{1}, canEmpty);
  for (int j = 0; j < k; ++j) {
    const int r = runs[reversed ? k - 1 - j : j];
    // A run needs an empty cell before it, so a prefix ending at i with cell i empty lets the run
    // start at i + 1. The first run alone may also start at 0, with no gap before it.
    const Bits starts = ((after[j] & canEmpty) << 1) | Bits{j == 0 ? 1u : 0u};
    placed[j] = starts & AllSetFrom(canFill, r);
    // A run placed at s ends the prefix at s + r, and empty cells after it may extend that. With
    // four open cells and runs {2, 1}, placed[0] is 0111 (starts 0 to 2) and after[1] is 11100
    // (lengths 2 to 4).
    after[j + 1] = FillRight(placed[j] << r, canEmpty);
  }
  return (after[k] >> n) & 1;
}

// The same on masks of `w` words (bit i of word i / 64), for lines too long for one word.
namespace wide {

using Word = std::uint64_t;

void ShiftLeft(Word* out, const Word* in, int w, int shift) {
  const int words = shift / 64, bits = shift % 64;
  for (int i = w - 1; i >= 0; --i) {
    const int from = i - words;
    Word v = from >= 0 ? in[from] << bits : 0;
    // The bits that cross over from the next lower word. The test on `bits` is needed because a
    // shift by a full 64 is undefined.
    if (bits && from - 1 >= 0) v |= in[from - 1] >> (64 - bits);
    out[i] = v;
  }
}

void ShiftRight(Word* out, const Word* in, int w, int shift) {
  const int words = shift / 64, bits = shift % 64;
  for (int i = 0; i < w; ++i) {
    const int from = i + words;
    Word v = from < w ? in[from] >> bits : 0;
    // As in ShiftLeft, a whole-word shift has no crossing bits and must not shift by 64.
    if (bits && from + 1 < w) v |= in[from + 1] << (64 - bits);
    out[i] = v;
  }
}

void FillRight(Word* out, const Word* seeds, const Word* pass, int w) {
  Word carry = 0;
  for (int i = 0; i < w; ++i) {
    const Word seed = seeds[i];
    const Word t = seed & pass[i];
    const Word sum = t + pass[i];
    const Word total = sum + carry;
    // Either addition can overflow, and both must be watched for the carry to go on into the next
    // word. With a seed at 63 and cell 63 passable, the sum wraps to 0 and the carry sets bit 0 of
    // the next word, which is position 64.
    carry = (sum < t) | (total < sum);
    out[i] = (total ^ pass[i]) | seed;
  }
}

void AllSetFrom(Word* out, const Word* mask, int length, int w, Word* scratch) {
  // `out` is narrowed in place, so each shifted copy goes to `scratch`, which must be a separate
  // buffer.
  std::copy(mask, mask + w, out);
  int span = 1;
  auto step = [&](int by) {
    ShiftRight(scratch, out, w, by);
    for (int i = 0; i < w; ++i) out[i] &= scratch[i];
  };
  for (; span * 2 <= length; span *= 2) step(span);
  if (length > span) step(length - span);
}

void Smear(Word* inOut, int length, int w, Word* scratch) {
  int span = 1;
  auto step = [&](int by) {
    ShiftLeft(scratch, inOut, w, by);
    for (int i = 0; i < w; ++i) inOut[i] |= scratch[i];
  };
  for (; span * 2 <= length; span *= 2) step(span);
  if (length > span) step(length - span);
}

// out bit i = in bit n - i, for the n + 1 positions 0..n.
void Reverse(Word* out, const Word* in, int n, int w, Word* scratch) {
  // Reversing the word order and each word sends bit i to 64 * w - 1 - i; the shift then brings it
  // down to n - i. For n = 200 and w = 4 the shift is 55.
  for (int i = 0; i < w; ++i) scratch[i] = puzzle::Reverse(in[w - 1 - i]);
  ShiftRight(out, scratch, w, 64 * w - 1 - n);
}

bool Bit(const Word* mask, int i) { return (mask[i / 64] >> (i % 64)) & 1; }

// `after` holds k + 1 masks and `placed` k, each w words long and stored one after another. t1, t2
// and t3 are scratch and are overwritten.
bool Prefixes(std::span<const int> runs, bool reversed, const Word* canEmpty, const Word* canFill, int n,
              int w, Word* after, Word* placed, Word* t1, Word* t2, Word* t3) {
  const int k = static_cast<int>(runs.size());
  std::fill(t1, t1 + w, 0);
  t1[0] = 1;
  FillRight(after, t1, canEmpty, w);
  for (int j = 0; j < k; ++j) {
    const int r = runs[reversed ? k - 1 - j : j];
    const Word* here = after + static_cast<std::size_t>(j) * w;
    for (int i = 0; i < w; ++i) t2[i] = here[i] & canEmpty[i];
    ShiftLeft(t1, t2, w, 1);
    // Only the first run may start at position 0.
    if (j == 0) t1[0] |= 1;
    AllSetFrom(t2, canFill, r, w, t3);
    Word* place = placed + static_cast<std::size_t>(j) * w;
    for (int i = 0; i < w; ++i) place[i] = t1[i] & t2[i];
    ShiftLeft(t1, place, w, r);
    FillRight(after + static_cast<std::size_t>(j + 1) * w, t1, canEmpty, w);
  }
  return Bit(after + static_cast<std::size_t>(k) * w, n);
}

}  // namespace wide

}  // namespace

bool LineSolver::SolveWide(std::span<const int> runs, std::span<std::uint8_t> cells) {
  using wide::Word;
  const int n = static_cast<int>(cells.size());
  const int k = static_cast<int>(runs.size());
  // Words enough for the n + 1 positions: 127 cells need 2 and 128 cells need 3.
  const int w = (n + 1 + 63) / 64;
  const std::size_t sw = static_cast<std::size_t>(w);
  const std::size_t perRun = static_cast<std::size_t>(k + 1) * sw;
  // The zeroing matters: the cell masks and the `empty` and `filled` results are only or-ed into,
  // so bits of an earlier line would survive.
  masks_.assign(4 * perRun + 14 * sw, 0);
  Word* after = masks_.data();
  Word* placed = after + perRun;
  Word* before = placed + perRun;  // the same from the right end, reversed
  Word* placedReversed = before + perRun;
  Word* m = placedReversed + perRun;
  Word *canEmpty = m, *canFill = m + sw, *canEmptyReversed = m + 2 * sw, *canFillReversed = m + 3 * sw;
  Word *t1 = m + 4 * sw, *t2 = m + 5 * sw, *t3 = m + 6 * sw, *empty = m + 7 * sw, *filled = m + 8 * sw;
  Word *restHere = m + 9 * sw, *restNext = m + 10 * sw, *ends = m + 11 * sw;
  for (int p = 0; p < n; ++p) {
    const int q = n - 1 - p;
    if (cells[p] & kEmpty) {
      canEmpty[p / 64] |= Word{1} << (p % 64);
      canEmptyReversed[q / 64] |= Word{1} << (q % 64);
    }
    if (cells[p] & kFilled) {
      canFill[p / 64] |= Word{1} << (p % 64);
      canFillReversed[q / 64] |= Word{1} << (q % 64);
    }
  }
  if (!wide::Prefixes(runs, false, canEmpty, canFill, n, w, after, placed, t1, t2, t3)) return false;
  // The result can be ignored, since reading from the right asks the same question that was just
  // answered with yes.
  wide::Prefixes(runs, true, canEmptyReversed, canFillReversed, n, w, before, placedReversed, t1, t2, t3);
  // rest(j), bit i: cells [i, n) can hold exactly runs j .. k - 1.
  auto rest = [&](int j, Word* out) {
    // `before` is indexed by how many runs are taken from the right, so runs j .. k - 1 are entry
    // k - j, and its lengths must be turned into positions from the left.
    wide::Reverse(out, before + static_cast<std::size_t>(k - j) * sw, n, w, t3);
  };

  rest(0, restHere);
  for (int j = 0; j <= k; ++j) {
    const Word* here = after + static_cast<std::size_t>(j) * sw;
    wide::ShiftRight(t1, restHere, w, 1);
    // Cell i can be empty when the first j runs fit before it and the others fit after it.
    for (int i = 0; i < w; ++i) empty[i] |= t1[i] & canEmpty[i] & here[i];
    if (j == k) break;
    rest(j + 1, restNext);
    const int r = runs[j];
    // `ends` marks the positions just past run j: the cell there must be able to be empty, with
    // the later runs fitting from the cell after it.
    wide::ShiftRight(ends, restNext, w, 1);
    for (int i = 0; i < w; ++i) ends[i] &= canEmpty[i];
    // The last run may also end at the end of the line, where no gap cell follows.
    if (j == k - 1) ends[n / 64] |= Word{1} << (n % 64);
    // Moving the ends back by r turns them into starts, to be matched with the starts that the
    // left side allows.
    wide::ShiftRight(t1, ends, w, r);
    const Word* place = placed + static_cast<std::size_t>(j) * sw;
    for (int i = 0; i < w; ++i) t1[i] &= place[i];
    wide::Smear(t1, r, w, t2);
    for (int i = 0; i < w; ++i) filled[i] |= t1[i];
    // The rest after run j is the rest before run j + 1, so each mask is reversed just once.
    std::swap(restHere, restNext);
  }
  for (int p = 0; p < n; ++p) {
    cells[p] =
        static_cast<std::uint8_t>((wide::Bit(empty, p) ? kEmpty : 0) | (wide::Bit(filled, p) ? kFilled : 0));
  }
  return true;
}

namespace {

// Lines whose positions 0..n fit in one word of `Bits`: the recurrences on whole masks at once.
template <typename Bits>
bool SolveOnMasks(std::span<const int> runs, std::span<std::uint8_t> cells, std::vector<Bits>& masks) {
  constexpr int kBits = static_cast<int>(sizeof(Bits) * 8);
  const int n = static_cast<int>(cells.size());
  const int k = static_cast<int>(runs.size());
  Bits canEmpty = 0, canFill = 0, canEmptyReversed = 0, canFillReversed = 0;
  if constexpr (kBits == 64) {
    for (int p = 0; p < n; ++p) {
      if (cells[p] & kEmpty) {
        canEmpty |= Bits{1} << p;
        canEmptyReversed |= Bits{1} << (n - 1 - p);
      }
      if (cells[p] & kFilled) {
        canFill |= Bits{1} << p;
        canFillReversed |= Bits{1} << (n - 1 - p);
      }
    }
  } else {
    // Wider masks are built a 64-bit word at a time: their own shifts cost more.
    std::uint64_t words[4][2] = {};  // may be empty, may be filled; each also from the right end
    for (int p = 0; p < n; ++p) {
      const int q = n - 1 - p;
      if (cells[p] & kEmpty) {
        words[0][p >> 6] |= std::uint64_t{1} << (p & 63);
        words[2][q >> 6] |= std::uint64_t{1} << (q & 63);
      }
      if (cells[p] & kFilled) {
        words[1][p >> 6] |= std::uint64_t{1} << (p & 63);
        words[3][q >> 6] |= std::uint64_t{1} << (q & 63);
      }
    }
    const auto bits = [](const std::uint64_t* word) { return (Bits{word[1]} << 64) | word[0]; };
    canEmpty = bits(words[0]);
    canFill = bits(words[1]);
    canEmptyReversed = bits(words[2]);
    canFillReversed = bits(words[3]);
  }
  // No clearing is needed here, because Prefixes writes each entry before it is read.
  masks.resize(4 * (static_cast<std::size_t>(k) + 1));
  Bits* after = masks.data();
  Bits* placed = after + (k + 1);
  Bits* before = placed + (k + 1);  // the same from the right end, reversed
  Bits* unused = before + (k + 1);
  if (!Prefixes(runs, false, canEmpty, canFill, n, after, placed)) return false;
  Prefixes(runs, true, canEmptyReversed, canFillReversed, n, before, unused);
  // rest[j], bit i: cells [i, n) can hold exactly runs j .. k - 1.
  auto rest = [&](int j) { return Reverse(before[k - j]) >> (kBits - 1 - n); };

  Bits empty = 0, filled = 0;
  Bits restHere = rest(0);
  for (int j = 0; j <= k; ++j) {
    // For four open cells and runs {2, 1}, only j = 1 adds a bit: after[1] 11100, canEmpty 1111
    // and the shifted rest 0111 leave cell 2 as the one that can be empty.
    empty |= after[j] & canEmpty & (restHere >> 1);
    if (j == k) break;
    const Bits restNext = rest(j + 1);
    const int r = runs[j];
    const Bits ends = (canEmpty & (restNext >> 1)) | (j == k - 1 ? Bits{1} << n : Bits{0});
    // In the same example run 0 keeps only start 0 and run 1 only start 3, so `filled` becomes
    // 1011: cells 0, 1 and 3.
    filled |= Smear(placed[j] & (ends >> r), r);
    restHere = restNext;
  }
  if constexpr (kBits == 64) {
    for (int p = 0; p < n; ++p) {
      cells[p] =
          static_cast<std::uint8_t>((((empty >> p) & 1) ? kEmpty : 0) | (((filled >> p) & 1) ? kFilled : 0));
    }
  } else {
    const std::uint64_t emptyWords[2] = {static_cast<std::uint64_t>(empty),
                                         static_cast<std::uint64_t>(empty >> 64)};
    const std::uint64_t filledWords[2] = {static_cast<std::uint64_t>(filled),
                                          static_cast<std::uint64_t>(filled >> 64)};
    for (int p = 0; p < n; ++p) {
      const std::uint64_t e = (emptyWords[p >> 6] >> (p & 63)) & 1;
      const std::uint64_t f = (filledWords[p >> 6] >> (p & 63)) & 1;
      cells[p] = static_cast<std::uint8_t>(e * kEmpty | f * kFilled);
    }
  }
  return true;
}

}  // namespace

bool LineSolver::SolveShort(std::span<const int> runs, std::span<std::uint8_t> cells) {
  return SolveOnMasks(runs, cells, masks_);
}

bool LineSolver::SolvePair(std::span<const int> runs, std::span<std::uint8_t> cells) {
  return SolveOnMasks(runs, cells, pairMasks_);
}

// Only entries inside each run's slack window are computed: the clue alone rules out the others, and
// they stay zero. That makes a solve O(runs x slack + length).
bool LineSolver::Tables(std::span<const int> runs, std::span<const std::uint8_t> cells) {
  // These spans view the caller's memory and Fits reads them later, so the cells must stay alive
  // and unchanged until the last Fits call.
  runs_ = runs;
  cells_ = cells;
  const int n = static_cast<int>(cells.size());
  const int k = static_cast<int>(runs.size());
  length_ = n;
  const std::size_t stride = static_cast<std::size_t>(n) + 1;

  // The windows come from packing the runs fully left and fully right. Runs {3, 2} in 8 cells give
  // starts 0 to 2 and 4 to 6, the same slack of 2 for each run.
  minStart_.resize(static_cast<std::size_t>(k) + 1);
  maxStart_.resize(static_cast<std::size_t>(k) + 1);
  int position = 0;
  for (int j = 0; j < k; ++j) {
    minStart_[j] = position;
    position += runs[j] + 1;
  }
  minStart_[k] = position;  // one past the end of the packed runs and their gap
  position = n + 1;
  maxStart_[k] = n;
  for (int j = k - 1; j >= 0; --j) {
    position -= runs[j] + 1;
    maxStart_[j] = position;
  }
  // The packed runs are longer than the line: {5, 4} in 9 cells puts the first start at -1.
  // Leaving here also keeps the indexes below in range.
  if (k > 0 && maxStart_[0] < 0) return false;

  forward_.assign((static_cast<std::size_t>(k) + 1) * stride, 0);
  backward_.assign((static_cast<std::size_t>(k) + 1) * stride, 0);
  blocked_.resize(stride);
  blocked_[0] = 0;
  // A running count of cells that cannot be filled; a stretch [a, b) can hold a run when
  // blocked[a] equals blocked[b].
  for (int i = 0; i < n; ++i) blocked_[i + 1] = blocked_[i] + ((cells[i] & kFilled) ? 0 : 1);

  const std::uint8_t* c = cells.data();
  const int* blocked = blocked_.data();
  // fw[j][i]: cells [0, i) hold exactly runs [0, j); needed for i in [minStart[j] - 1, maxStart[j] - 1]
  // (up to n for j = k).
  {
    std::uint8_t* fw = forward_.data();
    fw[0] = 1;
    // The first run starts at maxStart[0] at the latest and takes the cell before it as its gap,
    // so longer empty prefixes are not needed.
    const int hi = k == 0 ? n : maxStart_[0] - 1;
    for (int i = 1; i <= hi; ++i) fw[i] = fw[i - 1] && (c[i - 1] & kEmpty);
  }
  for (int j = 1; j <= k; ++j) {
    std::uint8_t* fw = forward_.data() + static_cast<std::size_t>(j) * stride;
    const std::uint8_t* previous = fw - stride;
    const int r = runs[j - 1];
    const int lo = minStart_[j] - 1;
    const int hi = j == k ? n : maxStart_[j] - 1;
    for (int i = std::max(lo, 1); i <= hi; ++i) {
      // Either the last cell is empty and the shorter prefix already holds j runs, or run j - 1
      // ends exactly at i, which is tried next.
      bool ok = fw[i - 1] && (c[i - 1] & kEmpty);
      if (!ok) {
        const int start = i - r;
        if (blocked[i] == blocked[start]) {
          // A run at the line's start must be the first one; any other needs an empty cell before
          // it and the earlier runs in front of that.
          ok = start == 0 ? j == 1 : ((c[start - 1] & kEmpty) && previous[start - 1]);
        }
      }
      fw[i] = ok;
    }
  }
  if (!forward_[static_cast<std::size_t>(k) * stride + n]) return false;

  // bw[j][i]: cells [i, n) hold exactly runs [j, k); needed for i in [minStart[j], maxStart[j]].
  {
    std::uint8_t* bw = backward_.data() + static_cast<std::size_t>(k) * stride;
    bw[n] = 1;
    const int lo = k == 0 ? 0 : minStart_[k] - 1;
    for (int i = n - 1; i >= lo; --i) bw[i] = bw[i + 1] && (c[i] & kEmpty);
  }
  for (int j = k - 1; j >= 0; --j) {
    std::uint8_t* bw = backward_.data() + static_cast<std::size_t>(j) * stride;
    const std::uint8_t* next = bw + stride;
    const int r = runs[j];
    // Goes downwards because each entry reads the one to its right. Just past the window that
    // entry is zero.
    for (int i = maxStart_[j]; i >= minStart_[j]; --i) {
      bool ok = bw[i + 1] && (c[i] & kEmpty);
      if (!ok) {
        const int end = i + r;
        if (blocked[end] == blocked[i]) ok = end == n ? j == k - 1 : ((c[end] & kEmpty) && next[end + 1]);
      }
      bw[i] = ok;
    }
  }
  return true;
}

// Tells whether run j can begin at `start` in a full arrangement. Needs a successful Tables call
// for the same line and a start inside the run's window, as the indexes are not checked.
bool LineSolver::Fits(int j, int start) const {
  const int n = length_;
  const int k = static_cast<int>(runs_.size());
  const std::size_t stride = static_cast<std::size_t>(n) + 1;
  const int end = start + runs_[j];
  if (blocked_[end] != blocked_[start]) return false;
  if (start == 0) {
    if (j != 0) return false;
  } else if (!(cells_[start - 1] & kEmpty) || !forward_[static_cast<std::size_t>(j) * stride + start - 1]) {
    return false;
  }
  if (end == n) return j == k - 1;
  return (cells_[end] & kEmpty) && backward_[static_cast<std::size_t>(j + 1) * stride + end + 1];
}

// The methods share one contract, so the length decides only the speed and memory used, not the
// answer.
bool LineSolver::Solve(std::span<const int> runs, std::span<std::uint8_t> cells) {
  if (cells.size() <= static_cast<std::size_t>(kBitParallelLength)) return SolveShort(runs, cells);
  if (cells.size() <= static_cast<std::size_t>(kPairLength)) return SolvePair(runs, cells);
  if (cells.size() <= static_cast<std::size_t>(kWideLength)) return SolveWide(runs, cells);
  return SolveWithTables(runs, cells);
}

bool LineSolver::SolveWithTables(std::span<const int> runs, std::span<std::uint8_t> cells) {
  if (!Tables(runs, cells)) return false;
  const int n = static_cast<int>(cells.size());
  const int k = static_cast<int>(runs.size());
  const std::size_t stride = static_cast<std::size_t>(n) + 1;
  // A difference array: each possible start adds 1 there and takes 1 off just past the run. A run
  // of 3 that can start at 2 or 3 gives sums 1, 2, 2, 1 over cells 2 to 5. It has n + 1 entries
  // since a run may end at n.
  cover_.assign(stride, 0);
  canEmpty_.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j <= k; ++j) {
    // Cell p empty between runs j - 1 and j.
    const std::uint8_t* fw = forward_.data() + static_cast<std::size_t>(j) * stride;
    const std::uint8_t* bw = backward_.data() + static_cast<std::size_t>(j) * stride;
    const int lo = std::max(j == 0 ? 0 : minStart_[j] - 1, 0);
    // A gap cell before run j lies at least one cell ahead of its latest start; after the last run
    // it may be any cell up to the end.
    const int hi = j == k ? n - 1 : maxStart_[j] - 1;
    for (int p = lo; p <= hi; ++p) {
      if (fw[p] && bw[p + 1] && (cells[p] & kEmpty)) canEmpty_[p] = 1;
    }
    if (j == k) break;
    for (int s = minStart_[j]; s <= maxStart_[j]; ++s) {
      if (Fits(j, s)) {
        ++cover_[s];
        --cover_[s + runs[j]];
      }
    }
  }
  // The cells are overwritten only now, after the last Fits call, because Fits reads the same
  // memory through cells_.
  int covered = 0;
  for (int p = 0; p < n; ++p) {
    covered += cover_[p];
    cells[p] = static_cast<std::uint8_t>((covered > 0 ? kFilled : 0) | (canEmpty_[p] ? kEmpty : 0));
  }
  return true;
}

bool LineSolver::StartRanges(std::span<const int> runs, std::span<const std::uint8_t> cells,
                             std::vector<int>& first, std::vector<int>& last) {
  if (!Tables(runs, cells)) return false;
  const int n = static_cast<int>(cells.size());
  const int k = static_cast<int>(runs.size());
  // These start values never remain: once Tables succeeds, each run has at least one fitting
  // start.
  first.assign(static_cast<std::size_t>(k), n);
  last.assign(static_cast<std::size_t>(k), -1);
  for (int j = 0; j < k; ++j) {
    for (int s = minStart_[j]; s <= maxStart_[j]; ++s) {
      if (Fits(j, s)) {
        first[j] = std::min(first[j], s);
        // Starts are tried in rising order, so the latest fit is the largest. Starts between first
        // and last need not all fit.
        last[j] = s;
      }
    }
  }
  return true;
}

}  // namespace velmaro::puzzle
