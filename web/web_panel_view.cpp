#include "web/web_panel_view.h"

#include <string>

namespace tivra::web {

namespace {

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string WebPanelView::GetText(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? std::string() : it->second.text;
}

bool WebPanelView::IsChecked(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.checked;
}

bool WebPanelView::IsEnabled(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() || it->second.enabled;
}

void WebPanelView::ResetList(int id) {
  controls_[id].items.clear();
  controls_[id].selection = -1;
}

void WebPanelView::AddItem(int id, std::string_view text) {
  controls_[id].items.emplace_back(text);
}

void WebPanelView::SetSelection(int id, int index) {
  ControlState& c = controls_[id];
  c.selection = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
}

int WebPanelView::GetSelection(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? -1 : it->second.selection;
}

bool WebPanelView::IsDropped(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.dropped;
}

PictureMetrics WebPanelView::GetPictureMetrics(int) const { return kPicture; }

void WebPanelView::SetPicture(int, const GridPicture& picture) { picture_ = picture; }

std::string WebPanelView::Json() const {
  std::string out =
      closed_ ? "{\"closed\":true,\"controls\":{" : "{\"closed\":false,\"controls\":{";
  bool first = true;
  for (const auto& [id, c] : controls_) {
    if (!first) out += ',';
    first = false;
    out += '"' + std::to_string(id) + "\":{\"text\":";
    AppendJsonString(out, c.text);
    out += c.checked ? ",\"checked\":true" : ",\"checked\":false";
    out += c.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
    out += ",\"items\":[";
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (i) out += ',';
      AppendJsonString(out, c.items[i]);
    }
    out += "],\"selection\":" + std::to_string(c.selection) + '}';
  }
  out += "},\"picture\":{\"lines\":[";
  for (size_t i = 0; i < picture_.lines.size(); ++i) {
    const GridLine& l = picture_.lines[i];
    if (i) out += ',';
    out += '[' + std::to_string(l.x1) + ',' + std::to_string(l.y1) + ',' + std::to_string(l.x2) +
           ',' + std::to_string(l.y2) + ']';
  }
  out += "],\"texts\":[";
  for (size_t i = 0; i < picture_.texts.size(); ++i) {
    const GridText& t = picture_.texts[i];
    if (i) out += ',';
    out += '[' + std::to_string(t.x) + ',' + std::to_string(t.y) + ',';
    AppendJsonString(out, t.text);
    out += ']';
  }
  out += "]}}";
  return out;
}

}  // namespace tivra::web
