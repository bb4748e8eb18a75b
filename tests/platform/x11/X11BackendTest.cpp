// The X11 backend on real windows under Xvfb and openbox: enumeration,
// reading and writing through TWindow and TQuendel.
#include <chrono>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "X11TestSupport.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

using X11Backend = X11Test;

TEST_F(X11Backend, EnumeratesClientWindowsNotFramesTopmostFirstWithTheirDescendants) {
  const xcb_window_t a = fx_->CreateTopLevel("Quendel A", 40, 50, 300, 200);
  const xcb_window_t a1 = fx_->CreateChild(a, 10, 20, 100, 50);
  const xcb_window_t a11 = fx_->CreateChild(a1, 1, 2, 30, 10);
  const xcb_window_t a2 = fx_->CreateChild(a, 150, 20, 100, 50);
  ASSERT_TRUE(fx_->WaitManaged(a));
  const xcb_window_t b = fx_->CreateTopLevel("Quendel B", 60, 70, 300, 200);
  ASSERT_TRUE(fx_->WaitManaged(b));
  const xcb_window_t frameA = fx_->Parent(a);
  ASSERT_NE(frameA, fx_->Root()) << "openbox frames its windows";

  TQuendel q(nullptr);
  q.Refresh();
  const int ia = IndexOf(q, a);
  const int ib = IndexOf(q, b);
  ASSERT_GE(ia, 0);
  ASSERT_GE(ib, 0);
  EXPECT_LT(ib, ia) << "B was mapped last, so it is above A";
  EXPECT_EQ(IndexOf(q, frameA), -1) << "the frame is not reported";
  EXPECT_EQ(IndexOf(q, fx_->Parent(b)), -1);
  // Descendants follow their top-level window depth first, topmost child
  // (the one created last) first.
  ASSERT_LT(ia + 3, q.Count());
  EXPECT_EQ(q.Items(ia + 1)->Handle(), a2);
  EXPECT_EQ(q.Items(ia + 2)->Handle(), a1);
  EXPECT_EQ(q.Items(ia + 3)->Handle(), a11);

  TWindow wa(a), wa1(a1), wa11(a11);
  EXPECT_EQ(wa.Kind(), wkWindow);
  EXPECT_EQ(wa1.Kind(), wkControl);
  EXPECT_EQ(wa11.Kind(), wkControl);
  EXPECT_EQ(wa.ParentHandle(), 0u);
  EXPECT_EQ(wa1.ParentHandle(), a);
  EXPECT_EQ(wa11.ParentHandle(), a1);
  EXPECT_EQ(wa.MenuHandle(), 0);
  EXPECT_EQ(TWindow(frameA).Kind(), wkWindow) << "a root child is top-level";
}

TEST_F(X11Backend, ReadsTextClassKindAndStylesOfAClientWindow) {
  const xcb_window_t a = fx_->CreateTopLevel("Halvory window", 40, 50, 300, 200, true, "halvory", "Halvory");
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a);
  EXPECT_TRUE(w.IsValid());
  EXPECT_EQ(w.Text(), "Halvory window");
  EXPECT_EQ(w.WindowClass(), "Halvory");
  EXPECT_EQ(w.Kind(), wkWindow);
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(w.Enabled());
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_FALSE(w.StayOnTop());
  EXPECT_EQ(w.Style() & (WS_CHILD | WS_VISIBLE | WS_POPUP), WS_VISIBLE);
  EXPECT_EQ(w.ProcessID(), static_cast<std::uint32_t>(getpid()));
  // What X11 does not have reads 0.
  EXPECT_EQ(w.AppInstance(), 0);
  EXPECT_EQ(w.ControlID(), 0);
  EXPECT_EQ(w.WindowFunction(), 0);
  EXPECT_EQ(w.ClassFunction(), 0);
  EXPECT_EQ(w.IconHandle(), 0);
  EXPECT_EQ(w.CursorHandle(), 0);
  EXPECT_EQ(w.BrushHandle(), 0);
  EXPECT_EQ(w.ClassStyle(), 0u);
  EXPECT_EQ(w.ResourceID(), 0);
}

