// The command line of tivra and the choice of loader by file extension.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tivra {
namespace {

using Action = CommandLine::Action;

struct LineCase {
  std::vector<std::string> args;
  Action action;
  long long seed;  // -1: none
  std::string file;
  RandomKind rng = RandomKind::kClassic;
  std::string error = "";  // for Action::Error: a part of the message
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Parses) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.action, c.action) << line.error;
  if (c.action == Action::Error) {
    EXPECT_FALSE(line.error.empty());
    EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    return;
  }
  EXPECT_EQ(line.rng, c.rng);
  if (c.seed < 0) {
    EXPECT_FALSE(line.seed.has_value());
  } else {
    ASSERT_TRUE(line.seed.has_value());
    EXPECT_EQ(*line.seed, static_cast<uint64_t>(c.seed));
  }
  EXPECT_EQ(line.file, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(LineCase{{}, Action::Run, -1, ""}, LineCase{{"--help"}, Action::Help, -1, ""},
                      LineCase{{"-h"}, Action::Help, -1, ""},
                      LineCase{{"--version"}, Action::Version, -1, ""},
                      LineCase{{"--seed", "42"}, Action::Run, 42, ""},
                      LineCase{{"--seed=65535"}, Action::Run, 65535, ""},
                      LineCase{{"--seed", "7", "run.CAS"}, Action::Run, 7, "run.CAS"},
                      LineCase{{"one.ca"}, Action::Run, -1, "one.ca"},
                      LineCase{{"--", "-odd name.CA"}, Action::Run, -1, "-odd name.CA"},
                      LineCase{{"--seed"}, Action::Error, -1, ""},
                      LineCase{{"--seed", "65536"}, Action::Error, -1, ""},
                      LineCase{{"--seed", "-1"}, Action::Error, -1, ""},
                      LineCase{{"--seed", "12x"}, Action::Error, -1, ""},
                      LineCase{{"--seed="}, Action::Error, -1, ""},
                      LineCase{{"--seed", "0"}, Action::Error, -1, ""},
                      LineCase{{"--seed", "5", "--seed=6"}, Action::Error, -1, ""},
                      // The source, and seeds read against it wherever --rng stands.
                      LineCase{{"--rng", "philox"}, Action::Run, -1, "", RandomKind::kPhilox},
                      LineCase{{"--rng=classic", "--seed", "9"}, Action::Run, 9, ""},
                      LineCase{{"--seed", "4294967296", "--rng=philox"},
                               Action::Run,
                               4294967296LL,
                               "",
                               RandomKind::kPhilox},
                      LineCase{{"--rng", "philox", "--seed", "9223372036854775807"},
                               Action::Run,
                               9223372036854775807LL,
                               "",
                               RandomKind::kPhilox},
                      LineCase{{"--seed", "65536"},
                               Action::Error,
                               -1,
                               "",
                               RandomKind::kClassic,
                               "--seed takes a whole number from 1 to 65535 with the classic"},
                      LineCase{{"--rng", "philox", "--seed", "9223372036854775808"},
                               Action::Error,
                               -1,
                               "",
                               RandomKind::kPhilox,
                               "--seed takes a whole number from 1 to 9223372036854775807"},
                      LineCase{{"--rng", "philox", "--seed", "0"},
                               Action::Error,
                               -1,
                               "",
                               RandomKind::kPhilox,
                               "not '0'"},
                      LineCase{{"--rng", "mt19937"},
                               Action::Error,
                               -1,
                               "",
                               RandomKind::kClassic,
                               "--rng takes classic or philox, not 'mt19937'"},
                      LineCase{{"--rng"}, Action::Error, -1, "", RandomKind::kClassic, "--rng"},
                      LineCase{{"--rng", "philox", "--rng=classic"},
                               Action::Error,
                               -1,
                               "",
                               RandomKind::kClassic,
                               "--rng given more than once"},
                      LineCase{{"--speed"}, Action::Error, -1, ""},
                      LineCase{{"a.CA", "b.CA"}, Action::Error, -1, ""},
                      LineCase{{"notes.txt"}, Action::Error, -1, ""}));

// The ending of the file name alone decides: "dir.ca/x.cas" is an Experiment despite its folder,
// and "CA" without a dot is Unknown.
TEST(KindOfFile, ByExtensionInEitherCase) {
  EXPECT_EQ(KindOfFile("x.CAS"), FileKind::Experiment);
  EXPECT_EQ(KindOfFile("dir.ca/x.cas"), FileKind::Experiment);
  EXPECT_EQ(KindOfFile("x.CAs"), FileKind::Experiment);
  EXPECT_EQ(KindOfFile("x.CA"), FileKind::Individual);
  EXPECT_EQ(KindOfFile("x.Ca"), FileKind::Individual);
  EXPECT_EQ(KindOfFile("x.CAX"), FileKind::Unknown);
  EXPECT_EQ(KindOfFile("CA"), FileKind::Unknown);
  EXPECT_EQ(KindOfFile(""), FileKind::Unknown);
}

}  // namespace
}  // namespace tivra
