// The X11 backend: the user32-style operations of quendel/wm.h over XCB.
//
// Structure. Every public operation starts with Begin(), which handles the
// events the server has sent, and then reads "records": per-window copies
// of the window's attributes, geometry, tree links and the properties the
// operations need. Records are filled in batches (Fetch): the requests for
// many windows go out together and the replies are read afterwards, so a
// batch costs one round trip however many windows it covers.
//
// With the cache on (the default) records outlive the operation. Before a
// record is filled the backend selects StructureNotify, PropertyChange and,
// where it keeps a child list, SubstructureNotify on the window, so the
// server reports every later change; Begin() applies those reports by
// dropping the parts of records they touch. A record therefore never holds
// anything older than the last event handled, and Begin() makes a round trip
// first when the server has been silent for syncIntervalMs, so that reads
// lag the server by no more than that. Every command drops all records.
// With the cache off, records live for one operation only.
//
// Errors: every request with a reply is checked; an error reply means the
// window is gone and the operation answers 0/false/empty. Requests without a
// reply are sent unchecked, their errors arrive as events and are dropped.
// Nothing is printed and nothing aborts.
#include "quendel/x11/X11WindowManager.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "quendel/x11/X11Text.h"

namespace quendel::x11 {

using namespace wm;

namespace {

// The {client, mask} record that the X-Resource client-id request takes,
// read off the request's own signature.
template <typename Query>
Query ClientIdQueryOf(xcb_res_query_client_ids_cookie_t (*)(xcb_connection_t*, std::uint32_t, const Query*));
using ClientIdQuery = decltype(ClientIdQueryOf(&xcb_res_query_client_ids));

using Clock = std::chrono::steady_clock;

// The fields of a window record.
enum Field : unsigned {
  F_ATTRS = 1u << 0,     // map state, override-redirect
  F_GEOM = 1u << 1,      // x, y, width, height, border
  F_PARENT = 1u << 2,    // the X parent
  F_CHILDREN = 1u << 3,  // the children, bottom to top
  F_WMSTATE = 1u << 4,   // WM_STATE
  F_NETNAME = 1u << 5,   // _NET_WM_NAME
  F_NAME = 1u << 6,      // WM_NAME
  F_CLASS = 1u << 7,     // WM_CLASS
  F_NETSTATE = 1u << 8,  // _NET_WM_STATE
  F_TRANSIENT = 1u << 9, // WM_TRANSIENT_FOR
};
constexpr unsigned F_ALL = (1u << 10) - 1;
// What only the state of a top-level window uses (maximized, topmost, the
// owner); every read of any window may use the rest.
constexpr unsigned F_TOP_ONLY = F_NETSTATE | F_TRANSIENT;
constexpr unsigned F_ANY_WINDOW = F_ALL & ~F_TOP_ONLY;
// What an ancestor must tell: its place in the tree, whether it is a client
// window, its position and whether it is mapped.
constexpr unsigned F_ANCESTOR = F_ATTRS | F_GEOM | F_PARENT | F_WMSTATE;

constexpr int kPropCount = 6;
constexpr unsigned kPropFields[kPropCount] = {F_WMSTATE, F_NETNAME, F_NAME,
                                              F_CLASS,   F_NETSTATE, F_TRANSIENT};

// Bytes of a text property fetched with the record: the longest text an
// operation hands out (16,384 bytes) plus room to see that it goes on.
constexpr std::uint32_t kTextFetchBytes = 16384 + 8;
// WM_CLASS holds the instance and then the class: room for both.
constexpr std::uint32_t kClassFetchBytes = 2 * 16384 + 8;
// A hostile WM_CLASS whose instance part is longer than that is read up to
// this many bytes to find the class part.
constexpr std::uint32_t kClassReadLimit = (1u << 20) + 2 * 16384;

constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kNormalState = 1;

constexpr std::uint32_t kSelectBase = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr std::uint32_t kSelectChildren = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

enum AtomId {
  A_WM_STATE,
  A_WM_CHANGE_STATE,
  A_UTF8_STRING,
  A_COMPOUND_TEXT,
  A_NET_WM_NAME,
  A_NET_WM_STATE,
  A_NET_WM_STATE_ABOVE,
  A_NET_WM_STATE_MAXIMIZED_VERT,
  A_NET_WM_STATE_MAXIMIZED_HORZ,
  A_NET_WM_PID,
  A_NET_MOVERESIZE_WINDOW,
  A_NET_SUPPORTED,
  A_NET_REQUEST_FRAME_EXTENTS,
  A_NET_FRAME_EXTENTS,
  A_WM_S,  // WM_S<screen>, owned by the running window manager
  A_COUNT
};

struct Prop {
  bool present = false;
  xcb_atom_t type = XCB_NONE;
  std::uint8_t format = 0;
  std::uint32_t bytesAfter = 0;
  std::string data;  // the bytes fetched, in the client's byte order
};

struct Rec {
  std::uint32_t mask = 0;  // the event mask this backend selected on it
  unsigned valid = 0;      // Field bits that hold
  std::uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
  bool overrideRedirect = false;
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0, border = 0;
  xcb_window_t parent = XCB_NONE;
  std::vector<xcb_window_t> children;  // bottom to top, as the server lists them
  Prop props[kPropCount];
};

int PropIndex(unsigned field) {
  for (int i = 0; i < kPropCount; ++i) {
    if (kPropFields[i] == field) return i;
  }
  return -1;
}

std::uint32_t U32At(const std::string& data, std::size_t index) {
  std::uint32_t v = 0;
  std::memcpy(&v, data.data() + index * 4, 4);
  return v;
}

std::int16_t Clamp16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

std::uint16_t ClampSize(std::int64_t v) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 1, 32767));
}

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string ConnectionError(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "not a valid display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "an extension is not supported";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "a request was too long";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor failed";
    default:
      return "no X server answers there, or it refused the connection";
  }
}

}  // namespace

struct X11WindowManager::Impl {
  X11Options opt;
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_NONE;
  std::string displayName;
  std::string unavailable;  // why there is no connection
  xcb_atom_t atoms[A_COUNT] = {};
  bool xres = false;
  std::uint32_t maxRequestBytes = 0;
  std::unordered_map<xcb_window_t, Rec> recs;
  // Windows known to be gone (a DestroyNotify, or an error reply), with the
  // time they were found gone. X clients hand out ids in sequence and reuse
  // one only after running through millions, so for a while a gone id
  // stays gone; a CreateNotify for the id ends that at once.
  std::unordered_map<xcb_window_t, Clock::time_point> gone;
  Clock::time_point lastReply{};
  X11Stats stats;

  explicit Impl(X11Options options) : opt(std::move(options)) { Connect(); }

