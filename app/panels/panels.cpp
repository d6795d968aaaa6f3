#include "app/panel_registry.h"

namespace tivra {

const std::vector<PanelEntry>& PanelEntries() {
  static const std::vector<PanelEntry> entries;
  return entries;
}

}  // namespace tivra
