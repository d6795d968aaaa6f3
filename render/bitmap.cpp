#include "render/bitmap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tivra {

bool present_whole_areas = false;

namespace {

// Damage rectangles kept apart before they are merged into one bounding box:
// enough for the strips of one cycle-down copy, few enough to scan cheaply.
constexpr size_t kMaxDamageRects = 8;
// Rings kept at once; a further one turns back the oldest.
constexpr size_t kMaxRings = 64;

int ClampSize(int n) {
  return std::clamp(n, 0, static_cast<int>(std::numeric_limits<int16_t>::max()));
}

bool Contains(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

Rect Bounding(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool Intersects(const Rect& a, const Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// True when the union of the two rectangles is itself a rectangle.
bool UnionIsRect(const Rect& a, const Rect& b) {
  if (a.left == b.left && a.right == b.right) {
    return a.top <= b.bottom + 1 && b.top <= a.bottom + 1;
  }
  if (a.top == b.top && a.bottom == b.bottom) {
    return a.left <= b.right + 1 && b.left <= a.right + 1;
  }
  return false;
}

// Adds r to a list of rectangles: nothing when one holds it already; else
// merged with those it covers or extends into one rectangle, and the whole
// list merged into its bounding box when it grows beyond `most`.
void AddRect(std::vector<Rect>& list, Rect r, size_t most) {
  for (const Rect& d : list) {
    if (Contains(d, r)) return;
  }
  bool grown = true;
  while (grown) {
    grown = false;
    for (size_t i = 0; i < list.size(); ++i) {
      if (Contains(r, list[i]) || UnionIsRect(r, list[i])) {
        r = Bounding(r, list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        grown = true;
        break;
      }
    }
  }
  list.push_back(r);
  if (list.size() > most) {
    Rect all = list.front();
    for (const Rect& d : list) all = Bounding(all, d);
    list.assign(1, all);
  }
}

// Rows top .. bottom of `area` turned so that logical row t, stored at row
// top + (t + start) mod height, is stored at row top + t; `spare` holds one
// row of the raster.
void RotateRows(Raster& raster, const Rect& area, int start, uint32_t* spare) {
  const int h = area.bottom - area.top + 1;
  if (h <= 0 || start % h == 0) return;
  const size_t bytes = static_cast<size_t>(area.right - area.left + 1) * sizeof(uint32_t);
  auto row = [&](int t) { return raster.Row(area.top + t) + area.left; };
  const int cycles = std::gcd(h, start);
  for (int c = 0; c < cycles; ++c) {
    std::memcpy(spare, row(c), bytes);
    int j = c;
    for (;;) {
      const int k = (j + start) % h;
      if (k == c) break;
      std::memcpy(row(j), row(k), bytes);
      j = k;
    }
    std::memcpy(row(j), spare, bytes);
  }
}

// A row of n pixels from `src` to `dst`.
void CopyRow(uint32_t* dst, const uint32_t* src, size_t n) {
  std::memcpy(dst, src, n * sizeof(uint32_t));
}

// A row of n pixels from `src` to `dst`: whole cache lines of `dst` with
// streaming stores, the partial lines at either end as usual.
void StreamRow(uint32_t* dst, const uint32_t* src, size_t n) {
#if defined(__SSE2__)
  constexpr size_t kLinePixels = 64 / sizeof(uint32_t);
  const size_t misalignment = (reinterpret_cast<uintptr_t>(dst) / sizeof(uint32_t)) % kLinePixels;
  const size_t head = std::min(n, (kLinePixels - misalignment) % kLinePixels);
  std::memcpy(dst, src, head * sizeof(uint32_t));
  size_t i = head;
  for (; i + kLinePixels <= n; i += kLinePixels) {
    for (size_t k = 0; k < kLinePixels; k += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + k));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + k), v);
    }
  }
  std::memcpy(dst + i, src + i, (n - i) * sizeof(uint32_t));
#else
  CopyRow(dst, src, n);
#endif
}

// Rectangle (left, top) .. (right, bottom) copied from `src` to the same place
// in `dst` a row at a time with `copy_row`, clipped to both; returns the
// rectangle written.
Rect CopySame(const Raster& src, Raster& dst, Rect r,
              void (*copy_row)(uint32_t*, const uint32_t*, size_t) = CopyRow) {
  r = dst.Clip(src.Clip(r));
  if (r.Empty()) return r;
  const size_t n = static_cast<size_t>(r.right - r.left + 1);
  for (int y = r.top; y <= r.bottom; ++y) copy_row(dst.Row(y) + r.left, src.Row(y) + r.left, n);
  return r;
}

// One-pixel line from (x0, y0) towards (x1, y1), the end point left out, in
// `color` (stored form). Each step along the longer axis sets one pixel; the
// other coordinate is the nearest one to the true line, halves rounded away
// from the start. Only the steps inside the raster are visited, so a line of
// any length costs at most the raster's width or height. Returns the
// rectangle of the pixels set.
Rect Line(Raster& raster, int x0, int y0, int x1, int y1, uint32_t pixel) {
  Rect drawn;
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;
  const int64_t steps = x_major ? adx : ady;
  if (steps == 0 || raster.Width() == 0 || raster.Height() == 0) return drawn;
  const int64_t minor_len = x_major ? ady : adx;
  const int64_t major0 = x_major ? x0 : y0;
  const int64_t minor0 = x_major ? y0 : x0;
  const int major_dir = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int minor_dir = (x_major ? dy : dx) < 0 ? -1 : 1;
  const int64_t major_limit = x_major ? raster.Width() : raster.Height();
  const int64_t minor_limit = x_major ? raster.Height() : raster.Width();

  // Steps i in [first, last) put the major coordinate inside the raster.
  int64_t first = 0;
  int64_t last = steps;
  if (major_dir > 0) {
    first = std::max<int64_t>(first, -major0);
    last = std::min<int64_t>(last, major_limit - major0);
  } else {
    first = std::max<int64_t>(first, major0 - (major_limit - 1));
    last = std::min<int64_t>(last, major0 + 1);
  }
  bool any = false;
  for (int64_t i = first; i < last; ++i) {
    const __int128 num = static_cast<__int128>(2) * i * minor_len + steps;
    const int64_t offset = static_cast<int64_t>(num / (static_cast<__int128>(2) * steps));
    const int64_t minor = minor0 + minor_dir * offset;
    if (minor < 0 || minor >= minor_limit) continue;
    const int major = static_cast<int>(major0 + major_dir * i);
    const int x = x_major ? major : static_cast<int>(minor);
    const int y = x_major ? static_cast<int>(minor) : major;
    raster.Row(y)[x] = pixel;
    if (!any) {
      drawn = {x, y, x, y};
      any = true;
    } else {
      drawn = Bounding(drawn, {x, y, x, y});
    }
  }
  return drawn;
}

}  // namespace

