// The analog row step: the eight cell rules, the treatment of the row ends,
// the bounding of intensities and velocities, and the common tail that turns
// the new wave row into display bytes, swaps the wave rows and advances time.
//
// Every formula is evaluated in double precision in a fixed order and every
// stored field, and the velocity increment `dtutt`, is rounded to f32; the
// build contracts no multiply-add, so a row is bit-identical on every build.
//
// Each rule is written once, as a kernel over the rule's coefficients (copied
// out of the record) and the two wave rows. The member cell rules run the
// kernel for one cell; the row functions WaveUpdateT/WaveUpdate2T run it
// inline over the whole row with the coefficients loaded once, so the
// compiler keeps them in registers and knows the rows do not alias them.
// Both paths compute every cell with the same code and give the same rows.

#include <cmath>

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

namespace {

constexpr double kTwoPi = 6.283185306;

// Loop steps of the periodic wrap that run as written; a value farther out is
// reduced in one step to where the loop would have brought it.
constexpr int kWrapSteps = 64;

inline double Clamp(double x, double range) {
  if (x < -range) return -range;
  if (x > range) return range;
  return x;
}

inline float ClampF(double x, float range) {
  return static_cast<float>(Clamp(x, static_cast<double>(range)));
}

// The periodic wrap only when the value is out of range; the common in-range
// case costs two compares.
inline float Wrap(double x, float range) {
  float v = static_cast<float>(x);
  if (v < -range || v > range) CA::RealWrap(v, -range, range);
  return v;
}

// (x - t) mod m within (-m, m), exact: each remainder of two f32 is exact and
// fits the precision of m, so their difference is exact too, where x - t
// itself would round for a huge x.
inline double WrapRemainder(float x, float t, float m) {
  const double dm = m;
  return std::fmod(std::fmod(static_cast<double>(x), dm) - std::fmod(static_cast<double>(t), dm), dm);
}

inline double U(const Wavecell* s, int k) { return s[k].intensity; }
inline double Vel(const Wavecell* s, int k) { return s[k].velocity; }

inline double Laplace3(const Wavecell* s, int l, int c, int r) {
  return U(s, l) - 2.0 * U(s, c) + U(s, r);
}

// Coefficients shared by the rules, as doubles.
struct Common {
  explicit Common(const CA& ca)
      : dt(ca.time_step),
        half(ca.half_time_step),
        accel(ca.acceleration_multiplier),
        max_i(ca.max_intensity),
        max_v(ca.max_velocity) {}
  double dt, half, accel;
  float max_i, max_v;
};

// Stores velocity and intensity of a rule with an increment dtutt: the
// velocity clamped, the intensity from the stored velocity.
template <bool kWrapIntensity>
inline void StoreWave(const Common& k, const Wavecell* __restrict s, Wavecell* __restrict t, int c,
                      float dtutt) {
  const float vel = ClampF(Vel(s, c) + static_cast<double>(dtutt), k.max_v);
  t[c].velocity = vel;
  const double u = U(s, c) + static_cast<double>(vel) * k.dt + k.half * static_cast<double>(dtutt);
  t[c].intensity = kWrapIntensity ? Wrap(u, k.max_i) : ClampF(u, k.max_i);
}

struct WaveKernel {
  using P = Common;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int l, int c,
                   int r) {
    const float dtutt = static_cast<float>(Laplace3(s, l, c, r) * k.accel);
    StoreWave<true>(k, s, t, c, dtutt);
  }
};

struct Wave2Kernel {
  using P = Common;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int ll, int l,
                   int c, int r, int rr) {
    const double lap = -U(s, ll) + 16.0 * U(s, l) - 30.0 * U(s, c) + 16.0 * U(s, r) - U(s, rr);
    const float dtutt = static_cast<float>(lap * k.accel);
    StoreWave<true>(k, s, t, c, dtutt);
  }
};

