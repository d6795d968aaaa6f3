#pragma once
// One laboratory: a random source, a population that draws from it, the
// bitmap it draws into when anything is to be seen, on a host. Any number of
// labs live in one process and run side by side on different threads: a lab
// shares nothing that changes with another, so each gives, byte for byte,
// what it gives alone.
//
// A lab is made in the window's start-up order, the one order of every front
// end: the source seeded (from the clock when no seed is given), the bitmap,
// the population on the host, the bitmap handed over; on a headless host the
// first size message follows at once (a window sends its own when it shows).
// A failed allocation shows its message under "Memory Problems!" and asks the
// host to end, as at the window's start; the lab is then not Ok().

#include <cstdint>
#include <memory>

#include "engine/calist.h"
#include "engine/host.h"
#include "engine/random_source.h"
#include "lab/headless_host.h"
#include "lab/state_json.h"
#include "render/bitmap.h"

namespace tivra::lab {

struct StartUp {
  RandomKind rng = RandomKind::kClassic;
  uint64_t seed = 0;  // 0: from the clock
  // The records the population is made of: 36 for a window's population,
  // fewer for a lab that holds one CA.
  int records = kMaxCAs;
  // The bitmap's size; none when either is 0 (nothing will be drawn).
  int bitmap_width = 0;
  int bitmap_height = 0;
  uint32_t background = 0;
  // Philox: which of the seed's streams the lab draws from (0, the one of
  // the runner's --seed, unless told).
  uint64_t stream = 0;
  // In place of a seeding: the source as it stands (a classic run that
  // goes on where another lab's left off).
  const RandomSource* from = nullptr;
};

class Lab {
 public:
  // A window's lab: the window lays the tiles out when its first size
  // message arrives.
  Lab(WindowHost& host, const StartUp& start);
  // A headless lab: the host is given the population and the bitmap, and
  // the tiles are laid out at once.
  Lab(HeadlessHost& host, const StartUp& start);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  bool Ok() const { return population_ != nullptr; }
  RandomSource& Source() { return source_; }
  CAlist& Population() const { return *population_; }
  WindowBitmap* Bitmap() const { return bitmap_.get(); }
  // What the ticks draw into: the bitmap's window, or, without a bitmap, a
  // surface that nothing is drawn on.
  WindowSurface& Surface() { return bitmap_ ? bitmap_->Window() : blank_; }
  WindowHost& Host() const { return host_; }
  // The seed the source was seeded with (the clock's, when none was given).
  uint64_t Seed() const { return seed_; }
  RandomKind Rng() const { return start_.rng; }
  // What the state JSON records of the run after `ticks` ticks.
  RunInfo Info(long long ticks) const { return RunInfo{seed_, start_.rng, ticks}; }

  // The focus CA alone, rebuilt for `cells` cells (at least the screen
  // width) and zoomed to the client area: a wide run. False, the message
  // shown, when the memory is not there.
  bool WidenFocus(int cells);

 private:
  WindowHost& host_;
  HeadlessHost* headless_ = nullptr;
  StartUp start_;
  RandomSource source_;
  uint64_t seed_ = 0;
  std::unique_ptr<WindowBitmap> bitmap_;
  WindowSurface blank_;
  std::unique_ptr<CAlist> population_;
};

}  // namespace tivra::lab
