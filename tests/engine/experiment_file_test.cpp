// The experiment file: its layout, a whole population round trip, the
// population settings, and broken files, which change nothing.

#include "engine/experiment_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ca_file.h"
#include "engine/calist.h"
#include "tests/engine/ca_validity.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::CheckPopulationValid;
using testing::FakeHost;

// Checks that an experiment written as text can be loaded into a second population without loss,
// and that a file which can't be accepted leaves that population as it was. Most tests fill pop,
// turn it into text with ExperimentText, edit that text where needed and load it into other, whose
// host records messages and relayouts. Comparing the text of other before and after a load covers
// all stored settings at once. Replace and SetValue make the edits and report a missing target as
// a failure, so a changed label can't turn a test into one that checks nothing.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

// Replaces the value after `label` at its n-th appearance (0-based).
std::string SetValue(std::string text, const std::string& label, const std::string& value,
                     int nth = 0) {
  size_t at = 0;
  for (int i = 0; i <= nth; ++i) {
    // Requiring the line break before the label keeps it from matching in the middle of a line.
    // Later rounds start one character further on, so they find the next appearance and not the
    // same one.
    at = text.find("\r\n" + label, i == 0 ? 0 : at + 1);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return text;
  }
  size_t start = at + 2 + label.size();
  size_t end = text.find("\r\n", start);
  // The last value in the file has no line break after it, so the replacement then runs to the end
  // of the text.
  return text.replace(start, (end == std::string::npos ? text.size() : end) - start, value);
}

class ExperimentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pop.Locate(640, 480);
    other.Locate(640, 480);
  }

  // Four CAs of both families with settings away from the defaults.
  void Prepare(CAlist& p) {
    p.Changecount(4);
    p.GetCA(0)->Settype(kReversible);
    p.GetCA(0)->Changeradiusandstates(2, 4);
    p.GetCA(1)->Settype(kStandard);
    p.GetCA(2)->Settype(kFermiPastaUlam);
    // The steps are written straight to the fields, so the multiplier has to be adjusted
    // afterwards.
    p.GetCA(2)->time_step = 0.0021f;
    p.GetCA(2)->space_step = 0.0042f;
    p.GetCA(2)->Adjust_acceleration_multiplier();
    p.GetCA(3)->Settype(kDiverseOsc);
    p.GetCA(3)->mass = 0.004f;
    // A strength of 0.001 needs a third decimal, where the default is written as 0.10; rounding to
    // two would lose it.
    testing::CAlistPeer::Mutationstrength(p) = 0.001f;
    p.Setmutateflag(1);
    testing::CAlistPeer::Breedcycle(p) = 750;
    testing::CAlistPeer::Breedcyclecount(p) = 123;
    p.SetEvolve(2);
    testing::CAlistPeer::Viewmode(p) = kGraphView;
    p.Setshowvelocity(1);
    p.Setgraphflag(1);
    p.Setstripekillflag(1);
    p.Setstripeseedflag(1);
  }

  // Clears the messages so that each load is judged by its own. The relayout count is not cleared
  // here, and tests that rely on it over several loads must reset it themselves.
  bool Load(CAlist& p, const std::string& text) {
    host.messages.clear();
    other_host.messages.clear();
    return LoadExperimentText(p, text);
  }

  FakeHost host;
  FakeHost other_host;
  CAlist pop{&host, kMaxCAs, testing::Rng()};
  CAlist other{&other_host, kMaxCAs, testing::Rng()};
};

