// A simulated desktop: a window manager with real state, for tests and
// benchmarks. It keeps a tree of windows (top-level windows in Z order,
// children in creation order), carries out the commands the way user32
// does, and keeps a journal of every call it receives.
//
// The WindowManager side is what the component sees. Everything else here
// (creating, destroying and re-parenting windows, reading the journal,
// hooking calls) is the control API for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quendel/WinEventHooks.h"
#include "quendel/wm.h"

namespace quendel::sim {

// Everything a simulated window is made of. Style bits WS_CHILD, WS_POPUP
// and the class/window attributes are taken as given; the state bits
// (WS_VISIBLE, WS_DISABLED, WS_MINIMIZE, WS_MAXIMIZE, WS_EX_TOPMOST) are
// computed from the fields below when read.
struct WindowSetup {
  // For a child window (style with WS_CHILD): its parent, required.
  // For a top-level window: its owner, or 0.
  WindowHandle parent = 0;
  std::string className = "SimWindow";
  std::string text;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  // The outer rectangle: screen coordinates for a top-level window, the
  // parent's client coordinates for a child window.
  TRect rect{0, 0, 100, 100};
  // Distance of the client area from each outer edge (frame and title bar).
  TRect clientInsets{0, 0, 0, 0};
  bool visible = true;
  bool enabled = true;
  bool topmost = false;
  bool minimized = false;
  bool maximized = false;
  std::int32_t instance = 0x00400000;
  std::int32_t controlId = 0;
  std::int32_t windowProc = 0;
  std::uint32_t menu = 0;
  std::uint32_t processId = 1000;
  std::uint32_t threadId = 2000;
  // Class attributes.
  std::uint32_t classProc = 0;
  std::uint32_t icon = 0;
  std::uint32_t smallIcon = 0;
  std::uint32_t cursor = 0;
  std::uint32_t brush = 0;
  std::uint32_t classStyle = 0;
};

// The default frame of a top-level window: 4-pixel border, 23-pixel title.
inline constexpr TRect FrameInsets{4, 23, 4, 4};

// One call received through the WindowManager interface.
struct Call {
  Call() = default;
  Call(std::string op_, WindowHandle hwnd_, std::vector<std::int64_t> args_)
      : op(std::move(op_)), hwnd(hwnd_), args(std::move(args_)) {}

  std::string op;                   // the operation's name, e.g. "ShowWindow"
  WindowHandle hwnd = 0;            // the first handle argument (0 if none)
  std::vector<std::int64_t> args;   // the other integer arguments, in order
  std::string text;                 // WM_SETTEXT: the text sent
  bool nullText = false;            // WM_SETTEXT: the text pointer was null

  // "ShowWindow(0x00000101, 8)": the operation with its handle and arguments.
  std::string ToString() const;
};

class SimDesktop : public wm::WindowManager {
 public:
  struct Window;

  explicit SimDesktop(std::int32_t screenWidth = 1920, std::int32_t screenHeight = 1080);
  ~SimDesktop() override;

  // ---- control API ----
  // Creates a window and returns its handle. Handles are never reused.
  // Top-level windows go to the bottom of their Z-order group (topmost or
  // not), so that creation order is enumeration order.
  WindowHandle Create(const WindowSetup& setup);
  // Shorthands: a framed top-level window, and a child control.
  WindowHandle CreateTopLevel(const std::string& className, const std::string& text, TRect rect,
                              WindowHandle owner = 0);
  WindowHandle CreateChild(WindowHandle parent, const std::string& className,
                           const std::string& text, TRect rect);
  // Destroys a window and all its descendants.
  void Destroy(WindowHandle hwnd);
  // Makes hwnd a child of newParent (0: a top-level window), keeping its
  // rectangle relative to the new parent's client area.
  void Reparent(WindowHandle hwnd, WindowHandle newParent);
  // Moves a top-level window to the top of its Z-order group.
  void BringToTop(WindowHandle hwnd);
  // Direct access to a live window's state, or nullptr.
  Window* Find(WindowHandle hwnd);
  std::size_t WindowCount() const { return windows_.size(); }
  std::int32_t ScreenWidth() const { return screenWidth_; }
  std::int32_t ScreenHeight() const { return screenHeight_; }