struct UlamKernel {
  struct P : Common {
    explicit P(const CA& ca) : Common(ca), ks(ca.spring_multiplier) {}
    double ks;
  };
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int l, int c,
                   int r) {
    const double cldiff = static_cast<float>(U(s, c) - U(s, l));
    const double rcdiff = static_cast<float>(U(s, r) - U(s, c));
    const double force = Laplace3(s, l, c, r) + k.ks * (rcdiff * rcdiff - cldiff * cldiff);
    const float dtutt = static_cast<float>(force * k.accel);
    StoreWave<false>(k, s, t, c, dtutt);
  }
};

struct HeatKernel {
  struct P : Common {
    explicit P(const CA& ca) : Common(ca), q(ca.heat_inc) {}
    double q;
  };
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int l, int c,
                   int r) {
    const double a = k.accel;
    const double uc = U(s, c);
    const float u = static_cast<float>((U(s, l) * a + uc + U(s, r) * a) / (2.0 * a + 1.0) + k.dt * k.q);
    // The velocity is the rate of change before wrapping and is not bounded.
    t[c].velocity = static_cast<float>((static_cast<double>(u) - uc) / k.dt);
    t[c].intensity = Wrap(u, k.max_i);
  }
};

// The plain and the wave-coupled oscillators share one driver value per row.
struct DrivenCommon : Common {
  explicit DrivenCommon(const CA& ca)
      : Common(ca),
        kf(ca.friction_multiplier),
        ks(ca.spring_multiplier),
        drive(static_cast<double>(ca.driver_multiplier) *
              std::cos(static_cast<double>(ca.frequency_factor) * static_cast<double>(ca.time))),
        dt_over_m(static_cast<double>(ca.time_step) / static_cast<double>(ca.mass)),
        inv_m(1.0 / static_cast<double>(ca.mass)) {}
  double kf, ks, drive, dt_over_m, inv_m;
};

struct OscKernel {
  using P = DrivenCommon;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int, int c,
                   int) {
    const double v = Vel(s, c);
    const double u = U(s, c);
    const float vel = ClampF(v + (k.drive - k.kf * v - k.ks * u) * k.dt_over_m, k.max_v);
    t[c].velocity = vel;
    t[c].intensity = ClampF(u + static_cast<double>(vel) * k.dt, k.max_i);
  }
};

struct OscWaveKernel {
  using P = DrivenCommon;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int l, int c,
                   int r) {
    const double v = Vel(s, c);
    const double u = U(s, c);
    const double force = k.drive - k.kf * v - k.ks * u;
    const float dtutt =
        static_cast<float>((force * k.dt + Laplace3(s, l, c, r) * k.accel) * k.inv_m);
    StoreWave<false>(k, s, t, c, dtutt);
  }
};

// The diverse oscillators scale each parameter by the written cell's own
// factors, so the driver is evaluated per cell.
struct DiverseCommon : Common {
  explicit DiverseCommon(const CA& ca)
      : Common(ca),
        kf(ca.friction_multiplier),
        ks(ca.spring_multiplier),
        kd(ca.driver_multiplier),
        w(ca.frequency_factor),
        time(ca.time),
        dt_over_m(static_cast<double>(ca.time_step) / static_cast<double>(ca.mass)),
        inv_m(1.0 / static_cast<double>(ca.mass)) {}
  double kf, ks, kd, w, time, dt_over_m, inv_m;
};

inline double DiverseForce(const DiverseCommon& k, const Wavecell& own, double u, double v) {
  const double fm = own.friction_multiplier;
  const double sm = own.spring_multiplier;
  const double dm = own.driver_multiplier;
  const double qm = own.frequency_multiplier;
  return -(fm * k.kf) * v - (sm * k.ks) * u + std::cos(qm * k.w * k.time) * (dm * k.kd);
}

struct DiverseKernel {
  using P = DiverseCommon;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int, int c,
                   int) {
    const double v = Vel(s, c);
    const double u = U(s, c);
    const float vel = ClampF(v + DiverseForce(k, t[c], u, v) * k.dt_over_m, k.max_v);
    t[c].velocity = vel;
    t[c].intensity = ClampF(u + static_cast<double>(vel) * k.dt, k.max_i);
  }
};

