// The connection to the compositor: connecting, binding the toplevel
// lists from the registry (the wlroots manager; the ext list where the
// build has it), reading events, and the reasons the compositor
// is unavailable.
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "WaylandInternal.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#ifdef QUENDEL_WAYLAND_EXT
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#endif

namespace quendel::wayland {

using namespace detail;

namespace {

// The highest version of the toplevel protocol this backend knows: version
// 3 adds the parent.
constexpr std::uint32_t kMaxVersion = 3;

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* self = static_cast<WaylandWindowManager::Impl*>(data);
#ifdef QUENDEL_WAYLAND_LAYER
  if (self->NoteFrameGlobal(name, interface, version)) return;
#endif
  if (std::strcmp(interface, "ext_foreign_toplevel_list_v1") == 0) {
    self->extOffered = true;
#ifdef QUENDEL_WAYLAND_EXT
    if (self->extList == nullptr) {
      self->extList = static_cast<ext_foreign_toplevel_list_v1*>(
          wl_registry_bind(registry, name, &ext_foreign_toplevel_list_v1_interface, 1));
      WaylandWindowManager::Impl::AddExtListener(self, self->extList);
    }
#endif
    return;
  }
  if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) return;
  self->wlrOffered = true;
  if (self->manager != nullptr) return;
  self->version = std::min(version, kMaxVersion);
  self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, self->version));
  WaylandWindowManager::Impl::AddManagerListener(self, self->manager);
}

// libwayland reports its own errors on stderr; the backend reports them
// through Unavailable() instead.
void Silent(const char*, va_list) {}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

std::string detail::SecondsText(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

namespace {

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

WaylandWindowManager::Impl::Impl(WaylandOptions options) : opt(std::move(options)) { Connect(); }

WaylandWindowManager::Impl::~Impl() {
  SwayClose();
  Disconnect();
}

void WaylandWindowManager::Impl::Connect() {
  std::string name = opt.display;
  if (name.empty()) {
    const char* env = std::getenv("WAYLAND_DISPLAY");
    if (env == nullptr || *env == '\0') {
      reason = "cannot connect to the Wayland compositor: WAYLAND_DISPLAY is not set";
      return;
    }
    name = env;
  }
  displayName = name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name.front() != '/' && (runtime == nullptr || *runtime == '\0')) {
    reason = "cannot connect to the Wayland compositor \"" + name + "\": XDG_RUNTIME_DIR is not set";
    return;
  }
  wl_log_set_handler_client(Silent);
  display = wl_display_connect(name.c_str());
  if (display == nullptr) {
    reason = "cannot connect to the Wayland compositor \"" + name +
             "\": no compositor answers there, or it refused the connection";
    return;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, this);
  // The first round trip lists the globals (binding the lists), the
  // second brings the toplevels the lists announce at once. sway's tree,
  // which names them, is asked for meanwhile: sway answers both at once.
  const auto bound = [this] { return manager != nullptr || extList != nullptr; };
  answered = Sync();
  if (answered && bound()) {
    wl_display_flush(display);  // the lists' binding first
    AskTree();
  }
  if (!answered || (bound() && !Sync())) {
    if (reason.empty()) reason = "lost the connection to the Wayland compositor \"" + name + "\"";
    Disconnect();
    return;
  }
  if (!bound()) {
    reason = "the Wayland compositor \"" + name +
             "\" offers no window list (zwlr_foreign_toplevel_manager_v1, which wlroots compositors such "
             "as sway offer, nor ext_foreign_toplevel_list_v1" +
             std::string(extOffered ? ", which it offers but this build lacks)" : ")");
    Disconnect();
    return;
  }
  lastExchange = Clock::now();
  AssignHandles();
}

void WaylandWindowManager::Impl::Disconnect() {
  for (auto& [order, t] : toplevels) {
    if (display != nullptr && t->handle != nullptr) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  }
#ifdef QUENDEL_WAYLAND_EXT
  if (display != nullptr) DestroyExt();
#endif
#ifdef QUENDEL_WAYLAND_LAYER
  if (display != nullptr) DestroyFrames();
#endif
  toplevels.clear();
  extToplevels.clear();
  byId.clear();
  if (display == nullptr) return;
  if (manager != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager);
  if (registry != nullptr) wl_registry_destroy(registry);
  manager = nullptr;
  registry = nullptr;
  wl_display_disconnect(display);
  display = nullptr;
}

bool WaylandWindowManager::Impl::CheckConnection() {
  if (display == nullptr) return false;
  if (wl_display_get_error(display) == 0) return true;
  if (reason.empty()) reason = "lost the connection to the Wayland compositor \"" + displayName + "\"";
  return false;
}

bool WaylandWindowManager::Impl::Sync() {
  // libwayland's own round trip waits without a limit: a socket that takes
  // the connection and never answers (a stopped compositor, or no
  // compositor at all) would hold every operation. This one ends at the
  // answer time-out, and the compositor then counts as unavailable.
  bool answered = false;
  wl_callback* callback = wl_display_sync(display);
  if (callback == nullptr) {
    CheckConnection();
    return false;
  }
  static const wl_callback_listener kDone = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &kDone, &answered);
  const auto deadline = Clock::now() + std::chrono::milliseconds(opt.answerTimeoutMs);
  bool ok = true;
  while (ok && !answered) {
    if (Clock::now() >= deadline) {
      reason = "the Wayland compositor \"" + displayName + "\" did not answer within " +
               SecondsText(opt.answerTimeoutMs);
      ok = false;
      break;
    }
    ok = ReadEvents(deadline);
  }
  wl_callback_destroy(callback);
  return ok && answered;
}

