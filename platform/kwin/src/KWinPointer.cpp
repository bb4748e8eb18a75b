// Highlight and pick, through what KWin itself offers.
//
// Highlight: KWin's highlight effect (org.kde.KWin.HighlightWindow on
// /org/kde/KWin/HighlightWindow) shows the windows it is given and fades
// the rest. A frame is asked for a screen rectangle: it is shown for the
// topmost window whose frame is that rectangle; a rectangle that is no
// window's, or a KWin without the effect, shows nothing (ShowFrame
// answers 0, and the tool says so).
//
// Pick: KWin's own window query (/KWin queryWindowInfo) turns the pointer
// into a cross until the user clicks a window (Escape or a right click
// cancel) and answers that window. The click's point is the pointer's
// place after it (the list script's workspace.cursorPos); WindowFromPoint
// at that point answers the window KWin named.
#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using Impl = KWinWindowManager::Impl;

bool Impl::Highlight(const std::vector<std::string>& uuids) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &m, kKWinService, "/org/kde/KWin/HighlightWindow",
                                         "org.kde.KWin.HighlightWindow", "highlightWindows");
  dbus::MessagePtr call(m);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "s");
  for (const std::string& u : uuids) {
    if (r >= 0) r = sd_bus_message_append(m, "s", u.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_call(bus.get(), m, static_cast<std::uint64_t>(opt.answerTimeoutMs) * 1000, &error, &reply);
  dbus::MessagePtr owned(reply);
  sd_bus_error_free(&error);
  return r >= 0;
}

std::uintptr_t Impl::ShowFrame(TRect rect) {
  for (const Window* w : Stacked()) {
    if (w->minimized || !(w->frame == rect)) continue;
    std::vector<std::string> shown;
    for (const auto& [frame, uuid] : frames) shown.push_back(uuid);
    shown.push_back(w->uuid);
    if (!Highlight(shown)) return 0;
    const std::uintptr_t id = nextFrame++;
    frames[id] = w->uuid;
    return id;
  }
  return 0;
}

void Impl::HideFrame(std::uintptr_t frame) {
  if (frames.erase(frame) == 0 || !Ok()) return;
  std::vector<std::string> shown;
  for (const auto& [id, uuid] : frames) shown.push_back(uuid);
  Highlight(shown);
}

namespace {

struct Query {
  bool done = false;
  bool cancelled = false;
  std::string uuid;
};

int OnQuery(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* q = static_cast<Query*>(userdata);
  q->done = true;
  if (sd_bus_message_is_method_error(m, nullptr)) {
    q->cancelled = true;  // KWin answers a cancelled query with an error
    return 0;
  }
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return 0;
    const char* value = nullptr;
    if (std::string_view(key) == "uuid" && sd_bus_message_read(m, "v", "s", &value) >= 0 && value != nullptr) {
      q->uuid = value;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

}  // namespace

std::int32_t Impl::TrackClick(TPoint* point) {
  if (!Ok()) return -1;
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &m, kKWinService, "/KWin", "org.kde.KWin", "queryWindowInfo");
  dbus::MessagePtr call(m);
  Query q;
  sd_bus_slot* slot = nullptr;
  // The user takes their time: no time-out, but a signal ends the wait.
  if (r >= 0) r = sd_bus_call_async(bus.get(), &slot, m, &OnQuery, &q, UINT64_MAX);
  if (r < 0) return -1;
  while (!q.done && Ok()) {
    if (!Process(Clock::now() + std::chrono::seconds(1)) || interrupted) break;
  }
  sd_bus_slot_unref(slot);
  if (!q.done || q.cancelled || q.uuid.empty()) return 0;
  if (!Refresh()) return -1;
  picked = q.uuid;
  pickedAt = list.cursor;
  if (point != nullptr) *point = list.cursor;
  return 1;
}

std::optional<WindowHandle> Impl::PickedAt(TPoint p) {
  if (picked.empty() || p.X != pickedAt.X || p.Y != pickedAt.Y) return std::nullopt;
  for (const Window& w : list.windows) {
    if (w.uuid == picked) return w.handle;
  }
  return std::nullopt;
}

}  // namespace quendel::kwin
