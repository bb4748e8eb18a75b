// The GNOME Shell backend: the user32-style operations of quendel/wm.h over
// the extension's window bridge.
//
// This file is the public class: the reads, and the checks before a
// write, are CachedWindowManager's, over the Impl's list; each other
// operation starts with Begin() (GnomeInternal.h tells how an operation
// runs and which file holds what).
#include <string>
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

CachedWindowList& GnomeWindowManager::Cache() { return *impl_; }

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
