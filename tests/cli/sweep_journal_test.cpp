// The sweep journal as --resume reads it: finished runs kept, torn or foreign
// tails left out, journals of other sweeps refused.

#include "cli/sweep_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lab/sha256.h"

namespace tivra::cli {
namespace {

using lab::Sha256Hex;

const std::string kSha(64, 'a');
const std::string kInputs(64, 'c');
const std::string kHeader = "run,seed,tick,x";
const std::string kStart = JournalStart(kSha, kInputs, kHeader);

TEST(SweepJournal, StartAndBlocksHaveTheirLines) {
  EXPECT_EQ(kStart, "#sweep " + kSha + " " + kInputs + "\nrun,seed,tick,x\n");
  EXPECT_EQ(
      JournalBlock(12, "12,1,600,a\n12,1,600,b\n"),
      "12,1,600,a\n12,1,600,b\n#run 12 done " + Sha256Hex("12\n12,1,600,a\n12,1,600,b\n") + "\n");
  EXPECT_EQ(JournalBlock(3, ""), "#run 3 done " + Sha256Hex("3\n") + "\n");
}

TEST(SweepJournal, KeepsTheRunsUpToTheLastIntactDoneLine) {
  const std::string run2 = "2,1,600,a\n2,1,600,b\n";
  const std::string run0 = "0,1,600,c\n";
  const std::string two = kStart + JournalBlock(2, run2) + JournalBlock(0, run0);
  using Runs = std::map<long long, std::string>;
  struct Case {
    const char* what;
    std::string text;
    Runs runs;
    size_t keep;
  } cases[] = {
      {"two blocks", two, {{2, run2}, {0, run0}}, two.size()},
      {"a run without lines", kStart + JournalBlock(5, ""), {{5, ""}}, kStart.size() + 77},
      {"no runs yet", kStart, {}, kStart.size()},
      {"a block without its done line", two + "7,1,600,d\n", {{2, run2}, {0, run0}}, two.size()},
      {"a torn last line", two + "7,1,6", {{2, run2}, {0, run0}}, two.size()},
      {"a torn done line", two + "7,1,600,d\n#run 7 do", {{2, run2}, {0, run0}}, two.size()},
      {"zeros after a crash",
       two + std::string(40, '\0') + "\n" + JournalBlock(9, ""),
       {{2, run2}, {0, run0}},
       two.size()},
      {"a done line of another run",
       kStart + "4,1,600,a\n#run 5 done " + Sha256Hex("5\n4,1,600,a\n") + "\n",
       {},
       kStart.size()},
      {"lines of two runs in one block",
       kStart + "4,1,600,a\n5,1,600,b\n#run 5 done " + Sha256Hex("5\n4,1,600,a\n5,1,600,b\n") +
           "\n",
       {},
       kStart.size()},
      {"a run done twice", two + JournalBlock(2, run2), {{2, run2}, {0, run0}}, two.size()},
  };
  for (const Case& c : cases) {
    JournalRead r = ReadJournal(c.text, kSha, kInputs, kHeader);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_FALSE(r.fresh) << c.what;
    Runs runs;
    for (const auto& [run, span] : r.runs) runs[run] = c.text.substr(span.offset, span.size);
    EXPECT_EQ(runs, c.runs) << c.what;
    EXPECT_EQ(r.keep, c.keep) << c.what;
  }
}

// A finished block is trusted only when its lines match its checksum: a
// block that does not verify, and every one after it, runs again.
TEST(SweepJournal, KeepsOnlyTheBlocksThatVerify) {
  const std::string run2 = "2,1,600,a\n2,1,600,b\n";
  const std::string run0 = "0,1,600,c\n";
  const std::string first = kStart + JournalBlock(2, run2);
  const std::string whole = first + JournalBlock(0, run0);
  using Runs = std::map<long long, std::string>;
  struct Case {
    std::string what;
    std::string text;
    Runs runs;
  } cases[] = {
      {"a digit edited",
       kStart + JournalBlock(2, run2).replace(4, 1, "7") + JournalBlock(0, run0),
       {}},
      {"a line of the second block edited",
       first + "0,1,600,C\n" + JournalBlock(0, run0).substr(10),
       {{2, run2}}},
      {"a bare done line", first + "#run 0 done\n", {{2, run2}}},
      {"a forged done line of no lines",
       first + "#run 0 done " + Sha256Hex("") + "\n",
       {{2, run2}}},
      {"another run's checksum",
       first + run0 + "#run 0 done " + JournalBlock(2, run2).substr(run2.size() + 12),
       {{2, run2}}},
      {"a done line and its lines lost",
       first + JournalBlock(0, run0).substr(run0.size()),
       {{2, run2}}},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Every bit of every byte of the first block's lines, flipped.
  for (size_t at = kStart.size(); at < kStart.size() + run2.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string text = whole;
      text[at] = static_cast<char>(text[at] ^ (1 << bit));
      all.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), text, {}});
    }
  }
  for (const Case& c : all) {
    JournalRead r = ReadJournal(c.text, kSha, kInputs, kHeader);
    EXPECT_EQ(r.error, "") << c.what;
    Runs runs;
    for (const auto& [run, span] : r.runs) runs[run] = c.text.substr(span.offset, span.size);
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

TEST(SweepJournal, OneWithoutItsFirstTwoLinesStartsAnew) {
  for (const std::string& text : {std::string(), "#sweep " + kSha + " " + kInputs,
                                  "#sweep " + kSha + " " + kInputs + "\nrun,se"}) {
    JournalRead r = ReadJournal(text, kSha, kInputs, kHeader);
    EXPECT_EQ(r.error, "") << text;
    EXPECT_TRUE(r.fresh) << text;
  }
}

TEST(SweepJournal, RefusesOneOfAnotherSweep) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {JournalStart(std::string(64, 'b'), kInputs, kHeader), "the journal of another sweep file"},
      {JournalStart(kSha, std::string(64, 'd'), kHeader),
       "the journal of other inputs (the experiment file has changed)"},
      {"#sweep " + kSha + "\n" + kHeader + "\n0,1,600,a\n#run 0 done\n",
       "a journal without checksums, from an older tivra-run; it cannot be trusted"},
      {"run,seed,tick,x\n0,1,600,a\n", "not the journal of a sweep"},
      {JournalStart(kSha, kInputs, "run,seed,vary_lambda,tick,x"), "its CSV header differs"},
  };
  for (const Case& c : cases) {
    JournalRead r = ReadJournal(c.text, kSha, kInputs, kHeader);
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.text << "\n  gives: " << r.error;
  }
}

}  // namespace
}  // namespace tivra::cli
