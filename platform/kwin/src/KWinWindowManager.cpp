// The KWin backend: the user32-style operations of quendel/wm.h over
// KWin's scripting. This file is the public class only: each operation
// checks its arguments, starts with Begin() (a fresh enough list) and
// answers from the list, or hands a write to the Impl. KWinInternal.h
// tells how an exchange with KWin runs and which file holds what.
#include "quendel/kwin/KWinWindowManager.h"

#include <cstring>
#include <string>

#include "KWinInternal.h"
#include "quendel/LocalProcess.h"
#include "quendel/UpperCaseUtf8.h"
#include "quendel/utf.h"

namespace quendel::kwin {

using namespace detail;
using namespace wm;

namespace {

// Texts come over D-Bus, valid UTF-8 already; they are handed out up to
// the first NUL and cut to the caller's buffer at a character's end.
std::int32_t CopyOut(std::string_view text, char* buffer, std::int32_t maxCount) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const std::string_view cut = utf::CutUtf8(text, static_cast<std::size_t>(maxCount) - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
  return static_cast<std::int32_t>(cut.size());
}

}  // namespace

KWinWindowManager::KWinWindowManager(KWinOptions options) : impl_(std::make_unique<Impl>(options)) {}

KWinWindowManager::~KWinWindowManager() = default;

std::unique_ptr<wm::WindowManager> CreateKWinWindowManager() { return std::make_unique<KWinWindowManager>(); }

std::unique_ptr<KWinWindowManager> CreateKWinWindowManager(KWinOptions options) {
  return std::make_unique<KWinWindowManager>(options);
}

int KWinWindowManager::PlasmaMajor() const { return impl_->plasma; }

std::vector<std::string> KWinWindowManager::LoadedScripts() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : impl_->loaded) names.push_back(name);
  return names;
}

// Asks KWin (at most once per sync interval), so that KWin gone since the
// last operation is noticed here too.
std::string KWinWindowManager::Unavailable() {
  impl_->Begin();
  return impl_->reason;
}

BOOL KWinWindowManager::IsWindow(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Find(hwnd) != nullptr ? 1 : 0;
}

std::int32_t KWinWindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w == nullptr ? 0 : CopyOut(w->caption, buffer, maxCount);
}

// A caption is the client's own: KWin lets no script set it.
std::intptr_t KWinWindowManager::SendMessageA(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

std::int32_t KWinWindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w == nullptr ? 0 : CopyOut(w->resourceClass, buffer, maxCount);
}

std::int32_t KWinWindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  if (hwnd == 0 || (index != GWL_STYLE && index != GWL_EXSTYLE) || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return 0;
  if (index == GWL_EXSTYLE) return w->keepAbove ? static_cast<std::int32_t>(WS_EX_TOPMOST) : 0;
  // Every window KWin lists is shown (a minimized one too, as on Windows).
  std::uint32_t style = WS_VISIBLE;
  if (w->minimized) style |= WS_MINIMIZE;
  if (w->maximized && !w->minimized) style |= WS_MAXIMIZE;
  if (GetParent(hwnd) != 0) style |= WS_POPUP;
  return static_cast<std::int32_t>(style);
}

std::uint32_t KWinWindowManager::GetClassLongA(WindowHandle, std::int32_t) { return 0; }

BOOL KWinWindowManager::IsZoomed(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w != nullptr && w->maximized && !w->minimized ? 1 : 0;
}

BOOL KWinWindowManager::IsIconic(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  return w != nullptr && w->minimized ? 1 : 0;
}

BOOL KWinWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Show(hwnd, cmdShow);
}

BOOL KWinWindowManager::IsWindowVisible(WindowHandle hwnd) { return IsWindow(hwnd); }

