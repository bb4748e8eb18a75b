// What AT-SPI's numbers and names mean in the interface's terms: roles,
// states, action names and extents. No bus here: the reading is in
// AtspiAccessibility.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quendel/a11y.h"

namespace quendel::atspi {

// AT-SPI's name of a role number (as libatspi's atspi_role_get_name gives
// it: "push button"), "unknown" for a number past the table.
std::string_view RoleName(std::uint32_t role);
// The interface's role for one of those names ("push button" -> "button").
std::string_view NormalRole(std::string_view atspiRole);
// The State bits of AT-SPI's state set (GetState's two 32-bit words).
std::uint32_t StatesFrom(std::uint32_t low, std::uint32_t high);
// An action's name in the one set: GTK's "click", the browsers' "press"
// and Qt's "Press" are all "press"; Qt's "SetFocus" is "focus"; any other
// name in lower case.
std::string NormalAction(std::string_view name);
// Whether extents mean a place on the screen: hidden items report
// x = -2147483648 or -1, and empty sizes.
bool ExtentsKnown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// How far a top-level element's extents lie from a window's rectangle
// (GetWindowRect): the differences of their left and top sides and of
// their widths and heights, summed; extents at 0,0 (window-relative:
// GTK 4, Wayland) by their size alone. Where the window manager said what
// lies around and inside the window (frame, shadow: GetFrameExtents), the
// least of three readings: the rectangle itself (Qt's top-level is its
// client area), grown by the window manager's frame (GTK 3 counts the
// frame it is given into its own), and shrunk by a client-side
// decoration's margin (GTK's shadows lie outside its frame).
std::int64_t GeometryDistance(const TRect& element, const TRect& window, const TFrameExtents* frame,
                              const TFrameExtents* shadow);

// Where on the screen the corner of a window-relative toolkit's extents
// (GTK 4, everything on Wayland) lies: the top-level element says it is at
// 0,0 with `size`, its window is `window`.
// - shadow: what the window manager says lies around the window inside the
//   surface (_GTK_FRAME_EXTENTS); nullptr where it says nothing.
// - contentOf: where the element's children lie together, in its own
//   extents, when that is the window's size (a client-side shadow around
//   them: GTK 3 on Wayland); false where they do not. Asked only for an
//   element larger than its window whose shadow nobody said (it reads the
//   children).
// An element smaller than its window lies in the middle of it (GTK 4 on
// X11 without a compositor: its margin). One larger, whose children do not
// tell where the window lies in it, holds a shadow taken as even on every
// side where the excess is a shadow's (up to kLargestShadow a side); a
// larger excess is a surface its client keeps larger than the window (a
// browser with a least width, tiled narrower by sway), which the
// compositor shows from its corner.
inline constexpr std::int32_t kLargestShadow = 64;
TPoint RelativeOrigin(const TRect& size, const TRect& window, const TFrameExtents* shadow,
                      const std::function<bool(TRect*)>& contentOf);

}  // namespace quendel::atspi
