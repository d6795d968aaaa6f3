// Writes the example experiments shipped in examples/, with the engine's own
// writer, from fixed seeds: `tivra-make-examples DIR`.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/calist.h"
#include "lab/lab.h"
#include "lab/terminal_host.h"
#include "render/bitmap.h"

namespace {

using tivra::CA;
using tivra::CAlist;

// A headless lab of a 960 x 720 window from a fixed classic seed.
struct World {
  explicit World(uint16_t seed)
      : host(960, 720, true),
        lab(host, {tivra::RandomKind::kClassic, seed, tivra::kMaxCAs, 960, 720}),
        population(&lab.Population()) {}
  void Settle(int ticks) {
    for (int t = 0; t < ticks; ++t) population->Update_and_Show(lab.Bitmap()->Window());
  }
  tivra::lab::TerminalHost host;
  tivra::lab::Lab lab;
  CAlist* population;
};

// Nine Standard rules of radius 2 with 4 states, lambda from 0.20 to 0.44:
// ordered, complex and chaotic pictures side by side.
void EdgeOfChaos(const std::string& dir) {
  World w(2024);
  CAlist& p = *w.population;
  p.SetAllType(tivra::kStandard);
  p.Changeradiusandstates(2, 4);
  p.Setwrapflag(1);
  for (int i = 0; i < p.Count(); ++i) {
    CA* ca = p.GetCA(i);
    ca->Setlambda(static_cast<float>(0.20 + 0.03 * i));
    ca->Seed();
  }
  p.Saveall(dir + "/edge-of-chaos.CAS");
}

// Thirty-six Standard rules of radius 1 with 8 states, lambda rising from 0.1
// to 0.9 across the grid.
void LambdaSweep(const std::string& dir) {
  World w(36);
  CAlist& p = *w.population;
  p.SetAllType(tivra::kStandard);
  p.Changecount(36);
  p.Setwrapflag(1);
  for (int i = 0; i < p.Count(); ++i) {
    CA* ca = p.GetCA(i);
    ca->Setlambda(static_cast<float>(0.1 + 0.8 * i / 35.0));
    ca->Seed();
  }
  p.Saveall(dir + "/lambda-sweep.CAS");
}

// Nine driven, wave-coupled oscillator chains ("Wave Osc"), each driven by its
// generator cell, with the driver frequency rising across the grid.
void CoupledOscillators(const std::string& dir) {
  World w(1600);
  CAlist& p = *w.population;
  p.SetAllType(tivra::kWaveOsc);
  for (int i = 0; i < p.Count(); ++i) {
    CA* ca = p.GetCA(i);
    ca->Set_time_step(0.2);
    ca->Set_max_intensity(100);
    ca->Set_max_velocity(100);
    ca->Set_mass(1.0);
    ca->Set_spring(0.5);
    ca->Set_friction(0.01);
    ca->Set_driver_amp(20);
    ca->Set_driver_freq(1 + i);
    ca->Setgeneratorflag(1);
  }
  p.Setwrapflag(1);
  w.Settle(300);
  p.Saveall(dir + "/coupled-oscillators.CAS");
}

// Four Fermi-Pasta-Ulam chains started from two sine periods, with the
// non-linearity growing from 0 (the linear chain) tile by tile.
void FermiPastaUlam(const std::string& dir) {
  World w(1955);
  CAlist& p = *w.population;
  p.SetAllType(tivra::kFermiPastaUlam);
  p.Changecount(4);
  p.Setwrapflag(1);
  for (int i = 0; i < p.Count(); ++i) {
    CA* ca = p.GetCA(i);
    ca->Set_time_step(0.1);
    ca->Set_space_step(0.5);
    ca->Set_max_intensity(60);
    ca->Set_max_velocity(60);
    ca->Set_spring(i == 0 ? 0.1 : 0.25 * i);
    ca->Sineseed();
  }
  p.Setviewmode(tivra::kCycleDown);
  p.Saveall(dir + "/fermi-pasta-ulam.CAS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tivra-make-examples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  EdgeOfChaos(dir);
  LambdaSweep(dir);
  CoupledOscillators(dir);
  FermiPastaUlam(dir);
  return 0;
}
