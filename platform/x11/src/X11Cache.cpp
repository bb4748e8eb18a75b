// The read cache: how long records hold. Begin() applies the events the
// server has sent since the last operation, each dropping the parts of the
// records it touches, and keeps the list of windows known to be gone.
// Filling records is X11Fetch.cpp's part.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <iterator>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;

namespace {

// How long a window found gone is taken to stay gone without asking.
constexpr std::chrono::milliseconds kGoneFor{1000};
// How long one Drain reads events.
constexpr std::chrono::milliseconds kDrainFor{15};
// Past this many windows the gone list is swept for ones past kGoneFor.
constexpr std::size_t kGoneSweepSize = 4096;

}  // namespace

bool X11WindowManager::Impl::Begin(bool sync) {
  if (!Ok()) return false;
  // The set-up's reading of the root's children serves the first
  // operation only.
  if (setUp) {
    SetUp();
  } else {
    rootChildren.reset();
  }
  const bool caughtUp = Drain();
  if (!opt.cache || !caughtUp) {
    // Events left unread may touch any record: none is trusted.
    DropRecords();
    if (!opt.cache) gone.clear();
    return Ok();
  }
  if (gone.size() > kGoneSweepSize) ForgetOldGone();
  // A snapshot nobody keeps current has no events to wait for.
  if (sync && Follows() && Clock::now() - lastReply > std::chrono::milliseconds(opt.syncIntervalMs)) {
    RoundTrip();
    if (!Drain()) DropRecords();
  }
  return Ok();
}

// Reads the events the server has sent, for kDrainFor at most: a storm of
// them (other clients making windows without pause) must not hold an
// operation, nor a watcher's stop request. false: some may be left.
//
// The socket itself is looked at once a millisecond at most (lookNow: at
// once); in between only the events already read with replies are taken.
// A reply is read with every event sent before it, so a read that follows
// a round trip misses nothing, and an enumeration's thousands of
// operations do not each ask the kernel for data that is not there.
bool X11WindowManager::Impl::Drain(bool lookNow) {
  if (!lookNow && !Follows()) {
    // Nothing is selected: the events already read with replies (errors of
    // requests sent unchecked) are taken, and the socket is not looked at.
    while (const Reply<xcb_generic_event_t> ev{xcb_poll_for_queued_event(c)}) {
      if (!CarryOutRedirected(ev.get()) && opt.cache) Handle(ev.get());
    }
    return !(eventsLeft = false);
  }
  const auto start = Clock::now();
  const auto until = start + kDrainFor;
  bool looked = false;
  for (std::uint32_t n = 1;; ++n) {
    Reply<xcb_generic_event_t> ev{xcb_poll_for_queued_event(c)};
    if (!ev && !looked && (lookNow || start - lastSocketLook >= kSocketLookEvery)) {
      looked = true;
      lastSocketLook = start;
      ev.reset(xcb_poll_for_event(c));
    }
    if (!ev) return !(eventsLeft = false);
    if (!CarryOutRedirected(ev.get())) {
      if (opt.cache) Handle(ev.get());
      if (Watching()) NoteWinEvent(ev.get());
    }
    if (n % 256 == 0 && Clock::now() >= until) return !(eventsLeft = true);
  }
}

// While WindowManagerRunning() holds the root's SubstructureRedirect for a
// moment, other clients' map and configure requests for root children come
// here instead of to the server: carry them out as asked.
bool X11WindowManager::Impl::CarryOutRedirected(const xcb_generic_event_t* ev) {
  switch (ev->response_type & 0x7F) {
    case XCB_MAP_REQUEST: {
      const auto* e = reinterpret_cast<const xcb_map_request_event_t*>(ev);
      xcb_map_window(c, e->window);
      return true;
    }
    case XCB_CONFIGURE_REQUEST: {
      const auto* e = reinterpret_cast<const xcb_configure_request_event_t*>(ev);
      std::uint32_t values[7];
      int n = 0;
      const std::uint16_t m = e->value_mask;
      if (m & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(e->x));
      if (m & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(e->y));
      if (m & XCB_CONFIG_WINDOW_WIDTH) values[n++] = e->width;
      if (m & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = e->height;
      if (m & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = e->border_width;
      if (m & XCB_CONFIG_WINDOW_SIBLING) values[n++] = e->sibling;
      if (m & XCB_CONFIG_WINDOW_STACK_MODE) values[n++] = e->stack_mode;
      xcb_configure_window(c, e->window, m, values);
      return true;
    }
    case XCB_CIRCULATE_REQUEST: {
      const auto* e = reinterpret_cast<const xcb_circulate_request_event_t*>(ev);
      const std::uint32_t mode = e->place == XCB_PLACE_ON_TOP ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
      xcb_configure_window(c, e->window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
      return true;
    }
    default:
      return false;
  }
}

bool X11WindowManager::Impl::KnownGone(xcb_window_t w) {
  auto it = gone.find(w);
  if (it == gone.end()) return false;
  if (CoarseClock::now() - it->second < kGoneFor) return true;
  gone.erase(it);
  ++epoch;
  return false;
}

void X11WindowManager::Impl::MarkGone(xcb_window_t w) {
  recs.erase(w);
  ++epoch;
  if (opt.cache) gone[w] = CoarseClock::now();
}

void X11WindowManager::Impl::ForgetOldGone() {
  const auto now = CoarseClock::now();
  for (auto it = gone.begin(); it != gone.end();) {
    it = now - it->second >= kGoneFor ? gone.erase(it) : std::next(it);
  }
  ++epoch;
}

void X11WindowManager::Impl::Invalidate(xcb_window_t w, unsigned fields) {
  auto it = recs.find(w);
  if (it != recs.end()) it->second.valid &= ~fields;
  ++epoch;
}

unsigned X11WindowManager::Impl::FieldOfAtom(xcb_atom_t atom) const {
  for (int k = 0; k < kPropCount; ++k) {
    if (PropAtom(k) == atom) return kPropFields[k];
  }
  return 0;
}

// A window's own StructureNotify events (event == window) tell of the
// window; those that arrive through its parent's SubstructureNotify
// (event == the parent) tell that the parent's child list changed.
void X11WindowManager::Impl::Handle(const xcb_generic_event_t* ev) {
  switch (ev->response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
      Invalidate(e->window, FieldOfAtom(e->atom));
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
      if (e->event == e->window) {
        Invalidate(e->window, F_GEOM);
      } else {
        Invalidate(e->event, F_CHILDREN);  // the stacking order may have changed
      }
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
      if (e->event == e->window) Invalidate(e->window, F_ATTRS);
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev);
      if (e->event == e->window) Invalidate(e->window, F_ATTRS);
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev);
      if (e->event == e->window) {
        Invalidate(e->window, F_PARENT | F_GEOM);
      } else {
        Invalidate(e->event, F_CHILDREN);
      }
      break;
    }
    case XCB_CREATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
      Invalidate(e->parent, F_CHILDREN);
      gone.erase(e->window);
      ++epoch;
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
      MarkGone(e->window);
      if (e->event != e->window) Invalidate(e->event, F_CHILDREN);
      break;
    }
    case XCB_GRAVITY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(ev);
      if (e->event == e->window) Invalidate(e->window, F_GEOM);
      break;
    }
    case XCB_CIRCULATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(ev);
      Invalidate(e->event, F_CHILDREN);
      break;
    }
    default:
      break;  // errors of unchecked requests and everything else
  }
}

}  // namespace quendel::x11
