// The KWin backend: the user32-style operations of quendel/wm.h over
// KWin's scripting. This file is the public class only: the reads are
// CachedWindowManager's, answered from the list that Begin() keeps fresh
// enough; writes are handed to the Impl. KWinInternal.h tells how an
// exchange with KWin runs and which file holds what.
#include "quendel/kwin/KWinWindowManager.h"

#include <string>

#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using namespace wm;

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

// A walk takes the list as it is when it is no older than the sync
// interval (the one Unavailable() took a moment ago, say).
bool KWinWindowManager::Sync(bool) { return impl_->Begin(); }

// KWin's frame geometry: the window with its decoration, in the
// compositor's global coordinates.
std::optional<CachedWindow> KWinWindowManager::Cached(WindowHandle hwnd) const {
  const Window* w = impl_->Find(hwnd);
  if (w == nullptr) return std::nullopt;
  return CachedWindow{w->caption,   w->resourceClass, w->pid, w->frame, w->minimized,
                      w->maximized, w->keepAbove,     w->owner};
}

// By KWin's stacking order.
std::vector<WindowHandle> KWinWindowManager::Listed() const {
  std::vector<WindowHandle> handles;
  for (const Window* w : impl_->Stacked()) handles.push_back(w->handle);
  return handles;
}

BOOL KWinWindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Show(hwnd, cmdShow);
}

BOOL KWinWindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                                     std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

// At the point of the last pick, the window KWin named there; elsewhere the
// topmost window shown there.
WindowHandle KWinWindowManager::WindowFromPoint(TPoint point) {
  if (!impl_->Begin()) return 0;
  if (const WindowHandle picked = impl_->PickedAt(point)) return picked;
  return TopmostAt(point);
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
