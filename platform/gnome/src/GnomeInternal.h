// Private to the GNOME Shell backend: the state its source files share, and
// which of them defines what. Not installed.
//
// How an operation runs. Every public operation starts with Begin(): the
// first one connects to the session bus and asks the extension who it is
// (About); later ones take in what the shell has sent (its Changed signals)
// and ask for the list again when a change came or the list is older than
// syncIntervalMs. Reads answer from that list. Writes call the bridge, then
// wait (a bounded time) until the list shows what was asked, or stays put.
//
// Errors: a window the shell no longer lists names no window. A shell that
// leaves the bus, an extension that stops answering, or a call that takes
// longer than answerTimeoutMs makes the manager unavailable for good:
// Unavailable() says why and every operation answers as for a destroyed
// window. Nothing is printed and nothing aborts.
//
// Where things are (all in platform/gnome/src/):
//   GnomeWindowManager.cpp  the public class: the reads are those of
//                           quendel/CachedWindowManager.h over the Impl
//   GnomeBridge.cpp         the session bus: connecting, the calls to the
//                           extension, reading its list (and how the reads
//                           see it), why it is not there
//   GnomeWrites.cpp         minimize, maximize, restore, topmost, move and
//                           size, and the waits until the shell has done them
//   GnomeEvents.cpp         the Changed signal as user32 events, PumpEvents
//   GnomePointer.cpp        highlight frames and picking, drawn and done by
//                           the extension
//   GnomeExtension.cpp      the extension's files: where, which, install
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quendel/CachedWindowManager.h"
#include "quendel/WinEventHooks.h"
#include "quendel/dbus/Bus.h"
#include "quendel/gnome/GnomeWindowManager.h"

namespace quendel::gnome {

namespace detail {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kShellName = "org.gnome.Shell";
inline constexpr const char* kBridgePath = "/org/halvory/Quendel";
inline constexpr const char* kBridgeInterface = "org.halvory.Quendel1";

// One window as the extension lists it.
struct Window {
  WindowHandle id = 0;  // mutter's stable sequence number
  std::string title;
  std::string wmClass;
  std::uint32_t pid = 0;
  TRect rect;  // the frame, screen coordinates
  bool minimized = false;
  bool maximized = false;
  bool above = false;
  bool fullscreen = false;
  bool x11 = false;          // an Xwayland client
  std::uint32_t xid = 0;     // its X window id
  WindowHandle parent = 0;   // transient for
  friend bool operator==(const Window&, const Window&) = default;
};

}  // namespace detail

struct GnomeWindowManager::Impl final : wm::CachedWindowList {
  explicit Impl(GnomeOptions options) : opt(options) {}

  GnomeOptions opt;
  dbus::BusPtr bus;
  dbus::SlotPtr changedMatch;  // the bridge's Changed signal
  dbus::SlotPtr ownerMatch;    // org.gnome.Shell leaving the bus
  bool connected = false;      // Connect() ran
  std::string reason;          // why the bridge cannot be used; empty: it can
  std::string shellVersion, variant;

  std::vector<detail::Window> windows;  // topmost first
  detail::Clock::time_point listedAt{};
  bool stale = true;  // a change came since the list was read

  // The last click TrackClick reported, with the window the shell had
  // under it then; WindowFromPoint answers that window for that point once.
  struct Picked {
    TPoint point;
    WindowHandle window = 0;
  };
  std::optional<Picked> picked;

  wm::WinEventHooks hooks;
  std::unordered_set<std::uint64_t> waiting;  // the events queued in `hooks` but retitles, (event << 32) | id

  bool Ok() const { return connected && reason.empty(); }

  // GnomeBridge.cpp
  bool Begin();           // connects once, takes in signals, lists when due
  void Connect();
  bool Refresh();         // asks for the list now
  void TakeIn();          // handles what has arrived on the bus, without waiting
  void Lose(std::string why);
  // Calls a method of the bridge; false (and the manager unavailable) when
  // the call fails. `reply` may be null.
  bool Call(const char* method, dbus::MessagePtr* reply, const char* types, ...);
  const detail::Window* Find(WindowHandle id) const;
  // The list as CachedWindowManager reads it (a walk lists anew, so that a
  // search sees the desktop as it is now); Listed as the bridge gives it,
  // topmost first.
  bool Sync(bool walk) override;
  std::optional<wm::CachedWindow> Cached(WindowHandle id) const override;
  std::vector<WindowHandle> Listed() const override;

  // GnomeWrites.cpp
  wm::BOOL Show(WindowHandle id, std::int32_t cmd) override;
  wm::BOOL Place(WindowHandle id, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags) override;
  bool SetState(WindowHandle id, const char* state, bool on);
  // Lists again until `done` holds for the window (or it is gone), at most
  // timeoutMs; true when it held.
  template <typename Done>
  bool WaitFor(WindowHandle id, int timeoutMs, Done done);

  // GnomeEvents.cpp
  void Note(std::uint32_t event, WindowHandle id);
  std::int32_t Pump(std::uint32_t timeoutMs);

  // GnomePointer.cpp
  std::uintptr_t ShowFrame(TRect rect, std::int32_t thickness);
  void HideFrame(std::uintptr_t frame);
  std::int32_t TrackClick(TPoint* point);
  // The window the shell had under the click TrackClick just reported (the
  // end of a pick may raise another), once, while it is listed.
  std::optional<WindowHandle> PickedAt(TPoint point) override;
};

template <typename Done>
bool GnomeWindowManager::Impl::WaitFor(WindowHandle id, int timeoutMs, Done done) {
  const auto end = detail::Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!Refresh()) return false;
    const detail::Window* w = Find(id);
    if (w == nullptr) return false;
    if (done(*w)) return true;
    if (detail::Clock::now() >= end) return false;
    sd_bus_wait(bus.get(), 10000);  // a change signal, or 10 ms
    TakeIn();
  }
}

}  // namespace quendel::gnome