// --- Raster ---------------------------------------------------------------

Raster::Raster(int width, int height, uint32_t color)
    : width_(ClampSize(width)), height_(ClampSize(height)) {
  if (width_ == 0 || height_ == 0) {
    width_ = height_ = 0;
    return;
  }
  pixels_.assign(static_cast<size_t>(width_) * height_ + kSlack, PixelFromColor(color));
  offset_ = OffsetFor(pixels_.data(), 0);
}

size_t Raster::OffsetFor(const uint32_t* base, uintptr_t page_position) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  // The first address at or after `start` that lies `page_position` bytes
  // into a page; `page_position` is a multiple of the cache line.
  const uintptr_t in_page = start % kPage;
  const uintptr_t ahead = (page_position + kPage - in_page) % kPage;
  return ahead / sizeof(uint32_t);
}

void Raster::KeepApartFrom(const Raster& other) {
  if (pixels_.empty() || other.pixels_.empty()) return;
  const uintptr_t theirs = reinterpret_cast<uintptr_t>(other.Data()) % kPage;
  offset_ = OffsetFor(pixels_.data(), (theirs + kPage / 2) % kPage);
}

int Raster::RingAt(int x, int y) const {
  // Rings never overlap, so the ring found last, or the one after it (the
  // tiles draw in turn), is the answer whenever it holds the pixel.
  auto holds = [&](size_t i) {
    const Rect& a = rings_[i].area;
    return x >= a.left && x <= a.right && y >= a.top && y <= a.bottom;
  };
  const size_t n = rings_.size();
  if (ring_hint_ < n && holds(ring_hint_)) return static_cast<int>(ring_hint_);
  if (ring_hint_ + 1 < n && holds(ring_hint_ + 1)) return static_cast<int>(++ring_hint_);
  for (size_t i = 0; i < n; ++i) {
    if (holds(i)) {
      ring_hint_ = i;
      return static_cast<int>(i);
    }
  }
  return -1;
}

int Raster::RowOf(int x, int y) const {
  const int i = RingAt(x, y);
  if (i < 0) return y;
  const Ring& g = rings_[static_cast<size_t>(i)];
  const int h = g.area.bottom - g.area.top + 1;
  return g.area.top + (y - g.area.top + g.start) % h;
}

template <class F>
void Raster::Runs(Rect r, F f) const {
  r = Clip(r);
  if (r.Empty()) return;
  size_t near[kMaxRings];
  size_t count = 0;
  for (size_t i = 0; i < rings_.size() && count < kMaxRings; ++i) {
    if (Intersects(rings_[i].area, r)) near[count++] = i;
  }
  if (count == 0) {
    for (int y = r.top; y <= r.bottom; ++y) f(y, r.left, r.right, y);
    return;
  }
  for (int y = r.top; y <= r.bottom; ++y) {
    int x = r.left;
    while (x <= r.right) {
      int end = r.right;
      int row = y;
      for (size_t k = 0; k < count; ++k) {
        const Ring& g = rings_[near[k]];
        const Rect& a = g.area;
        if (y < a.top || y > a.bottom) continue;
        if (x >= a.left && x <= a.right) {
          end = std::min(a.right, r.right);
          row = a.top + (y - a.top + g.start) % (a.bottom - a.top + 1);
          break;
        }
        if (a.left > x) end = std::min(end, a.left - 1);
      }
      f(y, x, end, row);
      x = end + 1;
    }
  }
}

