#include "engine/host.h"

namespace tivra {

int update_flag = 0;

}  // namespace tivra
