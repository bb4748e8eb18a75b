// WinEvent hooks: what the toplevel protocol says changed, as the user32
// events of the window it is about, delivered by PumpEvents.
//
//   a toplevel listed (its handle given)   EVENT_OBJECT_CREATE
//   a toplevel closed                      EVENT_OBJECT_DESTROY
//   its title                              EVENT_OBJECT_NAMECHANGE, one per retitle
//   minimized, maximized, restored         EVENT_OBJECT_STATECHANGE
//   its parent                             EVENT_OBJECT_LOCATIONCHANGE
//
// The protocol tells nothing of moves and sizes, nor sway's IPC without a
// subscription: no location events for those.
#include <algorithm>
#include <chrono>
#include <thread>

#include "WaylandInternal.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;
using Impl = WaylandWindowManager::Impl;

void Impl::Note(std::uint32_t event, WindowHandle id) { hooks.Queue(event, id); }

void Impl::NoteChanges(const Facts& before, const Facts& after, WindowHandle id) {
  if (before.title != after.title) Note(EVENT_OBJECT_NAMECHANGE, id);
  if (before.minimized != after.minimized || before.maximized != after.maximized ||
      before.fullscreen != after.fullscreen) {
    Note(EVENT_OBJECT_STATECHANGE, id);
  }
  if (before.parent != after.parent) Note(EVENT_OBJECT_LOCATIONCHANGE, id);
}

std::int32_t Impl::Pump(std::uint32_t timeoutMs) {
  if (!Ok() || hooks.Empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return 0;
  }
  if (!hooks.HasQueued()) WaitEvents(static_cast<int>(std::min<std::uint32_t>(timeoutMs, 1u << 30)));
  // The hooks may read windows (and so take in more events): what is here
  // now is delivered, in order.
  return hooks.DeliverQueued();
}

}  // namespace quendel::wayland
