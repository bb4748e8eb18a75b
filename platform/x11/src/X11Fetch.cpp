// Filling records. Fetch sends the requests for a whole batch of windows
// first and reads the replies afterwards, so a batch costs one round trip
// however many windows it covers; it asks only for the fields a record
// lacks. With the cache on it first selects the events that keep what it
// stores current (X11Cache.cpp applies them).
#include <sys/ioctl.h>
#if __has_include(<linux/sockios.h>)
#include <linux/sockios.h>  // SIOCOUTQ
#endif
#include <sys/socket.h>
#include <time.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;

namespace {

// Bytes of a text property fetched with the record: the longest text an
// operation hands out plus room to see that it goes on.
constexpr std::uint32_t kTextFetchBytes = kMaxTextBytes + 8;
// WM_CLASS holds the instance and then the class: room for both.
constexpr std::uint32_t kClassFetchBytes = 2 * kMaxTextBytes + 8;
// _NET_WM_STATE: up to this many atoms.
constexpr std::uint32_t kNetStateFetchAtoms = 1024;

// What a kept record is selected for: its own changes, and where it keeps
// the child list, its children's.
constexpr std::uint32_t kSelectBase = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr std::uint32_t kSelectChildren = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// How much of the property at props[prop] is fetched, in 32-bit units.
std::uint32_t FetchLongs(int prop) {
  switch (kPropFields[prop]) {
    case F_WMSTATE:
      return 2;  // state, icon window
    case F_NETNAME:
    case F_NAME:
      return kTextFetchBytes / 4 + 1;
    case F_CLASS:
      return kClassFetchBytes / 4 + 1;
    case F_NETSTATE:
      return kNetStateFetchAtoms;
    default:
      return 1;  // F_TRANSIENT: one window
  }
}

// The {client, mask} record that the X-Resource client-id request takes,
// read off the request's own signature.
template <typename Query>
Query ClientIdQueryOf(xcb_res_query_client_ids_cookie_t (*)(xcb_connection_t*, std::uint32_t, const Query*));
using ClientIdQuery = decltype(ClientIdQueryOf(&xcb_res_query_client_ids));

// One request for the local processes of all the clients named (each by
// the client part of an id it made).
xcb_res_query_client_ids_cookie_t AskClientPids(xcb_connection_t* c, const std::vector<std::uint32_t>& clients) {
  std::vector<ClientIdQuery> queries(clients.size());
  for (std::size_t i = 0; i < clients.size(); ++i) {
    queries[i].client = clients[i];
    queries[i].mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
  }
  return xcb_res_query_client_ids(c, static_cast<std::uint32_t>(queries.size()), queries.data());
}

// The local process ids in the answer, by client part; a client that is
// not local (or whose process the server could not tell) is not there.
std::unordered_map<std::uint32_t, std::uint32_t> ClientPidsOf(const xcb_res_query_client_ids_reply_t* reply,
                                                            std::uint32_t clientIdBits) {
  std::unordered_map<std::uint32_t, std::uint32_t> pids;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0;
       xcb_res_client_id_value_next(&it)) {
    // Each answer is the {client, mask} it answers, then its values.
    const auto& [answered, valueCount] = *it.data;
    static_cast<void>(valueCount);
    if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      pids.emplace(answered.client & clientIdBits, *xcb_res_client_id_value_value(it.data));
    }
  }
  return pids;
}

}  // namespace

