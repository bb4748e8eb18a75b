// Commands: ShowWindow, SetWindowPos, the text write and the bell. A window
// the window manager manages is changed through it (ICCCM and EWMH client
// messages to the root); any other window directly. Like user32's, the
// commands return once the change is done: they wait until the window
// manager has carried it out, or until a time-out. Every command drops the
// records it may have made stale.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "X11Internal.h"
#include "quendel/x11/X11Text.h"

namespace quendel::x11 {

using namespace detail;
using namespace wm;

namespace {

// _NET_WM_STATE actions, and the source of a request: 2 = a direct user
// action, which window managers carry out without second-guessing.
constexpr std::uint32_t kNetWmStateRemove = 0;
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceUser = 2;
// _NET_MOVERESIZE_WINDOW's first value: the gravity (1: NorthWestGravity)
// in bits 0-7, which of x, y, width, height are given in bits 8-11, the
// source in bits 12-13.
constexpr std::uint32_t kNorthWestGravity = 1;
constexpr std::uint32_t kMoveResizeX = 1u << 8, kMoveResizeY = 1u << 9;
constexpr std::uint32_t kMoveResizeWidth = 1u << 10, kMoveResizeHeight = 1u << 11;
constexpr int kMoveResizeSourceShift = 12;

// The insert-after handles user32 gives the top and the bottom of the
// stacking order (wm.h names only the topmost pair).
constexpr WindowHandle kHwndTop = 0;
constexpr WindowHandle kHwndBottom = 1;

// WM_NORMAL_HINTS: its length in values, and the flags of the parts used.
constexpr std::uint32_t kSizeHintsValues = 18;
constexpr std::uint32_t kPMinSize = 1u << 4, kPMaxSize = 1u << 5, kPResizeInc = 1u << 6, kPBaseSize = 1u << 8;
// How long the answer to "does a window manager run" is kept.
constexpr std::chrono::seconds kWindowManagerCheckFor{2};
// _NET_SUPPORTED is read up to this many atoms.
constexpr std::uint32_t kSupportedReadAtoms = 4096;
// How long the answer to "does the window manager support the barrier" is
// kept.
constexpr std::chrono::seconds kBarrierCheckFor{5};
// How long the window manager gets to answer _NET_REQUEST_FRAME_EXTENTS;
// those that answer do so within a few milliseconds.
constexpr std::chrono::milliseconds kBarrierWait{250};
// A rectangle that has not changed for this long is taken as settled:
// window managers animate in steps of ~16 ms.
constexpr std::chrono::milliseconds kSettledFor{40};
// A window manager that places a window a little off is corrected by the
// offset seen, up to this far and this many times.
constexpr std::int64_t kMaxCorrection = 64;
constexpr int kCorrections = 2;

// Every X server takes requests of this many bytes; a text write keeps
// this far below the server's own limit.
constexpr std::uint32_t kMinRequestBytes = 4096;
constexpr std::uint32_t kRequestHeadroom = 1024;

}  // namespace

// A window manager runs when any of three signs says so: it owns
// WM_S<screen> (ICCCM 2.8; fluxbox does not), or the root's
// _NET_SUPPORTING_WM_CHECK names a live window that names itself (EWMH),
// or someone holds the root's SubstructureRedirect (only one client can,
// and only a window manager wants it). The answer is kept for a while.
bool X11WindowManager::Impl::WindowManagerRunning() {
  if (wmChecked && Clock::now() - wmCheckedAt < kWindowManagerCheckFor) return wmRunning;
  wmChecked = true;
  wmCheckedAt = Clock::now();
  wmRunning = true;
  // The first two signs: one round trip.
  const bool hasSelection = atoms[A_WM_S] != XCB_NONE;
  const auto owner = hasSelection ? xcb_get_selection_owner(c, atoms[A_WM_S]) : xcb_get_selection_owner_cookie_t{};
  const auto check = xcb_get_property(c, 0, root, atoms[A_NET_SUPPORTING_WM_CHECK], XCB_ATOM_WINDOW, 0, 1);
  const auto ownerReply = hasSelection ? Receive(xcb_get_selection_owner_reply, owner) : nullptr;
  const auto checkReply = Receive(xcb_get_property_reply, check);
  Answered();
  if (ownerReply && ownerReply->owner != XCB_NONE) return true;
  if (checkReply && checkReply->format == 32 && xcb_get_property_value_length(checkReply.get()) >= 4) {
    xcb_window_t named = 0;
    std::memcpy(&named, xcb_get_property_value(checkReply.get()), 4);
    const Prop self = ReadProperty(named, atoms[A_NET_SUPPORTING_WM_CHECK], 4);
    if (self.present && self.format == 32 && self.data.size() >= 4 && U32At(self.data, 0) == named) return true;
  }
  // The third: ask for SubstructureRedirect on the root. BadAccess means
  // someone holds it; if it is granted, give it back at once.
  const auto attrs = Ask(xcb_get_window_attributes_reply, xcb_get_window_attributes(c, root));
  if (!attrs) return wmRunning = false;
  const std::uint32_t own = attrs->your_event_mask;
  const std::uint32_t withRedirect = own | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &withRedirect));
  ++stats.requests;
  Answered();
  if (error != nullptr) {
    const bool taken = error->error_code == XCB_ACCESS;
    std::free(error);
    return wmRunning = taken;
  }
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &own);
  // A client that mapped or configured a window meanwhile had its request
  // redirected here: Drain() carries it out.
  RoundTrip();
  if (!Drain()) DropRecords();
  return wmRunning = false;
}

