// The simulated desktop behaves like a window manager where tests rely on it.
#include <gtest/gtest.h>

#include "quendel/sim/SimDesktop.h"

using namespace quendel;
using namespace quendel::wm;
using quendel::sim::SimDesktop;

namespace {

std::vector<WindowHandle> TopLevelOrder(SimDesktop& desk) {
  std::vector<WindowHandle> out;
  desk.EnumWindows(
      [](WindowHandle h, std::intptr_t l) -> BOOL {
        reinterpret_cast<std::vector<WindowHandle>*>(l)->push_back(h);
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&out));
  return out;
}

TEST(SimDesktop, ShowCommandsMoveBetweenNormalMinimizedAndMaximized) {
  SimDesktop desk(800, 600);
  const WindowHandle h = desk.CreateTopLevel("Frame", "f", {10, 20, 110, 220});
  TRect r;
  desk.ShowWindow(h, SW_SHOWMAXIMIZED);
  desk.GetWindowRect(h, &r);
  EXPECT_EQ(r, (TRect{0, 0, 800, 600}));
  desk.ShowWindow(h, SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(desk.IsIconic(h));
  EXPECT_FALSE(desk.IsZoomed(h));
  EXPECT_TRUE(desk.IsWindowVisible(h)) << "a minimized window stays visible";
  desk.ShowWindow(h, SW_RESTORE);  // back to maximized, where it came from
  EXPECT_TRUE(desk.IsZoomed(h));
  desk.ShowWindow(h, SW_RESTORE);
  desk.GetWindowRect(h, &r);
  EXPECT_EQ(r, (TRect{10, 20, 110, 220}));
  desk.ShowWindow(h, SW_HIDE);
  EXPECT_FALSE(desk.IsWindowVisible(h));
  EXPECT_EQ(desk.GetWindowLongA(h, GWL_STYLE) & static_cast<std::int32_t>(WS_VISIBLE), 0);
}

TEST(SimDesktop, AChildIsVisibleOnlyWhenItsAncestorsAre) {
  SimDesktop desk;
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {0, 0, 100, 100});
  const WindowHandle child = desk.CreateChild(top, "Button", "b", {0, 0, 10, 10});
  desk.ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(desk.IsWindowVisible(child));
  desk.ShowWindow(top, SW_SHOWNA);
  EXPECT_TRUE(desk.IsWindowVisible(child));
}

TEST(SimDesktop, TopmostWindowsComeFirstAndMoveOnlyInZOrder) {
  SimDesktop desk;
  const WindowHandle a = desk.CreateTopLevel("A", "a", {0, 0, 10, 10});
  const WindowHandle b = desk.CreateTopLevel("B", "b", {5, 5, 15, 15});
  const WindowHandle c = desk.CreateTopLevel("C", "c", {0, 0, 10, 10});
  desk.SetWindowPos(c, HWND_TOPMOST, 99, 99, 99, 99, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevelOrder(desk), (std::vector<WindowHandle>{c, a, b}));
  EXPECT_EQ(desk.GetWindowLongA(c, GWL_EXSTYLE) & static_cast<std::int32_t>(WS_EX_TOPMOST),
            static_cast<std::int32_t>(WS_EX_TOPMOST));
  TRect r;
  desk.GetWindowRect(c, &r);
  EXPECT_EQ(r, (TRect{0, 0, 10, 10}));
  desk.SetWindowPos(c, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  desk.BringToTop(b);
  EXPECT_EQ(TopLevelOrder(desk), (std::vector<WindowHandle>{b, c, a}));
}

TEST(SimDesktop, WindowFromPointFindsTheDeepestShownWindowOnTop) {
  SimDesktop desk(800, 600);
  // Created first, so on top of `below`, which it overlaps. Client areas
  // start 4 px right of and 23 px below a top-level window's corner.
  const WindowHandle above = desk.CreateTopLevel("Above", "", {100, 100, 300, 300});
  const WindowHandle below = desk.CreateTopLevel("Below", "", {200, 200, 500, 500});
  const WindowHandle panel = desk.CreateChild(above, "Panel", "", {0, 0, 150, 150});    // 104,123..254,273
  const WindowHandle button = desk.CreateChild(panel, "Button", "", {10, 10, 60, 40});  // 114,133..164,163
  const WindowHandle off = desk.CreateChild(below, "Edit", "", {100, 100, 200, 200});   // 304,323..404,423
  const WindowHandle hidden = desk.CreateTopLevel("Hidden", "", {600, 0, 700, 100});
  desk.ShowWindow(hidden, SW_HIDE);
  desk.EnableWindow(off, 0);
  const struct {
    TPoint point;
    WindowHandle found;
  } cases[] = {
      {{120, 140}, button},  // nested two deep
      {{230, 250}, panel},   // in the panel, beside the button
      {{102, 102}, above},   // the frame, outside every child
      {{250, 270}, panel},   // where the two top-level windows overlap
      {{290, 290}, above},
      {{350, 350}, below},   // on a disabled child: its parent answers
      {{450, 450}, below},
      {{650, 50}, 0},        // a hidden window is passed over
      {{50, 50}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desk.WindowFromPoint(c.point), c.found) << c.point.X << "," << c.point.Y;
  }
  desk.ShowWindow(above, SW_SHOWMINNOACTIVE);
  EXPECT_EQ(desk.WindowFromPoint({250, 250}), below);
}

TEST(SimDesktop, MapWindowPointsConvertsBetweenClientAreas) {
  SimDesktop desk;
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {100, 100, 500, 500});
  const WindowHandle child = desk.CreateChild(top, "Panel", "p", {10, 10, 200, 200});
  TRect r{0, 0, 1, 1};
  desk.MapWindowPoints(child, 0, &r, 2);
  EXPECT_EQ(r, (TRect{100 + 4 + 10 + 2, 100 + 23 + 10 + 2, 117, 136}));
  desk.MapWindowPoints(0, top, &r, 1);  // one point: only Left/Top move
  EXPECT_EQ(r, (TRect{12, 12, 117, 136}));
  TRect untouched{1, 2, 3, 4};
  EXPECT_EQ(desk.MapWindowPoints(0x7777, 0, &untouched, 2), 0);
  EXPECT_EQ(untouched, (TRect{1, 2, 3, 4}));
}

TEST(SimDesktop, EnumerationSurvivesCallbacksThatDestroyWindows) {
  SimDesktop desk;
  const WindowHandle a = desk.CreateTopLevel("A", "a", {0, 0, 10, 10});
  desk.CreateChild(a, "X", "x", {0, 0, 1, 1});
  const WindowHandle b = desk.CreateTopLevel("B", "b", {0, 0, 10, 10});
  const WindowHandle c = desk.CreateTopLevel("C", "c", {0, 0, 10, 10});
  struct Ctx {
    SimDesktop* desk;
    WindowHandle b;
    std::vector<WindowHandle> seen;
  } ctx{&desk, b, {}};
  desk.EnumWindows(
      [](WindowHandle h, std::intptr_t l) -> BOOL {
        auto* x = reinterpret_cast<Ctx*>(l);
        x->seen.push_back(h);
        x->desk->Destroy(x->b);
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&ctx));
  EXPECT_EQ(ctx.seen, (std::vector<WindowHandle>{a, c}));
}

TEST(SimDesktop, MissingWindowsLeaveOutParametersAlone) {
  SimDesktop desk;
  char text[4] = "abc";
  EXPECT_EQ(desk.GetWindowTextA(0x1234, text, 4), 0);
  EXPECT_STREQ(text, "abc");
  std::uint32_t pid = 42;
  desk.GetWindowThreadProcessId(0x1234, &pid);
  EXPECT_EQ(pid, 42u);
  EXPECT_EQ(desk.SetWindowPos(0x1234, 0, 1, 2, 3, 4, SWP_NOZORDER), 0);
}

}  // namespace
