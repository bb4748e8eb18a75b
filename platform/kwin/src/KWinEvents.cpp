// WinEvent hooks: while a hook is set, one script stays loaded in KWin and
// pushes an event per change of a window, naming it:
//
//   clientAdded / windowAdded               EVENT_OBJECT_CREATE
//   clientRemoved / windowRemoved           EVENT_OBJECT_DESTROY
//   captionChanged                          EVENT_OBJECT_NAMECHANGE
//   frameGeometryChanged                    EVENT_OBJECT_LOCATIONCHANGE
//   minimizedChanged, keepAboveChanged,     EVENT_OBJECT_STATECHANGE
//   fullScreenChanged, clientMaximizeSet
//   (5.27) / maximizedChanged (6)
//
// KWin leaving the bus (org.kde.KWin changing hands) makes the manager
// unavailable, and the watch ends with that line.
// An event makes the next read list again. The script is unloaded when the
// last hook goes, and when the manager ends (at exit; the tool ends its
// watch on SIGINT and SIGTERM). One left behind by a process killed
// outright is cleared by the next process (KWinScripting.cpp, ClearStale).
#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using namespace wm;
using Impl = KWinWindowManager::Impl;

namespace {

// org.kde.KWin changed hands: the KWin the scripts ran in is gone.
int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* self = static_cast<Impl*>(userdata);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) >= 0 && std::string_view(name) == kKWinService &&
      self->kwinOwner != after) {
    self->Fail("KWin left the session bus");
  }
  return 0;
}

}  // namespace

bool Impl::StartWatch() {
  if (!watchPlugin.empty()) return true;
  if (ownerSlot == nullptr &&
      sd_bus_match_signal(bus.get(), &ownerSlot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", &OnOwnerChanged, this) < 0) {
    ownerSlot = nullptr;
  }
  const std::string token = NewToken();
  std::string answer;
  return RunScript(WatchScript(uniqueName, token), token, &answer, true, &watchPlugin);
}

void Impl::StopWatch() {
  if (watchPlugin.empty()) return;
  Unload(watchPlugin);
  watchPlugin.clear();
  hooks.ClearQueued();
}

void Impl::OnEvent(std::string_view kind, std::string_view text) {
  stale = true;
  if (hooks.Empty()) return;
  const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!j.is_object()) return;
  Window w;
  if (const auto id = j.find("id"); id != j.end() && id->is_string()) w.uuid = id->get<std::string>();
  if (const auto xid = j.find("xid"); xid != j.end() && xid->is_number_unsigned()) {
    const auto v = xid->get<std::uint64_t>();
    if (v < kWaylandHandleBit) w.xid = static_cast<std::uint32_t>(v);
  }
  if (w.uuid.empty()) return;
  // The handle the last list gave it (a meeting of hashes resolved there),
  // else the one it would be given.
  WindowHandle h = w.xid;
  if (h == 0) {
    h = HandleOfUuid(w.uuid);
    for (const Window& known : list.windows) {
      if (known.uuid == w.uuid) h = known.handle;
    }
  }
  std::uint32_t event = 0;
  if (kind == "create") {
    event = EVENT_OBJECT_CREATE;
  } else if (kind == "destroy") {
    event = EVENT_OBJECT_DESTROY;
  } else if (kind == "name") {
    event = EVENT_OBJECT_NAMECHANGE;
  } else if (kind == "location") {
    event = EVENT_OBJECT_LOCATIONCHANGE;
  } else if (kind == "state") {
    event = EVENT_OBJECT_STATECHANGE;
  } else {
    return;
  }
  hooks.Queue(event, h);
}

std::int32_t Impl::Pump(std::uint32_t timeoutMs) {
  if (!Ok() || hooks.Empty() || watchPlugin.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return 0;
  }
  if (!hooks.HasQueued()) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::min<std::uint32_t>(timeoutMs, 1u << 30));
    while (!hooks.HasQueued() && Ok() && Clock::now() < deadline) {
      if (!Process(deadline) || interrupted) break;
    }
  } else {
    Process(Clock::now(), false);
  }
  return hooks.DeliverQueued();
}

}  // namespace quendel::kwin