TEST_F(X11Backend, TextFallsBackToWmNameInItsOwnEncoding) {
  const xcb_window_t a = fx_->CreateTopLevel("x", 40, 50, 200, 100);
  fx_->DeleteProperty(a, "_NET_WM_NAME");
  fx_->SetString(a, "WM_NAME", "STRING", "caf\xe9");  // ISO 8859-1
  EXPECT_EQ(TWindow(a).Text(), "caf\xc3\xa9");
  fx_->SetString(a, "WM_NAME", "COMPOUND_TEXT", "A\x1b%G\xe2\x82\xac\x1b%@B");
  EXPECT_EQ(TWindow(a).Text(), "A\xe2\x82\xac" "B");
  fx_->SetString(a, "WM_NAME", "UTF8_STRING", "\xce\xb1\xce\xb2");
  EXPECT_EQ(TWindow(a).Text(), "\xce\xb1\xce\xb2");
  fx_->SetString(a, "_NET_WM_NAME", "UTF8_STRING", "net name");
  EXPECT_EQ(TWindow(a).Text(), "net name") << "_NET_WM_NAME comes first";
  fx_->SetString(a, "_NET_WM_NAME", "UTF8_STRING", "");
  EXPECT_EQ(TWindow(a).Text(), "") << "an empty _NET_WM_NAME is the text";
}

TEST_F(X11Backend, ChildGeometryIsInTheParentsClientCoordinates) {
  const xcb_window_t a = fx_->CreateTopLevel("Geometry", 100, 120, 400, 300);
  const xcb_window_t child = fx_->CreateChild(a, 10, 20, 100, 50);
  const xcb_window_t bordered = fx_->CreateChild(a, 200, 30, 40, 20, true, 3);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow top(a), c(child), b(bordered);
  const TRect topRect = top.WindowRect();
  EXPECT_EQ(topRect.Right - topRect.Left, 400);
  EXPECT_EQ(topRect.Bottom - topRect.Top, 300);
  EXPECT_EQ(top.BoundsRect(), topRect) << "a top-level window's bounds are in screen coordinates";
  EXPECT_EQ(c.Left(), 10);
  EXPECT_EQ(c.Top(), 20);
  EXPECT_EQ(c.Width(), 100);
  EXPECT_EQ(c.Height(), 50);
  EXPECT_EQ(c.WindowRect(), (TRect{topRect.Left + 10, topRect.Top + 20, topRect.Left + 110, topRect.Top + 70}));
  // The border belongs to the window's outer rectangle.
  EXPECT_EQ(b.BoundsRect(), (TRect{200, 30, 246, 56}));

  c.SetLeft(30);
  EXPECT_EQ(c.BoundsRect(), (TRect{30, 20, 130, 70}));
  c.SetTop(5);
  c.SetWidth(60);
  c.SetHeight(25);
  EXPECT_EQ(c.BoundsRect(), (TRect{30, 5, 90, 30}));
  b.SetBoundsRect(b.BoundsRect());
  EXPECT_EQ(b.BoundsRect(), (TRect{200, 30, 246, 56})) << "writing back what was read moves nothing";
  b.SetWidth(20);
  EXPECT_EQ(b.BoundsRect(), (TRect{200, 30, 220, 56}));
}

TEST_F(X11Backend, MovesAndResizesAManagedWindowThroughTheWindowManager) {
  const xcb_window_t a = fx_->CreateTopLevel("Move me", 100, 120, 300, 200);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a);
  w.SetLeft(150);
  EXPECT_EQ(w.Left(), 150) << "the client's position, not the frame's";
  w.SetTop(160);
  EXPECT_EQ(w.Top(), 160);
  EXPECT_EQ(w.Left(), 150);
  w.SetWidth(320);
  EXPECT_EQ(w.Width(), 320);
  w.SetHeight(210);
  EXPECT_EQ(w.Height(), 210);
  EXPECT_EQ(w.WindowRect(), (TRect{150, 160, 470, 370}));
  w.SetBoundsRect(TRect{200, 220, 400, 380});
  EXPECT_EQ(w.BoundsRect(), (TRect{200, 220, 400, 380}));
  // The frame went along: the client sits inside it.
  const xcb_window_t frame = fx_->Parent(a);
  TWindow f(frame);
  EXPECT_LE(f.WindowRect().Left, 200);
  EXPECT_LE(f.WindowRect().Top, 220);
}