void X11WindowManager::Impl::Fetch(const std::vector<xcb_window_t>& ws, unsigned fields, bool store,
                                   std::vector<Got>* out, bool listChildren, bool sparse) {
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
    bool netPid = false;  // _NET_WM_PID is asked in the batch
    // Sparse: the properties whose presence the property list tells, and
    // of those the ones it lists (read in the second round trip).
    unsigned listAsk = 0;
    unsigned listed = 0;
    xcb_list_properties_cookie_t listCookie{};
  };
  if (out != nullptr) out->assign(ws.size(), Got{});
  if (!Ok()) return;
  ++epoch;  // records filled, windows found gone or listed again

  // What each window lacks; nothing is sent yet.
  std::vector<Pending> pending(ws.size());
  std::size_t sending = 0;
  for (std::size_t i = 0; i < ws.size(); ++i) {
    Pending& p = pending[i];
    p.w = ws[i];
    if (p.w == XCB_NONE) continue;
    if (store && opt.cache && KnownGone(p.w)) {
      ++stats.cacheHits;
      p.w = XCB_NONE;
      continue;
    }
    const Rec* r = nullptr;
    if (store) {
      auto it = recs.find(p.w);
      if (it != recs.end()) r = &it->second;
    }
    p.need = r != nullptr ? Lacking(*r, fields, atoms[A_UTF8_STRING]) : fields;
    const bool childrenCached = r != nullptr && (r->valid & F_CHILDREN) != 0;
    p.tree = (p.need & (F_PARENT | F_CHILDREN)) != 0 || (listChildren && !childrenCached);
    p.send = p.need != 0 || p.tree;
    if (!p.send) {
      ++stats.cacheHits;
      continue;
    }
    if (store && ((opt.cache && opt.followChanges) || Watching())) {
      // While a WinEvent hook is set every window gets the whole watch
      // mask, so that no selection takes a part of it away.
      const std::uint32_t want = Watching() ? kWatchMask
                                            : kSelectBase | ((fields & F_CHILDREN) != 0 ? kSelectChildren : 0u);
      const std::uint32_t have = r != nullptr ? r->mask : 0u;
      if ((have & want) != want) p.newMask = have | want;
    }
    ++sending;
  }

  // Send: every request of the batch goes out before any reply is read.
  const bool gathering = GatherReplies(sending);
  // The process: the X-Resource client id of every client of the batch in
  // one request; _NET_WM_PID afterwards only for windows it does not name.
  std::vector<std::uint32_t> clients;
  std::unordered_set<std::uint32_t> clientsAsked;
  for (Pending& p : pending) {
    if (!p.send) continue;
    if (p.newMask != 0) xcb_change_window_attributes(c, p.w, XCB_CW_EVENT_MASK, &p.newMask);
    if ((p.need & F_ATTRS) != 0) p.attrs = xcb_get_window_attributes(c, p.w);
    if ((p.need & F_GEOM) != 0) p.geom = xcb_get_geometry(c, p.w);
    if (p.tree) p.treeCookie = xcb_query_tree(c, p.w);
    // X-Resource answers for a client whatever became of the window: the
    // window's _NET_WM_PID is asked along when nothing else is, so that a
    // window gone reads gone.
    p.netPid = (p.need & F_PID) != 0 && (!xres || ((p.need & ~F_PID) == 0 && !p.tree));
    unsigned asked = 0;  // the properties read with a request of their own
    for (int k = 0; k < kPropCount; ++k) {
      if ((p.need & kPropFields[k]) == 0) continue;
      if (kPropFields[k] == F_PID && xres) {
        if (clientsAsked.insert(p.w & clientIdBits).second) clients.push_back(p.w & clientIdBits);
        if (!p.netPid) continue;
      }
      asked |= kPropFields[k];
    }
    // One request for the list rather than two or more for properties
    // most such windows lack.
    if (sparse && store && std::popcount(asked) >= 2) {
      p.listAsk = asked;
      p.listCookie = xcb_list_properties(c, p.w);
    } else {
      for (int k = 0; k < kPropCount; ++k) {
        if ((asked & kPropFields[k]) == 0) continue;
        p.props[k] = AskProperty(p.w, k);
      }
    }
  }
  const bool sent = sending != 0;
  xcb_res_query_client_ids_cookie_t clientPidsCookie{};
  if (!clients.empty()) clientPidsCookie = AskClientPids(c, clients);
  if (sent) xcb_flush(c);
  if (gathering) AwaitServerReading();
  std::unordered_map<std::uint32_t, std::uint32_t> clientPids;
  // Not an answer about any window's existence: a failure names no process.
  if (!clients.empty()) {
    if (const auto ids = Receive(xcb_res_query_client_ids_reply, clientPidsCookie)) {
      clientPids = ClientPidsOf(ids.get(), clientIdBits);
    }
  }
  // The windows whose _NET_WM_PID is asked for after the batch.
  std::vector<std::size_t> netPids;

  // Receive, in the order sent.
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
        g.hasWmState = HasWmState(r);
        if (listChildren || (fields & F_CHILDREN) != 0) g.children = r.children;
      }
      continue;
    }
    bool vanished = false;
    Rec fresh;
    if ((p.need & F_ATTRS) != 0) {
      if (const auto a = Receive(xcb_get_window_attributes_reply, p.attrs)) {
        fresh.mapState = a->map_state;
        fresh.overrideRedirect = a->override_redirect != 0;
      } else {
        vanished = true;
      }
    }
    if ((p.need & F_GEOM) != 0) {
      if (const auto g = Receive(xcb_get_geometry_reply, p.geom)) {
        fresh.x = g->x;
        fresh.y = g->y;
        fresh.width = g->width;
        fresh.height = g->height;
        fresh.border = g->border_width;
      } else {
        vanished = true;
      }
    }
    if (p.tree) {
      if (const auto t = Receive(xcb_query_tree_reply, p.treeCookie)) {
        fresh.parent = t->parent;
        const xcb_window_t* kids = xcb_query_tree_children(t.get());
        const int n = xcb_query_tree_children_length(t.get());
        if (n > 0) fresh.children.assign(kids, kids + n);
        // A window the server lists exists, whatever was known before.
        if (!gone.empty()) {
          for (int k = 0; k < n; ++k) gone.erase(kids[k]);
        }
      } else {
        vanished = true;
      }
    }
    if (p.listAsk != 0) {
      if (const auto l = Receive(xcb_list_properties_reply, p.listCookie)) {
        const xcb_atom_t* atomsListed = xcb_list_properties_atoms(l.get());
        const int n = xcb_list_properties_atoms_length(l.get());
        for (int k = 0; k < kPropCount; ++k) {
          if ((p.listAsk & kPropFields[k]) != 0 && std::find(atomsListed, atomsListed + n, PropAtom(k)) != atomsListed + n) {
            p.listed |= kPropFields[k];
          }
        }
      } else {
        vanished = true;
      }
    } else {
      for (int k = 0; k < kPropCount; ++k) {
        if ((p.need & kPropFields[k]) == 0 || (kPropFields[k] == F_PID && !p.netPid)) continue;
        if (const auto pr = Receive(xcb_get_property_reply, p.props[k])) {
          SetProp(fresh, k, ToProp(*pr));
        } else {
          vanished = true;
        }
      }
    }
    if ((p.need & F_PID) != 0 && xres) {
      const auto found = clientPids.find(p.w & clientIdBits);
      if (found != clientPids.end()) fresh.clientPid = found->second;
    }

    if (vanished) {
      p.listed = 0;
      if (store) MarkGone(p.w);
      continue;
    }
    Got* g = out != nullptr ? &(*out)[i] : nullptr;
    if (g != nullptr) g->ok = true;
    if (!store) {
      if (g != nullptr) {
        g->hasWmState = HasWmState(fresh);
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
    // What the property list named is read in the second round trip.
    unsigned nowValid = p.need & ~p.listed;
    if (p.tree) {
      r.parent = fresh.parent;
      nowValid |= F_PARENT;
      // A child list holds only while the server reports changes to it,
      // or as read, in a snapshot nobody keeps current.
      if (!opt.cache || !Follows() || (r.mask & kSelectChildren) != 0) {
        r.children = fresh.children;
        nowValid |= F_CHILDREN;
      } else {
        nowValid &= ~F_CHILDREN;
      }
    }
    for (int k = 0; k < kPropCount; ++k) {
      if ((nowValid & kPropFields[k]) != 0) SetProp(r, k, fresh.props ? std::move(fresh.props[k]) : Prop{});
    }
    if ((p.need & F_PID) != 0) {
      r.clientPid = fresh.clientPid;
      if (r.clientPid == 0 && !p.netPid) netPids.push_back(i);
    }
    r.valid |= nowValid;
    DropShadowedName(r);
    if (g != nullptr) {
      g->hasWmState = HasWmState(r);
      g->children = p.tree ? std::move(fresh.children) : r.children;
    }
  }
  if (sent) Answered();

  // The second round trip, when needed: the properties the sparse windows
  // listed, and the _NET_WM_PID of windows of clients the server could not
  // name (remote ones).
  constexpr int pidProp = PropIndex(F_PID);
  struct Later {
    std::size_t i;
    int prop;
    xcb_get_property_cookie_t cookie;
  };
  std::vector<Later> later;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    for (int k = 0; k < kPropCount && pending[i].listed != 0; ++k) {
      if ((pending[i].listed & kPropFields[k]) == 0) continue;
      later.push_back({i, k, AskProperty(pending[i].w, k)});
    }
  }
  for (const std::size_t i : netPids) {
    later.push_back({i, pidProp, AskProperty(pending[i].w, pidProp)});
  }
  if (later.empty()) return;
  for (const Later& l : later) {
    const auto pr = Receive(xcb_get_property_reply, l.cookie);
    const auto it = recs.find(pending[l.i].w);
    if (it == recs.end()) continue;
    Rec& r = it->second;
    if ((pending[l.i].listed & kPropFields[l.prop]) == 0) {
      // _NET_WM_PID: a window gone meanwhile reads as having none; the
      // next read finds it gone.
      SetProp(r, l.prop, pr ? ToProp(*pr) : Prop{});
    } else if (pr) {
      // A listed property gone meanwhile reads absent; a window gone
      // meanwhile keeps it lacking, so the next read finds the window gone.
      SetProp(r, l.prop, ToProp(*pr));
      r.valid |= kPropFields[l.prop];
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].listed == 0) continue;
    const auto it = recs.find(pending[i].w);
    if (it == recs.end()) continue;
    DropShadowedName(it->second);
    if (out != nullptr) (*out)[i].hasWmState = HasWmState(it->second);
  }
  Answered();
}

