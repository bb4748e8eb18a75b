#include "quendel/WinEventHooks.h"

#include <algorithm>
#include <chrono>

namespace quendel::wm {

HWINEVENTHOOK WinEventHooks::Add(std::uint32_t eventMin, std::uint32_t eventMax, WINEVENTPROC proc,
                                 std::intptr_t context, std::uintptr_t native) {
  if (proc == nullptr || eventMin > eventMax) return 0;
  const HWINEVENTHOOK id = next_++;
  if (next_ == 0) next_ = 1;
  hooks_.push_back({id, eventMin, eventMax, proc, context, native});
  return id;
}

bool WinEventHooks::Remove(HWINEVENTHOOK hook, std::uintptr_t* native) {
  const auto it = std::find_if(hooks_.begin(), hooks_.end(), [hook](const Hook& h) { return h.id == hook; });
  if (it == hooks_.end()) return false;
  if (native != nullptr) *native = it->native;
  hooks_.erase(it);
  return true;
}

std::int32_t WinEventHooks::Deliver(std::uint32_t event, WindowHandle hwnd, std::int32_t idObject,
                                    std::int32_t idChild, std::uint32_t thread, std::uint32_t time,
                                    std::uintptr_t native) const {
  const std::vector<Hook> hooks = hooks_;  // a callback may set or remove hooks
  std::int32_t called = 0;
  for (const Hook& h : hooks) {
    if (event < h.eventMin || event > h.eventMax) continue;
    if (native != 0 && h.native != native) continue;
    h.proc(h.id, event, hwnd, idObject, idChild, thread, time, h.context);
    ++called;
  }
  return called;
}

void WinEventHooks::Queue(std::uint32_t event, WindowHandle hwnd) {
  if (Empty() || hwnd == 0) return;
  if (queued_.size() >= kMaxQueued) queued_.pop_front();
  queued_.emplace_back(event, hwnd);
}

std::int32_t WinEventHooks::DeliverQueued() {
  std::deque<std::pair<std::uint32_t, WindowHandle>> now;
  now.swap(queued_);
  const auto time = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  std::int32_t delivered = 0;
  for (const auto& [event, hwnd] : now) delivered += Deliver(event, hwnd, OBJID_WINDOW, CHILDID_SELF, 0, time);
  return delivered;
}

}  // namespace quendel::wm