  ~Impl() {
    // Let the server carry out whatever was sent before the connection goes.
    if (c != nullptr && xcb_connection_has_error(c) == 0) {
      free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    if (c != nullptr) xcb_disconnect(c);
  }

  // ------------------------------------------------------------ connection

  void Connect() {
    const char* env = std::getenv("DISPLAY");
    const char* name = opt.display.empty() ? nullptr : opt.display.c_str();
    displayName = name != nullptr ? name : (env != nullptr ? env : "");
    if (name == nullptr && (env == nullptr || *env == '\0')) {
      unavailable = "cannot open the X display: DISPLAY is not set";
      return;
    }
    int screenNumber = 0;
    c = xcb_connect(name, &screenNumber);
    if (const int err = xcb_connection_has_error(c); err != 0) {
      unavailable = "cannot open the X display \"" + displayName + "\": " + ConnectionError(err);
      xcb_disconnect(c);
      c = nullptr;
      return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i) xcb_screen_next(&it);
    if (it.rem <= 0) {
      unavailable = "cannot open the X display \"" + displayName + "\": the display has no such screen";
      xcb_disconnect(c);
      c = nullptr;
      return;
    }
    root = it.data->root;
    maxRequestBytes = xcb_get_maximum_request_length(c) * 4u;

    const std::string wmSelection = "WM_S" + std::to_string(screenNumber);
    const char* names[A_COUNT] = {"WM_STATE",
                                  "WM_CHANGE_STATE",
                                  "UTF8_STRING",
                                  "COMPOUND_TEXT",
                                  "_NET_WM_NAME",
                                  "_NET_WM_STATE",
                                  "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_MAXIMIZED_VERT",
                                  "_NET_WM_STATE_MAXIMIZED_HORZ",
                                  "_NET_WM_PID",
                                  "_NET_MOVERESIZE_WINDOW",
                                  "_NET_SUPPORTED",
                                  "_NET_REQUEST_FRAME_EXTENTS",
                                  "_NET_FRAME_EXTENTS",
                                  wmSelection.c_str()};
    xcb_intern_atom_cookie_t cookies[A_COUNT];
    for (int i = 0; i < A_COUNT; ++i) {
      cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    for (int i = 0; i < A_COUNT; ++i) {
      xcb_generic_error_t* error = nullptr;
      xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], &error);
      if (reply != nullptr) atoms[i] = reply->atom;
      free(reply);
      free(error);
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
    if (ext != nullptr && ext->present) {
      xcb_generic_error_t* error = nullptr;
      xcb_res_query_version_reply_t* v =
          xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), &error);
      if (v != nullptr) xres = v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2);
      free(v);
      free(error);
    }
    lastReply = Clock::now();
  }

  bool Ok() const { return c != nullptr && xcb_connection_has_error(c) == 0; }

  std::string Unavailable() const {
    if (c == nullptr) return unavailable;
    if (xcb_connection_has_error(c) != 0) {
      return "lost the connection to the X display \"" + displayName + "\"";
    }
    return {};
  }

  void RoundTrip() {
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ++stats.roundTrips;
    ++stats.requests;
    lastReply = Clock::now();
  }

  // Every public operation starts here; false: no connection.
  bool Begin() {
    if (!Ok()) return false;
    Drain();
    if (!opt.cache) {
      recs.clear();
      gone.clear();
      return true;
    }
    if (gone.size() > 4096) ForgetOldGone();
    if (Clock::now() - lastReply > std::chrono::milliseconds(opt.syncIntervalMs)) {
      RoundTrip();
      Drain();
    }
    return true;
  }

  // --------------------------------------------------------------- events

  void Drain() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      if (opt.cache) Handle(ev);
      free(ev);
    }
  }

  static constexpr std::chrono::milliseconds kGoneFor{1000};

  bool KnownGone(xcb_window_t w) {
    auto it = gone.find(w);
    if (it == gone.end()) return false;
    if (Clock::now() - it->second < kGoneFor) return true;
    gone.erase(it);
    return false;
  }

  void MarkGone(xcb_window_t w) {
    recs.erase(w);
    if (opt.cache) gone[w] = Clock::now();
  }

  void ForgetOldGone() {
    const auto now = Clock::now();
    for (auto it = gone.begin(); it != gone.end();) {
      it = now - it->second >= kGoneFor ? gone.erase(it) : std::next(it);
    }
  }

  void Invalidate(xcb_window_t w, unsigned fields) {
    auto it = recs.find(w);
    if (it != recs.end()) it->second.valid &= ~fields;
  }

  // The record field a property belongs to (0: none kept).
  unsigned FieldOfAtom(xcb_atom_t atom) const {
    for (int k = 0; k < kPropCount; ++k) {
      if (PropAtom(k) == atom) return kPropFields[k];
    }
    return 0;
  }

  void Handle(const xcb_generic_event_t* ev) {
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

  // ---------------------------------------------------------------- fetch

  struct Got {
    bool ok = false;
    bool hasWmState = false;
    std::vector<xcb_window_t> children;  // bottom to top
  };

  std::uint32_t FetchLongs(int prop) const {
    switch (kPropFields[prop]) {
      case F_WMSTATE:
        return 2;
      case F_NETNAME:
      case F_NAME:
        return kTextFetchBytes / 4 + 1;
      case F_CLASS:
        return kClassFetchBytes / 4 + 1;
      case F_NETSTATE:
        return 1024;
      default:
        return 1;  // F_TRANSIENT
    }
  }

  xcb_atom_t PropAtom(int prop) const {
    switch (kPropFields[prop]) {
      case F_WMSTATE:
        return atoms[A_WM_STATE];
      case F_NETNAME:
        return atoms[A_NET_WM_NAME];
      case F_NAME:
        return XCB_ATOM_WM_NAME;
      case F_CLASS:
        return XCB_ATOM_WM_CLASS;
      case F_NETSTATE:
        return atoms[A_NET_WM_STATE];
      default:
        return XCB_ATOM_WM_TRANSIENT_FOR;
    }
  }

  // Fetches `fields` of every window in ws, one round trip for all of them.
  // store: keep the results in the records (and, with the cache on, select
  // the events that keep them current); otherwise they only go to *out.
  // listChildren: *out gets each window's children even when F_CHILDREN is
  // not asked for.
  void Fetch(const std::vector<xcb_window_t>& ws, unsigned fields, bool store,
             std::vector<Got>* out, bool listChildren = false) {
    struct Pending {
      xcb_window_t w = XCB_NONE;
      unsigned need = 0;
      bool send = false;
      bool tree = false;
      std::uint32_t newMask = 0;
      xcb_get_window_attributes_cookie_t attrs{};
      xcb_get_geometry_cookie_t geom{};
      xcb_query_tree_cookie_t treeCookie{};
      xcb_get_property_cookie_t props[kPropCount]{};
    };
    if (out != nullptr) out->assign(ws.size(), Got{});
    if (!Ok()) return;
    std::vector<Pending> pending(ws.size());
    bool sent = false;
    for (std::size_t i = 0; i < ws.size(); ++i) {
      Pending& p = pending[i];
      p.w = ws[i];
      if (p.w == XCB_NONE) continue;
      if (store && opt.cache && KnownGone(p.w)) {
        ++stats.cacheHits;
        p.w = XCB_NONE;
        continue;
      }
      Rec* r = nullptr;
      if (store) {
        auto it = recs.find(p.w);
        if (it != recs.end()) r = &it->second;
      }
      p.need = fields & ~(r != nullptr ? r->valid : 0u);
      const bool childrenCached = r != nullptr && (r->valid & F_CHILDREN) != 0;
      p.tree = (p.need & (F_PARENT | F_CHILDREN)) != 0 || (listChildren && !childrenCached);
      p.send = p.need != 0 || p.tree;
      if (!p.send) {
        ++stats.cacheHits;
        continue;
      }
      if (store && opt.cache) {
        const std::uint32_t want = kSelectBase | ((fields & F_CHILDREN) != 0 ? kSelectChildren : 0u);
        const std::uint32_t have = r != nullptr ? r->mask : 0u;
        if ((have & want) != want) {
          p.newMask = have | want;
          xcb_change_window_attributes(c, p.w, XCB_CW_EVENT_MASK, &p.newMask);
        }
      }
      if ((p.need & F_ATTRS) != 0) p.attrs = xcb_get_window_attributes(c, p.w);
      if ((p.need & F_GEOM) != 0) p.geom = xcb_get_geometry(c, p.w);
      if (p.tree) p.treeCookie = xcb_query_tree(c, p.w);
      for (int k = 0; k < kPropCount; ++k) {
        if ((p.need & kPropFields[k]) != 0) {
          p.props[k] = xcb_get_property(c, 0, p.w, PropAtom(k), XCB_GET_PROPERTY_TYPE_ANY, 0, FetchLongs(k));
        }
      }
      sent = true;
    }
    if (sent) {
      xcb_flush(c);
      ++stats.roundTrips;
    }

    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (p.w == XCB_NONE) continue;
      if (!p.send) {
        // Answered from the record.
        auto found = recs.find(p.w);
        if (found == recs.end()) continue;
        const Rec& r = found->second;
        if (out != nullptr) {
          Got& g = (*out)[i];
          g.ok = true;
          g.hasWmState = r.props[PropIndex(F_WMSTATE)].present;
          if (listChildren || (fields & F_CHILDREN) != 0) g.children = r.children;
        }
        continue;
      }
      bool vanished = false;
      Rec fresh;
      xcb_generic_error_t* error = nullptr;
      if ((p.need & F_ATTRS) != 0) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, p.attrs, &error);
        ++stats.requests;
        if (a != nullptr) {
          fresh.mapState = a->map_state;
          fresh.overrideRedirect = a->override_redirect != 0;
        } else {
          vanished = true;
        }
        free(a);
        free(error);
        error = nullptr;
      }
      if ((p.need & F_GEOM) != 0) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, p.geom, &error);
        ++stats.requests;
        if (g != nullptr) {
          fresh.x = g->x;
          fresh.y = g->y;
          fresh.width = g->width;
          fresh.height = g->height;
          fresh.border = g->border_width;
        } else {
          vanished = true;
        }
        free(g);
        free(error);
        error = nullptr;
      }
      if (p.tree) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, p.treeCookie, &error);
        ++stats.requests;
        if (t != nullptr) {
          fresh.parent = t->parent;
          const xcb_window_t* kids = xcb_query_tree_children(t);
          const int n = xcb_query_tree_children_length(t);
          if (n > 0) fresh.children.assign(kids, kids + n);
          // A window the server lists exists, whatever was known before.
          if (!gone.empty()) {
            for (int k = 0; k < n; ++k) gone.erase(kids[k]);
          }
        } else {
          vanished = true;
        }
        free(t);
        free(error);
        error = nullptr;
      }
      for (int k = 0; k < kPropCount; ++k) {
        if ((p.need & kPropFields[k]) == 0) continue;
        xcb_get_property_reply_t* pr = xcb_get_property_reply(c, p.props[k], &error);
        ++stats.requests;
        if (pr != nullptr) {
          Prop& prop = fresh.props[k];
          prop.present = pr->type != XCB_NONE;
          prop.type = pr->type;
          prop.format = pr->format;
          prop.bytesAfter = pr->bytes_after;
          const int len = xcb_get_property_value_length(pr);
          if (len > 0) prop.data.assign(static_cast<const char*>(xcb_get_property_value(pr)), static_cast<std::size_t>(len));
        } else {
          vanished = true;
        }
        free(pr);
        free(error);
        error = nullptr;
      }

      if (vanished) {
        if (store) MarkGone(p.w);
        continue;
      }
      Got* g = out != nullptr ? &(*out)[i] : nullptr;
      if (g != nullptr) g->ok = true;
      if (!store) {
        if (g != nullptr) {
          g->hasWmState = fresh.props[PropIndex(F_WMSTATE)].present;
          g->children = std::move(fresh.children);
        }
        continue;
      }
      Rec& r = recs[p.w];
      if (p.newMask != 0) r.mask = p.newMask;
      if ((p.need & F_ATTRS) != 0) {
        r.mapState = fresh.mapState;
        r.overrideRedirect = fresh.overrideRedirect;
      }
      if ((p.need & F_GEOM) != 0) {
        r.x = fresh.x;
        r.y = fresh.y;
        r.width = fresh.width;
        r.height = fresh.height;
        r.border = fresh.border;
      }
      unsigned nowValid = p.need;
      if (p.tree) {
        r.parent = fresh.parent;
        nowValid |= F_PARENT;
        // A child list holds only while the server reports changes to it.
        if (!opt.cache || (r.mask & kSelectChildren) != 0) {
          r.children = fresh.children;
          nowValid |= F_CHILDREN;
        } else {
          nowValid &= ~F_CHILDREN;
        }
      }
      for (int k = 0; k < kPropCount; ++k) {
        if ((p.need & kPropFields[k]) != 0) r.props[k] = std::move(fresh.props[k]);
      }
      r.valid |= nowValid;
      if (g != nullptr) {
        g->hasWmState = r.props[PropIndex(F_WMSTATE)].present;
        g->children = p.tree ? std::move(fresh.children) : r.children;
      }
    }
    if (sent) lastReply = Clock::now();
  }

  // The record of w with at least `fields`; nullptr when w is gone. The
  // pointer holds until the next Fetch that finds w gone, or the next Begin.
  Rec* Ensure(xcb_window_t w, unsigned fields) {
    if (w == XCB_NONE || !Ok()) return nullptr;
    if (opt.cache && KnownGone(w)) {
      ++stats.cacheHits;
      return nullptr;
    }
    auto it = recs.find(w);
    if (it == recs.end() || (it->second.valid & fields) != fields) {
      std::vector<Got> got;
      Fetch({w}, fields, true, &got);
      if (!got[0].ok) return nullptr;
      it = recs.find(w);
      if (it == recs.end()) return nullptr;
    } else {
      ++stats.cacheHits;
    }
    return &it->second;
  }

  // The window an operation is about: everything at once, one round trip.
  // A record that lacks part of what any window's reads use is completed
  // whole; the parts only a top-level window uses are left to Describe,
  // which knows whether w is one (an enumeration does not fetch them for
  // the windows below the top-level windows).
  Rec* Self(xcb_window_t w) {
    auto it = recs.find(w);
    const bool anyWindow = it != recs.end() && (it->second.valid & F_ANY_WINDOW) == F_ANY_WINDOW;
    return Ensure(w, anyWindow ? F_ANY_WINDOW : F_ALL);
  }
  Rec* Ancestor(xcb_window_t w) { return Ensure(w, F_ANCESTOR); }

  // A direct read of up to maxBytes of a property, not kept.
  Prop ReadProperty(xcb_window_t w, xcb_atom_t atom, std::uint32_t maxBytes) {
    Prop prop;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* pr = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxBytes / 4 + 1), &error);
    ++stats.requests;
    ++stats.roundTrips;
    lastReply = Clock::now();
    if (pr != nullptr) {
      prop.present = pr->type != XCB_NONE;
      prop.type = pr->type;
      prop.format = pr->format;
      prop.bytesAfter = pr->bytes_after;
      const int len = xcb_get_property_value_length(pr);
      if (len > 0) prop.data.assign(static_cast<const char*>(xcb_get_property_value(pr)), static_cast<std::size_t>(len));
    }
    free(pr);
    free(error);
    return prop;
  }

  // ------------------------------------------------------ reading records

  static const Prop& PropOf(const Rec& r, unsigned field) { return r.props[PropIndex(field)]; }

  static bool HasWmState(const Rec& r) { return PropOf(r, F_WMSTATE).present; }

  static std::uint32_t WmStateValue(const Rec& r) {
    const Prop& p = PropOf(r, F_WMSTATE);
    if (!p.present || p.format != 32 || p.data.size() < 4) return 0;
    return U32At(p.data, 0);
  }

  bool NetStateHas(const Rec& r, xcb_atom_t atom) const {
    const Prop& p = PropOf(r, F_NETSTATE);
    if (!p.present || p.format != 32 || p.type != XCB_ATOM_ATOM || atom == XCB_NONE) return false;
    for (std::size_t i = 0; i + 1 <= p.data.size() / 4; ++i) {
      if (U32At(p.data, i) == atom) return true;
    }
    return false;
  }

  bool Maximized(const Rec& r) const {
    return NetStateHas(r, atoms[A_NET_WM_STATE_MAXIMIZED_VERT]) &&
           NetStateHas(r, atoms[A_NET_WM_STATE_MAXIMIZED_HORZ]);
  }

  // The owner named by WM_TRANSIENT_FOR, or 0.
  xcb_window_t Owner(xcb_window_t w, const Rec& r) const {
    const Prop& p = PropOf(r, F_TRANSIENT);
    if (!p.present || p.format != 32 || p.type != XCB_ATOM_WINDOW || p.data.size() < 4) return XCB_NONE;
    const xcb_window_t owner = U32At(p.data, 0);
    if (owner == w || owner == root) return XCB_NONE;
    return owner;
  }

  // 1: top-level window; 0: child window; -1: gone.
  // A window is top-level when the root is its parent, or when it is a
  // client window (WM_STATE) with no client window above it; every other
  // window (the descendants of client windows, the parts of a frame) is a
  // child window.
  int TopLevel(xcb_window_t w) {
    if (w == root) return 1;
    Rec* r = Ancestor(w);
    if (r == nullptr) return -1;
    const bool selfClient = HasWmState(*r);
    xcb_window_t p = r->parent;
    if (p == root || p == XCB_NONE) return 1;
    for (int depth = 0; p != root && p != XCB_NONE && depth < 4096; ++depth) {
      const Rec* a = Ancestor(p);
      if (a == nullptr) return -1;
      if (HasWmState(*a)) return 0;
      p = a->parent;
    }
    return selfClient ? 1 : 0;
  }

  // The origin of w's client area (inside its border) in root coordinates.
  bool RootOrigin(xcb_window_t w, std::int64_t& ox, std::int64_t& oy) {
    ox = oy = 0;
    if (w == root) return true;
    if (!opt.cache) {
      xcb_generic_error_t* error = nullptr;
      xcb_translate_coordinates_reply_t* t =
          xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), &error);
      ++stats.requests;
      ++stats.roundTrips;
      lastReply = Clock::now();
      const bool ok = t != nullptr;
      if (ok) {
        ox = t->dst_x;
        oy = t->dst_y;
      }
      free(t);
      free(error);
      return ok;
    }
    xcb_window_t cur = w;
    for (int depth = 0; cur != root; ++depth) {
      if (cur == XCB_NONE || depth > 4096) return false;
      const Rec* r = Ancestor(cur);
      if (r == nullptr) return false;
      ox += r->x + r->border;
      oy += r->y + r->border;
      cur = r->parent;
    }
    return true;
  }

  // The outer rectangle (border included) in root coordinates.
  bool OuterRect(xcb_window_t w, TRect& rect) {
    rect = TRect{};
    const Rec* r = Self(w);
    if (r == nullptr) return false;
    const std::int64_t bw = r->border, width = r->width, height = r->height;
    std::int64_t ox, oy;
    if (!RootOrigin(w, ox, oy)) return false;
    rect.Left = Clamp32(ox - bw);
    rect.Top = Clamp32(oy - bw);
    rect.Right = Clamp32(ox - bw + width + 2 * bw);
    rect.Bottom = Clamp32(oy - bw + height + 2 * bw);
    return true;
  }

  struct State {
    bool ok = false;
    int top = 0;
    bool mapped = false;
    bool iconic = false;
    bool maximized = false;
    bool above = false;
    bool overrideRedirect = false;
    bool hasWmState = false;
    std::uint32_t wmState = 0;
    xcb_window_t parent = XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    bool frameMapped = false;  // the window manager's frame (its X parent) is mapped
  };

  State Describe(xcb_window_t w) {
    State s;
    if (Self(w) == nullptr) return s;  // everything about w in one round trip
    const int top = TopLevel(w);
    if (top < 0) return s;
    const Rec* r = top == 1 ? Ensure(w, F_ALL) : Self(w);
    if (r == nullptr) return s;
    s.ok = true;
    s.top = top;
    s.mapped = r->mapState != XCB_MAP_STATE_UNMAPPED;
    s.hasWmState = HasWmState(*r);
    s.wmState = WmStateValue(*r);
    s.iconic = top == 1 && s.hasWmState && s.wmState == kIconicState;
    s.maximized = top == 1 && Maximized(*r);
    s.above = top == 1 && NetStateHas(*r, atoms[A_NET_WM_STATE_ABOVE]);
    s.overrideRedirect = r->overrideRedirect;
    s.parent = r->parent;
    s.owner = top == 1 ? Owner(w, *r) : XCB_NONE;
    if (s.parent != root && s.parent != XCB_NONE) {
      const Rec* p = Ancestor(s.parent);
      s.frameMapped = p != nullptr && p->mapState != XCB_MAP_STATE_UNMAPPED;
    }
    return s;
  }

  std::uint32_t StyleOf(const State& s) const {
    std::uint32_t style = 0;
    if (s.top != 1) {
      style |= WS_CHILD;
    } else if (s.owner != XCB_NONE || s.overrideRedirect) {
      style |= WS_POPUP;
    }
    if (s.mapped || s.iconic) style |= WS_VISIBLE;
    if (s.iconic) {
      style |= WS_MINIMIZE;
    } else if (s.maximized) {
      style |= WS_MAXIMIZE;
    }
    return style;
  }

  // ---------------------------------------------------------- enumeration

  // The top-level windows, topmost first: for each child of the root, the
  // client windows inside it (found as xprop -frame finds them: the nearest
  // level of its subtree that holds windows with WM_STATE), or the child
  // itself when it holds none.
  //
  // full: the caller goes on to read every record below the top-level
  // windows. Without a window manager (nobody owns WM_S<screen>) there are
  // no frames, so every window the search walks is one the caller reads in
  // full: then the search fetches and keeps the records at once (what only
  // a top-level window uses aside) rather than WM_STATE and the child list
  // now and the rest later, which would ask for those two twice. Under a
  // window manager most windows of a frame are never reported, and the
  // search asks only what it needs.
  std::vector<xcb_window_t> TopLevels(bool full) {
    std::vector<xcb_window_t> result;
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, root);
    xcb_get_selection_owner_cookie_t ownerCookie{};
    const bool askOwner = full && atoms[A_WM_S] != XCB_NONE;
    if (askOwner) ownerCookie = xcb_get_selection_owner(c, atoms[A_WM_S]);
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, treeCookie, &error);
    ++stats.requests;
    ++stats.roundTrips;
    std::vector<xcb_window_t> rootChildren;
    if (t != nullptr) {
      const xcb_window_t* kids = xcb_query_tree_children(t);
      rootChildren.assign(kids, kids + xcb_query_tree_children_length(t));
      for (xcb_window_t w : rootChildren) gone.erase(w);
    }
    free(t);
    free(error);
    error = nullptr;
    if (askOwner) {
      xcb_get_selection_owner_reply_t* o = xcb_get_selection_owner_reply(c, ownerCookie, &error);
      ++stats.requests;
      if (o == nullptr || o->owner != XCB_NONE) full = false;
      free(o);
      free(error);
    } else {
      full = false;
    }
    lastReply = Clock::now();
    std::reverse(rootChildren.begin(), rootChildren.end());  // topmost first

    std::vector<Got> got;
    Fetch(rootChildren, full ? F_ALL : F_ANCESTOR, true, &got, /*listChildren=*/true);

    struct Search {
      bool active = false;
      std::size_t at = 0;                  // where its frontier starts in the level
      std::vector<xcb_window_t> frontier;  // topmost first
      std::vector<xcb_window_t> clients;
    };
    std::vector<Search> search(rootChildren.size());
    for (std::size_t i = 0; i < rootChildren.size(); ++i) {
      if (!got[i].ok) continue;
      if (got[i].hasWmState) {
        search[i].clients.push_back(rootChildren[i]);
      } else {
        search[i].frontier.assign(got[i].children.rbegin(), got[i].children.rend());
        search[i].active = !search[i].frontier.empty();
      }
    }
    std::vector<xcb_window_t> level;
    for (int depth = 0; depth < 64; ++depth) {
      // Which windows of the current levels are client windows?
      level.clear();
      for (Search& s : search) {
        if (!s.active) continue;
        s.at = level.size();
        level.insert(level.end(), s.frontier.begin(), s.frontier.end());
      }
      if (level.empty()) break;
      std::vector<Got> states;
      Fetch(level, full ? F_ANY_WINDOW : F_WMSTATE, /*store=*/full, &states, /*listChildren=*/full);
      for (Search& s : search) {
        if (!s.active) continue;
        for (std::size_t j = 0; j < s.frontier.size(); ++j) {
          const Got& g = states[s.at + j];
          if (g.ok && g.hasWmState) s.clients.push_back(s.frontier[j]);
        }
        if (!s.clients.empty()) s.active = false;
      }
      // One level further down where none was found; a full fetch has
      // listed the children already.
      std::vector<Got> trees;
      if (!full) {
        level.clear();
        for (Search& s : search) {
          if (!s.active) continue;
          s.at = level.size();
          level.insert(level.end(), s.frontier.begin(), s.frontier.end());
        }
        if (level.empty()) break;
        Fetch(level, 0, false, &trees, /*listChildren=*/true);
      }
      const std::vector<Got>& listed = full ? states : trees;
      for (Search& s : search) {
        if (!s.active) continue;
        std::vector<xcb_window_t> next;
        for (std::size_t j = 0; j < s.frontier.size(); ++j) {
          const Got& g = listed[s.at + j];
          if (g.ok) next.insert(next.end(), g.children.rbegin(), g.children.rend());
        }
        s.frontier = std::move(next);
        if (s.frontier.empty()) s.active = false;
      }
    }
    for (std::size_t i = 0; i < rootChildren.size(); ++i) {
      if (!got[i].ok) continue;
      if (!search[i].clients.empty()) {
        result.insert(result.end(), search[i].clients.begin(), search[i].clients.end());
      } else {
        result.push_back(rootChildren[i]);
      }
    }
    return result;
  }

  // Reads the whole subtrees of ws level by level (one round trip a level).
  // `fields` for ws, `below` for their descendants; F_ALL and F_ANY_WINDOW
  // fill every record the enumeration's callers will read.
  void FetchSubtrees(std::vector<xcb_window_t> level, unsigned fields, unsigned below) {
    for (int depth = 0; !level.empty() && depth < 4096; ++depth) {
      std::vector<Got> got;
      Fetch(level, (depth == 0 ? fields : below) | F_CHILDREN, true, &got);
      std::vector<xcb_window_t> next;
      for (const Got& g : got) {
        if (g.ok) next.insert(next.end(), g.children.begin(), g.children.end());
      }
      level = std::move(next);
    }
  }

  // Every descendant of parent, depth first, topmost child first.
  std::vector<xcb_window_t> Descendants(xcb_window_t parent) {
    std::vector<xcb_window_t> result;
    // Below a window other than the root, top-level windows are rare (the
    // clients inside a frame): what only they use is read when asked for.
    const unsigned fields = opt.cache ? F_ALL : F_CHILDREN;
    const unsigned below = opt.cache && parent != root ? F_ANY_WINDOW : fields;
    FetchSubtrees({parent}, fields, below);
    struct Frame {
      xcb_window_t w;
      std::size_t next;  // children still to visit, counted from the top
    };
    std::vector<Frame> stack{{parent, 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      auto it = recs.find(f.w);
      if (it == recs.end() || (it->second.valid & F_CHILDREN) == 0 ||
          f.next >= it->second.children.size()) {
        stack.pop_back();
        continue;
      }
      const std::vector<xcb_window_t>& kids = it->second.children;
      const xcb_window_t child = kids[kids.size() - 1 - f.next];
      ++f.next;
      result.push_back(child);
      if (stack.size() < 4096) stack.push_back({child, 0});
    }
    return result;
  }

  // ------------------------------------------------------------- commands

  bool WindowManagerRunning() {
    if (atoms[A_WM_S] == XCB_NONE) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms[A_WM_S]), &error);
    ++stats.requests;
    ++stats.roundTrips;
    lastReply = Clock::now();
    const bool running = r != nullptr && r->owner != XCB_NONE;
    free(r);
    free(error);
    return running;
  }

  void SendToRoot(const void* event32) {
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   static_cast<const char*>(event32));
  }

  void ClientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                     std::uint32_t d2 = 0, std::uint32_t d3 = 0, std::uint32_t d4 = 0) {
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    ev.data.data32[3] = d3;
    ev.data.data32[4] = d4;
    SendToRoot(&ev);
  }

  // Waits until the window manager has handled every request sent before:
  // it answers _NET_REQUEST_FRAME_EXTENTS (EWMH) for a window of ours only
  // after the events queued before it. Without that support, a no-op.
  void WindowManagerBarrier() {
    if (!BarrierSupported()) return;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, 0, probe, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    ClientMessage(probe, atoms[A_NET_REQUEST_FRAME_EXTENTS], 0);
    xcb_flush(c);
    const auto deadline = Clock::now() + std::chrono::milliseconds(opt.stateTimeoutMs);
    for (;;) {
      const Prop p = ReadProperty(probe, atoms[A_NET_FRAME_EXTENTS], 16);
      if (p.present || !Ok() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
  }

  bool BarrierSupported() {
    if (barrierChecked_ && Clock::now() - barrierCheckedAt_ < std::chrono::seconds(5)) return barrier_;
    barrierChecked_ = true;
    barrierCheckedAt_ = Clock::now();
    barrier_ = false;
    const Prop p = ReadProperty(root, atoms[A_NET_SUPPORTED], 4096 * 4);
    if (p.present && p.format == 32) {
      for (std::size_t i = 0; i < p.data.size() / 4; ++i) {
        if (U32At(p.data, i) == atoms[A_NET_REQUEST_FRAME_EXTENTS]) barrier_ = true;
      }
    }
    return barrier_;
  }
  bool barrierChecked_ = false;
  bool barrier_ = false;
  Clock::time_point barrierCheckedAt_{};

  // The state of w as the server has it now, nothing cached.
  State Fresh(xcb_window_t w) {
    recs.clear();
    return Describe(w);
  }

  // Polls until done(state) holds, the window is gone or the time is up.
  template <class Done>
  void WaitFor(xcb_window_t w, int timeoutMs, Done done) {
    xcb_flush(c);
    WindowManagerBarrier();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const State s = Fresh(w);
      if (!s.ok || done(s) || !Ok()) return;
      if (Clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Waits until w's rectangle has stayed put for a moment: a window manager
  // may carry a state change out in more than one step (openbox restores
  // the size of an unmaximized window first and its position a little
  // later).
  void Settle(xcb_window_t w) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(opt.geometryTimeoutMs);
    TRect last;
    recs.clear();
    if (!OuterRect(w, last)) return;
    auto since = Clock::now();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      recs.clear();
      TRect now;
      if (!OuterRect(w, now)) return;
      const auto t = Clock::now();
      if (now != last) {
        last = now;
        since = t;
      } else if (t - since >= std::chrono::milliseconds(40)) {  // animation steps come every ~16 ms
        return;
      }
      if (t >= deadline) return;
    }
  }

  void MapManaged(xcb_window_t w) {
    xcb_map_window(c, w);
    WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return s.mapped || s.iconic; });
    Settle(w);
  }

  void Deiconify(xcb_window_t w) {
    // ICCCM 4.1.4: a client leaves the Iconic state by mapping its window.
    xcb_map_window(c, w);
    WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return !s.iconic && s.mapped; });
    Settle(w);
  }

  void Iconify(xcb_window_t w) {
    ClientMessage(w, atoms[A_WM_CHANGE_STATE], kIconicState);
    // Done when nothing of it is left on the screen: a window manager may
    // animate the frame towards the icon first (openbox does).
    WaitFor(w, opt.stateTimeoutMs, [](const State& s) { return s.iconic && !s.frameMapped; });
  }

  void SetMaximized(xcb_window_t w, bool on) {
    ClientMessage(w, atoms[A_NET_WM_STATE], on ? 1u : 0u, atoms[A_NET_WM_STATE_MAXIMIZED_VERT],
                  atoms[A_NET_WM_STATE_MAXIMIZED_HORZ], 2u);
    WaitFor(w, opt.stateTimeoutMs, [on](const State& s) { return s.maximized == on; });
    Settle(w);
  }

  void Withdraw(xcb_window_t w) {
    // ICCCM 4.1.4: unmap, and tell the window manager with a synthetic
    // UnmapNotify (which also covers a window that is iconified, and so
    // already unmapped).
    xcb_unmap_window(c, w);
    xcb_unmap_notify_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_UNMAP_NOTIFY;
    ev.event = root;
    ev.window = w;
    ev.from_configure = 0;
    char buffer[32] = {};
    std::memcpy(buffer, &ev, sizeof ev < sizeof buffer ? sizeof ev : sizeof buffer);
    SendToRoot(buffer);
    WaitFor(w, opt.stateTimeoutMs, [](const State& s) {
      return !s.mapped && (!s.hasWmState || (s.wmState != kNormalState && s.wmState != kIconicState));
    });
  }

  BOOL Show(xcb_window_t w, std::int32_t cmd) {
    const State s = Fresh(w);
    if (!s.ok) return 0;
    const BOOL wasVisible = (s.mapped || s.iconic) ? 1 : 0;
    const bool known = cmd == SW_HIDE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED ||
                       cmd == SW_SHOWMINNOACTIVE || cmd == SW_SHOWNA || cmd == SW_RESTORE;
    if (!known) return wasVisible;
    const bool viaWm = s.top == 1 && !s.overrideRedirect && WindowManagerRunning();
    if (!viaWm) {
      // A child window, an override-redirect window or no window manager:
      // X maps and unmaps; minimizing and maximizing do not exist.
      if (cmd == SW_HIDE) {
        xcb_unmap_window(c, w);
      } else {
        xcb_map_window(c, w);
      }
      xcb_flush(c);
      recs.clear();
      return wasVisible;
    }
    const bool withdrawn = !s.mapped && !s.iconic;
    switch (cmd) {
      case SW_HIDE:
        if (!withdrawn) Withdraw(w);
        break;
      case SW_SHOWNA:
        if (withdrawn) MapManaged(w);
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE: {
        if (withdrawn) MapManaged(w);
        State now = Fresh(w);
        if (!now.ok) break;
        if (now.iconic) {
          Deiconify(w);
          // SW_RESTORE brings a minimized window back to what it was before,
          // maximized included; SW_SHOWNORMAL makes it normal.
          if (cmd == SW_SHOWNORMAL) {
            now = Fresh(w);
            if (now.ok && now.maximized) SetMaximized(w, false);
          }
        } else if (now.maximized) {
          SetMaximized(w, false);
        }
        break;
      }
      case SW_SHOWMAXIMIZED: {
        if (withdrawn) MapManaged(w);
        State now = Fresh(w);
        if (now.ok && now.iconic) Deiconify(w);
        now = Fresh(w);
        if (now.ok && !now.maximized) SetMaximized(w, true);
        break;
      }
      case SW_SHOWMINNOACTIVE: {
        if (withdrawn) MapManaged(w);
        const State now = Fresh(w);
        if (now.ok && !now.iconic) Iconify(w);
        break;
      }
      default:
        break;
    }
    xcb_flush(c);
    recs.clear();
    return wasVisible;
  }

  // Waits until w's outer rectangle is `target`, or has changed from
  // `before` and then stayed put for a moment (the window manager adjusted
  // the request), or the time is up. Returns the rectangle seen last.
  TRect WaitForGeometry(xcb_window_t w, const TRect& target, const TRect& before) {
    xcb_flush(c);
    WindowManagerBarrier();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(opt.geometryTimeoutMs);
    TRect last = before;
    auto lastChange = start;
    for (;;) {
      recs.clear();
      TRect now;
      if (!OuterRect(w, now) || now == target) return now;
      const auto t = Clock::now();
      if (now != last) {
        last = now;
        lastChange = t;
      } else if (now != before && t - lastChange >= std::chrono::milliseconds(40)) {
        return now;
      }
      if (t >= deadline) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  BOOL Place(xcb_window_t w, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
             std::int32_t cy, std::uint32_t flags) {
    State s = Fresh(w);
    if (!s.ok) return 0;
    const bool move = (flags & SWP_NOMOVE) == 0;
    const bool size = (flags & SWP_NOSIZE) == 0;
    const bool zorder = (flags & SWP_NOZORDER) == 0;
    const bool wmRunning = s.top == 1 && !s.overrideRedirect && WindowManagerRunning();
    const bool managed = wmRunning && s.hasWmState &&
                         (s.wmState == kNormalState || s.wmState == kIconicState);

    if (zorder && s.top == 1) {
      if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        const bool on = insertAfter == HWND_TOPMOST;
        if (managed) {
          if (s.above != on) {
            ClientMessage(w, atoms[A_NET_WM_STATE], on ? 1u : 0u, atoms[A_NET_WM_STATE_ABOVE], 0, 2u);
            WaitFor(w, opt.stateTimeoutMs, [on](const State& st) { return st.above == on; });
          }
        } else if (on) {
          const std::uint32_t above = XCB_STACK_MODE_ABOVE;
          xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
      } else if (insertAfter == 0 || insertAfter == 1) {  // HWND_TOP, HWND_BOTTOM
        const std::uint32_t mode = insertAfter == 0 ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
      }
    }

    if (move || size) {
      recs.clear();
      TRect before;
      if (!OuterRect(w, before)) return 0;
      const Rec* r = Self(w);
      if (r == nullptr) return 0;
      const std::int64_t bw = r->border;
      // The rectangle asked for, in root coordinates.
      TRect target = before;
      std::int64_t parentX = 0, parentY = 0;  // origin of the coordinates x, y are in
      if (s.top != 1) {
        // A child window is placed in its parent's client coordinates.
        if (!RootOrigin(s.parent, parentX, parentY)) return 0;
      }
      if (move) {
        target.Left = Clamp32(parentX + x);
        target.Top = Clamp32(parentY + y);
        target.Right = Clamp32(static_cast<std::int64_t>(target.Left) + (before.Right - static_cast<std::int64_t>(before.Left)));
        target.Bottom = Clamp32(static_cast<std::int64_t>(target.Top) + (before.Bottom - static_cast<std::int64_t>(before.Top)));
      }
      if (size) {
        target.Right = Clamp32(static_cast<std::int64_t>(target.Left) + ClampSize(cx - 2 * bw) + 2 * bw);
        target.Bottom = Clamp32(static_cast<std::int64_t>(target.Top) + ClampSize(cy - 2 * bw) + 2 * bw);
      }
      if (target == before) {
        xcb_flush(c);
        recs.clear();
        return 1;
      }
      const std::int64_t innerW = static_cast<std::int64_t>(target.Right) - target.Left - 2 * bw;
      const std::int64_t innerH = static_cast<std::int64_t>(target.Bottom) - target.Top - 2 * bw;
      if (managed) {
        // Through the window manager, with static gravity: x and y are the
        // client window's own position, not its frame's (EWMH
        // _NET_MOVERESIZE_WINDOW; gravity 10 = StaticGravity, source 2).
        const auto request = [&](std::int64_t left, std::int64_t top) {
          std::uint32_t l0 = 10u | (2u << 12);
          if (move) l0 |= (1u << 8) | (1u << 9);
          if (size) l0 |= (1u << 10) | (1u << 11);
          ClientMessage(w, atoms[A_NET_MOVERESIZE_WINDOW], l0,
                        static_cast<std::uint32_t>(Clamp32(left + bw)), static_cast<std::uint32_t>(Clamp32(top + bw)),
                        static_cast<std::uint32_t>(innerW), static_cast<std::uint32_t>(innerH));
        };
        request(target.Left, target.Top);
        TRect now = WaitForGeometry(w, target, before);
        // A window manager may take the reference point of static gravity
        // to be outside the border the window had when it was mapped (ICCCM
        // leaves room for that): then the window lands a few pixels off.
        // Correct by the offset seen, twice at most.
        std::int64_t left = target.Left, top = target.Top;
        for (int attempt = 0; move && attempt < 2; ++attempt) {
          const std::int64_t dx = static_cast<std::int64_t>(now.Left) - target.Left;
          const std::int64_t dy = static_cast<std::int64_t>(now.Top) - target.Top;
          if ((dx == 0 && dy == 0) || dx < -64 || dx > 64 || dy < -64 || dy > 64) break;
          left -= dx;
          top -= dy;
          const TRect previous = now;
          request(left, top);
          now = WaitForGeometry(w, target, previous);
        }
      } else {
        // Directly: x and y relative to the X parent's origin.
        std::int64_t px = 0, py = 0;
        if (!RootOrigin(s.parent == XCB_NONE ? root : s.parent, px, py)) return 0;
        std::uint16_t mask = 0;
        std::uint32_t values[4];
        int n = 0;
        if (move) {
          mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
          values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp16(target.Left - px)));
          values[n++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp16(target.Top - py)));
        }
        if (size) {
          mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
          values[n++] = ClampSize(innerW);
          values[n++] = ClampSize(innerH);
        }
        xcb_configure_window(c, w, mask, values);
        // The window manager forwards a request for a window it does not
        // manage (a withdrawn one): wait until it has.
        if (wmRunning) WaitForGeometry(w, target, before);
      }
    }
    xcb_flush(c);
    recs.clear();
    return 1;
  }
};

