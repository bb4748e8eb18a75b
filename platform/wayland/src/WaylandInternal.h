// Private to the Wayland backend: the state its source files share, and
// which of them defines what. Not installed.
//
// How an operation runs. Every public operation starts with Begin(), which
// reads what the compositor has sent (a round trip when the last exchange
// is older than syncIntervalMs, otherwise only what has already arrived)
// and applies it to the toplevel records. The toplevel protocol sends a
// toplevel's title, app id, states and parent as pending values followed by
// `done`; a record takes them over at `done`, so a read never sees half an
// update, and a toplevel is reported only after its first `done`.
//
// With sway's IPC, a read that needs a rectangle or a process id asks for
// sway's tree (GET_TREE) when the one kept is older than syncIntervalMs (or
// than four times what the last one took, when that is longer) and matches
// its windows to the toplevels (SwayMatch). The connection asks for the
// tree together with the toplevel list.
//
// Errors: a toplevel that the compositor closed is dropped at once; its
// handle then names no window. A compositor that goes away breaks the
// connection; from then on Unavailable() says so and every operation
// answers as for a destroyed window. Nothing is printed and nothing aborts.
//
// Where things are (all in platform/wayland/src/):
//   WaylandWindowManager.cpp  the public class: argument checks, Begin(),
//                             one Impl operation, copying results out
//   WaylandConnection.cpp     the connection, the registry, Begin() and the
//                             round trips, the reasons the compositor is
//                             unavailable
//   WaylandToplevels.cpp      the toplevel records kept by the wlroots
//                             list's events, the state requests, pairing
//                             the ext list's records to them, handles
//   WaylandExt.cpp            the ext toplevel list's records (built only
//                             with its XML: QUENDEL_WAYLAND_EXT)
//   WaylandSway.cpp           sway's IPC: the exchange, matching its windows
//                             to toplevels, moves and sizes of floating windows
//   WaylandSwayReplies.cpp    reading sway's replies (tree, outputs, command
//                             results): pure, fuzzed
//   WaylandEvents.cpp         WinEvent hooks: the protocol's changes turned
//                             into user32 events, and PumpEvents
//   WaylandText.cpp           texts handed out: valid UTF-8, cut
//   WaylandFrame.cpp          highlight frames on the overlay layer (built
//                             only with the layer shell: QUENDEL_WAYLAND_LAYER)
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quendel/LocalProcess.h"
#include "quendel/WinEventHooks.h"
#include "quendel/wayland/WaylandWindowManager.h"

struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct ext_foreign_toplevel_list_v1;
struct ext_foreign_toplevel_handle_v1;
struct wl_compositor;
struct wl_shm;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct wl_surface;
struct wl_buffer;

namespace quendel::wayland {

namespace detail {

using Clock = std::chrono::steady_clock;

// The longest text an operation hands out, in bytes: the size of the
// buffers the component reads texts into.
inline constexpr std::size_t kMaxTextBytes = 16384;
// The longest title or app id kept per toplevel; a hostile client's longer
// text is cut (at a character boundary once made valid).
inline constexpr std::size_t kMaxKeptBytes = 1u << 20;

// What the protocol says of one toplevel at a `done`.
struct Facts {
  std::string title;   // as sent: any bytes
  std::string appId;   // as sent: any bytes
  bool maximized = false;
  bool minimized = false;
  bool activated = false;
  bool fullscreen = false;
  zwlr_foreign_toplevel_handle_v1* parent = nullptr;  // v3
};

// A toplevel of either list. A window listed by the wlroots list is its
// record there (`handle`); where the compositor offers the ext list too,
// the ext list's record of the same window is paired to it (ExtPair) and
// lends it its identifier. Where only the ext list is offered, its records
// are the windows (`ext`, no `handle`: no states, no requests).
struct Toplevel {
  WindowHandle id = 0;      // the handle, given at the first `done` (AssignHandles)
  std::uint64_t order = 0;  // announcement order, for enumeration and matching
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  ext_foreign_toplevel_handle_v1* ext = nullptr;
  std::string identifier;     // the ext list's stable identifier; empty without it
  Toplevel* partner = nullptr;  // the other list's record of the same window
  void* owner = nullptr;  // the WaylandWindowManager::Impl that keeps it
  bool done = false;  // a first `done` came: the toplevel is reported
  Facts now;          // as of the last `done`
  Facts pending;      // what came since
};

// One window of sway's tree.
struct SwayView {
  std::int64_t conId = 0;
  std::uint32_t pid = 0;
  std::string appId;   // app_id; empty for an Xwayland window
  std::string xClass;  // an Xwayland window's X class
  std::uint32_t xWindow = 0;  // an Xwayland window's X window id; 0 otherwise
  std::string title;  // name
  TRect rect;         // the container, border included, layout coordinates
  std::int32_t borderWidth = 0, borderHeight = 0;  // rect less window_rect
  bool floating = false;
  bool scratchpad = false;  // in sway's scratchpad: not shown
};

// Pairs sway's windows with toplevels: both are grouped by (app id, title)
// and, within a group, paired in order of creation (the toplevels in the
// order announced, sway's windows by container id, which sway hands out in
// increasing order). An Xwayland window has no app id in the tree; the
// toplevel list gives its X class as the app id, and the tree's X class
// stands for it.
// Returns, per toplevel given, the index of its view or
// -1. Pure, so that it is tested without a compositor.
struct MatchKey {
  std::string appId;
  std::string title;
};
std::vector<int> SwayMatch(const std::vector<MatchKey>& toplevels, const std::vector<SwayView>& views);

// Pairs the ext list's toplevels with the wlroots list's, both as keys in
// the order each list announced them: grouped by (app id, title), bytes as
// sent, and within a group paired in that order. Returns, per ext toplevel,
// the index of its wlroots toplevel or -1. Pure, for the same reason.
std::vector<int> ExtPair(const std::vector<MatchKey>& ext, const std::vector<MatchKey>& wlr);

// Parses sway's GET_TREE reply into its windows (every container with a
// process and an id: tiled, floating and scratchpad alike).
std::vector<SwayView> ParseSwayTree(std::string_view json);
// The rectangle of the focused output in sway's GET_OUTPUTS reply.
std::optional<TRect> ParseFocusedOutput(std::string_view json);
// Whether a RUN_COMMAND reply says every command succeeded.
bool SwayCommandSucceeded(std::string_view json);

// A time-out as messages give it: "2 s", "0.5 s".
std::string SecondsText(int ms);

// Texts handed out: valid UTF-8 (each invalid byte as U+FFFD), ended at the
// first NUL, at most maxBytes bytes, whole characters only.
std::string HandOut(std::string_view bytes, std::size_t maxBytes);

}  // namespace detail

struct WaylandWindowManager::Impl {
  explicit Impl(WaylandOptions options);
  ~Impl();

