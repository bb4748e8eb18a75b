// Enumeration: the top-level windows in stacking order (EnumWindows) and a
// window's descendants (EnumChildWindows). Both walk the tree one level at
// a time, a batch per level, and leave behind the records their callers
// read next.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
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
std::vector<xcb_window_t> X11WindowManager::Impl::TopLevels(bool full) {
  std::vector<xcb_window_t> result;
  const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, root);
  xcb_get_selection_owner_cookie_t ownerCookie{};
  const bool askOwner = full && atoms[A_WM_S] != XCB_NONE;
  if (askOwner) ownerCookie = xcb_get_selection_owner(c, atoms[A_WM_S]);
  std::vector<xcb_window_t> rootChildren;
  if (const auto t = Receive(xcb_query_tree_reply, treeCookie)) {
    const xcb_window_t* kids = xcb_query_tree_children(t.get());
    rootChildren.assign(kids, kids + xcb_query_tree_children_length(t.get()));
    for (xcb_window_t w : rootChildren) gone.erase(w);
  }
  if (askOwner) {
    const auto o = Receive(xcb_get_selection_owner_reply, ownerCookie);
    if (!o || o->owner != XCB_NONE) full = false;
  } else {
    full = false;
  }
  Answered();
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

// Reads the whole subtrees of `level` level by level (one round trip a
// level). `fields` for the windows of `level`, `below` for their
// descendants; F_ALL and F_ANY_WINDOW fill every record the enumeration's
// callers will read.
void X11WindowManager::Impl::FetchSubtrees(std::vector<xcb_window_t> level, unsigned fields, unsigned below) {
  for (int depth = 0; !level.empty() && depth < kMaxTreeDepth; ++depth) {
    std::vector<Got> got;
    Fetch(level, (depth == 0 ? fields : below) | F_CHILDREN, true, &got);
    std::vector<xcb_window_t> next;
    for (const Got& g : got) {
      if (g.ok) next.insert(next.end(), g.children.begin(), g.children.end());
    }
    level = std::move(next);
  }
}

std::vector<xcb_window_t> X11WindowManager::Impl::EnumerateTopLevels() {
  const std::vector<xcb_window_t> tops = TopLevels(/*full=*/opt.cache);
  // Read everything the callers are about to ask for, level by level.
  if (opt.cache) FetchSubtrees(tops, F_ALL, F_ANY_WINDOW);
  return tops;
}

// Every descendant of parent, depth first, topmost child first.
std::vector<xcb_window_t> X11WindowManager::Impl::Descendants(xcb_window_t parent) {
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
