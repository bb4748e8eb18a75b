// Private to the X11 backend: the state its source files share, and which
// of them defines what. Not installed.
//
// How an operation runs. Every public operation starts with Begin(), which
// handles the events the server has sent, and then reads "records":
// per-window copies of the window's attributes, geometry, tree links and
// the properties the operations need. Records are filled in batches
// (Fetch): the requests for many windows go out together and the replies
// are read afterwards, so a batch costs one round trip however many windows
// it covers.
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
//
// Where things are (all in platform/x11/src/):
//   X11WindowManager.cpp  the public class: argument checks, Begin(), one
//                         Impl operation, copying results to the caller
//   X11Connection.cpp     the connection, the atoms, the X-Resource check
//   X11Cache.cpp          Begin(), the events that keep records current, the
//                         windows known to be gone
//   X11Fetch.cpp          filling records: batched requests and replies
//   X11Window.cpp         the window model read off records: the top-level
//                         rule, rectangles, state and style, text, class,
//                         process
//   X11Enumeration.cpp    the top-level windows and a window's descendants
//   X11Commands.cpp       writes: client messages to the window manager and
//                         the waits until it has carried them out
//   X11Events.cpp         WinEvent hooks: the server's events turned into
//                         the user32 events of the windows they are about,
//                         and PumpEvents, the wait that delivers them
//   X11Text.cpp           text conversions (public header X11Text.h)
//   X11Pointer.cpp        the window at a point, a click under a pointer
//                         grab, frames drawn above every window
//   XcbLoader.cpp         libxcb and libxcb-res, loaded on first use
#pragma once

#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quendel/LocalProcess.h"
#include "quendel/WinEventHooks.h"
#include "quendel/x11/X11WindowManager.h"

