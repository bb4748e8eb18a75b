// Enumeration: the top-level windows in stacking order (EnumWindows) and a
// window's descendants (EnumChildWindows). Both walk the tree one level at
// a time, a batch per level, and leave behind the records their callers
// read next.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;

namespace {

// How many levels below a child of the root the search for client windows
// goes; frames are two or three levels deep.
constexpr int kMaxFrameDepth = 64;

}  // namespace

// The window manager's connection: the client part of the id of the
// window that owns WM_S<screen> (ICCCM 2.8), or else of the window the
// root's _NET_SUPPORTING_WM_CHECK names (EWMH; fluxbox owns no WM_S0).
// Every window a client makes carries its client's part, so the window
// manager's frames and decorations are told apart from its clients' windows
// by id alone.
xcb_window_t X11WindowManager::Impl::WindowManagerClient() {
  if (wmClientChecked && CoarseClock::now() - wmClientCheckedAt < std::chrono::seconds(2)) return wmClient;
  wmClientChecked = true;
  wmClientCheckedAt = CoarseClock::now();
  ++epoch;
  const bool hasSelection = atoms[A_WM_S] != XCB_NONE;
  const auto owner = hasSelection ? xcb_get_selection_owner(c, atoms[A_WM_S]) : xcb_get_selection_owner_cookie_t{};
  const auto check = xcb_get_property(c, 0, root, atoms[A_NET_SUPPORTING_WM_CHECK], XCB_ATOM_WINDOW, 0, 1);
  const auto ownerReply = hasSelection ? Receive(xcb_get_selection_owner_reply, owner) : nullptr;
  const auto checkReply = Receive(xcb_get_property_reply, check);
  Answered();
  xcb_window_t named = XCB_NONE;
  if (ownerReply && ownerReply->owner != XCB_NONE) {
    named = ownerReply->owner;
  } else if (checkReply && checkReply->format == 32 && xcb_get_property_value_length(checkReply.get()) >= 4) {
    std::memcpy(&named, xcb_get_property_value(checkReply.get()), 4);
  }
  wmClient = named & clientIdBits;
  return wmClient;
}

bool X11WindowManager::Impl::OfWindowManager(xcb_window_t w) {
  const xcb_window_t client = WindowManagerClient();
  return client != 0 && (w & clientIdBits) == client;
}

bool X11WindowManager::Impl::StandsForNothing(xcb_window_t w, const Rec& r) {
  const Prop& wmClass = PropOf(r, F_CLASS);
  if (wmClass.present && wmClass.data == kStripClass) return true;
  return !r.overrideRedirect && (!wmClass.present || wmClass.data.empty()) && OfWindowManager(w);
}

// For each child of the root: the client windows inside it, found as xprop
// -frame finds them (the nearest level of its subtree that holds windows
// with WM_STATE); inside the window manager's own windows, when none has
// WM_STATE yet (a frame taking a client in) or any more (giving one back),
// the nearest level of windows other clients made. Else the child itself,
// unless it stands for nothing (StandsForNothing).
//
// full: the caller goes on to read every record below; see TopLevels.
std::unordered_map<xcb_window_t, xcb_window_t> X11WindowManager::Impl::ClientsByFrame(
    const std::vector<xcb_window_t>& listed) {
  // From each listed client up to the child of the root it is in, a level
  // of all of them at a time.
  std::unordered_map<xcb_window_t, std::vector<xcb_window_t>> inside;
  std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing;  // client, where it has got to
  for (const xcb_window_t w : listed) {
    if (w != XCB_NONE && w != root) climbing.emplace_back(w, w);
  }
  for (int depth = 0; !climbing.empty() && depth < kMaxFrameDepth; ++depth) {
    std::vector<xcb_window_t> level;
    for (const auto& [client, at] : climbing) level.push_back(at);
    std::vector<Got> got;
    Fetch(level, F_ANCESTOR, true, &got);
    std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
    for (std::size_t i = 0; i < climbing.size(); ++i) {
      if (!got[i].ok) continue;
      const xcb_window_t parent = recs[level[i]].parent;
      if (parent == root) {
        inside[level[i]].push_back(climbing[i].first);
      } else if (parent != XCB_NONE) {
        next.emplace_back(climbing[i].first, parent);
      }
    }
    climbing = std::move(next);
  }
  std::unordered_map<xcb_window_t, xcb_window_t> result;
  for (const auto& [top, clients] : inside) {
    if (clients.size() != 1 || clients[0] == top) continue;
    const auto r = recs.find(clients[0]);
    if (r != recs.end() && HasWmState(r->second)) result.emplace(top, clients[0]);
  }
  return result;
}