void X11WindowManager::Impl::SendToRoot(const void* event32) {
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 static_cast<const char*>(event32));
}

void X11WindowManager::Impl::ClientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                                           std::uint32_t d2, std::uint32_t d3, std::uint32_t d4) {
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = type;
  ev.data.data32[0] = d0;
  ev.data.data32[1] = d1;
  ev.data.data32[2] = d2;
  ev.data.data32[3] = d3;
  ev.data.data32[4] = d4;
  SendToRoot(&ev);
}

// Waits until the window manager has handled every request sent before:
// it answers _NET_REQUEST_FRAME_EXTENTS (EWMH) for a window of ours only
// after the events queued before it. Without that support, a no-op.
void X11WindowManager::Impl::WindowManagerBarrier() {
  if (!BarrierSupported()) return;
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, 0, probe, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                    nullptr);
  ClientMessage(probe, atoms[A_NET_REQUEST_FRAME_EXTENTS], 0);
  xcb_flush(c);
  const auto deadline = Clock::now() + kBarrierWait;
  for (;;) {
    const Prop p = ReadProperty(probe, atoms[A_NET_FRAME_EXTENTS], 4 * 4);  // left, right, top, bottom
    if (p.present || !Ok()) break;
    if (Clock::now() >= deadline) {
      // It names the request but does not answer it (fluxbox): never wait
      // for it again on this connection.
      barrierUnanswered = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  xcb_destroy_window(c, probe);
  xcb_flush(c);
}

bool X11WindowManager::Impl::BarrierSupported() {
  if (barrierUnanswered) return false;
  if (barrierChecked && Clock::now() - barrierCheckedAt < kBarrierCheckFor) return barrier;
  barrierChecked = true;
  barrierCheckedAt = Clock::now();
  barrier = false;
  const Prop p = ReadProperty(root, atoms[A_NET_SUPPORTED], kSupportedReadAtoms * 4);
  if (p.present && p.format == 32) {
    for (std::size_t i = 0; i < p.data.size() / 4; ++i) {
      if (U32At(p.data, i) == atoms[A_NET_REQUEST_FRAME_EXTENTS]) barrier = true;
    }
  }
  return barrier;
}

// The state of w as the server has it now, nothing cached.
X11WindowManager::Impl::State X11WindowManager::Impl::Fresh(xcb_window_t w) {
  DropRecords();
  return Describe(w);
}

// Polls until done(state) holds, the window is gone or the time is up.
template <class Done>
void X11WindowManager::Impl::WaitFor(xcb_window_t w, int timeoutMs, Done done) {
  xcb_flush(c);
  WindowManagerBarrier();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const State s = Fresh(w);
    if (!s.ok || done(s) || !Ok()) return;
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Waits until w's rectangle has stayed put for a moment: a window manager
// may carry a state change out in more than one step (openbox restores the
// size of an unmaximized window first and its position a little later).
void X11WindowManager::Impl::Settle(xcb_window_t w) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(opt.geometryTimeoutMs);
  TRect last;
  DropRecords();
  if (!OuterRect(w, last)) return;
  auto since = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    DropRecords();
    TRect now;
    if (!OuterRect(w, now)) return;
    const auto t = Clock::now();
    if (now != last) {
      last = now;
      since = t;
    } else if (t - since >= kSettledFor) {
      return;
    }
    if (t >= deadline) return;
  }
}