namespace quendel::x11 {

namespace detail {

using Clock = std::chrono::steady_clock;

// libxcb is loaded when a display is first opened (XcbLoader.cpp): why it
// cannot be, or null once it is.
const char* XcbUnavailable();
// X-Resource's extension id, or null without libxcb-res.
xcb_extension_t* XcbResExtension();

// The same clock as of its last tick (a few milliseconds), for periods of a
// second or more: read on most operations, it costs a tenth of the exact
// one.
struct CoarseClock {
  static Clock::time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return Clock::time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// ------------------------------------------------------------- replies

// XCB hands out replies, errors and events allocated with malloc; the
// caller frees them.
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The signature of XCB's reply functions (xcb_get_geometry_reply, ...).
template <class T, class Cookie>
using ReplyFn = T* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**);

// Waits for the reply to a request sent before. An error reply (the window
// is gone, the atom does not exist) is dropped and reads as an empty Reply.
template <class T, class Cookie>
Reply<T> WaitReply(xcb_connection_t* c, ReplyFn<T, Cookie> reply, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> r(reply(c, cookie, &error));
  std::free(error);
  return r;
}

// -------------------------------------------------------------- limits

// How often the socket is looked at for events not read yet (Drain): a
// change another client makes is seen by the reads from this long after.
inline constexpr std::chrono::milliseconds kSocketLookEvery{1};

// The longest text an operation hands out, in bytes: the size of the
// buffers the component reads texts into.
inline constexpr std::size_t kMaxTextBytes = 16384;
// The deepest any walk up or down the window tree goes; real trees are a
// handful of levels deep, a hostile or racing one must not loop.
inline constexpr int kMaxTreeDepth = 4096;

// WM_STATE values (ICCCM 4.1.3.1).
inline constexpr std::uint32_t kNormalState = 1;
inline constexpr std::uint32_t kIconicState = 3;

// ------------------------------------------------------------- records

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
  F_PID = 1u << 10,      // _NET_WM_PID, and the X-Resource client's local process
};
inline constexpr unsigned F_ALL = (1u << 11) - 1;
// What only the state of a top-level window uses (maximized, topmost, the
// owner); every read of any window may use the rest.
inline constexpr unsigned F_TOP_ONLY = F_NETSTATE | F_TRANSIENT;
inline constexpr unsigned F_ANY_WINDOW = F_ALL & ~F_TOP_ONLY;
// What an ancestor must tell: its place in the tree, whether it is a client
// window, its position and whether it is mapped.
inline constexpr unsigned F_ANCESTOR = F_ATTRS | F_GEOM | F_PARENT | F_WMSTATE;

// The properties a record keeps, in the order of Rec::props.
inline constexpr int kPropCount = 7;
inline constexpr unsigned kPropFields[kPropCount] = {F_WMSTATE,  F_NETNAME,   F_NAME, F_CLASS,
                                                     F_NETSTATE, F_TRANSIENT, F_PID};

constexpr int PropIndex(unsigned field) {
  for (int i = 0; i < kPropCount; ++i) {
    if (kPropFields[i] == field) return i;
  }
  return -1;
}

// A property as read: absent (type None), or its type, format and the
// bytes fetched.
struct Prop {
  bool present = false;
  xcb_atom_t type = XCB_NONE;
  std::uint8_t format = 0;
  std::uint32_t bytesAfter = 0;  // what the server holds beyond the bytes fetched
  std::string data;              // the bytes fetched, in the client's byte order
};

// The one reading of a GetProperty reply.
inline Prop ToProp(const xcb_get_property_reply_t& reply) {
  Prop prop;
  prop.present = reply.type != XCB_NONE;
  prop.type = reply.type;
  prop.format = reply.format;
  prop.bytesAfter = reply.bytes_after;
  const int len = xcb_get_property_value_length(&reply);
  if (len > 0) {
    prop.data.assign(static_cast<const char*>(xcb_get_property_value(&reply)), static_cast<std::size_t>(len));
  }
  return prop;
}

// A window record: what this backend knows of one window.
struct Rec {
  std::uint32_t mask = 0;  // the event mask this backend selected on it
  unsigned valid = 0;      // Field bits that hold
  std::uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
  bool overrideRedirect = false;
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0, border = 0;
  xcb_window_t parent = XCB_NONE;
  std::vector<xcb_window_t> children;  // bottom to top, as the server lists them
  // With F_PID: the local process of the connection that made the window,
  // as the X-Resource extension tells it (0: not local, or not told).
  std::uint32_t clientPid = 0;
  // The properties read, in the order of kPropFields (PropOf, SetProp).
  // None are kept while every one read was absent: most windows, those
  // below the client windows, have none, and a desktop of 20,000 windows
  // would otherwise hold 20,000 arrays of empty ones.
  std::unique_ptr<Prop[]> props;
};

inline const Prop& PropOf(const Rec& r, unsigned field) {
  static const Prop absent;
  return r.props ? r.props[PropIndex(field)] : absent;
}
inline void SetProp(Rec& r, int prop, Prop value) {
  if (!r.props) {
    if (!value.present) return;
    r.props = std::make_unique<Prop[]>(kPropCount);
  }
  r.props[prop] = std::move(value);
}
inline bool HasWmState(const Rec& r) { return PropOf(r, F_WMSTATE).present; }

// Of `fields`, what r lacks. WM_NAME is not lacking while the window has a
// _NET_WM_NAME of UTF8_STRING (or had one, before a change not yet read):
// the text is read off that alone, so a retitle reads one property, not
// two (should the new _NET_WM_NAME be gone, WindowText asks for WM_NAME).
inline bool NamedInUtf8(const Rec& r, xcb_atom_t utf8) {
  const Prop& netName = PropOf(r, F_NETNAME);
  return netName.present && netName.format == 8 && netName.type == utf8;
}
inline unsigned Lacking(const Rec& r, unsigned fields, xcb_atom_t utf8) {
  return fields & ~r.valid & ~(NamedInUtf8(r, utf8) ? F_NAME : 0u);
}

// What a Fetch found out about one of the windows asked for.
struct Got {
  bool ok = false;  // the window exists
  bool hasWmState = false;
  std::vector<xcb_window_t> children;  // bottom to top
};

// --------------------------------------------------------- window model

// Where a window stands in the Windows model.
enum class Kind {
  Gone,      // destroyed, or found missing on the way
  Child,     // below a client window, or part of a frame
  TopLevel,  // a client window, or any other child of the root
};

// What the operations read about one window.
struct State {
  bool ok = false;  // the window exists; nothing else holds otherwise
  Kind kind = Kind::Gone;
  bool mapped = false;
  bool iconic = false;
  bool maximized = false;
  bool above = false;
  bool overrideRedirect = false;
  bool hasWmState = false;
  std::uint32_t wmState = 0;
  xcb_window_t parent = XCB_NONE;
  xcb_window_t owner = XCB_NONE;
  // The window manager's frame (its X parent) is on the screen: mapped, and
  // so are its ancestors (fvwm unmaps only the outer of its two frames).
  bool frameShown = false;
};

// ------------------------------------------------------------- helpers

inline std::uint32_t U32At(const std::string& data, std::size_t index) {
  std::uint32_t v = 0;
  std::memcpy(&v, data.data() + index * 4, 4);
  return v;
}

inline bool Fits16(std::int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

inline std::int16_t Clamp16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

inline std::uint16_t ClampSize(std::int64_t v) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 1, 32767));
}

