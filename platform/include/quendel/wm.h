// The window-manager interface that the Quendel component talks to.
//
// The operations carry the names, arguments and constants of the Win32 user32
// calls they stand for, reduced to fixed-width 32-bit types so that every
// backend (the simulated desktop, X11, user32) answers the same questions.
// One process-wide window manager is current at a time; programs use the
// native one, tests install another with ScopedWindowManager.
//
// Include this header before <windows.h>: the constants below share their
// names with the macros that <windows.h> defines.
#pragma once

#include <cstdint>
#include <string>

namespace quendel {

// An opaque 32-bit value naming one window; 0 names no window and, as a
// parent, the desktop.
using WindowHandle = std::uint32_t;

// Four signed 32-bit edges; width is Right - Left, height Bottom - Top.
struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// How far something reaches beyond (or inside) each side of a rectangle, in
// pixels.
struct TFrameExtents {
  std::int32_t Left = 0;
  std::int32_t Right = 0;
  std::int32_t Top = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TFrameExtents&, const TFrameExtents&) = default;
};

namespace wm {

using BOOL = std::int32_t;
// Callback of EnumWindows / EnumChildWindows: return non-zero to go on.
using WNDENUMPROC = BOOL (*)(WindowHandle hwnd, std::intptr_t lParam);

// Window style bits.
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000u;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008u;

inline constexpr std::uint32_t WM_SETTEXT = 0x000C;

inline constexpr std::int32_t GWL_WNDPROC = -4;
inline constexpr std::int32_t GWL_HINSTANCE = -6;
inline constexpr std::int32_t GWL_ID = -12;
inline constexpr std::int32_t GWL_STYLE = -16;
inline constexpr std::int32_t GWL_EXSTYLE = -20;

inline constexpr std::int32_t GCL_HBRBACKGROUND = -10;
inline constexpr std::int32_t GCL_HCURSOR = -12;
inline constexpr std::int32_t GCL_HICON = -14;
inline constexpr std::int32_t GCL_WNDPROC = -24;
inline constexpr std::int32_t GCL_STYLE = -26;
inline constexpr std::int32_t GCL_HICONSM = -34;

inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::int32_t SW_SHOWMINNOACTIVE = 7;
inline constexpr std::int32_t SW_SHOWNA = 8;
inline constexpr std::int32_t SW_RESTORE = 9;

inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;

// The special insert-after values of SetWindowPos, as 32-bit handles.
inline constexpr WindowHandle HWND_TOPMOST = static_cast<WindowHandle>(-1);
inline constexpr WindowHandle HWND_NOTOPMOST = static_cast<WindowHandle>(-2);

// The default beep of MessageBeep.
inline constexpr std::uint32_t MB_OK = 0;

// The code page number that stands for UTF-8.
inline constexpr std::uint32_t CP_UTF8 = 65001;

// WinEvents: what SetWinEventHook reports, with user32's values. Each
// event names the window it is about; the backends report only windows
// (idObject OBJID_WINDOW, idChild CHILDID_SELF), user32 also other objects.
inline constexpr std::uint32_t EVENT_MIN = 0x00000001u;
inline constexpr std::uint32_t EVENT_MAX = 0x7FFFFFFFu;
inline constexpr std::uint32_t EVENT_SYSTEM_MINIMIZESTART = 0x0016u;
inline constexpr std::uint32_t EVENT_SYSTEM_MINIMIZEEND = 0x0017u;
inline constexpr std::uint32_t EVENT_OBJECT_CREATE = 0x8000u;
inline constexpr std::uint32_t EVENT_OBJECT_DESTROY = 0x8001u;
inline constexpr std::uint32_t EVENT_OBJECT_SHOW = 0x8002u;
inline constexpr std::uint32_t EVENT_OBJECT_HIDE = 0x8003u;
inline constexpr std::uint32_t EVENT_OBJECT_STATECHANGE = 0x800Au;
inline constexpr std::uint32_t EVENT_OBJECT_LOCATIONCHANGE = 0x800Bu;
inline constexpr std::uint32_t EVENT_OBJECT_NAMECHANGE = 0x800Cu;
inline constexpr std::int32_t OBJID_WINDOW = 0;
inline constexpr std::int32_t CHILDID_SELF = 0;
// The only way hooks are set here: the events come to the thread that set
// the hook, while it waits in PumpEvents.
inline constexpr std::uint32_t WINEVENT_OUTOFCONTEXT = 0x0000u;

// A WinEvent hook's handle; 0 names none.
using HWINEVENTHOOK = std::uint32_t;
// Callback of SetWinEventHook: user32's WINEVENTPROC (hook, event, window,
// object, child, thread, time in milliseconds) and the context given when
// the hook was set.
using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, std::uint32_t event, WindowHandle hwnd,
                              std::int32_t idObject, std::int32_t idChild,
                              std::uint32_t idEventThread, std::uint32_t dwmsEventTime,
                              std::intptr_t context);

