// The 2-state row step on packed words against the byte step: long runs of
// every radius, both rules, both ring modes and widths around every word
// boundary and every width the packed step starts to pay at, with and
// without AVX2, rows of one repeated pattern, the rows the packed step must
// hand back to the byte step, and rows kept packed from step to step. The
// packed side takes the packed step at every width, so that narrow rows
// test it as well.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/ca_packed.h"
#include "engine/ca_testing.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

// Sets the step's seams for the lifetime of the object, and puts back what
// they were (a byte step taken inside a packed run's way must not end it).
struct StepWay {
  StepWay(bool without_packing, bool without_avx2)
      : packing(ca_step_without_packing),
        avx2(ca_step_without_avx2),
        any_width(ca_packed_at_any_width) {
    ca_step_without_packing = without_packing;
    ca_step_without_avx2 = without_avx2;
    ca_packed_at_any_width = true;
  }
  ~StepWay() {
    ca_step_without_packing = packing;
    ca_step_without_avx2 = avx2;
    ca_packed_at_any_width = any_width;
  }
  StepWay(const StepWay&) = delete;
  StepWay& operator=(const StepWay&) = delete;
  bool packing;
  bool avx2;
  bool any_width;
};

std::unique_ptr<CA> TwoState(int type, int radius, int width, int wrap) {
  auto ca = std::make_unique<CA>(nullptr, testing::Rng());
  ca->Settype(type);
  ca->Changeradiusandstates(radius, 2);
  testing::CAPeer::HorzCount(*ca) = width;
  ca->Setwrapflag(wrap);
  return ca;
}

// `twin` takes `ca`'s rule table and every row of its ring.
void CopyRuleAndRows(const CA& ca, CA& twin) {
  std::memcpy(testing::CAPeer::Lookup(twin).get(), testing::CAPeer::Lookup(ca).get(), kLookupSize);
  for (int slot = 0; slot < 16; ++slot) {
    std::memcpy(testing::CAPeer::Rowbuffer(twin)[slot].get(),
                testing::CAPeer::Rowbuffer(ca)[slot].get(), W);
  }
}

void Step(CA& ca, bool without_packing, bool without_avx2) {
  const StepWay way(without_packing, without_avx2);
  if (testing::CAPeer::TypeCa(ca) == kReversible) {
    ca.ReversibleRow();
  } else {
    ca.StandardRow();
  }
  ca.AdvanceRowRing();
}

// The two CAs hold the same rows, the same counts and the same ring.
::testing::AssertionResult Same(const CA& a, const CA& b) {
  for (int slot = 0; slot < 16; ++slot) {
    if (std::memcmp(testing::CAPeer::Rowbuffer(a)[slot].get(),
                    testing::CAPeer::Rowbuffer(b)[slot].get(), W) != 0) {
      return ::testing::AssertionFailure() << "row buffer " << slot << " differs";
    }
  }
  if (testing::CAPeer::Cellcount(a) != testing::CAPeer::Cellcount(b))
    return ::testing::AssertionFailure() << "cellcount differs";
  if (std::memcmp(testing::CAPeer::Freqlookup(a).get(), testing::CAPeer::Freqlookup(b).get(),
                  sizeof(uint32_t) * kLookupSize) != 0) {
    return ::testing::AssertionFailure() << "counters differ";
  }
  if (testing::CAPeer::Pastrowindex(a) != testing::CAPeer::Pastrowindex(b) ||
      testing::CAPeer::Sourcerowindex(a) != testing::CAPeer::Sourcerowindex(b)) {
    return ::testing::AssertionFailure() << "ring differs";
  }
  return ::testing::AssertionSuccess();
}

struct RunCase {
  int type;
  int radius;
  float lambda;
};

class PackedRun : public ::testing::TestWithParam<RunCase> {};

