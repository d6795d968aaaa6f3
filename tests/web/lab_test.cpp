// The browser page's laboratory, built natively: the frame the page copies
// onto its canvas, the messages and panel states it reads as JSON, and the
// files it hands out and takes in.

#include "web/lab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "web/web_panel_view.h"

namespace tivra::web {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DataFile(const std::string& name) {
  const char* dir = std::getenv("TIVRA_TEST_DATA");
  return ReadFile(std::string(dir ? dir : "tests/data") + "/" + name);
}

std::vector<uint8_t> Frame(const Lab& lab) {
  return std::vector<uint8_t>(lab.FrameData(), lab.FrameData() + lab.FrameBytes());
}

// The page copies only what changed since its last frame; after any run of
// ticks that copy must equal a copy of the whole window, in every view mode
// (each draws and copies its rows to the window differently).
TEST(LabTest, FrameCopiedByDamageEqualsTheWholeWindow) {
  struct Case {
    int view_button;  // World panel "Display Style" button, 0 for the default
    int ticks;
    int every;  // frames taken every this many ticks
  };
  const Case cases[] = {{0, 50, 1},   {0, 200, 7},  {648, 120, 1},
                        {650, 90, 4}, {651, 60, 1}, {651, 75, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE("view " + std::to_string(c.view_button) + ", " + std::to_string(c.ticks) +
                 " ticks, a frame every " + std::to_string(c.every));
    Lab incremental(99, 333, 251);
    Lab whole(99, 333, 251);
    for (Lab* lab : {&incremental, &whole}) {
      if (c.view_button) lab->PanelCommand(kWorldPanel, c.view_button, 0);
    }
    incremental.UpdateFrame();
    for (int t = 0; t < c.ticks; t += c.every) {
      incremental.Tick(c.every);
      incremental.UpdateFrame();
    }
    whole.Tick(((c.ticks + c.every - 1) / c.every) * c.every);
    whole.UpdateFrame();
    ASSERT_EQ(incremental.StateJson(), whole.StateJson());
    EXPECT_TRUE(Frame(incremental) == Frame(whole));
    // Pixel by pixel the window's picture as it shows (its scrolling tiles
    // are rings of rows, not rows in place).
    const std::vector<uint8_t> frame = Frame(incremental);
    const Raster& window = incremental.WindowPixels();
    int wrong = 0;
    for (int y = 0; y < 251; ++y) {
      for (int x = 0; x < 333; ++x) {
        const uint32_t color = window.ColorAt(x, y);  // red + 256 green + 65536 blue
        const uint8_t* p = frame.data() + (static_cast<size_t>(y) * 333 + x) * 4;
        if (p[0] != (color & 0xFF) || p[1] != ((color >> 8) & 0xFF) ||
            p[2] != ((color >> 16) & 0xFF)) {
          ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(LabTest, FrameIsOpaqueRgbaOfTheClientArea) {
  Lab lab(5, 17, 9);
  lab.Tick(3);
  lab.UpdateFrame();
  const std::vector<uint8_t> frame = Frame(lab);
  ASSERT_EQ(frame.size(), 17u * 9u * 4u);
  for (size_t i = 3; i < frame.size(); i += 4) ASSERT_EQ(frame[i], 255) << i;
  EXPECT_FALSE(lab.UpdateFrame()) << "nothing changed since the last frame";
}

TEST(LabTest, BrokenFileGivesTheWindowsMessageAsJson) {
  Lab lab(7, 640, 480);
  const std::string before = lab.StateJson();
  lab.Open(DataFile("reader/ca/bad_type.CA"), false);
  EXPECT_EQ(lab.TakeMessages(),
            "[{\"caption\":\"File Problems!\",\"text\":\"The value 25 of the CA type is outside "
            "10 to 19.\\nLine 3.\"}]");
  EXPECT_EQ(lab.TakeMessages(), "[]");
  EXPECT_EQ(lab.StateJson(), before);
}

TEST(LabTest, SavedExperimentOpensToTheSameExperiment) {
  Lab first(31, 640, 480);
  first.Tick(40);
  const std::string experiment = first.Save(true);
  const std::string ca = first.Save(false);
  ASSERT_FALSE(experiment.empty());
  ASSERT_FALSE(ca.empty());
  Lab second(32, 640, 480);
  second.Open(experiment, true);
  EXPECT_EQ(second.TakeMessages(), "[]");
  EXPECT_EQ(second.Save(true), experiment);
  second.Open(ca, false);
  EXPECT_EQ(second.Save(false), ca);
}

TEST(LabTest, ArrowKeysMoveTheFocusAndEnterZooms) {
  Lab lab(3, 640, 480);
  lab.MoveFocus(1, 0);
  lab.MoveFocus(0, 1);
  lab.MoveFocus(-1, -1);
  lab.MoveFocus(-1, 0);  // off the grid: stays
  lab.MoveFocus(1, 1);
  lab.PressFocus(0);
  const std::string zoomed = lab.StateJson();
  EXPECT_NE(zoomed.find("\"zoomflag\": 1"), std::string::npos);
  // The zoomed CA, the fifth (middle) one, spans the client area inside its frame.
  const size_t fifth = [&] {
    size_t at = zoomed.find("\"cas\"");
    for (int i = 0; i < 5; ++i) at = zoomed.find("\"type_ca\"", at + 1);
    return at;
  }();
  EXPECT_EQ(zoomed.find("\"minx\": 1,", fifth), zoomed.find("\"minx\"", fifth));
  EXPECT_EQ(zoomed.find("\"maxx\": 638,", fifth), zoomed.find("\"maxx\"", fifth));
  lab.PressFocus(2);
  EXPECT_NE(lab.StateJson().find("\"zoomflag\": 0"), std::string::npos);
}

TEST(WebPanelViewTest, JsonEscapesTextsAndKeepsEveryControl) {
  WebPanelView view;
  view.SetText(7, "a \"quoted\" \\ path\nnext\x01");
  view.SetChecked(8, true);
  view.SetEnabled(9, false);
  view.ResetList(10);
  view.AddItem(10, "One");
  view.AddItem(10, "Two \"2\"");
  view.SetSelection(10, 1);
  view.SetSelection(11, 4);  // beyond an empty list: no selection
  view.SetPicture(655, GridPicture{{{0, 1, 2, 3}}, {{4, 5, "x=\"1\""}}});
  EXPECT_EQ(view.Json(),
            "{\"closed\":false,\"controls\":{"
            "\"7\":{\"text\":\"a \\\"quoted\\\" \\\\ path\\u000anext\\u0001\",\"checked\":false,"
            "\"enabled\":true,\"items\":[],\"selection\":-1},"
            "\"8\":{\"text\":\"\",\"checked\":true,\"enabled\":true,\"items\":[],\"selection\":-1},"
            "\"9\":{\"text\":\"\",\"checked\":false,\"enabled\":false,\"items\":[],"
            "\"selection\":-1},"
            "\"10\":{\"text\":\"\",\"checked\":false,\"enabled\":true,"
            "\"items\":[\"One\",\"Two \\\"2\\\"\"],\"selection\":1},"
            "\"11\":{\"text\":\"\",\"checked\":false,\"enabled\":true,\"items\":[],"
            "\"selection\":-1}},"
            "\"picture\":{\"lines\":[[0,1,2,3]],\"texts\":[[4,5,\"x=\\\"1\\\"\"]]}}");
  EXPECT_EQ(view.GetSelection(11), -1);
  EXPECT_TRUE(view.IsEnabled(12)) << "an unknown control reads as enabled";
}

}  // namespace
}  // namespace tivra::web
