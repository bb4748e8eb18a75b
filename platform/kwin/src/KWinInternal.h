// Private to the KWin backend: the state its source files share, and which
// of them defines what. Not installed.
//
// How an operation runs. KWin answers no window list over D-Bus; a KWin
// script does. For each exchange the backend writes a small script (the
// shared part, KWinScriptText.cpp, and the operation), loads it under a
// plugin name of its own (org.kde.kwin.Scripting.loadScript), runs it (Scripting.start) and
// waits for its answer: the script calls back this process's unique bus
// name (callDBus) on kObjectPath with a token and a JSON text. The script
// is then unloaded and its file removed.
//
// Reads come from the last list (a snapshot of every window), taken again
// when it is older than syncIntervalMs, or at once after a write or an
// event. KWin 5.27 lets no script read whether a window is maximized: that
// comes from KWin's own getWindowInfo, one call per window, sent together.
//
// Errors: a window that KWin no longer lists answers as a destroyed
// window. KWin gone from the bus, or a script that does not answer within
// answerTimeoutMs, makes Unavailable() say so, and every operation then
// answers as for a destroyed window. Nothing is printed, nothing aborts.
//
// Where things are (all in platform/kwin/src/):
//   KWinWindowManager.cpp  the public class: the reads are those of
//                          quendel/CachedWindowManager.h over the Impl
//   KWinScripting.cpp      the bus, the object the scripts answer on, the
//                          script files, load/run/unload, stale scripts
//   KWinScriptText.cpp     the scripts' text
//   KWinWindows.cpp        the list: its answer parsed (pure), handles,
//                          maximize states, the snapshot and how the
//                          reads see it
//   KWinWrites.cpp         minimize, maximize, restore, keep above, move
//                          and size, each waited for
//   KWinEvents.cpp         the watch script: KWin's signals turned into
//                          WinEvents, PumpEvents
//   KWinPointer.cpp        highlight (KWin's HighlightWindow) and pick
//                          (KWin's own window query)
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quendel/CachedWindowManager.h"
#include "quendel/WinEventHooks.h"
#include "quendel/dbus/Bus.h"
#include "quendel/kwin/KWinWindowManager.h"

namespace quendel::kwin {

namespace detail {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kKWinService = "org.kde.KWin";
// Where this process takes the scripts' answers and events.
inline constexpr const char* kObjectPath = "/org/halvory/Quendel/KWin";
inline constexpr const char* kInterface = "org.halvory.Quendel.KWin";

// One window as the list script gives it.
struct Window {
  std::string uuid;      // KWin's internalId, "{…}"
  std::uint32_t xid = 0;  // the X window id of an Xwayland window; 0 for a Wayland one
  std::string caption;
  std::string resourceClass;
  std::string resourceName;
  std::uint32_t pid = 0;
  TRect frame{};  // frameGeometry: the window with its decoration
  bool minimized = false;
  bool keepAbove = false;
  bool fullScreen = false;
  // The maximize mode as the script read it (Plasma 6: 0 none, 1 vertical,
  // 2 horizontal, 3 both), or -1 where it cannot (KWin 5.27).
  int maximizeMode = -1;
  bool maximized = false;  // both directions: from maximizeMode or getWindowInfo
  int stacking = 0;        // KWin's stacking order: higher is above
  std::string parentUuid;  // transient for; empty for none
  WindowHandle handle = 0;
  WindowHandle owner = 0;  // parentUuid's handle while it is listed; 0 for none
};

// What the list script answers.
struct List {
  int plasma = 0;  // 5 or 6, as the script tells from the API it found
  TPoint cursor{};
  std::vector<Window> windows;  // handles given (AssignHandles)
};

// Parses the list script's answer. False, and *why says what was wrong,
// for a text that is not one; a window lacking its id is passed over.
// Pure, so that it is tested without KWin.
bool ParseList(std::string_view json, List& out, std::string* why);

// Handles: an Xwayland window's X window id; for a Wayland window
// kWaylandHandleBit with 30 bits of a hash of its internal id (FNV-1a).
// Two Wayland windows whose hashes meet: the one whose id sorts later
// takes the next free number, so every process that lists the same
// windows gives the same handles. Pure.
inline constexpr WindowHandle kWaylandHandleBit = 0x40000000u;
WindowHandle HandleOfUuid(std::string_view uuid);
void AssignHandles(std::vector<Window>& windows);

// The JavaScript of the scripts: the shared part and one operation each.
// `service` is this process's unique bus name, `token` what the answer
// carries back.
std::string ListScript(const std::string& service, const std::string& token);
// A JSON object of what to change, see KWinScriptText.cpp.
std::string SetScript(const std::string& service, const std::string& token, const std::string& uuid,
                      const std::string& changes);
std::string WatchScript(const std::string& service, const std::string& token);

// A JSON string literal of a text, for the scripts.
std::string JsString(std::string_view text);

// Script plugin names: "quendel-<pid>-<start time>-<n>". The owner of a
// name is the process with that id and start time; a name whose owner is
// gone is stale. Pure but for the look in /proc.
std::string PluginName(std::uint32_t pid, std::uint64_t startTime, std::uint64_t n);
bool ParsePluginName(std::string_view name, std::uint32_t* pid, std::uint64_t* startTime);
// This process's start time (/proc/self/stat), and another's (0: gone).
std::uint64_t ProcessStartTime(std::uint32_t pid);

// A time-out as messages give it: "2 s", "0.5 s".
std::string SecondsText(int ms);

}  // namespace detail

struct KWinWindowManager::Impl final : wm::CachedWindowList {
  explicit Impl(KWinOptions options);
  ~Impl();

