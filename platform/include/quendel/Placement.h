// What a SetWindowPos asks of a window's rectangle, for the backends that
// carry out a move and a size as one request (Wayland on sway, GNOME Shell).
#pragma once

#include <cstdint>
#include <optional>

#include "quendel/wm.h"

namespace quendel::wm {

// The rectangle asked for, given the window's rectangle now: placed at x, y
// unless SWP_NOMOVE, sized cx by cy unless SWP_NOSIZE. None for a negative
// size.
inline std::optional<TRect> AskedRect(TRect now, std::int32_t x, std::int32_t y, std::int32_t cx,
                                      std::int32_t cy, std::uint32_t flags) {
  TRect want = now;
  if ((flags & SWP_NOMOVE) == 0) {
    want.Right = WrapAdd(x, WrapSub(want.Right, want.Left));
    want.Bottom = WrapAdd(y, WrapSub(want.Bottom, want.Top));
    want.Left = x;
    want.Top = y;
  }
  if ((flags & SWP_NOSIZE) == 0) {
    if (cx < 0 || cy < 0) return std::nullopt;
    want.Right = WrapAdd(want.Left, cx);
    want.Bottom = WrapAdd(want.Top, cy);
  }
  return want;
}

}  // namespace quendel::wm
