// Windows for the MSAA tests: a frame of classic controls that lives on a
// thread of its own (so that every read crosses threads, as it crosses
// processes in real use), and Wine's notepad in a process of its own.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quendel/a11y.h"
#include "quendel/wm.h"

namespace quendel::msaa::test {

inline WindowHandle H(HWND hwnd) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
}

inline RECT WindowRect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

// A window's text as the window itself gives it (WM_GETTEXT), in UTF-8.
inline std::string WindowTextUtf8(HWND hwnd) {
  wchar_t buffer[4096] = {};
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, &length);
  char out[16384] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), out, sizeof out - 1, nullptr,
                        nullptr);
  return out;
}

// Registers a class of top-level test windows, once per name.
inline void RegisterFrameClass(const char* name, WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (::GetClassInfoExA(::GetModuleHandleA(nullptr), name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.lpszClassName = name;
  ::RegisterClassExA(&wc);
}

// An id that names no element (any more): every read and command on it
// says so.
inline void ExpectIdGone(a11y::Accessibility& provider, const std::string& id) {
  SCOPED_TRACE("id " + id);
  a11y::Element e;
  EXPECT_FALSE(provider.Read(id, &e));
  bool gone = false;
  EXPECT_TRUE(provider.Children(id, &gone).empty());
  EXPECT_TRUE(gone);
  std::string why;
  EXPECT_EQ(provider.SetText(id, "x", &why), a11y::Outcome::kGone);
  EXPECT_FALSE(why.empty());
  why.clear();
  EXPECT_EQ(provider.DoAction(id, "focus", &why), a11y::Outcome::kGone);
  EXPECT_FALSE(why.empty());
}

// A window that has closed: its element, and the window itself, read as gone.
inline void ExpectWindowGone(a11y::Accessibility& provider, HWND window, const std::string& id,
                             const RECT& where) {
  ASSERT_FALSE(::IsWindow(window));
  ExpectIdGone(provider, id);
  EXPECT_TRUE(provider.WindowElements(H(window)).empty());
  a11y::Element e;
  EXPECT_FALSE(provider.ElementFromPoint(H(window), TPoint{where.left + 2, where.top + 2}, &e));
}

// The controls of the frame, by what each is.
struct Controls {
  HWND frame = nullptr;
  HWND button = nullptr;    // "Apply"; counts its clicks
  HWND check = nullptr;     // "Wrap lines", checked
  HWND label = nullptr;     // "Name:"
  HWND entry = nullptr;     // one line, "hello"
  HWND readOnly = nullptr;  // one line, read-only, "fixed"
  HWND disabled = nullptr;  // a button that is disabled
  HWND hidden = nullptr;    // a button that is not shown
};

// A frame with classic controls on a thread of its own; Close destroys it
// there (the destructor too).
class ControlsFrame {
 public:
  explicit ControlsFrame(int extraButtons = 0) {
    std::promise<Controls> made;
    std::future<Controls> ready = made.get_future();
    thread_ = std::thread([this, extraButtons, &made] { Run(extraButtons, made); });
    controls_ = ready.get();
  }
  ~ControlsFrame() { Close(); }
  ControlsFrame(const ControlsFrame&) = delete;
  ControlsFrame& operator=(const ControlsFrame&) = delete;

  const Controls& controls() const { return controls_; }
  int clicks() const { return clicks_.load(); }

  void Close() {
    if (!thread_.joinable()) return;
    ::PostThreadMessageA(threadId_, kCloseMessage, 0, 0);
    thread_.join();
  }

 private:
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kApplyId) {
      auto* self = reinterpret_cast<ControlsFrame*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
      if (self != nullptr) ++self->clicks_;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  static HWND Control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y,
                      int w, int h, int id) {
    return ::CreateWindowExA(0, cls, text, WS_CHILD | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             ::GetModuleHandleA(nullptr), nullptr);
  }

  void Run(int extraButtons, std::promise<Controls>& made) {
    threadId_ = ::GetCurrentThreadId();
    RegisterFrameClass("QuendelMsaaFrame", &FrameProc);
    Controls c;
    c.frame = ::CreateWindowExA(0, "QuendelMsaaFrame", "Controls", WS_OVERLAPPEDWINDOW, 40, 40, 420,
                                360, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ::SetWindowLongPtrA(c.frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    c.label = Control(c.frame, "STATIC", "Name:", WS_VISIBLE, 10, 10, 60, 20, 10);
    c.entry = Control(c.frame, "EDIT", "hello", WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 80, 10,
                      200, 22, 11);
    c.readOnly = Control(c.frame, "EDIT", "fixed", WS_VISIBLE | WS_BORDER | ES_READONLY, 80, 40,
                         200, 22, 12);
    c.check = Control(c.frame, "BUTTON", "Wrap lines", WS_VISIBLE | BS_AUTOCHECKBOX, 10, 70, 150,
                      22, 13);
    ::SendMessageA(c.check, BM_SETCHECK, BST_CHECKED, 0);
    c.button = Control(c.frame, "BUTTON", "Apply", WS_VISIBLE | BS_PUSHBUTTON, 10, 100, 100, 26,
                       kApplyId);
    c.disabled = Control(c.frame, "BUTTON", "Later", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 120,
                         100, 100, 26, 15);
    c.hidden = Control(c.frame, "BUTTON", "Hidden", BS_PUSHBUTTON, 230, 100, 100, 26, 16);
    for (int i = 0; i < extraButtons; ++i) {
      const std::string text = "Extra " + std::to_string(i);
      Control(c.frame, "BUTTON", text.c_str(), WS_VISIBLE | BS_PUSHBUTTON, 10 + (i % 8) * 48,
              140 + (i / 8) * 24, 46, 22, 100 + i);
    }
    ::ShowWindow(c.frame, SW_SHOWNORMAL);
    ::UpdateWindow(c.frame);
    made.set_value(c);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr && msg.message == kCloseMessage) {
        ::DestroyWindow(c.frame);
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }

  static constexpr int kApplyId = 14;
  static constexpr UINT kCloseMessage = WM_APP + 1;
  Controls controls_;
  std::thread thread_;
  DWORD threadId_ = 0;
  std::atomic<int> clicks_{0};
};

// Wine's (or Windows') notepad, in a process of its own; ended by the
// destructor or by Kill.
class Notepad {
 public:
  Notepad() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    char command[] = "notepad.exe";
    if (!::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &process_)) {
      return;
    }
    ::WaitForInputIdle(process_.hProcess, 20000);
    // Its main window, once it is there and has its edit control.
    for (int i = 0; i < 400 && edit_ == nullptr; ++i) {
      frame_ = FindOwn("Notepad");
      if (frame_ != nullptr) edit_ = ::FindWindowExA(frame_, nullptr, "Edit", nullptr);
      if (edit_ == nullptr) ::Sleep(50);
    }
  }
  ~Notepad() { Kill(); }
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  HWND frame() const { return frame_; }
  HWND edit() const { return edit_; }

  void Kill() {
    if (process_.hProcess == nullptr) return;
    ::TerminateProcess(process_.hProcess, 0);
    ::WaitForSingleObject(process_.hProcess, 20000);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
    process_ = {};
    // The window goes with its process, as soon as the system has noticed.
    for (int i = 0; i < 400 && ::IsWindow(frame_); ++i) ::Sleep(25);
  }

 private:
  struct Search {
    DWORD pid;
    const char* cls;
    HWND found;
  };
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == s->pid && ::lstrcmpiA(cls, s->cls) == 0) {
      s->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }
  HWND FindOwn(const char* cls) const {
    Search s{process_.dwProcessId, cls, nullptr};
    ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }

  PROCESS_INFORMATION process_{};
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

}  // namespace quendel::msaa::test
