// What the component and the user32 window manager cost over calling user32
// directly, on real windows: a desktop of 40 top-level windows with 12
// children each. Each measurement runs both sides in turn, several rounds,
// and reports the medians and their ratio (component / direct).
//
//   search        TQuendel::Refresh without filters / EnumWindows plus
//                 EnumChildWindows collecting the handles
//   text search   Refresh with a text filter / the same walk reading each
//                 window's text and comparing it, upper-cased
//   details       every value the demo shows of one window, through TWindow
//                 / the same user32 calls made directly
#include "quendel/wm.h"

#include "quendel/Quendel.h"
#include "quendel/win32/Win32WindowManager.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace quendel;

namespace {

constexpr int kTopLevel = 40;
constexpr int kChildren = 12;
constexpr int kRounds = 21;

double Micros(const std::function<void()>& work, int repeat) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / repeat;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The two sides alternate round by round, so that drift in the machine's
// speed touches both alike.
void Report(const char* name, const std::function<void()>& component,
            const std::function<void()>& direct, int repeat) {
  component();  // warm up both
  direct();
  std::vector<double> c, d;
  for (int round = 0; round < kRounds; ++round) {
    c.push_back(Micros(component, repeat));
    d.push_back(Micros(direct, repeat));
  }
  const double cm = Median(c), dm = Median(d);
  std::printf("%-12s component %10.1f us   direct %10.1f us   ratio %.2f\n", name, cm, dm,
              cm / dm);
}

struct Walk {
  std::vector<HWND> handles;
  std::string pattern;
  bool filterText = false;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM lParam) {
  auto* walk = reinterpret_cast<Walk*>(lParam);
  if (walk->filterText) {
    static char buffer[16385];
    buffer[0] = '\0';
    ::GetWindowTextA(hwnd, buffer, sizeof buffer);
    const DWORD length = static_cast<DWORD>(std::strlen(buffer));
    if (length != 0) ::CharUpperBuffA(buffer, length);
    if (std::strstr(buffer, walk->pattern.c_str()) == nullptr) return TRUE;
  }
  walk->handles.push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK VisitTop(HWND hwnd, LPARAM lParam) {
  Visit(hwnd, lParam);
  ::EnumChildWindows(hwnd, &Visit, lParam);
  return TRUE;
}

}  // namespace

int main() {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  std::vector<HWND> tops;
  for (int t = 0; t < kTopLevel; ++t) {
    const std::string title = "Bench window " + std::to_string(t);
    HWND top = ::CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 20 + t * 5, 20 + t * 5, 300, 200, nullptr, nullptr, instance,
                                 nullptr);
    for (int c = 0; c < kChildren; ++c) {
      const std::string text = "Control " + std::to_string(c);
      ::CreateWindowExA(0, "BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE, 5, 5 + c * 12, 80, 10,
                        top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + c)), instance,
                        nullptr);
    }
    tops.push_back(top);
  }

  auto manager = win32::CreateWin32WindowManager();
  wm::ScopedWindowManager scope(*manager);

  TQuendel all;
  Walk walk;
  std::size_t kept = 0;
  Report(
      "search", [&] { all.Refresh(); kept = static_cast<std::size_t>(all.Count()); },
      [&] {
        walk.handles.clear();
        ::EnumWindows(&VisitTop, reinterpret_cast<LPARAM>(&walk));
      },
      5);
  std::printf("             %zu windows kept, %zu walked\n", kept, walk.handles.size());

  TQuendel byText;
  byText.SetSearchText("bench window 3");
  byText.SetSearchFilters({sfText});
  Walk textWalk;
  textWalk.filterText = true;
  textWalk.pattern = "BENCH WINDOW 3";
  Report(
      "text search", [&] { byText.Refresh(); kept = static_cast<std::size_t>(byText.Count()); },
      [&] {
        textWalk.handles.clear();
        ::EnumWindows(&VisitTop, reinterpret_cast<LPARAM>(&textWalk));
      },
      5);
  std::printf("             %zu windows kept, %zu walked\n", kept, textWalk.handles.size());

  const HWND target = ::GetWindow(tops[5], GW_CHILD);
  const TWindow w(static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(target)));
  volatile std::int64_t sink = 0;
  Report(
      "details",
      [&] {
        sink = sink + w.ResourceID() + w.ProcessID() + w.AppInstance() + w.ParentHandle() +
               w.ControlID() + w.WindowFunction() + w.MenuHandle() + w.Style() + w.ExStyle() +
               w.ClassFunction() + w.IconHandle() + w.SmallIconHandle() + w.CursorHandle() +
               w.BrushHandle() + w.ClassStyle() + w.Left() + w.Top() + w.Width() + w.Height() +
               static_cast<std::int64_t>(w.Text().size()) + w.State() + w.Kind() + w.Visible() +
               w.Enabled() + w.StayOnTop();
      },
      [&] {
        char buffer[16385];
        std::int64_t s = 0;
        // ResourceID reads the text once more, as the record does.
        s += ::IsWindow(target) ? ::GetWindowTextA(target, buffer, sizeof buffer) : 0;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(target, &pid);
        s += pid;
        s += ::GetWindowLongPtrA(target, GWLP_HINSTANCE);
        const HWND parent = ::GetParent(target);
        s += reinterpret_cast<std::intptr_t>(parent);
        s += ::GetWindowLongPtrA(target, GWLP_ID) + ::GetWindowLongPtrA(target, GWLP_WNDPROC);
        s += parent != nullptr ? 0 : reinterpret_cast<std::intptr_t>(::GetMenu(target));
        s += ::IsWindow(target) ? ::GetWindowLongPtrA(target, GWL_STYLE) : 0;
        s += ::GetWindowLongPtrA(target, GWL_EXSTYLE);
        for (int index : {GCLP_WNDPROC, GCLP_HICON, GCLP_HICONSM, GCLP_HCURSOR, GCLP_HBRBACKGROUND,
                          GCL_STYLE}) {
          s += static_cast<std::int64_t>(::GetClassLongPtrA(target, index));
        }
        for (int i = 0; i < 4; ++i) {  // Left, Top, Width, Height each read the rectangle
          RECT r{};
          ::GetWindowRect(target, &r);
          ::MapWindowPoints(nullptr, ::GetParent(target), reinterpret_cast<POINT*>(&r), 2);
          s += r.left;
        }
        s += ::IsWindow(target) ? ::GetWindowTextA(target, buffer, sizeof buffer) : 0;
        s += ::IsZoomed(target) + ::IsIconic(target);
        s += ::IsWindow(target) ? ::GetWindowLongPtrA(target, GWL_STYLE) : 0;  // Kind
        s += ::IsWindowVisible(target) + ::IsWindowEnabled(target);
        s += ::GetWindowLongPtrA(target, GWL_EXSTYLE);
        sink = sink + s;
      },
      200);

  for (HWND top : tops) ::DestroyWindow(top);
  return 0;
}
