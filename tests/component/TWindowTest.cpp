// TWindow against the simulated desktop: what each property reads, what
// each write issues (from the journal), and how a missing window behaves.
#include <gtest/gtest.h>

#include "quendel/Quendel.h"
#include "quendel/sim/SimDesktop.h"

using namespace quendel;
using quendel::sim::Call;
using quendel::sim::SimDesktop;
using quendel::sim::WindowSetup;

namespace {

class TWindowTest : public ::testing::Test {
 protected:
  SimDesktop desk;
  wm::ScopedWindowManager scope{desk};

  std::vector<std::string> Commands() const { return desk.JournalLines(true); }
};

// Everything a record reads, to compare a missing window with handle 0.
struct Snapshot {
  bool valid;
  std::string text, cls;
  int kind, state;
  std::int64_t values[15];
  bool visible, enabled, topmost;
  TRect window, bounds;
  std::int32_t left, top, width, height;
};

Snapshot Read(const TWindow& w) {
  return Snapshot{w.IsValid(),
                  w.Text(),
                  w.WindowClass(),
                  w.Kind(),
                  w.State(),
                  {w.ResourceID(), w.ProcessID(), w.AppInstance(), w.ParentHandle(), w.ControlID(),
                   w.WindowFunction(), w.MenuHandle(), w.Style(), w.ExStyle(), w.ClassFunction(),
                   w.IconHandle(), w.SmallIconHandle(), w.CursorHandle(), w.BrushHandle(),
                   w.ClassStyle()},
                  w.Visible(),
                  w.Enabled(),
                  w.StayOnTop(),
                  w.WindowRect(),
                  w.BoundsRect(),
                  w.Left(),
                  w.Top(),
                  w.Width(),
                  w.Height()};
}

void ExpectEmpty(const Snapshot& s) {
  EXPECT_FALSE(s.valid);
  EXPECT_EQ(s.text, "");
  EXPECT_EQ(s.cls, "");
  EXPECT_EQ(s.kind, wkWindow);
  EXPECT_EQ(s.state, wsNormal);
  for (std::int64_t v : s.values) EXPECT_EQ(v, 0);
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.topmost);
  EXPECT_EQ(s.window, TRect{});
  EXPECT_EQ(s.bounds, TRect{});
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);
}

void WriteEverything(const TWindow& w) {
  w.SetText("x");
  w.SetState(wsMaximized);
  w.SetState(wsNormal);
  w.SetVisible(true);
  w.SetEnabled(true);
  w.SetStayOnTop(true);
  w.SetLeft(5);
  w.SetWidth(5);
}

TEST_F(TWindowTest, HandleZeroAsksNothingForValidityAndReadsEmpty) {
  TWindow w(0);
  EXPECT_FALSE(w.IsValid());
  EXPECT_TRUE(desk.Journal().empty()) << "IsValid must not ask the window manager for handle 0";
  ExpectEmpty(Read(w));
  WriteEverything(w);
  // The guarded writes (text, state) send nothing at all.
  EXPECT_TRUE(desk.Calls("SendMessageA").empty());
  const auto shown = desk.Calls("ShowWindow");
  ASSERT_EQ(shown.size(), 1u);  // only the unguarded Visible write
  EXPECT_EQ(shown[0].args[0], wm::SW_SHOWNA);
}

TEST_F(TWindowTest, DestroyedWindowReadsLikeHandleZeroAndChangesNothing) {
  WindowSetup setup;
  setup.text = "\xFF\x65";
  setup.style = wm::WS_CHILD;
  setup.parent = desk.CreateTopLevel("Frame", "frame", {0, 0, 300, 300});
  setup.processId = 77;
  setup.controlId = 5;
  setup.icon = 9;
  setup.topmost = true;
  const WindowHandle h = desk.Create(setup);
  TWindow w(h);
  ASSERT_TRUE(w.IsValid());
  ASSERT_EQ(w.ResourceID(), 0x65);
  desk.Destroy(setup.parent);  // takes the child with it
  ExpectEmpty(Read(w));
  EXPECT_EQ(w.Handle(), h);
  desk.ClearJournal();
  WriteEverything(w);
  EXPECT_EQ(desk.WindowCount(), 0u);
  EXPECT_TRUE(desk.Calls("SendMessageA").empty());
}