  WaylandOptions opt;

  // ------------------------------------------------- WaylandConnection.cpp
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  std::uint32_t version = 0;
  // The ext toplevel list, bound where offered (builds with its XML only).
  ext_foreign_toplevel_list_v1* extList = nullptr;
  bool extOffered = false;  // the registry listed it (bound or not)
  bool wlrOffered = false;  // the registry listed the wlroots list
  // Only the ext list: its records are the windows and every write is refused.
  bool ExtOnly() const { return manager == nullptr && extList != nullptr; }
  std::string displayName;  // for messages
  std::string reason;       // why the compositor is unavailable; empty when it is
  bool answered = false;    // the compositor completed the first round trip
  detail::Clock::time_point lastExchange{};  // the last round trip or wait
  detail::Clock::time_point lastRead{};      // the last look for what has come

  void Connect();
  bool Ok() const { return reason.empty() && display != nullptr; }
  // Reads what has come; a round trip when the last is older than the sync
  // interval. False once the compositor is unavailable.
  bool Begin();
  // Waits at most timeoutMs for events and applies what came.
  bool WaitEvents(int timeoutMs);
  // A round trip: every event the compositor sent before is applied.
  bool RoundTrip();
  // The round trip itself, ended at opt.answerTimeoutMs (reason then says
  // so); false when it did not complete.
  bool Sync();
  // Sends what is queued, reads what comes until the deadline (or the first
  // events) and dispatches it; false when the connection broke (reason set).
  bool ReadEvents(detail::Clock::time_point deadline);
  // Notes a broken connection (sets reason); false when the connection broke.
  bool CheckConnection();
  void Disconnect();

  // -------------------------------------------------- WaylandToplevels.cpp
  std::map<std::uint64_t, std::unique_ptr<detail::Toplevel>> toplevels;  // by announcement order
  std::unordered_map<WindowHandle, detail::Toplevel*> byId;               // those with a handle
  bool unassigned = false;  // a toplevel had its first `done` and has no handle yet
  WindowHandle nextId = kFirstOwnId;
  // With both lists: the ext list's records, paired to `toplevels` by
  // PairExt (in AssignHandles). With the ext list alone they are in
  // `toplevels` and this stays empty.
  std::map<std::uint64_t, std::unique_ptr<detail::Toplevel>> extToplevels;
  // The handle each ext identifier was given: a window the wlroots list
  // announces anew while the ext list still lists it (a new record for the
  // same window, paired to the same ext record) gets its handle back.
  std::unordered_map<std::string, WindowHandle> handleOfIdentifier;
  bool unpaired = false;  // a `done` of a record not paired yet: PairExt looks again
  void PairExt();
  // Drops a record of `toplevels` (closed): its handle names no window.
  void Drop(detail::Toplevel* t);

  // Handles. On sway a toplevel's handle is its container id (what swaymsg
  // shows as `id` and `[con_id=N]` takes), so every process names a window
  // alike. A toplevel sway's tree does not show (yet), or any toplevel
  // without the IPC, gets a number from kFirstOwnId up, for this connection.
  // No handle is ever given twice on one connection.
  static constexpr WindowHandle kFirstOwnId = 0x40000001u;
  void AssignHandles();

