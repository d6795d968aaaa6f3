// The CA text record: its exact layout, round trips of every type, files of
// older versions, line breaks, row widths, and what the reader does with bad
// files (a message, and the CA left exactly as it was).

#include "engine/ca_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "tests/engine/ca_validity.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::CheckCAValid;
using testing::FakeHost;

// Writes CAs to text and reads them back, comparing exact text, the fields behind it and the
// messages shown to the user. Record produces the text, helpers such as Replace, SetLine and
// ReplaceRow damage or alter it at one place, and the fixture's Load feeds it to a second CA. A
// good load is judged by writing the target again and by CheckCAValid; a refused one by a
// Fingerprint of the target taken before and after. The last tests go through real files, with the
// questions and error messages of saving and loading.
std::string ToLF(std::string s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

// Takes the CA by non-const reference because writing a record moves its current rows to the start
// of the row ring. The stored content stays the same, but row indices and pointers may change.
std::string Record(CA& ca) {
  std::string text;
  AppendCARecord(text, ca);
  return text;
}

// The text between the line that starts with `from` and the next line that
// starts with `to`, split into lines.
std::vector<std::string> LinesBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
  std::vector<std::string> lines;
  std::istringstream in(ToLF(text));
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // The end is tested before the start, and the start after the line is stored, so neither of
    // the two marker lines is part of the result. rfind with position 0 is a test for a prefix.
    if (inside && line.rfind(to, 0) == 0) return lines;
    if (inside) lines.push_back(line);
    if (line.rfind(from, 0) == 0) inside = true;
  }
  // Reports the missing block but still returns what was collected, so the caller's own checks run
  // on.
  ADD_FAILURE() << "no block from " << from << " to " << to;
  return lines;
}

int CountOf(const std::string& text, char c) {
  int n = 0;
  for (char x : text) n += x == c;
  return n;
}

// A hash of everything a load may change, cheap enough to take after every
// one of many loads.
uint64_t Fingerprint(const CA& ca) {
  // Each byte is mixed in by xor and a multiplication that wraps at 64 bits, so the result depends
  // on the order of the bytes as well as on their values. Values from two different runs of the
  // program are not meant to be compared.
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const double reals[] = {testing::CAPeer::Lambda(ca),        testing::CAPeer::ActualLambda(ca),
                          testing::CAPeer::TargetEntropy(ca), testing::CAPeer::EntropyBonus(ca),
                          testing::CAPeer::FailStripe(ca),    testing::CAPeer::Score(ca),
                          testing::CAPeer::Entropy(ca)};
  const std::vector<float> floats = testing::PhysicalParameters(ca);
  const int ints[] = {testing::CAPeer::TypeCa(ca),
                      testing::CAPeer::Radius(ca),
                      testing::CAPeer::States(ca),
                      testing::CAPeer::Statebits(ca),
                      testing::CAPeer::Nabesize(ca),
                      testing::CAPeer::Nabeoptions(ca),
                      testing::CAPeer::Mask(ca),
                      testing::CAPeer::Showmode(ca),
                      testing::CAPeer::Generatorflag(ca),
                      testing::CAPeer::Wrapflag(ca),
                      ca.band_count,
                      testing::CAPeer::Sourcerowindex(ca),
                      testing::CAPeer::Targetrowindex(ca),
                      testing::CAPeer::Pastrowindex(ca),
                      testing::CAPeer::Wavesourceindex(ca),
                      testing::CAPeer::Wavetargetindex(ca),
                      testing::CAPeer::Oldradius(ca),
                      testing::CAPeer::Oldstates(ca)};
  add(reals, sizeof reals);
  add(floats.data(), floats.size() * sizeof(float));
  add(ints, sizeof ints);
  // Takes the whole table buffer and not just the entries in use, so a refused load that scribbles
  // beyond them is noticed too.
  add(testing::CAPeer::Lookup(ca).get(), kLookupSize);
  add(testing::CAPeer::Colortable(ca), sizeof testing::CAPeer::Colortable(ca));
  // All rows of the ring count, not only the current one: a refused load must not even touch rows
  // that are already history.
  for (const auto& row : testing::CAPeer::Rowbuffer(ca)) add(row.get(), W);
  for (const auto& row : testing::CAPeer::Waverowbuffer(ca)) {
    // Cells are hashed field by field, since padding between or after the fields would have no
    // fixed value.
    for (int i = 0; i < W; ++i) {
      add(&row[i].intensity, sizeof(float));
      add(&row[i].velocity, sizeof(float));
    }
  }
  return h;
}

class CAFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    population.Locate(640, 480);
    a = population.GetCA(0);
    b = population.GetCA(1);
  }

  uint64_t Snapshot(const CA& ca) { return Fingerprint(ca); }

  // Clears the old messages first, so that a test can count exactly what this one load has shown.
  bool Load(const std::string& text, CA* target) {
    host.messages.clear();
    return LoadCAText(population, text, target);
  }

  void MakeStandard(CA& ca, int radius, int states) {
    ca.Settype(kStandard);
    ca.Changeradiusandstates(radius, states);
  }

  FakeHost host;
  CAlist population{&host, kMaxCAs, testing::Rng()};
  CA* a = nullptr;
  CA* b = nullptr;
};

// --- numbers -----------------------------------------------------------------