TEST_F(X11Backend, MinimizesMaximizesAndRestores) {
  const xcb_window_t a = fx_->CreateTopLevel("States", 100, 120, 300, 200);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a);
  const TRect normal = w.WindowRect();

  w.SetState(wsMinimized);
  EXPECT_EQ(w.State(), wsMinimized);
  EXPECT_TRUE(w.Visible()) << "a minimized window stays visible";
  EXPECT_EQ(fx_->WmState(a), 3);
  EXPECT_NE(w.Style() & WS_MINIMIZE, 0u);

  w.SetState(wsNormal);
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(fx_->WmState(a), 1);
  EXPECT_EQ(w.WindowRect(), normal);

  w.SetState(wsMaximized);
  EXPECT_EQ(w.State(), wsMaximized);
  EXPECT_NE(w.Style() & WS_MAXIMIZE, 0u);
  EXPECT_GT(w.Width(), 300);

  w.SetState(wsMinimized);
  EXPECT_EQ(w.State(), wsMinimized) << "IsZoomed is false while minimized";
  // SW_RESTORE brings it back to where it came from: maximized.
  ShowWindow(a, SW_RESTORE);
  EXPECT_EQ(w.State(), wsMaximized);

  w.SetState(wsNormal);
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(w.WindowRect(), normal);

  // From minimized, wsNormal ends normal even when it was maximized before.
  w.SetState(wsMaximized);
  w.SetState(wsMinimized);
  w.SetState(wsNormal);
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(w.WindowRect(), normal);
}

TEST_F(X11Backend, HidesAndShowsTopLevelAndChildWindows) {
  const xcb_window_t a = fx_->CreateTopLevel("Hide me", 100, 120, 300, 200);
  const xcb_window_t child = fx_->CreateChild(a, 10, 10, 50, 50);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a), c(child);
  EXPECT_TRUE(c.Visible());

  w.SetVisible(false);
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(c.Visible()) << "a child of a hidden window is hidden";
  EXPECT_EQ(w.Style() & WS_VISIBLE, 0u);
  EXPECT_NE(fx_->WmState(a), 1) << "the window manager withdrew it";
  EXPECT_TRUE(w.IsValid());
  {
    TQuendel q(nullptr);
    q.Refresh();
    EXPECT_GE(IndexOf(q, a), 0) << "a hidden window is still enumerated";
  }

  w.SetVisible(true);
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(c.Visible());
  EXPECT_TRUE(fx_->WaitManaged(a, 1000));

  c.SetVisible(false);
  EXPECT_FALSE(c.Visible());
  EXPECT_FALSE(fx_->Mapped(child));
  c.SetVisible(true);
  EXPECT_TRUE(c.Visible());

  // A minimized window's children stay visible, as on Windows.
  w.SetState(wsMinimized);
  EXPECT_TRUE(c.Visible());
  w.SetVisible(false);
  EXPECT_FALSE(w.Visible()) << "hiding a minimized window withdraws it";
  w.SetVisible(true);
  EXPECT_TRUE(w.Visible());
}

TEST_F(X11Backend, StaysOnTopThroughNetWmStateAbove) {
  const xcb_window_t a = fx_->CreateTopLevel("On top", 100, 120, 300, 200);
  const xcb_window_t b = fx_->CreateTopLevel("Other", 150, 150, 300, 200);
  ASSERT_TRUE(fx_->WaitManaged(a));
  ASSERT_TRUE(fx_->WaitManaged(b));
  TWindow w(a);
  EXPECT_FALSE(w.StayOnTop());
  w.SetStayOnTop(true);
  EXPECT_TRUE(w.StayOnTop());
  EXPECT_EQ(w.ExStyle() & WS_EX_TOPMOST, WS_EX_TOPMOST);
  {
    TQuendel q(nullptr);
    q.Refresh();
    EXPECT_LT(IndexOf(q, a), IndexOf(q, b)) << "a topmost window comes first";
  }
  w.SetStayOnTop(false);
  EXPECT_FALSE(w.StayOnTop());
}

