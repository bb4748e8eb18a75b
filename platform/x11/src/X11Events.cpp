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
// What is noted is kept per window until it is handed on (Noted): whether
// the window was made, what kinds of change it had, how many retitles, and
// whether it was destroyed, so a burst takes room by windows, never by
// events, and nothing is dropped. A window made and destroyed between two
// deliveries gives nothing; a destroyed window the hooks know of always
// gives its destroy; an id made again after a destroy gives the destroy,
// then the create.
//
// PumpEvents then hands them to the hooks as events of the windows the
// Windows model reports (RoleOf): an event of a window manager's frame that
// moves, maps or unmaps it is one of the client windows inside it (the
// client's screen position or visibility changed); an event of a frame's
// decorations, of a frame being made or taken down, or of a highlight
// strip is nobody's. X says only that WM_STATE changed, not whether the
// window was minimized or restored, so minimizing is
// EVENT_OBJECT_STATECHANGE here; the reader tells from the window what
// changed.
//
// PumpEvents returns after two bounded reads of events (kDrainFor each) and
// kDeliverFor of handing on, whatever the backlog
// (what is left is handed on at the next call, which then does not wait),
// so that its caller sees a stop request in time.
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
// How long one PumpEvents hands events on before it returns.
constexpr std::chrono::milliseconds kDeliverFor{20};
// How many windows' records are fetched together before they are handed on.
constexpr std::size_t kDeliverBatch = 256;
// A _NET_WM_NAME change this soon after a counted WM_NAME change of the
// same window, with no name change between, is the same retitle.
constexpr xcb_timestamp_t kSameRetitleMs = 100;

// The kinds of change Noted::kinds holds, and the events they give, in the
// order they are handed on.
constexpr std::pair<std::uint8_t, std::uint32_t> kNotedKinds[] = {
    {1u << 0, EVENT_OBJECT_SHOW},
    {1u << 1, EVENT_OBJECT_HIDE},
    {1u << 2, EVENT_OBJECT_LOCATIONCHANGE},
    {1u << 3, EVENT_OBJECT_STATECHANGE},
};
// What a frame's events say of the client windows inside it.
constexpr std::uint8_t kFrameKinds = (1u << 0) | (1u << 1) | (1u << 2);

std::uint8_t KindBit(std::uint32_t event) {
  for (const auto& [bit, e] : kNotedKinds) {
    if (e == event) return bit;
  }
  return 0;
}

}  // namespace

HWINEVENTHOOK X11WindowManager::Impl::AddWinHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                                 WINEVENTPROC proc, std::intptr_t context) {
  const bool first = !Watching();
  // What was read before without events selected is not kept current:
  // read afresh under the hook's selection.
  if (first) AfterWait();
  const HWINEVENTHOOK id = winHooks.Add(eventMin, eventMax, proc, context);
  if (id != 0 && first) WatchTree();
  return id;
}

bool X11WindowManager::Impl::RemoveWinHook(HWINEVENTHOOK hook) {
  if (!winHooks.Remove(hook)) return false;
  // The selections stay: the cache uses them too, and they cost nothing
  // while nothing changes.
  if (!Watching()) {
    noted.clear();
    notedOrder.clear();
    known.clear();
    netNamed.clear();
  }
  return true;
}

// The whole tree, one level a round trip: each window's selection goes out
// with the request for its children. A window made meanwhile comes with its
// parent's CreateNotify. Then the windows of the model there are now, whose
// destroys will be reported.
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
  known.clear();
  for (const xcb_window_t top : EnumerateTopLevels()) {
    known.insert(top);
    for (const xcb_window_t child : Descendants(top)) known.insert(child);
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
  if (w == XCB_NONE || w == root) return;
  const auto [it, added] = noted.try_emplace(w);
  if (added) notedOrder.push_back(w);
  Noted& n = it->second;
  switch (event) {
    case EVENT_OBJECT_CREATE:
      if (n.destroyed) {
        // The id is made again. A life that began and ended since the last
        // delivery gives nothing; an older one gives its destroy first.
        if (!n.created) n.endsKnown = true;
        n.destroyed = false;
        n.kinds = 0;
        n.retitles = 0;
      }
      n.created = true;
      break;
    case EVENT_OBJECT_DESTROY:
      if (n.created && !n.endsKnown && known.count(w) == 0) {
        // Made and destroyed since the last delivery, never handed on:
        // nothing to tell, and nothing kept (in a storm of short-lived
        // windows this is what keeps the noted windows few).
        noted.erase(it);
        return;
      }
      n.destroyed = true;
      n.kinds = 0;
      n.retitles = 0;
      break;
    case EVENT_OBJECT_NAMECHANGE:
      if (!n.destroyed && n.retitles != UINT32_MAX) ++n.retitles;
      break;
    default:
      if (!n.destroyed) n.kinds |= KindBit(event);
      break;
  }
  // Ids whose entries went are swept out of the order once they are most
  // of it, so the order too is bounded by the windows noted.
  if (notedOrder.size() > 2 * noted.size() + 1024) {
    std::unordered_set<xcb_window_t> kept;
    std::deque<xcb_window_t> order;
    for (const xcb_window_t id : notedOrder) {
      if (noted.count(id) != 0 && kept.insert(id).second) order.push_back(id);
    }
    notedOrder = std::move(order);
  }
}

// Whether the window has _NET_WM_NAME: its last change of it set one, or
// the cache holds one (a WM_NAME change leaves that field valid).
bool X11WindowManager::Impl::HasNetName(xcb_window_t w) const {
  if (netNamed.count(w) != 0) return true;
  const auto it = recs.find(w);
  return it != recs.end() && (it->second.valid & F_NETNAME) != 0 && PropOf(it->second, F_NETNAME).present;
}

