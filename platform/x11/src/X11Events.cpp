// WinEvent hooks over X events. While a hook is set the root and every
// window below it are selected for kWatchMask (StructureNotify,
// PropertyChange, SubstructureNotify; windows created later as their
// CreateNotify arrives, windows read later as they are fetched), and Drain
// notes each event as the user32 event it stands for:
//
//   CreateNotify                       EVENT_OBJECT_CREATE
//   DestroyNotify                      EVENT_OBJECT_DESTROY
//   MapNotify / UnmapNotify            EVENT_OBJECT_SHOW / EVENT_OBJECT_HIDE
//   ConfigureNotify, ReparentNotify,
//   PropertyNotify WM_TRANSIENT_FOR    EVENT_OBJECT_LOCATIONCHANGE
//   PropertyNotify _NET_WM_NAME,
//     WM_NAME without _NET_WM_NAME     EVENT_OBJECT_NAMECHANGE (one each)
//   PropertyNotify WM_STATE,
//     _NET_WM_STATE                    EVENT_OBJECT_STATECHANGE
//
// PumpEvents then hands them to the hooks as events of the windows the
// Windows model reports: an event of a window manager's frame is one of the
// client window inside it (a frame moves, the client's screen position
// changes), an event of a frame's decorations is nobody's. X says only that
// WM_STATE changed, not whether the window was minimized or restored, so
// minimizing is EVENT_OBJECT_STATECHANGE here; the reader tells from the
// window what changed.
#include <poll.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;
using namespace wm;

namespace {

// How far below a child of the root client windows are looked for; frames
// are two or three levels deep.
constexpr int kMaxFrameDepth = 64;
// Events noted beyond this many wait in the server until the next pump.
constexpr std::size_t kMaxNoted = 65536;
// A _NET_WM_NAME change this soon after a counted WM_NAME change of the
// same window, with no name change between, is the same retitle.
constexpr xcb_timestamp_t kSameRetitleMs = 100;

std::uint64_t Key(std::uint32_t event, xcb_window_t w) { return (std::uint64_t{event} << 32) | w; }

}  // namespace

HWINEVENTHOOK X11WindowManager::Impl::AddWinHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                                 WINEVENTPROC proc, std::intptr_t context) {
  const bool first = !Watching();
  const HWINEVENTHOOK id = winHooks.Add(eventMin, eventMax, proc, context);
  if (id != 0 && first) WatchTree();
  return id;
}

bool X11WindowManager::Impl::RemoveWinHook(HWINEVENTHOOK hook) {
  if (!winHooks.Remove(hook)) return false;
  // The selections stay: the cache uses them too, and they cost nothing
  // while nothing changes.
  if (!Watching()) {
    winEvents.clear();
    winEventKeys.clear();
    netNamed.clear();
  }
  return true;
}

// The whole tree, one level a round trip: each window's selection goes out
// with the request for its children. A window made meanwhile comes with its
// parent's CreateNotify.
void X11WindowManager::Impl::WatchTree() {
  std::vector<xcb_window_t> level{root};
  for (int depth = 0; !level.empty() && depth < kMaxTreeDepth && Ok(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(level.size());
    for (const xcb_window_t w : level) {
      xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &kWatchMask);
      auto it = recs.find(w);
      if (it != recs.end()) it->second.mask = kWatchMask;
      cookies.push_back(xcb_query_tree(c, w));
    }
    std::vector<xcb_window_t> next;
    for (const auto& cookie : cookies) {
      if (const auto t = Receive(xcb_query_tree_reply, cookie)) {
        const xcb_window_t* kids = xcb_query_tree_children(t.get());
        next.insert(next.end(), kids, kids + xcb_query_tree_children_length(t.get()));
      }
    }
    Answered();
    level = std::move(next);
  }
}