// ------------------------------------------------------------------ public

X11WindowManager::X11WindowManager(X11Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

X11WindowManager::~X11WindowManager() = default;

std::unique_ptr<X11WindowManager> CreateX11WindowManager(X11Options options) {
  return std::make_unique<X11WindowManager>(std::move(options));
}

std::string X11WindowManager::Unavailable() { return impl_->Unavailable(); }

WindowHandle X11WindowManager::RootWindow() const { return impl_->c != nullptr ? impl_->root : 0; }

void X11WindowManager::DropCache() { impl_->recs.clear(); }

X11Stats X11WindowManager::Stats() const { return impl_->stats; }

BOOL X11WindowManager::IsWindow(WindowHandle hwnd) {
  if (hwnd == 0 || !impl_->Begin()) return 0;
  return impl_->Self(hwnd) != nullptr ? 1 : 0;
}

std::int32_t X11WindowManager::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Rec* r = d.Self(hwnd);
  if (r == nullptr) return 0;
  const std::size_t maxBytes = static_cast<std::size_t>(maxCount) - 1;
  std::string text;
  const Prop* netName = &Impl::PropOf(*r, F_NETNAME);
  const Prop* name = &Impl::PropOf(*r, F_NAME);
  Prop more;
  const auto needMore = [maxBytes](const Prop& p) {
    return p.bytesAfter > 0 && p.data.size() < maxBytes && p.data.find('\0') == std::string::npos;
  };
  if (netName->present && netName->format == 8 && netName->type == d.atoms[A_UTF8_STRING]) {
    if (needMore(*netName)) {
      more = d.ReadProperty(hwnd, d.atoms[A_NET_WM_NAME], static_cast<std::uint32_t>(std::min<std::size_t>(maxBytes + 8, 1u << 28)));
      netName = &more;
    }
    text = text::SanitizeUtf8(netName->data, maxBytes);
  } else if (name->present && name->format == 8) {
    if (needMore(*name)) {
      more = d.ReadProperty(hwnd, XCB_ATOM_WM_NAME, static_cast<std::uint32_t>(std::min<std::size_t>(maxBytes + 8, 1u << 28)));
      name = &more;
    }
    if (name->type == XCB_ATOM_STRING) {
      text = text::Latin1ToUtf8(name->data, maxBytes);
    } else if (name->type == d.atoms[A_UTF8_STRING]) {
      text = text::SanitizeUtf8(name->data, maxBytes);
    } else if (name->type == d.atoms[A_COMPOUND_TEXT]) {
      text = text::CompoundTextToUtf8(name->data, maxBytes);
    }
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::int32_t>(text.size());
}

std::intptr_t X11WindowManager::SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t,
                                             std::intptr_t lParam) {
  Impl& d = *impl_;
  if (msg != WM_SETTEXT || hwnd == 0 || !d.Begin()) return 0;
  d.recs.clear();
  if (d.Self(hwnd) == nullptr) return 0;
  std::string_view value;
  if (lParam != 0) value = reinterpret_cast<const char*>(lParam);
  // A request may not exceed the server's limit: keep well below it.
  const std::size_t limit = d.maxRequestBytes > 4096 ? (d.maxRequestBytes - 1024) / 2 : 0;
  const std::string utf8 = text::SanitizeUtf8(value, limit);
  std::string legacy;
  xcb_atom_t legacyType = XCB_ATOM_STRING;
  if (!text::Utf8ToLatin1(utf8, legacy)) {
    legacy = text::Utf8ToCompoundText(utf8);
    legacyType = d.atoms[A_COMPOUND_TEXT];
    if (legacy.size() > limit) legacy.resize(text::Utf8Prefix(legacy, limit));
  }
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, hwnd, d.atoms[A_NET_WM_NAME], d.atoms[A_UTF8_STRING], 8,
                      static_cast<std::uint32_t>(utf8.size()), utf8.data());
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, hwnd, XCB_ATOM_WM_NAME, legacyType, 8,
                      static_cast<std::uint32_t>(legacy.size()), legacy.data());
  // The text write is synchronous: return only once the server has carried
  // it out, so a caller that exits right afterwards does not lose it.
  d.RoundTrip();
  d.recs.clear();
  return 1;
}