struct DiverseWaveKernel {
  using P = DiverseCommon;
  static P Load(const CA& ca) { return P(ca); }
  static void Cell(const P& k, const Wavecell* __restrict s, Wavecell* __restrict t, int l, int c,
                   int r) {
    const double v = Vel(s, c);
    const double u = U(s, c);
    const double force = DiverseForce(k, t[c], u, v);
    const float dtutt =
        static_cast<float>((force * k.dt + Laplace3(s, l, c, r) * k.accel) * k.inv_m);
    StoreWave<false>(k, s, t, c, dtutt);
  }
};

template <CA::CellFn Rule>
struct KernelOf;
template <>
struct KernelOf<&CA::WaveVelInt1> { using type = WaveKernel; };
template <>
struct KernelOf<&CA::HeatInt1> { using type = HeatKernel; };
template <>
struct KernelOf<&CA::Oscillator> { using type = OscKernel; };
template <>
struct KernelOf<&CA::OscillatorWave> { using type = OscWaveKernel; };
template <>
struct KernelOf<&CA::DiverseOscillator> { using type = DiverseKernel; };
template <>
struct KernelOf<&CA::DiverseOscillatorWave> { using type = DiverseWaveKernel; };
template <>
struct KernelOf<&CA::UlamWave> { using type = UlamKernel; };

template <class K>
inline void OneCell(CA& ca, int l, int c, int r) {
  K::Cell(K::Load(ca), ca.wave_source_row, ca.wave_target_row, l, c, r);
}

// The cells of a row the step may touch: none when the tile is narrower than
// the neighbourhood, so no index below 0 or at or beyond the tile is formed.
inline int RowCells(const CA& ca, int needed) {
  int n = ca.horz_count;
  if (n > W) n = W;
  return n >= needed ? n : 0;
}

inline void Rest(Wavecell& cell) {
  cell.intensity = 0.0f;
  cell.velocity = 0.0f;
}

}  // namespace

// --- the cell rules, one cell each ---------------------------------------

void CA::WaveVelInt1(int16_t l, int16_t c, int16_t r) { OneCell<WaveKernel>(*this, l, c, r); }

void CA::WaveVelInt2(int16_t ll, int16_t l, int16_t c, int16_t r, int16_t rr) {
  Wave2Kernel::Cell(Wave2Kernel::Load(*this), wave_source_row, wave_target_row, ll, l, c, r, rr);
}

void CA::HeatInt1(int16_t l, int16_t c, int16_t r) { OneCell<HeatKernel>(*this, l, c, r); }

void CA::Oscillator(int16_t l, int16_t c, int16_t r) { OneCell<OscKernel>(*this, l, c, r); }

void CA::OscillatorWave(int16_t l, int16_t c, int16_t r) { OneCell<OscWaveKernel>(*this, l, c, r); }

void CA::DiverseOscillator(int16_t l, int16_t c, int16_t r) {
  OneCell<DiverseKernel>(*this, l, c, r);
}

void CA::DiverseOscillatorWave(int16_t l, int16_t c, int16_t r) {
  OneCell<DiverseWaveKernel>(*this, l, c, r);
}

void CA::UlamWave(int16_t l, int16_t c, int16_t r) { OneCell<UlamKernel>(*this, l, c, r); }

// --- bounding ------------------------------------------------------------

