// The digital row of a widened CA cut into pieces that the population's
// threads step side by side. Each piece builds the code of its first cell
// from that cell's whole neighbourhood (the row's ends as the edges say) and
// slides on from there, so every cell gets the code the single sliding code
// gives it; each piece counts into counts of its own, added into freqlookup
// once the row is done. The target row and the counts are those of the
// one-thread row step.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/ca.h"
#include "engine/tick_threads.h"

namespace tivra {

// The pieces of a split row, reading the record as the row steps do.
struct CA::WideSteps {
  template <bool kReversible, bool kCount>
  static void Piece(CA& ca, int first, int last, uint32_t* counts, size_t stride);
};

// Counts go to four arrays in turn, so that a run of one code does not wait
// on its own last increment; `counts` holds the four, `stride` apart.
template <bool kReversible, bool kCount>
void CA::WideSteps::Piece(CA& ca, int first, int last, uint32_t* counts, size_t stride) {
  const int n = ca.horz_count;
  const int r = ca.radius;
  const int sb = ca.statebits;
  const unsigned mask = ca.mask;
  const unsigned states = static_cast<unsigned>(ca.states);
  const bool wrap = ca.wrapflag != 0;
  const uint8_t* __restrict src = ca.source_row;
  const uint8_t* __restrict past = ca.past_row;
  uint8_t* __restrict dst = ca.target_row;
  const uint8_t* __restrict table = ca.lookup.get();
  uint32_t* __restrict c0 = counts;
  uint32_t* __restrict c1 = counts + stride;
  uint32_t* __restrict c2 = counts + 2 * stride;
  uint32_t* __restrict c3 = counts + 3 * stride;
  auto cell = [&](int j) -> unsigned {
    if (j < 0) return wrap ? src[j + n] : 0;
    if (j >= n) return wrap ? src[j - n] : 0;
    return src[j];
  };
  auto next = [&](int i, unsigned code) -> uint8_t {
    if constexpr (kReversible) {
      return static_cast<uint8_t>((table[code] + states - past[i]) & (states - 1));
    } else {
      return table[code];
    }
  };
  unsigned code = 0;
  for (int j = first - r; j <= first + r; ++j) code = ((code << sb) | cell(j)) & mask;
  dst[first] = next(first, code);
  if constexpr (kCount) ++c0[code];
  // Cells whose right neighbours all lie in the row need no edge test.
  const int inner_end = std::min(last, n - r);
  int i = first + 1;
  for (; i + 4 <= inner_end; i += 4) {
    const unsigned a = ((code << sb) | src[i + r]) & mask;
    const unsigned b = ((a << sb) | src[i + 1 + r]) & mask;
    const unsigned c = ((b << sb) | src[i + 2 + r]) & mask;
    const unsigned d = ((c << sb) | src[i + 3 + r]) & mask;
    dst[i] = next(i, a);
    dst[i + 1] = next(i + 1, b);
    dst[i + 2] = next(i + 2, c);
    dst[i + 3] = next(i + 3, d);
    if constexpr (kCount) {
      ++c0[a];
      ++c1[b];
      ++c2[c];
      ++c3[d];
    }
    code = d;
  }
  for (; i < last; ++i) {
    code = ((code << sb) | cell(i + r)) & mask;
    dst[i] = next(i, code);
    if constexpr (kCount) ++c0[code];
  }
}

bool CA::SplitRow(bool reversible) {
  if (row_threads == nullptr || horz_count <= W) return false;
  // A piece of at least W cells is work enough to pay for handing it out.
  const int pieces = std::min(row_threads->Threads(), horz_count / W);
  if (pieces < 2) return false;
  const int options = nabeoptions;
  // Each piece's four count arrays on cache lines of their own.
  const size_t stride = (static_cast<size_t>(options) + 15) / 16 * 16 + 16;
  const size_t per_piece = 4 * stride;
  std::vector<uint32_t> counts(static_cast<size_t>(pieces) * per_piece, 0);
  const int n = horz_count;
  row_threads->ForEach(pieces, [&](int k) {
    const int first = static_cast<int>(static_cast<int64_t>(n) * k / pieces);
    const int last = static_cast<int>(static_cast<int64_t>(n) * (k + 1) / pieces);
    uint32_t* own = counts.data() + static_cast<size_t>(k) * per_piece;
    if (reversible) {
      entropyflag ? WideSteps::Piece<true, true>(*this, first, last, own, stride)
                  : WideSteps::Piece<true, false>(*this, first, last, own, stride);
    } else {
      entropyflag ? WideSteps::Piece<false, true>(*this, first, last, own, stride)
                  : WideSteps::Piece<false, false>(*this, first, last, own, stride);
    }
  });
  if (entropyflag) {
    uint32_t* freq = freqlookup.get();
    uint32_t zeros = 0;
    for (size_t a = 0; a < static_cast<size_t>(4 * pieces); ++a) {
      const uint32_t* own = counts.data() + a * stride;
      for (int c = 0; c < options; ++c) freq[c] += own[c];
      zeros += own[0];
    }
    // Only the pace of the next one-thread row depends on it.
    zero_codes = static_cast<int32_t>(zeros);
    cellcount += n;
  }
  return true;
}

}  // namespace tivra
