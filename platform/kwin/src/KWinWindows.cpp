// The list: the list script's answer read into window records, the
// handles given them, maximize states where the script could not read
// them, and the snapshot the reads answer from (CachedWindowManager's
// view of it).
#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using Impl = KWinWindowManager::Impl;

namespace detail {

namespace {

using nlohmann::json;

std::int32_t Int(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return 0;
  return static_cast<std::int32_t>(v);
}

std::string Text(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool ParseList(std::string_view text, List& out, std::string* why) {
  out = List{};
  const json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (why != nullptr) *why = "KWin's script answered something other than a list";
    return false;
  }
  if (j.contains("error")) {
    if (why != nullptr) *why = "KWin's script failed: " + Text(j, "error");
    return false;
  }
  const auto windows = j.find("windows");
  if (windows == j.end() || !windows->is_array()) {
    if (why != nullptr) *why = "KWin's script answered no window list";
    return false;
  }
  out.plasma = Int(j, "plasma");
  if (const auto c = j.find("cursor"); c != j.end() && c->is_object()) out.cursor = TPoint{Int(*c, "x"), Int(*c, "y")};
  for (const json& w : *windows) {
    if (!w.is_object()) continue;
    Window r;
    r.uuid = Text(w, "id");
    if (r.uuid.empty()) continue;
    const std::int64_t xid = Int(w, "xid");
    r.xid = xid > 0 && xid < static_cast<std::int64_t>(kWaylandHandleBit) ? static_cast<std::uint32_t>(xid) : 0;
    r.caption = Text(w, "caption");
    r.resourceClass = Text(w, "resourceClass");
    r.resourceName = Text(w, "resourceName");
    const std::int32_t pid = Int(w, "pid");
    r.pid = pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
    const std::int32_t x = Int(w, "x"), y = Int(w, "y");
    r.frame = TRect{x, y, wm::WrapAdd(x, Int(w, "width")), wm::WrapAdd(y, Int(w, "height"))};
    r.minimized = Flag(w, "minimized");
    r.keepAbove = Flag(w, "keepAbove");
    r.fullScreen = Flag(w, "fullScreen");
    r.maximizeMode = w.contains("maximizeMode") ? Int(w, "maximizeMode") : -1;
    r.maximized = r.maximizeMode == 3;
    r.stacking = Int(w, "stacking");
    r.parentUuid = Text(w, "parent");
    out.windows.push_back(std::move(r));
  }
  return true;
}

WindowHandle HandleOfUuid(std::string_view uuid) {
  std::uint32_t h = 2166136261u;
  for (const char c : uuid) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h &= kWaylandHandleBit - 1;
  return kWaylandHandleBit | (h == 0 ? 1 : h);
}

void AssignHandles(std::vector<Window>& windows) {
  // Wayland windows in the order of their ids, so that a meeting of two
  // hashes resolves alike in every process.
  std::vector<Window*> wayland;
  std::unordered_map<WindowHandle, bool> taken;
  for (Window& w : windows) {
    if (w.xid != 0) {
      w.handle = w.xid;
      taken[w.handle] = true;
    } else {
      wayland.push_back(&w);
    }
  }
  std::sort(wayland.begin(), wayland.end(), [](const Window* a, const Window* b) { return a->uuid < b->uuid; });
  for (Window* w : wayland) {
    WindowHandle h = HandleOfUuid(w->uuid);
    while (taken.count(h) != 0) h = h + 1 >= 0x80000000u ? kWaylandHandleBit | 1 : h + 1;
    w->handle = h;
    taken[h] = true;
  }
}

}  // namespace detail

bool Impl::Begin() {
  if (!Ok()) return false;
  // Take what has come (answers of a script ended by a time-out, events).
  if (!Process(Clock::now(), false)) return false;
  if (!stale && listTime && Clock::now() - *listTime < std::chrono::milliseconds(opt.syncIntervalMs)) return true;
  return Refresh();
}

bool Impl::Refresh() {
  if (!Ok()) return false;
  const std::string token = NewToken();
  std::string answer;
  if (!RunScript(ListScript(uniqueName, token), token, &answer)) return false;
  List fresh;
  std::string why;
  if (!ParseList(answer, fresh, &why)) return Fail(why);
  if (!ReadMaximized(fresh.windows)) return false;
  AssignHandles(fresh.windows);
  std::unordered_map<std::string_view, WindowHandle> handleOf;
  for (const Window& w : fresh.windows) handleOf.emplace(w.uuid, w.handle);
  for (Window& w : fresh.windows) {
    const auto owner = handleOf.find(w.parentUuid);
    w.owner = w.parentUuid.empty() || owner == handleOf.end() ? 0 : owner->second;
  }
  list = std::move(fresh);
  if (list.plasma != 0) plasma = list.plasma;
  byHandle.clear();
  for (std::size_t i = 0; i < list.windows.size(); ++i) byHandle[list.windows[i].handle] = i;
  listTime = Clock::now();
  stale = false;
  return true;
}

namespace {

// One getWindowInfo on its way.
struct InfoCall {
  Window* window = nullptr;
  sd_bus_slot* slot = nullptr;
  bool done = false;
};

// Reads maximizeHorizontal and maximizeVertical (KWin 5.27 answers them
// as numbers; a boolean is taken too) from getWindowInfo's a{sv}.
int OnInfo(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* call = static_cast<InfoCall*>(userdata);
  call->done = true;
  if (sd_bus_message_is_method_error(m, nullptr)) return 0;
  bool horizontal = false, vertical = false;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return 0;
    const bool h = std::strcmp(key, "maximizeHorizontal") == 0, v = std::strcmp(key, "maximizeVertical") == 0;
    if (h || v) {
      char type = 0;
      const char* contents = nullptr;
      if (sd_bus_message_peek_type(m, &type, &contents) < 0 || contents == nullptr) return 0;
      bool value = false;
      if (std::strcmp(contents, "i") == 0) {
        std::int32_t i = 0;
        if (sd_bus_message_read(m, "v", "i", &i) < 0) return 0;
        value = i != 0;
      } else if (std::strcmp(contents, "b") == 0) {
        int b = 0;
        if (sd_bus_message_read(m, "v", "b", &b) < 0) return 0;
        value = b != 0;
      } else if (sd_bus_message_skip(m, "v") < 0) {
        return 0;
      }
      (h ? horizontal : vertical) = value;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  call->window->maximized = horizontal && vertical;
  return 0;
}

}  // namespace

bool Impl::ReadMaximized(std::vector<Window>& windows) {
  std::vector<InfoCall> calls;
  calls.reserve(windows.size());
  for (Window& w : windows) {
    if (w.maximizeMode < 0) calls.push_back(InfoCall{&w});
  }
  if (calls.empty()) return true;
  const std::uint64_t timeoutUs = static_cast<std::uint64_t>(opt.answerTimeoutMs) * 1000;
  for (InfoCall& c : calls) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &m, kKWinService, "/KWin", "org.kde.KWin", "getWindowInfo");
    dbus::MessagePtr owned(m);
    if (r >= 0) r = sd_bus_message_append(m, "s", c.window->uuid.c_str());
    if (r >= 0) r = sd_bus_call_async(bus.get(), &c.slot, m, &OnInfo, &c, timeoutUs);
    if (r < 0) c.done = true;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(opt.answerTimeoutMs);
  const auto allDone = [&] { return std::all_of(calls.begin(), calls.end(), [](const InfoCall& c) { return c.done; }); };
  while (!allDone() && Ok() && Clock::now() < deadline) Process(deadline);
  for (InfoCall& c : calls) sd_bus_slot_unref(c.slot);
  if (!Ok()) return false;
  if (!allDone()) return FailCall("KWin did not answer within " + SecondsText(opt.answerTimeoutMs) + " (getWindowInfo)");
  return true;
}

const Window* Impl::Find(WindowHandle h) const {
  const auto it = byHandle.find(h);
  return it == byHandle.end() ? nullptr : &list.windows[it->second];
}

std::vector<const Window*> Impl::Stacked() const {
  std::vector<const Window*> out;
  for (const Window& w : list.windows) out.push_back(&w);
  std::stable_sort(out.begin(), out.end(), [](const Window* a, const Window* b) { return a->stacking > b->stacking; });
  return out;
}

bool Impl::Sync(bool) { return Begin(); }

// KWin's frame geometry: the window with its decoration, in the
// compositor's global coordinates.
std::optional<wm::CachedWindow> Impl::Cached(WindowHandle h) const {
  const Window* w = Find(h);
  if (w == nullptr) return std::nullopt;
  return wm::CachedWindow{w->caption,   w->resourceClass, w->pid, w->frame, w->minimized,
                          w->maximized, w->keepAbove,     w->owner};
}

std::vector<WindowHandle> Impl::Listed() const {
  std::vector<WindowHandle> handles;
  for (const Window* w : Stacked()) handles.push_back(w->handle);
  return handles;
}

}  // namespace quendel::kwin