// A value that left the range by less than its width comes back from the
// other side; a farther one is first stepped back by `vhi` at a time. Beyond
// kWrapSteps steps the remaining steps are taken at once by an exact
// remainder, which lands where the steps would land in exact arithmetic
// (the f32 steps themselves can stall: 1e30 + 100 is 1e30). What no stepping
// can bring back, an infinity or a range whose upper end is not positive,
// becomes 0. NaN fails every comparison and stays NaN.
void CA::RealWrap(float& vx, float vlo, float vhi) {
  if (vx < vlo) {
    const float t = vlo + vlo;
    for (int steps = 0; vx < t; ++steps) {
      if (steps == kWrapSteps) {
        if (!(vhi > 0.0f) || !std::isfinite(vx) || !std::isfinite(t)) {
          vx = 0.0f;
          return;
        }
        // vx + k*vhi for the least k that reaches t: t plus (vx - t) mod vhi.
        double d = WrapRemainder(vx, t, vhi);
        if (d < 0.0) d += static_cast<double>(vhi);
        vx = static_cast<float>(static_cast<double>(t) + d);
        break;
      }
      vx += vhi;
    }
    vx = vhi - (vlo - vx);
  } else if (vx > vhi) {
    const float t = vhi + vhi;
    for (int steps = 0; vx > t; ++steps) {
      if (steps == kWrapSteps) {
        if (!(vhi > 0.0f) || !std::isfinite(vx) || !std::isfinite(t)) {
          vx = 0.0f;
          return;
        }
        // vx - k*vhi for the least k that comes down to t.
        double d = WrapRemainder(vx, t, vhi);
        if (d > 0.0) d -= static_cast<double>(vhi);
        vx = static_cast<float>(static_cast<double>(t) + d);
        break;
      }
      vx -= vhi;
    }
    vx = vlo + (vx - vhi);
  }
}

// --- the row functions -----------------------------------------------------

void CA::WaveUpdate(DC hdc) {
  const int n = RowCells(*this, 3);
  if (n == 0) return;
  for (int c = 1; c <= n - 2; ++c) {
    (this->*UpdateCell)(static_cast<int16_t>(c - 1), static_cast<int16_t>(c),
                        static_cast<int16_t>(c + 1));
  }
  if (wrapflag) {
    (this->*UpdateCell)(static_cast<int16_t>(n - 1), 0, 1);
    (this->*UpdateCell)(static_cast<int16_t>(n - 2), static_cast<int16_t>(n - 1), 0);
  } else {
    Rest(wave_target_row[0]);
    Rest(wave_target_row[n - 1]);
  }
  WaveUpdateStep(hdc);
}

void CA::WaveUpdate2(DC hdc) {
  const int n = RowCells(*this, 5);
  if (n == 0) return;
  for (int c = 2; c <= n - 3; ++c) {
    (this->*UpdateCell2)(static_cast<int16_t>(c - 2), static_cast<int16_t>(c - 1),
                         static_cast<int16_t>(c), static_cast<int16_t>(c + 1),
                         static_cast<int16_t>(c + 2));
  }
  if (wrapflag) {
    const auto i = [](int k) { return static_cast<int16_t>(k); };
    (this->*UpdateCell2)(i(n - 2), i(n - 1), 0, 1, 2);
    (this->*UpdateCell2)(i(n - 1), 0, 1, 2, 3);
    (this->*UpdateCell2)(i(n - 3), i(n - 2), i(n - 1), 0, 1);
    (this->*UpdateCell2)(i(n - 4), i(n - 3), i(n - 2), i(n - 1), 0);
  } else {
    Rest(wave_target_row[0]);
    Rest(wave_target_row[1]);
    Rest(wave_target_row[n - 2]);
    Rest(wave_target_row[n - 1]);
  }
  WaveUpdateStep(hdc);
}

template <CA::CellFn Rule>
void CA::WaveUpdateT(DC hdc) {
  using K = typename KernelOf<Rule>::type;
  const int n = RowCells(*this, 3);
  if (n == 0) return;
  const typename K::P k = K::Load(*this);
  const Wavecell* __restrict s = wave_source_row;
  Wavecell* __restrict t = wave_target_row;
  for (int c = 1; c <= n - 2; ++c) K::Cell(k, s, t, c - 1, c, c + 1);
  if (wrapflag) {
    K::Cell(k, s, t, n - 1, 0, 1);
    K::Cell(k, s, t, n - 2, n - 1, 0);
  } else {
    Rest(t[0]);
    Rest(t[n - 1]);
  }
  WaveUpdateStep(hdc);
}

