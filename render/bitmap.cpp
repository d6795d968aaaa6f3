#include "render/bitmap.h"