void X11WindowManager::Impl::NoteWinEvent(const xcb_generic_event_t* ev) {
  std::uint32_t event = 0;
  xcb_window_t w = XCB_NONE;
  switch (ev->response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
      w = e->window;
      event = EVENT_OBJECT_CREATE;
      xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &kWatchMask);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      w = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window;
      event = EVENT_OBJECT_DESTROY;
      netNamed.erase(w);
      break;
    case XCB_MAP_NOTIFY:
      w = reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window;
      event = EVENT_OBJECT_SHOW;
      break;
    case XCB_UNMAP_NOTIFY:
      w = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window;
      event = EVENT_OBJECT_HIDE;
      break;
    case XCB_CONFIGURE_NOTIFY:
      w = reinterpret_cast<const xcb_configure_notify_event_t*>(ev)->window;
      event = EVENT_OBJECT_LOCATIONCHANGE;
      break;
    case XCB_REPARENT_NOTIFY:
      w = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev)->window;
      event = EVENT_OBJECT_LOCATIONCHANGE;
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
      w = e->window;
      switch (FieldOfAtom(e->atom)) {
        case F_NETNAME: {
          if (e->state == XCB_PROPERTY_NEW_VALUE) {
            netNamed.insert(w);
          } else {
            netNamed.erase(w);
          }
          // A program that sets both names retitles once. WM_NAME first,
          // then _NET_WM_NAME (the first time the window gets one): the
          // second change, next in the stream and made within moments
          // (its requests follow each other; a busy server's clock may
          // tick between them), is the same retitle.
          const bool sameRetitle = plainRetitle.window == w &&
                                   static_cast<xcb_timestamp_t>(e->time - plainRetitle.time) <= kSameRetitleMs;
          plainRetitle = {};
          if (sameRetitle) return;
          event = EVENT_OBJECT_NAMECHANGE;
          break;
        }
        case F_NAME:
          // _NET_WM_NAME first, then WM_NAME: WM_NAME counts only for a
          // window without _NET_WM_NAME (the text read is _NET_WM_NAME's
          // then).
          plainRetitle = {};
          if (HasNetName(w)) return;
          plainRetitle = {w, e->time};
          event = EVENT_OBJECT_NAMECHANGE;
          break;
        case F_WMSTATE:
        case F_NETSTATE: event = EVENT_OBJECT_STATECHANGE; break;
        case F_TRANSIENT: event = EVENT_OBJECT_LOCATIONCHANGE; break;
        default: return;
      }
      break;
    }
    default:
      return;
  }
  if (w == XCB_NONE || w == root || winEvents.size() >= kMaxNoted) return;
  // Each retitle is an event of its own (a reader counts them); other
  // events of a window say only "read it again" and are noted once a pump.
  if (event == EVENT_OBJECT_NAMECHANGE || winEventKeys.insert(Key(event, w)).second) {
    winEvents.emplace_back(event, w);
  }
}

// Whether the window has _NET_WM_NAME: its last change of it set one, or
// the cache holds one (a WM_NAME change leaves that field valid).
bool X11WindowManager::Impl::HasNetName(xcb_window_t w) const {
  if (netNamed.count(w) != 0) return true;
  const auto it = recs.find(w);
  return it != recs.end() && (it->second.valid & F_NETNAME) != 0 && PropOf(it->second, F_NETNAME).present;
}

std::vector<xcb_window_t> X11WindowManager::Impl::ClientsIn(xcb_window_t top) {
  std::vector<xcb_window_t> level{top};
  for (int depth = 0; !level.empty() && depth < kMaxFrameDepth; ++depth) {
    std::vector<Got> got;
    Fetch(level, F_WMSTATE, /*store=*/true, &got, /*listChildren=*/true);
    std::vector<xcb_window_t> clients, next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (!got[i].ok) continue;
      if (got[i].hasWmState) clients.push_back(level[i]);
      next.insert(next.end(), got[i].children.begin(), got[i].children.end());
    }
    if (!clients.empty()) return clients;
    level = std::move(next);
  }
  return {};
}

std::vector<xcb_window_t> X11WindowManager::Impl::Reported(std::uint32_t event, xcb_window_t w) {
  const Rec* self = Ancestor(w);
  // A window gone: the reader finds it gone, whatever the event.
  if (event == EVENT_OBJECT_DESTROY || self == nullptr) return {w};
  // Up to the child of the root w is in; a client window on the way
  // (w itself included) makes w a window of the model.
  xcb_window_t top = w;
  const Rec* r = self;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    if (HasWmState(*r)) return {w};
    if (r->parent == root || r->parent == XCB_NONE) break;
    top = r->parent;
    r = Ancestor(top);
    if (r == nullptr) return {w};
  }
  const std::vector<xcb_window_t> clients = ClientsIn(top);
  if (clients.empty()) {
    // Not a frame, or not one yet: a window made unmapped at the root is
    // what a window manager makes a frame of, or a window not shown yet;
    // it is reported when it shows, or when anything else changes.
    if (event == EVENT_OBJECT_CREATE && w == top && self->mapState == XCB_MAP_STATE_UNMAPPED &&
        !self->overrideRedirect) {
      return {};
    }
    return {w};
  }
  // A frame: its place and mapping are its client windows'.
  if (w == top && (event == EVENT_OBJECT_LOCATIONCHANGE || event == EVENT_OBJECT_SHOW ||
                   event == EVENT_OBJECT_HIDE)) {
    return clients;
  }
  return {};  // a part of a frame
}

std::int32_t X11WindowManager::Impl::PumpWinEvents(std::uint32_t timeoutMs) {
  if (!Begin()) return 0;
  if (winEvents.empty()) {
    xcb_flush(c);
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    const int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    if (poll(&p, 1, timeout) < 0 && errno == EINTR) return 0;  // a signal: back to the caller
    Drain();
    if (!Ok()) return 0;
  }
  std::vector<std::pair<std::uint32_t, xcb_window_t>> batch;
  batch.swap(winEvents);
  winEventKeys.clear();
  std::int32_t delivered = 0;
  const auto time = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  for (const auto& [event, w] : batch) {
    if (!Ok()) break;
    for (const xcb_window_t h : Reported(event, w)) {
      delivered += winHooks.Deliver(event, h, OBJID_WINDOW, CHILDID_SELF, 0, time);
    }
  }
  return delivered;
}

}  // namespace quendel::x11
