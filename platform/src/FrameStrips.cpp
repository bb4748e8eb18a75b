#include "quendel/FrameStrips.h"

#include <algorithm>

namespace quendel::wm {

std::vector<FrameStrip> FrameStrips(TRect rect, std::int32_t thickness) {
  const std::int64_t width = std::int64_t{rect.Right} - rect.Left;
  const std::int64_t height = std::int64_t{rect.Bottom} - rect.Top;
  if (width <= 0 || height <= 0 || thickness <= 0) return {};
  const std::int64_t t = std::min<std::int64_t>({thickness, width, height});
  const FrameStrip all[] = {
      {rect.Left, rect.Top, width, t},                   // top
      {rect.Left, rect.Bottom - t, width, t},            // bottom
      {rect.Left, rect.Top + t, t, height - 2 * t},      // left
      {rect.Right - t, rect.Top + t, t, height - 2 * t}  // right
  };
  std::vector<FrameStrip> strips;
  for (const FrameStrip& s : all) {
    if (s.width > 0 && s.height > 0) strips.push_back(s);
  }
  return strips;
}

}  // namespace quendel::wm
