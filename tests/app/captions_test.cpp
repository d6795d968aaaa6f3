// The captions over the tiles: the lines of a digital CA (type,
// radius/states, lambda, entropy, score) and the key parameter that takes
// lambda's place for the analog types.

#include "app/captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/number_text.h"
#include "tests/support/ca_peer.h"
#include "tests/ui/panels_fake_view.h"

namespace tivra::testing {
namespace {

class CaptionsTest : public ::testing::Test {
 protected:
  PanelWorld world;
};

TEST_F(CaptionsTest, CaptionsNameTypeSizeLambdaOrKeyParameterEntropyAndScore) {
  CA& digital = *world.At(0);
  digital.Settype(kStandard);
  digital.Changeradiusandstates(2, 4);
  digital.Setlambda(0.5f);
  CAPeer::Entropy(digital) = 0.4375;
  CAPeer::Score(digital) = -2;
  EXPECT_EQ(CaptionLines(digital),
            (std::vector<std::string>{kTypeLabels[0], "radius/states 2/4", "lambda 0.500",
                                      "entropy 0.438", "score -2.000"}));

  CA& heat = *world.At(1);
  heat.Settype(kDrivenHeat);
  const std::vector<std::string> heat_lines = CaptionLines(heat);
  ASSERT_EQ(heat_lines.size(), 4u);
  EXPECT_EQ(heat_lines[0], kTypeLabels[kDrivenHeat - kStandard]);
  EXPECT_EQ(heat_lines[1], "heat_inc " + FixedText(heat.Get_heat_inc(), 3));

  CA& wave = *world.At(2);
  wave.Settype(kWaveEquation);
  EXPECT_EQ(CaptionLines(wave)[1], "time_step " + FixedText(wave.Get_time_step(), 3));
}

}  // namespace
}  // namespace tivra::testing