TEST_F(ExperimentFileTest, Layout) {
  std::string text = ExperimentText(pop);
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("\r\nNumber of CAs is 9\r\n1D CA file format 3.\r\n", 0), 0u);
  int records = 0;
  for (size_t at = text.find("1D CA file format 3."); at != std::string::npos;
       at = text.find("1D CA file format 3.", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 9);
  // The labels are part of the file format and are compared letter by letter, spelling included.
  // The text ends right after the last value, without a line break.
  const std::string tail =
      "\r\nMutation strength is 0.10"
      "\r\nCA count per edge is 3"
      "\r\nMutate flag is 0"
      "\r\nBreed flag is 0"
      "\r\nBreed cycle is 600"
      "\r\nBread cycle count is 0"
      "\r\nEvolve flag is 0"
      "\r\nView mode is 649"
      "\r\nShow velocity is 0"
      "\r\nGraph flag is 0"
      "\r\nWire flag is 0"
      "\r\nScroll flag is 0"
      "\r\nStripekill flag is 0"
      "\r\nStripe seed flag is 0";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ExperimentFileTest, WholeExperimentRoundTrips) {
  Prepare(pop);
  std::string text = ExperimentText(pop);
  EXPECT_NE(text.find("\r\nMutation strength is 0.001\r\n"), std::string::npos);
  // CA 7 is given a type of its own and recorded before the load. The file holds four CAs, so this
  // record must be the same afterwards.
  other.GetCA(7)->Settype(kStandard);
  std::string hidden = [&] {
    std::string r;
    AppendCARecord(r, *other.GetCA(7));
    return r;
  }();
  ASSERT_TRUE(Load(other, text));
  EXPECT_TRUE(other_host.messages.empty());
  EXPECT_EQ(other_host.relayouts, 1);
  EXPECT_EQ(CheckPopulationValid(other), "");
  // Equal text means that everything the file stores came through, including the settings that
  // have no check of their own below.
  EXPECT_EQ(ExperimentText(other), text);
  EXPECT_EQ(other.Count(), 4);
  EXPECT_EQ(other.Countperedge(), 2);
  EXPECT_EQ(other.Getmutation(), 0.001f);
  EXPECT_EQ(other.Breedcyclecount(), 123);  // breeding is off: the count is kept
  EXPECT_EQ(testing::CAPeer::TypeCa(*other.GetCA(0)), kReversible);
  EXPECT_EQ(other.GetCA(2)->space_step, 0.0042f);
  // CAs beyond the count are not part of the file.
  std::string after;
  AppendCARecord(after, *other.GetCA(7));
  EXPECT_EQ(after, hidden);
}

TEST_F(ExperimentFileTest, BreedingOnClearsScoresAndRestartsTheCycle) {
  Prepare(pop);
  pop.Setbreedflag(1);
  std::string text = ExperimentText(pop);
  // Scores of 5 are planted first, so zeros after the load can only come from loading with the
  // breed flag on.
  for (int i = 0; i < kMaxCAs; ++i) testing::CAPeer::Score(*other.GetCA(i)) = 5;
  ASSERT_TRUE(Load(other, text));
  EXPECT_EQ(other.Getbreedflag(), 1);
  EXPECT_EQ(other.Breedcyclecount(), 0);
  for (int i = 0; i < other.Count(); ++i)
    EXPECT_EQ(testing::CAPeer::Score(*other.GetCA(i)), 0.0) << i;
}

TEST_F(ExperimentFileTest, FocusStaysShown) {
  Prepare(pop);
  std::string text = ExperimentText(pop);
  testing::CAlistPeer::Focus(other) = other.GetCA(2);
  ASSERT_TRUE(Load(other, text));
  EXPECT_EQ(other.FocusCA(), other.GetCA(2));
  // The first load left four CAs shown, so the count goes back to nine to make CA 8 a valid focus.
  // The next load hides it again, and the focus falls back to the first CA.
  other.Changecount(9);
  testing::CAlistPeer::Focus(other) = other.GetCA(8);
  ASSERT_TRUE(Load(other, text));
  EXPECT_EQ(other.FocusCA(), other.GetCA(0));
}

TEST_F(ExperimentFileTest, ValuesOlderFilesCouldNotHoldAreReplacedAndNamedOnce) {
  Prepare(pop);
  std::string text = ExperimentText(pop);
  // Only the analog records contain these labels, so the first time step belongs to CA 3 and the
  // second mass to CA 4. Messages count CAs from 1, which makes CA 3 the one at index 2.
  text = SetValue(text, "Time step is ", "0.00", 0);  // CA 3
  text = SetValue(text, "Mass is ", "0.00", 1);       // CA 4
  text = SetValue(text, "Mutation strength is ", "0.00");
  text = SetValue(text, "CA count per edge is ", "1");
  ASSERT_TRUE(Load(other, text));
  EXPECT_EQ(CheckPopulationValid(other), "");
  // All four replacements are gathered in a single message, and the load still succeeds.
  ASSERT_EQ(other_host.messages.size(), 1u);
  const std::string& m = other_host.messages[0].text;
  EXPECT_NE(m.find("CA 3: time step"), std::string::npos) << m;
  EXPECT_NE(m.find("CA 4: mass"), std::string::npos) << m;
  EXPECT_NE(m.find("mutation strength: 0.001"), std::string::npos) << m;
  EXPECT_NE(m.find("CA count per edge: 2"), std::string::npos) << m;
  EXPECT_EQ(other.GetCA(2)->time_step, 0.0003f);
  EXPECT_EQ(other.GetCA(3)->mass, 0.1f);
  EXPECT_EQ(other.Getmutation(), 0.001f);
  EXPECT_EQ(other.Countperedge(), 2);
}

