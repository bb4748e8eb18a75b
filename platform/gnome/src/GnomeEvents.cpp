// WinEvent hooks: the extension's Changed signal as the user32 events of the
// window it names (GnomeBridge.cpp reads the signal), delivered by
// PumpEvents.
//
//   created     EVENT_OBJECT_CREATE        title      EVENT_OBJECT_NAMECHANGE
//   destroyed   EVENT_OBJECT_DESTROY       geometry   EVENT_OBJECT_LOCATIONCHANGE
//   state (minimized, maximized, above, full screen)  EVENT_OBJECT_STATECHANGE
#include <algorithm>
#include <chrono>
#include <thread>

#include "GnomeInternal.h"

namespace quendel::gnome {

using namespace detail;
using namespace wm;
using Impl = GnomeWindowManager::Impl;

namespace {
std::uint64_t Key(std::uint32_t event, WindowHandle id) { return (std::uint64_t{event} << 32) | id; }
}  // namespace

void Impl::Note(std::uint32_t event, WindowHandle id) {
  if (hooks.Empty() || id == 0) return;
  // A move sends a burst of the same event: one of each is enough until
  // delivered (the reader reads the window as it is then). Every retitle
  // is passed on: a reader counts them.
  if (event != EVENT_OBJECT_NAMECHANGE && !waiting.insert(Key(event, id)).second) return;
  hooks.Queue(event, id);
}

std::int32_t Impl::Pump(std::uint32_t timeoutMs) {
  if (!Ok() || hooks.Empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return 0;
  }
  TakeIn();
  if (!hooks.HasQueued() && reason.empty()) {
    // sd_bus_wait returns early when a signal of the process interrupts it.
    sd_bus_wait(bus.get(), static_cast<std::uint64_t>(timeoutMs) * 1000);
    TakeIn();
  }
  waiting.clear();
  return hooks.DeliverQueued();
}

}  // namespace quendel::gnome