inline std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// What every window is selected for while a WinEvent hook is set: its own
// changes and its children's. It holds every mask the cache selects, so a
// record's selection never takes any of it away.
inline constexpr std::uint32_t kWatchMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                                            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// The WM_CLASS of the strips a highlight frame is drawn with (instance,
// NUL, class, NUL): what marks them as this backend's own, never reported.
inline constexpr std::string_view kStripClass{"quendel\0QuendelHighlight\0", 25};

// The atoms interned at connection time.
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
  A_NET_SUPPORTING_WM_CHECK,
  A_NET_CLIENT_LIST,
  A_QUENDEL_NORMAL_RECT,  // ours: where a window hidden or maximized through this backend was
  A_WM_S,  // WM_S<screen>, owned by the running window manager
  A_COUNT
};

}  // namespace detail

struct X11WindowManager::Impl {
  using Clock = detail::Clock;
  using Rec = detail::Rec;
  using Prop = detail::Prop;
  using Got = detail::Got;
  using State = detail::State;
  using Kind = detail::Kind;

  // The connection (X11Connection.cpp).
  X11Options opt;
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_NONE;
  std::string displayName;
  std::string unavailable;  // why there is no connection
  xcb_atom_t atoms[detail::A_COUNT] = {};
  // The part of every resource id that names the client which made it.
  std::uint32_t clientIdBits = 0;
  bool xres = false;  // the server has X-Resource 1.2 (client ids)
  std::uint32_t maxRequestBytes = 0;

  // The read cache: filled by X11Fetch.cpp, kept current by X11Cache.cpp.
  std::unordered_map<xcb_window_t, Rec> recs;
  // Counts the changes to what Describe reads (records filled, changed or
  // dropped, windows found gone or back, what is known of the window
  // manager), so that Describe's last answers are given again while it
  // stands still: a window's facts are read one by one, each asking the
  // window's state again.
  std::uint64_t epoch = 0;
  struct Described {
    xcb_window_t w = XCB_NONE;
    std::uint64_t epoch = 0;
    State state;
  };
  Described described[4];
  unsigned describedNext = 0;
  void DropRecords() {
    recs.clear();
    ++epoch;
  }
  // Windows known to be gone (a DestroyNotify, or an error reply), with the
  // time they were found gone. X clients hand out ids in sequence and reuse
  // one only after running through millions, so for a while a gone id
  // stays gone; a CreateNotify for the id ends that at once.
  std::unordered_map<xcb_window_t, Clock::time_point> gone;
  Clock::time_point lastReply{};  // when the server was last heard from
  // Requests and round trips are counted by Receive and Answered (below),
  // records answered without asking by X11Fetch.cpp.
  X11Stats stats;

  // The programs of the windows' processes, read once per process within a
  // second (QueryFullProcessImageNameA).
  wm::LocalProcessImagePaths processPaths;

  // Windows the window manager maximized by geometry alone, without
  // _NET_WM_STATE saying so (fvwm), and the rectangle that left them in
  // (X11Commands.cpp); they read maximized while they stay there.
  std::unordered_map<xcb_window_t, TRect> maximizedAt;
  // Whether a window manager runs, as last looked up (X11Commands.cpp).
  bool wmChecked = false;
  bool wmRunning = false;
  Clock::time_point wmCheckedAt{};
  // Whether the window manager answers _NET_REQUEST_FRAME_EXTENTS, as last
  // looked up (X11Commands.cpp).
  bool barrierChecked = false;
  bool barrier = false;
  Clock::time_point barrierCheckedAt{};
  bool barrierUnanswered = false;  // it once did not answer in time

