// The session bus side of the backend: connecting, calling the extension's
// bridge, reading its list, and saying in one line why it cannot be used.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "GnomeInternal.h"
#include "quendel/gnome/GnomeExtension.h"

namespace quendel::gnome {

using namespace detail;
using Impl = GnomeWindowManager::Impl;

namespace {

constexpr std::uint64_t kUsecPerMs = 1000;

bool Named(const sd_bus_error& error, const char* name) { return error.name != nullptr && std::strcmp(error.name, name) == 0; }

// The extension's state as the shell's own extension service tells it
// (org.gnome.Shell.Extensions GetExtensionInfo): 1 enabled, 2 disabled,
// 3 error, 4 out of date, 6 initialized; 0 when the shell does not know
// it. *error gets the shell's error text for state 3.
int ExtensionState(sd_bus* bus, std::string* error) {
  dbus::Error e;
  sd_bus_message* raw = nullptr;
  if (sd_bus_call_method(bus, kShellName, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                         e.get(), &raw, "s", kExtensionUuid) < 0) {
    return 0;
  }
  const dbus::MessagePtr reply(raw);
  int state = 0;
  if (sd_bus_message_enter_container(raw, 'a', "{sv}") <= 0) return 0;
  while (sd_bus_message_enter_container(raw, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(raw, "s", &key) < 0) return state;
    if (std::strcmp(key, "state") == 0 && sd_bus_message_enter_container(raw, 'v', "d") > 0) {
      double value = 0;
      if (sd_bus_message_read(raw, "d", &value) < 0) return state;
      state = static_cast<int>(value);
      sd_bus_message_exit_container(raw);
    } else if (std::strcmp(key, "error") == 0 && sd_bus_message_enter_container(raw, 'v', "s") > 0) {
      const char* text = nullptr;
      if (sd_bus_message_read(raw, "s", &text) < 0) return state;
      if (error != nullptr && text != nullptr) *error = text;
      sd_bus_message_exit_container(raw);
    } else if (sd_bus_message_skip(raw, "v") < 0) {
      return state;
    }
    sd_bus_message_exit_container(raw);
  }
  return state;
}

const std::string kWhat = std::string("the window bridge (GNOME Shell extension ") + kExtensionUuid + ")";
const std::string kRun = std::string("run \"") + kInstallCommand + "\"";

// Why the shell answers but its bridge does not: what to run, and that the
// shell loads a new extension only at the next login.
std::string NotLoaded(sd_bus* bus) {
  std::string error;
  switch (ExtensionState(bus, &error)) {
    case 2:
    case 6:
      return kWhat + " is disabled: " + kRun + " to enable it";
    case 3:
      return kWhat + " failed in GNOME Shell (" + (error.empty() ? "no reason given" : error) + "): " + kRun +
             ", then log out and in again";
    case 4:
      return kWhat + " is not made for this GNOME Shell: " + kRun +
             " (it installs the variant for this version), then log out and in again";
    default:
      break;
  }
  const std::string dir = InstalledExtensionDir();
  if (!dir.empty()) {
    return kWhat + " is installed (" + dir + ") but GNOME Shell has not loaded it: " + kRun +
           " if you have not, then log out and in again (the shell loads new extensions at login)";
  }
  return "GNOME Shell lacks " + kWhat + ": " + kRun + ", then log out and in again";
}

int OnChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* impl = static_cast<Impl*>(userdata);
  const char* kind = nullptr;
  std::uint32_t id = 0;
  if (sd_bus_message_read(m, "su", &kind, &id) < 0) return 0;
  impl->stale = true;
  const std::string_view k(kind);
  if (k == "created") impl->Note(wm::EVENT_OBJECT_CREATE, id);
  else if (k == "destroyed") impl->Note(wm::EVENT_OBJECT_DESTROY, id);
  else if (k == "title") impl->Note(wm::EVENT_OBJECT_NAMECHANGE, id);
  else if (k == "geometry") impl->Note(wm::EVENT_OBJECT_LOCATIONCHANGE, id);
  else if (k == "state") impl->Note(wm::EVENT_OBJECT_STATECHANGE, id);
  return 0;
}

int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* impl = static_cast<Impl*>(userdata);
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
  if (std::strcmp(name, kShellName) == 0 && (after == nullptr || *after == '\0')) {
    impl->Lose("GNOME Shell left the session bus");
  }
  return 0;
}

}  // namespace

void Impl::Lose(std::string why) {
  if (reason.empty()) reason = std::move(why);
  windows.clear();
}

void Impl::Connect() {
  connected = true;
  std::string why;
  bus = dbus::OpenSessionBus(&why);
  if (!bus) return Lose(why);
  sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(opt.answerTimeoutMs) * kUsecPerMs);
  if (!dbus::NameHasOwner(bus.get(), kShellName)) {
    return Lose("GNOME Shell is not running on this session bus (no one owns org.gnome.Shell)");
  }
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(bus.get(), &slot, kShellName, kBridgePath, kBridgeInterface, "Changed", OnChanged, this) >= 0) {
    changedMatch.reset(slot);
  }
  slot = nullptr;
  if (sd_bus_match_signal(bus.get(), &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameOwnerChanged", OnOwnerChanged, this) >= 0) {
    ownerMatch.reset(slot);
  }
  dbus::MessagePtr reply;
  if (!Call("About", &reply, "")) return;
  const char *version = nullptr, *style = nullptr;
  std::uint32_t api = 0;
  if (sd_bus_message_read(reply.get(), "sus", &version, &api, &style) < 0) {
    return Lose("GNOME Shell's window bridge answered About with something else than (sus)");
  }
  shellVersion = version;
  variant = style;
}