std::int32_t X11WindowManager::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = '\0';
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Rec* r = d.Self(hwnd);
  if (r == nullptr) return 0;
  const std::size_t maxBytes = static_cast<std::size_t>(maxCount) - 1;
  const Prop* p = &Impl::PropOf(*r, F_CLASS);
  if (!p->present || p->format != 8 || (p->type != XCB_ATOM_STRING && p->type != d.atoms[A_UTF8_STRING])) {
    return 0;
  }
  Prop more;
  // "instance NUL class NUL"; a hostile one may lack the NULs or be longer
  // than the part fetched with the record.
  std::size_t nul = p->data.find('\0');
  const bool classCut = nul != std::string::npos && p->data.find('\0', nul + 1) == std::string::npos &&
                        p->data.size() - nul - 1 < maxBytes;
  if (p->bytesAfter > 0 && (nul == std::string::npos || classCut)) {
    more = d.ReadProperty(hwnd, XCB_ATOM_WM_CLASS, kClassReadLimit);
    if (more.present && more.format == 8 && more.type == p->type) p = &more;
    nul = p->data.find('\0');
  }
  if (nul == std::string::npos) return 0;
  const std::string_view rest = std::string_view(p->data).substr(nul + 1);
  const std::string cls = p->type == XCB_ATOM_STRING ? text::Latin1ToUtf8(rest, maxBytes)
                                                     : text::SanitizeUtf8(rest, maxBytes);
  std::memcpy(buffer, cls.data(), cls.size());
  buffer[cls.size()] = '\0';
  return static_cast<std::int32_t>(cls.size());
}