// The request for the property kept at props[prop], as much of it as a
// record keeps.
xcb_get_property_cookie_t X11WindowManager::Impl::AskProperty(xcb_window_t w, int prop) {
  return xcb_get_property(c, 0, w, PropAtom(prop), XCB_GET_PROPERTY_TYPE_ANY, 0, FetchLongs(prop));
}

// The X server writes a reply to its client's socket at once whenever
// nothing of that client's waits to be written: a system call for each
// reply (two for one with data), and as many buffers for the client's
// kernel to free again as it reads them. Only while the socket is full
// does the server gather what it writes, and send it in large writes once
// there is room. A batch of small replies thus costs both programs more in
// their kernels than in their own work (on the bench desktop, 11,000 writes
// of 32 to 60 bytes for 2,000 windows).
//
// So a large batch on a local connection is preceded by a request whose
// reply is larger than the socket holds (the kernel's default is 208 KiB):
// the image of a depth-1 pixmap of 256 KiB, made once per connection, kept
// in the server's memory (depth 1: never in a graphics card's). The server
// writes what fits, keeps the rest, and gathers the batch's replies behind
// it until this client reads. Over a network the image would cost more to
// carry than it saves, so only a Unix-domain socket gets it.
bool X11WindowManager::Impl::GatherReplies(std::size_t windows) {
  // Each window of a batch asks four replies or more: below this the
  // image costs more than the writes it saves.
  constexpr std::size_t kGatherFrom = 64;
  constexpr std::uint16_t kWidth = 2048, kHeight = 1024;  // 1 bit a pixel: 256 KiB
  if (windows < kGatherFrom || gatherable == 0) return false;
  if (gatherable < 0) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    gatherable = getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                 address.ss_family == AF_UNIX;
    if (gatherable == 0) return false;
    gatherPixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, gatherPixmap, root, kWidth, kHeight);
  }
  const xcb_get_image_cookie_t image = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, gatherPixmap, 0, 0, kWidth, kHeight, 1);
  xcb_discard_reply(c, image.sequence);
  ++stats.requests;
  ++stats.gathered;
  return true;
}

