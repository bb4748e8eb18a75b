// The Wayland backend of the window-manager interface, for compositors
// that offer the wlroots foreign-toplevel list (sway, labwc, river, wayfire
// and other wlroots compositors).
//
// How the Windows model maps onto Wayland (see docs/wayland.md): a handle
// is a 32-bit number this connection gives each toplevel the compositor
// announces, never reused while the connection lasts; the class name is the
// toplevel's app id, the text its title; minimized and maximized come from
// the toplevel's states, the owner (GetParent) from its parent toplevel.
// There are no child windows. Texts are UTF-8.
//
// Where sway's IPC socket is reachable ($SWAYSOCK), rectangles and process
// ids come from sway's tree, and a floating window can be moved and sized
// through it. Everything a Wayland client may not do to another client's
// window (retitle it, make it topmost, disable it, hide it; move it without
// the IPC) is refused: the write changes nothing and answers failure.
//
// No operation throws or prints. Without a compositor every operation
// answers 0 and Unavailable() says why in one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quendel/CompositorWindowManager.h"

namespace quendel::wayland {

struct WaylandOptions {
  // The compositor's socket; empty means $WAYLAND_DISPLAY (or "wayland-0").
  std::string display;
  // sway's IPC socket for rectangles, process ids and placement; empty
  // means $SWAYSOCK. Off: no IPC even when one is reachable.
  std::string swaySocket;
  bool useSwayIpc = true;
  // A read that follows this many milliseconds after the last exchange with
  // the compositor first makes a round trip, so that reads lag it by no
  // more than that.
  int syncIntervalMs = 50;
  // How long a command waits for the compositor to carry it out.
  int stateTimeoutMs = 1000;     // minimize, maximize, restore
  int geometryTimeoutMs = 1500;  // move and resize (each of at most three rounds)
  // How long the compositor, and sway's IPC, may take to answer one
  // exchange (a round trip; a request and its whole reply). One that
  // does not answer in time makes the manager unavailable, saying so.
  int answerTimeoutMs = 2000;
};

class WaylandWindowManager final : public wm::CompositorWindowManager {
 public:
  explicit WaylandWindowManager(WaylandOptions options = {});
  ~WaylandWindowManager() override;
  WaylandWindowManager(const WaylandWindowManager&) = delete;
  WaylandWindowManager& operator=(const WaylandWindowManager&) = delete;

  wm::BOOL IsWindow(WindowHandle hwnd) override;
  std::int32_t GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetWindowLongA(WindowHandle hwnd, std::int32_t index) override;
  wm::BOOL IsZoomed(WindowHandle hwnd) override;
  wm::BOOL IsIconic(WindowHandle hwnd) override;
  wm::BOOL ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) override;
  wm::BOOL IsWindowVisible(WindowHandle hwnd) override;
  wm::BOOL SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                        std::int32_t y, std::int32_t cx, std::int32_t cy,
                        std::uint32_t flags) override;
  std::uint32_t GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) override;
  wm::BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) override;
  WindowHandle GetParent(WindowHandle hwnd) override;
  wm::BOOL GetWindowRect(WindowHandle hwnd, TRect* rect) override;
  std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                               std::uint32_t points) override;
  wm::BOOL EnumWindows(wm::WNDENUMPROC proc, std::intptr_t lParam) override;
  std::string Unavailable() override;
  wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                    wm::WINEVENTPROC proc, std::intptr_t context) override;
  wm::BOOL UnhookWinEvent(wm::HWINEVENTHOOK hook) override;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;
  // On the compositor's overlay layer where it offers wlroots' layer shell
  // (sway does); 0 elsewhere, and for a rectangle off the focused output.
  std::uintptr_t ShowFrame(TRect screenRect, std::int32_t thickness) override;
  void HideFrame(std::uintptr_t frame) override;

  // Not user32 operations.
  // The version of the toplevel protocol bound (0 without a compositor).
  std::uint32_t ProtocolVersion() const;
  // Whether sway's IPC answered, so that rectangles and placement work.
  bool HasSwayIpc() const;
  // Whether a compositor answered on the socket at all (one that offers
  // no window list too): false when none was there, it did not answer in
  // time, or it broke the protocol.
  bool CompositorAnswered() const;
  // Whether the compositor's registry offers the wlroots toplevel list
  // (zwlr_foreign_toplevel_manager_v1): then it is a wlroots compositor,
  // neither KWin nor GNOME Shell, which offer none.
  bool OffersWlrootsList() const;

  // The backend's state; defined in its sources only (the protocol's
  // listeners are plain functions that reach it).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The Wayland window manager on the compositor the options name. Never
// fails: without a compositor, or with one that offers no toplevel list,
// it answers like a NullWindowManager and Unavailable() gives the reason.
std::unique_ptr<WaylandWindowManager> CreateWaylandWindowManager(WaylandOptions options = {});

}  // namespace quendel::wayland