template <CA::Cell2Fn Rule>
void CA::WaveUpdate2T(DC hdc) {
  static_assert(Rule == &CA::WaveVelInt2, "the five-cell row serves the five-cell wave rule");
  using K = Wave2Kernel;
  const int n = RowCells(*this, 5);
  if (n == 0) return;
  const K::P k = K::Load(*this);
  const Wavecell* __restrict s = wave_source_row;
  Wavecell* __restrict t = wave_target_row;
  for (int c = 2; c <= n - 3; ++c) K::Cell(k, s, t, c - 2, c - 1, c, c + 1, c + 2);
  if (wrapflag) {
    K::Cell(k, s, t, n - 2, n - 1, 0, 1, 2);
    K::Cell(k, s, t, n - 1, 0, 1, 2, 3);
    K::Cell(k, s, t, n - 3, n - 2, n - 1, 0, 1);
    K::Cell(k, s, t, n - 4, n - 3, n - 2, n - 1, 0);
  } else {
    Rest(t[0]);
    Rest(t[1]);
    Rest(t[n - 2]);
    Rest(t[n - 1]);
  }
  WaveUpdateStep(hdc);
}

template void CA::WaveUpdateT<&CA::WaveVelInt1>(CA::DC);
template void CA::WaveUpdate2T<&CA::WaveVelInt2>(CA::DC);
template void CA::WaveUpdateT<&CA::HeatInt1>(CA::DC);
template void CA::WaveUpdateT<&CA::Oscillator>(CA::DC);
template void CA::WaveUpdateT<&CA::OscillatorWave>(CA::DC);
template void CA::WaveUpdateT<&CA::DiverseOscillator>(CA::DC);
template void CA::WaveUpdateT<&CA::DiverseOscillatorWave>(CA::DC);
template void CA::WaveUpdateT<&CA::UlamWave>(CA::DC);

// --- the common tail -------------------------------------------------------

void CA::WaveUpdateStep(DC hdc) {
  int n = horz_count;
  if (n > W) n = W;
  if (n < 0) n = 0;
  if (generatorflag) generator_ptr->Step();

  const Wavecell* t = wave_target_row;
  uint8_t* bytes = target_row;
  const bool velocity = calist_ptr != nullptr && calist_ptr->showvelocity != 0;
  if (velocity) {
    const float range = max_velocity;
    for (int i = 0; i < n; ++i) bytes[i] = DisplayByte(t[i].velocity, range);
  } else {
    const float range = max_intensity;
    for (int i = 0; i < n; ++i) bytes[i] = DisplayByte(t[i].intensity, range);
  }
  if (entropyflag) {
    uint32_t* freq = freqlookup.get();
    for (int i = 0; i < n; ++i) ++freq[bytes[i]];
    cellcount += n;
  }

  // Thinning changes only what is shown; the wave rows keep every cell.
  if (showmode == 1) {
    for (int i = 0; i < n - 1; i += 2) bytes[i] = bytes[i + 1];
    if (n % 2 == 1 && n >= 2) bytes[n - 1] = bytes[n - 2];
  } else if (showmode == 2) {
    for (int i = 1; i < n; i += 2) bytes[i] = bytes[i - 1];
  }

  wavesourceindex = static_cast<uint8_t>(wavesourceindex + 1 == 2 ? 0 : wavesourceindex + 1);
  wavetargetindex = static_cast<uint8_t>(wavetargetindex + 1 == 2 ? 0 : wavetargetindex + 1);
  wave_source_row = waverowbuffer[wavesourceindex].get();
  wave_target_row = waverowbuffer[wavetargetindex].get();

  time = static_cast<float>(static_cast<double>(time) + static_cast<double>(time_step));
  if (time > kTwoPi) time = static_cast<float>(static_cast<double>(time) - kTwoPi);

  Show(hdc);
}

}  // namespace tivra