// The server gathers only while its client does not read; and libxcb reads
// whatever has come whenever it waits. So once a gathered batch is sent,
// nothing is read until the server has taken in every request of it (our
// socket's send queue is empty): by then it has answered all but the last
// few, behind the image, in its own buffer. It is looked at every 50
// microseconds, for 20 milliseconds at most (a server that busy is waited
// for all the same, and the replies are then read as they come).
void X11WindowManager::Impl::AwaitServerReading() {
#ifdef SIOCOUTQ
  const int fd = xcb_get_file_descriptor(c);
  constexpr timespec kLookEvery{0, 50'000};
  for (int look = 0; look < 400; ++look) {
    int unread = 0;
    if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0) return;
    nanosleep(&kLookEvery, nullptr);
  }
#endif
}

// A WM_NAME read along with a _NET_WM_NAME in UTF-8 is not kept: the text
// is read off the latter alone.
void X11WindowManager::Impl::DropShadowedName(Rec& r) {
  if ((r.valid & F_NAME) != 0 && NamedInUtf8(r, atoms[A_UTF8_STRING])) {
    SetProp(r, PropIndex(F_NAME), Prop{});
    r.valid &= ~F_NAME;
  }
}

X11WindowManager::Impl::Rec* X11WindowManager::Impl::Ensure(xcb_window_t w, unsigned fields) {
  if (w == XCB_NONE || !Ok()) return nullptr;
  if (opt.cache && KnownGone(w)) {
    ++stats.cacheHits;
    return nullptr;
  }
  auto it = recs.find(w);
  if (it == recs.end() || Lacking(it->second, fields, atoms[A_UTF8_STRING]) != 0) {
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

// A record that lacks part of what any window's reads use is completed
// whole; the parts only a top-level window uses are left to Describe,
// which knows whether w is one (an enumeration does not fetch them for the
// windows below the top-level windows).
X11WindowManager::Impl::Rec* X11WindowManager::Impl::Self(xcb_window_t w) {
  auto it = recs.find(w);
  const bool anyWindow = it != recs.end() && Lacking(it->second, F_ANY_WINDOW, atoms[A_UTF8_STRING]) == 0;
  return Ensure(w, anyWindow ? F_ANY_WINDOW : F_ALL);
}

X11WindowManager::Impl::Prop X11WindowManager::Impl::ReadProperty(xcb_window_t w, xcb_atom_t atom,
                                                                  std::uint32_t maxBytes) {
  const auto reply = Ask(xcb_get_property_reply,
                         xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxBytes / 4 + 1));
  return reply ? ToProp(*reply) : Prop{};
}

}  // namespace quendel::x11