  // WinEvent hooks (X11Events.cpp).
  wm::WinEventHooks winHooks;
  // The server's events since the last delivery, kept per X window: what
  // happened to it, not each event, so a burst takes room by windows, not
  // by events (the reader reads the window again anyway). Retitles are
  // counted, as a reader counts them.
  struct Noted {
    bool endsKnown = false;  // a life of the id before this one ended: its destroy comes first
    bool created = false;    // this life began since the last delivery
    bool destroyed = false;  // this life ended
    std::uint8_t kinds = 0;  // show, hide, location, state (kNoted* in X11Events.cpp)
    std::uint32_t retitles = 0;
  };
  std::unordered_map<xcb_window_t, Noted> noted;
  // The windows of `noted` in the order they were first noted; an id may
  // stay behind after its entry went (skipped, and swept out now and then).
  std::deque<xcb_window_t> notedOrder;
  // The windows of the model the hooks know of: there when the first hook
  // was set, or reported since. Only their destroys are reported (a frame's
  // or a decoration's never is); an id leaves as its destroy is reported.
  std::unordered_set<xcb_window_t> known;
  // Windows whose last _NET_WM_NAME change set one (see HasNetName).
  std::unordered_set<xcb_window_t> netNamed;
  // The last name change noted, when it was a WM_NAME change counted as a
  // retitle (see NoteWinEvent).
  struct {
    xcb_window_t window = XCB_NONE;
    xcb_timestamp_t time = 0;
  } plainRetitle;

  explicit Impl(X11Options options) : opt(std::move(options)) { Connect(); }
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // ------------------------------------------------ X11Connection.cpp

  void Connect();
  // What Connect sent and the first operation reads (SetUp).
  struct PendingSetUp {
    xcb_intern_atom_cookie_t atoms[detail::A_COUNT] = {};
    xcb_query_tree_cookie_t rootTree{};
    Clock::time_point sentAt{};
  };
  std::unique_ptr<PendingSetUp> setUp;
  void SetUp();
  // The root's children as the set-up read them, for an enumeration that
  // is the first operation and comes within kSocketLookEvery of the
  // connection (a command-line program's).
  std::optional<std::vector<xcb_window_t>> rootChildren;
  bool Ok() const { return c != nullptr && xcb_connection_has_error(c) == 0; }
  std::string Unavailable() const;
  // The atom of the property a record keeps at props[prop].
  xcb_atom_t PropAtom(int prop) const;

  // ------------------------------------- requests with a reply (here)
  //
  // Every reply an operation waits for goes through Receive (or Ask), so
  // that stats.requests counts them all; every wait for the server counts
  // one round trip through Answered.

  // Waits for the reply to one request of a batch and counts it; an error
  // reply reads as an empty Reply.
  template <class T, class Cookie>
  detail::Reply<T> Receive(detail::ReplyFn<T, Cookie> reply, Cookie cookie) {
    ++stats.requests;
    return detail::WaitReply(c, reply, cookie);
  }
  // The replies of a batch are in: one round trip.
  void Answered() {
    ++stats.roundTrips;
    lastReply = Clock::now();
  }
  // One request on its own: its reply, one round trip.
  template <class T, class Cookie>
  detail::Reply<T> Ask(detail::ReplyFn<T, Cookie> reply, Cookie cookie) {
    detail::Reply<T> r = Receive(reply, cookie);
    Answered();
    return r;
  }
  // Waits until the server has handled everything sent before.
  void RoundTrip() { Ask(xcb_get_input_focus_reply, xcb_get_input_focus(c)); }

  // ----------------------------------------------------- X11Cache.cpp

  // Every public operation starts here; false: no connection.
  // sync: make the round trip of syncIntervalMs when it is due; a wait on
  // the socket (PumpEvents) needs none, the server's events wake it.
  bool Begin(bool sync = true);
  bool Drain(bool lookNow = false);
  bool eventsLeft = false;  // the last Drain stopped before the end
  Clock::time_point lastSocketLook{};  // when Drain last read the socket
  // Carries out a request redirected to this client; false: not one.
  bool CarryOutRedirected(const xcb_generic_event_t* ev);
  void Handle(const xcb_generic_event_t* ev);
  bool KnownGone(xcb_window_t w);
  void MarkGone(xcb_window_t w);
  void ForgetOldGone();
  void Invalidate(xcb_window_t w, unsigned fields);
  // The record field a property belongs to (0: none kept).
  unsigned FieldOfAtom(xcb_atom_t atom) const;

  // ----------------------------------------------------- X11Fetch.cpp