TEST(FormatRealTest, FewestDecimalsAtLeastTwoThatReadBack) {
  // as_float picks the formatter. It matters because 0.1f widened to double is 0.10000000149...,
  // which would need many more decimals to read back as a double than the 0.10 that suffices for a
  // float.
  struct Case {
    double value;
    bool as_float;
    const char* text;
  };
  // Among the edge cases, negative zero loses its sign, and NaN and infinity are written as 0.00,
  // so a record holds plain numbers only.
  const Case cases[] = {
      {0.3, false, "0.30"},      {-100, false, "-100.00"},     {200, false, "200.00"},
      {0.5, false, "0.50"},      {0, false, "0.00"},           {-0.0, false, "0.00"},
      {0.1, true, "0.10"},       {0.001, true, "0.001"},       {0.0003, true, "0.0003"},
      {1.5, true, "1.50"},       {-0.00025, true, "-0.00025"}, {123456.789, false, "123456.789"},
      {1e6, true, "1000000.00"}, {NAN, false, "0.00"},         {INFINITY, true, "0.00"},
  };
  for (const Case& c : cases) {
    std::string text = c.as_float ? FormatFloat(static_cast<float>(c.value)) : FormatReal(c.value);
    EXPECT_EQ(text, c.text) << c.value;
  }
}

TEST(FormatRealTest, EveryFloatReadsBackWithNoSpareDecimal) {
  uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A simple generator with a fixed start, so the same 3000 values are tested in each run. The
    // unsigned arithmetic wraps at 32 bits by definition.
    state = state * 1664525u + 1013904223u;
    // Magnitudes from 1e-6 to 1e6, both signs.
    double mag = std::pow(10.0, (state >> 8) % 13 - 6.0) * ((state & 0xFF) / 37.0 + 1);
    float v = static_cast<float>((state & 0x100) ? -mag : mag);
    std::string text = FormatFloat(v);
    size_t dot = text.find('.');
    ASSERT_NE(dot, std::string::npos) << text;
    size_t decimals = text.size() - dot - 1;
    EXPECT_GE(decimals, 2u) << text;
    EXPECT_EQ(static_cast<float>(std::stod(text)), v) << text;
    // Two decimals are the minimum, so only longer texts can have one to spare. For a text 0.0012
    // the shorter candidates are 0.001 and, one step of 0.001 further from zero, 0.002; if either
    // read back as the same float, the last digit would be needless.
    if (decimals > 2) {
      std::string shorter = text.substr(0, text.size() - 1);
      // One decimal fewer, rounded either way, must not read back.
      double s = std::stod(shorter);
      double step = std::pow(10.0, -static_cast<double>(decimals - 1));
      EXPECT_NE(static_cast<float>(s), v) << text;
      EXPECT_NE(static_cast<float>(s + (v < 0 ? -step : step)), v) << text;
    }
  }
}

// --- the layout ----------------------------------------------------------------

TEST_F(CAFileTest, StandardRecordLayout) {
  MakeStandard(*a, 1, 2);
  // Radius 1 means a neighbourhood of three cells, and with 2 states that makes 2 * 2 * 2 = 8
  // table entries.
  const uint8_t rule[8] = {0, 1, 1, 0, 1, 0, 0, 1};
  for (int i = 0; i < 8; ++i) testing::CAPeer::Lookup(*a)[i] = rule[i];
  testing::CAPeer::Colortable(*a)[0] = 0x000000;
  testing::CAPeer::Colortable(*a)[1] = 0xFFFFFF;
  testing::CAPeer::Lambda(*a) = 0.3;
  testing::CAPeer::Showmode(*a) = 0;
  testing::CAPeer::Generatorflag(*a) = 0;
  testing::CAPeer::Wrapflag(*a) = 1;
  std::string text = Record(*a);
  // The lines from the entropy level to the failstripe value show what a CA starts with, since the
  // test sets none of them. The rest comes from the values assigned above.
  const std::string head =
      "\r\n1D CA file format 3."
      "\r\nCA type 10"
      "\r\nradius 1 states 2."
      "\r\nThe lookup table with 8 entries follows:"
      "\r\n0,1,1,0,1,0,0,1,"
      "\r\nThe color table with 2 Red,Green,Blue values follows:"
      "\r\n0,0,0,255,255,255,"
      "\r\nShow mode is 0"
      "\r\nGenerator flag is 0"
      "\r\nWrap flag is 1"
      "\r\nLambda value of 0.30"
      "\r\nEntropy level of 0.50"
      "\r\nEntropy score of 200.00"
      "\r\nFailstripe value of -100.00"
      "\r\nThe source_row with 4096 values follows:\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // Every line break is CR LF, and the last row line (4096 = 151 * 27 + 19)
  // is not full, so the record ends without a break.
  EXPECT_EQ(CountOf(text, '\n'), CountOf(text, '\r'));
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  // The record has no break after its last row, so an end line is added for LinesBetween to stop
  // at.
  std::vector<std::string> rows = LinesBetween(text + "\nEND", "The source_row", "END");
  ASSERT_EQ(rows.size(), 152u);
  EXPECT_EQ(CountOf(rows[0], ','), 27);
  EXPECT_EQ(CountOf(rows[151], ','), 19);
}

TEST_F(CAFileTest, ReversibleRecordAddsThePastRow) {
  a->Settype(kReversible);
  std::string text = Record(*a);
  size_t source = text.find("\r\nThe source_row with 4096 values follows:\r\n");
  size_t past = text.find("\r\nThe past_row with 4096 values follows:\r\n");
  ASSERT_NE(source, std::string::npos);
  ASSERT_NE(past, std::string::npos);
  // The reader expects the blocks in a fixed order, so their positions are compared and not only
  // their presence.
  EXPECT_LT(source, past);
}

