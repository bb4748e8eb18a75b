// The X11 backend of the window-manager interface, over XCB.
//
// How the Windows model maps onto X11 (see the README's platform notes):
// a handle is an X window id; a top-level window is an ICCCM client window
// (the one with WM_STATE, found inside the window manager's frame) or any
// other child of the root; everything below a client window is a child
// window (WS_CHILD). Texts are UTF-8. Commands to managed windows go through
// the window manager (EWMH/ICCCM client messages) and return once the window
// manager has carried them out, or after a time-out.
//
// Every request handles its error reply: a window that vanishes reads 0,
// false or empty and nothing is printed. Without a display every operation
// answers 0 and Unavailable() says why in one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quendel/wm.h"

namespace quendel::x11 {

struct X11Options {
  // The display to open; empty means $DISPLAY.
  std::string display;
  // Serve reads from a cache that X events keep current (see the README).
  // Off: every operation asks the server afresh.
  bool cache = true;
  // With the cache on: a read that follows this many milliseconds without
  // any reply from the server first makes one round trip, so that every
  // event the server sent before is seen.
  int syncIntervalMs = 50;
  // With the cache on: follow the desktop's changes, selecting on every
  // window read the events that keep its record current (a program that
  // lives on: the demo, a watch, a highlight). Off, for a program that reads
  // or changes the desktop once and ends: no event is selected on the
  // windows read, and what was read is kept as it was read, a snapshot of
  // the desktop, until a write, a wait (TrackClick, PumpEvents) or a
  // WinEvent hook drops it. A hook selects its events either way.
  bool followChanges = true;
  // How long a command waits for the window manager to carry it out.
  int stateTimeoutMs = 1000;     // map, iconify, maximize, topmost, hide
  int geometryTimeoutMs = 500;   // move and resize
};

// Counters for tests and benchmarks.
struct X11Stats {
  std::uint64_t roundTrips = 0;   // times the backend waited for the server
  std::uint64_t requests = 0;     // requests with a reply that it sent
  std::uint64_t cacheHits = 0;    // window records answered from the cache
  std::uint64_t gathered = 0;     // batches whose replies the server wrote gathered (X11Fetch.cpp)
};

class X11WindowManager final : public wm::WindowManager {
 public:
  explicit X11WindowManager(X11Options options = {});
  ~X11WindowManager() override;
  X11WindowManager(const X11WindowManager&) = delete;
  X11WindowManager& operator=(const X11WindowManager&) = delete;

  wm::BOOL IsWindow(WindowHandle hwnd) override;
  std::int32_t GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::intptr_t SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  std::int32_t GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetWindowLongA(WindowHandle hwnd, std::int32_t index) override;
  std::uint32_t GetClassLongA(WindowHandle hwnd, std::int32_t index) override;
  wm::BOOL IsZoomed(WindowHandle hwnd) override;
  wm::BOOL IsIconic(WindowHandle hwnd) override;
  wm::BOOL ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) override;
  wm::BOOL IsWindowVisible(WindowHandle hwnd) override;
  wm::BOOL IsWindowEnabled(WindowHandle hwnd) override;
  wm::BOOL EnableWindow(WindowHandle hwnd, wm::BOOL enable) override;
  wm::BOOL SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                        std::int32_t y, std::int32_t cx, std::int32_t cy,
                        std::uint32_t flags) override;
  std::uint32_t GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) override;
  wm::BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) override;
  WindowHandle WindowFromPoint(TPoint point) override;
  wm::BOOL GetFrameExtents(WindowHandle hwnd, TFrameExtents* frame, TFrameExtents* shadow) override;  // X11FrameExtents.cpp
  std::int32_t TrackClick(TPoint* point) override;
  std::uintptr_t ShowFrame(TRect screenRect, std::int32_t thickness) override;
  void HideFrame(std::uintptr_t frame) override;
  WindowHandle GetParent(WindowHandle hwnd) override;
  std::uint32_t GetMenu(WindowHandle hwnd) override;
  wm::BOOL GetWindowRect(WindowHandle hwnd, TRect* rect) override;
  std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                               std::uint32_t points) override;
  wm::BOOL EnumWindows(wm::WNDENUMPROC proc, std::intptr_t lParam) override;
  wm::BOOL EnumChildWindows(WindowHandle parent, wm::WNDENUMPROC proc,
                            std::intptr_t lParam) override;
  std::uint32_t CharUpperBuffA(char* buffer, std::uint32_t length) override;
  wm::BOOL MessageBeep(std::uint32_t type) override;
  std::string Unavailable() override;
  wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                    wm::WINEVENTPROC proc, std::intptr_t context) override;
  wm::BOOL UnhookWinEvent(wm::HWINEVENTHOOK hook) override;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;

  // Not user32 operations.
  WindowHandle RootWindow() const;       // 0 without a display
  void DropCache();                      // forget every cached answer
  X11Stats Stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The X11 window manager on the display named by the options ($DISPLAY by
// default). Never fails: without a display it answers like a
// NullWindowManager and Unavailable() gives the reason.
std::unique_ptr<X11WindowManager> CreateX11WindowManager(X11Options options = {});

}  // namespace quendel::x11
