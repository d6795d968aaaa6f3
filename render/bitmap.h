#pragma once
// The one drawing surface of the program and the window's picture.
//
// `WindowBitmap` holds two rasters of the same size (the screen size the host
// reports, already clipped to the engine's row width by the creator):
//  - the off-screen bitmap, into which every CA draws its rows, and
//  - the window raster (`WindowSurface`), the content of the main window's
//    client area: what a user sees.
// Operations that the window shows (`WBMBitBlt`, `WBMWireBlt`, `Repaint`,
// the window half of `Clear`, `PutRectangle`, `WBMMoveTo`/`WBMLineTo`) write
// the window raster and add the rectangle they changed to its damage region;
// the window takes and clears that region after each tick and paints only it.
//
// Scrolling tiles turn in rings. A tile that scrolls (`ScrollUp`) keeps its
// rows where they were drawn and moves a start row instead: logical row t of
// the tile (t = 0 at its top) is stored at row top + (t + start) mod height.
// Both rasters know the same ring areas, each with its own start (the window
// takes the bitmap's at a present). Every operation and every reader works in
// logical coordinates, so what the rings do is invisible outside this layer;
// only a reader of the raw rows (the painter) asks where the pieces of a
// rectangle lie (`Raster::Pieces`).
//
// A scroll (`ScrollUp`) leaves the rows it uncovers at the bottom owing
// their copy: a row the tile then draws wholly (`PaintRow`) never takes it,
// and every other operation, and every look at the bitmap (`Bitmap`), first
// pays what is owed, so nobody sees the difference.
//
// A present (`WBMBitBlt`, `WBMStreamBlt`, `Repaint`) leaves the window's
// rectangle equal to the bitmap's. It copies only what may differ: the
// bitmap keeps, by raster row, the runs of columns (and single pixels) it
// drew since they were last presented, and a ring inside the rectangle
// adopts the bitmap's start.
//
// Colours at every interface are packed red + 256*green + 65536*blue. They are
// converted once, where a pixel is stored, to the raster's 0xFFRRGGBB form
// (QImage::Format_RGB32 reads it as it is). Coordinates are client pixels;
// rectangles include all four edges. Every operation clips to the raster, so
// no call can write outside it.
//
// This layer depends on nothing but the standard library and calls nobody.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivra {

// A rectangle with all four edges included.
struct Rect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool operator==(const Rect&) const = default;
};