TEST_F(CAFileTest, AnalogRecordLayout) {
  a->Settype(kOscillators);
  std::string text = Record(*a);
  EXPECT_NE(text.find("\r\nradius 1 states 256."
                      "\r\nLookup table is not used.\r\n"
                      "\r\nThe color table with 256 Red,Green,Blue values follows:\r\n"),
            std::string::npos);
  std::vector<std::string> colors = LinesBetween(text, "The color table", "Show mode is");
  // 256 colours make 768 numbers, seven colours or 21 numbers to a line: 36 full lines hold 756,
  // and the last line has the other 12.
  ASSERT_EQ(colors.size(), 37u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(CountOf(colors[i], ','), 21) << i;
  EXPECT_EQ(CountOf(colors[36], ','), 12);

  std::vector<std::string> cells =
      LinesBetween(text, "The wave_source_row with 4096", "Time step is");
  ASSERT_EQ(cells.size(), 456u);  // 4096 = 455 * 9 + 1
  // Each cell is written as two numbers, intensity and velocity, so nine cells give 18 commas.
  EXPECT_EQ(CountOf(cells[0], ','), 18);
  EXPECT_EQ(CountOf(cells[455], ','), 2);

  const char* labels[] = {"Time step is ",
                          "Space step is ",
                          "Band count is ",
                          "Heat increment is ",
                          "Intensity range is ",
                          "Velocity range is ",
                          "Friction multiplier is ",
                          "Spring multiplier is ",
                          "Driver multiplier is ",
                          "Frequency multiplier is ",
                          "Mass is "};
  size_t at = text.find("\r\nTime step is ");
  for (const char* label : labels) {
    // The search goes on from just behind the previous label, so a label that is present but out
    // of order is not found.
    size_t found = text.find(std::string("\r\n") + label, at);
    ASSERT_NE(found, std::string::npos) << label;
    at = found + 1;
  }
}

TEST(ByteListTest, FullLastLineEndsWithABreak) {
  // 540 is exactly 20 * 27, the case where the last line is full and the list adds a break of its
  // own after it.
  std::vector<uint8_t> cells(540, 1);
  std::string out;
  AppendByteList(out, cells.data(), 540);
  out += "\r\nNext";
  // The list begins with a line break, which leaves Start alone on its line as the opening marker.
  std::vector<std::string> lines = LinesBetween("Start" + out, "Start", "Next");
  ASSERT_EQ(lines.size(), 21u);  // 20 full lines, then the empty line
  for (int i = 0; i < 20; ++i) EXPECT_EQ(CountOf(lines[i], ','), 27);
  EXPECT_EQ(lines[20], "");

  out.clear();
  AppendByteList(out, cells.data(), 8);
  EXPECT_EQ(out, "\r\n1,1,1,1,1,1,1,1,");
}

// --- round trips ---------------------------------------------------------------

// Distinctive values for every stored field, several of them below 0.005 so
// that two-decimal writing would lose them.
void Scramble(CA& ca, uint32_t seed) {
  uint32_t s = seed;
  auto next = [&s] {
    // The lowest bits of such a generator repeat after short periods, so they are shifted away;
    // what is left is below 2 to the power of 24.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  if (IsDigital(testing::CAPeer::TypeCa(ca))) {
    // Entries and cells are taken modulo the number of states, since the reader refuses a value
    // outside that range.
    for (int i = 0; i < testing::CAPeer::Nabeoptions(ca); ++i)
      testing::CAPeer::Lookup(ca)[i] = static_cast<uint8_t>(next() % testing::CAPeer::States(ca));
    for (int i = 0; i < W; ++i) {
      testing::CAPeer::SourceRow(ca)[i] =
          static_cast<uint8_t>(next() % testing::CAPeer::States(ca));
      testing::CAPeer::PastRow(ca)[i] = static_cast<uint8_t>(next() % testing::CAPeer::States(ca));
    }
  } else {
    for (int i = 0; i < W; ++i) {
      // Dividing by 7 gives values with no short decimal form, so the writer has to use as many
      // decimals as a float needs.
      testing::CAPeer::WaveSourceRow(ca)[i].intensity =
          static_cast<float>(next() % 20001) / 7.0f - 1400.0f;
      testing::CAPeer::WaveSourceRow(ca)[i].velocity =
          static_cast<float>(next() % 1001) * 0.0037f - 1.5f;
    }
    ca.time_step = 0.0012f;
    ca.space_step = 0.0031f;
    ca.band_count = 37;
    ca.heat_inc = 0.00045f;
    ca.max_intensity = 1234.5f;
    ca.max_velocity = 77.25f;
    ca.friction_multiplier = 0.001f;
    ca.spring_multiplier = 3.14159f;
    ca.driver_multiplier = 250.125f;
    ca.frequency_multiplier = 12.5f;
    ca.mass = 0.004f;
    // The steps were written straight into the fields, so the value derived from them is worked
    // out again. The round trip compares it with the one the loaded CA has computed.
    ca.Adjust_acceleration_multiplier();
  }
  // A colour has three bytes, so the top byte of the entry stays zero.
  for (int i = 0; i < 256; ++i) testing::CAPeer::Colortable(ca)[i] = next() & 0xFFFFFF;
  testing::CAPeer::Showmode(ca) = 2;
  testing::CAPeer::Generatorflag(ca) = 1;
  testing::CAPeer::Wrapflag(ca) = 1;
  testing::CAPeer::Lambda(ca) = 0.123456789;
  testing::CAPeer::TargetEntropy(ca) = 0.625;
  testing::CAPeer::EntropyBonus(ca) = 190;
  testing::CAPeer::FailStripe(ca) = -0.004;
}

TEST_F(CAFileTest, EveryTypeRoundTrips) {
  struct Case {
    int type, radius, states;
  };
  // The zeros for the analog types are not used; radius and states are set for digital types only.
  const Case cases[] = {{kStandard, 1, 2},      {kStandard, 2, 4},    {kStandard, 6, 2},
                        {kReversible, 3, 4},    {kReversible, 1, 16}, {kWaveEquation, 0, 0},
                        {kWaveEquation2, 0, 0}, {kDrivenHeat, 0, 0},  {kOscillators, 0, 0},
                        {kWaveOsc, 0, 0},       {kDiverseOsc, 0, 0},  {kDiverseWaveOsc, 0, 0},
                        {kFermiPastaUlam, 0, 0}};
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " " << c.radius << "/" << c.states);
    a->Settype(c.type);
    if (IsDigital(c.type)) a->Changeradiusandstates(c.radius, c.states);
    Scramble(*a, seed++);
    // The score is not part of the record. It is set to 55 here and 12 in the target so that the
    // zero expected after loading can come from neither.
    testing::CAPeer::Score(*a) = 55;
    std::string text = Record(*a);

    // Load into a CA of the other family, with a score and entropy.
    b->Settype(IsDigital(c.type) ? kWaveEquation : kReversible);
    testing::CAPeer::Score(*b) = 12;
    testing::CAPeer::Entropy(*b) = 0.7;
    ASSERT_TRUE(Load(text, b));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(CheckCAValid(*b), "");
    EXPECT_EQ(testing::CAPeer::TypeCa(*b), c.type);
    EXPECT_EQ(testing::CAPeer::Score(*b), 0.0);
    EXPECT_EQ(testing::CAPeer::Entropy(*b), 0.0);
    EXPECT_EQ(Record(*b), text);
    // Equal text alone would not notice a field that the writer leaves out, as it would be missing
    // from both records. The checks from here on compare the CAs themselves.
    if (IsDigital(c.type)) {
      EXPECT_EQ(testing::CAPeer::Radius(*b), c.radius);
      EXPECT_EQ(testing::CAPeer::States(*b), c.states);
      EXPECT_EQ(std::vector<uint8_t>(
                    testing::CAPeer::Lookup(*b).get(),
                    testing::CAPeer::Lookup(*b).get() + testing::CAPeer::Nabeoptions(*b)),
                std::vector<uint8_t>(
                    testing::CAPeer::Lookup(*a).get(),
                    testing::CAPeer::Lookup(*a).get() + testing::CAPeer::Nabeoptions(*a)));
      if (c.type == kReversible) {
        EXPECT_EQ(
            std::vector<uint8_t>(testing::CAPeer::PastRow(*b), testing::CAPeer::PastRow(*b) + W),
            std::vector<uint8_t>(testing::CAPeer::PastRow(*a), testing::CAPeer::PastRow(*a) + W));
      }
    } else {
      EXPECT_EQ(b->time_step, 0.0012f);
      EXPECT_EQ(b->mass, 0.004f);
      EXPECT_EQ(b->friction_multiplier, 0.001f);
      // The last cell of the row shows that the reader went through all 4096 pairs.
      EXPECT_EQ(testing::CAPeer::WaveSourceRow(*b)[4095].velocity,
                testing::CAPeer::WaveSourceRow(*a)[4095].velocity);
      // Derived values follow the loaded steps.
      EXPECT_EQ(testing::CAPeer::HalfTimeStep(*b), testing::CAPeer::HalfTimeStep(*a));
      EXPECT_EQ(testing::CAPeer::AccelerationMultiplier(*b),
                testing::CAPeer::AccelerationMultiplier(*a));
    }
  }
}