TEST_F(TWindowTest, WindowVanishingBetweenValidityCheckAndReadGivesEmptyText) {
  const WindowHandle h = desk.CreateTopLevel("Frame", "still here", {0, 0, 10, 10});
  desk.SetCallHook([&](const Call& c) {
    if (c.op == "IsWindow") desk.Destroy(h);
  });
  TWindow w(h);
  EXPECT_EQ(w.Text(), "");
  EXPECT_EQ(w.ResourceID(), 0);
}

TEST_F(TWindowTest, TextIsCutAtSixteenThousandThreeHundredEightyFourCharacters) {
  const std::string text(20000, 'q');
  TWindow w(desk.CreateTopLevel("Frame", text, {0, 0, 10, 10}));
  EXPECT_EQ(w.Text(), std::string(16384, 'q'));
  TWindow exact(desk.CreateTopLevel("Frame", std::string(16384, 'e'), {0, 0, 10, 10}));
  EXPECT_EQ(exact.Text().size(), 16384u);
  TWindow longClass(desk.CreateTopLevel(std::string(17000, 'c'), "", {0, 0, 10, 10}));
  EXPECT_EQ(longClass.WindowClass().size(), 16384u);
}

TEST_F(TWindowTest, ResourceIdComesFromTheMarkerText) {
  const struct {
    std::string text;
    std::int32_t id;
  } cases[] = {
      {std::string("\xFF\x65", 2), 101},
      {std::string("\xFF\x65\x01", 3), 357},
      {std::string("\xFF\xFF\xFF", 3), 65535},
      {std::string("\xFF\x65\x01zz", 5), 357},
      {std::string("\xFF", 1), 0},
      {"Ae", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    TWindow w(desk.CreateTopLevel("Frame", c.text, {0, 0, 10, 10}));
    EXPECT_EQ(w.ResourceID(), c.id) << "text length " << c.text.size();
  }
}

TEST_F(TWindowTest, StateWritesIssueTheShowCommandOfTheCurrentState) {
  const struct {
    bool minimized, maximized;
    std::uint8_t value;
    std::vector<std::string> issued;  // ShowWindow arguments
    TWindowState after;
  } cases[] = {
      {true, false, wsNormal, {"1"}, wsNormal},   // SW_SHOWNORMAL
      {false, true, wsNormal, {"9"}, wsNormal},   // SW_RESTORE
      {false, false, wsNormal, {"9"}, wsNormal},  // SW_RESTORE
      {false, false, wsMinimized, {"7"}, wsMinimized},
      {false, true, wsMinimized, {"7"}, wsMinimized},
      {false, false, wsMaximized, {"3"}, wsMaximized},
      {true, false, wsMaximized, {"3"}, wsMaximized},
      {false, false, 3, {}, wsNormal},
      {false, true, 255, {}, wsMaximized},
  };
  for (const auto& c : cases) {
    WindowSetup setup;
    setup.minimized = c.minimized;
    setup.maximized = c.maximized;
    TWindow w(desk.Create(setup));
    desk.ClearJournal();
    w.SetState(static_cast<TWindowState>(c.value));
    std::vector<std::string> issued;
    for (const Call& call : desk.Calls("ShowWindow")) issued.push_back(std::to_string(call.args[0]));
    EXPECT_EQ(issued, c.issued) << "value " << int(c.value) << " min " << c.minimized << " max "
                                << c.maximized;
    EXPECT_EQ(w.State(), c.after);
  }
}

TEST_F(TWindowTest, FlagWritesIssueTheirCommandsWithoutLookingFirst) {
  TWindow w(desk.CreateTopLevel("Frame", "f", {0, 0, 10, 10}));
  desk.ClearJournal();
  w.SetVisible(true);
  w.SetVisible(false);
  w.SetEnabled(false);
  w.SetStayOnTop(true);
  w.SetStayOnTop(false);
  const std::string h = "0x" + [&] {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", w.Handle());
    return std::string(b);
  }();
  EXPECT_EQ(desk.JournalLines(),
            (std::vector<std::string>{"ShowWindow(" + h + ", 8)", "ShowWindow(" + h + ", 0)",
                                      "EnableWindow(" + h + ", 0)",
                                      "SetWindowPos(" + h + ", 4294967295, 0, 0, 0, 0, 3)",
                                      "SetWindowPos(" + h + ", 4294967294, 0, 0, 0, 0, 3)"}));
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(w.Enabled());
  w.SetStayOnTop(true);
  EXPECT_TRUE(w.StayOnTop());
  EXPECT_EQ(w.ExStyle() & wm::WS_EX_TOPMOST, wm::WS_EX_TOPMOST);
}

TEST_F(TWindowTest, TextWriteSendsTheTextOrANullPointer) {
  TWindow w(desk.CreateTopLevel("Frame", "old", {0, 0, 10, 10}));
  w.SetText("new\r\nlines");
  EXPECT_EQ(w.Text(), "new\r\nlines");
  w.SetText("");
  const auto sent = desk.Calls("SendMessageA");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args[0], static_cast<std::int64_t>(wm::WM_SETTEXT));
  EXPECT_FALSE(sent[0].nullText);
  EXPECT_TRUE(sent[1].nullText);
  EXPECT_EQ(w.Text(), "");
}

