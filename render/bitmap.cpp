#include "render/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tivra {

namespace {

// Damage rectangles kept apart before they are merged into one bounding box:
// enough for the strips of one cycle-down copy, few enough to scan cheaply.
constexpr size_t kMaxDamageRects = 8;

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

uint32_t Raster::ColorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return ColorFromPixel(Row(y)[x]);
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
  r = Clip(r);
  if (r.Empty()) return;
  const uint32_t pixel = PixelFromColor(color);
  for (int y = r.top; y <= r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right + 1, pixel);
}

// --- WindowSurface ----------------------------------------------------------

void WindowSurface::Damage(Rect r) {
  r = raster_.Clip(r);
  if (r.Empty()) return;
  if (r == raster_.Clip({0, 0, raster_.Width() - 1, raster_.Height() - 1})) {
    damage_.assign(1, r);
    return;
  }
  for (const Rect& d : damage_) {
    if (Contains(d, r)) return;
  }
  // Absorb what the new rectangle covers or extends into one rectangle;
  // repeat, since a grown rectangle may now join another.
  bool grown = true;
  while (grown) {
    grown = false;
    for (size_t i = 0; i < damage_.size(); ++i) {
      if (Contains(r, damage_[i]) || UnionIsRect(r, damage_[i])) {
        r = Bounding(r, damage_[i]);
        damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(i));
        grown = true;
        break;
      }
    }
  }
  damage_.push_back(r);
  if (damage_.size() > kMaxDamageRects) {
    Rect all = damage_.front();
    for (const Rect& d : damage_) all = Bounding(all, d);
    damage_.assign(1, all);
  }
}

std::vector<Rect> WindowSurface::TakeDamage() {
  std::vector<Rect> taken;
  taken.swap(damage_);
  return taken;
}

// --- WindowBitmap -----------------------------------------------------------

WindowBitmap::WindowBitmap(int cx, int cy, uint32_t background)
    : WBM_CX(static_cast<int16_t>(ClampSize(cx))), WBM_CY(static_cast<int16_t>(ClampSize(cy))) {
  try {
    bitmap_ = Raster(WBM_CX, WBM_CY, background);
    window_.raster_ = Raster(WBM_CX, WBM_CY, background);
    window_.raster_.KeepApartFrom(bitmap_);
  } catch (const std::length_error&) {
    throw std::bad_alloc();
  }
  // A raster that came out empty (a zero size) leaves both sizes at 0.
  WBM_CX = static_cast<int16_t>(bitmap_.Width());
  WBM_CY = static_cast<int16_t>(bitmap_.Height());
  window_.Damage({0, 0, WBM_CX - 1, WBM_CY - 1});
}

void WindowBitmap::Clear(Rect client, uint32_t col) {
  bitmap_.Fill({0, 0, WBM_CX - 1, WBM_CY - 1}, col);
  window_.raster_.Fill(client, col);
  window_.Damage(client);
}

void WindowBitmap::ClearSection(int left, int top, int right, int bottom) {
  bitmap_.Fill({left, top, right, bottom}, 0);
}

void WindowBitmap::Repaint(WindowSurface& hdc, Rect invalid) {
  hdc.Damage(CopySame(bitmap_, hdc.raster_, invalid));
}

void WindowBitmap::Getpen(WindowSurface& /*hdc*/, int /*style*/, int /*width*/, uint32_t col) {
  old_pen_color_ = pen_color_;
  pen_color_ = col;
}

void WindowBitmap::Discardpen(WindowSurface& /*hdc*/) { pen_color_ = old_pen_color_; }

void WindowBitmap::WBMMoveTo(WindowSurface& hdc, int x, int y) {
  hdc.penx_ = x;
  hdc.peny_ = y;
  bmpx_ = x;
  bmpy_ = y;
}

void WindowBitmap::WBMLineTo(WindowSurface& hdc, int x, int y) {
  const uint32_t pixel = PixelFromColor(pen_color_);
  Line(bitmap_, bmpx_, bmpy_, x, y, pixel);
  hdc.Damage(Line(hdc.raster_, hdc.penx_, hdc.peny_, x, y, pixel));
  WBMMoveTo(hdc, x, y);
}

void WindowBitmap::PutRectangle(WindowSurface& hdc, int x0, int y0, int x1, int y1,
                                uint32_t color) {
  Getpen(hdc, 0, 1, color);
  WBMMoveTo(hdc, x0, y0);
  WBMLineTo(hdc, x1, y0);
  WBMLineTo(hdc, x1, y1);
  WBMLineTo(hdc, x0, y1);
  WBMLineTo(hdc, x0, y0);
  Discardpen(hdc);
}

void WindowBitmap::WBMBumpup(int left, int top, int right, int bottom, int length) {
  if (length <= 0) return;
  const Rect r = bitmap_.Clip({left, top, right, bottom});
  if (r.Empty()) return;
  // Rows r.top .. r.bottom - length take rows r.top + length .. r.bottom.
  const int64_t last_dest = static_cast<int64_t>(r.bottom) - length;
  if (last_dest < r.top) return;
  const size_t n = static_cast<size_t>(r.right - r.left + 1) * sizeof(uint32_t);
  for (int y = r.top; y <= last_dest; ++y) {
    std::memmove(bitmap_.Row(y) + r.left, bitmap_.Row(y + length) + r.left, n);
  }
}

void WindowBitmap::WBMBitBlt(WindowSurface& hdc, int left, int top, int right, int bottom) {
  hdc.Damage(CopySame(bitmap_, hdc.raster_, {left, top, right, bottom}));
}

void WindowBitmap::WBMStreamBlt(WindowSurface& hdc, int left, int top, int right, int bottom) {
  const Rect r = CopySame(bitmap_, hdc.raster_, {left, top, right, bottom}, StreamRow);
#if defined(__SSE2__)
  // The streamed pixels are in place before anyone else reads the window.
  _mm_sfence();
#endif
  hdc.Damage(r);
}

void WindowBitmap::WBMWireBlt(WindowSurface& hdc, int left, int top, int right, int num) {
  if (num <= 0) return;
  Raster& dst = hdc.raster_;
  // Window rows top .. top + 2*num - 1; window row y shows bitmap row
  // top + (y - top) / 2.
  const int64_t bottom64 = static_cast<int64_t>(top) + 2 * static_cast<int64_t>(num) - 1;
  const int bottom = static_cast<int>(std::min<int64_t>(bottom64, std::numeric_limits<int>::max()));
  Rect r = dst.Clip({left, top, right, bottom});
  r.right = std::min(r.right, bitmap_.Width() - 1);
  if (r.Empty()) return;
  const size_t n = static_cast<size_t>(r.right - r.left + 1) * sizeof(uint32_t);
  Rect written;
  for (int y = r.top; y <= r.bottom; ++y) {
    const int64_t src = static_cast<int64_t>(top) + (static_cast<int64_t>(y) - top) / 2;
    if (src < 0 || src >= bitmap_.Height()) continue;
    std::memcpy(dst.Row(y) + r.left, bitmap_.Row(static_cast<int>(src)) + r.left, n);
    if (written.Empty()) {
      written = {r.left, y, r.right, y};
    } else {
      written.bottom = y;
    }
  }
  hdc.Damage(written);
}

}  // namespace tivra