std::vector<std::vector<xcb_window_t>> X11WindowManager::Impl::Standing(
    const std::vector<xcb_window_t>& tops, const std::vector<Got>& got, bool full,
    const std::unordered_map<xcb_window_t, xcb_window_t>* known) {
  struct Search {
    bool active = false;
    bool ofWm = false;                   // the child of the root is the window manager's
    std::size_t at = 0;                  // where its frontier starts in the level
    std::vector<xcb_window_t> frontier;  // topmost first
    std::vector<xcb_window_t> clients;
    std::vector<xcb_window_t> foreign;   // windows of other clients inside the window manager's
  };
  std::vector<Search> search(tops.size());
  for (std::size_t i = 0; i < tops.size(); ++i) {
    if (!got[i].ok) continue;
    if (got[i].hasWmState) {
      search[i].clients.push_back(tops[i]);
    } else if (const auto k = known != nullptr ? known->find(tops[i]) : decltype(known->end()){};
               known != nullptr && k != known->end()) {
      search[i].clients.push_back(k->second);
    } else {
      search[i].ofWm = OfWindowManager(tops[i]);
      search[i].frontier.assign(got[i].children.rbegin(), got[i].children.rend());
      search[i].active = !search[i].frontier.empty();
    }
  }
  std::vector<xcb_window_t> level;
  // The frontiers of the searches still going, one after the other; each
  // search notes where its part starts.
  const auto gatherActive = [&search, &level] {
    level.clear();
    for (Search& s : search) {
      if (!s.active) continue;
      s.at = level.size();
      level.insert(level.end(), s.frontier.begin(), s.frontier.end());
    }
  };
  for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
    // Which windows of the current levels are client windows?
    gatherActive();
    if (level.empty()) break;
    std::vector<Got> states;
    Fetch(level, full ? F_ANY_WINDOW : F_WMSTATE, /*store=*/full, &states, /*listChildren=*/full,
          /*sparse=*/full);
    for (Search& s : search) {
      if (!s.active) continue;
      const bool firstForeign = s.foreign.empty();
      for (std::size_t j = 0; j < s.frontier.size(); ++j) {
        const Got& g = states[s.at + j];
        if (!g.ok) continue;
        if (g.hasWmState) s.clients.push_back(s.frontier[j]);
        if (s.ofWm && firstForeign && !OfWindowManager(s.frontier[j])) s.foreign.push_back(s.frontier[j]);
      }
      if (!s.clients.empty()) s.active = false;
    }
    // One level further down where none was found; a full fetch has
    // listed the children already. Inside the window manager's windows
    // only its own are searched further: another client's window is the
    // client.
    std::vector<Got> trees;
    if (!full) {
      gatherActive();
      if (level.empty()) break;
      Fetch(level, 0, false, &trees, /*listChildren=*/true);
    }
    const std::vector<Got>& listed = full ? states : trees;
    for (Search& s : search) {
      if (!s.active) continue;
      std::vector<xcb_window_t> next;
      for (std::size_t j = 0; j < s.frontier.size(); ++j) {
        const Got& g = listed[s.at + j];
        if (!g.ok || (s.ofWm && !OfWindowManager(s.frontier[j]))) continue;
        next.insert(next.end(), g.children.rbegin(), g.children.rend());
      }
      s.frontier = std::move(next);
      if (s.frontier.empty()) s.active = false;
    }
  }
  std::vector<std::vector<xcb_window_t>> result(tops.size());
  for (std::size_t i = 0; i < tops.size(); ++i) {
    if (!got[i].ok) continue;
    if (!search[i].clients.empty()) {
      result[i] = std::move(search[i].clients);
    } else if (!search[i].foreign.empty()) {
      result[i] = std::move(search[i].foreign);
    } else if (const Rec* r = Ensure(tops[i], F_ATTRS | F_CLASS); r == nullptr || !StandsForNothing(tops[i], *r)) {
      result[i].push_back(tops[i]);
    }
  }
  return result;
}

