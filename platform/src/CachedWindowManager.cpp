// The reads of the backends that answer from a cached list of windows
// (quendel/CachedWindowManager.h tells the model they share).
#include "quendel/CachedWindowManager.h"

#include <cstring>

#include "quendel/LocalProcess.h"
#include "quendel/utf.h"

namespace quendel::wm {

namespace {

// Texts come valid UTF-8 already (over D-Bus, or checked when parsed); they
// are handed out up to the first NUL and cut to the caller's buffer at a
// character's end.
std::int32_t CopyOut(std::string_view text, char* buffer, std::int32_t maxCount) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const std::string_view cut = utf::CutUtf8(text, static_cast<std::size_t>(maxCount) - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
  return static_cast<std::int32_t>(cut.size());
}

}  // namespace

std::optional<CachedWindow> CachedWindowManager::Read(WindowHandle hwnd) {
  if (hwnd == 0 || !Cache().Sync(false)) return std::nullopt;
  return Cache().Cached(hwnd);
}

WindowHandle CachedWindowManager::OwnerOf(WindowHandle hwnd, const CachedWindow& w) {
  if (w.owner == 0 || w.owner == hwnd || !Cache().Cached(w.owner)) return 0;
  return w.owner;
}

BOOL CachedWindowManager::IsWindow(WindowHandle hwnd) { return Read(hwnd) ? 1 : 0; }

std::int32_t CachedWindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  const auto w = Read(hwnd);
  return w ? CopyOut(w->text, buffer, maxCount) : 0;
}

std::int32_t CachedWindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  const auto w = Read(hwnd);
  return w ? CopyOut(w->className, buffer, maxCount) : 0;
}

std::int32_t CachedWindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  if (index != GWL_STYLE && index != GWL_EXSTYLE) return 0;
  const auto w = Read(hwnd);
  if (!w) return 0;
  if (index == GWL_EXSTYLE) return w->topmost ? static_cast<std::int32_t>(WS_EX_TOPMOST) : 0;
  // Every listed window is shown (a minimized one too, as on Windows).
  std::uint32_t style = WS_VISIBLE;
  if (w->minimized) style |= WS_MINIMIZE;
  if (w->maximized && !w->minimized) style |= WS_MAXIMIZE;
  if (OwnerOf(hwnd, *w) != 0) style |= WS_POPUP;
  return static_cast<std::int32_t>(style);
}

BOOL CachedWindowManager::IsZoomed(WindowHandle hwnd) {
  const auto w = Read(hwnd);
  return w && w->maximized && !w->minimized ? 1 : 0;
}

BOOL CachedWindowManager::IsIconic(WindowHandle hwnd) {
  const auto w = Read(hwnd);
  return w && w->minimized ? 1 : 0;
}

BOOL CachedWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !Cache().Sync(false)) return 0;
  return Cache().Show(hwnd, cmdShow);
}

BOOL CachedWindowManager::IsWindowVisible(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL CachedWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                       std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !Cache().Sync(false)) return 0;
  return Cache().Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t CachedWindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  const auto w = Read(hwnd);
  if (w && processId != nullptr) *processId = w->pid;
  return 0;  // no thread is named
}

BOOL CachedWindowManager::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  return LocalProcessImageName(processId, buffer, size);
}

// The owner: the window this one is transient for, as long as it is listed.
WindowHandle CachedWindowManager::GetParent(WindowHandle hwnd) {
  const auto w = Read(hwnd);
  return w ? OwnerOf(hwnd, *w) : 0;
}

BOOL CachedWindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  if (rect == nullptr) return 0;
  const auto w = Read(hwnd);
  if (!w) return 0;
  *rect = w->rect;
  return 1;
}

// A window's client area is taken to start at its frame's corner: the
// compositor tells no client area of another program's window.
std::int32_t CachedWindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                                  std::uint32_t points) {
  if (!Cache().Sync(false)) return 0;
  const auto origin = [&](WindowHandle h, std::int32_t& x, std::int32_t& y) {
    x = y = 0;
    if (h == 0) return true;
    const auto w = Cache().Cached(h);
    if (!w) return false;
    x = w->rect.Left;
    y = w->rect.Top;
    return true;
  };
  std::int32_t fx, fy, tx, ty;
  if (!origin(from, fx, fy) || !origin(to, tx, ty)) return 0;
  return MapPointsBy(rect, points, WrapSub(fx, tx), WrapSub(fy, ty));
}

// Topmost first, as the backend stacks them.
BOOL CachedWindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr || !Cache().Sync(true)) return 0;
  // The callback may read windows, and a read may list them again: the
  // walk goes by handle.
  for (const WindowHandle h : Cache().Listed()) {
    if (proc(h, lParam) == 0) break;
  }
  return 1;
}

WindowHandle CachedWindowManager::WindowFromPoint(TPoint point) {
  if (!Cache().Sync(false)) return 0;
  if (const auto picked = Cache().PickedAt(point)) return *picked;
  return TopmostAt(point);
}

WindowHandle CachedWindowManager::TopmostAt(TPoint p) {
  for (const WindowHandle h : Cache().Listed()) {
    const auto w = Cache().Cached(h);
    if (!w || w->minimized) continue;
    if (p.X >= w->rect.Left && p.X < w->rect.Right && p.Y >= w->rect.Top && p.Y < w->rect.Bottom) return h;
  }
  return 0;
}

}  // namespace quendel::wm
