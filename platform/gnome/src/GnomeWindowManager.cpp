// The GNOME Shell backend: the user32-style operations of quendel/wm.h over
// the extension's window bridge.
//
// This file is the public class: the reads are CachedWindowManager's,
// answered from the list the bridge gave; each other operation starts with
// Begin() (GnomeInternal.h tells how an operation runs and which file
// holds what).
#include <string>
#include <utility>
#include <vector>

#include "GnomeInternal.h"

namespace quendel::gnome {

using namespace detail;
using namespace wm;

GnomeWindowManager::GnomeWindowManager(GnomeOptions options) : impl_(std::make_unique<Impl>(options)) {}

GnomeWindowManager::~GnomeWindowManager() = default;

std::unique_ptr<WindowManager> CreateGnomeWindowManager() { return std::make_unique<GnomeWindowManager>(); }

std::string GnomeWindowManager::Unavailable() {
  impl_->Begin();
  return impl_->reason;
}

std::string GnomeWindowManager::ShellVersion() { return impl_->Begin() ? impl_->shellVersion : std::string(); }

std::string GnomeWindowManager::Variant() { return impl_->Begin() ? impl_->variant : std::string(); }

// A walk lists anew, so that a search sees the desktop as it is now.
bool GnomeWindowManager::Sync(bool walk) {
  if (walk) impl_->stale = true;
  return impl_->Begin();
}

std::optional<CachedWindow> GnomeWindowManager::Cached(WindowHandle hwnd) const {
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return std::nullopt;
  return CachedWindow{w->title, w->wmClass, w->pid, w->rect, w->minimized, w->maximized, w->above, w->parent};
}

// As the shell stacks them: the list comes topmost first.
std::vector<WindowHandle> GnomeWindowManager::Listed() const {
  std::vector<WindowHandle> ids;
  for (const Window& w : impl_->windows) ids.push_back(w.id);
  return ids;
}

BOOL GnomeWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Show(hwnd, cmdShow);
}

BOOL GnomeWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

// The topmost window whose frame holds the point; a minimized one is not
// on the screen. For the point of the click TrackClick just reported, the
// window that was there at the click (the end of a pick may raise another).
WindowHandle GnomeWindowManager::WindowFromPoint(TPoint point) {
  if (!impl_->Begin()) return 0;
  if (const auto picked = std::exchange(impl_->picked, std::nullopt); picked && picked->point == point) {
    if (picked->window == 0 || impl_->Find(picked->window) != nullptr) return picked->window;
  }
  return TopmostAt(point);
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
