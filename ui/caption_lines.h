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
// The same items in brief ("r/s 2/4", "ent 0.438"), for narrow tiles.
std::vector<std::string> BriefCaptionLines(const CA& ca);

}  // namespace tivra