TEST_F(X11Backend, WritesTheTextToBothNameProperties) {
  const xcb_window_t a = fx_->CreateTopLevel("Old", 100, 120, 300, 200);
  TWindow w(a);
  w.SetText("New title");
  EXPECT_EQ(w.Text(), "New title");
  w.SetText("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");  // "Grüße €": not all in ISO 8859-1
  EXPECT_EQ(w.Text(), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");
  fx_->DeleteProperty(a, "_NET_WM_NAME");
  EXPECT_EQ(w.Text(), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac") << "WM_NAME carries it as COMPOUND_TEXT";
  w.SetText("caf\xc3\xa9");
  fx_->DeleteProperty(a, "_NET_WM_NAME");
  EXPECT_EQ(w.Text(), "caf\xc3\xa9") << "WM_NAME carries it as STRING";
  w.SetText("");
  EXPECT_EQ(w.Text(), "");
}

TEST_F(X11Backend, TransientWindowsAreOwnedPopups) {
  const xcb_window_t owner = fx_->CreateTopLevel("Owner", 100, 120, 300, 200);
  const xcb_window_t dialog = fx_->CreateTopLevel("Dialog", 150, 150, 100, 80, false);
  fx_->SetProperty(dialog, "WM_TRANSIENT_FOR", "WINDOW", 32, &owner, 1);
  fx_->Map(dialog);
  ASSERT_TRUE(fx_->WaitManaged(dialog));
  TWindow d(dialog);
  EXPECT_EQ(d.ParentHandle(), owner);
  EXPECT_EQ(d.Kind(), wkWindow);
  EXPECT_NE(d.Style() & WS_POPUP, 0u);
  EXPECT_EQ(d.MenuHandle(), 0);
  // Bounds of an owned window are in the owner's client coordinates.
  const TRect ownerRect = TWindow(owner).WindowRect();
  const TRect r = d.WindowRect();
  EXPECT_EQ(d.BoundsRect(), (TRect{r.Left - ownerRect.Left, r.Top - ownerRect.Top, r.Right - ownerRect.Left,
                                   r.Bottom - ownerRect.Top}));
  d.SetLeft(d.Left() + 7);
  EXPECT_EQ(d.WindowRect().Left, r.Left + 7);
  // A window that names itself as its owner has none.
  fx_->SetProperty(dialog, "WM_TRANSIENT_FOR", "WINDOW", 32, &dialog, 1);
  EXPECT_EQ(d.ParentHandle(), 0u);
}

TEST_F(X11Backend, OverrideRedirectWindowsAreUnframedTopLevelWindows) {
  const xcb_window_t o = fx_->CreateOverride(300, 310, 80, 60);
  const xcb_window_t child = fx_->CreateChild(o, 5, 6, 10, 10);
  TQuendel q(nullptr);
  q.Refresh();
  const int i = IndexOf(q, o);
  ASSERT_GE(i, 0);
  EXPECT_EQ(q.Items(i + 1)->Handle(), child);
  TWindow w(o);
  EXPECT_EQ(w.Kind(), wkWindow);
  EXPECT_EQ(w.ParentHandle(), 0u);
  EXPECT_NE(w.Style() & WS_POPUP, 0u);
  EXPECT_EQ(w.WindowRect(), (TRect{300, 310, 380, 370}));
  w.SetLeft(320);
  EXPECT_EQ(w.WindowRect(), (TRect{320, 310, 400, 370}));
  w.SetVisible(false);
  EXPECT_FALSE(w.Visible());
  w.SetVisible(true);
  EXPECT_TRUE(w.Visible());
  w.SetState(wsMinimized);  // X has no minimized state without a window manager
  EXPECT_EQ(w.State(), wsNormal);
}

// _NET_WM_STATE is the window manager's to set: on a window it does not
// manage (override-redirect, or never mapped) a stray one is no state.
TEST_F(X11Backend, AStrayNetWmStateOnAnUnmanagedWindowReadsNormalAndNotTopmost) {
  const xcb_atom_t stray[3] = {fx_->Atom("_NET_WM_STATE_MAXIMIZED_VERT"), fx_->Atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                               fx_->Atom("_NET_WM_STATE_ABOVE")};
  const xcb_window_t managed = fx_->CreateTopLevel("Managed", 100, 120, 300, 200);
  ASSERT_TRUE(fx_->WaitManaged(managed));
  const struct {
    const char* what;
    xcb_window_t window;
  } cases[] = {
      {"override-redirect", fx_->CreateOverride(300, 310, 80, 60)},
      {"never mapped", fx_->CreateTopLevel("Withdrawn", 100, 120, 300, 200, /*map=*/false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fx_->SetProperty(c.window, "_NET_WM_STATE", "ATOM", 32, stray, 3);
    fx_->Sync();
    TWindow w(c.window);
    EXPECT_EQ(w.State(), wsNormal);
    EXPECT_FALSE(w.StayOnTop());
    EXPECT_EQ(w.Style() & WS_MAXIMIZE, 0u);
    EXPECT_EQ(w.ExStyle() & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(IsZoomed(c.window), 0);
  }
}

// Every read and write of a gone window is the conformance suite's
// (X11ConformanceTest.cpp); here, what only X11 adds: the window and its
// child were in the read cache when another client destroyed them, and the
// connection survives the errors their requests get.
TEST_F(X11Backend, AVanishedWindowReadsLikeADestroyedOne) {
  const xcb_window_t a = fx_->CreateTopLevel("Short-lived", 100, 120, 300, 200);
  const xcb_window_t child = fx_->CreateChild(a, 1, 1, 10, 10);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a), c(child);
  EXPECT_EQ(w.Text(), "Short-lived");  // now in the backend's cache
  EXPECT_TRUE(c.IsValid());
  EXPECT_EQ(c.ParentHandle(), a);
  fx_->Destroy(a);
  for (const TWindow* t : {&w, &c}) {
    SCOPED_TRACE(t == &w ? "the window" : "its child");
    EXPECT_FALSE(t->IsValid());
    EXPECT_EQ(t->Text(), "");
    EXPECT_EQ(t->ParentHandle(), 0u);
    EXPECT_FALSE(t->Visible());
    EXPECT_EQ(t->WindowRect(), TRect{});
    t->SetText("x");
    t->SetState(wsMaximized);
    t->SetLeft(5);
  }
  EXPECT_EQ(wm_->Unavailable(), "") << "the connection survived every error";
  TWindow never(0x7FFFFF00u);  // a handle that never named a window
  EXPECT_FALSE(never.IsValid());
  EXPECT_EQ(never.WindowRect(), TRect{});
}

TEST_F(X11Backend, SearchFiltersWorkOnRealWindowsWithUnicodeCase) {
  const xcb_window_t a = fx_->CreateTopLevel("Fen\xc3\xaatre \xc3\xa9t\xc3\xa9 quendel", 100, 120, 300, 200,
                                             true, "halvory", "HalvoryCase");
  const xcb_window_t child = fx_->CreateChild(a, 1, 1, 10, 10);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TQuendel q(nullptr);
  q.SetSearchFilters({sfText});
  q.SetSearchText("\xc3\x89T\xc3\x89");  // "ÉTÉ" matches "été"
  EXPECT_GE(IndexOf(q, a), 0);
  q.SetSearchFilters({sfClass, sfExact});
  q.SetSearchClass("halvorycase");
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(IndexOf(q, a), 0);
  q.SetSearchFilters({sfKind});
  q.SetSearchKind(wkControl);
  EXPECT_GE(IndexOf(q, child), 0);
  EXPECT_EQ(IndexOf(q, a), -1);
  char buf[] = "\xc3\xa9\xc3\xa0z\xce\xb1\xd1\x8f";  // éàzαя
  CharUpperBuffA(buf, sizeof buf - 1);
  EXPECT_STREQ(buf, "\xc3\x89\xc3\x80Z\xce\x91\xd0\xaf");
}

TEST_F(X11Backend, ReadsAStockClient) {
  const std::string title = "quendel-xterm-" + std::to_string(getpid());
  const std::string pidText = Shell("xterm -T '" + title + "' -geometry 40x10+200+150 >/dev/null 2>&1 & echo $!");
  const auto pid = static_cast<std::uint32_t>(std::stoul(pidText));
  struct Reaper {
    std::uint32_t pid;
    ~Reaper() { Shell("kill " + std::to_string(pid) + " 2>/dev/null"); }
  } reaper{pid};
  xcb_window_t w = XCB_NONE;
  ASSERT_TRUE(WaitUntil([&] { return (w = fx_->FindByName(title)) != XCB_NONE && fx_->WaitManaged(w, 10); }, 10000));
  TWindow t(w);
  EXPECT_EQ(t.Text(), title);
  EXPECT_EQ(t.WindowClass(), "XTerm");
  EXPECT_EQ(t.Kind(), wkWindow);
  EXPECT_EQ(t.ProcessID(), pid);
  EXPECT_EQ(t.State(), wsNormal);
  TQuendel q(nullptr);
  q.Refresh();
  const int i = IndexOf(q, w);
  ASSERT_GE(i, 0);
  ASSERT_LT(i + 1, q.Count());
  EXPECT_EQ(q.Items(i + 1)->ParentHandle(), w) << "xterm's VT100 widget window";
  EXPECT_EQ(q.Items(i + 1)->Kind(), wkControl);
  t.SetText("renamed xterm");
  EXPECT_EQ(t.Text(), "renamed xterm");
  t.SetState(wsMinimized);
  EXPECT_EQ(t.State(), wsMinimized);
  t.SetState(wsNormal);
  EXPECT_EQ(t.State(), wsNormal);
  // The window manager may still be settling the restored window on a busy
  // machine; move it only once its rectangle has held still.
  TRect last = t.WindowRect();
  EXPECT_TRUE(WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const TRect now = t.WindowRect();
    const bool still = now == last;
    last = now;
    return still;
  }));
  t.SetLeft(260);
  EXPECT_EQ(t.Left(), 260);
  Shell("kill " + std::to_string(pid));
  EXPECT_TRUE(WaitUntil([&] { return !t.IsValid(); })) << "the window went with its process";
}

TEST_F(X11Backend, MessageBeepRingsTheBell) { EXPECT_EQ(MessageBeep(MB_OK), 1); }

}  // namespace