// A window manager. Every operation must tolerate a handle that names no
// window (or no longer does): it answers 0 / false / nothing and changes
// nothing. No operation throws.
class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual BOOL IsWindow(WindowHandle hwnd) = 0;
  // Copies at most maxCount - 1 characters and a terminating NUL; returns
  // the number of characters copied.
  virtual std::int32_t GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) = 0;
  // Only WM_SETTEXT is used: lParam is a pointer to a NUL-terminated text or 0.
  virtual std::intptr_t SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                     std::intptr_t lParam) = 0;
  virtual std::int32_t GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) = 0;
  virtual std::int32_t GetWindowLongA(WindowHandle hwnd, std::int32_t index) = 0;
  virtual std::uint32_t GetClassLongA(WindowHandle hwnd, std::int32_t index) = 0;
  virtual BOOL IsZoomed(WindowHandle hwnd) = 0;
  virtual BOOL IsIconic(WindowHandle hwnd) = 0;
  virtual BOOL ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) = 0;
  virtual BOOL IsWindowVisible(WindowHandle hwnd) = 0;
  virtual BOOL IsWindowEnabled(WindowHandle hwnd) = 0;
  virtual BOOL EnableWindow(WindowHandle hwnd, BOOL enable) = 0;
  virtual BOOL SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                            std::int32_t y, std::int32_t cx, std::int32_t cy,
                            std::uint32_t flags) = 0;
  // Stores the creating process's id through processId (when not null);
  // returns the creating thread's id.
  virtual std::uint32_t GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) = 0;
  virtual WindowHandle GetParent(WindowHandle hwnd) = 0;
  virtual std::uint32_t GetMenu(WindowHandle hwnd) = 0;
  virtual BOOL GetWindowRect(WindowHandle hwnd, TRect* rect) = 0;
  // Converts `points` corner points of *rect (1: Left/Top only, 2: both)
  // from the client coordinates of `from` to those of `to`; 0 is the screen.
  virtual std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                       std::uint32_t points) = 0;
  // Calls proc once per top-level window, topmost first.
  virtual BOOL EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) = 0;
  // Calls proc once per descendant of parent, at any depth, depth first.
  virtual BOOL EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) = 0;
  // Upper-cases the first `length` bytes of buffer in place by the rules of
  // the manager's text encoding; returns the number of bytes processed.
  virtual std::uint32_t CharUpperBuffA(char* buffer, std::uint32_t length) = 0;
  virtual BOOL MessageBeep(std::uint32_t type) = 0;
  // kernel32's QueryFullProcessImageNameA, given a process id instead of a
  // process handle: stores the full path of the program that the process
  // runs, in the manager's text encoding and ended by a NUL, into buffer
  // (*size bytes with the NUL at most) and sets *size to its length.
  // Returns 0, and stores nothing, when the process is gone, the system
  // will not say (another user's process) or buffer is too small.
  virtual BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer,
                                          std::uint32_t* size);
  // The deepest shown window at a point of the screen: the top-level
  // window there, topmost first, then down its children to the innermost
  // one that holds the point. A hidden window is passed over, and so is a
  // disabled child (its parent answers). 0 where no window is.
  virtual WindowHandle WindowFromPoint(TPoint point);
  // What lies around and inside a top-level window's rectangle
  // (GetWindowRect): *frame the window manager's decoration drawn around
  // it (X11: _NET_FRAME_EXTENTS), *shadow the margin a client-side
  // decoration leaves inside it, shadows and resize borders (X11:
  // _GTK_FRAME_EXTENTS); a side the window does not say is 0. Returns 0
  // when this manager cannot tell (the default: unknown), or the window is
  // gone.
  virtual BOOL GetFrameExtents(WindowHandle hwnd, TFrameExtents* frame, TFrameExtents* shadow);

  // Not user32 operations: what picking and highlighting a window need.
  // TrackClick waits until the user clicks somewhere on the screen, showing
  // a cross as the pointer meanwhile, and stores the screen point of a
  // left click; Escape or a right click cancel. Returns 1 for a click, 0
  // when cancelled, -1 when this manager cannot watch the pointer (another
  // program holds it, no screen), -2 when it cannot watch the keyboard
  // (another program holds it, so Escape could not cancel; nothing is
  // picked). The defaults answer -1 and 0.
  virtual std::int32_t TrackClick(TPoint* point);
  // Shows a frame `thickness` wide just inside the screen rectangle given,
  // above every window, never taking the focus or the input; returns a
  // handle for HideFrame, or 0 when it cannot be shown.
  virtual std::uintptr_t ShowFrame(TRect screenRect, std::int32_t thickness);
  virtual void HideFrame(std::uintptr_t frame);

  // The text model. Every 8-bit text this manager hands out or takes (window
  // texts, class names, CharUpperBuffA) is encoded in the code page GetACP
  // names: CP_UTF8 for UTF-8 (the default), or a Windows code page such as
  // 1252. quendel/WindowText.h converts through these; nothing else should.
  virtual std::uint32_t GetACP() { return CP_UTF8; }
  // kernel32's conversions without flags, for the code page GetACP names.
  // MultiByteToWideChar converts `length` bytes of `text` to UTF-16; with
  // wideCount 0 it returns the number of UTF-16 units needed, otherwise it
  // stores them into `wide` and returns their number (0 when wideCount is
  // too small). WideCharToMultiByte is the reverse; a character the code
  // page lacks becomes '?'. The defaults convert UTF-8 exactly and, for any
  // other code page, ASCII only (other bytes become U+FFFD).
  virtual std::int32_t MultiByteToWideChar(std::uint32_t codePage, const char* text,
                                           std::int32_t length, char16_t* wide,
                                           std::int32_t wideCount);
  virtual std::int32_t WideCharToMultiByte(std::uint32_t codePage, const char16_t* wide,
                                           std::int32_t length, char* text, std::int32_t count);

  // Not a user32 operation: empty when this manager can reach its desktop,
  // otherwise one line that says why not (no display, for instance).
  virtual std::string Unavailable() { return {}; }

  // WinEvents. SetWinEventHook asks for the events from eventMin to
  // eventMax (WINEVENT_OUTOFCONTEXT) and returns the hook, or 0 when this
  // manager reports none; the events reach proc only inside PumpEvents, on
  // the thread that calls it. UnhookWinEvent ends a hook.
  // The defaults report no events.
  virtual HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                        WINEVENTPROC proc, std::intptr_t context);
  virtual BOOL UnhookWinEvent(HWINEVENTHOOK hook);
  // Not a user32 operation (user32's way is MsgWaitForMultipleObjects and a
  // message loop): waits at most timeoutMs for events, then delivers every
  // event that has come to the hooks, in the order they happened, and
  // returns how many it delivered. Returns early when a signal interrupts
  // the wait. The default waits timeoutMs and delivers nothing.
  virtual std::int32_t PumpEvents(std::uint32_t timeoutMs);
};