// Several hundred steps from one seed, so that the rows settle into what the
// rule makes of them (busy, dead or striped); the counts run on across steps
// as they do between two windows.
TEST_P(PackedRun, EqualsTheByteStepOverHundredsOfSteps) {
  const RunCase c = GetParam();
  const int narrow = 2 * c.radius + 1;
  for (int width : {narrow, narrow + 1, 63,   64,   65,   103,  104,  127,  128,  129,
                    191,    192,        255,  256,  257,  318,  320,  639,  640,  641,
                    1023,   1024,       1025, 1087, 2047, 2048, 2049, 2111, 4095, W}) {
    for (int wrap : {0, 1}) {
      for (bool without_avx2 : {false, true}) {
        SCOPED_TRACE("width " + std::to_string(width) + " wrap " + std::to_string(wrap) +
                     (without_avx2 ? " without AVX2" : ""));
        rseed(testing::Rng(), static_cast<uint16_t>(100 + width + wrap));
        auto packed = TwoState(c.type, c.radius, width, wrap);
        packed->Setlambda(c.lambda);
        packed->Lambdalookup();
        packed->Seed();
        auto bytes = TwoState(c.type, c.radius, width, wrap);
        CopyRuleAndRows(*packed, *bytes);
        bytes->Resetfreq();
        packed->Resetfreq();
        const int steps = width > 2000 ? 300 : 500;
        for (int step = 0; step < steps; ++step) {
          // Counting switched off for a stretch in the middle.
          const uint8_t counting = step < 200 || step >= 250;
          testing::CAPeer::Entropyflag(*packed) = counting;
          testing::CAPeer::Entropyflag(*bytes) = counting;
          Step(*packed, false, without_avx2);
          Step(*bytes, true, false);
          ASSERT_TRUE(Same(*packed, *bytes)) << "step " << step;
        }
      }
    }
  }
}