TEST_F(CAFileTest, SavingMovesTheCurrentRowsToTheStartOfTheRing) {
  a->Settype(kReversible);
  a->Changeradiusandstates(1, 4);
  // The current rows sit in ring slots 5 (source) and 4 (past).
  for (int i = 0; i < W; ++i) {
    testing::CAPeer::Rowbuffer(*a)[5][i] = static_cast<uint8_t>((i * 7) % 4);
    testing::CAPeer::Rowbuffer(*a)[4][i] = static_cast<uint8_t>((i * 3) % 4);
  }
  // Slot indices and row pointers describe the same thing twice, so the two have to be set
  // together; the rows must sit next to each other in the ring, past before source before target.
  testing::CAPeer::Sourcerowindex(*a) = 5;
  testing::CAPeer::Targetrowindex(*a) = 6;
  testing::CAPeer::Pastrowindex(*a) = 4;
  testing::CAPeer::SourceRow(*a) = testing::CAPeer::Rowbuffer(*a)[5].get();
  testing::CAPeer::TargetRow(*a) = testing::CAPeer::Rowbuffer(*a)[6].get();
  testing::CAPeer::PastRow(*a) = testing::CAPeer::Rowbuffer(*a)[4].get();
  std::string text = Record(*a);
  EXPECT_EQ(testing::CAPeer::Sourcerowindex(*a), 0);
  // The past row is the one before the source row, and the ring wraps, so with the source in slot
  // 0 it lands in slot 15.
  EXPECT_EQ(testing::CAPeer::Pastrowindex(*a), 15);
  EXPECT_EQ(CheckCAValid(*a), "");
  ASSERT_TRUE(Load(text, b));
  // Without a visible width the loop below would compare nothing and pass.
  ASSERT_GT(testing::CAPeer::HorzCount(*a), 0);
  for (int i = 0; i < testing::CAPeer::HorzCount(*a); ++i) {
    ASSERT_EQ(testing::CAPeer::SourceRow(*b)[i], (i * 7) % 4) << i;
    ASSERT_EQ(testing::CAPeer::PastRow(*b)[i], (i * 3) % 4) << i;
  }
}