TEST_F(TWindowTest, AttributesPassThroughAndKindFollowsTheChildStyle) {
  WindowSetup setup;
  setup.className = "Attr";
  setup.processId = 0xDEADBEEF;
  setup.instance = 0x10000000;
  setup.controlId = -3;
  setup.windowProc = 0x7FFF0000;
  setup.menu = 0x123;
  setup.exStyle = 0x00000100;
  setup.classProc = 0xCAFE;
  setup.icon = 1;
  setup.smallIcon = 2;
  setup.cursor = 3;
  setup.brush = 4;
  setup.classStyle = 0x8;
  const WindowHandle top = desk.Create(setup);
  TWindow w(top);
  EXPECT_EQ(w.ProcessID(), 0xDEADBEEFu);
  EXPECT_EQ(w.AppInstance(), 0x10000000);
  EXPECT_EQ(w.ControlID(), -3);
  EXPECT_EQ(w.WindowFunction(), 0x7FFF0000);
  EXPECT_EQ(w.MenuHandle(), 0x123);
  EXPECT_EQ(w.ExStyle(), 0x100u);
  EXPECT_EQ(w.ClassFunction(), 0xCAFE);
  EXPECT_EQ(w.IconHandle(), 1);
  EXPECT_EQ(w.SmallIconHandle(), 2);
  EXPECT_EQ(w.CursorHandle(), 3);
  EXPECT_EQ(w.BrushHandle(), 4);
  EXPECT_EQ(w.ClassStyle(), 0x8u);
  EXPECT_EQ(w.Kind(), wkWindow);
  EXPECT_EQ(w.ParentHandle(), 0u);
  EXPECT_EQ(w.Style() & wm::WS_VISIBLE, wm::WS_VISIBLE);

  setup.style = wm::WS_CHILD;
  setup.parent = top;
  TWindow child(desk.Create(setup));
  EXPECT_EQ(child.Kind(), wkControl);
  EXPECT_EQ(child.ParentHandle(), top);
}

TEST_F(TWindowTest, MenuIsNotAskedForWhenTheWindowHasAParent) {
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {0, 0, 100, 100});
  desk.Find(top)->setup.menu = 0x55;
  const WindowHandle child = desk.CreateChild(top, "Button", "b", {1, 1, 5, 5});
  desk.Find(child)->setup.menu = 0x66;
  const WindowHandle popup = desk.CreateTopLevel("Popup", "p", {0, 0, 10, 10}, top);
  desk.Find(popup)->setup.menu = 0x77;
  EXPECT_EQ(TWindow(top).MenuHandle(), 0x55);
  desk.ClearJournal();
  EXPECT_EQ(TWindow(child).MenuHandle(), 0);
  EXPECT_EQ(TWindow(popup).MenuHandle(), 0);
  EXPECT_TRUE(desk.Calls("GetMenu").empty());
}

