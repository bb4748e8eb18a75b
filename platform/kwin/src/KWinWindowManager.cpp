// The KWin backend: the user32-style operations of quendel/wm.h over
// KWin's scripting. This file is the public class only: the reads, and
// the checks before a write, are CachedWindowManager's, over the Impl's
// list; the rest is handed to the Impl. KWinInternal.h tells how an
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

CachedWindowList& KWinWindowManager::Cache() { return *impl_; }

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
