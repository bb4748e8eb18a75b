// The X11 backend: the user32-style operations of quendel/wm.h over XCB.
//
// This file is the public class only: each operation checks its arguments,
// starts with Begin() and hands the work to one Impl operation, then copies
// the result out the way user32 does. X11Internal.h tells how an operation
// runs and which file holds what.
#include "quendel/x11/X11WindowManager.h"

#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "X11Internal.h"
#include "quendel/x11/X11Text.h"
#include "quendel/LocalProcess.h"
#include "quendel/UpperCaseUtf8.h"

namespace quendel::x11 {

using namespace wm;

namespace {

// Copies text (already cut to maxCount - 1 bytes) and its NUL to buffer.
std::int32_t CopyOut(const std::string& text, char* buffer) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::int32_t>(text.size());
}

}  // namespace

X11WindowManager::X11WindowManager(X11Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

X11WindowManager::~X11WindowManager() = default;

std::unique_ptr<X11WindowManager> CreateX11WindowManager(X11Options options) {
  return std::make_unique<X11WindowManager>(std::move(options));
}

std::string X11WindowManager::Unavailable() { return impl_->Unavailable(); }

WindowHandle X11WindowManager::RootWindow() const { return impl_->c != nullptr ? impl_->root : 0; }

void X11WindowManager::DropCache() { impl_->DropRecords(); }

X11Stats X11WindowManager::Stats() const { return impl_->stats; }

HWINEVENTHOOK X11WindowManager::SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                               WINEVENTPROC proc, std::intptr_t context) {
  if (proc == nullptr || eventMin > eventMax || !impl_->Begin()) return 0;
  return impl_->AddWinHook(eventMin, eventMax, proc, context);
}

BOOL X11WindowManager::UnhookWinEvent(HWINEVENTHOOK hook) { return impl_->RemoveWinHook(hook) ? 1 : 0; }

std::int32_t X11WindowManager::PumpEvents(std::uint32_t timeoutMs) {
  const std::int32_t delivered = impl_->PumpWinEvents(timeoutMs);
  impl_->AfterWait();
  return delivered;
}

BOOL X11WindowManager::IsWindow(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Self(hwnd) != nullptr ? 1 : 0;
}

std::int32_t X11WindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return CopyOut(d.WindowText(hwnd, static_cast<std::size_t>(maxCount) - 1), buffer);
}

std::intptr_t X11WindowManager::SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t,
                                             std::intptr_t lParam) {
  Impl& d = *impl_;
  if (msg != WM_SETTEXT || hwnd == 0 || !d.Begin()) return 0;
  std::string_view value;
  if (lParam != 0) value = reinterpret_cast<const char*>(lParam);
  return d.SetText(hwnd, value) ? 1 : 0;
}

std::int32_t X11WindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return CopyOut(d.ClassName(hwnd, static_cast<std::size_t>(maxCount) - 1), buffer);
}

std::int32_t X11WindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  Impl& d = *impl_;
  if (hwnd == 0 || (index != GWL_STYLE && index != GWL_EXSTYLE) || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  if (!s.ok) return 0;
  if (index == GWL_STYLE) return static_cast<std::int32_t>(d.StyleOf(s));
  return s.above ? static_cast<std::int32_t>(WS_EX_TOPMOST) : 0;
}

std::uint32_t X11WindowManager::GetClassLongA(WindowHandle, std::int32_t) { return 0; }

BOOL X11WindowManager::IsZoomed(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  return s.ok && s.maximized && !s.iconic ? 1 : 0;
}

BOOL X11WindowManager::IsIconic(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  return s.ok && s.iconic ? 1 : 0;
}

BOOL X11WindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return d.Show(hwnd, cmdShow);
}

BOOL X11WindowManager::IsWindowVisible(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return d.Visible(hwnd) ? 1 : 0;
}

BOOL X11WindowManager::IsWindowEnabled(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL X11WindowManager::EnableWindow(WindowHandle, BOOL) { return 0; }

BOOL X11WindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return d.Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t X11WindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  std::uint32_t pid = 0;
  if (d.ProcessId(hwnd, pid) && processId != nullptr) *processId = pid;
  return 0;  // X has no threads to name
}

BOOL X11WindowManager::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  // Process ids are the local machine's (X-Resource gives only local
  // clients'), so the local process table names them.
  return wm::CopyProcessImageName(impl_->processPaths.Of(processId), buffer, size);
}

WindowHandle X11WindowManager::GetParent(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  if (!s.ok) return 0;
  if (s.kind != Impl::Kind::TopLevel) return s.parent;
  return s.owner;
}

std::uint32_t X11WindowManager::GetMenu(WindowHandle) { return 0; }

BOOL X11WindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  Impl& d = *impl_;
  if (rect == nullptr || hwnd == 0 || !d.Begin()) return 0;
  return d.OuterRect(hwnd, *rect) ? 1 : 0;
}

std::int32_t X11WindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                               std::uint32_t points) {
  Impl& d = *impl_;
  if (!d.Begin()) return 0;
  std::int32_t dx = 0, dy = 0;
  if (!d.Offset(from, to, dx, dy)) return 0;
  return MapPointsBy(rect, points, dx, dy);
}

BOOL X11WindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  Impl& d = *impl_;
  if (proc == nullptr || !d.Begin()) return 0;
  for (xcb_window_t w : d.EnumerateTopLevels()) {
    if (proc(w, lParam) == 0) break;
  }
  return 1;
}

BOOL X11WindowManager::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  Impl& d = *impl_;
  if (proc == nullptr) return 0;
  if (parent == 0) return EnumWindows(proc, lParam);
  if (!d.Begin()) return 0;
  const std::vector<xcb_window_t> list = d.Descendants(parent);
  for (xcb_window_t w : list) {
    if (proc(w, lParam) == 0) break;
  }
  return list.empty() ? 0 : 1;
}

std::uint32_t X11WindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  return utf::UpperCaseUtf8(buffer, length);
}

BOOL X11WindowManager::MessageBeep(std::uint32_t) {
  Impl& d = *impl_;
  if (!d.Ok()) return 0;
  d.Beep();
  return 1;
}

}  // namespace quendel::x11
