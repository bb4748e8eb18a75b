// The GNOME Shell backend: the user32-style operations of quendel/wm.h over
// the extension's window bridge.
//
// This file is the public class and its reads: each operation checks its
// arguments, starts with Begin() and answers from the list the bridge gave
// (GnomeInternal.h tells how an operation runs and which file holds what).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GnomeInternal.h"
#include "quendel/LocalProcess.h"
#include "quendel/UpperCaseUtf8.h"
#include "quendel/utf.h"

namespace quendel::gnome {

using namespace detail;
using namespace wm;

namespace {

// The bridge sends valid UTF-8 (D-Bus strings are); a text is cut to the
// caller's buffer without cutting a character.
std::int32_t CopyOut(std::string_view text, char* buffer, std::int32_t maxCount) {
  const std::string_view cut = utf::CutUtf8(text, static_cast<std::size_t>(maxCount) - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
  return static_cast<std::int32_t>(cut.size());
}

}  // namespace

GnomeWindowManager::GnomeWindowManager(GnomeOptions options) : impl_(std::make_unique<Impl>(options)) {}

GnomeWindowManager::~GnomeWindowManager() = default;

std::unique_ptr<WindowManager> CreateGnomeWindowManager() { return std::make_unique<GnomeWindowManager>(); }

std::string GnomeWindowManager::Unavailable() {
  impl_->Begin();
  return impl_->reason;
}

std::string GnomeWindowManager::ShellVersion() { return impl_->Begin() ? impl_->shellVersion : std::string(); }

std::string GnomeWindowManager::Variant() { return impl_->Begin() ? impl_->variant : std::string(); }

BOOL GnomeWindowManager::IsWindow(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Find(hwnd) != nullptr ? 1 : 0;
}

std::int32_t GnomeWindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w == nullptr ? 0 : CopyOut(w->title, buffer, maxCount);
}

// A title is the client's own: the shell sets none for another program.
std::intptr_t GnomeWindowManager::SendMessageA(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

std::int32_t GnomeWindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w == nullptr ? 0 : CopyOut(w->wmClass, buffer, maxCount);
}

std::int32_t GnomeWindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  if (hwnd == 0 || (index != GWL_STYLE && index != GWL_EXSTYLE) || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return 0;
  if (index == GWL_EXSTYLE) return w->above ? static_cast<std::int32_t>(WS_EX_TOPMOST) : 0;
  // Every listed window is shown (a minimized one too, as on Windows).
  std::uint32_t style = WS_VISIBLE;
  if (w->minimized) style |= WS_MINIMIZE;
  if (w->maximized && !w->minimized) style |= WS_MAXIMIZE;
  if (w->parent != 0 && impl_->Find(w->parent) != nullptr) style |= WS_POPUP;
  return static_cast<std::int32_t>(style);
}

std::uint32_t GnomeWindowManager::GetClassLongA(WindowHandle, std::int32_t) { return 0; }

BOOL GnomeWindowManager::IsZoomed(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w != nullptr && w->maximized && !w->minimized ? 1 : 0;
}

BOOL GnomeWindowManager::IsIconic(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w != nullptr && w->minimized ? 1 : 0;
}

BOOL GnomeWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Show(hwnd, cmdShow);
}

BOOL GnomeWindowManager::IsWindowVisible(WindowHandle hwnd) { return IsWindow(hwnd); }

// There is no disabled state: every window takes input.
BOOL GnomeWindowManager::IsWindowEnabled(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL GnomeWindowManager::EnableWindow(WindowHandle, BOOL) { return 0; }

BOOL GnomeWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t GnomeWindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w != nullptr && processId != nullptr) *processId = w->pid;
  return 0;  // no thread is named
}

BOOL GnomeWindowManager::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  return wm::LocalProcessImageName(processId, buffer, size);
}

// The owner: the window this one is transient for, as long as it is listed.
WindowHandle GnomeWindowManager::GetParent(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr || w->parent == hwnd || impl_->Find(w->parent) == nullptr) return 0;
  return w->parent;
}

