// The toplevel records, kept by the toplevel protocol's events, and the
// state requests (minimize, maximize, restore).
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "WaylandInternal.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;
using Impl = WaylandWindowManager::Impl;

namespace {

// A listener's data is the toplevel's record, which lives as long as its
// proxy: both go when the compositor closes the toplevel.
Toplevel* RecordOf(void* data) { return static_cast<Toplevel*>(data); }

std::string Kept(const char* text) {
  if (text == nullptr) return {};
  const std::size_t n = ::strnlen(text, kMaxKeptBytes);
  return std::string(text, n);
}

void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  if (Toplevel* t = RecordOf(data)) t->pending.title = Kept(title);
}

void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
  if (Toplevel* t = RecordOf(data)) t->pending.appId = Kept(appId);
}

void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  Toplevel* t = RecordOf(data);
  if (t == nullptr) return;
  Facts& f = t->pending;
  f.maximized = f.minimized = f.activated = f.fullscreen = false;
  const std::size_t count = states->size / sizeof(std::uint32_t);
  const auto* values = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < count; ++i) {
    switch (values[i]) {
      case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED: f.maximized = true; break;
      case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED: f.minimized = true; break;
      case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED: f.activated = true; break;
      case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN: f.fullscreen = true; break;
      default: break;  // a state of a later version
    }
  }
}

void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
  Toplevel* t = RecordOf(data);
  auto* self = static_cast<Impl*>(t->owner);
  if (t->id != 0) self->NoteChanges(t->now, t->pending, t->id);
  t->now = t->pending;
  if (!t->done) self->unassigned = true;
  if (t->partner == nullptr && self->extList != nullptr) self->unpaired = true;
  t->done = true;
}

void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
  static_cast<Impl*>(RecordOf(data)->owner)->Drop(RecordOf(data));
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

void OnParent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
  if (Toplevel* t = RecordOf(data)) t->pending.parent = parent;
}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    OnTitle, OnAppId, OnOutputEnter, OnOutputLeave, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
  auto* self = static_cast<Impl*>(data);
  static std::uint64_t announced = 0;
  auto t = std::make_unique<Toplevel>();
  t->order = ++announced;
  t->handle = handle;
  t->owner = self;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, t.get());
  self->toplevels.emplace(t->order, std::move(t));
}

void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
  auto* self = static_cast<Impl*>(data);
  if (self->reason.empty()) {
    self->reason = "the Wayland compositor \"" + self->displayName + "\" stopped sending its window list";
  }
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

}  // namespace

void Impl::AddManagerListener(Impl* self, zwlr_foreign_toplevel_manager_v1* manager) {
  zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManagerListener, self);
}

void Impl::Drop(Toplevel* closed) {
  const WindowHandle id = closed->id;
  // Nobody names the closed toplevel as its parent any more: its proxy's
  // address may be reused by a toplevel announced later.
  if (closed->handle != nullptr) {
    for (auto& [other, t] : toplevels) {
      if (t->now.parent == closed->handle) t->now.parent = nullptr;
      if (t->pending.parent == closed->handle) t->pending.parent = nullptr;
    }
  }
  // Its ext record stays until the ext list closes it too (a compositor
  // closes both in one burst, applied together); one that stays means the
  // window is still there, announced anew on the wlroots list, and pairs
  // again.
  if (closed->partner != nullptr) {
    closed->partner->partner = nullptr;
    unpaired = true;
  }
  if (id != 0) {
    viewOf.erase(id);
    byId.erase(id);
    Note(EVENT_OBJECT_DESTROY, id);
  }
  toplevels.erase(closed->order);
}

std::vector<int> detail::ExtPair(const std::vector<MatchKey>& ext, const std::vector<MatchKey>& wlr) {
  std::map<std::pair<std::string, std::string>, std::vector<int>> free;  // key -> wlr indices, in order
  for (std::size_t i = 0; i < wlr.size(); ++i) free[{wlr[i].appId, wlr[i].title}].push_back(static_cast<int>(i));
  std::map<std::pair<std::string, std::string>, std::size_t> taken;
  std::vector<int> pair(ext.size(), -1);
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const std::pair<std::string, std::string> key{ext[i].appId, ext[i].title};
    const auto it = free.find(key);
    if (it == free.end()) continue;
    std::size_t& next = taken[key];
    if (next < it->second.size()) pair[i] = it->second[next++];
  }
  return pair;
}

void Impl::PairExt() {
  // Only the records not paired yet, each list in its own order; a pair
  // once made holds for the life of both records, through retitles.
  std::vector<Toplevel*> ext, wlr;
  std::vector<MatchKey> extKeys, wlrKeys;
  for (auto& [order, t] : extToplevels) {
    if (t->done && t->partner == nullptr) {
      ext.push_back(t.get());
      extKeys.push_back({t->now.appId, t->now.title});
    }
  }
  if (ext.empty()) return;
  for (auto& [order, t] : toplevels) {
    if (t->done && t->partner == nullptr) {
      wlr.push_back(t.get());
      wlrKeys.push_back({t->now.appId, t->now.title});
    }
  }
  const std::vector<int> pair = ExtPair(extKeys, wlrKeys);
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (pair[i] < 0) continue;
    Toplevel* w = wlr[static_cast<std::size_t>(pair[i])];
    ext[i]->partner = w;
    w->partner = ext[i];
    w->identifier = ext[i]->identifier;
  }
}