std::int32_t X11WindowManager::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  Impl& d = *impl_;
  if (hwnd == 0 || (index != GWL_STYLE && index != GWL_EXSTYLE) || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  if (!s.ok) return 0;
  if (index == GWL_STYLE) return static_cast<std::int32_t>(d.StyleOf(s));
  return s.above ? static_cast<std::int32_t>(WS_EX_TOPMOST) : 0;
}

std::uint32_t X11WindowManager::GetClassLongA(WindowHandle, std::int32_t) { return 0; }

BOOL X11WindowManager::IsZoomed(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  return s.ok && s.maximized && !s.iconic ? 1 : 0;
}

BOOL X11WindowManager::IsIconic(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  return s.ok && s.iconic ? 1 : 0;
}

BOOL X11WindowManager::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return d.Show(hwnd, cmdShow);
}

BOOL X11WindowManager::IsWindowVisible(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  // Visible: the window and every ancestor up to its top-level window are
  // mapped, the top-level window possibly iconified instead.
  xcb_window_t cur = hwnd;
  for (int depth = 0; depth < 4096; ++depth) {
    const Impl::State s = d.Describe(cur);
    if (!s.ok || !(s.mapped || s.iconic)) return 0;
    if (s.top == 1) return 1;
    cur = s.parent;
  }
  return 0;
}