std::uint32_t GnomeWindowManager::GetMenu(WindowHandle) { return 0; }

BOOL GnomeWindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  if (rect == nullptr || hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return 0;
  *rect = w->rect;
  return 1;
}

// A window's client area is taken to start at its frame's corner: the
// shell tells no client area of another program's window.
std::int32_t GnomeWindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                                 std::uint32_t points) {
  if (!impl_->Begin()) return 0;
  const auto origin = [&](WindowHandle h, std::int32_t& x, std::int32_t& y) {
    x = y = 0;
    if (h == 0) return true;
    const Window* w = impl_->Find(h);
    if (w == nullptr) return false;
    x = w->rect.Left;
    y = w->rect.Top;
    return true;
  };
  std::int32_t fx, fy, tx, ty;
  if (!origin(from, fx, fy) || !origin(to, tx, ty)) return 0;
  return MapPointsBy(rect, points, WrapSub(fx, tx), WrapSub(fy, ty));
}

// Topmost first, as the shell stacks them. The list is read anew, so that
// a search sees the desktop as it is now.
BOOL GnomeWindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr) return 0;
  impl_->stale = true;
  if (!impl_->Begin()) return 0;
  std::vector<WindowHandle> ids;
  for (const Window& w : impl_->windows) ids.push_back(w.id);
  // The callback may read windows, and a read may list them again: the
  // walk goes by id.
  for (const WindowHandle id : ids) {
    if (proc(id, lParam) == 0) break;
  }
  return 1;
}

// Another program's window has no child windows the shell shows.
BOOL GnomeWindowManager::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr) return 0;
  if (parent == 0) return EnumWindows(proc, lParam);
  return IsWindow(parent);
}

std::uint32_t GnomeWindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  return utf::UpperCaseUtf8(buffer, length);
}

BOOL GnomeWindowManager::MessageBeep(std::uint32_t) { return 0; }

// The topmost window whose frame holds the point; a minimized one is not
// on the screen. For the point of the click TrackClick just reported, the
// window that was there at the click (the end of a pick may raise another).
WindowHandle GnomeWindowManager::WindowFromPoint(TPoint point) {
  if (!impl_->Begin()) return 0;
  if (const auto picked = std::exchange(impl_->picked, std::nullopt); picked && picked->point == point) {
    if (picked->window == 0 || impl_->Find(picked->window) != nullptr) return picked->window;
  }
  for (const Window& w : impl_->windows) {
    if (w.minimized) continue;
    if (point.X >= w.rect.Left && point.X < w.rect.Right && point.Y >= w.rect.Top && point.Y < w.rect.Bottom) {
      return w.id;
    }
  }
  return 0;
}

std::int32_t GnomeWindowManager::TrackClick(TPoint* point) {
  if (!impl_->Begin()) return -1;
  return impl_->TrackClick(point);
}

std::uintptr_t GnomeWindowManager::ShowFrame(TRect screenRect, std::int32_t thickness) {
  if (!impl_->Begin()) return 0;
  return impl_->ShowFrame(screenRect, thickness);
}

void GnomeWindowManager::HideFrame(std::uintptr_t frame) {
  if (impl_->Ok()) impl_->HideFrame(frame);
}

HWINEVENTHOOK GnomeWindowManager::SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, WINEVENTPROC proc,
                                                  std::intptr_t context) {
  if (proc == nullptr || eventMin > eventMax || !impl_->Begin() || !impl_->changedMatch) return 0;
  return impl_->hooks.Add(eventMin, eventMax, proc, context);
}

BOOL GnomeWindowManager::UnhookWinEvent(HWINEVENTHOOK hook) {
  if (!impl_->hooks.Remove(hook)) return 0;
  if (impl_->hooks.Empty()) {
    impl_->hooks.ClearQueued();
    impl_->waiting.clear();
  }
  return 1;
}

std::int32_t GnomeWindowManager::PumpEvents(std::uint32_t timeoutMs) { return impl_->Pump(timeoutMs); }

}  // namespace quendel::gnome
