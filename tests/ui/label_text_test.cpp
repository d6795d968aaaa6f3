// The value texts of the panels: every row of the formatting table and the
// values beyond the 32-bit integer range.

#include "ui/label_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tivra {
namespace {

struct LabelCase {
  double d;
  const char* text;
};

class LabelTextTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTextTest, FormatsLikeThePanels) {
  EXPECT_EQ(LabelText("X", GetParam().d), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LabelTextTest,
    ::testing::Values(
        LabelCase{64, "X = 64.0"}, LabelCase{0.25, "X = 0.250"}, LabelCase{0.05, "X = 0.050"},
        LabelCase{0.007, "X = 0.007"}, LabelCase{0.1234, "X = 0.123"},
        LabelCase{0.1235, "X = 0.124"}, LabelCase{0.9996, "X = 1.0"}, LabelCase{-2.5, "X = -2.500"},
        LabelCase{-3, "X = -3.0"}, LabelCase{-0.0001, "X = -0.0"},
        LabelCase{-0.0004999, "X = -0.0"}, LabelCase{static_cast<double>(0.3f), "X = 0.300"},
        LabelCase{0.0, "X = 0.0"}, LabelCase{-0.0, "X = 0.0"}, LabelCase{0.0005, "X = 0.001"},
        LabelCase{12.34, "X = 12.340"}, LabelCase{99.9999, "X = 100.0"},
        LabelCase{2147483647.0, "X = 2147483647.0"},
        // Beyond the 32-bit integer part: the same form, printed in full.
        LabelCase{2147483647.9996, "X = 2147483648.0"}, LabelCase{5e9, "X = 5000000000.0"},
        LabelCase{-5000000000.25, "X = -5000000000.250"},
        LabelCase{1e20, "X = 100000000000000000000.0"},
        LabelCase{std::numeric_limits<double>::quiet_NaN(), "X = NaN"},
        LabelCase{std::numeric_limits<double>::infinity(), "X = Infinity"},
        LabelCase{-std::numeric_limits<double>::infinity(), "X = -Infinity"}));

TEST(LabelText, LongTitlesAndValuesAreNotCut) {
  EXPECT_EQ(LabelText("Intensity Range", 10000), "Intensity Range = 10000.0");
  EXPECT_EQ(LabelText("", 1.5), " = 1.500");
  // The largest double still gives its whole integer part.
  const std::string huge = LabelText("X", std::numeric_limits<double>::max());
  EXPECT_EQ(huge.substr(0, 8), "X = 1797");
  EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
  EXPECT_EQ(huge.size(), 4u + 309u + 2u);
}

}  // namespace
}  // namespace tivra