BOOL X11WindowManager::IsWindowEnabled(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL X11WindowManager::EnableWindow(WindowHandle, BOOL) { return 0; }

BOOL X11WindowManager::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                                    std::int32_t y, std::int32_t cx, std::int32_t cy,
                                    std::uint32_t flags) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  return d.Place(hwnd, insertAfter, x, y, cx, cy, flags);
}

std::uint32_t X11WindowManager::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  xcb_connection_t* c = d.c;
  // Existence, the X-Resource client id and _NET_WM_PID, in one round trip.
  const xcb_get_window_attributes_cookie_t attrs = xcb_get_window_attributes(c, hwnd);
  xcb_res_query_client_ids_cookie_t ids{};
  if (d.xres) {
    ClientIdQuery query{};
    query.client = hwnd;
    query.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    ids = xcb_res_query_client_ids(c, 1, &query);
  }
  const xcb_get_property_cookie_t pidProp =
      xcb_get_property(c, 0, hwnd, d.atoms[A_NET_WM_PID], XCB_ATOM_CARDINAL, 0, 1);
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, attrs, &error);
  const bool exists = a != nullptr;
  free(a);
  free(error);
  error = nullptr;
  std::uint32_t pid = 0;
  if (d.xres) {
    xcb_res_query_client_ids_reply_t* r = xcb_res_query_client_ids_reply(c, ids, &error);
    if (r != nullptr) {
      for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(r); it.rem > 0;
           xcb_res_client_id_value_next(&it)) {
        // Each answer is the {client, mask} it answers, then its values.
        const auto& [answered, valueCount] = *it.data;
        static_cast<void>(valueCount);
        if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
          pid = *xcb_res_client_id_value_value(it.data);
          break;
        }
      }
    }
    free(r);
    free(error);
    error = nullptr;
    ++d.stats.requests;
  }
  xcb_get_property_reply_t* p = xcb_get_property_reply(c, pidProp, &error);
  if (pid == 0 && p != nullptr && p->type == XCB_ATOM_CARDINAL && p->format == 32 &&
      xcb_get_property_value_length(p) >= 4) {
    std::memcpy(&pid, xcb_get_property_value(p), 4);
  }
  free(p);
  free(error);
  d.stats.requests += 2;
  ++d.stats.roundTrips;
  d.lastReply = Clock::now();
  if (!exists) return 0;
  if (processId != nullptr) *processId = pid;
  return 0;  // X has no threads to name
}