  const std::vector<Call>& Journal() const { return journal_; }
  void ClearJournal() { journal_.clear(); }
  // The journal's calls of one operation.
  std::vector<Call> Calls(const std::string& op) const;
  // The journal as ToString() lines, leaving out the read-only queries
  // when commandsOnly is set.
  std::vector<std::string> JournalLines(bool commandsOnly = false) const;
  // The code page of the desktop's texts: 1252 (Western, the default),
  // 1251 (Cyrillic) or CP_UTF8. Anything else is taken as 1252.
  void SetCodePage(std::uint32_t codePage);
  std::uint32_t CodePage() const { return codePage_; }
  // The full path of the program a process runs, in the desktop's code
  // page, as QueryFullProcessImageNameA answers it; an empty path removes
  // it (the process is gone, or the system would not say).
  void SetProcessImagePath(std::uint32_t processId, const std::string& path);
  // What the next TrackClick calls answer, in turn: a left click at a
  // screen point, or nothing for a cancel (Escape or a right click). With
  // none queued, TrackClick answers that the pointer cannot be watched.
  void QueueClick(std::optional<TPoint> click) { clicks_.push_back(click); }
  // The frames ShowFrame put up and HideFrame has not taken down, by handle.
  struct Frame {
    TRect rect;
    std::int32_t thickness = 0;
  };
  const std::map<std::uintptr_t, Frame>& Frames() const { return frames_; }

  // WinEvents. Every change the control API or a write makes to a window
  // queues the events user32 would send (create, destroy, show, hide,
  // name, location, minimize start and end, state for maximize, restore
  // and topmost); PumpEvents delivers them in order. A test that changes a
  // Window's fields directly queues the event itself with Notify.
  void Notify(std::uint32_t event, WindowHandle hwnd);
  // The events queued and not yet delivered, in order.
  const std::deque<std::pair<std::uint32_t, WindowHandle>>& PendingEvents() const { return events_; }
  // Runs at the start of every PumpEvents, before the queued events are
  // delivered, so a test can change the desktop "while the caller waits".
  void SetPumpHook(std::function<void()> hook) { pumpHook_ = std::move(hook); }

  // Switches the journal off (benchmarks) or on.
  void SetJournaling(bool on) { journaling_ = on; }
  // Runs before every call is carried out (after it is journaled), so a
  // test can change or destroy windows in the middle of a read.
  void SetCallHook(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }

  // ---- WindowManager ----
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
  wm::BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer,
                                      std::uint32_t* size) override;
  // Top-level windows in Z order, then children: the first of a window's
  // children (the earliest created) is the top one.
  WindowHandle WindowFromPoint(TPoint point) override;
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
  wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                    wm::WINEVENTPROC proc, std::intptr_t context) override;
  wm::BOOL UnhookWinEvent(wm::HWINEVENTHOOK hook) override;
  // Never waits: delivers what is queued (after the pump hook has run).
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;
  // The text model; pure conversions, not journaled.
  std::uint32_t GetACP() override { return codePage_; }
  std::int32_t MultiByteToWideChar(std::uint32_t codePage, const char* text, std::int32_t length,
                                   char16_t* wide, std::int32_t wideCount) override;
  std::int32_t WideCharToMultiByte(std::uint32_t codePage, const char16_t* wide,
                                   std::int32_t length, char* text, std::int32_t count) override;

  // A window's state. Tests may change the fields directly.
  struct Window {
    WindowHandle handle = 0;
    WindowSetup setup;                     // rect = current outer rectangle
    TRect restoreRect{};                 // rectangle to return to from min/max
    bool restoreToMaximized = false;     // a minimized window that was maximized
    std::vector<WindowHandle> children;  // in Z order (creation order)
  };

 private:
  void Record(Call call);
  bool IsChild(const Window& w) const { return (w.setup.style & wm::WS_CHILD) != 0; }
  // Screen position of a window's client-area origin; (0, 0) for handle 0.
  bool ClientOrigin(WindowHandle hwnd, std::int32_t& x, std::int32_t& y);
  TRect ScreenRect(const Window& w);
  void Detach(Window& w);
  void Attach(Window& w);
  void CollectDescendants(const Window& w, std::vector<WindowHandle>& out) const;
  std::uint32_t ComputedStyle(const Window& w) const;

  std::int32_t screenWidth_;
  std::int32_t screenHeight_;
  WindowHandle nextHandle_ = 0x00010010;
  std::unordered_map<WindowHandle, std::unique_ptr<Window>> windows_;
  std::vector<WindowHandle> topLevel_;  // Z order, topmost group first
  std::vector<Call> journal_;
  bool journaling_ = true;
  std::uint32_t codePage_ = 1252;
  std::unordered_map<std::uint32_t, std::string> processPaths_;
  std::deque<std::optional<TPoint>> clicks_;
  std::map<std::uintptr_t, Frame> frames_;
  std::uintptr_t nextFrame_ = 1;
  std::function<void(const Call&)> hook_;

  wm::WinEventHooks winHooks_;
  std::deque<std::pair<std::uint32_t, WindowHandle>> events_;
  std::uint32_t eventClock_ = 0;  // the time of each event, in milliseconds
  std::function<void()> pumpHook_;
};

}  // namespace quendel::sim
