// The command lines of --sweep and --merge: what they take, what they refuse.

#include "cli/sweep_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tivra::cli {
namespace {

using Args = std::vector<std::string>;

TEST(SweepOptions, GoToTheSweepParserByAnyOfItsOptions) {
  EXPECT_TRUE(IsSweepCommand({"--sweep", "s.json"}));
  EXPECT_TRUE(IsSweepCommand({"--seed", "3", "--out=x.csv"}));
  EXPECT_TRUE(IsSweepCommand({"--merge", "s.json", "o.csv", "p.csv"}));
  EXPECT_TRUE(IsSweepCommand({"--resume"}));
  EXPECT_FALSE(IsSweepCommand({"--seed", "3", "--jobs", "4", "--stats", "s.csv"}));
  EXPECT_FALSE(IsSweepCommand({"--state", "--sweep.json"}));
}

TEST(SweepOptions, ReadsASweep) {
  SweepParseResult r = ParseSweepOptions(
      {"--sweep", "s.json", "--out=o.csv", "--jobs", "3", "--shard", "2/5", "--resume"});
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.options.merge);
  EXPECT_EQ(r.options.sweep, "s.json");
  EXPECT_EQ(r.options.out, "o.csv");
  EXPECT_EQ(r.options.jobs, 3);
  EXPECT_TRUE(r.options.sharded);
  EXPECT_EQ(r.options.shard, 2);
  EXPECT_EQ(r.options.shards, 5);
  EXPECT_TRUE(r.options.resume);

  r = ParseSweepOptions({"--out", "o.csv", "--sweep", "s.json"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.jobs, 0);
  EXPECT_FALSE(r.options.sharded);
  EXPECT_EQ(r.options.shards, 1);
  EXPECT_FALSE(r.options.resume);
}

TEST(SweepOptions, ReadsAMerge) {
  SweepParseResult r = ParseSweepOptions({"--merge", "s.json", "o.csv", "a.csv", "b.csv"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.merge);
  EXPECT_EQ(r.options.sweep, "s.json");
  EXPECT_EQ(r.options.out, "o.csv");
  EXPECT_EQ(r.options.parts, (Args{"a.csv", "b.csv"}));
}

TEST(SweepOptions, RefusesWhatDoesNotApply) {
  struct Case {
    Args args;
    const char* error;
  } cases[] = {
      {{"--sweep", "s.json", "--out", "o.csv", "--seed", "3"},
       "no other option applies with --sweep, not --seed"},
      {{"--sweep", "s.json", "--out", "o.csv", "--stats", "x.csv"},
       "no other option applies with --sweep, not --stats"},
      {{"--sweep", "s.json", "--out", "o.csv", "extra"}, "unexpected argument 'extra'"},
      {{"--sweep", "s.json"}, "--sweep needs --out FILE.csv"},
      {{"--out", "o.csv"}, "--out, --shard, --resume and --isolate need --sweep FILE.json"},
      {{"--sweep", "s.json", "--out", "o.csv", "--isolate=1"}, "--isolate takes no value"},
      {{"--sweep", "s.json", "--out"}, "--out needs a value"},
      {{"--sweep", "", "--out", "o.csv"}, "--sweep needs a file name"},
      {{"--sweep", "a", "--sweep", "b", "--out", "o"}, "option --sweep given more than once"},
      {{"--sweep", "a", "--out", "o", "--resume", "--resume"},
       "option --resume given more than once"},
      {{"--sweep", "a", "--out", "o", "--resume=1"}, "--resume takes no value"},
      {{"--sweep", "a", "--out", "o", "--jobs", "0"},
       "--jobs takes a whole number from 1 to 4096, not '0'"},
      {{"--sweep", "a", "--out", "o", "--jobs", "-2"}, "--jobs takes a whole number"},
      {{"--sweep", "a", "--out", "o", "--jobs", "4x"}, "--jobs takes a whole number"},
      {{"--sweep", "a", "--out", "o", "--shard", "3/3"},
       "--shard takes I/N with 0 <= I < N, not '3/3'"},
      {{"--sweep", "a", "--out", "o", "--shard", "0/0"}, "--shard takes I/N"},
      {{"--sweep", "a", "--out", "o", "--shard", "1"}, "--shard takes I/N"},
      {{"--sweep", "a", "--out", "o", "--shard", "-1/3"}, "--shard takes I/N"},
      {{"--merge", "s.json", "o.csv"}, "--merge needs FILE.json OUT.csv and at least one PART.csv"},
      {{"--merge", "s.json", "o.csv", "p.csv", "--jobs", "2"},
       "no other option applies with --merge, not --jobs"},
      {{"--jobs", "2", "--merge", "s.json", "o.csv", "p.csv"}, "--merge comes first"},
      {{"--merge", "s.json", "", "p.csv"}, "--merge: an empty file name"},
  };
  for (const Case& c : cases) {
    SweepParseResult r = ParseSweepOptions(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << line << "\n  gives: " << r.error;
  }
}

}  // namespace
}  // namespace tivra::cli
