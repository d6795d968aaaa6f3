// The captions over the tiles: the lines of a digital CA (type,
// radius/states, lambda, entropy, score) and the key parameter that takes
// lambda's place for the analog types.

#include "app/captions.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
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
  EXPECT_EQ(heat_lines[1], "Heat Increment " + FixedText(heat.Get_heat_inc(), 3));

  CA& wave = *world.At(2);
  wave.Settype(kWaveEquation);
  EXPECT_EQ(CaptionLines(wave)[1], "Time Step " + FixedText(wave.Get_time_step(), 3));
}

// With 36 tiles in a small window every painted line fits its tile: whole
// where there is room, in brief or cut with an ellipsis where not.
TEST_F(CaptionsTest, CaptionsFitThirtySixTiles) {
  world.population->Changecount(kMaxCAs);
  world.population->Locate(640, 480);
  QFont font;
  font.setPixelSize(10);
  const QFontMetrics metrics(font);
  for (int i = 0; i < world.population->Count(); ++i) {
    const CA& ca = *world.population->GetCA(i);
    const int room = ca.Getmaxx() - ca.Getminx() + 1 - 10;
    const std::vector<QString> lines = FittedCaptionLines(ca, metrics, room);
    ASSERT_EQ(lines.size(), CaptionLines(ca).size());
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), room) << i;
  }
  // Where there is room the lines are whole.
  const CA& ca = *world.population->GetCA(0);
  const std::vector<std::string> whole = CaptionLines(ca);
  const std::vector<QString> wide = FittedCaptionLines(ca, metrics, 1000);
  for (size_t k = 0; k < whole.size(); ++k) EXPECT_EQ(wide[k].toStdString(), whole[k]);
  // In between, the brief form.
  const std::vector<std::string> brief = BriefCaptionLines(ca);
  const int room = metrics.horizontalAdvance(QString::fromStdString(brief[1]));
  EXPECT_EQ(FittedCaptionLines(ca, metrics, room)[1].toStdString(), brief[1]);
}

}  // namespace
}  // namespace tivra::testing
