// Writes: the shell's own requests through the bridge (mutter's minimize,
// maximize, make_above, move_resize_frame), each followed by a bounded wait
// until the list shows it done; the caller reads the result back.
#include "GnomeInternal.h"
#include "quendel/Placement.h"

namespace quendel::gnome {

using namespace detail;
using namespace wm;
using Impl = GnomeWindowManager::Impl;

bool Impl::SetState(WindowHandle id, const char* state, bool on) {
  dbus::MessagePtr reply;
  if (!Call("SetState", &reply, "usb", id, state, on ? 1 : 0)) return false;
  int done = 0;
  return sd_bus_message_read(reply.get(), "b", &done) >= 0 && done != 0;
}

BOOL Impl::Show(WindowHandle id, std::int32_t cmd) {
  const Window* w = Find(id);
  if (w == nullptr) return 0;
  const Window was = *w;
  const int timeout = opt.stateTimeoutMs;
  switch (cmd) {
    case SW_SHOWMINNOACTIVE:
      if (was.minimized) break;
      if (SetState(id, "minimized", true)) WaitFor(id, timeout, [](const Window& n) { return n.minimized; });
      break;
    case SW_SHOWMAXIMIZED:
      if (was.maximized && !was.minimized) break;
      if (was.minimized) SetState(id, "minimized", false);
      if (!was.maximized) SetState(id, "maximized", true);
      WaitFor(id, timeout, [](const Window& n) { return n.maximized && !n.minimized; });
      break;
    case SW_RESTORE:
      // Brings a minimized window back as it was (maximized included),
      // otherwise makes a maximized or full-screen one normal.
      if (was.minimized) {
        if (SetState(id, "minimized", false)) WaitFor(id, timeout, [](const Window& n) { return !n.minimized; });
      } else if (was.maximized || was.fullscreen) {
        if (was.fullscreen) SetState(id, "fullscreen", false);
        if (was.maximized) SetState(id, "maximized", false);
        WaitFor(id, timeout, [](const Window& n) { return !n.maximized && !n.fullscreen; });
      }
      break;
    case SW_SHOWNORMAL:
      if (!was.minimized && !was.maximized) break;
      if (was.minimized) SetState(id, "minimized", false);
      if (was.maximized) SetState(id, "maximized", false);
      WaitFor(id, timeout, [](const Window& n) { return !n.minimized && !n.maximized; });
      break;
    default:
      // SW_HIDE: the shell hides no program's window for another.
      // SW_SHOWNA: a window the shell lists is shown already.
      break;
  }
  return 1;  // it was visible: every window listed is
}

BOOL Impl::Place(WindowHandle id, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags) {
  if (Find(id) == nullptr) return 0;
  if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    const bool above = insertAfter == HWND_TOPMOST;
    if (Find(id)->above != above) {
      if (!SetState(id, "above", above)) return 0;
      if (!WaitFor(id, opt.stateTimeoutMs, [above](const Window& n) { return n.above == above; })) return 0;
    }
  }
  const bool move = (flags & SWP_NOMOVE) == 0;
  const bool size = (flags & SWP_NOSIZE) == 0;
  if (!move && !size) return 1;
  const Window* w = Find(id);
  if (w == nullptr) return 0;
  const std::optional<TRect> asked = AskedRect(w->rect, x, y, cx, cy, flags);
  if (!asked) return 0;
  const TRect want = *asked;
  if (want == w->rect) return 1;
  dbus::MessagePtr reply;
  if (!Call("MoveResize", &reply, "uiiii", id, want.Left, want.Top, WrapSub(want.Right, want.Left),
            WrapSub(want.Bottom, want.Top))) {
    return 0;
  }
  int done = 0;
  if (sd_bus_message_read(reply.get(), "b", &done) < 0 || done == 0) return 0;
  // Settled: the rectangle asked has held for 100 ms, or any other (a
  // client that keeps to its size steps, a maximized window) for 300 ms.
  TRect last = w->rect;
  auto since = Clock::now();
  WaitFor(id, opt.geometryTimeoutMs, [&](const Window& n) {
    const auto now = Clock::now();
    if (n.rect != last) {
      last = n.rect;
      since = now;
      return false;
    }
    return now - since >= std::chrono::milliseconds(n.rect == want ? 100 : 300);
  });
  return 1;
}

}  // namespace quendel::gnome
