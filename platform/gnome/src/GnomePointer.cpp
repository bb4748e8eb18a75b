// Highlight frames and picking: the extension draws the frame's strips on
// the shell's own stage, above every window, and takes the pointer and the
// keyboard for a pick. Both end when this program leaves the bus, so a
// killed tool leaves neither behind.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "GnomeInternal.h"
#include "quendel/FrameStrips.h"

namespace quendel::gnome {

using namespace detail;
using namespace wm;
using Impl = GnomeWindowManager::Impl;

std::uintptr_t Impl::ShowFrame(TRect rect, std::int32_t thickness) {
  const std::vector<FrameStrip> strips = FrameStrips(rect, thickness);
  if (strips.empty() || !bus) return 0;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus.get(), &raw, kShellName, kBridgePath, kBridgeInterface, "ShowFrame") < 0) {
    return 0;
  }
  const dbus::MessagePtr call(raw);
  bool fits = sd_bus_message_open_container(raw, 'a', "(iiii)") >= 0;
  for (const FrameStrip& s : strips) {
    // The shell's stage is far smaller than 32 bits; a strip beyond it is
    // cut to what the protocol carries.
    const auto clip = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    fits = fits && sd_bus_message_append(raw, "(iiii)", clip(s.x), clip(s.y), clip(s.width), clip(s.height)) >= 0;
  }
  fits = fits && sd_bus_message_close_container(raw) >= 0 && sd_bus_message_append(raw, "u", kFrameRgb) >= 0;
  if (!fits) return 0;
  dbus::Error error;
  sd_bus_message* answer = nullptr;
  if (sd_bus_call(bus.get(), raw, 0, error.get(), &answer) < 0) return 0;
  const dbus::MessagePtr reply(answer);
  std::uint32_t frame = 0;
  if (sd_bus_message_read(answer, "u", &frame) < 0) return 0;
  return frame;
}

void Impl::HideFrame(std::uintptr_t frame) {
  if (frame == 0 || frame > UINT32_MAX) return;
  Call("HideFrame", nullptr, "u", static_cast<std::uint32_t>(frame));
}

// Waits as long as the user takes: the call has no time-out. A signal that
// interrupts the wait cancels the pick (the shell ends it when this
// program leaves the bus).
std::int32_t Impl::TrackClick(TPoint* point) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus.get(), &raw, kShellName, kBridgePath, kBridgeInterface, "TrackClick") < 0) {
    return -1;
  }
  const dbus::MessagePtr call(raw);
  dbus::Error error;
  sd_bus_message* answer = nullptr;
  const int r = sd_bus_call(bus.get(), raw, UINT64_MAX, error.get(), &answer);
  if (r == -EINTR) return 0;
  if (r < 0) return -1;
  const dbus::MessagePtr reply(answer);
  std::int32_t result = -1, x = 0, y = 0;
  std::uint32_t under = 0;
  if (sd_bus_message_read(answer, "iiiu", &result, &x, &y, &under) < 0) return -1;
  if (result == 1 && point != nullptr) *point = TPoint{x, y};
  if (result == 1) picked = Picked{TPoint{x, y}, under};
  return result;
}

std::optional<WindowHandle> Impl::PickedAt(TPoint point) {
  const auto was = std::exchange(picked, std::nullopt);
  if (!was || !(was->point == point)) return std::nullopt;
  if (was->window != 0 && Find(was->window) == nullptr) return std::nullopt;
  return was->window;
}

}  // namespace quendel::gnome