std::vector<Raster::Piece> Raster::Pieces(Rect r) const {
  std::vector<Piece> pieces;
  Runs(r, [&](int y, int left, int right, int row) {
    for (size_t k = pieces.size(); k-- > 0;) {
      Piece& p = pieces[k];
      if (p.shown.bottom < y - 1) break;
      if (p.shown.left == left && p.shown.right == right && p.shown.bottom == y - 1 &&
          p.source_top + (y - p.shown.top) == row) {
        p.shown.bottom = y;
        return;
      }
    }
    pieces.push_back({{left, y, right, y}, row});
  });
  return pieces;
}

void Raster::Read(Rect r, uint32_t* out, size_t stride) const {
  const Rect c = Clip(r);
  Runs(c, [&](int y, int left, int right, int row) {
    std::memcpy(out + static_cast<size_t>(y - c.top) * stride + (left - c.left), Row(row) + left,
                static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
  });
}

uint32_t Raster::ColorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return ColorFromPixel(*At(x, y));
}

Rect Raster::Clip(Rect r) const {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width_ - 1);
  r.bottom = std::min(r.bottom, height_ - 1);
  if (r.Empty()) return Rect{};
  return r;
}

void Raster::Fill(Rect r, uint32_t color) {
  const uint32_t pixel = PixelFromColor(color);
  Runs(r, [&](int, int left, int right, int row) {
    std::fill(Row(row) + left, Row(row) + right + 1, pixel);
  });
}

// --- WindowSurface ----------------------------------------------------------

void WindowSurface::Damage(Rect r) {
  r = raster_.Clip(r);
  if (r.Empty()) return;
  if (r == raster_.Clip({0, 0, raster_.Width() - 1, raster_.Height() - 1})) {
    damage_.assign(1, r);
    return;
  }
  AddRect(damage_, r, kMaxDamageRects);
}

std::vector<Rect> WindowSurface::TakeDamage() {
  std::vector<Rect> taken;
  taken.swap(damage_);
  return taken;
}

// --- WindowBitmap -----------------------------------------------------------

WindowBitmap::WindowBitmap(int cx, int cy, uint32_t background)
    : WBM_CX(static_cast<int16_t>(ClampSize(cx))), WBM_CY(static_cast<int16_t>(ClampSize(cy))) {
  static std::atomic<uint64_t> made{0};
  id_ = ++made;
  try {
    bitmap_ = Raster(WBM_CX, WBM_CY, background);
    window_.raster_ = Raster(WBM_CX, WBM_CY, background);
    window_.raster_.KeepApartFrom(bitmap_);
    spare_row_.assign(static_cast<size_t>(bitmap_.Width()), 0);
    drawn_count_.assign(static_cast<size_t>(bitmap_.Height()), 0);
    drawn_.resize(static_cast<size_t>(bitmap_.Height()) * kRowSpans);
    drawn_rows_.assign((static_cast<size_t>(bitmap_.Height()) + 63) / 64, 0);
  } catch (const std::length_error&) {
    throw std::bad_alloc();
  }
  // A raster that came out empty (a zero size) leaves both sizes at 0.
  WBM_CX = static_cast<int16_t>(bitmap_.Width());
  WBM_CY = static_cast<int16_t>(bitmap_.Height());
  window_.Damage({0, 0, WBM_CX - 1, WBM_CY - 1});
}

void WindowBitmap::Dirty(Rect physical) const {
  physical = bitmap_.Clip(physical);
  if (physical.Empty()) return;
  for (int y = physical.top; y <= physical.bottom; ++y) DirtyRun(y, physical.left, physical.right);
}

void WindowBitmap::DirtyRun(int y, int left, int right) const {
  uint8_t& count = drawn_count_[static_cast<size_t>(y)];
  Span* spans = drawn_.data() + static_cast<size_t>(y) * kRowSpans;
  // A run that overlaps or touches one kept already widens it. The tiles of
  // a row draw in turn from left to right, so that is usually the last.
  for (int k = count; k-- > 0;) {
    Span& s = spans[k];
    if (left <= s.right + 1 && s.left <= right + 1) {
      s.left = static_cast<int16_t>(std::min<int>(s.left, left));
      s.right = static_cast<int16_t>(std::max<int>(s.right, right));
      return;
    }
  }
  if (count == 0) drawn_rows_[static_cast<size_t>(y) / 64] |= uint64_t{1} << (y % 64);
  if (count == kRowSpans) {
    // One run over them all: the gaps between are copied too, unchanged.
    for (int k = 0; k < count; ++k) {
      left = std::min<int>(left, spans[k].left);
      right = std::max<int>(right, spans[k].right);
    }
    count = 0;
  }
  spans[count++] = {static_cast<int16_t>(left), static_cast<int16_t>(right)};
}