  // Fetches `fields` of every window in ws, one round trip for all of them.
  // store: keep the results in the records (and, with the cache on, select
  // the events that keep them current); otherwise they only go to *out.
  // listChildren: *out gets each window's children even when F_CHILDREN is
  // not asked for.
  // sparse: the windows seldom carry the properties asked for (the windows
  // below the top-level ones): each window's property list is asked for
  // instead, and only the properties it lists are read, in one more round
  // trip when any window of the batch lists one. The X server writes each
  // reply on its own, so a reply not asked for is the cheapest there is.
  void Fetch(const std::vector<xcb_window_t>& ws, unsigned fields, bool store, std::vector<Got>* out,
             bool listChildren = false, bool sparse = false);
  xcb_get_property_cookie_t AskProperty(xcb_window_t w, int prop);
  void DropShadowedName(Rec& r);
  // Sends, ahead of the requests for a batch of `windows` windows, what
  // makes the server gather their replies (X11Fetch.cpp), where it pays;
  // false: it does not pay, nothing was sent.
  bool GatherReplies(std::size_t windows);
  // Waits until the server has read what this client sent.
  void AwaitServerReading();
  // The depth-1 pixmap whose image does it, made on first use; 0 on a
  // connection that does not use it (-1: not known yet).
  int gatherable = -1;
  xcb_pixmap_t gatherPixmap = XCB_NONE;
  // The record of w with at least `fields`; nullptr when w is gone. The
  // pointer holds until the next Fetch that finds w gone, or the next Begin.
  Rec* Ensure(xcb_window_t w, unsigned fields);
  // The window an operation is about: everything at once, one round trip.
  Rec* Self(xcb_window_t w);
  Rec* Ancestor(xcb_window_t w) { return Ensure(w, detail::F_ANCESTOR); }
  // A direct read of up to maxBytes of a property, not kept.
  Prop ReadProperty(xcb_window_t w, xcb_atom_t atom, std::uint32_t maxBytes);

  // ---------------------------------------------------- X11Window.cpp

  Kind KindOf(xcb_window_t w);
  bool RootOrigin(xcb_window_t w, std::int64_t& ox, std::int64_t& oy);
  bool OuterRect(xcb_window_t w, TRect& rect);
  // What `from`'s client coordinates are off from `to`'s (0: the root).
  bool Offset(xcb_window_t from, xcb_window_t to, std::int32_t& dx, std::int32_t& dy);
  State Describe(xcb_window_t w);
  State DescribeNow(xcb_window_t w);
  std::uint32_t StyleOf(const State& s) const;
  bool Visible(xcb_window_t w);
  bool NetStateHas(const Rec& r, xcb_atom_t atom) const;
  bool Maximized(const Rec& r) const;
  xcb_window_t Owner(xcb_window_t w, const Rec& r) const;
  // The text (at most maxBytes of UTF-8); empty when w is gone.
  std::string WindowText(xcb_window_t w, std::size_t maxBytes);
  // The class part of WM_CLASS (at most maxBytes of UTF-8).
  std::string ClassName(xcb_window_t w, std::size_t maxBytes);
  // false: w is gone; pid is 0 when nothing names the process.
  bool ProcessId(xcb_window_t w, std::uint32_t& pid);

  // ----------------------------------------------- X11Enumeration.cpp

  std::vector<xcb_window_t> TopLevels(bool full);
  void FetchSubtrees(std::vector<xcb_window_t> level, unsigned fields, unsigned below);
  // What EnumWindows reports, with everything its callers read next fetched.
  std::vector<xcb_window_t> EnumerateTopLevels();
  std::vector<xcb_window_t> Descendants(xcb_window_t parent);
  // The children of the last enumeration's top-level windows, read only
  // once the descendants of one of those (belowTopsOf) are asked for.
  std::vector<xcb_window_t> belowTops;
  std::unordered_set<xcb_window_t> belowTopsOf;

  // The window manager's own windows (X11Enumeration.cpp): the client part
  // of the ids of the window manager's connection, looked up at most every
  // 2 s (0: none known).
  xcb_window_t wmClient = 0;
  bool wmClientChecked = false;
  Clock::time_point wmClientCheckedAt{};
  xcb_window_t WindowManagerClient();
  // w was made by the window manager's connection (its frames, their
  // decorations, its own windows).
  bool OfWindowManager(xcb_window_t w);
  // A child of the root that stands for no window of the model: a frame
  // being made or taken down (the window manager's, not override-redirect,
  // without WM_CLASS, no client inside), or a strip of a highlight frame.
  // r holds F_ATTRS and F_CLASS.
  bool StandsForNothing(xcb_window_t w, const Rec& r);
  // For each child of the root in tops (got: its Fetch with F_ATTRS,
  // F_CLASS, F_WMSTATE and the children, stored): the windows of the model
  // it stands for, topmost first: the client windows inside it, itself, or
  // none.
  // known: for children of the root, the one client window each holds, as
  // the window manager's _NET_CLIENT_LIST tells (ClientsByFrame); those
  // are not searched.
  std::vector<std::vector<xcb_window_t>> Standing(
      const std::vector<xcb_window_t>& tops, const std::vector<Got>& got, bool full,
      const std::unordered_map<xcb_window_t, xcb_window_t>* known = nullptr);
  // The clients _NET_CLIENT_LIST names, each under the child of the root
  // it is in, where that child holds one of them alone and it has
  // WM_STATE.
  std::unordered_map<xcb_window_t, xcb_window_t> ClientsByFrame(const std::vector<xcb_window_t>& listed);

