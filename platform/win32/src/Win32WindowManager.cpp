// The user32 window manager. See Win32WindowManager.h.
//
// quendel/wm.h comes first: its constants share their names with macros of
// <windows.h>. Below, the Win32 names refer to the Win32 macros and types;
// the interface's own types are spelled with their namespace.
#include "quendel/win32/Win32WindowManager.h"

#include "quendel/FrameStrips.h"
#include "quendel/WinEventHooks.h"
#include "quendel/wm.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendel::win32 {

namespace {

using quendel::TRect;
using quendel::WindowHandle;
using WmBool = quendel::wm::BOOL;

// A window handle has 32 significant bits. Towards the interface keep them;
// back into an HWND they are sign-extended, which also turns the special
// insert-after values (HWND_TOPMOST = -1, HWND_NOTOPMOST = -2) into the
// system's own.
WindowHandle ToHandle(HWND hwnd) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
}

HWND ToHwnd(WindowHandle handle) {
  return reinterpret_cast<HWND>(
      static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

// The low 32 bits of a pointer-sized value.
std::uint32_t Low32(ULONG_PTR value) { return static_cast<std::uint32_t>(value); }
#ifdef _WIN64
std::int32_t Low32(LONG_PTR value) {
  return static_cast<std::int32_t>(Low32(static_cast<ULONG_PTR>(value)));
}
#endif

RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }
TRect FromRECT(const RECT& r) {
  return TRect{static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
               static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

// The classes of quendel's own windows: a highlight frame's strips and the
// surface that catches pick's click. They are never windows of the desktop
// a user is shown, whichever quendel process made them (a highlight may run
// while another quendel lists or watches).
constexpr const char* kFrameStripClassName = "QuendelFrameStrip";
constexpr const char* kPickSurfaceClassName = "QuendelPickSurface";

bool IsQuendelsOwnWindow(HWND hwnd) {
  char name[32];
  const int n = ::GetClassNameA(hwnd, name, static_cast<int>(sizeof name));
  if (n <= 0) return false;
  const std::string_view cls(name, static_cast<std::size_t>(n));
  return cls == kFrameStripClassName || cls == kPickSurfaceClassName;
}

// The WinEvent hooks set, each with user32's handle of it. User32 calls
// back without a context, so its handle finds the hook; the hooks of one
// thread are called on that thread only.
quendel::wm::WinEventHooks& WinHooks() {
  thread_local quendel::wm::WinEventHooks hooks;
  return hooks;
}
// Events handed on by the current PumpEvents.
std::int32_t& Delivered() {
  thread_local std::int32_t delivered = 0;
  return delivered;
}

void CALLBACK RelayWinEvent(HWINEVENTHOOK system, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                            DWORD idEventThread, DWORD dwmsEventTime) {
  if (hwnd != nullptr && IsQuendelsOwnWindow(hwnd)) return;
  Delivered() += WinHooks().Deliver(event, ToHandle(hwnd), idObject, idChild, idEventThread, dwmsEventTime,
                                    reinterpret_cast<std::uintptr_t>(system));
}

// EnumWindows and EnumChildWindows call back with an HWND and a pointer-sized
// LPARAM; the interface's callback takes a 32-bit handle. This carries the
// caller's callback and value through.
struct EnumRelay {
  quendel::wm::WNDENUMPROC proc;
  std::intptr_t lParam;
};

BOOL CALLBACK RelayEnumProc(HWND hwnd, LPARAM lParam) {
  const auto* relay = reinterpret_cast<const EnumRelay*>(lParam);
  return relay->proc(ToHandle(hwnd), relay->lParam) != 0 ? TRUE : FALSE;
}
// The top-level windows, without quendel's own.
BOOL CALLBACK RelayTopLevelProc(HWND hwnd, LPARAM lParam) {
  return IsQuendelsOwnWindow(hwnd) ? TRUE : RelayEnumProc(hwnd, lParam);
}

// The text the system keeps for a window, without asking the window, in the
// ANSI code page: at most maxCount - 1 bytes and a NUL. Returns the bytes
// copied.
std::int32_t StoredWindowText(HWND window, char* buffer, std::int32_t maxCount) {
  buffer[0] = '\0';
  std::vector<wchar_t> wide(static_cast<std::size_t>(maxCount));
  const int wideLength = ::InternalGetWindowText(window, wide.data(), maxCount);
  if (wideLength <= 0) return 0;
  const int needed =
      ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return 0;
  std::string ansi(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), needed, nullptr, nullptr);
  std::size_t length = std::min(ansi.size(), static_cast<std::size_t>(maxCount - 1));
  if (length < ansi.size()) {
    // Do not end on the first byte of a two-byte character.
    std::size_t i = 0;
    while (i < length) i += ::IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) ? 2 : 1;
    if (i > length) length = i - 2;
  }
  std::memcpy(buffer, ansi.data(), length);
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

// The window class of a highlight frame's strips: a red background the
// system paints, and nothing else.
const char* FrameStripClass() {
  static const char* const name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    constexpr std::uint32_t rgb = quendel::wm::kFrameRgb;
    wc.hbrBackground = ::CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = kFrameStripClassName;
    ::RegisterClassA(&wc);
    return kFrameStripClassName;
  }();
  return name;
}

// Picking: a window over the whole virtual screen, nearly transparent,
// that shows a cross and takes the one click (or Escape) meant for it.
struct PickState {
  int result = -1;  // 1 a left click, 0 a cancel, -1 still waiting
  POINT point{};
};

PickState& CurrentPick() {
  thread_local PickState state;
  return state;
}

LRESULT CALLBACK PickSurfaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PickState& pick = CurrentPick();
  switch (msg) {
    case WM_LBUTTONDOWN:
      // Where the click was, not where the pointer is by now.
      pick.point = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ClientToScreen(hwnd, &pick.point);
      pick.result = 1;
      return 0;
    case WM_RBUTTONDOWN:
      pick.result = 0;
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) pick.result = 0;
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse (a system dialog, say): a cancel.
      if (pick.result < 0 && reinterpret_cast<HWND>(lParam) != hwnd) pick.result = 0;
      return 0;
    default:
      return ::DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

const char* PickSurfaceClass() {
  static const char* const name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PickSurfaceProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32515));  // IDC_CROSS
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kPickSurfaceClassName;
    ::RegisterClassA(&wc);
    return kPickSurfaceClassName;
  }();
  return name;
}

