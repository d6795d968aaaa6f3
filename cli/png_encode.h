#pragma once
// The window picture as PNG bytes, for the atomic writer.

#include <string>

#include "render/bitmap.h"

namespace tivra::cli {

// The top-left width x height pixels of `raster` (clipped to it) as an 8-bit
// RGB PNG; empty when there is nothing to encode or the encoder fails.
std::string EncodePng(const Raster& raster, int width, int height);

}  // namespace tivra::cli