  // ------------------------------------------------- X11Commands.cpp

  bool WindowManagerRunning();
  void SendToRoot(const void* event32);
  void ClientMessage(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                     std::uint32_t d2 = 0, std::uint32_t d3 = 0, std::uint32_t d4 = 0);
  void WindowManagerBarrier();
  bool BarrierSupported();
  State Fresh(xcb_window_t w);
  template <class Done>
  void WaitFor(xcb_window_t w, int timeoutMs, Done done);
  void Settle(xcb_window_t w);
  void MapManaged(xcb_window_t w);
  void Deiconify(xcb_window_t w);
  void Iconify(xcb_window_t w);
  void SetMaximized(xcb_window_t w, bool on);
  void Withdraw(xcb_window_t w);
  // The rectangle to put a window back to when it is shown again or
  // restored, kept on the window (A_QUENDEL_NORMAL_RECT); `from`: the
  // rectangle it has meanwhile (a maximized one; empty for a hidden one).
  // PutBack moves it there when it had `from` until now.
  void KeepNormalRect(xcb_window_t w, const TRect& normal, const TRect& from);
  void PutBack(xcb_window_t w, const TRect& from);
  wm::BOOL Show(xcb_window_t w, std::int32_t cmd);
  // Fits a client size to the window's WM_NORMAL_HINTS.
  void FitSizeHints(xcb_window_t w, std::int64_t& width, std::int64_t& height);
  TRect WaitForGeometry(xcb_window_t w, const TRect& target, const TRect& before);
  wm::BOOL Place(xcb_window_t w, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags);
  bool SetText(xcb_window_t w, std::string_view value);
  void Beep();

  // ------------------------------------------------ X11Pointer.cpp

  // The frames on screen, each four override-redirect strips.
  std::unordered_map<std::uintptr_t, std::vector<xcb_window_t>> frames;
  xcb_window_t WindowAt(TPoint point);
  std::int32_t TrackClick(TPoint* point);
  std::vector<xcb_keycode_t> KeycodesOf(std::uint32_t keysym);
  std::uintptr_t ShowFrame(TRect rect, std::int32_t thickness);
  void HideFrame(std::uintptr_t frame);
  // --------------------------------------------------- X11Events.cpp

  bool Watching() const { return !winHooks.Empty(); }
  // The server reports the changes of the windows read: records are kept
  // current by events (X11Options::followChanges, or a hook is set).
  bool Follows() const { return opt.followChanges || Watching(); }
  // After a wait: a record nobody keeps current is no longer taken as it
  // was read.
  void AfterWait() {
    if (!Follows()) recs.clear();
  }
  wm::HWINEVENTHOOK AddWinHook(std::uint32_t eventMin, std::uint32_t eventMax, wm::WINEVENTPROC proc,
                               std::intptr_t context);
  bool RemoveWinHook(wm::HWINEVENTHOOK hook);
  // Selects kWatchMask on the root and every window below it.
  void WatchTree();
  // Notes the user32 event an X event stands for (Drain calls it).
  void NoteWinEvent(const xcb_generic_event_t* ev);
  bool HasNetName(xcb_window_t w) const;
  std::int32_t PumpWinEvents(std::uint32_t timeoutMs);
  // Hands what was noted of w to the hooks; returns how many events.
  std::int32_t DeliverNoted(xcb_window_t w, const Noted& n, std::uint32_t time);
  // Where a live X window stands in the model: a window of it (Window), a
  // frame (its client windows in *clients), or neither (a part of a frame,
  // a frame being made, a highlight strip); Gone when it is no more.
  enum class Role { Gone, Window, Frame, None };
  Role RoleOf(xcb_window_t w, std::vector<xcb_window_t>* clients);
};


}  // namespace quendel::x11