void WindowBitmap::KeepOutside(int y, int left, int right) {
  uint8_t& count = drawn_count_[static_cast<size_t>(y)];
  Span* spans = drawn_.data() + static_cast<size_t>(y) * kRowSpans;
  // Only the columns beyond the shown ones may still differ; a run kept
  // whole would have its shown part copied again at every present after.
  // Most rows the scroll-up view presents hold only a run beyond it.
  bool meets = false;
  for (int k = 0; k < count && !meets; ++k)
    meets = spans[k].right >= left && spans[k].left <= right;
  if (!meets) return;
  Span kept[kRowSpans + 1];
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const Span s = spans[k];
    if (s.right < left || s.left > right) {
      kept[n++] = s;
      continue;
    }
    if (s.left < left) kept[n++] = {s.left, static_cast<int16_t>(left - 1)};
    if (s.right > right) kept[n++] = {static_cast<int16_t>(right + 1), s.right};
  }
  // Runs never overlap, so only one can reach past both ends and split in two.
  if (n > kRowSpans) {
    for (int k = 1; k < n; ++k) {
      kept[0].left = std::min(kept[0].left, kept[k].left);
      kept[0].right = std::max(kept[0].right, kept[k].right);
    }
    n = 1;
  }
  std::copy(kept, kept + n, spans);
  count = static_cast<uint8_t>(n);
  if (n == 0) drawn_rows_[static_cast<size_t>(y) / 64] &= ~(uint64_t{1} << (y % 64));
}

void WindowBitmap::DirtyLogical(Rect r) {
  r = bitmap_.Clip(r);
  if (r.Empty()) return;
  bool in_ring = false;
  for (const Ring& g : bitmap_.rings_) in_ring = in_ring || Intersects(g.area, r);
  if (!in_ring) {
    Dirty(r);
    return;
  }
  bitmap_.Runs(r, [&](int, int left, int right, int row) { Dirty({left, row, right, row}); });
}

void WindowBitmap::SettleAll() const {
  for (Ring& g : bitmap_.rings_) {
    if (g.owed != 0) SettleRing(g);
  }
}

void WindowBitmap::SettleRing(Ring& g) const {
  const Rect& a = g.area;
  const int h = a.bottom - a.top + 1;
  const size_t bytes = static_cast<size_t>(a.right - a.left + 1) * sizeof(uint32_t);
  for (int k = 0; k < g.owed_length; ++k) {
    if ((g.owed >> k & 1u) == 0) continue;
    const int t = h - g.owed_length + k;
    const int to = a.top + (t + g.start) % h;
    const int from = a.top + (t - g.owed_length + g.start) % h;
    std::memcpy(bitmap_.Row(to) + a.left, bitmap_.Row(from) + a.left, bytes);
    Dirty({a.left, to, a.right, to});
  }
  g.owed = 0;
  --owing_rings_;
}

void WindowBitmap::EraseRing(size_t i) {
  if (bitmap_.rings_[i].owed != 0) --owing_rings_;
  bitmap_.rings_.erase(bitmap_.rings_.begin() + static_cast<std::ptrdiff_t>(i));
  window_.raster_.rings_.erase(window_.raster_.rings_.begin() + static_cast<std::ptrdiff_t>(i));
}

void WindowBitmap::UnrollRing(size_t i) {
  if (bitmap_.rings_[i].owed != 0) SettleRing(bitmap_.rings_[i]);
  const Rect area = bitmap_.rings_[i].area;
  RotateRows(bitmap_, area, bitmap_.rings_[i].start, spare_row_.data());
  RotateRows(window_.raster_, area, window_.raster_.rings_[i].start, spare_row_.data());
  EraseRing(i);
  // What was kept of the area in raster rows no longer applies.
  std::erase_if(dirty_pixels_, [&](const DirtyPixel& p) {
    return p.x >= area.left && p.x <= area.right && p.y >= area.top && p.y <= area.bottom;
  });
  Dirty(area);
}

void WindowBitmap::Unroll(Rect r) {
  for (size_t i = bitmap_.rings_.size(); i-- > 0;) {
    if (Intersects(bitmap_.rings_[i].area, r)) UnrollRing(i);
  }
}

bool WindowBitmap::OneRegion(int x, int right, int y) const {
  const int i = bitmap_.RingAt(x, y);
  if (i >= 0) return right <= bitmap_.rings_[static_cast<size_t>(i)].area.right;
  for (const Ring& g : bitmap_.rings_) {
    const Rect& a = g.area;
    if (y >= a.top && y <= a.bottom && a.left > x && a.left <= right) return false;
  }
  return true;
}