const Toplevel* Impl::Find(WindowHandle id) const {
  if (id == 0) return nullptr;
  const auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

WindowHandle Impl::IdOf(zwlr_foreign_toplevel_handle_v1* handle) const {
  if (handle == nullptr) return 0;
  for (const auto& [order, t] : toplevels) {
    if (t->handle == handle) return t->id;
  }
  return 0;
}

std::vector<const Toplevel*> Impl::Reported() const {
  std::vector<const Toplevel*> list;
  list.reserve(byId.size());
  for (const auto& [order, t] : toplevels) {
    if (t->id != 0) list.push_back(t.get());
  }
  return list;
}

void Impl::AssignHandles() {
  // The ext list's records first: a wlroots record paired now takes the
  // handle its identifier had.
  if (unpaired) {
    unpaired = false;
    if (manager != nullptr) PairExt();
  }
  if (!unassigned) return;
  unassigned = false;
  // One look at sway's tree names every new toplevel; it serves the reads
  // that follow as well.
  std::vector<const Toplevel*> done;
  for (const auto& [order, t] : toplevels) {
    if (t->done) done.push_back(t.get());
  }
  std::vector<int> match(done.size(), -1);
  if (opt.useSwayIpc) {
    // The tree the connection asked for together with the toplevel list
    // may miss a window mapped between the two: when a toplevel has no
    // window in it, the tree is asked for again.
    const bool asked = TreeAsked();
    std::vector<MatchKey> keys;
    for (const Toplevel* t : done) keys.push_back({t->now.appId, t->now.title});
    const bool read = ReadTree();
    match = SwayMatch(keys, views);
    if (asked && read && std::find(match.begin(), match.end(), -1) != match.end()) {
      ReadTree();
      match = SwayMatch(keys, views);
    }
  }
  for (std::size_t i = 0; i < done.size(); ++i) {
    auto* t = const_cast<Toplevel*>(done[i]);
    if (t->id == 0 && !t->identifier.empty()) {
      // A window announced anew keeps the handle of its identifier, while
      // no other window holds it.
      const auto known = handleOfIdentifier.find(t->identifier);
      if (known != handleOfIdentifier.end() && byId.count(known->second) == 0) {
        t->id = known->second;
        byId[t->id] = t;
        Note(EVENT_OBJECT_CREATE, t->id);
      }
    }
    if (t->id == 0) {
      const std::int64_t con = match[i] >= 0 ? views[static_cast<std::size_t>(match[i])].conId : 0;
      if (con > 0 && con < kFirstOwnId && byId.count(static_cast<WindowHandle>(con)) == 0) {
        t->id = static_cast<WindowHandle>(con);
      } else {
        // The top two values stand for HWND_TOPMOST and HWND_NOTOPMOST.
        while (byId.count(nextId) != 0 || nextId >= HWND_NOTOPMOST || nextId < kFirstOwnId) {
          nextId = nextId >= HWND_NOTOPMOST || nextId < kFirstOwnId ? kFirstOwnId : nextId + 1;
        }
        t->id = nextId++;
      }
      byId[t->id] = t;
      Note(EVENT_OBJECT_CREATE, t->id);
    }
    if (!t->identifier.empty()) handleOfIdentifier.emplace(t->identifier, t->id);
    if (match[i] >= 0) viewOf[t->id] = match[i];
  }
}

template <class Pred>
bool Impl::WaitFor(WindowHandle id, int timeoutMs, Pred pred) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  RoundTrip();  // the request has reached the compositor
  for (;;) {
    const Toplevel* t = Find(id);
    if (t == nullptr) return false;
    if (pred(t->now)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !WaitEvents(static_cast<int>(left))) return false;
  }
}

BOOL Impl::Show(WindowHandle id, std::int32_t cmd) {
  const Toplevel* t = Find(id);
  if (t == nullptr) return 0;
  // A window of the ext list alone: nothing can be asked of it; it was
  // visible, and stays as it is.
  if (t->handle == nullptr) return 1;
  zwlr_foreign_toplevel_handle_v1* h = t->handle;
  const Facts f = t->now;
  const int timeout = opt.stateTimeoutMs;
  switch (cmd) {
    case SW_SHOWMINNOACTIVE:
      if (f.minimized) break;
      zwlr_foreign_toplevel_handle_v1_set_minimized(h);
      WaitFor(id, timeout, [](const Facts& n) { return n.minimized; });
      break;
    case SW_SHOWMAXIMIZED:
      if (f.maximized && !f.minimized) break;
      if (f.minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(h);
      if (!f.maximized) zwlr_foreign_toplevel_handle_v1_set_maximized(h);
      WaitFor(id, timeout, [](const Facts& n) { return n.maximized && !n.minimized; });
      break;
    case SW_RESTORE:
      // Brings a minimized window back as it was (maximized included),
      // otherwise makes a maximized one normal.
      if (f.minimized) {
        zwlr_foreign_toplevel_handle_v1_unset_minimized(h);
        WaitFor(id, timeout, [](const Facts& n) { return !n.minimized; });
      } else if (f.maximized) {
        zwlr_foreign_toplevel_handle_v1_unset_maximized(h);
        WaitFor(id, timeout, [](const Facts& n) { return !n.maximized; });
      }
      break;
    case SW_SHOWNORMAL:
      if (!f.minimized && !f.maximized) break;
      if (f.minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(h);
      if (f.maximized) zwlr_foreign_toplevel_handle_v1_unset_maximized(h);
      WaitFor(id, timeout, [](const Facts& n) { return !n.minimized && !n.maximized; });
      break;
    default:
      // SW_HIDE: a compositor hides no client's window for another client.
      // SW_SHOWNA: a toplevel the compositor lists is shown already.
      break;
  }
  return 1;  // it was visible: every toplevel listed is
}

}  // namespace quendel::wayland