// --- the number format does not follow the locale ---------------------------------

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(CAFileTest, CommaDecimalLocaleChangesNothing) {
  a->Settype(kWaveEquation);
  Scramble(*a, 3);
  // Written before the locale changes, as the yardstick for the text produced under it.
  std::string expected = Record(*a);

  // The locale takes ownership of the facet and deletes it when it is no longer used.
  std::locale comma(std::locale::classic(), new CommaDecimal);
  std::locale old = std::locale::global(comma);
  // A stream takes up the global locale when it is created, so both streams are made after the
  // switch.
  std::ostringstream check;
  check << 0.5 << ' ' << 12345;
  std::ostringstream out;
  WriteCARecord(out, *a);
  bool loaded = Load(out.str(), b);
  // Put back before the first ASSERT, because leaving the test early would keep the comma locale
  // in force for the tests that follow.
  std::locale::global(old);

  ASSERT_EQ(check.str(), "0,5 12.345");  // the locale is really in force
  EXPECT_EQ(out.str(), expected);
  EXPECT_NE(expected.find("\r\nLambda value of 0.123456789\r\n"), std::string::npos);
  EXPECT_NE(expected.find("\r\nTime step is 0.0012\r\n"), std::string::npos);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Record(*b), expected);
}

// --- older versions and line breaks ----------------------------------------------

std::string Table(int n, int states, int seed) {
  std::string t = "\r\n";
  // Entry i is (i * 5 + seed) % states, so with 4 states and seed 1 the list begins 1,2,3,0. Tests
  // work out the same formula to check what was loaded. Lines break after 27 entries, as in real
  // records.
  for (int i = 0; i < n; ++i) {
    t += std::to_string((i * 5 + seed) % states) + ",";
    if ((i + 1) % 27 == 0) t += "\r\n";
  }
  return t;
}

TEST_F(CAFileTest, VersionOneUsesTheOldPalette) {
  // Starts from an analog CA, so the load has to switch the type and build a table of 4 * 4 * 4 =
  // 64 entries.
  a->Settype(kWaveEquation);
  std::string text =
      "\r\n1D CA file format 1."
      "\r\n4 states radius of 1"
      "\r\nThe lookup table follows:" +
      Table(64, 4, 1);
  ASSERT_TRUE(Load(text, a));
  EXPECT_EQ(CheckCAValid(*a), "");
  EXPECT_EQ(testing::CAPeer::TypeCa(*a), kStandard);
  EXPECT_EQ(testing::CAPeer::Radius(*a), 1);
  EXPECT_EQ(testing::CAPeer::States(*a), 4);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(testing::CAPeer::Lookup(*a)[i], (i * 5 + 1) % 4) << i;
  // Red is in the low byte of a colour, so after black these are blue, green and cyan.
  const uint32_t palette[] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(testing::CAPeer::Colortable(*a)[i], palette[i]) << i;
  EXPECT_EQ(testing::CAPeer::Score(*a), 0.0);
}

TEST_F(CAFileTest, VersionTwoReadsItsColours) {
  std::string text =
      "\n1D CA file format 2."
      "\n2 states radius of 2"
      "\nThe lookup table follows:" +
      ToLF(Table(32, 2, 0)) +
      "\nThe colors follow:"
      "\n10,20,30,255,0,256,";
  ASSERT_TRUE(Load(text, a));
  EXPECT_EQ(CheckCAValid(*a), "");
  EXPECT_EQ(testing::CAPeer::Radius(*a), 2);
  EXPECT_EQ(testing::CAPeer::States(*a), 2);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*a), 32);
  EXPECT_EQ(testing::CAPeer::Colortable(*a)[0], 10u + 256 * 20 + 65536 * 30);
  EXPECT_EQ(testing::CAPeer::Colortable(*a)[1], 255u);  // 256 is taken modulo 256
}

TEST_F(CAFileTest, LineFeedsAloneReadLikeCRLF) {
  // One digital type with two rows and one analog type, so both kinds of record are read with bare
  // line feeds.
  for (int type : {kReversible, kDiverseWaveOsc}) {
    a->Settype(type);
    Scramble(*a, 17);
    std::string text = Record(*a);
    ASSERT_TRUE(Load(ToLF(text), b)) << type;
    // The target writes its record with CR LF again, so the comparison is with the original and
    // not with the converted text.
    EXPECT_EQ(Record(*b), text) << type;
  }
}

// --- row widths ------------------------------------------------------------------

std::string ReplaceRow(const std::string& text, const std::string& name, int n, int states) {
  size_t from = text.find("\r\nThe " + name + " with ");
  // Searching from two characters further on skips the break that starts this very block. If no
  // block follows, everything after the row is dropped.
  size_t to = text.find("\r\nThe ", from + 2);
  std::string row =
      "\r\nThe " + name + " with " + std::to_string(n) + " values follows:" + Table(n, states, 2);
  return text.substr(0, from) + row + (to == std::string::npos ? "" : text.substr(to));
}