void WindowBitmap::Clear(Rect client, uint32_t col) {
  ++writes_;
  ++window_writes_;
  const Rect shown = window_.raster_.Clip(client);
  // A ring the window's fill covers is one colour in both rasters, in any
  // order of its rows, and owes nothing.
  for (size_t i = bitmap_.rings_.size(); i-- > 0;) {
    if (!shown.Empty() && Contains(shown, bitmap_.rings_[i].area)) {
      EraseRing(i);
    } else {
      UnrollRing(i);
    }
  }
  bitmap_.Fill({0, 0, WBM_CX - 1, WBM_CY - 1}, col);
  window_.raster_.Fill(shown, col);
  Unstretch(shown);
  window_.Damage(shown);
  if (shown.Empty()) {
    Dirty({0, 0, WBM_CX - 1, WBM_CY - 1});
    return;
  }
  // What was drawn inside the window's fill is shown as it is.
  for (int y = shown.top; y <= shown.bottom; ++y) KeepOutside(y, shown.left, shown.right);
  std::erase_if(dirty_pixels_, [&](const DirtyPixel& p) {
    return p.x >= shown.left && p.x <= shown.right && p.y >= shown.top && p.y <= shown.bottom;
  });
  // Outside the window's fill the two rasters now differ.
  Dirty({shown.right + 1, 0, WBM_CX - 1, WBM_CY - 1});
  Dirty({0, shown.bottom + 1, WBM_CX - 1, WBM_CY - 1});
  Dirty({0, 0, WBM_CX - 1, shown.top - 1});
  Dirty({0, 0, shown.left - 1, WBM_CY - 1});
}

void WindowBitmap::ClearSection(int left, int top, int right, int bottom) {
  ++writes_;
  Settle();
  bitmap_.Fill({left, top, right, bottom}, 0);
  DirtyLogical({left, top, right, bottom});
}

void WindowBitmap::ClearDots(int left, int top, int right, int bottom) {
  Settle();
  bitmap_.Fill({left, top, right, bottom}, 0);
  DirtyLogical({left, top, right, bottom});
}

void WindowBitmap::ExpectPresent(Rect area) { expected_present_ = bitmap_.Clip(area); }

DotRasters WindowBitmap::DotsInBoth(Rect tile) {
  // The dots are set in the raster rows themselves: whatever scrolls owe is
  // made first.
  Settle();
  const Rect t = bitmap_.Clip(tile);
  if (expected_present_.Empty() || t.Empty() || !Contains(expected_present_, t)) return {};
  for (const Ring& g : bitmap_.rings_) {
    if (Intersects(g.area, t)) return {};
  }
  return {bitmap_.Row(0), window_.raster_.Row(0), static_cast<ptrdiff_t>(bitmap_.Width()),
          bitmap_.Height()};
}

void WindowBitmap::DotsShown(Rect r) {
  r = bitmap_.Clip(r);
  if (r.Empty()) return;
  shown_dots_ = shown_dots_.Empty() ? r : Bounding(shown_dots_, r);
}

void WindowBitmap::Present(WindowSurface& surface, Rect r, CopyRowFn copy_row) {
  Raster& dst = surface.raster_;
  // Dots already set in the window are reported with this present's changes.
  const Rect shown_dots = shown_dots_;
  shown_dots_ = {};
  expected_present_ = {};
  r = dst.Clip(bitmap_.Clip(r));
  if (r.Empty()) {
    surface.Damage(shown_dots);
    return;
  }
  ++window_writes_;
  Unstretch(r);
  Settle();
  if (present_whole_areas) {
    surface.Damage(CopySame(bitmap_, dst, r, copy_row));
    surface.Damage(shown_dots);
    return;
  }
  // What changed in the window, reported as one rectangle: the present's
  // own rectangle holds it, and the painter paints it in one piece.
  Rect changed;
  auto add = [&changed](const Rect& c) { changed = changed.Empty() ? c : Bounding(changed, c); };
  // A ring wholly inside shows the bitmap's start from now on; one that is
  // only partly inside is turned back, as its rows would be copied apart.
  // When every ring inside turned (the scroll-up view's present), all their
  // areas are shown already.
  bool every_ring_shown = true;
  for (size_t i = 0; i < bitmap_.rings_.size();) {
    const Rect area = bitmap_.rings_[i].area;
    if (!Intersects(area, r)) {
      ++i;
    } else if (Contains(r, area)) {
      int& shown_start = dst.rings_[i].start;
      if (shown_start != bitmap_.rings_[i].start) {
        shown_start = bitmap_.rings_[i].start;
        add(area);
      } else {
        every_ring_shown = false;
      }
      ++i;
    } else {
      UnrollRing(i);
    }
  }
  // Inside r both rasters now keep every ring's rows in the same raster rows,
  // so what was drawn is copied from raster row to raster row. A run in a
  // ring shows somewhere in the ring's area.
  auto shown = [&](int y, int left, int right) {
    if (every_ring_shown) {
      add({left, y, right, y});
      return;
    }
    const int i = bitmap_.RingAt(left, y);
    if (i >= 0 && right <= bitmap_.rings_[static_cast<size_t>(i)].area.right) {
      add(bitmap_.rings_[static_cast<size_t>(i)].area);
      return;
    }
    add({left, y, right, y});
    for (const Ring& g : bitmap_.rings_) {
      if (Intersects(g.area, {left, y, right, y})) add(g.area);
    }
  };
  for (int word = r.top / 64; word <= r.bottom / 64; ++word) {
    uint64_t rows = drawn_rows_[static_cast<size_t>(word)];
    while (rows != 0) {
      const int y = word * 64 + std::countr_zero(rows);
      rows &= rows - 1;
      if (y < r.top || y > r.bottom) continue;
      const uint8_t count = drawn_count_[static_cast<size_t>(y)];
      const Span* spans = drawn_.data() + static_cast<size_t>(y) * kRowSpans;
      for (int k = 0; k < count; ++k) {
        const Span s = spans[k];
        const int left = std::max<int>(s.left, r.left);
        const int right = std::min<int>(s.right, r.right);
        if (left <= right) {
          copy_row(dst.Row(y) + left, bitmap_.Row(y) + left, static_cast<size_t>(right - left + 1));
          shown(y, left, right);
        }
      }
      KeepOutside(y, r.left, r.right);
    }
  }
  // The single pixels inside r are copied and dropped, the others kept.
  if (!dirty_pixels_.empty()) {
    Rect dots{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
              std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    size_t kept = 0;
    for (const DirtyPixel& p : dirty_pixels_) {
      const int x = p.x;
      const int y = p.y;
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
        dst.Row(p.row)[x] = bitmap_.Row(p.row)[x];
        dots.left = std::min(dots.left, x);
        dots.right = std::max(dots.right, x);
        dots.top = std::min(dots.top, y);
        dots.bottom = std::max(dots.bottom, y);
      } else {
        dirty_pixels_[kept++] = p;
      }
    }
    dirty_pixels_.resize(kept);
    if (!dots.Empty()) add(dots);
  }
  if (!shown_dots.Empty()) add(shown_dots);
  surface.Damage(changed);
}