X11WindowManager::Impl::Role X11WindowManager::Impl::RoleOf(xcb_window_t w, std::vector<xcb_window_t>* clients) {
  const Rec* r = Ancestor(w);
  if (r == nullptr) return Role::Gone;
  // Up to the child of the root w is in. A client window on the way (w
  // itself included) makes w a window of the model, and so does another
  // client's window inside the window manager's (a client being taken in
  // or given back).
  xcb_window_t top = w;
  bool foreign = false;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    if (HasWmState(*r)) return Role::Window;
    if (r->parent == root || r->parent == XCB_NONE) break;
    foreign = foreign || !OfWindowManager(top);
    top = r->parent;
    r = Ancestor(top);
    if (r == nullptr) return Role::Gone;
  }
  if (foreign && OfWindowManager(top)) return Role::Window;
  std::vector<Got> got;
  Fetch({top}, F_ANCESTOR | F_CLASS, /*store=*/true, &got, /*listChildren=*/true);
  if (!got[0].ok) return Role::Gone;
  std::vector<xcb_window_t> stands = std::move(Standing({top}, got, false)[0]);
  if (stands.size() == 1 && stands[0] == top) return Role::Window;  // a window that is no frame, or inside one
  if (stands.empty()) return Role::None;  // a frame being made or taken down, a highlight strip
  if (clients != nullptr) *clients = std::move(stands);
  return w == top ? Role::Frame : Role::None;  // a frame, or a part of one
}

std::int32_t X11WindowManager::Impl::DeliverNoted(xcb_window_t w, const Noted& n, std::uint32_t time) {
  std::int32_t delivered = 0;
  const auto deliver = [&](std::uint32_t event, xcb_window_t h) {
    delivered += winHooks.Deliver(event, h, OBJID_WINDOW, CHILDID_SELF, 0, time);
  };
  // A destroy is reported for a window the hooks know, and only once.
  if (n.endsKnown && known.erase(w) != 0) deliver(EVENT_OBJECT_DESTROY, w);
  if (n.destroyed) {
    if (!n.created && known.erase(w) != 0) deliver(EVENT_OBJECT_DESTROY, w);
    return delivered;
  }
  std::vector<xcb_window_t> clients;
  switch (RoleOf(w, &clients)) {
    case Role::Window: {
      // A window made unmapped as a child of the root (a window not shown
      // yet, its properties perhaps not set yet) is handed on when it is
      // shown or changes, not when it is made.
      const Rec* r = Ancestor(w);
      if (known.count(w) == 0 && n.kinds == 0 && n.retitles == 0 && r != nullptr && r->parent == root &&
          r->mapState == XCB_MAP_STATE_UNMAPPED && !r->overrideRedirect) {
        break;
      }
      // A window the hooks did not know yet is new to them, however it
      // came to be one of the model.
      if (known.insert(w).second || n.created) deliver(EVENT_OBJECT_CREATE, w);
      for (const auto& [bit, event] : kNotedKinds) {
        if ((n.kinds & bit) != 0) deliver(event, w);
      }
      for (std::uint32_t k = 0; k < n.retitles; ++k) deliver(EVENT_OBJECT_NAMECHANGE, w);
      break;
    }
    case Role::Frame:
      // Its place and mapping are its client windows'.
      for (const xcb_window_t client : clients) {
        if (known.insert(client).second) deliver(EVENT_OBJECT_CREATE, client);
        for (const auto& [bit, event] : kNotedKinds) {
          if ((n.kinds & bit & kFrameKinds) != 0) deliver(event, client);
        }
      }
      break;
    case Role::Gone:  // destroyed since: its destroy comes with the next events
    case Role::None:
      break;
  }
  return delivered;
}

std::int32_t X11WindowManager::Impl::PumpWinEvents(std::uint32_t timeoutMs) {
  // No sync round trip: the wait below is on the socket, and whatever the
  // server sends ends it. An idle watch asks the server nothing.
  if (!Begin(/*sync=*/false)) return 0;
  if (noted.empty() && !eventsLeft) {
    xcb_flush(c);
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    const int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    if (poll(&p, 1, timeout) < 0 && errno == EINTR) return 0;  // a signal: back to the caller
    if (!Drain(/*lookNow=*/true)) DropRecords();
    if (!Ok()) return 0;
  }
  const auto until = Clock::now() + kDeliverFor;
  const auto time = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  std::int32_t delivered = 0;
  while (!notedOrder.empty() && Ok() && Clock::now() < until) {
    // The next windows' records in one round trip, so that handing each on
    // asks the server nothing more (most are children of the root or of a
    // frame read already).
    std::vector<xcb_window_t> batch;
    for (std::size_t i = 0; i < notedOrder.size() && batch.size() < kDeliverBatch; ++i) {
      const auto it = noted.find(notedOrder[i]);
      if (it != noted.end() && !it->second.destroyed) batch.push_back(notedOrder[i]);
    }
    std::vector<Got> got;
    Fetch(batch, F_ANCESTOR | F_CLASS | F_CHILDREN, /*store=*/true, &got);
    for (std::size_t k = 0; k < kDeliverBatch && !notedOrder.empty() && Ok(); ++k) {
      const xcb_window_t w = notedOrder.front();
      notedOrder.pop_front();
      const auto it = noted.find(w);
      if (it == noted.end()) continue;
      const Noted n = it->second;
      noted.erase(it);
      delivered += DeliverNoted(w, n, time);
      if (Clock::now() >= until) break;
    }
  }
  return delivered;
}

}  // namespace quendel::x11
