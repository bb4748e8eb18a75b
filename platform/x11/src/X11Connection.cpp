// The connection to the X server: opening it, the screen's root, the atoms
// the backend uses and whether the server can name a window's process
// (X-Resource 1.2).
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;

namespace {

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

X11WindowManager::Impl::~Impl() {
  // The server carries out whatever reached it before the connection closes.
  if (Ok()) xcb_flush(c);
  if (c != nullptr) xcb_disconnect(c);
}

void X11WindowManager::Impl::Connect() {
  const char* env = std::getenv("DISPLAY");
  const char* name = opt.display.empty() ? nullptr : opt.display.c_str();
  displayName = name != nullptr ? name : (env != nullptr ? env : "");
  if (name == nullptr && (env == nullptr || *env == '\0')) {
    unavailable = "cannot open the X display: DISPLAY is not set";
    return;
  }
  if (const char* problem = XcbUnavailable()) {
    unavailable = problem;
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
  clientIdBits = ~xcb_get_setup(c)->resource_id_mask;
  maxRequestBytes = xcb_get_maximum_request_length(c) * 4u;

  // What connecting costs is not counted in the stats: they start at zero.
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
                                "_NET_SUPPORTING_WM_CHECK",
                                "_NET_CLIENT_LIST",
                                "_QUENDEL_NORMAL_RECT",
                                wmSelection.c_str()};
  // Sent now, read by the first operation (SetUp): with the root's child
  // list, which an enumeration starts with, they cost one round trip.
  setUp = std::make_unique<PendingSetUp>();
  for (int i = 0; i < A_COUNT; ++i) {
    setUp->atoms[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  }
  if (xcb_extension_t* res = XcbResExtension()) xcb_prefetch_extension_data(c, res);
  setUp->rootTree = xcb_query_tree(c, root);
  setUp->sentAt = Clock::now();
  xcb_flush(c);
  lastReply = Clock::now();
}

// The replies of what Connect sent. X-Resource is taken to name clients
// when the server has it: a server whose X-Resource predates client ids
// (1.2) answers their request with an error, which names no process, and
// _NET_WM_PID is read instead.
void X11WindowManager::Impl::SetUp() {
  const std::unique_ptr<PendingSetUp> pending = std::move(setUp);
  // In a snapshot nobody keeps current, the list is as good as any read.
  const bool treeFresh = !Follows() || Clock::now() - pending->sentAt <= kSocketLookEvery;
  for (int i = 0; i < A_COUNT; ++i) {
    if (const auto reply = WaitReply(c, xcb_intern_atom_reply, pending->atoms[i])) atoms[i] = reply->atom;
  }
  xcb_extension_t* res = XcbResExtension();
  const xcb_query_extension_reply_t* ext = res != nullptr ? xcb_get_extension_data(c, res) : nullptr;
  xres = ext != nullptr && ext->present;
  lastReply = Clock::now();
  if (treeFresh) {
    if (const auto t = WaitReply(c, xcb_query_tree_reply, pending->rootTree)) {
      const xcb_window_t* kids = xcb_query_tree_children(t.get());
      rootChildren.emplace(kids, kids + xcb_query_tree_children_length(t.get()));
    }
  } else {
    xcb_discard_reply(c, pending->rootTree.sequence);
  }
}

std::string X11WindowManager::Impl::Unavailable() const {
  if (c == nullptr) return unavailable;
  if (xcb_connection_has_error(c) != 0) {
    return "lost the connection to the X display \"" + displayName + "\"";
  }
  return {};
}

xcb_atom_t X11WindowManager::Impl::PropAtom(int prop) const {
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
    case F_PID:
      return atoms[A_NET_WM_PID];
    default:
      return XCB_ATOM_WM_TRANSIENT_FOR;
  }
}

}  // namespace quendel::x11
