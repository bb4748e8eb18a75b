// The WinEvent hooks a window manager has set, for backends to keep: each
// hook's handle, event range, callback and context, and the delivery of one
// event to the hooks it concerns. A callback may set or remove hooks while
// it is called; an event is handed to the hooks there were when it came.
// Backends whose desktop tells changes between two PumpEvents queue them
// here (Queue) and hand them over in PumpEvents (DeliverQueued).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "quendel/wm.h"

namespace quendel::wm {

class WinEventHooks {
 public:
  // A new hook's handle (never 0), or 0 for a null callback or an empty
  // range. `native` is what the backend's own system knows the hook by,
  // if anything (user32's hook handle).
  HWINEVENTHOOK Add(std::uint32_t eventMin, std::uint32_t eventMax, WINEVENTPROC proc,
                    std::intptr_t context, std::uintptr_t native = 0);
  // Removes the hook; false when there is none of that handle. *native
  // (when asked for) is what Add was given for it.
  bool Remove(HWINEVENTHOOK hook, std::uintptr_t* native = nullptr);
  bool Empty() const { return hooks_.empty(); }

  // Keeps an event of a window (OBJID_WINDOW, CHILDID_SELF) for
  // DeliverQueued: nothing while no hook is set, or for window 0. At most
  // kMaxQueued wait; a burst beyond it loses the oldest (a reader reads the
  // window again anyway).
  static constexpr std::size_t kMaxQueued = 65536;
  void Queue(std::uint32_t event, WindowHandle hwnd);
  bool HasQueued() const { return !queued_.empty(); }
  void ClearQueued() { queued_.clear(); }
  // Delivers every event queued, in the order they came (those the hooks
  // queue meanwhile wait for the next call); returns how many hooks were
  // called.
  std::int32_t DeliverQueued();

  // Calls every hook whose range holds the event (only the hooks added with
  // `native`, when it is not 0); returns how many were called.
  std::int32_t Deliver(std::uint32_t event, WindowHandle hwnd, std::int32_t idObject,
                       std::int32_t idChild, std::uint32_t thread, std::uint32_t time,
                       std::uintptr_t native = 0) const;

 private:
  struct Hook {
    HWINEVENTHOOK id;
    std::uint32_t eventMin, eventMax;
    WINEVENTPROC proc;
    std::intptr_t context;
    std::uintptr_t native;
  };
  std::vector<Hook> hooks_;
  std::deque<std::pair<std::uint32_t, WindowHandle>> queued_;
  HWINEVENTHOOK next_ = 1;
};

}  // namespace quendel::wm
