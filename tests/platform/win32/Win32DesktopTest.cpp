// TWindow and TQuendel on real windows, through the user32 window manager.
//
// Each test creates its own windows on the test thread: a top-level window
// with a menu and a child button, a pop-up owned by it, a window with a
// 20,000-character text and a window that is destroyed again. Reads are
// compared with what the windows were created with; writes are checked by
// reading back, through the record and, where it says more, through user32.
#include "quendel/wm.h"

#include <gtest/gtest.h>

#include "quendel/Quendel.h"
#include "quendel/win32/Win32WindowManager.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace quendel;

namespace {

constexpr char kClassName[] = "QuendelTestFrame";
constexpr int kButtonId = 1234;
const HBRUSH kBrush = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

// What the record shows of a pointer-sized value: its low 32 bits.
template <typename T>
std::int32_t Low32(T value) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value)));
}

WindowHandle H(HWND hwnd) { return static_cast<WindowHandle>(Low32(hwnd)); }

HICON ClassIcon() { return ::LoadIconA(nullptr, MAKEINTRESOURCEA(32512) /* IDI_APPLICATION */); }
HICON ClassSmallIcon() { return ::LoadIconA(nullptr, MAKEINTRESOURCEA(32515) /* IDI_WARNING */); }
HCURSOR ClassCursor() { return ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */); }

void RegisterFrameClass() {
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = kClassStyle;
    wc.lpfnWndProc = &FrameProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hIcon = ClassIcon();
    wc.hIconSm = ClassSmallIcon();
    wc.hCursor = ClassCursor();
    wc.hbrBackground = kBrush;
    wc.lpszClassName = kClassName;
    return ::RegisterClassExA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
}

HWND MakeFrame(const std::string& text, DWORD style, int x, int y, int w, int h,
               HWND owner = nullptr, HMENU menu = nullptr, DWORD exStyle = 0) {
  return ::CreateWindowExA(exStyle, kClassName, text.c_str(), style, x, y, w, h, owner, menu,
                           ::GetModuleHandleA(nullptr), nullptr);
}

// The handles that an enumeration of the whole desktop reports, asked of
// user32 directly: each top-level window, then all of its descendants.
// (Named callbacks: 32-bit MinGW cannot turn a lambda into a CALLBACK.)
BOOL CALLBACK CollectChild(HWND child, LPARAM lParam) {
  reinterpret_cast<std::vector<WindowHandle>*>(lParam)->push_back(H(child));
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND top, LPARAM lParam) {
  reinterpret_cast<std::vector<WindowHandle>*>(lParam)->push_back(H(top));
  ::EnumChildWindows(top, &CollectChild, lParam);
  return TRUE;
}

std::vector<WindowHandle> RawEnumeration() {
  std::vector<WindowHandle> handles;
  ::EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&handles));
  return handles;
}

std::vector<WindowHandle> Kept(const TQuendel& q) {
  std::vector<WindowHandle> handles;
  for (std::int32_t i = 0; i < q.Count(); ++i) handles.push_back(q.Items(i)->Handle());
  return handles;
}

class Win32DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFrameClass();
    menu = ::CreateMenu();
    ::AppendMenuA(menu, MF_STRING, 1, "&File");
    frame = MakeFrame("Quendel frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                      nullptr, menu, WS_EX_ACCEPTFILES);
    button = ::CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 20,
                               100, 50, frame, reinterpret_cast<HMENU>(kButtonId),
                               ::GetModuleHandleA(nullptr), nullptr);
    popup = MakeFrame("Quendel popup", WS_POPUP | WS_BORDER | WS_VISIBLE, 300, 250, 200, 100, frame);
    std::string text(20000, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    longText = text;
    longTextWindow = MakeFrame(longText, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 600, 100, 200, 100);
    gone = MakeFrame("Quendel gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    ASSERT_TRUE(frame && button && popup && longTextWindow && gone);
    ASSERT_TRUE(::DestroyWindow(gone));
  }

  void TearDown() override {
    // Destroying the frame destroys its child and the pop-up it owns; the
    // menu goes with the window it belongs to.
    if (longTextWindow) ::DestroyWindow(longTextWindow);
    if (frame) ::DestroyWindow(frame);
  }

  // The client area's top-left corner of `hwnd` in screen coordinates.
  static POINT ClientOrigin(HWND hwnd) {
    POINT p{0, 0};
    ::ClientToScreen(hwnd, &p);
    return p;
  }

  static TRect ScreenRect(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return TRect{r.left, r.top, r.right, r.bottom};
  }

 public:
  // Public, so that a table of cases can name the windows.
  std::unique_ptr<wm::WindowManager> manager = win32::CreateWin32WindowManager();
  wm::ScopedWindowManager scope{*manager};
  HMENU menu = nullptr;
  HWND frame = nullptr, button = nullptr, popup = nullptr, longTextWindow = nullptr, gone = nullptr;
  std::string longText;
};