// There is no disabled state: every window takes input.
BOOL KWinWindowManager::IsWindowEnabled(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL KWinWindowManager::EnableWindow(WindowHandle, BOOL) { return 0; }

BOOL KWinWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                     std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t KWinWindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w != nullptr && processId != nullptr) *processId = w->pid;
  return 0;  // no thread is named
}

BOOL KWinWindowManager::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  return wm::LocalProcessImageName(processId, buffer, size);
}

// The owner: the window this one is transient for, while KWin lists it.
WindowHandle KWinWindowManager::GetParent(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr || w->parentUuid.empty()) return 0;
  for (const Window& other : impl_->list.windows) {
    if (other.uuid == w->parentUuid) return other.handle == hwnd ? 0 : other.handle;
  }
  return 0;
}

std::uint32_t KWinWindowManager::GetMenu(WindowHandle) { return 0; }

// KWin's frame geometry: the window with its decoration, in the
// compositor's global coordinates.
BOOL KWinWindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  if (rect == nullptr || hwnd == 0 || !impl_->Begin()) return 0;
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return 0;
  *rect = w->frame;
  return 1;
}

std::int32_t KWinWindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                                std::uint32_t points) {
  if (!impl_->Begin()) return 0;
  const auto origin = [&](WindowHandle h, std::int32_t& x, std::int32_t& y) {
    x = y = 0;
    if (h == 0) return true;
    const Window* w = impl_->Find(h);
    if (w == nullptr) return false;
    x = w->frame.Left;
    y = w->frame.Top;
    return true;
  };
  std::int32_t fx, fy, tx, ty;
  if (!origin(from, fx, fy) || !origin(to, tx, ty)) return 0;
  return MapPointsBy(rect, points, WrapSub(fx, tx), WrapSub(fy, ty));
}

// Topmost first, by KWin's stacking order, from a list no older than the
// sync interval (the one Unavailable() took a moment ago, say).
BOOL KWinWindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr || !impl_->Begin()) return 0;
  std::vector<WindowHandle> handles;
  for (const Window* w : impl_->Stacked()) handles.push_back(w->handle);
  // The callback may read windows, and a read may list again: the walk
  // goes by handle.
  for (const WindowHandle h : handles) {
    if (proc(h, lParam) == 0) break;
  }
  return 1;
}

// A window has no child windows that another program could see.
BOOL KWinWindowManager::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr) return 0;
  if (parent == 0) return EnumWindows(proc, lParam);
  return IsWindow(parent);
}

std::uint32_t KWinWindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  return utf::UpperCaseUtf8(buffer, length);
}

// KWin rings no bell for another program.
BOOL KWinWindowManager::MessageBeep(std::uint32_t) { return 0; }

WindowHandle KWinWindowManager::WindowFromPoint(TPoint point) {
  if (!impl_->Begin()) return 0;
  return impl_->WindowAt(point);
}

HWINEVENTHOOK KWinWindowManager::SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, WINEVENTPROC proc,
                                                 std::intptr_t context) {
  if (proc == nullptr || eventMin > eventMax || !impl_->Begin() || !impl_->StartWatch()) return 0;
  return impl_->hooks.Add(eventMin, eventMax, proc, context);
}

BOOL KWinWindowManager::UnhookWinEvent(HWINEVENTHOOK hook) {
  if (!impl_->hooks.Remove(hook)) return 0;
  if (impl_->hooks.Empty()) impl_->StopWatch();
  return 1;
}

std::int32_t KWinWindowManager::PumpEvents(std::uint32_t timeoutMs) { return impl_->Pump(timeoutMs); }

std::int32_t KWinWindowManager::TrackClick(TPoint* point) { return impl_->TrackClick(point); }

std::uintptr_t KWinWindowManager::ShowFrame(TRect screenRect, std::int32_t) {
  if (!impl_->Begin()) return 0;
  return impl_->ShowFrame(screenRect);
}

void KWinWindowManager::HideFrame(std::uintptr_t frame) { impl_->HideFrame(frame); }

}  // namespace quendel::kwin
