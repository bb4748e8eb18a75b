// The window model: how the Windows notions read off X records. Which
// window is top-level, a window's rectangle and client origin, its state
// and style, its text, its class and the process that owns it.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "X11Internal.h"
#include "quendel/x11/X11Text.h"

namespace quendel::x11 {

using namespace detail;
using namespace wm;

namespace {

// A text longer than the part fetched with the record is read again, up to
// the caller's buffer but never more than this.
constexpr std::size_t kTextReadLimit = std::size_t{1} << 28;
// A hostile WM_CLASS whose instance part is longer than the part fetched
// with the record is read up to this many bytes to find the class part.
constexpr std::uint32_t kClassReadLimit = (1u << 20) + 2 * kMaxTextBytes;

std::uint32_t WmStateValue(const Rec& r) {
  const Prop& p = PropOf(r, F_WMSTATE);
  if (!p.present || p.format != 32 || p.data.size() < 4) return 0;
  return U32At(p.data, 0);
}

}  // namespace

bool X11WindowManager::Impl::NetStateHas(const Rec& r, xcb_atom_t atom) const {
  const Prop& p = PropOf(r, F_NETSTATE);
  if (!p.present || p.format != 32 || p.type != XCB_ATOM_ATOM || atom == XCB_NONE) return false;
  for (std::size_t i = 0; i + 1 <= p.data.size() / 4; ++i) {
    if (U32At(p.data, i) == atom) return true;
  }
  return false;
}

bool X11WindowManager::Impl::Maximized(const Rec& r) const {
  return NetStateHas(r, atoms[A_NET_WM_STATE_MAXIMIZED_VERT]) && NetStateHas(r, atoms[A_NET_WM_STATE_MAXIMIZED_HORZ]);
}

// The owner named by WM_TRANSIENT_FOR, or 0.
xcb_window_t X11WindowManager::Impl::Owner(xcb_window_t w, const Rec& r) const {
  const Prop& p = PropOf(r, F_TRANSIENT);
  if (!p.present || p.format != 32 || p.type != XCB_ATOM_WINDOW || p.data.size() < 4) return XCB_NONE;
  const xcb_window_t owner = U32At(p.data, 0);
  if (owner == w || owner == root) return XCB_NONE;
  return owner;
}

// A window is top-level when the root is its parent, or when it is a client
// window (WM_STATE) with no client window above it, or another client's
// window held by the window manager's windows alone (a client being taken
// in or given back, before or after its WM_STATE); every other window (the
// descendants of client windows, the parts of a frame) is a child window.
X11WindowManager::Impl::Kind X11WindowManager::Impl::KindOf(xcb_window_t w) {
  if (w == root) return Kind::TopLevel;
  Rec* r = Ancestor(w);
  if (r == nullptr) return Kind::Gone;
  const bool selfClient = HasWmState(*r);
  const xcb_window_t parent = r->parent;
  if (parent == root || parent == XCB_NONE) return Kind::TopLevel;
  int levels = 0;  // the windows between w and the root
  for (xcb_window_t p = parent; p != root && p != XCB_NONE && levels < kMaxTreeDepth; ++levels) {
    const Rec* a = Ancestor(p);
    if (a == nullptr) return Kind::Gone;
    if (HasWmState(*a)) return Kind::Child;
    p = a->parent;
  }
  if (selfClient) return Kind::TopLevel;
  if (OfWindowManager(w)) return Kind::Child;
  // Held by the window manager's windows alone: the same walk, whose
  // records are all at hand now.
  xcb_window_t p = parent;
  for (int i = 0; i < levels; ++i) {
    if (!OfWindowManager(p)) return Kind::Child;
    const Rec* a = Ancestor(p);
    if (a == nullptr) return Kind::Gone;
    p = a->parent;
  }
  return Kind::TopLevel;
}

// The origin of w's client area (inside its border) in root coordinates.
bool X11WindowManager::Impl::RootOrigin(xcb_window_t w, std::int64_t& ox, std::int64_t& oy) {
  ox = oy = 0;
  if (w == root) return true;
  if (!opt.cache) {
    const auto t = Ask(xcb_translate_coordinates_reply, xcb_translate_coordinates(c, w, root, 0, 0));
    if (!t) return false;
    ox = t->dst_x;
    oy = t->dst_y;
    return true;
  }
  xcb_window_t cur = w;
  for (int depth = 0; cur != root; ++depth) {
    if (cur == XCB_NONE || depth > kMaxTreeDepth) return false;
    const Rec* r = Ancestor(cur);
    if (r == nullptr) return false;
    ox += r->x + r->border;
    oy += r->y + r->border;
    cur = r->parent;
  }
  return true;
}

// The outer rectangle (border included) in root coordinates.
bool X11WindowManager::Impl::OuterRect(xcb_window_t w, TRect& rect) {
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

bool X11WindowManager::Impl::Offset(xcb_window_t from, xcb_window_t to, std::int32_t& dx, std::int32_t& dy) {
  std::int64_t fx = 0, fy = 0, tx = 0, ty = 0;
  if (from != XCB_NONE && !RootOrigin(from, fx, fy)) return false;
  if (to != XCB_NONE && !RootOrigin(to, tx, ty)) return false;
  dx = Clamp32(fx - tx);
  dy = Clamp32(fy - ty);
  return true;
}

X11WindowManager::Impl::State X11WindowManager::Impl::Describe(xcb_window_t w) {
  for (const Described& d : described) {
    if (d.w == w && d.epoch == epoch && epoch != 0) return d.state;
  }
  const State s = DescribeNow(w);
  described[describedNext++ % std::size(described)] = {w, epoch, s};
  return s;
}

X11WindowManager::Impl::State X11WindowManager::Impl::DescribeNow(xcb_window_t w) {
  State s;
  if (Self(w) == nullptr) return s;  // everything about w in one round trip
  const Kind kind = KindOf(w);
  if (kind == Kind::Gone) return s;
  const bool top = kind == Kind::TopLevel;
  const Rec* r = top ? Ensure(w, F_ALL) : Self(w);
  if (r == nullptr) return s;
  s.ok = true;
  s.kind = kind;
  s.mapped = r->mapState != XCB_MAP_STATE_UNMAPPED;
  s.hasWmState = HasWmState(*r);
  s.wmState = WmStateValue(*r);
  s.iconic = top && s.hasWmState && s.wmState == kIconicState;
  // _NET_WM_STATE counts only where a window manager can have set it: on a
  // window it manages (WM_STATE Normal or Iconic). An override-redirect or
  // withdrawn window may carry a stray one, left by its client or by a
  // window manager that managed it before: it reads normal and not topmost.
  const bool managed = top && !r->overrideRedirect && s.hasWmState &&
                       (s.wmState == kNormalState || s.wmState == kIconicState);
  s.maximized = managed && Maximized(*r);
  if (managed && !s.maximized && !maximizedAt.empty()) {
    // Maximized by geometry alone (see SetMaximized): so while it stays in
    // the rectangle that left it.
    const auto it = maximizedAt.find(w);
    TRect now;
    if (it != maximizedAt.end() && OuterRect(w, now)) s.maximized = now == it->second;
    r = Ensure(w, F_ALL);
    if (r == nullptr) return State{};
  }
  s.above = managed && NetStateHas(*r, atoms[A_NET_WM_STATE_ABOVE]);
  s.overrideRedirect = r->overrideRedirect;
  s.parent = r->parent;
  s.owner = top ? Owner(w, *r) : XCB_NONE;
  if (s.parent != root && s.parent != XCB_NONE) {
    const Rec* p = Ancestor(s.parent);
    s.frameShown = p != nullptr && p->mapState == XCB_MAP_STATE_VIEWABLE;
  }
  return s;
}

std::uint32_t X11WindowManager::Impl::StyleOf(const State& s) const {
  std::uint32_t style = 0;
  if (s.kind != Kind::TopLevel) {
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

// Visible: the window and every ancestor up to its top-level window are
// mapped, the top-level window possibly iconified instead.
bool X11WindowManager::Impl::Visible(xcb_window_t w) {
  xcb_window_t cur = w;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    const State s = Describe(cur);
    if (!s.ok || !(s.mapped || s.iconic)) return false;
    if (s.kind == Kind::TopLevel) return true;
    cur = s.parent;
  }
  return false;
}

// _NET_WM_NAME when it is UTF8_STRING, else WM_NAME in any of the three
// encodings X uses for it. A text longer than the part fetched with the
// record is read again, as far as the caller's buffer reaches.
std::string X11WindowManager::Impl::WindowText(xcb_window_t w, std::size_t maxBytes) {
  const Rec* r = Self(w);
  if (r == nullptr) return {};
  // WM_NAME was left unread while the window had a _NET_WM_NAME (Lacking):
  // read it now that that is gone.
  if ((r->valid & F_NAME) == 0 && (r = Ensure(w, F_NAME)) == nullptr) return {};
  const Prop* netName = &PropOf(*r, F_NETNAME);
  const Prop* name = &PropOf(*r, F_NAME);
  Prop more;
  const auto needMore = [maxBytes](const Prop& p) {
    return p.bytesAfter > 0 && p.data.size() < maxBytes && p.data.find('\0') == std::string::npos;
  };
  const auto readLimit = static_cast<std::uint32_t>(std::min(maxBytes + 8, kTextReadLimit));
  if (netName->present && netName->format == 8 && netName->type == atoms[A_UTF8_STRING]) {
    if (needMore(*netName)) {
      more = ReadProperty(w, atoms[A_NET_WM_NAME], readLimit);
      netName = &more;
    }
    return text::SanitizeUtf8(netName->data, maxBytes);
  }
  if (name->present && name->format == 8) {
    if (needMore(*name)) {
      more = ReadProperty(w, XCB_ATOM_WM_NAME, readLimit);
      name = &more;
    }
    if (name->type == XCB_ATOM_STRING) return text::Latin1ToUtf8(name->data, maxBytes);
    if (name->type == atoms[A_UTF8_STRING]) return text::SanitizeUtf8(name->data, maxBytes);
    if (name->type == atoms[A_COMPOUND_TEXT]) return text::CompoundTextToUtf8(name->data, maxBytes);
  }
  return {};
}

// WM_CLASS is "instance NUL class NUL"; a hostile one may lack the NULs or
// be longer than the part fetched with the record.
std::string X11WindowManager::Impl::ClassName(xcb_window_t w, std::size_t maxBytes) {
  const Rec* r = Self(w);
  if (r == nullptr) return {};
  const Prop* p = &PropOf(*r, F_CLASS);
  if (!p->present || p->format != 8 || (p->type != XCB_ATOM_STRING && p->type != atoms[A_UTF8_STRING])) {
    return {};
  }
  Prop more;
  std::size_t nul = p->data.find('\0');
  const bool classCut = nul != std::string::npos && p->data.find('\0', nul + 1) == std::string::npos &&
                        p->data.size() - nul - 1 < maxBytes;
  if (p->bytesAfter > 0 && (nul == std::string::npos || classCut)) {
    more = ReadProperty(w, XCB_ATOM_WM_CLASS, kClassReadLimit);
    if (more.present && more.format == 8 && more.type == p->type) p = &more;
    nul = p->data.find('\0');
  }
  if (nul == std::string::npos) return {};
  const std::string_view rest = std::string_view(p->data).substr(nul + 1);
  return p->type == XCB_ATOM_STRING ? text::Latin1ToUtf8(rest, maxBytes) : text::SanitizeUtf8(rest, maxBytes);
}

// The X-Resource client id (the process that owns the window's
// connection), else _NET_WM_PID; both are fetched with the window's record,
// so an enumeration asks for every window's in its own round trips.
bool X11WindowManager::Impl::ProcessId(xcb_window_t w, std::uint32_t& pid) {
  pid = 0;
  const Rec* r = Ensure(w, F_PID);
  if (r == nullptr) return false;
  pid = r->clientPid;
  const Prop& p = PropOf(*r, F_PID);
  if (pid == 0 && p.type == XCB_ATOM_CARDINAL && p.format == 32 && p.data.size() >= 4) pid = U32At(p.data, 0);
  return true;
}

}  // namespace quendel::x11