TEST_F(CAFileTest, WiderRowsAreCutAndNarrowerRowsKeepTheRest) {
  MakeStandard(*a, 1, 2);
  a->Settype(kReversible);
  std::string text = Record(*a);
  // The surplus 904 values of the source row must still be read past, or the reader would not find
  // the past row behind them.
  std::string wide = ReplaceRow(ReplaceRow(text, "source_row", 5000, 2), "past_row", 5000, 2);
  ASSERT_TRUE(Load(wide, b)) << host.messages.back().text;
  EXPECT_EQ(CheckCAValid(*b), "");
  for (int i = 0; i < W; ++i) ASSERT_EQ(testing::CAPeer::SourceRow(*b)[i], (i * 5 + 2) % 2) << i;

  // 540 values fill 20 lines exactly, so an empty line comes before the next block and has to be
  // accepted.
  std::string narrow = ReplaceRow(ReplaceRow(text, "source_row", 540, 2), "past_row", 540, 2);
  ASSERT_TRUE(Load(narrow, b));
  EXPECT_EQ(CheckCAValid(*b), "");
  for (int i = 0; i < 540; ++i) ASSERT_EQ(testing::CAPeer::PastRow(*b)[i], (i * 5 + 2) % 2) << i;

  // An analog CA keeps its rows across a load of the same family, so the
  // cells beyond a narrow row are exactly those it had.
  a->Settype(kWaveEquation);
  b->Settype(kWaveEquation);
  // A marker value that the short row below does not contain, so overwritten and untouched cells
  // can be told apart.
  for (int i = 0; i < W; ++i) testing::CAPeer::WaveSourceRow(*b)[i].intensity = 3.0f;
  std::string analog = Record(*a);
  size_t from = analog.find("\r\nThe wave_source_row");
  size_t to = analog.find("\r\nTime step is");
  std::string cells = "\r\nThe wave_source_row with 10 values follows:\r\n";
  // Ten pairs fill cells 0 to 9, which makes cell 10 the first that must keep its marker.
  for (int i = 0; i < 10; ++i) cells += "1.5,-2.25,";
  ASSERT_TRUE(Load(analog.substr(0, from) + cells + analog.substr(to), b));
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(*b)[9].intensity, 1.5f);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(*b)[9].velocity, -2.25f);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(*b)[10].intensity, 3.0f);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(*b)[4095].intensity, 3.0f);
}

// --- zero steps from older writers -------------------------------------------------

std::string SetLine(const std::string& text, const std::string& label, const std::string& value) {
  size_t at = text.find("\r\n" + label);
  EXPECT_NE(at, std::string::npos) << label;
  // The value ends at the next line break. The mass is the last line of an analog record and has
  // none after it, so there is nothing to put back.
  size_t end = text.find("\r\n", at + 2);
  return text.substr(0, at + 2 + label.size()) + value +
         (end == std::string::npos ? "" : text.substr(end));
}

// A step below 0.0001 in magnitude (the rule --set keeps too) becomes a small
// step of its sign; a type with a space step of its own has it replaced too.
TEST_F(CAFileTest, VanishingStepsAndMassAreReplacedAndNamed) {
  struct Case {
    int type;
    const char* time;
    const char* space;
    float time_after;
    float space_after;
    const char* named;
  } cases[] = {
      {kDrivenHeat, "-0.00", "0.00", -0.0003f, 0.0003f, "time step, space step, mass"},
      {kDrivenHeat, "1e-40", "1e-38", 0.0003f, 0.0003f, "time step, space step, mass"},
      {kFermiPastaUlam, "-0.00009", "0.00009999", -0.0003f, 0.0003f, "time step, space step, mass"},
      {kFermiPastaUlam, "0.0001", "-0.0001", 0.0001f, -0.0001f, "mass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " " + c.space);
    host.messages.clear();
    a->Settype(c.type);
    std::string text = Record(*a);
    text = SetLine(text, "Time step is ", c.time);
    text = SetLine(text, "Space step is ", c.space);
    text = SetLine(text, "Mass is ", "0");
    if (!Load(text, b)) {
      ADD_FAILURE() << "refused";
      continue;
    }
    EXPECT_EQ(CheckCAValid(*b), "");
    EXPECT_EQ(b->time_step, c.time_after);
    EXPECT_EQ(b->space_step, c.space_after);
    EXPECT_EQ(b->mass, 0.1f);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "File Problems!");
    EXPECT_NE(
        host.messages[0].text.find(std::string("replaced by legal ones") +
                                   " (older versions wrote small values as 0.00):\n" + c.named),
        std::string::npos)
        << host.messages[0].text;
  }
}

// --- loaded values within the limits ----------------------------------------------

struct LimitCase {
  const char* label;  // the line of the record
  float limit;        // the largest magnitude a loaded CA keeps
  bool may_be_negative;
};