WindowHandle X11WindowManager::GetParent(WindowHandle hwnd) {
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin()) return 0;
  const Impl::State s = d.Describe(hwnd);
  if (!s.ok) return 0;
  if (s.top != 1) return s.parent;
  return s.owner;
}

std::uint32_t X11WindowManager::GetMenu(WindowHandle) { return 0; }

BOOL X11WindowManager::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  Impl& d = *impl_;
  if (rect == nullptr || hwnd == 0 || !d.Begin()) return 0;
  return d.OuterRect(hwnd, *rect) ? 1 : 0;
}

std::int32_t X11WindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                               std::uint32_t points) {
  Impl& d = *impl_;
  if (!d.Begin()) return 0;
  std::int64_t fx = 0, fy = 0, tx = 0, ty = 0;
  if (from != 0 && !d.RootOrigin(from, fx, fy)) return 0;
  if (to != 0 && !d.RootOrigin(to, tx, ty)) return 0;
  const std::int32_t dx = Clamp32(fx - tx);
  const std::int32_t dy = Clamp32(fy - ty);
  if (rect != nullptr && points >= 1) {
    rect->Left = WrapAdd(rect->Left, dx);
    rect->Top = WrapAdd(rect->Top, dy);
    if (points >= 2) {
      rect->Right = WrapAdd(rect->Right, dx);
      rect->Bottom = WrapAdd(rect->Bottom, dy);
    }
  }
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(dx) & 0xFFFFu) |
                                   (static_cast<std::uint32_t>(dy) << 16));
}