// Packed red + 256*green + 65536*blue to the stored 0xFFRRGGBB pixel, and back.
constexpr uint32_t PixelFromColor(uint32_t color) {
  return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr uint32_t ColorFromPixel(uint32_t pixel) {
  return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
}

// When true, the bitmap works as a plain raster: scrolling moves the pixels,
// every present copies its whole rectangle, the graph view redraws whole
// tiles. The picture is the same; the tests hold the two ways against each
// other.
extern bool present_whole_areas;

// Where a graph sets its dots in both rasters at once (WindowBitmap::
// DotsInBoth): pixel (0, 0) of each and the pixels from one row to the next,
// the same in both; `height` rows.
struct DotRasters {
  uint32_t* bitmap = nullptr;
  uint32_t* window = nullptr;
  ptrdiff_t stride = 0;
  int height = 0;
};

// A rectangle of a raster whose rows turn in a ring (see the file comment).
struct Ring {
  Rect area;
  int start = 0;
  // Bitmap only: the bottom rows that a scroll left showing what they
  // showed before it, but whose pixels it has not moved yet. Bit k stands
  // for logical row height - owed_length + k, which owes the copy of the
  // row owed_length above it. Most such rows are drawn over before anyone
  // looks, and so never copied.
  uint32_t owed = 0;
  int owed_length = 0;
};

// A raster of 0xFFRRGGBB pixels, row after row, with its rings. The pixels
// start on a cache-line boundary.
class Raster {
 public:
  // Part of a logical rectangle found at the same columns from raster row
  // `source_top` on.
  struct Piece {
    Rect shown;
    int source_top;
  };

  Raster() = default;
  Raster(int width, int height, uint32_t color);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t* Row(int y) { return pixels_.data() + offset_ + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int y) const {
    return pixels_.data() + offset_ + static_cast<size_t>(y) * width_;
  }
  const uint32_t* Data() const { return pixels_.data() + offset_; }
  // The packed colour at logical (x, y); 0 outside the raster.
  uint32_t ColorAt(int x, int y) const;
  // The raster row that holds logical pixel (x, y) (inside the raster).
  int RowOf(int x, int y) const;
  uint32_t* At(int x, int y) { return Row(RowOf(x, y)) + x; }
  const uint32_t* At(int x, int y) const { return Row(RowOf(x, y)) + x; }
  // Where the pixels of logical rectangle r (clipped) lie.
  std::vector<Piece> Pieces(Rect r) const;
  // Logical rectangle r (clipped to the raster) copied out row by row, each
  // row `stride` pixels after the one before.
  void Read(Rect r, uint32_t* out, size_t stride) const;
  const std::vector<Ring>& Rings() const { return rings_; }
  // Clip a rectangle to the raster.
  Rect Clip(Rect r) const;
  void Fill(Rect r, uint32_t color);

 private:
  friend class WindowBitmap;
  // Calls f(y, left, right, row) for each run of logical row y of r that lies
  // in one ring or outside all, `row` being the raster row that holds it.
  template <class F>
  void Runs(Rect r, F f) const;
  int RingAt(int x, int y) const;
  // Places the pixels half a page away from `other`'s: row copies between two
  // rasters whose addresses agree in their low 12 bits run several times
  // slower, as the processor takes each store for one the next load depends on.
  void KeepApartFrom(const Raster& other);
  static size_t OffsetFor(const uint32_t* base, uintptr_t page_position);
  static constexpr uintptr_t kPage = 4096;
  // Room to move the first pixel anywhere within a page.
  static constexpr size_t kSlack = kPage / sizeof(uint32_t);

  int width_ = 0;
  int height_ = 0;
  size_t offset_ = 0;
  std::vector<uint32_t> pixels_;
  std::vector<Ring> rings_;
  // The ring RingAt found last: where it looks first.
  mutable size_t ring_hint_ = 0;
};

// The window's content: its raster, the current pen position and the damage
// region (the rectangles changed since the window last took them).
class WindowSurface {
 public:
  Raster& Pixels() { return raster_; }
  const Raster& Pixels() const { return raster_; }
  // Add a rectangle (clipped to the raster) to the damage region.
  void Damage(Rect r);
  // Hand the damage region to the painter and clear it.
  std::vector<Rect> TakeDamage();
  const std::vector<Rect>& PendingDamage() const { return damage_; }

 private:
  friend class WindowBitmap;
  Raster raster_;
  std::vector<Rect> damage_;
  int penx_ = 0;
  int peny_ = 0;
};

class WindowBitmap {
 public:
  // A bitmap of cx x cy pixels, and a window raster of the same size, both
  // filled with `background`. Throws std::bad_alloc when the rasters cannot
  // be allocated; the creator reports "Failure in Bitmap Allocation!".
  WindowBitmap(int cx, int cy, uint32_t background);

  int Width() const { return WBM_CX; }
  int Height() const { return WBM_CY; }
  // A number no other bitmap of this run has had, for those who remember
  // what they drew into one.
  uint64_t Id() const { return id_; }
  // The off-screen bitmap as drawn so far; the reference shows it until the
  // next operation on this bitmap.
  const Raster& Bitmap() const {
    Settle();
    return bitmap_;
  }
  // The window target: passed as `surface` to every drawing operation.
  WindowSurface& Window() { return window_; }
  const WindowSurface& Window() const { return window_; }

  // Whole bitmap and whole window (the client rectangle `client`, clipped) filled with `col`.
  void Clear(Rect client, uint32_t col);
  // Rectangle filled with black, bitmap only.
  void ClearSection(int left, int top, int right, int bottom);
  // The window's invalid rectangle copied from the bitmap.
  void Repaint(WindowSurface& surface, Rect invalid);
  // Pen for the lines that follow, in both places (style and width are kept
  // for the interface; every line is one pixel wide and solid).
  void Getpen(WindowSurface& surface, int style, int width, uint32_t col);
  void Discardpen(WindowSurface& surface);
  void WBMMoveTo(WindowSurface& surface, int x, int y);
  void WBMLineTo(WindowSurface& surface, int x, int y);
  void PutRectangle(WindowSurface& surface, int x0, int y0, int x1, int y1, uint32_t color);
  void WBMOnlyPutPixel(int x, int y, uint32_t color);
  // Where to write pixels x .. x + n - 1 of logical row y of the bitmap at
  // once (already converted with PixelFromColor); the caller keeps the run
  // within the bitmap and writes every pixel of it before the next call on
  // this bitmap. The run counts as drawn for the next present.
  uint32_t* PaintRow(int x, int y, int n);
  // The same for the wire view's own line, not counted in Writes(); the
  // caller may leave pixels of the run as they are.
  uint32_t* TraceRow(int x, int y, int n);
  // One pixel of a graph's dot (stored form) set in the bitmap; counts as
  // drawn for the next present but not as a change of anyone else's pixels.
  void PlotDot(int x, int y, uint32_t pixel) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(WBM_CX) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(WBM_CY)) {
      return;
    }
    Settle();
    const int row = bitmap_.rings_.empty() ? y : DotRow(x, y);
    bitmap_.Row(row)[x] = pixel;
    dirty_pixels_.push_back(
        {static_cast<int16_t>(x), static_cast<int16_t>(row), static_cast<int16_t>(y)});
    if (dirty_pixels_.size() > kMaxDirtyPixels) TooManyDots();
  }
  // A graph's tile cleared to black before its dots are drawn afresh; like
  // PlotDot, not counted as a change of anyone else's pixels.
  void ClearDots(int left, int top, int right, int bottom);
  // Said before the CAs draw when the present that ends the tick copies
  // `area` (logical, clipped like the present) before anything else reads
  // or writes the window: until that present, graph dots inside it may be
  // set in both rasters at once (DotsInBoth), as the present would copy
  // them anyway. Any present ends it.
  void ExpectPresent(Rect area);
  // Both rasters' pixel (0, 0) for the dots of a graph whose tile, clipped
  // to the bitmap, lies inside the expected present's area and meets no
  // ring: a dot set at the same offset in both needs no other note, only
  // its rectangle given to DotsShown. Null pointers where that does not
  // apply; the dots then go through PlotDot.
  DotRasters DotsInBoth(Rect tile);
  // Pixels of r set in both rasters through DotsInBoth: reported as changed
  // by the next present.
  void DotsShown(Rect r);
  // Counts every change of the bitmap's pixels other than by TraceRow,
  // PlotDot and ClearDots: a graph or a wire line that finds it unchanged
  // since it last drew may redraw only what changed of itself.
  uint64_t Writes() const { return writes_; }
  // Counts every change of the window's pixels other than by WBMWireBlt: a
  // wire trace that finds it unchanged since its last line may redraw only
  // what changed of it.
  uint64_t WindowWrites() const { return window_writes_; }
  void WBMBumpup(int left, int top, int right, int bottom, int length);
  // The scroll-up view's scroll: the same picture as WBMBumpup, made by
  // turning the tile's ring (where the tile lies wholly in the bitmap and is
  // at least twice `length` high) instead of moving its pixels.
  void ScrollUp(int left, int top, int right, int bottom, int length);
  void WBMBitBlt(WindowSurface& surface, int left, int top, int right, int bottom);
  // The same copy for a few rows that nothing reads again soon (the newest
  // rows of the cycle-down view): the window's pixels are written around the
  // caches, so the copy neither waits to read the lines it overwrites nor
  // pushes the population's tables out of them. The picture is the same.
  void WBMStreamBlt(WindowSurface& surface, int left, int top, int right, int bottom);
  void WBMWireBlt(WindowSurface& surface, int left, int top, int right, int num);

 private:
  using CopyRowFn = void (*)(uint32_t*, const uint32_t*, size_t);
  // The window's rectangle r made equal to the bitmap's.
  void Present(WindowSurface& surface, Rect r, CopyRowFn copy_row);
  // Physical rectangle of the bitmap that may differ from the window.
  void Dirty(Rect physical) const;
  // Logical rectangle r's runs marked as possibly differing.
  void DirtyLogical(Rect r);
  // The rings touching r turned back to start 0 and dropped, in both rasters.
  void Unroll(Rect r);
  void UnrollRing(size_t i);
  // Ring i dropped from both rasters as it stands.
  void EraseRing(size_t i);
  // The copies that scrolls still owe made: of every ring, or of ring g.
  // What a look at the bitmap sees does not change, so a look may do this.
  void Settle() const {
    if (owing_rings_ != 0) SettleAll();
  }
  void SettleAll() const;
  void SettleRing(Ring& g) const;
  // PaintRow and TraceRow: `whole` when the caller writes every pixel.
  uint32_t* DrawnRow(int x, int y, int n, bool whole);
  // Whether logical run x .. right of row y lies in one ring or in none.
  bool OneRegion(int x, int right, int y) const;
  // The raster row of a dot inside a ring.
  int DotRow(int x, int y) const;
  // The single pixels kept beyond kMaxDirtyPixels become one rectangle.
  void TooManyDots();
  // Single pixels kept before they are given up for their bounding rectangle.
  static constexpr size_t kMaxDirtyPixels = size_t{1} << 16;
  // Coordinates of a raster fit 16 bits (see the constructor); eight bytes
  // a pixel keep the list short to walk.
  struct DirtyPixel {
    int16_t x;
    int16_t row;  // raster row in the bitmap
    int16_t y;    // logical row
    int16_t unused = 0;
  };
  // Columns left .. right of one raster row of the bitmap.
  struct Span {
    int16_t left;
    int16_t right;
  };
  // Runs of a row kept apart before they become one: enough for the tiles
  // side by side in a row of the grid.
  static constexpr int kRowSpans = 8;
  // Raster row y's run marked as possibly differing from the window.
  void DirtyRun(int y, int left, int right) const;
  // Raster row y's runs cut to what lies outside columns left .. right.
  void KeepOutside(int y, int left, int right);
  // Window rows that show another bitmap row stretched (the wire view's
  // lines, WBMWireBlt), by runs of columns: a repaint shows them so again,
  // as the ticks left them. Any other write of the window ends a run.
  struct Stretched {
    int source = -1;  // the bitmap row shown
    std::vector<Span> spans;
  };
  void Stretch(int y, int source, int left, int right);
  void Unstretch(Rect r);
  std::vector<Stretched> stretched_;  // by window row; empty until the first wire line
  int stretched_rows_ = 0;            // rows with runs
  // What may differ from the window, by raster row: drawn_count_[y] runs
  // from drawn_[y * kRowSpans] on, and bit y of drawn_rows_ set while there
  // are any. This bookkeeping, and the bitmap itself, change as owed copies
  // are made on a look (see Settle).
  mutable std::vector<uint8_t> drawn_count_;
  mutable std::vector<Span> drawn_;
  mutable std::vector<uint64_t> drawn_rows_;
  std::vector<DirtyPixel> dirty_pixels_;
  // The area of the present the CAs draw for (ExpectPresent), and what graph
  // dots changed in both rasters since the last present.
  Rect expected_present_;
  Rect shown_dots_;
  std::vector<uint32_t> spare_row_;
  uint64_t id_ = 0;
  uint64_t writes_ = 0;
  uint64_t window_writes_ = 0;
  // Rings of the bitmap with rows still owed.
  mutable int owing_rings_ = 0;
  int16_t WBM_CX;
  int16_t WBM_CY;
  mutable Raster bitmap_;
  WindowSurface window_;
  uint32_t pen_color_ = 0;
  uint32_t old_pen_color_ = 0;
  int bmpx_ = 0;
  int bmpy_ = 0;
};

}  // namespace tivra