// Every physical parameter of every analog type at the float maximum, at its
// limit and (where a value may be negative) at the negative float maximum:
// the file loads, the value is within its limit, a value at the limit loads
// exactly, and a few thousand rows stay finite, also with the generator
// driving the first cell.
TEST(LoadedLimitsTest, NoFileCanPushARowOutOfTheNumbers) {
  const LimitCase cases[] = {
      {"Time step is ", 10, true},
      {"Space step is ", 100, true},
      {"Heat increment is ", 256, true},
      {"Intensity range is ", 10000, false},
      {"Velocity range is ", 1000, false},
      {"Friction multiplier is ", 10000, true},
      {"Spring multiplier is ", 10000, true},
      {"Driver multiplier is ", 10000, true},
      {"Frequency multiplier is ", 1000, true},
      {"Mass is ", 10000, true},
  };
  const std::string max = "340282346638528859811704183484516925440.00";
  testing::PopulationFixture world;
  CA& source = world.ca(0);
  CA& target = world.ca(1);
  // Finds the field that belongs to a line of the record. A label that matches none of the tests
  // ends up as the mass, so a new case needs a line here.
  auto field = [](CA& ca, const std::string& label) -> float& {
    if (label == "Time step is ") return ca.time_step;
    if (label == "Space step is ") return ca.space_step;
    if (label == "Heat increment is ") return ca.heat_inc;
    if (label == "Intensity range is ") return ca.max_intensity;
    if (label == "Velocity range is ") return ca.max_velocity;
    if (label == "Friction multiplier is ") return ca.friction_multiplier;
    if (label == "Spring multiplier is ") return ca.spring_multiplier;
    if (label == "Driver multiplier is ") return ca.driver_multiplier;
    if (label == "Frequency multiplier is ") return ca.frequency_multiplier;
    return ca.mass;
  };
  // Relies on the analog types having consecutive numbers from the first to the last named here.
  for (int type = kWaveEquation; type <= kFermiPastaUlam; ++type) {
    source.Settype(type);
    testing::CAPeer::Generatorflag(source) = 1;
    const std::string base = Record(source);
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::string all_max = base;
    for (const LimitCase& c : cases) {
      // Builds up over the loop until all ten values are at the maximum at once, since values that
      // do no harm alone could still do so together.
      all_max = SetLine(all_max, c.label, max);
      std::string label = c.label;
      files.emplace_back(label + "float maximum", SetLine(base, c.label, max));
      files.emplace_back(label + "limit", SetLine(base, c.label, FormatFloat(c.limit)));
      // A negative range is refused by the reader, so it is left out here and tested among the bad
      // files.
      if (c.may_be_negative) {
        files.emplace_back(label + "negative maximum", SetLine(base, c.label, "-" + max));
      }
    }
    files.emplace_back("every value at the float maximum", all_max);
    for (const auto& [name, text] : files) {
      SCOPED_TRACE(std::string(kTypeLabels[type - kStandard]) + ", " + name);
      world.host.messages.clear();
      if (!LoadCAText(*world.pop, text, &target)) {
        ADD_FAILURE() << "refused: " << world.host.messages.at(0).text;
        // A refused file is reported but does not end the test, so the other files and types are
        // still tried.
        continue;
      }
      EXPECT_EQ(CheckCAValid(target), "");
      for (const LimitCase& c : cases) {
        float v = field(target, c.label);
        EXPECT_LE(std::fabs(v), c.limit) << c.label;
        // Only two types keep a space step of their own.
        const bool derived = c.label == std::string("Space step is ") && type != kDrivenHeat &&
                             type != kFermiPastaUlam;
        if (name == std::string(c.label) + "limit" && !derived) {
          EXPECT_EQ(v, c.limit) << "a value at its limit loads unchanged";
        }
      }
      // Values that start out finite may grow from row to row, so a check right after loading
      // would not be enough.
      for (int row = 0; row < 3000; ++row) target.Update(world.wbm.Window());
      int broken = -1;
      // Runs from the last cell to the first, so that broken ends up with the lowest bad index, or
      // stays -1 if there is none.
      for (int i = W - 1; i >= 0; --i) {
        const Wavecell& cell = testing::CAPeer::WaveSourceRow(target)[i];
        if (!std::isfinite(cell.intensity) || !std::isfinite(cell.velocity)) broken = i;
      }
      EXPECT_EQ(broken, -1) << "the first cell that is no longer a number";
    }
  }
}

// --- bad files -------------------------------------------------------------------

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Changes the first match only. In a digital record the first follows: belongs to the lookup
  // table, which is why the table cases below hit the table and not the colours or rows.
  return text.replace(at, from.size(), to);
}

struct BadCase {
  const char* name;
  std::string text;
  const char* message;  // a part of the message
  int line;             // 0: not checked
};

TEST_F(CAFileTest, BadFilesGetAMessageAndLeaveTheCAAsItWas) {
  MakeStandard(*a, 1, 2);
  std::string digital = Record(*a);
  a->Settype(kWaveOsc);
  std::string analog = Record(*a);
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);

  const BadCase cases[] = {
      {"empty", "", "The file is empty.", 0},
      {"blank lines", "\r\n\r\n  \r\n", "The file is empty.", 0},
      {"version 4", Replace(digital, "format 3.", "format 4."), "version 4", 2},
      {"version 0", Replace(digital, "format 3.", "format 0."), "version 0", 2},
      {"version word", Replace(digital, "format 3.", "format three."), "format version", 2},
      {"type 9", Replace(digital, "CA type 10", "CA type 9"), "CA type", 3},
      {"type 20", Replace(analog, "CA type 16", "CA type 20"), "CA type", 3},
      {"refused size", Replace(digital, "radius 1 states 2.", "radius 2 states 8."),
       "Radius 2 with 8 states", 4},
      {"radius 7", Replace(digital, "radius 1 states 2.", "radius 7 states 2."), "Radius 7", 4},
      {"three states", Replace(digital, "radius 1 states 2.", "radius 1 states 3."), "3 states", 4},
      {"colour count", Replace(analog, "with 256 Red", "with 300 Red"), "Wrong # of colors saved!",
       7},
      {"table entry too big", Replace(digital, "follows:\r\n", "follows:\r\n2,"),
       "lookup table entry", 6},
      {"table word", Replace(digital, "follows:\r\n", "follows:\r\nx,"), "lookup table entry", 6},
      {"row cell too big",
       Replace(digital, "4096 values follows:\r\n", "4096 values follows:\r\n5,"),
       "source row cell", 0},
      {"negative row count", Replace(digital, "with 4096 values", "with -3 values"), "source row",
       0},
      {"nan lambda", SetLine(digital, "Lambda value of ", "nan"), "lambda", 0},
      {"huge entropy", SetLine(digital, "Entropy level of ", "1e400"), "entropy level", 0},
      {"inf time step", SetLine(analog, "Time step is ", "inf"), "time step", 0},
      {"float overflow", SetLine(analog, "Heat increment is ", "1e39"), "heat increment", 0},
      {"band count 0", SetLine(analog, "Band count is ", "0"), "band count", 0},
      {"band count 300", SetLine(analog, "Band count is ", "300"), "band count", 0},
      {"zero range", SetLine(analog, "Intensity range is ", "0.00"), "intensity range", 0},
      {"negative range", SetLine(analog, "Velocity range is ", "-5"), "velocity range", 0},
      {"show mode overflow", SetLine(digital, "Show mode is ", "40000"), "show mode", 0},
      {"negative flag", SetLine(digital, "Wrap flag is ", "-1"), "wrap flag", 0},
      {"missing mass", analog.substr(0, analog.rfind("\r\nMass is ")), "mass", 0},
      {"cut in the table", digital.substr(0, digital.find("The color table") - 6),
       "lookup table entry", 0},
      {"cut in the wave row", analog.substr(0, analog.size() / 2), "wave cell", 0},
      {"binary garbage", garbage, "", 0},
  };

  b->Settype(kReversible);
  Scramble(*b, 5);
  const uint64_t before = Snapshot(*b);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.text, b));
    ASSERT_EQ(host.messages.size(), 1u);
    const testing::ShownMessage& m = host.messages[0];
    EXPECT_EQ(m.caption, "File Problems!");
    EXPECT_EQ(m.icon, MsgIcon::Exclamation);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_NE(m.text.find(c.message), std::string::npos) << m.text;
    if (c.line > 0) {
      EXPECT_NE(m.text.find("Line " + std::to_string(c.line) + "."), std::string::npos) << m.text;
    }
    EXPECT_EQ(Snapshot(*b), before);
    EXPECT_EQ(CheckCAValid(*b), "");
  }
}