bool WaylandWindowManager::Impl::ReadEvents(Clock::time_point deadline) {
  bool broken = false;
  while (!broken && wl_display_prepare_read(display) != 0) {
    broken = wl_display_dispatch_pending(display) < 0;
  }
  if (!broken) {
    // What is still to be sent goes first; a compositor that reads nothing
    // fills the socket, and then the wait is for room as well.
    const bool unsent = wl_display_flush(display) < 0 && errno == EAGAIN;
    pollfd p{wl_display_get_fd(display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    int ready;
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ready = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30)));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      broken = wl_display_read_events(display) < 0;
    } else {
      wl_display_cancel_read(display);
    }
  }
  if (!broken) broken = wl_display_dispatch_pending(display) < 0;
  if (broken || !CheckConnection()) {
    if (reason.empty()) reason = "lost the connection to the Wayland compositor \"" + displayName + "\"";
    return false;
  }
  return true;
}

bool WaylandWindowManager::Impl::RoundTrip() {
  if (!Ok()) return false;
  if (!Sync()) return false;
  lastExchange = Clock::now();
  AssignHandles();
  return Ok();
}

bool WaylandWindowManager::Impl::Begin() {
  if (!Ok()) return false;
  const auto now = Clock::now();
  if (now - lastExchange >= std::chrono::milliseconds(opt.syncIntervalMs)) return RoundTrip();
  // Only what has already come, read without waiting, and at most once a
  // millisecond: a list reads a score of facts of each window, and a read
  // of the socket for each would cost more than the facts.
  if (now - lastRead < std::chrono::milliseconds(1)) return true;
  lastRead = now;
  const auto last = lastExchange;
  const bool ok = WaitEvents(0);
  lastExchange = last;  // reading what came is no exchange with the compositor
  return ok;
}

bool WaylandWindowManager::Impl::WaitEvents(int timeoutMs) {
  if (!Ok()) return false;
  const bool ok = ReadEvents(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
  lastExchange = Clock::now();
  if (!ok) return false;
  AssignHandles();
  return Ok();
}

}  // namespace quendel::wayland