// A manager without any window: every query answers 0 / false / empty,
// every command does nothing. Upper-cases ASCII letters only.
class NullWindowManager : public WindowManager {
 public:
  explicit NullWindowManager(std::string reason = {}) : reason_(std::move(reason)) {}
  BOOL IsWindow(WindowHandle) override { return 0; }
  std::int32_t GetWindowTextA(WindowHandle, char* buffer, std::int32_t maxCount) override;
  std::intptr_t SendMessageA(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override {
    return 0;
  }
  std::int32_t GetClassNameA(WindowHandle, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetWindowLongA(WindowHandle, std::int32_t) override { return 0; }
  std::uint32_t GetClassLongA(WindowHandle, std::int32_t) override { return 0; }
  BOOL IsZoomed(WindowHandle) override { return 0; }
  BOOL IsIconic(WindowHandle) override { return 0; }
  BOOL ShowWindow(WindowHandle, std::int32_t) override { return 0; }
  BOOL IsWindowVisible(WindowHandle) override { return 0; }
  BOOL IsWindowEnabled(WindowHandle) override { return 0; }
  BOOL EnableWindow(WindowHandle, BOOL) override { return 0; }
  BOOL SetWindowPos(WindowHandle, WindowHandle, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, std::uint32_t) override {
    return 0;
  }
  std::uint32_t GetWindowThreadProcessId(WindowHandle, std::uint32_t* processId) override;
  WindowHandle GetParent(WindowHandle) override { return 0; }
  std::uint32_t GetMenu(WindowHandle) override { return 0; }
  BOOL GetWindowRect(WindowHandle, TRect* rect) override;
  std::int32_t MapWindowPoints(WindowHandle, WindowHandle, TRect*, std::uint32_t) override;
  BOOL EnumWindows(WNDENUMPROC, std::intptr_t) override { return 1; }
  BOOL EnumChildWindows(WindowHandle, WNDENUMPROC, std::intptr_t) override { return 1; }
  std::uint32_t CharUpperBuffA(char* buffer, std::uint32_t length) override;
  BOOL MessageBeep(std::uint32_t) override { return 1; }
  std::string Unavailable() override { return reason_; }

 private:
  std::string reason_;
};

// The current window manager of the process. Until one is installed this is
// the native manager of the build (X11, user32, or a NullWindowManager where
// neither was built), created on first use.
WindowManager& CurrentWindowManager();

// Installs `manager` as the current window manager for the lifetime of this
// object and restores the previous one afterwards. Not thread-safe: install
// and remove managers on the thread that uses the component.
class ScopedWindowManager {
 public:
  explicit ScopedWindowManager(WindowManager& manager);
  ~ScopedWindowManager();
  ScopedWindowManager(const ScopedWindowManager&) = delete;
  ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;

 private:
  WindowManager* previous_;
};

// The operations, forwarded to the current window manager.
inline BOOL IsWindow(WindowHandle h) { return CurrentWindowManager().IsWindow(h); }
inline std::int32_t GetWindowTextA(WindowHandle h, char* b, std::int32_t n) {
  return CurrentWindowManager().GetWindowTextA(h, b, n);
}
inline std::intptr_t SendMessageA(WindowHandle h, std::uint32_t m, std::uintptr_t w,
                                  std::intptr_t l) {
  return CurrentWindowManager().SendMessageA(h, m, w, l);
}
inline std::int32_t GetClassNameA(WindowHandle h, char* b, std::int32_t n) {
  return CurrentWindowManager().GetClassNameA(h, b, n);
}
inline std::int32_t GetWindowLongA(WindowHandle h, std::int32_t i) {
  return CurrentWindowManager().GetWindowLongA(h, i);
}
inline std::uint32_t GetClassLongA(WindowHandle h, std::int32_t i) {
  return CurrentWindowManager().GetClassLongA(h, i);
}
inline BOOL IsZoomed(WindowHandle h) { return CurrentWindowManager().IsZoomed(h); }
inline BOOL IsIconic(WindowHandle h) { return CurrentWindowManager().IsIconic(h); }
inline BOOL ShowWindow(WindowHandle h, std::int32_t c) { return CurrentWindowManager().ShowWindow(h, c); }
inline BOOL IsWindowVisible(WindowHandle h) { return CurrentWindowManager().IsWindowVisible(h); }
inline BOOL IsWindowEnabled(WindowHandle h) { return CurrentWindowManager().IsWindowEnabled(h); }
inline BOOL EnableWindow(WindowHandle h, BOOL e) { return CurrentWindowManager().EnableWindow(h, e); }
inline BOOL SetWindowPos(WindowHandle h, WindowHandle after, std::int32_t x, std::int32_t y,
                         std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  return CurrentWindowManager().SetWindowPos(h, after, x, y, cx, cy, flags);
}
inline std::uint32_t GetWindowThreadProcessId(WindowHandle h, std::uint32_t* pid) {
  return CurrentWindowManager().GetWindowThreadProcessId(h, pid);
}
inline WindowHandle GetParent(WindowHandle h) { return CurrentWindowManager().GetParent(h); }
inline std::uint32_t GetMenu(WindowHandle h) { return CurrentWindowManager().GetMenu(h); }
inline BOOL GetWindowRect(WindowHandle h, TRect* r) { return CurrentWindowManager().GetWindowRect(h, r); }
inline std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* r, std::uint32_t n) {
  return CurrentWindowManager().MapWindowPoints(from, to, r, n);
}
inline BOOL EnumWindows(WNDENUMPROC p, std::intptr_t l) { return CurrentWindowManager().EnumWindows(p, l); }
inline BOOL EnumChildWindows(WindowHandle h, WNDENUMPROC p, std::intptr_t l) {
  return CurrentWindowManager().EnumChildWindows(h, p, l);
}
inline std::uint32_t CharUpperBuffA(char* b, std::uint32_t n) {
  return CurrentWindowManager().CharUpperBuffA(b, n);
}
inline BOOL MessageBeep(std::uint32_t type) { return CurrentWindowManager().MessageBeep(type); }
inline BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) {
  return CurrentWindowManager().QueryFullProcessImageNameA(processId, buffer, size);
}
inline WindowHandle WindowFromPoint(TPoint point) { return CurrentWindowManager().WindowFromPoint(point); }
inline BOOL GetFrameExtents(WindowHandle h, TFrameExtents* frame, TFrameExtents* shadow) {
  return CurrentWindowManager().GetFrameExtents(h, frame, shadow);
}
inline std::uint32_t GetACP() { return CurrentWindowManager().GetACP(); }
inline HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, WINEVENTPROC proc,
                                     std::intptr_t context) {
  return CurrentWindowManager().SetWinEventHook(eventMin, eventMax, proc, context);
}
inline BOOL UnhookWinEvent(HWINEVENTHOOK hook) { return CurrentWindowManager().UnhookWinEvent(hook); }
inline std::int32_t PumpEvents(std::uint32_t timeoutMs) { return CurrentWindowManager().PumpEvents(timeoutMs); }

