// The Wayland backend: the user32-style operations of quendel/wm.h over the
// wlroots toplevel list and, where it answers, sway's IPC.
//
// This file is the public class only: each operation checks its arguments,
// starts with Begin() and hands the work to the Impl, then copies the
// result out the way user32 does. WaylandInternal.h tells how an operation
// runs and which file holds what.
#include "quendel/wayland/WaylandWindowManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "WaylandInternal.h"
#include "quendel/LocalProcess.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;

namespace {

std::int32_t CopyOut(const std::string& text, char* buffer) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::int32_t>(text.size());
}

}  // namespace

WaylandWindowManager::WaylandWindowManager(WaylandOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

WaylandWindowManager::~WaylandWindowManager() = default;

std::unique_ptr<WaylandWindowManager> CreateWaylandWindowManager(WaylandOptions options) {
  return std::make_unique<WaylandWindowManager>(std::move(options));
}

// Asks the compositor (at most once per sync interval), so that a
// compositor gone since the last operation is noticed here too.
std::string WaylandWindowManager::Unavailable() {
  impl_->Begin();
  return impl_->reason;
}

HWINEVENTHOOK WaylandWindowManager::SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                                   WINEVENTPROC proc, std::intptr_t context) {
  if (proc == nullptr || eventMin > eventMax || !impl_->Begin()) return 0;
  return impl_->hooks.Add(eventMin, eventMax, proc, context);
}

BOOL WaylandWindowManager::UnhookWinEvent(HWINEVENTHOOK hook) {
  if (!impl_->hooks.Remove(hook)) return 0;
  if (impl_->hooks.Empty()) impl_->hooks.ClearQueued();
  return 1;
}

std::int32_t WaylandWindowManager::PumpEvents(std::uint32_t timeoutMs) { return impl_->Pump(timeoutMs); }

std::uintptr_t WaylandWindowManager::ShowFrame(TRect screenRect, std::int32_t thickness) {
#ifdef QUENDEL_WAYLAND_LAYER
  if (!impl_->Begin()) return 0;
  return impl_->ShowFrame(screenRect, thickness);
#else
  (void)screenRect, (void)thickness;
  return 0;  // this build has no layer shell
#endif
}

void WaylandWindowManager::HideFrame(std::uintptr_t frame) {
#ifdef QUENDEL_WAYLAND_LAYER
  impl_->HideFrame(frame);
#else
  (void)frame;
#endif
}

std::uint32_t WaylandWindowManager::ProtocolVersion() const { return impl_->Ok() ? impl_->version : 0; }

bool WaylandWindowManager::HasSwayIpc() const { return impl_->Ok() && impl_->SwayConnect(); }

bool WaylandWindowManager::CompositorAnswered() const { return impl_->answered; }

bool WaylandWindowManager::OffersWlrootsList() const { return impl_->wlrOffered; }

BOOL WaylandWindowManager::IsWindow(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Find(hwnd) != nullptr ? 1 : 0;
}

std::int32_t WaylandWindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Toplevel* t = impl_->Find(hwnd);
  if (t == nullptr) return 0;
  return CopyOut(HandOut(t->now.title, static_cast<std::size_t>(maxCount) - 1), buffer);
}

std::int32_t WaylandWindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Toplevel* t = impl_->Find(hwnd);
  if (t == nullptr) return 0;
  // The app id; an Xwayland window has none, and sway's tree tells its X class.
  std::string_view name = t->now.appId;
  if (name.empty()) {
    if (const SwayView* v = impl_->View(hwnd)) name = v->xClass;
  }
  return CopyOut(HandOut(name, static_cast<std::size_t>(maxCount) - 1), buffer);
}