  static void AddManagerListener(Impl* self, zwlr_foreign_toplevel_manager_v1* manager);
  static void AddExtListener(Impl* self, ext_foreign_toplevel_list_v1* list);
  // Destroys the ext proxies (at disconnect).
  void DestroyExt();
  // The record of a reported toplevel, or null.
  const detail::Toplevel* Find(WindowHandle id) const;
  WindowHandle IdOf(zwlr_foreign_toplevel_handle_v1* handle) const;
  // Reported toplevels in announcement order.
  std::vector<const detail::Toplevel*> Reported() const;
  wm::BOOL Show(WindowHandle id, std::int32_t cmd);
  // Waits until pred() holds for the toplevel or it is gone, at most
  // timeoutMs; true when it holds.
  template <class Pred>
  bool WaitFor(WindowHandle id, int timeoutMs, Pred pred);

  // Each process's program, read once within a while (WaylandWindowManager.cpp).
  wm::LocalProcessImagePaths processPaths;

  // ----------------------------------------------------- WaylandEvents.cpp
  wm::WinEventHooks hooks;  // and the events waiting for PumpEvents

  // Notes an event for the hooks (nothing when none is set).
  void Note(std::uint32_t event, WindowHandle id);
  // What a `done` changed of a toplevel that has a handle.
  void NoteChanges(const detail::Facts& before, const detail::Facts& after, WindowHandle id);
  std::int32_t Pump(std::uint32_t timeoutMs);

  // ------------------------------------------------------- WaylandSway.cpp
  int swayFd = -1;
  std::string swayPath;  // for messages
  bool swayTried = false;
  std::vector<detail::SwayView> views;
  std::unordered_map<WindowHandle, int> viewOf;  // toplevel id -> index in views
  std::optional<detail::Clock::time_point> viewsTime;  // when the tree was asked for
  detail::Clock::duration viewsTook{};  // from asking to having read it

  bool SwayConnect();
  void SwayClose();
  // One IPC exchange, bounded by opt.answerTimeoutMs as a whole; false when
  // there is no IPC, or when it failed (too late, broken, not sway's, too
  // long): then the manager is unavailable and reason says why.
  bool SwayRequest(std::uint32_t type, std::string_view payload, std::string& reply);
  // The same exchange in two halves, so that sway answers while the
  // compositor is asked something else: SwayAsk sends the request,
  // SwayAnswer reads its reply (false when none was asked). One request
  // is out at a time.
  struct SwayAsked {
    std::uint32_t type = 0;
    detail::Clock::time_point sent{};
  };
  std::optional<SwayAsked> swayAsked;
  bool SwayAsk(std::uint32_t type, std::string_view payload);
  bool SwayAnswer(std::string& reply);
  // Ends the IPC after a failed exchange; problem empty: the socket closed
  // or the time ran out. Always false.
  bool SwayFailed(std::string problem, detail::Clock::time_point deadline);
  // Asks for sway's tree at once (the connection does, together with the
  // toplevel list) without reading it yet.
  void AskTree();
  bool TreeAsked() const;
  // Reads sway's tree into views (viewOf emptied): the reply of the one
  // asked, when one is, else of one asked now. No views without the IPC;
  // false when sway gave no tree.
  bool ReadTree();
  // sway's window for a toplevel, from a tree no older than the sync
  // interval (fresh: asks again now); null without the IPC or a match.
  const detail::SwayView* View(WindowHandle id, bool fresh = false);
  // Whether sway keeps the window out of sight: in its scratchpad (sway
  // still lists it, and the toplevel list does not tell).
  bool Hidden(WindowHandle id) {
    const detail::SwayView* v = View(id);
    return v != nullptr && v->scratchpad;
  }
  // ------------------------------------------------------- WaylandFrame.cpp
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  // One strip of a frame: its surface on the overlay layer and its buffer.
  struct FrameStripSurface {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t serial = 0;  // of the last configure
    bool configured = false;
    bool closed = false;
  };
  std::map<std::uintptr_t, std::unique_ptr<std::vector<FrameStripSurface>>> frames;
  std::uintptr_t nextFrame = 1;
  // What frames are drawn with, as the registry offered it (name and
  // version; name 0: not offered). Bound when the first frame is shown: a
  // command that shows none spares the compositor the objects and itself
  // the events they bring (wl_shm's list of formats).
  struct OfferedGlobal {
    std::uint32_t name = 0, version = 0;
  };
  OfferedGlobal offeredCompositor, offeredShm, offeredLayerShell;
  // Notes a global frames are drawn with; false for any other global.
  bool NoteFrameGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
  // Binds what was noted and is not bound yet; false when the compositor
  // does not offer all three.
  bool BindFrameGlobals();
  std::optional<TRect> FocusedOutput();
  std::uintptr_t ShowFrame(TRect rect, std::int32_t thickness);
  void HideFrame(std::uintptr_t frame);
  // Every frame and the globals they use (at disconnect).
  void DestroyFrames();

  wm::BOOL Place(WindowHandle id, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags);
};

}  // namespace quendel::wayland