// Rows kept packed between steps come out as the byte step's rows, counts
// and all, over hundreds of steps; the bits the rule makes beside the row
// (a rule that turns empty neighbourhoods on) must not leak into the next.
TEST_P(PackedRun, RowsKeptPackedEqualTheByteStep) {
  const RunCase c = GetParam();
  const bool reversible = c.type == kReversible;
  for (int width : {2 * c.radius + 1, 64, 104, 128, 318, 1023, 1087, 2111, W}) {
    for (int wrap : {0, 1}) {
      for (bool without_avx2 : {false, true}) {
        SCOPED_TRACE("width " + std::to_string(width) + " wrap " + std::to_string(wrap) +
                     (without_avx2 ? " without AVX2" : ""));
        const StepWay way(false, without_avx2);
        rseed(testing::Rng(), static_cast<uint16_t>(300 + width + wrap));
        auto kept = TwoState(c.type, c.radius, width, wrap);
        kept->Setlambda(c.lambda);
        kept->Lambdalookup();
        kept->Seed();
        for (int i = 0; i < width; ++i)
          testing::CAPeer::PastRow(*kept)[i] = static_cast<uint8_t>(Random(testing::Rng(), 2));
        auto bytes = TwoState(c.type, c.radius, width, wrap);
        CopyRuleAndRows(*kept, *bytes);
        bytes->Resetfreq();
        kept->Resetfreq();
        PackedRowRun run;
        ASSERT_TRUE(run.Start(*kept, reversible));
        std::vector<uint8_t> row(W, 0xEE);
        for (int step = 0; step < 400; ++step) {
          const uint8_t counting = step < 150 || step >= 200;
          testing::CAPeer::Entropyflag(*kept) = counting;
          testing::CAPeer::Entropyflag(*bytes) = counting;
          ASSERT_TRUE(run.Step(*kept));
          Step(*bytes, true, false);
          run.Read(row.data());
          ASSERT_EQ(0, std::memcmp(row.data(), testing::CAPeer::SourceRow(*bytes), width))
              << "step " << step;
          ASSERT_EQ(testing::CAPeer::Cellcount(*kept), testing::CAPeer::Cellcount(*bytes))
              << "step " << step;
          ASSERT_EQ(0, std::memcmp(testing::CAPeer::Freqlookup(*kept).get(),
                                   testing::CAPeer::Freqlookup(*bytes).get(),
                                   sizeof(uint32_t) * kLookupSize))
              << "step " << step;
          if (counting) {
            ASSERT_EQ(testing::CAPeer::ZeroCodes(*kept), testing::CAPeer::ZeroCodes(*bytes))
                << "step " << step;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllRadii, PackedRun,
    ::testing::Values(RunCase{kStandard, 1, 0.3f}, RunCase{kStandard, 1, 0.6f},
                      RunCase{kStandard, 2, 0.3f}, RunCase{kStandard, 2, 0.1f},
                      RunCase{kStandard, 2, 0.9f}, RunCase{kStandard, 3, 0.3f},
                      RunCase{kStandard, 3, 0.1f}, RunCase{kStandard, 3, 0.6f},
                      RunCase{kStandard, 4, 0.3f}, RunCase{kStandard, 4, 0.1f},
                      RunCase{kStandard, 5, 0.4f}, RunCase{kStandard, 6, 0.2f},
                      RunCase{kReversible, 1, 0.3f}, RunCase{kReversible, 2, 0.5f},
                      RunCase{kReversible, 3, 0.3f}, RunCase{kReversible, 4, 0.5f},
                      RunCase{kReversible, 5, 0.3f}, RunCase{kReversible, 6, 0.5f}),
    [](const auto& tp) {
      return std::string(tp.param.type == kStandard ? "Standard" : "Reversible") + "R" +
             std::to_string(tp.param.radius) + "L" +
             std::to_string(static_cast<int>(tp.param.lambda * 10));
    });

// Rows and tables the packed words cannot hold: a cell that is neither 0 nor
// 1 in the source row, and for the standard rule a rule entry above 1 (the
// reversible rule reads only an entry's low bit). The step must come out as
// the byte step's all the same.
TEST(PackedRow, RowsItCannotPackStepAsTheByteStepDoes) {
  // Wide enough for every radius to take the packed step.
  constexpr int kWidth = 2111;
  struct Damage {
    const char* name;
    int type;
    int cell;  // source cell set to `value`, or -1
    int code;  // rule entry set to `value`, or -1
    int past;  // past cell set to `value`, or -1
    uint8_t value;
  };
  const Damage cases[] = {
      {"cell 2 at the start", kStandard, 0, -1, -1, 2},
      {"cell 255 at the end", kStandard, kWidth - 1, -1, -1, 255},
      {"cell 3 in a reversible row", kReversible, 50, -1, -1, 3},
      {"rule entry 2", kStandard, -1, 5, -1, 2},
      {"rule entry 3, reversible", kReversible, -1, 5, -1, 3},
      {"past cell 3, reversible", kReversible, -1, -1, 7, 3},
  };
  for (const Damage& d : cases) {
    for (int radius = 1; radius <= 6; ++radius) {
      SCOPED_TRACE(std::string(d.name) + " radius " + std::to_string(radius));
      rseed(testing::Rng(), 5);
      auto packed = TwoState(d.type, radius, kWidth, 1);
      packed->Setlambda(0.5);
      packed->Lambdalookup();
      packed->Seed();
      for (int i = 0; i < kWidth; ++i)
        testing::CAPeer::PastRow(*packed)[i] = static_cast<uint8_t>(Random(testing::Rng(), 2));
      if (d.cell >= 0) testing::CAPeer::SourceRow(*packed)[d.cell] = d.value;
      if (d.code >= 0) {
        for (int c = 0; c < testing::CAPeer::Nabeoptions(*packed); c += 7)
          testing::CAPeer::Lookup(*packed)[c] = d.value;
      }
      if (d.past >= 0) testing::CAPeer::PastRow(*packed)[d.past] = d.value;
      auto bytes = TwoState(d.type, radius, kWidth, 1);
      CopyRuleAndRows(*packed, *bytes);
      for (int step = 0; step < 20; ++step) {
        Step(*packed, false, false);
        Step(*bytes, true, false);
        ASSERT_TRUE(Same(*packed, *bytes)) << "step " << step;
      }
    }
  }
}

// Rows of one repeated pattern: the same code in every cell, or a few
// codes, or one cell alone next to the row's ends or a word boundary, where
// the sums' corrections at the ends, the empty words' shortcut and the
// tallies of repeated windows are put to the test. The past row of the
// reversible rule is the pattern's complement.
TEST(PackedRow, PatternedRowsStepAsTheByteStepDoes) {
  struct Pattern {
    const char* name;
    bool (*cell)(int i, int n);
  };
  const Pattern patterns[] = {
      {"empty", [](int, int) { return false; }},
      {"full", [](int, int) { return true; }},
      {"first cell", [](int i, int) { return i == 0; }},
      {"last cell", [](int i, int n) { return i == n - 1; }},
      {"both ends", [](int i, int n) { return i < 3 || i >= n - 3; }},
      {"alternating", [](int i, int) { return i % 2 == 0; }},
      {"period 3", [](int i, int) { return i % 3 == 1; }},
      {"across a word", [](int i, int) { return i >= 60 && i < 70; }},
  };
  for (const Pattern& pattern : patterns) {
    for (int type : {kStandard, kReversible}) {
      for (int radius = 1; radius <= 6; ++radius) {
        for (int width : {2 * radius + 1, 64, 65, 104, 129, 318, 1025, W}) {
          for (int wrap : {0, 1}) {
            for (bool without_avx2 : {false, true}) {
              SCOPED_TRACE(std::string(pattern.name) +
                           (type == kStandard ? " standard" : " reversible") + " radius " +
                           std::to_string(radius) + " width " + std::to_string(width) + " wrap " +
                           std::to_string(wrap) + (without_avx2 ? " without AVX2" : ""));
              rseed(testing::Rng(), static_cast<uint16_t>(7 * radius + width));
              auto packed = TwoState(type, radius, width, wrap);
              packed->Setlambda(0.5f);
              packed->Lambdalookup();
              for (int slot = 0; slot < 16; ++slot)
                std::memset(testing::CAPeer::Rowbuffer(*packed)[slot].get(), 0, W);
              for (int i = 0; i < width; ++i) {
                const bool on = pattern.cell(i, width);
                testing::CAPeer::SourceRow(*packed)[i] = on ? 1 : 0;
                testing::CAPeer::PastRow(*packed)[i] = on ? 0 : 1;
              }
              auto bytes = TwoState(type, radius, width, wrap);
              CopyRuleAndRows(*packed, *bytes);
              packed->Resetfreq();
              bytes->Resetfreq();
              for (int step = 0; step < 24; ++step) {
                const uint8_t counting = step % 8 != 5;
                testing::CAPeer::Entropyflag(*packed) = counting;
                testing::CAPeer::Entropyflag(*bytes) = counting;
                Step(*packed, false, without_avx2);
                Step(*bytes, true, false);
                ASSERT_TRUE(Same(*packed, *bytes)) << "step " << step;
                if (counting) {
                  ASSERT_EQ(testing::CAPeer::ZeroCodes(*packed), testing::CAPeer::ZeroCodes(*bytes))
                      << "step " << step;
                }
              }
            }
          }
        }
      }
    }
  }
}

// A run of kept rows stops stepping once the CA no longer suits it, and
// does not start on rows the packed words cannot hold.
TEST(PackedRow, KeptRowsRefuseWhatThePackedStepCannotTake) {
  constexpr int kWidth = 2111;
  struct Change {
    const char* name;
    void (*apply)(CA&);
  };
  const Change changes[] = {
      {"rule entry 2", [](CA& ca) { testing::CAPeer::Lookup(ca)[3] = 2; }},
      {"another width", [](CA& ca) { testing::CAPeer::HorzCount(ca) = kWidth - 1; }},
      {"wrap switched", [](CA& ca) { ca.Setwrapflag(0); }},
      {"four states", [](CA& ca) { ca.Changeradiusandstates(1, 4); }},
      {"another radius", [](CA& ca) { ca.Changeradiusandstates(4, 2); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    rseed(testing::Rng(), 9);
    auto ca = TwoState(kStandard, 1, kWidth, 1);
    ca->Lambdalookup();
    ca->Seed();
    PackedRowRun run;
    EXPECT_FALSE(run.Step(*ca)) << "not started";
    ASSERT_TRUE(run.Start(*ca, false));
    ASSERT_TRUE(run.Step(*ca));
    change.apply(*ca);
    EXPECT_FALSE(run.Step(*ca));
  }
  auto ca = TwoState(kStandard, 1, kWidth, 1);
  ca->Lambdalookup();
  ca->Seed();
  testing::CAPeer::SourceRow(*ca)[17] = 2;
  PackedRowRun run;
  EXPECT_FALSE(run.Start(*ca, false));
  EXPECT_FALSE(run.Step(*ca));
}

// Rows wider than the window tallies hold between two folds into the
// counts: long runs of empty cells put tens of thousands of one window in a
// row, counted right only if the tallies are folded on the way.
TEST(PackedRow, WideQuietRowsCountEveryWindow) {
  constexpr int kWidth = 300001;
  for (int type : {kStandard, kReversible}) {
    SCOPED_TRACE(type == kStandard ? "standard" : "reversible");
    auto make = [&]() {
      auto ca = std::make_unique<CA>(nullptr, testing::Rng());
      EXPECT_TRUE(ca->Widen(kWidth));
      ca->Settype(type);
      ca->Changeradiusandstates(3, 2);
      testing::CAPeer::HorzCount(*ca) = kWidth;
      ca->Setwrapflag(1);
      return ca;
    };
    auto packed = make();
    auto bytes = make();
    rseed(testing::Rng(), 21);
    packed->Setlambda(0.3f);
    packed->Lambdalookup();
    // Mostly empty rows with a busy stretch at the start.
    for (int slot = 0; slot < 16; ++slot) {
      std::memset(testing::CAPeer::Rowbuffer(*packed)[slot].get(), 0, kWidth);
      for (int i = 0; i < 2000; ++i)
        testing::CAPeer::Rowbuffer(*packed)[slot][i] =
            static_cast<uint8_t>(Random(testing::Rng(), 2));
      std::memcpy(testing::CAPeer::Rowbuffer(*bytes)[slot].get(),
                  testing::CAPeer::Rowbuffer(*packed)[slot].get(), kWidth);
    }
    std::memcpy(testing::CAPeer::Lookup(*bytes).get(), testing::CAPeer::Lookup(*packed).get(),
                kLookupSize);
    packed->Resetfreq();
    bytes->Resetfreq();
    for (int step = 0; step < 3; ++step) {
      Step(*packed, false, false);
      Step(*bytes, true, false);
      ASSERT_EQ(0, std::memcmp(testing::CAPeer::SourceRow(*packed),
                               testing::CAPeer::SourceRow(*bytes), kWidth))
          << "step " << step;
      ASSERT_EQ(
          0, std::memcmp(testing::CAPeer::Freqlookup(*packed).get(),
                         testing::CAPeer::Freqlookup(*bytes).get(), sizeof(uint32_t) * kLookupSize))
          << "step " << step;
    }
  }
}

// The window tallies of radius-3 rows kept packed are added into the counts
// only when they are read or could pass 16 bits. Over hundreds of quiet rows
// (window 0 takes 16 a word, 1,024 a row of W cells, so it would pass 16 bits
// within 64 rows) the counts, read now and then, the code-0 count of every
// row, a reset of the counts between two reads and the entropy that reads
// them last all come out as the byte step's. Both the CA's own kept rows and
// a kept run are held to it.
TEST(PackedRow, TalliesOwedOverManyRowsCountAsTheByteStep) {
  for (int width : {1087, W}) {
    for (bool run : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (run ? " kept run" : " kept rows"));
      rseed(testing::Rng(), static_cast<uint16_t>(500 + width));
      auto kept = TwoState(kStandard, 3, width, 1);
      // Sparse rows: a rule that keeps few cells on.
      kept->Setlambda(0.1f);
      kept->Lambdalookup();
      testing::CAPeer::Lookup(*kept)[0] = 0;
      for (int slot = 0; slot < 16; ++slot) {
        uint8_t* row = testing::CAPeer::Rowbuffer(*kept)[slot].get();
        for (int i = 0; i < width; ++i) row[i] = Random(testing::Rng(), 16) == 0 ? 1 : 0;
      }
      auto bytes = TwoState(kStandard, 3, width, 1);
      CopyRuleAndRows(*kept, *bytes);
      kept->Resetfreq();
      bytes->Resetfreq();
      PackedRowRun packed_run;
      if (run) {
        ASSERT_TRUE(packed_run.Start(*kept, false));
      }
      auto same_counts = [&]() {
        return std::memcmp(testing::CAPeer::Freqlookup(*kept).get(),
                           testing::CAPeer::Freqlookup(*bytes).get(),
                           sizeof(uint32_t) * kLookupSize) == 0;
      };
      for (int step = 0; step < 400; ++step) {
        if (run) {
          ASSERT_TRUE(packed_run.Step(*kept));
        } else {
          Step(*kept, false, false);
        }
        Step(*bytes, true, false);
        ASSERT_EQ(testing::CAPeer::ZeroCodes(*kept), testing::CAPeer::ZeroCodes(*bytes))
            << "step " << step;
        if (step == 150) {
          ASSERT_TRUE(same_counts()) << "step " << step;
        }
        if (step == 170) {
          kept->Resetfreq();
          bytes->Resetfreq();
        }
      }
      ASSERT_EQ(testing::CAPeer::Cellcount(*kept), testing::CAPeer::Cellcount(*bytes));
      kept->Entropy();
      bytes->Entropy();
      EXPECT_EQ(kept->Getentropy(), bytes->Getentropy());
      EXPECT_GT(bytes->Getentropy(), 0.0);
      EXPECT_TRUE(same_counts());
    }
  }
}

// A rule that maps the empty neighbourhood to 1 turns an empty row full, and
// counts the whole row under code 0; the next row is all code mask.
TEST(PackedRow, EmptyNeighbourhoodsSettledAtOnce) {
  constexpr int kWidth = 2111;
  for (int radius : {1, 2, 3, 6}) {
    for (int wrap : {0, 1}) {
      SCOPED_TRACE("radius " + std::to_string(radius) + " wrap " + std::to_string(wrap));
      auto ca = TwoState(kStandard, radius, kWidth, wrap);
      std::memset(testing::CAPeer::Lookup(*ca).get(), 0, kLookupSize);
      testing::CAPeer::Lookup(*ca)[0] = 1;
      std::memset(testing::CAPeer::SourceRow(*ca), 0, W);
      ca->Resetfreq();
      ca->StandardRow();
      EXPECT_EQ(std::vector<uint8_t>(testing::CAPeer::TargetRow(*ca),
                                     testing::CAPeer::TargetRow(*ca) + kWidth),
                std::vector<uint8_t>(kWidth, 1));
      EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[0], static_cast<uint32_t>(kWidth));
      EXPECT_EQ(testing::CAPeer::Cellcount(*ca), kWidth);
      ca->AdvanceRowRing();
      ca->StandardRow();
      // Full rows: with wrap every code is the mask; without, the edge cells
      // see zeros beyond the row.
      const uint32_t inner = static_cast<uint32_t>(wrap ? kWidth : kWidth - 2 * radius);
      EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[testing::CAPeer::Mask(*ca)], inner);
      EXPECT_EQ(testing::CAPeer::TargetRow(*ca)[500], 0);
    }
  }
}

}  // namespace
}  // namespace tivra
