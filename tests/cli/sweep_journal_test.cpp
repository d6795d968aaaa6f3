// The sweep journal as --resume reads it: finished runs kept, torn or foreign
// tails left out, journals of other sweeps refused.

#include "cli/sweep_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tivra::cli {
namespace {

const std::string kSha(64, 'a');
const std::string kHeader = "run,seed,tick,x";
const std::string kStart = JournalStart(kSha, kHeader);

TEST(SweepJournal, StartAndBlocksHaveTheirLines) {
  EXPECT_EQ(kStart, "#sweep " + kSha + "\nrun,seed,tick,x\n");
  EXPECT_EQ(JournalBlock(12, "12,1,600,a\n12,1,600,b\n"), "12,1,600,a\n12,1,600,b\n#run 12 done\n");
  EXPECT_EQ(JournalBlock(3, ""), "#run 3 done\n");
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
      {"a run without lines", kStart + JournalBlock(5, ""), {{5, ""}}, kStart.size() + 12},
      {"no runs yet", kStart, {}, kStart.size()},
      {"a block without its done line", two + "7,1,600,d\n", {{2, run2}, {0, run0}}, two.size()},
      {"a torn last line", two + "7,1,6", {{2, run2}, {0, run0}}, two.size()},
      {"a torn done line", two + "7,1,600,d\n#run 7 do", {{2, run2}, {0, run0}}, two.size()},
      {"zeros after a crash",
       two + std::string(40, '\0') + "\n" + JournalBlock(9, ""),
       {{2, run2}, {0, run0}},
       two.size()},
      {"a done line of another run", kStart + "4,1,600,a\n#run 5 done\n", {}, kStart.size()},
      {"lines of two runs in one block",
       kStart + "4,1,600,a\n5,1,600,b\n#run 5 done\n",
       {},
       kStart.size()},
      {"a run done twice", two + JournalBlock(2, run2), {{2, run2}, {0, run0}}, two.size()},
  };
  for (const Case& c : cases) {
    JournalRead r = ReadJournal(c.text, kSha, kHeader);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_FALSE(r.fresh) << c.what;
    Runs runs;
    for (const auto& [run, span] : r.runs) runs[run] = c.text.substr(span.offset, span.size);
    EXPECT_EQ(runs, c.runs) << c.what;
    EXPECT_EQ(r.keep, c.keep) << c.what;
  }
}

TEST(SweepJournal, OneWithoutItsFirstTwoLinesStartsAnew) {
  for (const std::string& text : {std::string(), "#sweep " + kSha, "#sweep " + kSha + "\nrun,se"}) {
    JournalRead r = ReadJournal(text, kSha, kHeader);
    EXPECT_EQ(r.error, "") << text;
    EXPECT_TRUE(r.fresh) << text;
  }
}

TEST(SweepJournal, RefusesOneOfAnotherSweep) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {JournalStart(std::string(64, 'b'), kHeader), "the journal of another sweep file"},
      {"run,seed,tick,x\n0,1,600,a\n", "not the journal of a sweep"},
      {JournalStart(kSha, "run,seed,vary_lambda,tick,x"), "its CSV header differs"},
  };
  for (const Case& c : cases) {
    JournalRead r = ReadJournal(c.text, kSha, kHeader);
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.text << "\n  gives: " << r.error;
  }
}

}  // namespace
}  // namespace tivra::cli