bool Impl::Call(const char* method, dbus::MessagePtr* reply, const char* types, ...) {
  if (!bus || !reason.empty()) return false;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &raw, kShellName, kBridgePath, kBridgeInterface, method);
  const dbus::MessagePtr call(raw);
  if (r >= 0 && *types != '\0') {
    va_list ap;
    va_start(ap, types);
    r = sd_bus_message_appendv(call.get(), types, ap);
    va_end(ap);
  }
  dbus::Error error;
  sd_bus_message* answer = nullptr;
  if (r >= 0) r = sd_bus_call(bus.get(), call.get(), 0, error.get(), &answer);
  if (r >= 0) {
    if (reply != nullptr) reply->reset(answer);
    else sd_bus_message_unref(answer);
    return true;
  }
  if (Named(*error, SD_BUS_ERROR_UNKNOWN_METHOD) || Named(*error, SD_BUS_ERROR_UNKNOWN_OBJECT) ||
      Named(*error, SD_BUS_ERROR_UNKNOWN_INTERFACE)) {
    Lose(NotLoaded(bus.get()));
  } else if (Named(*error, SD_BUS_ERROR_ACCESS_DENIED)) {
    Lose("GNOME Shell's window bridge refused this program: it answers only programs of the user the shell runs as");
  } else if (r == -ETIMEDOUT || Named(*error, SD_BUS_ERROR_TIMEOUT) || Named(*error, SD_BUS_ERROR_NO_REPLY)) {
    // The bus answers "no reply" too for a call the shell took with it
    // when it went away.
    Lose(dbus::NameHasOwner(bus.get(), kShellName)
             ? "GNOME Shell did not answer within " + std::to_string(opt.answerTimeoutMs / 1000) + " s"
             : std::string("GNOME Shell left the session bus"));
  } else if (Named(*error, SD_BUS_ERROR_SERVICE_UNKNOWN) || Named(*error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    Lose("GNOME Shell left the session bus");
  } else {
    Lose("GNOME Shell's window bridge failed: " + dbus::ErrorText(*error, r));
  }
  return false;
}

void Impl::TakeIn() {
  if (!bus) return;
  for (;;) {
    const int r = sd_bus_process(bus.get(), nullptr);
    if (r == 0) return;
    if (r < 0) return Lose("lost the connection to the session bus");
  }
}

bool Impl::Begin() {
  if (!connected) Connect();
  if (!reason.empty()) return false;
  TakeIn();
  if (!reason.empty()) return false;
  if (stale || Clock::now() - listedAt >= std::chrono::milliseconds(opt.syncIntervalMs)) Refresh();
  return reason.empty();
}

bool Impl::Refresh() {
  dbus::MessagePtr reply;
  if (!Call("List", &reply, "")) return false;
  sd_bus_message* m = reply.get();
  std::vector<Window> now;
  const char* row = "(ussuiiiibbbbsuu)";
  if (sd_bus_message_enter_container(m, 'a', row) <= 0) {
    Lose("GNOME Shell's window bridge answered List with something else than a" + std::string(row));
    return false;
  }
  for (;;) {
    Window w;
    const char *title = nullptr, *wmClass = nullptr, *client = nullptr;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    int minimized = 0, maximized = 0, above = 0, fullscreen = 0;
    const int r = sd_bus_message_read(m, row, &w.id, &title, &wmClass, &w.pid, &x, &y, &width, &height, &minimized,
                                      &maximized, &above, &fullscreen, &client, &w.xid, &w.parent);
    if (r == 0) break;
    if (r < 0) {
      Lose("GNOME Shell's window bridge sent a list that cannot be read");
      return false;
    }
    if (w.id == 0) continue;
    w.title = title;
    w.wmClass = wmClass;
    w.rect = TRect{x, y, wm::WrapAdd(x, width), wm::WrapAdd(y, height)};
    w.minimized = minimized != 0;
    w.maximized = maximized != 0;
    w.above = above != 0;
    w.fullscreen = fullscreen != 0;
    w.x11 = std::strcmp(client, "x11") == 0;
    now.push_back(std::move(w));
  }
  windows = std::move(now);
  listedAt = Clock::now();
  stale = false;
  return true;
}

const Window* Impl::Find(WindowHandle id) const {
  if (id == 0) return nullptr;
  for (const Window& w : windows) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

bool Impl::Sync(bool walk) {
  if (walk) stale = true;
  return Begin();
}

std::optional<wm::CachedWindow> Impl::Cached(WindowHandle id) const {
  const Window* w = Find(id);
  if (w == nullptr) return std::nullopt;
  return wm::CachedWindow{w->title, w->wmClass, w->pid, w->rect, w->minimized, w->maximized, w->above, w->parent};
}

std::vector<WindowHandle> Impl::Listed() const {
  std::vector<WindowHandle> ids;
  for (const Window& w : windows) ids.push_back(w.id);
  return ids;
}

}  // namespace quendel::gnome