void WindowBitmap::Repaint(WindowSurface& surface, Rect invalid) {
  // After the present both rasters keep the rectangle's rows in the same
  // raster rows; the whole rectangle is copied, as the window's pixels there
  // may have been lost.
  invalid = surface.raster_.Clip(bitmap_.Clip(invalid));
  std::vector<std::pair<int, Stretched>> kept;
  if (stretched_rows_ != 0 && &surface == &window_) {
    for (int y = invalid.top; y <= invalid.bottom; ++y) {
      if (!stretched_[static_cast<size_t>(y)].spans.empty())
        kept.emplace_back(y, stretched_[static_cast<size_t>(y)]);
    }
  }
  Present(surface, invalid, CopyRow);
  surface.Damage(CopySame(bitmap_, surface.raster_, invalid));
  // The wire lines inside show stretched again, as the ticks drew them.
  for (const auto& [y, row] : kept) {
    for (const Span& span : row.spans) {
      const int left = std::max<int>(span.left, invalid.left);
      const int right = std::min<int>(span.right, invalid.right);
      if (left > right) continue;
      Unroll({left, std::min(y, row.source), right, std::max(y, row.source)});
      std::memcpy(surface.raster_.Row(y) + left, bitmap_.Row(row.source) + left,
                  static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
      Stretch(y, row.source, left, right);
      Dirty({left, y, right, y});
    }
  }
}

void WindowBitmap::Stretch(int y, int source, int left, int right) {
  if (stretched_.empty()) stretched_.resize(static_cast<size_t>(WBM_CY));
  Stretched& row = stretched_[static_cast<size_t>(y)];
  if (row.source != source) {
    if (!row.spans.empty()) --stretched_rows_;
    row.spans.clear();
    row.source = source;
  }
  // The line of a tile comes back to the same columns tick after tick.
  for (const Span& s : row.spans) {
    if (s.left <= left && right <= s.right) return;
  }
  if (row.spans.empty()) ++stretched_rows_;
  // Kept apart and in order; a run that overlaps or touches others joins them.
  std::vector<Span> merged;
  Span run{static_cast<int16_t>(left), static_cast<int16_t>(right)};
  bool placed = false;
  for (const Span& s : row.spans) {
    if (s.right + 1 < run.left) {
      merged.push_back(s);
    } else if (run.right + 1 < s.left) {
      if (!placed) merged.push_back(run), placed = true;
      merged.push_back(s);
    } else {
      run.left = std::min(run.left, s.left);
      run.right = std::max(run.right, s.right);
    }
  }
  if (!placed) merged.push_back(run);
  row.spans = std::move(merged);
}

void WindowBitmap::Unstretch(Rect r) {
  if (stretched_rows_ == 0) return;
  r = window_.raster_.Clip(r);
  for (int y = r.top; y <= r.bottom; ++y) {
    std::vector<Span>& spans = stretched_[static_cast<size_t>(y)].spans;
    if (spans.empty()) continue;
    std::vector<Span> kept;
    for (const Span& s : spans) {
      if (s.right < r.left || s.left > r.right) {
        kept.push_back(s);
        continue;
      }
      if (s.left < r.left) kept.push_back({s.left, static_cast<int16_t>(r.left - 1)});
      if (s.right > r.right) kept.push_back({static_cast<int16_t>(r.right + 1), s.right});
    }
    spans = std::move(kept);
    if (spans.empty()) --stretched_rows_;
  }
}

void WindowBitmap::Getpen(WindowSurface& /*surface*/, int /*style*/, int /*width*/, uint32_t col) {
  old_pen_color_ = pen_color_;
  pen_color_ = col;
}

void WindowBitmap::Discardpen(WindowSurface& /*surface*/) { pen_color_ = old_pen_color_; }

void WindowBitmap::WBMMoveTo(WindowSurface& surface, int x, int y) {
  surface.penx_ = x;
  surface.peny_ = y;
  bmpx_ = x;
  bmpy_ = y;
}

void WindowBitmap::WBMLineTo(WindowSurface& surface, int x, int y) {
  ++writes_;
  ++window_writes_;
  Settle();
  // Lines are drawn where the rows lie plainly.
  Unroll({std::min(bmpx_, x), std::min(bmpy_, y), std::max(bmpx_, x), std::max(bmpy_, y)});
  Unroll({std::min(surface.penx_, x), std::min(surface.peny_, y), std::max(surface.penx_, x),
          std::max(surface.peny_, y)});
  const uint32_t pixel = PixelFromColor(pen_color_);
  Line(bitmap_, bmpx_, bmpy_, x, y, pixel);
  // The frames' and dividers' lines run straight: their rectangle is theirs.
  const Rect drawn = Line(surface.raster_, surface.penx_, surface.peny_, x, y, pixel);
  if (&surface == &window_) Unstretch(drawn);
  surface.Damage(drawn);
  WBMMoveTo(surface, x, y);
}

void WindowBitmap::PutRectangle(WindowSurface& surface, int x0, int y0, int x1, int y1,
                                uint32_t color) {
  Getpen(surface, 0, 1, color);
  WBMMoveTo(surface, x0, y0);
  WBMLineTo(surface, x1, y0);
  WBMLineTo(surface, x1, y1);
  WBMLineTo(surface, x0, y1);
  WBMLineTo(surface, x0, y0);
  Discardpen(surface);
}

void WindowBitmap::WBMOnlyPutPixel(int x, int y, uint32_t color) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(WBM_CX) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(WBM_CY)) {
    return;
  }
  ++writes_;
  Settle();
  const int row = bitmap_.RowOf(x, y);
  bitmap_.Row(row)[x] = PixelFromColor(color);
  Dirty({x, row, x, row});
}