struct Read {
  const char* what;
  std::int64_t actual;
  std::int64_t expected;
};

void ExpectReads(const std::vector<Read>& reads) {
  for (const Read& r : reads) EXPECT_EQ(r.actual, r.expected) << r.what;
}

TEST_F(Win32DesktopTest, TopLevelWindowReadsWhatItWasCreatedWith) {
  const TWindow w(H(frame));
  EXPECT_TRUE(w.IsValid());
  EXPECT_EQ(w.Text(), "Quendel frame");
  EXPECT_EQ(w.WindowClass(), kClassName);
  const std::int32_t proc = Low32(&FrameProc);
  ExpectReads({
      {"Kind", w.Kind(), wkWindow},
      {"ResourceID", w.ResourceID(), 0},
      {"State", w.State(), wsNormal},
      {"Visible", w.Visible(), true},
      {"Enabled", w.Enabled(), true},
      {"StayOnTop", w.StayOnTop(), false},
      {"ProcessID", w.ProcessID(), ::GetCurrentProcessId()},
      {"AppInstance", w.AppInstance(), Low32(::GetModuleHandleA(nullptr))},
      {"ParentHandle", w.ParentHandle(), 0},
      // A top-level window's identifier is its menu.
      {"ControlID", w.ControlID(), Low32(menu)},
      {"WindowFunction", w.WindowFunction(), proc},
      {"MenuHandle", w.MenuHandle(), Low32(menu)},
      {"Style has WS_OVERLAPPEDWINDOW",
       (w.Style() & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW, true},
      {"Style has WS_VISIBLE", (w.Style() & WS_VISIBLE) != 0, true},
      {"Style has WS_CHILD", (w.Style() & WS_CHILD) != 0, false},
      {"ExStyle has WS_EX_ACCEPTFILES", (w.ExStyle() & WS_EX_ACCEPTFILES) != 0, true},
      {"ClassFunction", w.ClassFunction(), proc},
      {"IconHandle", w.IconHandle(), Low32(ClassIcon())},
      {"SmallIconHandle", w.SmallIconHandle(), Low32(ClassSmallIcon())},
      {"CursorHandle", w.CursorHandle(), Low32(ClassCursor())},
      {"BrushHandle", w.BrushHandle(), Low32(kBrush)},
      {"ClassStyle", w.ClassStyle(), kClassStyle},
  });
}

TEST_F(Win32DesktopTest, TheProcessIsThisProgram) {
  const TWindow w(H(frame));
  EXPECT_EQ(w.ProcessID(), ::GetCurrentProcessId());
  std::string name = w.ProcessName();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(name, "quendel_win32_tests.exe");
  EXPECT_EQ(TWindow::ProcessNameOf(0), "");
}

TEST_F(Win32DesktopTest, WindowFromPointFindsTheChildAndFramesComeAndGo) {
  ::SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const TRect b = ScreenRect(button);
  EXPECT_EQ(wm::WindowFromPoint({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}), H(button));
  const POINT origin = ClientOrigin(frame);
  EXPECT_EQ(wm::WindowFromPoint({origin.x + 150, origin.y + 100}), H(frame));  // beside the button, left of the pop-up

  // A frame around the window: four strips of this program, topmost, at
  // the rectangle's edges; HideFrame takes them away.
  const auto strips = [] {
    std::vector<TRect> rects;
    HWND w = nullptr;
    while ((w = ::FindWindowExA(nullptr, w, "QuendelFrameStrip", nullptr)) != nullptr) {
      if (!::IsWindowVisible(w)) continue;
      EXPECT_TRUE(::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
      rects.push_back(ScreenRect(w));
    }
    return rects;
  };
  const TRect r = ScreenRect(frame);
  const std::uintptr_t shown = wm::CurrentWindowManager().ShowFrame(r, 6);
  ASSERT_NE(shown, 0u);
  const std::vector<TRect> rects = strips();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_NE(std::find(rects.begin(), rects.end(), TRect{r.Left, r.Top, r.Right, r.Top + 6}), rects.end());
  EXPECT_NE(std::find(rects.begin(), rects.end(), TRect{r.Right - 6, r.Top + 6, r.Right, r.Bottom - 6}),
            rects.end());
  // The frame lets the mouse through: the point on its top strip is still
  // the frame window's.
  EXPECT_EQ(wm::WindowFromPoint({r.Left + 50, r.Top + 2}), H(frame));
  wm::CurrentWindowManager().HideFrame(shown);
  EXPECT_TRUE(strips().empty());
}

// A click sent as input once the pick waits: the point clicked comes back,
// and a right click cancels.
TEST_F(Win32DesktopTest, TrackClickTakesTheClickAndARightClickCancels) {
  const auto clickLater = [](int x, int y, DWORD down, DWORD up) {
    return std::thread([=] {
      ::Sleep(500);
      INPUT input[3]{};
      input[0].type = input[1].type = input[2].type = INPUT_MOUSE;
      // To the point (absolute: 0 to 65535 across the primary screen), then
      // the button down and up.
      input[0].mi.dx = static_cast<LONG>((x * 65536LL + 32768) / ::GetSystemMetrics(SM_CXSCREEN));
      input[0].mi.dy = static_cast<LONG>((y * 65536LL + 32768) / ::GetSystemMetrics(SM_CYSCREEN));
      input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
      input[1].mi.dwFlags = down;
      input[2].mi.dwFlags = up;
      ::SendInput(3, input, sizeof(INPUT));
    });
  };
  // The button is put under the pointer first: Wine does not move the
  // pointer for injected input, so the click lands where the pointer is.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  TRect b = ScreenRect(button);
  const TRect f = ScreenRect(frame);
  ::SetWindowPos(frame, HWND_TOPMOST, f.Left + cursor.x - (b.Left + b.Right) / 2,
                 f.Top + cursor.y - (b.Top + b.Bottom) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  b = ScreenRect(button);
  const int x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
  std::thread click = clickLater(x, y, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  TPoint point;
  EXPECT_EQ(wm::CurrentWindowManager().TrackClick(&point), 1);
  click.join();
  EXPECT_EQ(point, (TPoint{x, y}));
  EXPECT_EQ(wm::WindowFromPoint(point), H(button));

  std::thread cancel = clickLater(x, y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(wm::CurrentWindowManager().TrackClick(&point), 0);
  cancel.join();
}

TEST_F(Win32DesktopTest, ChildAndOwnedPopupReadTheirRelations) {
  const TWindow child(H(button));
  EXPECT_EQ(child.Text(), "Press");
  EXPECT_EQ(child.WindowClass(), "Button");
  ExpectReads({
      {"child Kind", child.Kind(), wkControl},
      {"child ParentHandle", child.ParentHandle(), H(frame)},
      {"child ControlID", child.ControlID(), kButtonId},
      {"child MenuHandle", child.MenuHandle(), 0},
      {"child Style has BS_PUSHBUTTON|WS_CHILD",
       (child.Style() & (WS_CHILD | 0xF)) == (WS_CHILD | BS_PUSHBUTTON), true},
      {"child ClassFunction", child.ClassFunction() != 0, true},
  });

  const TWindow owned(H(popup));
  EXPECT_EQ(owned.Text(), "Quendel popup");
  ExpectReads({
      {"popup Kind", owned.Kind(), wkWindow},
      // GetParent reports the owner of an owned pop-up.
      {"popup ParentHandle", owned.ParentHandle(), H(frame)},
      {"popup MenuHandle", owned.MenuHandle(), 0},
      {"popup ProcessID", owned.ProcessID(), ::GetCurrentProcessId()},
  });
}

// Reads and writes of destroyed windows and handle 0: Win32ConformanceTest.cpp.

TEST_F(Win32DesktopTest, LongTextReadsAsItsFirst16384Characters) {
  const TWindow w(H(longTextWindow));
  const std::string text = w.Text();
  ASSERT_EQ(text.size(), 16384u);
  EXPECT_EQ(text, longText.substr(0, 16384));
  EXPECT_EQ(::GetWindowTextLengthA(longTextWindow), 20000);  // the window keeps all of it
}

TEST_F(Win32DesktopTest, TextWritesReadBack) {
  const TWindow w(H(frame));
  const struct {
    std::string text;
    std::int32_t resourceId;
  } cases[] = {
      {"Renamed window", 0},
      {"", 0},
      {"\xFF\x65", 101},
      {"\xFF\x65\x01", 357},
      {"\xFF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    w.SetText(c.text);
    EXPECT_EQ(w.Text(), c.text);
    EXPECT_EQ(w.ResourceID(), c.resourceId);
  }
  // A control's text too.
  TWindow(H(button)).SetText("Pushed");
  EXPECT_EQ(TWindow(H(button)).Text(), "Pushed");
}

TEST_F(Win32DesktopTest, ChildPositionRoundTrip) {
  const TWindow w(H(button));
  const POINT origin = ClientOrigin(frame);
  EXPECT_EQ(w.BoundsRect(), (TRect{10, 20, 110, 70}));
  EXPECT_EQ(w.WindowRect(), (TRect{origin.x + 10, origin.y + 20, origin.x + 110, origin.y + 70}));
  EXPECT_EQ(w.WindowRect(), ScreenRect(button));

  w.SetLeft(30);
  EXPECT_EQ(w.BoundsRect(), (TRect{30, 20, 130, 70}));
  w.SetTop(40);
  EXPECT_EQ(w.BoundsRect(), (TRect{30, 40, 130, 90}));
  w.SetWidth(120);
  EXPECT_EQ(w.BoundsRect(), (TRect{30, 40, 150, 90}));
  w.SetHeight(60);
  EXPECT_EQ(w.BoundsRect(), (TRect{30, 40, 150, 100}));
  EXPECT_EQ((std::vector<int>{w.Left(), w.Top(), w.Width(), w.Height()}),
            (std::vector<int>{30, 40, 120, 60}));

  // Writing back what was read leaves the window where it is, in both systems.
  const TRect bounds = w.BoundsRect();
  w.SetBoundsRect(bounds);
  EXPECT_EQ(w.BoundsRect(), bounds);
  const TRect screen = w.WindowRect();
  w.SetWindowRect(screen);
  EXPECT_EQ(w.WindowRect(), screen);
  EXPECT_EQ(w.BoundsRect(), bounds);
}

TEST_F(Win32DesktopTest, TopLevelAndOwnedPlacementRoundTrip) {
  const TWindow top(H(frame));
  EXPECT_EQ(top.BoundsRect(), top.WindowRect());
  EXPECT_EQ(top.WindowRect(), (TRect{100, 100, 500, 400}));
  top.SetLeft(150);
  top.SetTop(120);
  top.SetWidth(420);
  top.SetHeight(310);
  EXPECT_EQ(ScreenRect(frame), (TRect{150, 120, 570, 430}));
  EXPECT_EQ(top.BoundsRect(), (TRect{150, 120, 570, 430}));

  // An owned pop-up is placed relative to its owner's client area.
  const TWindow owned(H(popup));
  const POINT origin = ClientOrigin(frame);
  EXPECT_EQ(owned.BoundsRect(),
            (TRect{300 - origin.x, 250 - origin.y, 500 - origin.x, 350 - origin.y}));
  owned.SetLeft(40);
  owned.SetTop(50);
  EXPECT_EQ(owned.BoundsRect(), (TRect{40, 50, 240, 150}));
  EXPECT_EQ(ScreenRect(popup), (TRect{origin.x + 40, origin.y + 50, origin.x + 240, origin.y + 150}));
}

TEST_F(Win32DesktopTest, StateVisibleEnabledAndTopmostWritesTakeEffect) {
  const TWindow w(H(frame));
  // Each state from normal and back. (A window minimized from the maximized
  // state would return to it: the window manager remembers it.)
  for (const TWindowState state : {wsMaximized, wsMinimized}) {
    SCOPED_TRACE(state);
    w.SetState(state);
    EXPECT_EQ(w.State(), state);
    EXPECT_EQ(::IsZoomed(frame) != 0, state == wsMaximized);
    EXPECT_EQ(::IsIconic(frame) != 0, state == wsMinimized);
    w.SetState(wsNormal);
    EXPECT_EQ(w.State(), wsNormal);
    EXPECT_FALSE(::IsIconic(frame) || ::IsZoomed(frame));
    EXPECT_EQ(w.WindowRect(), (TRect{100, 100, 500, 400}));
  }
  w.SetState(static_cast<TWindowState>(7));  // not a state: nothing happens
  EXPECT_EQ(w.State(), wsNormal);

  w.SetVisible(false);
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(TWindow(H(button)).Visible());  // a hidden parent hides its children
  w.SetVisible(true);
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(TWindow(H(button)).Visible());

  const TWindow child(H(button));
  child.SetEnabled(false);
  EXPECT_FALSE(child.Enabled());
  EXPECT_TRUE(w.Enabled());
  child.SetEnabled(true);
  EXPECT_TRUE(child.Enabled());

  // Wine keeps a window that owns pop-ups out of the topmost group (only its
  // pop-ups join it), so this uses a window that owns none.
  const TWindow plain(H(longTextWindow));
  const TRect before = plain.WindowRect();
  plain.SetStayOnTop(true);
  EXPECT_TRUE(plain.StayOnTop());
  EXPECT_NE(::GetWindowLongA(longTextWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  plain.SetStayOnTop(false);
  EXPECT_FALSE(plain.StayOnTop());
  EXPECT_EQ(plain.WindowRect(), before);  // neither moved nor sized it
}

TEST_F(Win32DesktopTest, EnumerationKeepsTheDesktopsOrder) {
  // Other programs (Wine's desktop among them) may open or close a window
  // meanwhile, even one that lives only while the refresh runs; a pass where
  // the refresh differs from identical walks on both sides of it is retried.
  TQuendel q;
  std::vector<WindowHandle> kept, before, after;
  for (int attempt = 0; attempt < 20; ++attempt) {
    before = RawEnumeration();
    q.Refresh();
    kept = Kept(q);
    after = RawEnumeration();
    if (before == after && kept == before) break;
    ::Sleep(50);
  }
  ASSERT_EQ(before, after) << "the desktop kept changing";
  EXPECT_EQ(kept, before);

  const auto at = [&kept](HWND hwnd) {
    return std::find(kept.begin(), kept.end(), H(hwnd)) - kept.begin();
  };
  ASSERT_LT(at(frame), static_cast<std::ptrdiff_t>(kept.size()));
  EXPECT_EQ(at(button), at(frame) + 1);  // a window's descendants follow it
  EXPECT_LT(at(popup), at(frame));       // an owned window lies above its owner
  EXPECT_EQ(at(gone), static_cast<std::ptrdiff_t>(kept.size()));
}

TEST_F(Win32DesktopTest, FiltersKeepTheMatchingWindows) {
  const struct {
    const char* name;
    TSearchFilters filters;
    TWindowKind kind;
    const char* cls;
    const char* text;
    std::vector<HWND Win32DesktopTest::*> expected;
  } cases[] = {
      {"no filters", {}, wkWindow, "", "",
       {&Win32DesktopTest::frame, &Win32DesktopTest::button, &Win32DesktopTest::popup,
        &Win32DesktopTest::longTextWindow}},
      {"kind window", {sfKind}, wkWindow, "", "",
       {&Win32DesktopTest::frame, &Win32DesktopTest::popup, &Win32DesktopTest::longTextWindow}},
      {"kind control", {sfKind}, wkControl, "", "", {&Win32DesktopTest::button}},
      {"class not contained", {sfClass}, wkWindow, "QuendelFrameTest", "", {}},
      {"class substring any case", {sfClass}, wkWindow, "quendeltestFR", "",
       {&Win32DesktopTest::frame, &Win32DesktopTest::popup, &Win32DesktopTest::longTextWindow}},
      {"class exact", {sfClass, sfExact}, wkWindow, "QUENDELTESTFRAME", "",
       {&Win32DesktopTest::frame, &Win32DesktopTest::popup, &Win32DesktopTest::longTextWindow}},
      {"class exact, part only", {sfClass, sfExact}, wkWindow, "QuendelTest", "", {}},
      {"text substring", {sfText}, wkWindow, "", "DEL POP", {&Win32DesktopTest::popup}},
      {"text exact", {sfText, sfExact}, wkWindow, "", "press", {&Win32DesktopTest::button}},
      {"kind and class", {sfKind, sfClass}, wkControl, "button", "", {&Win32DesktopTest::button}},
  };
  const std::set<WindowHandle> ours{H(frame), H(button), H(popup), H(longTextWindow), H(gone)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuendel q;
    q.SetSearchKind(c.kind);
    q.SetSearchClass(c.cls);
    q.SetSearchText(c.text);
    q.SetSearchFilters(c.filters);
    q.Refresh();  // the settings may all equal the initial ones
    std::set<WindowHandle> keptOfOurs;
    for (WindowHandle h : Kept(q)) {
      if (ours.count(h) != 0) keptOfOurs.insert(h);
    }
    std::set<WindowHandle> expected;
    for (auto member : c.expected) expected.insert(H(this->*member));
    EXPECT_EQ(keptOfOurs, expected);
  }
}

// A window whose thread has stopped handling messages.
class HungWindow {
 public:
  HungWindow() {
    ready_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    finish_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = ::CreateThread(nullptr, 0, &HungWindow::Run, this, 0, nullptr);
    ::WaitForSingleObject(ready_, INFINITE);
  }
  ~HungWindow() {
    Release();
    ::SetEvent(finish_);
    ::WaitForSingleObject(thread_, INFINITE);
    for (HANDLE h : {thread_, ready_, release_, finish_}) ::CloseHandle(h);
  }
  HWND hwnd() const { return hwnd_; }
  // Lets the thread handle messages again, until it is destroyed.
  void Release() { ::SetEvent(release_); }

 private:
  static DWORD WINAPI Run(LPVOID param) {
    auto* self = static_cast<HungWindow*>(param);
    self->hwnd_ = MakeFrame("Hung window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200);
    ::SetEvent(self->ready_);
    ::WaitForSingleObject(self->release_, INFINITE);  // hangs: handles no message
    for (;;) {
      MSG msg;
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
      if (::MsgWaitForMultipleObjects(1, &self->finish_, FALSE, INFINITE, QS_ALLINPUT) ==
          WAIT_OBJECT_0) {
        break;
      }
    }
    ::DestroyWindow(self->hwnd_);
    return 0;
  }

  HANDLE ready_, release_, finish_, thread_;
  HWND hwnd_ = nullptr;
};

TEST_F(Win32DesktopTest, HungWindowFreezesNoCaller) {
  HungWindow hung;
  ASSERT_NE(hung.hwnd(), nullptr);
  const TWindow w(H(hung.hwnd()));
  const std::string text = "Never seen";  // outlives any late delivery

  const ULONGLONG start = ::GetTickCount64();
  w.SetText(text);
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  // Generous bound: the point is that the call returns at all.
  EXPECT_LT(elapsed, win32::SendMessageTimeoutMs + 10000u);

  // Reading the text does not wait for the window either, nor does a search
  // by text, which reads every window's text.
  EXPECT_EQ(w.Text(), "Hung window");
  TQuendel q;
  q.SetSearchText("HUNG WINDOW");
  q.SetSearchFilters({sfText, sfExact});
  EXPECT_EQ(Kept(q), std::vector<WindowHandle>{H(hung.hwnd())});

  // Once the thread answers again, the timed-out write stays dropped (a
  // message sent now is handled after anything still queued) and writes go
  // through as usual.
  hung.Release();
  ::SendMessageA(hung.hwnd(), WM_NULL, 0, 0);
  EXPECT_EQ(w.Text(), "Hung window");
  w.SetText("Answered");
  EXPECT_EQ(w.Text(), "Answered");
}

}  // namespace
