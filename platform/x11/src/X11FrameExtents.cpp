// GetFrameExtents: the window manager's frame around a top-level window
// (_NET_FRAME_EXTENTS, EWMH) and the margin a client-side decoration leaves
// inside it (_GTK_FRAME_EXTENTS, which GTK sets where it draws shadows).
// Both are CARDINAL[4] in the order left, right, top, bottom on the client
// window; an absent one is no margin. Read directly, not cached: the
// accessibility backend asks when it matches a window to its top-level
// element, seldom.
#include <xcb/xcb.h>

#include <cstdlib>

#include "X11Internal.h"

namespace quendel::x11 {

using namespace detail;
using namespace wm;

namespace {

// _GTK_FRAME_EXTENTS is not among the atoms the connection interns: asked
// once per connection, only if it exists (a server where no client ever
// set it has no such atom, and no window has the property).
xcb_atom_t GtkFrameExtentsAtom(xcb_connection_t* c) {
  thread_local xcb_connection_t* asked = nullptr;
  thread_local xcb_atom_t atom = XCB_NONE;
  if (asked == c && atom != XCB_NONE) return atom;
  static constexpr char kName[] = "_GTK_FRAME_EXTENTS";
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  atom = reply != nullptr ? reply->atom : XCB_NONE;
  std::free(reply);
  asked = c;
  return atom;
}

// Four CARDINALs, left, right, top, bottom; zero when absent or malformed.
TFrameExtents FourSides(const Prop& p) {
  TFrameExtents sides;
  if (!p.present || p.format != 32 || p.type != XCB_ATOM_CARDINAL || p.data.size() < 16) return sides;
  sides.Left = static_cast<std::int32_t>(U32At(p.data, 0));
  sides.Right = static_cast<std::int32_t>(U32At(p.data, 1));
  sides.Top = static_cast<std::int32_t>(U32At(p.data, 2));
  sides.Bottom = static_cast<std::int32_t>(U32At(p.data, 3));
  return sides;
}

}  // namespace

BOOL X11WindowManager::GetFrameExtents(WindowHandle hwnd, TFrameExtents* frame, TFrameExtents* shadow) {
  if (frame != nullptr) *frame = {};
  if (shadow != nullptr) *shadow = {};
  Impl& d = *impl_;
  if (hwnd == 0 || !d.Begin() || d.KindOf(hwnd) != Impl::Kind::TopLevel) return 0;
  if (frame != nullptr) *frame = FourSides(d.ReadProperty(hwnd, d.atoms[A_NET_FRAME_EXTENTS], 4 * 4));
  if (shadow != nullptr) {
    const xcb_atom_t gtk = GtkFrameExtentsAtom(d.c);
    if (gtk != XCB_NONE) *shadow = FourSides(d.ReadProperty(hwnd, gtk, 4 * 4));
  }
  // The window may have gone between the reads.
  return d.KindOf(hwnd) == Impl::Kind::TopLevel ? 1 : 0;
}

}  // namespace quendel::x11
