// The page's view of the laboratory: one class, `Lab`, whose methods the
// JavaScript modules call. The frame is handed over as a view of the
// module's memory, without a copy; the page copies it onto the canvas at
// once, before the memory can move.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "ui/about_text.h"
#include "web/address.h"
#include "web/control_table.h"
#include "web/lab.h"

namespace {

emscripten::val Frame(tivra::web::Lab& lab) {
  return emscripten::val(emscripten::typed_memory_view(lab.FrameBytes(), lab.FrameData()));
}

// As text: a seed may need all 63 bits, beyond a JavaScript number's 53.
std::string SeedText(const tivra::web::Lab& lab) { return std::to_string(lab.Seed()); }

std::string AddressOptionsJson(const std::vector<std::string>& pairs) {
  return tivra::web::AddressJson(tivra::web::ParseAddress(pairs));
}

std::string Prepare(tivra::web::Lab& lab, const std::vector<std::string>& pairs) {
  return lab.Prepare(tivra::web::ParseAddress(pairs));
}

std::string AboutJson() {
  std::string out = "{";
  for (auto [key, text] : {std::pair{"caption", tivra::kAboutCaption},
                           {"title", tivra::kAboutTitleLine},
                           {"version", tivra::kVersionLine},
                           {"about", tivra::kAboutLine},
                           {"credit", tivra::kCreditLine}}) {
    if (out.size() > 1) out += ',';
    // The texts hold no character that JSON escapes.
    out += std::string("\"") + key + "\":\"" + text + "\"";
  }
  return out + "}";
}

// RGBA, row by row.
emscripten::val AboutRgba(int side, int cell) {
  const std::vector<uint32_t> pixels = tivra::AboutPicture(side, cell);
  emscripten::val rgba = emscripten::val::global("Uint8Array").new_(pixels.size() * 4);
  std::vector<uint8_t> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4] = static_cast<uint8_t>(pixels[i] >> 16);
    bytes[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    bytes[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
    bytes[i * 4 + 3] = 255;
  }
  rgba.call<void>("set",
                  emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
  return rgba;
}

std::string RngName(const tivra::web::Lab& lab) { return tivra::RandomKindName(lab.Rng()); }

}  // namespace

EMSCRIPTEN_BINDINGS(tivra) {
  using tivra::web::Lab;
  emscripten::class_<Lab>("Lab")
      .constructor<const std::string&, const std::string&, int, int>()
      .function("ok", &Lab::Ok)
      .function("seed", &SeedText)
      .function("rng", &RngName)
      .function("width", &Lab::Width)
      .function("height", &Lab::Height)
      .function("ticks", &Lab::Ticks)
      .function("tick", &Lab::Tick)
      .function("step", &Lab::Step)
      .function("tickTo", &Lab::TickTo)
      .function("setPaused", &Lab::SetPaused)
      .function("paused", &Lab::Paused)
      .function("clear", &Lab::Clear)
      .function("randomize", &Lab::Randomize)
      .function("setCursorMode", &Lab::SetCursorMode)
      .function("setRule", &Lab::SetRule)
      .function("oneCell", &Lab::OneCell)
      .function("press", &Lab::Press)
      .function("pressFocus", &Lab::PressFocus)
      .function("moveFocus", &Lab::MoveFocus)
      .function("prepare", &Prepare)
      .function("open", &Lab::Open)
      .function("save", &Lab::Save)
      .function("takeMessages", &Lab::TakeMessages)
      .function("stateJson", &Lab::StateJson)
      .function("updateFrame", &Lab::UpdateFrame)
      .function("frame", &Frame)
      .function("viewMode", &Lab::ViewMode)
      .function("captions", &Lab::CaptionsJson)
      .function("shownCAs", &Lab::ShownCAs)
      .function("panelJson", &Lab::PanelJson)
      .function("panelCommand", &Lab::PanelCommand)
      .function("panelSetText", &Lab::PanelSetText)
      .function("panelSetChecked", &Lab::PanelSetChecked)
      .function("panelChoose", &Lab::PanelChoose)
      .function("panelOpen", &Lab::PanelOpen)
      .function("analysis", &Lab::AnalysisJson)
      .function("analysisClick", &Lab::AnalysisClick);
  emscripten::register_vector<std::string>("StringList");
  emscripten::function("addressOptions", &AddressOptionsJson);
  emscripten::function("about", &AboutJson);
  emscripten::function("aboutPicture", &AboutRgba);
  emscripten::function("parameterRows", &tivra::web::ParameterRowsJson);
}