class Win32WindowManager final : public quendel::wm::WindowManager {
 public:
  WmBool IsWindow(WindowHandle hwnd) override { return ::IsWindow(ToHwnd(hwnd)); }

  // GetWindowTextA sends WM_GETTEXT to a window of the calling process and
  // waits for the answer, forever when the window's thread hangs. For a
  // window of another thread of this process, read the text the system
  // keeps for it instead, as GetWindowTextA itself does for the windows of
  // other processes.
  std::int32_t GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override {
    if (buffer == nullptr || maxCount <= 0) return 0;
    const HWND window = ToHwnd(hwnd);
    DWORD pid = 0;
    const DWORD thread = ::GetWindowThreadProcessId(window, &pid);
    if (thread == 0 || thread == ::GetCurrentThreadId() || pid != ::GetCurrentProcessId()) {
      return ::GetWindowTextA(window, buffer, maxCount);
    }
    return StoredWindowText(window, buffer, maxCount);
  }

  // A plain SendMessageA waits for as long as the window's thread takes, and
  // forever when that thread hangs. Wait at most SendMessageTimeoutMs, and
  // not at all for a window the system already knows to be hung; a message
  // that is not handled in time is dropped and answers 0.
  std::intptr_t SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) override {
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutA(ToHwnd(hwnd), msg, static_cast<WPARAM>(wParam),
                              static_cast<LPARAM>(lParam), SMTO_ABORTIFHUNG,
                              SendMessageTimeoutMs, &result) == 0) {
      return 0;
    }
    return static_cast<std::intptr_t>(result);
  }

  std::int32_t GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override {
    if (buffer == nullptr || maxCount <= 0) return 0;
    return ::GetClassNameA(ToHwnd(hwnd), buffer, maxCount);
  }

  std::int32_t GetWindowLongA(WindowHandle hwnd, std::int32_t index) override {
#ifdef _WIN64
    return Low32(::GetWindowLongPtrA(ToHwnd(hwnd), index));
#else
    return static_cast<std::int32_t>(::GetWindowLongA(ToHwnd(hwnd), index));
#endif
  }

  std::uint32_t GetClassLongA(WindowHandle hwnd, std::int32_t index) override {
#ifdef _WIN64
    return Low32(::GetClassLongPtrA(ToHwnd(hwnd), index));
#else
    return static_cast<std::uint32_t>(::GetClassLongA(ToHwnd(hwnd), index));
#endif
  }

  WmBool IsZoomed(WindowHandle hwnd) override { return ::IsZoomed(ToHwnd(hwnd)); }
  WmBool IsIconic(WindowHandle hwnd) override { return ::IsIconic(ToHwnd(hwnd)); }
  WmBool ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) override {
    return ::ShowWindow(ToHwnd(hwnd), cmdShow);
  }
  WmBool IsWindowVisible(WindowHandle hwnd) override { return ::IsWindowVisible(ToHwnd(hwnd)); }
  WmBool IsWindowEnabled(WindowHandle hwnd) override { return ::IsWindowEnabled(ToHwnd(hwnd)); }
  WmBool EnableWindow(WindowHandle hwnd, WmBool enable) override {
    return ::EnableWindow(ToHwnd(hwnd), enable != 0 ? TRUE : FALSE);
  }

  WmBool SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    return ::SetWindowPos(ToHwnd(hwnd), ToHwnd(insertAfter), x, y, cx, cy, flags);
  }

  std::uint32_t GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) override {
    DWORD pid = 0;
    const DWORD thread = ::GetWindowThreadProcessId(ToHwnd(hwnd), &pid);
    if (processId != nullptr && thread != 0) *processId = static_cast<std::uint32_t>(pid);
    return static_cast<std::uint32_t>(thread);
  }

  // kernel32's own function, for the process opened with the least access
  // that answers it; a process of another user or a protected one refuses
  // to be opened, and then there is no name.
  WmBool QueryFullProcessImageNameA(std::uint32_t processId, char* buffer,
                                    std::uint32_t* size) override {
    if (processId == 0 || buffer == nullptr || size == nullptr) return FALSE;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return FALSE;
    DWORD length = *size;
    const BOOL ok = ::QueryFullProcessImageNameA(process, 0, buffer, &length);
    ::CloseHandle(process);
    if (!ok) return FALSE;
    *size = length;
    return TRUE;
  }

  quendel::WindowHandle WindowFromPoint(quendel::TPoint point) override {
    return ToHandle(::WindowFromPoint(POINT{point.X, point.Y}));
  }

  // A topmost, nearly transparent window over the whole virtual screen
  // takes the click, with the mouse captured and a cross as the cursor; it
  // is gone before the window under the point is looked for.
  std::int32_t TrackClick(quendel::TPoint* point) override {
    PickState& pick = CurrentPick();
    pick = PickState{};
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), h = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HWND surface = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED, PickSurfaceClass(), "",
                                     WS_POPUP, x, y, w, h, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (surface == nullptr) return -1;
    ::SetLayeredWindowAttributes(surface, 0, 1, LWA_ALPHA);
    ::ShowWindow(surface, SW_SHOW);
    ::SetForegroundWindow(surface);
    ::SetFocus(surface);
    ::SetCapture(surface);
    MSG msg;
    while (pick.result < 0 && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::ReleaseCapture();
    ::DestroyWindow(surface);
    if (pick.result == 1 && point != nullptr) *point = {pick.point.x, pick.point.y};
    return pick.result;
  }

  // Four strips along the rectangle's edges, inside it: topmost tool
  // windows that are never activated and let the mouse through
  // (WS_EX_LAYERED | WS_EX_TRANSPARENT), so the frame takes neither the
  // focus nor the input. They belong to the calling thread; the system
  // paints them while that thread retrieves messages (PumpEvents).
  std::uintptr_t ShowFrame(TRect rect, std::int32_t thickness) override {
    const std::vector<quendel::wm::FrameStrip> strips = quendel::wm::FrameStrips(rect, thickness);
    std::vector<HWND> windows;
    for (const quendel::wm::FrameStrip& strip : strips) {
      HWND w = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED |
                                     WS_EX_TRANSPARENT,
                                 FrameStripClass(), "", WS_POPUP, static_cast<int>(strip.x),
                                 static_cast<int>(strip.y), static_cast<int>(strip.width),
                                 static_cast<int>(strip.height), nullptr, nullptr, ::GetModuleHandleA(nullptr),
                                 nullptr);
      if (w == nullptr) continue;
      ::SetLayeredWindowAttributes(w, 0, 255, LWA_ALPHA);
      ::ShowWindow(w, SW_SHOWNOACTIVATE);
      windows.push_back(w);
    }
    if (windows.empty()) return 0;
    const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(windows.front());
    frames_[frame] = std::move(windows);
    return frame;
  }

  void HideFrame(std::uintptr_t frame) override {
    const auto found = frames_.find(frame);
    if (found == frames_.end()) return;
    for (HWND w : found->second) ::DestroyWindow(w);
    frames_.erase(found);
  }

  WindowHandle GetParent(WindowHandle hwnd) override { return ToHandle(::GetParent(ToHwnd(hwnd))); }

  std::uint32_t GetMenu(WindowHandle hwnd) override {
    return Low32(reinterpret_cast<ULONG_PTR>(::GetMenu(ToHwnd(hwnd))));
  }

  WmBool GetWindowRect(WindowHandle hwnd, TRect* rect) override {
    if (rect == nullptr) return 0;
    RECT r{};
    if (::GetWindowRect(ToHwnd(hwnd), &r) == 0) return 0;
    *rect = FromRECT(r);
    return 1;
  }

  std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                               std::uint32_t points) override {
    if (rect == nullptr || points == 0 || points > 2) return 0;
    RECT r = ToRECT(*rect);
    const int result =
        ::MapWindowPoints(ToHwnd(from), ToHwnd(to), reinterpret_cast<POINT*>(&r), points);
    *rect = FromRECT(r);
    return result;
  }

  WmBool EnumWindows(quendel::wm::WNDENUMPROC proc, std::intptr_t lParam) override {
    if (proc == nullptr) return 0;
    EnumRelay relay{proc, lParam};
    return ::EnumWindows(&RelayTopLevelProc, reinterpret_cast<LPARAM>(&relay));
  }

  WmBool EnumChildWindows(WindowHandle parent, quendel::wm::WNDENUMPROC proc,
                          std::intptr_t lParam) override {
    if (proc == nullptr) return 0;
    EnumRelay relay{proc, lParam};
    return ::EnumChildWindows(ToHwnd(parent), &RelayEnumProc, reinterpret_cast<LPARAM>(&relay));
  }

  std::uint32_t CharUpperBuffA(char* buffer, std::uint32_t length) override {
    if (buffer == nullptr || length == 0) return 0;
    return ::CharUpperBuffA(buffer, length);
  }

  WmBool MessageBeep(std::uint32_t type) override { return ::MessageBeep(type); }

  // WinEvents, out of context: user32 calls RelayWinEvent on the thread
  // that set the hook while it retrieves messages, which PumpEvents does.
  quendel::wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                             quendel::wm::WINEVENTPROC proc,
                                             std::intptr_t context) override {
    if (proc == nullptr || eventMin > eventMax) return 0;
    const HWINEVENTHOOK system = ::SetWinEventHook(eventMin, eventMax, nullptr, &RelayWinEvent, 0, 0,
                                                   WINEVENT_OUTOFCONTEXT);
    if (system == nullptr) return 0;
    return WinHooks().Add(eventMin, eventMax, proc, context, reinterpret_cast<std::uintptr_t>(system));
  }

  WmBool UnhookWinEvent(quendel::wm::HWINEVENTHOOK hook) override {
    std::uintptr_t system = 0;
    if (!WinHooks().Remove(hook, &system)) return 0;
    return ::UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(system));
  }

  // The message loop user32 delivers out-of-context events through: waits
  // for input (MsgWaitForMultipleObjectsEx), then retrieves and dispatches
  // every message there is.
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override {
    Delivered() = 0;
    MSG msg;
    if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      ::MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    return Delivered();
  }

  // The ANSI code page is the encoding of every ...A function above.
  std::uint32_t GetACP() override { return ::GetACP(); }

  std::int32_t MultiByteToWideChar(std::uint32_t codePage, const char* text, std::int32_t length,
                                   char16_t* wide, std::int32_t wideCount) override {
    if (text == nullptr || length <= 0 || wideCount < 0) return 0;
    return ::MultiByteToWideChar(codePage, 0, text, length, reinterpret_cast<LPWSTR>(wide),
                                 wideCount);
  }

  std::int32_t WideCharToMultiByte(std::uint32_t codePage, const char16_t* wide,
                                   std::int32_t length, char* text, std::int32_t count) override {
    if (wide == nullptr || length <= 0 || count < 0) return 0;
    return ::WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(wide), length, text, count,
                                 nullptr, nullptr);
  }
 private:
  std::map<std::uintptr_t, std::vector<HWND>> frames_;
};

}  // namespace

std::unique_ptr<quendel::wm::WindowManager> CreateWin32WindowManager() {
  return std::make_unique<Win32WindowManager>();
}

}  // namespace quendel::win32