std::int32_t WaylandWindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  if (hwnd == 0 || index != GWL_STYLE || !impl_->Begin()) return 0;  // no extended style is ever set
  const Toplevel* t = impl_->Find(hwnd);
  if (t == nullptr) return 0;
  // Every listed toplevel is shown (a minimized one too, as on Windows),
  // but for one in sway's scratchpad.
  std::uint32_t style = impl_->Hidden(hwnd) ? 0 : WS_VISIBLE;
  if (t->now.minimized) style |= WS_MINIMIZE;
  if (t->now.maximized && !t->now.minimized) style |= WS_MAXIMIZE;
  if (impl_->IdOf(t->now.parent) != 0) style |= WS_POPUP;
  return static_cast<std::int32_t>(style);
}

BOOL WaylandWindowManager::IsZoomed(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Toplevel* t = impl_->Find(hwnd);
  return t != nullptr && t->now.maximized && !t->now.minimized ? 1 : 0;
}

BOOL WaylandWindowManager::IsIconic(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Toplevel* t = impl_->Find(hwnd);
  return t != nullptr && t->now.minimized ? 1 : 0;
}

BOOL WaylandWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Show(hwnd, cmdShow);
}

BOOL WaylandWindowManager::IsWindowVisible(WindowHandle hwnd) {
  return IsWindow(hwnd) != 0 && !impl_->Hidden(hwnd) ? 1 : 0;
}

BOOL WaylandWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                                        std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t WaylandWindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  if (hwnd == 0 || !impl_->Begin() || impl_->Find(hwnd) == nullptr) return 0;
  if (const SwayView* v = impl_->View(hwnd); v != nullptr && processId != nullptr) *processId = v->pid;
  return 0;  // no thread is named
}

// A list of many windows of a few programs reads /proc once per program.
BOOL WaylandWindowManager::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  return wm::CopyProcessImageName(impl_->processPaths.Of(processId), buffer, size);
}

// The owner: the parent toplevel the protocol names (version 3), as long
// as it is listed.
WindowHandle WaylandWindowManager::GetParent(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Toplevel* t = impl_->Find(hwnd);
  if (t == nullptr) return 0;
  const WindowHandle owner = impl_->IdOf(t->now.parent);
  return owner == hwnd ? 0 : owner;
}

// The container's rectangle in sway's layout coordinates; a window whose
// rectangle nobody tells (no IPC) reads an empty one at the origin.
BOOL WaylandWindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  if (rect == nullptr || hwnd == 0 || !impl_->Begin() || impl_->Find(hwnd) == nullptr) return 0;
  if (const SwayView* v = impl_->View(hwnd)) *rect = v->rect;
  return 1;
}

std::int32_t WaylandWindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                                   std::uint32_t points) {
  if (!impl_->Begin()) return 0;
  const auto origin = [&](WindowHandle w, std::int32_t& x, std::int32_t& y) {
    x = y = 0;
    if (w == 0) return true;
    if (impl_->Find(w) == nullptr) return false;
    if (const SwayView* v = impl_->View(w)) {
      x = v->rect.Left;
      y = v->rect.Top;
    }
    return true;
  };
  std::int32_t fx, fy, tx, ty;
  if (!origin(from, fx, fy) || !origin(to, tx, ty)) return 0;
  const std::int32_t dx = WrapSub(fx, tx), dy = WrapSub(fy, ty);
  return MapPointsBy(rect, points, dx, dy);
}

// The toplevels in the order the compositor announced them: the protocol
// tells no stacking order. As every read, the list lags the compositor by
// at most the sync interval: a program that enumerates at once after
// connecting lists what the connection's round trip brought.
BOOL WaylandWindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr || !impl_->Begin()) return 0;
  std::vector<WindowHandle> ids;
  for (const Toplevel* t : impl_->Reported()) ids.push_back(t->id);
  // The callback may read windows, and a read may drop a closed toplevel:
  // the list is walked by id.
  for (const WindowHandle id : ids) {
    if (proc(id, lParam) == 0) break;
  }
  return 1;
}

}  // namespace quendel::wayland