void X11WindowManager::Impl::MapManaged(xcb_window_t w) {
  xcb_map_window(c, w);
  WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return s.mapped || s.iconic; });
  Settle(w);
}

void X11WindowManager::Impl::Deiconify(xcb_window_t w) {
  // ICCCM 4.1.4: a client leaves the Iconic state by mapping its window.
  xcb_map_window(c, w);
  WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return !s.iconic && s.mapped; });
  Settle(w);
}

void X11WindowManager::Impl::Iconify(xcb_window_t w) {
  ClientMessage(w, atoms[A_WM_CHANGE_STATE], kIconicState);
  // Done when nothing of it is left on the screen: a window manager may
  // animate the frame towards the icon first (openbox does).
  WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return s.iconic && !s.frameShown; });
}

// Done when the state reads as asked, or, for a window manager that
// maximizes by geometry without saying so in _NET_WM_STATE (fvwm), when the
// rectangle has changed and settled: the backend then keeps the maximized
// rectangle and reads the window maximized while it stays there.
void X11WindowManager::Impl::SetMaximized(xcb_window_t w, bool on) {
  DropRecords();
  TRect before;
  if (!OuterRect(w, before)) return;
  ClientMessage(w, atoms[A_NET_WM_STATE], on ? kNetWmStateAdd : kNetWmStateRemove,
                atoms[A_NET_WM_STATE_MAXIMIZED_VERT], atoms[A_NET_WM_STATE_MAXIMIZED_HORZ], kSourceUser);
  xcb_flush(c);
  WindowManagerBarrier();
  const auto deadline = Clock::now() + std::chrono::milliseconds(opt.stateTimeoutMs);
  for (;;) {
    const State s = Fresh(w);
    if (!s.ok || !Ok()) return;
    if (s.maximized == on && (on || !maximizedAt.contains(w))) break;
    TRect now;
    if (!OuterRect(w, now)) return;
    if (now != before) {
      Settle(w);
      DropRecords();
      if (!OuterRect(w, now)) return;
      if (on && !Fresh(w).maximized) {
        maximizedAt[w] = now;
        ++epoch;
      }
      break;
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!on && maximizedAt.erase(w) != 0) ++epoch;
  Settle(w);
  if (on) {
    DropRecords();
    TRect now;
    if (Fresh(w).maximized && OuterRect(w, now)) KeepNormalRect(w, before, now);
  } else {
    PutBack(w, before);
  }
}

void X11WindowManager::Impl::Withdraw(xcb_window_t w) {
  // ICCCM 4.1.4: unmap, and tell the window manager with a synthetic
  // UnmapNotify (which also covers a window that is iconified, and so
  // already unmapped).
  xcb_unmap_window(c, w);
  xcb_unmap_notify_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_UNMAP_NOTIFY;
  ev.event = root;
  ev.window = w;
  ev.from_configure = 0;
  char buffer[32] = {};
  std::memcpy(buffer, &ev, sizeof ev < sizeof buffer ? sizeof ev : sizeof buffer);
  SendToRoot(buffer);
  WaitFor(w, opt.stateTimeoutMs, [](const State& s) {
    return !s.mapped && (!s.hasWmState || (s.wmState != kNormalState && s.wmState != kIconicState));
  });
}

// A window manager places a window it maps again as it places a new one
// (openbox, icewm, fluxbox, metacity, xfwm4 and fvwm all do), and openbox
// restores a window that asks for static gravity (Qt's do) a frame's
// extents off. So the backend keeps, on the window itself (where another
// process's show or restore finds it), the rectangle it had before it was
// hidden or maximized, with the rectangle it had then, and puts it back
// there afterwards: only while the window still has that second rectangle
// (for a hidden window, none: it is still withdrawn), so that one hidden or
// maximized since by other means is left where its window manager puts it.
void X11WindowManager::Impl::KeepNormalRect(xcb_window_t w, const TRect& normal, const TRect& from) {
  const std::int32_t values[8] = {normal.Left, normal.Top, normal.Right, normal.Bottom,
                                  from.Left,   from.Top,   from.Right,   from.Bottom};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atoms[A_QUENDEL_NORMAL_RECT], XCB_ATOM_INTEGER, 32, 8, values);
}