// A cut may fall behind the last value that matters, so some shortened files can load. The test
// accepts either outcome, but a load must leave a valid CA and no message, and a refusal one
// message and an unchanged CA.
TEST_F(CAFileTest, EveryTruncationIsRefusedOrLoadsAValidCA) {
  for (int type : {kReversible, kFermiPastaUlam}) {
    a->Settype(type);
    if (type == kReversible) a->Changeradiusandstates(1, 2);
    std::string text = Record(*a);
    // Every cut in the short head and the parameters, a sample in the rows.
    b->Settype(kWaveEquation);
    // Tries each length near both ends, where the single settings are, and steps by 97 through the
    // long rows. 97 shares no factor with the usual line lengths, so the cuts fall at varying
    // places within a line.
    uint64_t before = Snapshot(*b);
    for (size_t cut = 0; cut < text.size();
         cut += (cut < 400 || cut + 600 > text.size()) ? 1 : 97) {
      bool loaded = Load(text.substr(0, cut), b);
      ASSERT_EQ(CheckCAValid(*b), "") << cut;
      ASSERT_EQ(host.messages.size(), loaded ? 0u : 1u) << cut;
      if (loaded) {
        // A successful load replaces the content of b, so later refusals are measured against the
        // new state.
        before = Snapshot(*b);
      } else {
        ASSERT_EQ(Snapshot(*b), before) << cut;
      }
    }
  }
}

// --- files -----------------------------------------------------------------------

class CAFileOnDiskTest : public CAFileTest {
 protected:
  void SetUp() override {
    // The base class must run first: it lays out the population and sets a and b.
    CAFileTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("tivra_ca_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name holds no process id and can come up again, so leftovers are removed; an old
    // one.CA would bring up the overwrite question where none is expected.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir;
};

TEST_F(CAFileOnDiskTest, SaveAskStopOrOverwrite) {
  std::string path = (dir / "one.CA").string();
  a->Settype(kStandard);
  population.Saveindividual(path, a);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Contents(path), Record(*a));

  a->Settype(kWaveEquation);
  host.answers.push_back(MsgResult::No);
  population.Saveindividual(path, a);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            "\"one.CA\" already exists. Do you want to overwrite the existing file?");
  EXPECT_EQ(host.messages[0].caption, "");
  EXPECT_EQ(host.messages[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_NE(Contents(path).find("CA type 10"), std::string::npos);

  host.answers.push_back(MsgResult::Yes);
  population.Saveindividual(path, a);
  EXPECT_EQ(Contents(path), Record(*a));

  host.messages.clear();
  population.Saveindividual((dir / "missing" / "x.CA").string(), a);
  // No file is there, so there is nothing to ask about: only the failure.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "File Creation failure!");
  EXPECT_EQ(host.messages[0].caption, "Disk Problems!");
  EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
}

TEST_F(CAFileOnDiskTest, LoadFromFile) {
  std::string path = (dir / "one.CA").string();
  a->Settype(kDiverseOsc);
  Scramble(*a, 21);
  population.Saveindividual(path, a);

  uint64_t before = Snapshot(*b);
  population.Loadindividual((dir / "nothing.CA").string(), b);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "Can't open file!");
  EXPECT_EQ(host.messages[0].caption, "File Problems!");
  EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(Snapshot(*b), before);
  host.messages.clear();
  // On Linux a folder can be opened for reading, and only reading from it fails, so this case gets
  // a message of its own.
  population.Loadindividual(dir.string(), b);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "Can't open file! It is a folder, not a regular file.");

  // With breeding on, loading clears every score and restarts the cycle.
  population.Setbreedflag(1);
  testing::CAlistPeer::Breedcyclecount(population) = 77;
  // CA 5 is not the one being loaded; its score shows that the reset goes through the population
  // and not just the target.
  testing::CAPeer::Score(*population.GetCA(5)) = 9;
  population.Loadindividual(path, b);
  EXPECT_EQ(Record(*b), Record(*a));
  EXPECT_EQ(population.Breedcyclecount(), 0);
  EXPECT_EQ(testing::CAPeer::Score(*population.GetCA(5)), 0.0);
}

}  // namespace
}  // namespace tivra
