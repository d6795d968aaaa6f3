// Settings broadcast: each member reaches exactly the shown CAs.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/calist.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"

namespace tivra::testing {
namespace {

// Applies one population-wide setting at a time and checks that it reaches the nine shown CAs and
// none of the hidden ones. A case pairs the setter with a probe that boils the affected state of a
// CA down to one number; the test probes each CA, calls the setter once and probes again. Shown
// CAs must give a new number and hidden ones the same as before. ReversiblePopulation prepares the
// starting state, which must differ from what the setter produces, or a working setter would look
// idle. The single tests at the end cover relative steps, refused sizes and type changes.
double TableHash(const CA& ca) {
  double h = 0;
  // The weight runs from 1 to 97 with the position, so moving entries about changes the sum: the
  // table 1,0 gives 1 and the table 0,1 gives 2. A plain sum would miss that.
  for (int i = 0; i < testing::CAPeer::Nabeoptions(ca); ++i)
    h += (i % 97 + 1) * static_cast<double>(testing::CAPeer::Lookup(ca)[i]);
  return h;
}

// Weighted by position like TableHash. Reverse only reorders the cells of a row, so an unweighted
// sum would be the same before and after it.
double RowHash(const CA& ca) {
  double h = 0;
  for (int i = 0; i < testing::CAPeer::HorzCount(ca); ++i)
    h += (i % 89 + 1) * static_cast<double>(testing::CAPeer::SourceRow(ca)[i]);
  return h;
}

// A setting to broadcast and the way to see its effect. The probe must give a different number
// after op for each shown CA, so the argument in op has to differ from the starting value.
struct BroadcastCase {
  const char* name;
  std::function<void(CAlist&)> op;
  std::function<double(const CA&)> probe;
  int type = kReversible;  // the type of all 36 CAs
};

class Broadcast : public ::testing::TestWithParam<BroadcastCase> {};

// 36 laid-out CAs, Reversible of radius 1 with 8 states unless told
// otherwise, 9 of them shown.
struct ReversiblePopulation : PopulationFixture {
  explicit ReversiblePopulation(int type = kReversible) : PopulationFixture(300, 240) {
    // Lays out all 36 first, so the CAs hidden later are in the same state as the shown ones and
    // would react to a setter that reached them.
    pop->Changecount(36);
    for (int i = 0; i < kMaxCAs; ++i) {
      // Digital types also need a radius and a number of states; with 8 states the later change to
      // radius 2 and 4 states resizes the table.
      if (IsDigital(type)) {
        MakeDigital(ca(i), type, 1, 8);
      } else {
        ca(i).Settype(type);
      }
      // Gives the Setentropy case a count that it can visibly change.
      testing::CAPeer::Cellcount(ca(i)) = 5;
    }
    pop->Changecount(9);
    // The setup above may have cleared the window, so the count starts from zero just before the
    // test.
    host.clears = 0;
  }
};

TEST_P(Broadcast, TouchesOnlyTheShownCAs) {
  const BroadcastCase& c = GetParam();
  ReversiblePopulation f(c.type);
  std::vector<double> before;
  // The probes are read for all CAs before the setter runs, because a single call changes the
  // whole shown group.
  for (int i = 0; i < kMaxCAs; ++i) before.push_back(c.probe(f.ca(i)));
  c.op(*f.pop);
  for (int i = 0; i < kMaxCAs; ++i) {
    if (i < 9) {
      // Only a change is asked for, not a certain value, so that one test body can serve all the
      // setters.
      EXPECT_NE(c.probe(f.ca(i)), before[i]) << "shown CA " << i;
    } else {
      EXPECT_EQ(c.probe(f.ca(i)), before[i]) << "hidden CA " << i;
    }
  }
  // None of these setters may clear the window. SetAllType does clear it, and is tested separately
  // below.
  EXPECT_EQ(f.host.clears, 0);
}

// Each entry becomes a test named after its setter by the last lambda. The name field must
// therefore be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Members, Broadcast,
    ::testing::Values(
        BroadcastCase{"Setentropy", [](CAlist& p) { p.Setentropy(1); },
                      [](const CA& ca) { return double(testing::CAPeer::Cellcount(ca)); }},
        BroadcastCase{"Setwrapflag", [](CAlist& p) { p.Setwrapflag(1); },
                      [](const CA& ca) { return double(ca.Getwrapflag()); }},
        BroadcastCase{"Setgeneratorflag", [](CAlist& p) { p.Setgeneratorflag(1); },
                      [](const CA& ca) { return double(ca.Getgeneratorflag()); }},
        BroadcastCase{"Changeradiusandstates", [](CAlist& p) { p.Changeradiusandstates(2, 4); },
                      [](const CA& ca) { return double(testing::CAPeer::Nabeoptions(ca)); }},
        BroadcastCase{"Symmetrize", [](CAlist& p) { p.Symmetrize(); }, TableHash},
        BroadcastCase{"Reverse", [](CAlist& p) { p.Reverse(); }, RowHash},
        BroadcastCase{"Lambdalookup", [](CAlist& p) { p.Lambdalookup(); }, TableHash},
        BroadcastCase{"Changelambda", [](CAlist& p) { p.Changelambda(0.1f); },
                      [](const CA& ca) { return double(ca.Getlambda()); }},
        BroadcastCase{"Oneseed", [](CAlist& p) { p.Oneseed(); }, RowHash},
        BroadcastCase{"Zeroseed", [](CAlist& p) { p.Zeroseed(); }, RowHash},
        BroadcastCase{"Sineseed", [](CAlist& p) { p.Sineseed(); }, RowHash},
        BroadcastCase{"Setcolortable", [](CAlist& p) { p.Setcolortable(); },
                      [](const CA& ca) {
                        // Two colours are added together, so a new table goes unnoticed only if
                        // their sum happens to stay the same.
                        return double(testing::CAPeer::Colortable(ca)[2]) +
                               testing::CAPeer::Colortable(ca)[3];
                      }},
        BroadcastCase{"Setshowmode", [](CAlist& p) { p.Setshowmode(2); },
                      [](const CA& ca) { return double(ca.Getshowmode()); }},
        BroadcastCase{"Changeentropy", [](CAlist& p) { p.Changeentropy(0.7); },
                      [](const CA& ca) { return ca.Gettargetentropy(); }},
        BroadcastCase{"Setfailstripe", [](CAlist& p) { p.Setfailstripe(1); },
                      [](const CA& ca) { return ca.Getfailstripe(); }},
        BroadcastCase{"Setentropybonus", [](CAlist& p) { p.Setentropybonus(-1); },
                      [](const CA& ca) { return ca.Getentropybonus(); }},
        BroadcastCase{"Change_time_step", [](CAlist& p) { p.Change_time_step(1); },
                      [](const CA& ca) { return double(ca.Get_time_step()); }},
        // Only the heat and chain types keep a space step of their own.
        BroadcastCase{"Change_space_step", [](CAlist& p) { p.Change_space_step(1); },
                      [](const CA& ca) { return double(ca.Get_space_step()); }, kDrivenHeat},
        BroadcastCase{"Change_band_count", [](CAlist& p) { p.Change_band_count(1); },
                      [](const CA& ca) { return double(ca.Getband()); }},
        BroadcastCase{"Change_max_intensity", [](CAlist& p) { p.Change_max_intensity(1); },
                      [](const CA& ca) { return double(ca.Getmaxintensity()); }},
        BroadcastCase{"Change_max_velocity", [](CAlist& p) { p.Change_max_velocity(1); },
                      [](const CA& ca) { return double(ca.Getmaxvelocity()); }},
        BroadcastCase{"Change_heat_inc", [](CAlist& p) { p.Change_heat_inc(1); },
                      [](const CA& ca) { return double(ca.Get_heat_inc()); }},
        BroadcastCase{"Change_spring", [](CAlist& p) { p.Change_spring(1); },
                      [](const CA& ca) { return double(ca.Get_spring()); }},
        BroadcastCase{"Change_friction", [](CAlist& p) { p.Change_friction(1); },
                      [](const CA& ca) { return double(ca.Get_friction()); }},
        BroadcastCase{"Change_driver_amp", [](CAlist& p) { p.Change_driver_amp(1); },
                      [](const CA& ca) { return double(ca.Get_driver_amp()); }},
        BroadcastCase{"Change_driver_freq", [](CAlist& p) { p.Change_driver_freq(1); },
                      [](const CA& ca) { return double(ca.Get_driver_freq()); }},
        BroadcastCase{"Change_mass", [](CAlist& p) { p.Change_mass(1); },
                      [](const CA& ca) { return double(ca.Get_mass()); }}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Broadcast, ChangelambdaStepsEachLambda) {
  ReversiblePopulation f;
  // CA 1 gets a lambda of its own, which shows that the step is relative: 0.2 becomes 0.3 while CA
  // 0 goes from 0.3 to 0.4. Setting all to one common value would fail here.
  f.ca(1).Setlambda(0.2f);
  f.pop->Changelambda(0.1f);
  EXPECT_NEAR(f.ca(0).Getlambda(), 0.4, 1e-6);
  EXPECT_NEAR(f.ca(1).Getlambda(), 0.3, 1e-6);
}

TEST(Broadcast, OversizedDigitalSizeIsRefusedCAByCA) {
  ReversiblePopulation f;
  f.ca(3).Settype(kWaveEquation);
  // Radius 1 with 256 states would need 256 * 256 * 256 = 16777216 table entries, so the digital
  // CAs refuse it and keep 8 states. CA 3 is analog and uses no lookup table. A refusal by its
  // neighbours must not hold back the rest.
  f.pop->Changeradiusandstates(1, 256);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(f.ca(i).Getstates(), i == 3 ? 256 : 8) << i;
    EXPECT_EQ(IsDigital(f.ca(i).Gettype()), i != 3) << i;
  }
}

TEST(Broadcast, SetAllTypeRetypesTheShownAndClearsOnce) {
  PopulationFixture f(300, 240);
  f.pop->Changecount(36);
  // The nine stay shown, but the other CAs have been laid out too and must keep their starting
  // type.
  f.pop->Changecount(9);
  f.host.clears = 0;
  f.pop->SetAllType(kOscillators);
  for (int i = 0; i < kMaxCAs; ++i) {
    EXPECT_EQ(f.ca(i).Gettype(), i < 9 ? kOscillators : kWaveEquation) << i;
  }
  // One clear for the whole broadcast, not one for each of the nine CAs.
  EXPECT_EQ(f.host.clears, 1);

  testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(2);
  f.pop->SetCAType(f.pop->FocusCA(), kStandard);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.ca(i).Gettype(), i == 2 ? kStandard : kOscillators) << i;
  // Still 1: changing the type of a single CA adds no clear of the whole window.
  EXPECT_EQ(f.host.clears, 1);
}

}  // namespace
}  // namespace tivra::testing