// The top-level windows, topmost first: what each child of the root stands
// for (Standing).
//
// full: the caller goes on to read every record below the top-level
// windows. Without a window manager (nobody owns WM_S<screen>) there are
// no frames, so every window the search walks is one the caller reads in
// full: then the search fetches and keeps the records at once (what only
// a top-level window uses aside) rather than WM_STATE and the child list
// now and the rest later, which would ask for those two twice. Under a
// window manager most windows of a frame are never reported, and the
// search asks only what it needs.
std::vector<xcb_window_t> X11WindowManager::Impl::TopLevels(bool full) {
  std::vector<xcb_window_t> result;
  // The set-up's reading of the root's children stands for a fresh one in
  // the first operation.
  const bool askTree = !rootChildren;
  const xcb_query_tree_cookie_t treeCookie = askTree ? xcb_query_tree(c, root) : xcb_query_tree_cookie_t{};
  xcb_get_selection_owner_cookie_t ownerCookie{};
  const bool askOwner = full && atoms[A_WM_S] != XCB_NONE;
  if (askOwner) ownerCookie = xcb_get_selection_owner(c, atoms[A_WM_S]);
  // Where an EWMH window manager lists its clients, the frames holding one
  // each need not be searched.
  const bool askList = atoms[A_NET_CLIENT_LIST] != XCB_NONE;
  const xcb_get_property_cookie_t listCookie =
      askList ? xcb_get_property(c, 0, root, atoms[A_NET_CLIENT_LIST], XCB_ATOM_WINDOW, 0, 1u << 16)
              : xcb_get_property_cookie_t{};
  std::vector<xcb_window_t> rootChildren;
  if (!askTree) {
    rootChildren = std::move(*this->rootChildren);
  } else if (const auto t = Receive(xcb_query_tree_reply, treeCookie)) {
    const xcb_window_t* kids = xcb_query_tree_children(t.get());
    rootChildren.assign(kids, kids + xcb_query_tree_children_length(t.get()));
  }
  this->rootChildren.reset();
  for (xcb_window_t w : rootChildren) gone.erase(w);
  ++epoch;
  if (askOwner) {
    const auto o = Receive(xcb_get_selection_owner_reply, ownerCookie);
    if (!o || o->owner != XCB_NONE) full = false;
  } else {
    full = false;
  }
  std::vector<xcb_window_t> listed;
  if (askList) {
    const auto l = Receive(xcb_get_property_reply, listCookie);
    if (l && l->type == XCB_ATOM_WINDOW && l->format == 32) {
      const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(l.get()));
      listed.assign(ids, ids + xcb_get_property_value_length(l.get()) / 4);
    }
  }
  if (askTree || askOwner || askList) Answered();
  std::reverse(rootChildren.begin(), rootChildren.end());  // topmost first

  std::vector<Got> got;
  Fetch(rootChildren, full ? F_ALL : F_ANCESTOR | F_CLASS, true, &got, /*listChildren=*/true);
  // Without a window manager (full) there are no frames to search.
  const auto known = full || listed.empty() ? std::unordered_map<xcb_window_t, xcb_window_t>{}
                                            : ClientsByFrame(listed);
  for (std::vector<xcb_window_t>& stands : Standing(rootChildren, got, full, &known)) {
    result.insert(result.end(), stands.begin(), stands.end());
  }
  return result;
}

// Reads the whole subtrees of `level` level by level (one round trip a
// level). `fields` for the windows of `level`, `below` for their
// descendants; F_ALL and F_ANY_WINDOW fill every record the enumeration's
// callers will read.
void X11WindowManager::Impl::FetchSubtrees(std::vector<xcb_window_t> level, unsigned fields, unsigned below) {
  for (int depth = 0; !level.empty() && depth < kMaxTreeDepth; ++depth) {
    std::vector<Got> got;
    const unsigned asked = depth == 0 ? fields : below;
    // Below the top-level windows few windows have a name or a class.
    Fetch(level, asked | F_CHILDREN, true, &got, /*listChildren=*/false, /*sparse=*/asked == F_ANY_WINDOW);
    std::vector<xcb_window_t> next;
    for (const Got& g : got) {
      if (g.ok) next.insert(next.end(), g.children.begin(), g.children.end());
    }
    level = std::move(next);
  }
}

// The top-level windows' records are read whole at once, with their child
// lists; what lies below them only once a caller asks for the descendants
// of one of them (EnumChildWindows), then for all of them together, level
// by level. A caller that wants the top-level windows alone (`quendel list
// --kind window`) reads nothing below them.
std::vector<xcb_window_t> X11WindowManager::Impl::EnumerateTopLevels() {
  const std::vector<xcb_window_t> tops = TopLevels(/*full=*/opt.cache);
  belowTops.clear();
  belowTopsOf.clear();
  if (!opt.cache) return tops;
  std::vector<Got> got;
  Fetch(tops, F_ALL | F_CHILDREN, true, &got);
  for (std::size_t i = 0; i < tops.size(); ++i) {
    if (got[i].ok && !got[i].children.empty()) belowTopsOf.insert(tops[i]);
    if (got[i].ok) belowTops.insert(belowTops.end(), got[i].children.begin(), got[i].children.end());
  }
  if (belowTops.empty()) belowTopsOf.clear();
  return tops;
}

// Every descendant of parent, depth first, topmost child first.
std::vector<xcb_window_t> X11WindowManager::Impl::Descendants(xcb_window_t parent) {
  if (belowTopsOf.count(parent) != 0) {
    // The first top-level window of the last enumeration whose descendants
    // are asked for: read below all of them at once.
    belowTopsOf.clear();
    FetchSubtrees(std::move(belowTops), F_ANY_WINDOW, F_ANY_WINDOW);
    belowTops.clear();
  }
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
    if (it == recs.end() || (it->second.valid & F_CHILDREN) == 0 || f.next >= it->second.children.size()) {
      stack.pop_back();
      continue;
    }
    const std::vector<xcb_window_t>& kids = it->second.children;
    const xcb_window_t child = kids[kids.size() - 1 - f.next];
    ++f.next;
    result.push_back(child);
    if (stack.size() < static_cast<std::size_t>(kMaxTreeDepth)) stack.push_back({child, 0});
  }
  return result;
}

}  // namespace quendel::x11