BOOL X11WindowManager::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  Impl& d = *impl_;
  if (proc == nullptr || !d.Begin()) return 0;
  const std::vector<xcb_window_t> tops = d.TopLevels(/*full=*/d.opt.cache);
  // Read everything the callers are about to ask for, level by level.
  if (d.opt.cache) d.FetchSubtrees(tops, F_ALL, F_ANY_WINDOW);
  for (xcb_window_t w : tops) {
    if (proc(w, lParam) == 0) break;
  }
  return 1;
}

BOOL X11WindowManager::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  Impl& d = *impl_;
  if (proc == nullptr) return 0;
  if (parent == 0) return EnumWindows(proc, lParam);
  if (!d.Begin()) return 0;
  const std::vector<xcb_window_t> list = d.Descendants(parent);
  for (xcb_window_t w : list) {
    if (proc(w, lParam) == 0) break;
  }
  return list.empty() ? 0 : 1;
}

std::uint32_t X11WindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  return text::UpperCaseUtf8(buffer, length);
}

BOOL X11WindowManager::MessageBeep(std::uint32_t) {
  Impl& d = *impl_;
  if (!d.Ok()) return 0;
  xcb_bell(d.c, 0);
  xcb_flush(d.c);
  return 1;
}

}  // namespace quendel::x11