  KWinOptions opt;

  // ----------------------------------------------------- KWinScripting.cpp
  dbus::BusPtr bus;
  std::string uniqueName;  // ours, where the scripts answer
  std::string kwinOwner;   // org.kde.KWin's unique name: only it is listened to
  sd_bus_slot* objectSlot = nullptr;
  std::string reason;  // why KWin is unavailable; empty when it is
  bool connected = false;
  int plasma = 0;  // 5 or 6 once the list has told
  std::string scriptDir;  // private to the user: the scripts' files
  bool scriptDirShared = false;  // the user's folder (else one of this process, removed at the end)
  bool interrupted = false;      // the last Process() wait was ended by a signal
  std::uint64_t startTime = 0;
  std::uint64_t nextScript = 0;
  std::uint64_t nextToken = 0;
  std::map<std::string, std::string> answers;  // token -> JSON, as they come
  std::map<std::string, std::string> loaded;   // plugin name -> file, while loaded

  void Connect();
  bool Ok() const { return reason.empty() && bus != nullptr; }
  // Marks KWin unavailable (the first reason stays); returns false.
  bool Fail(std::string why);
  // The same for a call to KWin that failed: "KWin left the session bus"
  // when that is why.
  bool FailCall(std::string why);
  // Loads `text` as a script, runs it and waits for the answer with
  // `token`. With keep, the script stays loaded (its plugin name is stored
  // in *plugin); otherwise it is unloaded once it has answered. False when
  // KWin is unavailable (reason says why).
  bool RunScript(const std::string& text, const std::string& token, std::string* answer, bool keep = false,
                 std::string* plugin = nullptr);
  std::string NewToken();
  // One call to KWin, `append` adding the arguments; returns sd-bus's
  // answer (negative: failed, *why says why). Bounded by answerTimeoutMs
  // unless timeoutUs is given.
  int Call(const char* path, const char* iface, const char* member, sd_bus_message** reply,
           const std::function<int(sd_bus_message*)>& append, std::string* why, std::uint64_t timeoutUs = 0);
  void Unload(const std::string& plugin);
  // Unloads the scripts of this user's processes that are gone (a tool
  // killed mid-watch) and removes their files.
  void ClearStale();
  // Reads and dispatches what has come, waiting at most until the deadline
  // for something to come (or returning at once when `wait` is false).
  // False when the bus broke.
  bool Process(detail::Clock::time_point deadline, bool wait = true);
  static int OnMessage(sd_bus_message* m, void* userdata, sd_bus_error* error);

  // ------------------------------------------------------- KWinWindows.cpp
  detail::List list;
  std::unordered_map<WindowHandle, std::size_t> byHandle;  // index in list.windows
  std::optional<detail::Clock::time_point> listTime;
  bool stale = true;  // a write or an event came since the last list

  // Lists again when the last list is older than the sync interval (or
  // stale); false once KWin is unavailable.
  bool Begin();
  // Lists now.
  bool Refresh();
  const detail::Window* Find(WindowHandle h) const;
  // Windows topmost first.
  std::vector<const detail::Window*> Stacked() const;
  // The list as CachedWindowManager reads it: Begin() for Sync (a walk
  // takes the list as it is when no older than the sync interval, the one
  // Unavailable() took a moment ago, say); Listed by KWin's stacking order.
  bool Sync(bool walk) override;
  std::optional<wm::CachedWindow> Cached(WindowHandle h) const override;
  std::vector<WindowHandle> Listed() const override;
  // Maximize states from KWin's getWindowInfo, for windows whose script
  // could not read them.
  bool ReadMaximized(std::vector<detail::Window>& windows);

  // -------------------------------------------------------- KWinWrites.cpp
  wm::BOOL Show(WindowHandle h, std::int32_t cmd) override;
  wm::BOOL Place(WindowHandle h, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags) override;
  // Runs the set script with these changes on the window; false when the
  // window is gone or KWin unavailable.
  bool Change(const detail::Window& w, const std::string& changes);
  // Lists again until pred holds for the window (or it is gone), at most
  // timeoutMs; true when it holds.
  template <class Pred>
  bool WaitFor(WindowHandle h, int timeoutMs, Pred pred);

  // -------------------------------------------------------- KWinEvents.cpp
  wm::WinEventHooks hooks;  // and the events waiting for PumpEvents
  std::string watchPlugin;  // the loaded watch script's plugin name; empty when none
  sd_bus_slot* ownerSlot = nullptr;  // the match on org.kde.KWin changing hands
  bool StartWatch();
  void StopWatch();
  void OnEvent(std::string_view kind, std::string_view json);
  std::int32_t Pump(std::uint32_t timeoutMs);

  // ------------------------------------------------------- KWinPointer.cpp
  std::map<std::uintptr_t, std::string> frames;  // highlight handle -> window uuid
  std::uintptr_t nextFrame = 1;
  bool Highlight(const std::vector<std::string>& uuids);
  std::uintptr_t ShowFrame(TRect rect);
  void HideFrame(std::uintptr_t frame);
  std::int32_t TrackClick(TPoint* point);
  std::string picked;  // the window KWin's query answered, and where the pointer was
  TPoint pickedAt{};
  // At the point of the last pick, the window KWin named there while it is
  // listed; none elsewhere.
  std::optional<WindowHandle> PickedAt(TPoint p) override;
};

}  // namespace quendel::kwin