TEST_F(ExperimentFileTest, BrokenFilesChangeNothing) {
  Prepare(pop);
  pop.Changecount(2);
  std::string good = ExperimentText(pop);
  // The file header takes 20 characters, so a search from 30 skips the first record's heading and
  // finds the second. The cut text still announces two CAs but holds one.
  std::string first_record_end = good.substr(0, good.find("\r\n1D CA file format 3.", 30));

  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Each case breaks one thing and names the words the message must contain. Type 10 first appears
  // in the second record, hence CA 2 of 2. A breed cycle of 70000 is beyond what 16 bits can hold,
  // and dropping the last three characters cuts into the final label itself.
  const Case cases[] = {
      {"empty", "", "The file is empty."},
      {"count 0", Replace(good, "Number of CAs is 2", "Number of CAs is 0"), "number of CAs"},
      {"count 37", Replace(good, "Number of CAs is 2", "Number of CAs is 37"), "number of CAs"},
      {"count word", Replace(good, "Number of CAs is 2", "Number of CAs is many"), "number of CAs"},
      {"fewer records", first_record_end, "CA 2 of 2"},
      {"bad second record", Replace(good, "CA type 10", "CA type 30"), "CA 2 of 2"},
      {"colours", Replace(good, "with 8 Red", "with 999 Red"), "Wrong # of colors saved!"},
      {"no trailer", good.substr(0, good.find("\r\nMutation")), "mutation strength"},
      {"nan mutation", SetValue(good, "Mutation strength is ", "nan"), "mutation strength"},
      {"view mode", SetValue(good, "View mode is ", "700"), "view mode"},
      {"breed cycle", SetValue(good, "Breed cycle is ", "70000"), "breed cycle"},
      {"truncated trailer", good.substr(0, good.size() - 3), "stripe seed flag"},
  };
  // The target has nine CAs and settings away from the defaults, so even a partly applied file
  // would show up in the comparison with before.
  Prepare(other);
  other.Changecount(9);
  const std::string before = ExperimentText(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other_host.relayouts = 0;
    EXPECT_FALSE(Load(other, c.text));
    ASSERT_EQ(other_host.messages.size(), 1u);
    EXPECT_EQ(other_host.messages[0].caption, "File Problems!");
    EXPECT_EQ(other_host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_NE(other_host.messages[0].text.find(c.message), std::string::npos)
        << other_host.messages[0].text;
    EXPECT_EQ(other_host.relayouts, 0);
    EXPECT_EQ(ExperimentText(other), before);
    EXPECT_EQ(CheckPopulationValid(other), "");
  }
}

TEST_F(ExperimentFileTest, EveryTruncationIsRefusedOrLoadsAValidPopulation) {
  pop.Changecount(2);
  pop.GetCA(0)->Settype(kStandard);
  std::string text = ExperimentText(pop);
  // Cuts are 211 characters apart until fewer than 800 remain, then every position is tried, which
  // covers the settings at the end closely. With 5000 characters the single steps begin at 4220.
  for (size_t cut = 0; cut<text.size(); cut += cut + 800> text.size() ? 1 : 211) {
    bool loaded = Load(other, text.substr(0, cut));
    // A load that succeeds must be silent, and a refused one must give exactly one message.
    ASSERT_EQ(other_host.messages.size(), loaded ? 0u : 1u) << cut;
    ASSERT_EQ(CheckPopulationValid(other), "") << cut;
  }
}

TEST_F(ExperimentFileTest, SaveAndLoadFiles) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tivra_experiment_file_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = (dir / "run.CAS").string();

  Prepare(pop);
  pop.Saveall(path);
  EXPECT_TRUE(host.messages.empty());
  other.Loadall(path);
  EXPECT_TRUE(other_host.messages.empty());
  EXPECT_EQ(ExperimentText(other), ExperimentText(pop));

  host.answers.push_back(MsgResult::No);
  pop.Changecount(9);
  pop.Saveall(path);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            "\"run.CAS\" already exists. Do you want to overwrite the existing file?");
  {
    std::ifstream in(path, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(kept.find("Number of CAs is 4"), std::string::npos);
  }

  other.Loadall((dir / "absent.CAS").string());
  ASSERT_EQ(other_host.messages.size(), 1u);
  EXPECT_EQ(other_host.messages[0].text, "Can't open file!");
  EXPECT_EQ(other_host.messages[0].caption, "File Problems!");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tivra
