#pragma once
// The caption of a tile, shared by the desktop's overlay and the page's: the
// CA's type, radius/states and lambda (digital) or its key parameter
// (analog), its entropy and its score.

#include <string>
#include <vector>

namespace tivra {

class CA;

// One item a line.
std::vector<std::string> CaptionLines(const CA& ca);

}  // namespace tivra
