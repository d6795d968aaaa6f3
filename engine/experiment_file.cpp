#include "engine/calist.h"

namespace tivra {

void CAlist::Saveindividual(const std::string&, CA*) {}
void CAlist::Loadindividual(const std::string&, CA*) {}
void CAlist::Saveall(const std::string&) {}
void CAlist::Loadall(const std::string&) {}

}  // namespace tivra