uint32_t* WindowBitmap::PaintRow(int x, int y, int n) {
  ++writes_;
  return DrawnRow(x, y, n, true);
}

uint32_t* WindowBitmap::TraceRow(int x, int y, int n) { return DrawnRow(x, y, n, false); }

uint32_t* WindowBitmap::DrawnRow(int x, int y, int n, bool whole) {
  const int right = x + n - 1;
  int row = y;
  int i = bitmap_.rings_.empty() ? -1 : bitmap_.RingAt(x, y);
  const bool one_region = i >= 0 ? right <= bitmap_.rings_[static_cast<size_t>(i)].area.right
                                 : bitmap_.rings_.empty() || OneRegion(x, right, y);
  if (!one_region) {
    // Every ring the run touches is turned back, the one holding x too.
    Unroll({x, y, right, y});
    i = -1;
  }
  if (i >= 0) {
    Ring& g = bitmap_.rings_[static_cast<size_t>(i)];
    const Rect& a = g.area;
    const int h = a.bottom - a.top + 1;
    const int t = y - a.top;
    if (g.owed != 0) {
      // A row drawn wholly no longer owes its copy; any other write may
      // change what an owed row takes or keeps, so the ring pays first.
      const int k = t - (h - g.owed_length);
      if (whole && k >= 0 && x == a.left && right == a.right) {
        g.owed &= ~(1u << k);
        if (g.owed == 0) --owing_rings_;
      } else {
        SettleRing(g);
      }
    }
    row = t + g.start;
    if (row >= h) row -= h;
    row += a.top;
  }
  // The caller keeps the run within the bitmap; the marks are kept there
  // whatever it passes.
  if (static_cast<unsigned>(row) < static_cast<unsigned>(WBM_CY)) {
    const int left = std::max(x, 0);
    const int last = std::min(right, WBM_CX - 1);
    if (left <= last) DirtyRun(row, left, last);
  }
  return bitmap_.Row(row) + x;
}

int WindowBitmap::DotRow(int x, int y) const { return bitmap_.RowOf(x, y); }

void WindowBitmap::TooManyDots() {
  Rect all{dirty_pixels_.front().x, dirty_pixels_.front().row, dirty_pixels_.front().x,
           dirty_pixels_.front().row};
  for (const DirtyPixel& p : dirty_pixels_) all = Bounding(all, {p.x, p.row, p.x, p.row});
  dirty_pixels_.clear();
  Dirty(all);
}