TEST_F(TWindowTest, ChildPositionIsReadAndWrittenInItsParentsClientArea) {
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {100, 200, 700, 600});
  TWindow child(desk.CreateChild(top, "Button", "b", {10, 20, 110, 70}));
  EXPECT_EQ(child.Left(), 10);
  EXPECT_EQ(child.Top(), 20);
  EXPECT_EQ(child.Width(), 100);
  EXPECT_EQ(child.Height(), 50);
  const TRect screen{104 + 10, 223 + 20, 104 + 110, 223 + 70};  // frame insets 4, 23
  EXPECT_EQ(child.WindowRect(), screen);

  child.SetLeft(30);
  EXPECT_EQ(child.Left(), 30);
  EXPECT_EQ(child.Top(), 20);
  EXPECT_EQ(child.Width(), 100);
  EXPECT_EQ(child.Height(), 50);
  child.SetTop(-5);
  child.SetWidth(40);
  child.SetHeight(0);
  EXPECT_EQ(child.BoundsRect(), (TRect{30, -5, 70, -5}));
  const auto placed = desk.Calls("SetWindowPos");
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].args, (std::vector<std::int64_t>{0, 30, 20, 100, 50, wm::SWP_NOZORDER}));
}

TEST_F(TWindowTest, WritingBackTheBoundsJustReadLeavesAnyWindowInPlace) {
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {100, 200, 700, 600});
  const WindowHandle child = desk.CreateChild(top, "Button", "b", {10, 20, 110, 70});
  const WindowHandle grandchild = desk.CreateChild(child, "Static", "s", {-3, 4, 20, 30});
  const WindowHandle owned = desk.CreateTopLevel("Popup", "p", {300, 300, 400, 350}, top);
  for (WindowHandle h : {top, child, grandchild, owned}) {
    TWindow w(h);
    const TRect before = w.WindowRect();
    w.SetBoundsRect(w.BoundsRect());
    EXPECT_EQ(w.WindowRect(), before) << std::hex << h;
    // Width := its current value still places the window, unchanged.
    desk.ClearJournal();
    w.SetWidth(w.Width());
    EXPECT_EQ(desk.Calls("SetWindowPos").size(), 1u);
    EXPECT_EQ(w.WindowRect(), before);
  }
}

TEST_F(TWindowTest, TopLevelBoundsAreScreenCoordinatesOwnedPopupsRelativeToTheOwner) {
  const WindowHandle top = desk.CreateTopLevel("Frame", "f", {100, 200, 700, 600});
  TWindow frame(top);
  EXPECT_EQ(frame.BoundsRect(), frame.WindowRect());
  frame.SetLeft(-50);
  EXPECT_EQ(frame.WindowRect(), (TRect{-50, 200, 550, 600}));

  TWindow popup(desk.CreateTopLevel("Popup", "p", {300, 300, 400, 350}, top));
  EXPECT_EQ(popup.ParentHandle(), top);
  // Owner's client origin is (-50 + 4, 200 + 23).
  EXPECT_EQ(popup.Left(), 300 - (-46));
  popup.SetLeft(10);
  popup.SetTop(10);
  EXPECT_EQ(popup.WindowRect(), (TRect{-36, 233, 64, 283}));
}

TEST_F(TWindowTest, ExtremeCoordinatesWrapInsteadOfOverflowing) {
  TWindow w(desk.CreateTopLevel("Frame", "f", {INT32_MAX - 10, INT32_MIN, INT32_MAX, INT32_MIN + 5}));
  w.SetLeft(INT32_MIN);
  w.SetWidth(INT32_MAX);
  EXPECT_EQ(w.Left(), INT32_MIN);
}

}  // namespace
