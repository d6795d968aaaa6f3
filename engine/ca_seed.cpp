// Seeding: the patterns a CA restarts from, and the display byte by which a
// wave cell shows in the integer rows.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"

namespace tivra {

uint8_t DisplayByte(float x, float range) {
  const double v = (static_cast<double>(x) + range) * 255.0 / (static_cast<double>(range) * 2.0);
  // Truncating a value outside the int32 range (or NaN) is undefined, so
  // saturate first; the low byte of every representable result is kept.
  if (std::isnan(v)) return 127;
  int32_t t;
  if (v >= 2147483648.0) {
    t = INT32_MAX;
  } else if (v <= -2147483649.0) {
    t = INT32_MIN;
  } else {
    t = static_cast<int32_t>(v);
  }
  return static_cast<uint8_t>(static_cast<uint32_t>(t) & 0xFFu);
}

namespace {

constexpr double kPi = 3.141592653;

// The frame every seed shares: back to the start of both rings, fill every
// cell with `cell(i)`, then clear the counts and restart the generator.
template <typename CellPattern>
void SeedFrame(CA& ca, Generator& generator, CellPattern cell) {
  ca.RestartRowRing();
  ca.RestartWaveRing();
  for (int i = 0; i < ca.Getrowwidth(); ++i) cell(i);
  ca.Resetfreq();
  generator.Seed();
}

}  // namespace

void CA::InitSeed() {
  MakeByteRows();
  for (auto& row : rowbuffer) std::fill_n(row.get(), row_width, uint8_t{0});
  for (auto& wrow : waverowbuffer) {
    for (int i = 0; i < row_width; ++i) {
      wrow[i].intensity = 0;
      wrow[i].velocity = 0;
    }
  }
}

bool CA::Showsvelocity() const {
  return calist_ptr != nullptr && calist_ptr->Getshowvelocity() != 0;
}

void CA::Seed() {
  MakeByteRows();
  const bool analog = !IsDigital(type_ca);
  const bool velocity_shown = Showsvelocity();
  const auto n = static_cast<uint16_t>(states);
  SeedFrame(*this, *generator_ptr, [&](int i) {
    source_row[i] = static_cast<uint8_t>(Random(*rng, n));
    past_row[i] = static_cast<uint8_t>(Random(*rng, n));
    Wavecell& w = wave_source_row[i];
    w.intensity = static_cast<float>(Randomsignreal(*rng) * 0.5 * max_intensity);
    w.velocity = 0;
    if (analog) {
      source_row[i] = velocity_shown ? DisplayByte(w.velocity, max_velocity)
                                     : DisplayByte(w.intensity, max_intensity);
    }
  });
}

void CA::Sineseed() {
  MakeByteRows();
  const bool analog = !IsDigital(type_ca);
  const bool velocity_shown = Showsvelocity();
  const int top = states - 1;
  const double half = states / 2;
  // An empty tile has no period to fit; it gets the flat phase 0 rather than
  // the division by zero.
  const int n = horz_count > 0 ? horz_count : 0;
  SeedFrame(*this, *generator_ptr, [&](int i) {
    const double s = n > 0 ? std::sin(i * 4 * kPi / n) : 0.0;
    int d = static_cast<int>(s * half + half);
    if (d > top) d = top;
    source_row[i] = static_cast<uint8_t>(d);
    past_row[i] = static_cast<uint8_t>(d);
    Wavecell& w = wave_source_row[i];
    w.intensity = static_cast<float>(s * 0.5 * max_intensity);
    w.velocity = 0;
    if (analog) {
      source_row[i] = velocity_shown ? DisplayByte(w.velocity, max_velocity)
                                     : DisplayByte(w.intensity, max_intensity);
    }
  });
}

void CA::Oneseed() {
  MakeByteRows();
  const bool analog = !IsDigital(type_ca);
  const uint8_t rest = analog ? DisplayByte(0.0f, max_intensity) : 0;
  SeedFrame(*this, *generator_ptr, [&](int i) {
    source_row[i] = rest;
    past_row[i] = 0;
    wave_source_row[i].intensity = 0;
    wave_source_row[i].velocity = 0;
  });
  const int c = horz_count / 2;
  if (c < 0 || c >= row_width) return;
  wave_source_row[c].intensity = max_intensity;
  source_row[c] = analog ? DisplayByte(max_intensity, max_intensity) : 1;
}

void CA::Zeroseed() {
  MakeByteRows();
  const uint8_t rest = IsDigital(type_ca) ? 0 : DisplayByte(0.0f, max_intensity);
  SeedFrame(*this, *generator_ptr, [&](int i) {
    source_row[i] = rest;
    past_row[i] = 0;
    wave_source_row[i].intensity = 0;
    wave_source_row[i].velocity = 0;
  });
}

}  // namespace tivra