void WindowBitmap::WBMBumpup(int left, int top, int right, int bottom, int length) {
  if (length <= 0) return;
  const Rect r = bitmap_.Clip({left, top, right, bottom});
  if (r.Empty()) return;
  Settle();
  // Rows r.top .. r.bottom - length take rows r.top + length .. r.bottom.
  const int64_t last_dest = static_cast<int64_t>(r.bottom) - length;
  if (last_dest < r.top) return;
  ++writes_;
  Unroll(r);
  const size_t n = static_cast<size_t>(r.right - r.left + 1) * sizeof(uint32_t);
  for (int y = r.top; y <= last_dest; ++y) {
    std::memmove(bitmap_.Row(y) + r.left, bitmap_.Row(y + length) + r.left, n);
  }
  Dirty({r.left, r.top, r.right, static_cast<int>(last_dest)});
}

void WindowBitmap::ScrollUp(int left, int top, int right, int bottom, int length) {
  const Rect area{left, top, right, bottom};
  const int h = bottom - top + 1;
  if (present_whole_areas || length <= 0 || area.Empty() || bitmap_.Clip(area) != area ||
      h < 2 * length) {
    WBMBumpup(left, top, right, bottom, length);
    return;
  }
  ++writes_;
  // Rings never overlap: the tile's ring, if it has one, holds its corner.
  const int found = bitmap_.RingAt(left, top);
  size_t i = bitmap_.rings_.size();
  if (found >= 0 && bitmap_.rings_[static_cast<size_t>(found)].area == area) {
    i = static_cast<size_t>(found);
  }
  if (i == bitmap_.rings_.size()) {
    Unroll(area);
    if (bitmap_.rings_.size() >= kMaxRings) UnrollRing(0);
    bitmap_.rings_.push_back({area, 0});
    window_.raster_.rings_.push_back({area, 0});
    i = bitmap_.rings_.size() - 1;
  }
  Ring& g = bitmap_.rings_[i];
  if (g.owed != 0) SettleRing(g);
  g.start = (g.start + length) % h;
  // The bottom rows keep what they showed: each takes the row `length`
  // above it, which now holds what it held. The copies wait until someone
  // needs them (see SettleRing).
  g.owed_length = length;
  g.owed = length >= 32 ? 0 : (1u << length) - 1;
  if (g.owed != 0) {
    ++owing_rings_;
    return;
  }
  const size_t bytes = static_cast<size_t>(right - left + 1) * sizeof(uint32_t);
  for (int t = h - length; t < h; ++t) {
    const int to = top + (t + g.start) % h;
    const int from = top + (t - length + g.start) % h;
    std::memcpy(bitmap_.Row(to) + left, bitmap_.Row(from) + left, bytes);
    Dirty({left, to, right, to});
  }
}

void WindowBitmap::WBMBitBlt(WindowSurface& surface, int left, int top, int right, int bottom) {
  Present(surface, {left, top, right, bottom}, CopyRow);
}

void WindowBitmap::WBMStreamBlt(WindowSurface& surface, int left, int top, int right, int bottom) {
  Present(surface, {left, top, right, bottom}, StreamRow);
#if defined(__SSE2__)
  // The streamed pixels are in place before anyone else reads the window.
  _mm_sfence();
#endif
}

void WindowBitmap::WBMWireBlt(WindowSurface& surface, int left, int top, int right, int num) {
  if (num <= 0) return;
  Raster& dst = surface.raster_;
  // Window rows top .. top + 2*num - 1; window row y shows bitmap row
  // top + (y - top) / 2.
  const int64_t bottom64 = static_cast<int64_t>(top) + 2 * static_cast<int64_t>(num) - 1;
  const int bottom = static_cast<int>(std::min<int64_t>(bottom64, std::numeric_limits<int>::max()));
  Rect r = dst.Clip({left, top, right, bottom});
  r.right = std::min(r.right, bitmap_.Width() - 1);
  if (r.Empty()) return;
  Settle();
  // The stretched rows are copied where the rows lie plainly.
  Unroll(r);
  const size_t n = static_cast<size_t>(r.right - r.left + 1) * sizeof(uint32_t);
  Rect written;
  for (int y = r.top; y <= r.bottom; ++y) {
    const int64_t src = static_cast<int64_t>(top) + (static_cast<int64_t>(y) - top) / 2;
    if (src < 0 || src >= bitmap_.Height()) continue;
    std::memcpy(dst.Row(y) + r.left, bitmap_.Row(static_cast<int>(src)) + r.left, n);
    if (&surface == &window_) {
      if (src == y) {
        if (stretched_rows_ != 0 && !stretched_[static_cast<size_t>(y)].spans.empty())
          Unstretch({r.left, y, r.right, y});
      } else {
        Stretch(y, static_cast<int>(src), r.left, r.right);
      }
    }
    if (written.Empty()) {
      written = {r.left, y, r.right, y};
    } else {
      written.bottom = y;
    }
  }
  surface.Damage(written);
  // The window's stretched rows differ from the bitmap's.
  Dirty(written);
}

}  // namespace tivra
