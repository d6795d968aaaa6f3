#pragma once
// The named colours of the picture, packed red + 256*green + 65536*blue as
// every drawing interface takes them.

#include <cstdint>

namespace tivra {

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kGrey = 0x808080;  // the tile dividers
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kBlue = 0xFF0000;

}  // namespace tivra