// 32-bit two's-complement addition, as the window manager's own arithmetic
// wraps; plain `+` on int32_t would be undefined on overflow.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// What MapWindowPoints does once the offset from one window's client area
// to the other's is known: moves the first `points` corners of *rect (at
// most two; none without a rect) by (dx, dy), and returns user32's answer,
// dx in the low word and dy in the high word.
inline std::int32_t MapPointsBy(TRect* rect, std::uint32_t points, std::int32_t dx, std::int32_t dy) {
  if (rect != nullptr && points >= 1) {
    rect->Left = WrapAdd(rect->Left, dx);
    rect->Top = WrapAdd(rect->Top, dy);
    if (points >= 2) {
      rect->Right = WrapAdd(rect->Right, dx);
      rect->Bottom = WrapAdd(rect->Bottom, dy);
    }
  }
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(dx) & 0xFFFFu) | (static_cast<std::uint32_t>(dy) << 16));
}

// Plain rectangle arithmetic; involves no window.
inline BOOL OffsetRect(TRect* r, std::int32_t dx, std::int32_t dy) {
  if (r == nullptr) return 0;
  r->Left = WrapAdd(r->Left, dx);
  r->Right = WrapAdd(r->Right, dx);
  r->Top = WrapAdd(r->Top, dy);
  r->Bottom = WrapAdd(r->Bottom, dy);
  return 1;
}

}  // namespace wm
}  // namespace quendel