void X11WindowManager::Impl::PutBack(xcb_window_t w, const TRect& from) {
  const Prop p = ReadProperty(w, atoms[A_QUENDEL_NORMAL_RECT], 8 * 4);
  if (!p.present) return;
  xcb_delete_property(c, w, atoms[A_QUENDEL_NORMAL_RECT]);
  xcb_flush(c);
  if (p.type != XCB_ATOM_INTEGER || p.format != 32 || p.data.size() < 8 * 4) return;
  const auto at = [&p](std::size_t i) { return static_cast<std::int32_t>(U32At(p.data, i)); };
  const TRect normal{at(0), at(1), at(2), at(3)};
  if (TRect{at(4), at(5), at(6), at(7)} != from) return;  // hidden or maximized by other means since
  DropRecords();
  TRect now;
  if (!OuterRect(w, now) || now == normal || normal.Right <= normal.Left || normal.Bottom <= normal.Top) return;
  Place(w, 0, normal.Left, normal.Top, normal.Right - normal.Left, normal.Bottom - normal.Top, SWP_NOZORDER);
}

BOOL X11WindowManager::Impl::Show(xcb_window_t w, std::int32_t cmd) {
  const State s = Fresh(w);
  if (!s.ok) return 0;
  const BOOL wasVisible = (s.mapped || s.iconic) ? 1 : 0;
  const bool known = cmd == SW_HIDE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED ||
                     cmd == SW_SHOWMINNOACTIVE || cmd == SW_SHOWNA || cmd == SW_RESTORE;
  if (!known) return wasVisible;
  const bool viaWm = s.kind == Kind::TopLevel && !s.overrideRedirect && WindowManagerRunning();
  if (!viaWm) {
    // A child window, an override-redirect window or no window manager:
    // X maps and unmaps; minimizing and maximizing do not exist.
    if (cmd == SW_HIDE) {
      xcb_unmap_window(c, w);
    } else {
      xcb_map_window(c, w);
    }
    xcb_flush(c);
    DropRecords();
    return wasVisible;
  }
  const bool withdrawn = !s.mapped && !s.iconic;
  switch (cmd) {
    case SW_HIDE:
      if (!withdrawn) {
        TRect rect;
        if (!s.iconic && !s.maximized && OuterRect(w, rect)) KeepNormalRect(w, rect, TRect{});
        Withdraw(w);
      }
      break;
    case SW_SHOWNA:
      if (withdrawn) {
        MapManaged(w);
        PutBack(w, TRect{});
      }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: {
      if (withdrawn) {
        MapManaged(w);
        PutBack(w, TRect{});
      }
      State now = Fresh(w);
      if (!now.ok) break;
      if (now.iconic) {
        Deiconify(w);
        // SW_RESTORE brings a minimized window back to what it was before,
        // maximized included; SW_SHOWNORMAL makes it normal.
        if (cmd == SW_SHOWNORMAL) {
          now = Fresh(w);
          if (now.ok && now.maximized) SetMaximized(w, false);
        }
      } else if (now.maximized) {
        SetMaximized(w, false);
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      if (withdrawn) {
        MapManaged(w);
        PutBack(w, TRect{});
      }
      State now = Fresh(w);
      if (now.ok && now.iconic) Deiconify(w);
      now = Fresh(w);
      if (now.ok && !now.maximized) SetMaximized(w, true);
      break;
    }
    case SW_SHOWMINNOACTIVE: {
      if (withdrawn) {
        MapManaged(w);
        PutBack(w, TRect{});
      }
      const State now = Fresh(w);
      if (now.ok && !now.iconic) Iconify(w);
      break;
    }
    default:
      break;
  }
  xcb_flush(c);
  DropRecords();
  return wasVisible;
}

// Waits until w's outer rectangle is `target`, or has changed from `before`
// and then stayed put for a moment (the window manager adjusted the
// request), or the time is up. Returns the rectangle seen last.
TRect X11WindowManager::Impl::WaitForGeometry(xcb_window_t w, const TRect& target, const TRect& before) {
  xcb_flush(c);
  WindowManagerBarrier();
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(opt.geometryTimeoutMs);
  TRect last = before;
  auto lastChange = start;
  for (;;) {
    DropRecords();
    TRect now;
    if (!OuterRect(w, now) || now == target) return now;
    const auto t = Clock::now();
    if (now != last) {
      last = now;
      lastChange = t;
    } else if (now != before && t - lastChange >= kSettledFor) {
      return now;
    }
    if (t >= deadline) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): flags, then x, y, width, height, the
// minimum, maximum, step and (at 15, 16) base size.
void X11WindowManager::Impl::FitSizeHints(xcb_window_t w, std::int64_t& width, std::int64_t& height) {
  const Prop p = ReadProperty(w, XCB_ATOM_WM_NORMAL_HINTS, kSizeHintsValues * 4);
  if (!p.present || p.format != 32 || p.data.size() < kSizeHintsValues * 4) return;
  const auto at = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<std::int32_t>(U32At(p.data, i))); };
  const std::uint32_t flags = U32At(p.data, 0);
  const bool hasMin = (flags & kPMinSize) != 0, hasMax = (flags & kPMaxSize) != 0;
  const bool hasInc = (flags & kPResizeInc) != 0, hasBase = (flags & kPBaseSize) != 0;
  const std::int64_t minW = hasMin ? at(5) : (hasBase ? at(15) : 1), minH = hasMin ? at(6) : (hasBase ? at(16) : 1);
  const std::int64_t baseW = hasBase ? at(15) : (hasMin ? at(5) : 0), baseH = hasBase ? at(16) : (hasMin ? at(6) : 0);
  if (hasInc) {
    const std::int64_t incW = at(9), incH = at(10);
    if (incW > 1 && width > baseW) width = baseW + (width - baseW) / incW * incW;
    if (incH > 1 && height > baseH) height = baseH + (height - baseH) / incH * incH;
  }
  if (hasMax && at(7) > 0) width = std::min(width, at(7));
  if (hasMax && at(8) > 0) height = std::min(height, at(8));
  width = std::max({width, minW, std::int64_t{1}});
  height = std::max({height, minH, std::int64_t{1}});
}

