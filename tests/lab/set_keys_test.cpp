// --set items as parsed: the step rule, which Python and sweeps share.

#include "lab/set_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace tivra::lab {
namespace {

// A time or space step below 0.0001 in magnitude runs on nearly nothing and
// gave rows of inf and NaN; the reader replaces such steps, --set refuses them.
TEST(SetKeys, RefusesStepsThatNearlyVanish) {
  struct Case {
    const char* text;
    const char* error;  // empty: taken
  } cases[] = {
      {"time_step=0",
       "--set time_step: '0' is below 0.0001 in magnitude (a step of nearly 0 gives no numbers)"},
      {"time_step=-0", "--set time_step: '-0' is below 0.0001 in magnitude"},
      {"time_step=0.00009999", "--set time_step: '0.00009999' is below 0.0001 in magnitude"},
      {"2:time_step=-5e-5", "--set time_step: '-5e-5' is below 0.0001 in magnitude"},
      {"space_step=0", "--set space_step: '0' is below 0.0001 in magnitude"},
      {"space_step=1e-38", "--set space_step: '1e-38' is below 0.0001 in magnitude"},
      {"time_step=0.0001", ""},
      {"space_step=-0.0001", ""},
      {"time_step=0.5", ""},
      {"lambda=0", ""},
      {"friction_multiplier=0", ""},
  };
  for (const Case& c : cases) {
    SetItem item;
    auto why = ParseSetItem(c.text, item);
    if (*c.error == '\0') {
      EXPECT_FALSE(why.has_value()) << c.text << ": " << why.value_or("");
    } else {
      EXPECT_EQ(why.value_or("(taken)").rfind(c.error, 0), 0u)
          << c.text << ": " << why.value_or("(taken)");
    }
  }
}

}  // namespace
}  // namespace tivra::lab
