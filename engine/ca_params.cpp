#include "engine/calist.h"