BOOL X11WindowManager::Impl::Place(xcb_window_t w, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                   std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  State s = Fresh(w);
  if (!s.ok) return 0;
  const bool topLevel = s.kind == Kind::TopLevel;
  const bool move = (flags & SWP_NOMOVE) == 0;
  const bool size = (flags & SWP_NOSIZE) == 0;
  const bool zorder = (flags & SWP_NOZORDER) == 0;
  const bool wmRunning = topLevel && !s.overrideRedirect && WindowManagerRunning();
  const bool managed = wmRunning && s.hasWmState && (s.wmState == kNormalState || s.wmState == kIconicState);

  if (zorder && topLevel) {
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      const bool on = insertAfter == HWND_TOPMOST;
      if (managed) {
        if (s.above != on) {
          ClientMessage(w, atoms[A_NET_WM_STATE], on ? kNetWmStateAdd : kNetWmStateRemove,
                        atoms[A_NET_WM_STATE_ABOVE], 0, kSourceUser);
          WaitFor(w, opt.stateTimeoutMs, [on](const State& st) { return st.above == on; });
        }
      } else if (on) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      }
    } else if (insertAfter == kHwndTop || insertAfter == kHwndBottom) {
      const std::uint32_t mode = insertAfter == kHwndTop ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
  }

  if (move || size) {
    DropRecords();
    TRect before;
    if (!OuterRect(w, before)) return 0;
    const Rec* r = Self(w);
    if (r == nullptr) return 0;
    const std::int64_t bw = r->border;
    // The rectangle asked for, in root coordinates.
    TRect target = before;
    std::int64_t parentX = 0, parentY = 0;  // origin of the coordinates x, y are in
    if (!topLevel) {
      // A child window is placed in its parent's client coordinates.
      if (!RootOrigin(s.parent, parentX, parentY)) return 0;
    }
    if (move) {
      target.Left = Clamp32(parentX + x);
      target.Top = Clamp32(parentY + y);
      target.Right = Clamp32(static_cast<std::int64_t>(target.Left) + (before.Right - static_cast<std::int64_t>(before.Left)));
      target.Bottom = Clamp32(static_cast<std::int64_t>(target.Top) + (before.Bottom - static_cast<std::int64_t>(before.Top)));
    }
    if (size) {
      std::int64_t width = ClampSize(cx - 2 * bw), height = ClampSize(cy - 2 * bw);
      // The window's own limits and steps (WM_NORMAL_HINTS) hold whatever
      // the window manager makes of them: some resize a fixed-size window
      // when asked to (fluxbox).
      if (managed) FitSizeHints(w, width, height);
      target.Right = Clamp32(static_cast<std::int64_t>(target.Left) + width + 2 * bw);
      target.Bottom = Clamp32(static_cast<std::int64_t>(target.Top) + height + 2 * bw);
    }
    if (target == before) {
      xcb_flush(c);
      DropRecords();
      return 1;
    }
    const std::int64_t innerW = static_cast<std::int64_t>(target.Right) - target.Left - 2 * bw;
    const std::int64_t innerH = static_cast<std::int64_t>(target.Bottom) - target.Top - 2 * bw;
    if (managed) {
      // Through the window manager, with north-west gravity: x and y are
      // where the frame's top left corner goes (EWMH
      // _NET_MOVERESIZE_WINDOW), so the frame's extents are taken off.
      // Static gravity would name the client's own position, but openbox
      // then keeps a reference point one title bar off, and the window
      // drifts by that much after a maximize and restore.
      std::int64_t extLeft = 0, extTop = 0;
      const Prop ext = ReadProperty(w, atoms[A_NET_FRAME_EXTENTS], 4 * 4);  // left, right, top, bottom
      if (ext.present && ext.format == 32 && ext.data.size() >= 16) {
        extLeft = U32At(ext.data, 0);
        extTop = U32At(ext.data, 2);
      } else if (s.parent != root && s.parent != XCB_NONE) {
        TRect frame;
        if (OuterRect(s.parent, frame)) {
          extLeft = std::max<std::int64_t>(0, static_cast<std::int64_t>(before.Left) - frame.Left);
          extTop = std::max<std::int64_t>(0, static_cast<std::int64_t>(before.Top) - frame.Top);
        }
      }
      const auto request = [&](std::int64_t left, std::int64_t top) {
        std::uint32_t l0 = kNorthWestGravity | (kSourceUser << kMoveResizeSourceShift);
        if (move) l0 |= kMoveResizeX | kMoveResizeY;
        if (size) l0 |= kMoveResizeWidth | kMoveResizeHeight;
        ClientMessage(w, atoms[A_NET_MOVERESIZE_WINDOW], l0, static_cast<std::uint32_t>(Clamp32(left - extLeft)),
                      static_cast<std::uint32_t>(Clamp32(top - extTop)), static_cast<std::uint32_t>(innerW),
                      static_cast<std::uint32_t>(innerH));
      };
      request(target.Left, target.Top);
      TRect now = WaitForGeometry(w, target, before);
      // The extents may be stale or the window manager may count the
      // border differently: then the window lands a few pixels off.
      // Correct by the offset seen.
      std::int64_t left = target.Left, top = target.Top;
      for (int attempt = 0; move && attempt < kCorrections; ++attempt) {
        const std::int64_t dx = static_cast<std::int64_t>(now.Left) - target.Left;
        const std::int64_t dy = static_cast<std::int64_t>(now.Top) - target.Top;
        if ((dx == 0 && dy == 0) || dx < -kMaxCorrection || dx > kMaxCorrection || dy < -kMaxCorrection ||
            dy > kMaxCorrection) {
          break;
        }
        left -= dx;
        top -= dy;
        const TRect previous = now;
        request(left, top);
        now = WaitForGeometry(w, target, previous);
      }
    } else {
      // Directly: x and y relative to the X parent's origin.
      std::int64_t px = 0, py = 0;
      if (!RootOrigin(s.parent == XCB_NONE ? root : s.parent, px, py)) return 0;
      std::uint16_t mask = 0;
      std::uint32_t values[4];
      int n = 0;
      if (move) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp16(target.Left - px)));
        values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp16(target.Top - py)));
      }
      if (size) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = ClampSize(innerW);
        values[n++] = ClampSize(innerH);
      }
      xcb_configure_window(c, w, mask, values);
      // The window manager forwards a request for a window it does not
      // manage (a withdrawn one): wait until it has.
      if (wmRunning) WaitForGeometry(w, target, before);
    }
  }
  xcb_flush(c);
  DropRecords();
  return 1;
}

