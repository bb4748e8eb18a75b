// The four strips a highlight frame is drawn with: along the edges of the
// window's rectangle, inside it, `thickness` wide (less where the rectangle
// is smaller). Backends draw each strip as a window of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "quendel/wm.h"

namespace quendel::wm {

// The colour of a highlight frame, 0xRRGGBB.
inline constexpr std::uint32_t kFrameRgb = 0xE02020;

struct FrameStrip {
  std::int64_t x, y, width, height;  // screen coordinates; never empty
};

// Top, bottom, left and right, leaving out any that would be empty (the
// sides of a rectangle no taller than two strips). None for an empty
// rectangle or a thickness below 1.
std::vector<FrameStrip> FrameStrips(TRect rect, std::int32_t thickness);

}  // namespace quendel::wm