// WM_SETTEXT: _NET_WM_NAME as UTF-8, and WM_NAME as ISO 8859-1 when every
// character has a form there, otherwise as COMPOUND_TEXT.
bool X11WindowManager::Impl::SetText(xcb_window_t w, std::string_view value) {
  DropRecords();
  if (Self(w) == nullptr) return false;
  // A request may not exceed the server's limit: keep well below it.
  const std::size_t limit = maxRequestBytes > kMinRequestBytes ? (maxRequestBytes - kRequestHeadroom) / 2 : 0;
  const std::string utf8 = text::SanitizeUtf8(value, limit);
  std::string legacy;
  xcb_atom_t legacyType = XCB_ATOM_STRING;
  if (!text::Utf8ToLatin1(utf8, legacy)) {
    legacy = text::Utf8ToCompoundText(utf8);
    legacyType = atoms[A_COMPOUND_TEXT];
    if (legacy.size() > limit) legacy.resize(text::Utf8Prefix(legacy, limit));
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atoms[A_NET_WM_NAME], atoms[A_UTF8_STRING], 8,
                      static_cast<std::uint32_t>(utf8.size()), utf8.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, legacyType, 8,
                      static_cast<std::uint32_t>(legacy.size()), legacy.data());
  // The text write is synchronous: return only once the server has carried
  // it out, so a caller that exits right afterwards does not lose it.
  RoundTrip();
  DropRecords();
  return true;
}

void X11WindowManager::Impl::Beep() {
  xcb_bell(c, 0);
  xcb_flush(c);
}

}  // namespace quendel::x11
