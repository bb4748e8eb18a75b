// The backend's read cache: it answers exactly what a backend without it
// answers, sees every change another client makes, and saves round trips.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "X11TestSupport.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

using X11Cache = X11Test;

// Everything a TWindow reads, as one comparable line.
std::string Describe(const TWindow& w) {
  const TRect r = w.WindowRect();
  const TRect b = w.BoundsRect();
  return std::to_string(w.IsValid()) + "|" + w.Text() + "|" + w.WindowClass() + "|" +
         std::to_string(w.Kind()) + "|" + std::to_string(w.State()) + "|" + std::to_string(w.Visible()) +
         "|" + std::to_string(w.Enabled()) + "|" + std::to_string(w.StayOnTop()) + "|" +
         std::to_string(w.ProcessID()) + "|" + std::to_string(w.ParentHandle()) + "|" +
         std::to_string(w.Style()) + "|" + std::to_string(w.ExStyle()) + "|" + std::to_string(w.MenuHandle()) +
         "|" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + "|" + std::to_string(b.Left) + "," + std::to_string(b.Top) + "," +
         std::to_string(b.Right) + "," + std::to_string(b.Bottom);
}

// The test's own windows as the component finds them (other tests may
// change the rest of the shared desktop meanwhile).
std::vector<std::string> Snapshot(WindowManager& manager, const std::vector<xcb_window_t>& ours) {
  ScopedWindowManager scope(manager);
  std::vector<std::string> lines;
  TQuendel q(nullptr);
  q.Refresh();
  for (int i = 0; i < q.Count(); ++i) {
    const TWindow* w = q.Items(i);
    if (std::find(ours.begin(), ours.end(), w->Handle()) == ours.end()) continue;
    lines.push_back(std::to_string(w->Handle()) + "|" + Describe(*w));
  }
  return lines;
}

TEST_F(X11Cache, AnswersWhatTheServerAnswers) {
  const xcb_window_t a = fx_->CreateTopLevel("Cache A", 30, 40, 300, 200);
  const xcb_window_t a1 = fx_->CreateChild(a, 5, 6, 50, 40, true, 1);
  const xcb_window_t a11 = fx_->CreateChild(a1, 1, 2, 10, 10);
  const xcb_window_t b = fx_->CreateTopLevel("Cache B", 60, 70, 300, 200);
  fx_->SetProperty(b, "WM_TRANSIENT_FOR", "WINDOW", 32, &a, 1);
  const xcb_window_t o = fx_->CreateOverride(400, 400, 30, 30);
  const std::vector<xcb_window_t> ours{a, a1, a11, b, o};
  ASSERT_TRUE(fx_->WaitManaged(a));
  ASSERT_TRUE(fx_->WaitManaged(b));
  TWindow(b).SetStayOnTop(true);
  TWindow(a).SetState(wsMinimized);

  x11::X11Options direct;
  direct.cache = false;
  auto uncached = x11::CreateX11WindowManager(direct);
  // Minimizing A takes its transient B along, and the window manager may
  // still be moving B's frame: wait (without the cache) until the desktop
  // holds still, so that the reads below see one and the same desktop.
  auto before = Snapshot(*uncached, ours);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto now = Snapshot(*uncached, ours);
    if (now == before) break;
    before = std::move(now);
  }
  // Read twice with the cache (cold, then warm) and once without.
  const auto cold = Snapshot(*wm_, ours);
  const auto warm = Snapshot(*wm_, ours);
  const auto plain = Snapshot(*uncached, ours);
  EXPECT_EQ(cold.size(), ours.size());
  EXPECT_EQ(cold, plain);
  EXPECT_EQ(warm, plain);
}

TEST_F(X11Cache, SeesEveryChangeOfAnotherClientAtOnce) {
  x11::X11Options options;
  options.syncIntervalMs = 60000;  // only events keep the cache current here
  auto lazy = x11::CreateX11WindowManager(options);
  ScopedWindowManager scope(*lazy);
  auto fx = std::make_unique<XFixture>();  // connected after the backend

  const xcb_window_t a = fx->CreateTopLevel("Before", 30, 40, 300, 200);
  const xcb_window_t child = fx->CreateChild(a, 5, 6, 50, 40);
  ASSERT_TRUE(fx->WaitManaged(a));
  TQuendel q(nullptr);
  q.Refresh();  // everything is in the cache now
  TWindow w(a), c(child);
  ASSERT_EQ(w.Text(), "Before");
  ASSERT_EQ(c.BoundsRect(), (TRect{5, 6, 55, 46}));
  ASSERT_TRUE(c.Visible());

  fx->SetString(a, "_NET_WM_NAME", "UTF8_STRING", "After");
  EXPECT_EQ(w.Text(), "After");
  fx->SetString(a, "WM_CLASS", "STRING", std::string("i\0NewClass\0", 11));
  EXPECT_EQ(w.WindowClass(), "NewClass");
  fx->Configure(child, 7, 8, 20, 30);
  EXPECT_EQ(c.BoundsRect(), (TRect{7, 8, 27, 38}));
  fx->Unmap(child);
  EXPECT_FALSE(c.Visible());
  fx->Map(child);
  EXPECT_TRUE(c.Visible());
  const xcb_window_t late = fx->CreateChild(a, 1, 1, 5, 5);
  q.Refresh();
  EXPECT_GE(IndexOf(q, late), 0) << "a new child is enumerated";
  const xcb_window_t other = fx->CreateTopLevel("Other parent", 300, 300, 100, 100);
  xcb_reparent_window(fx->Connection(), child, other, 3, 4);
  fx->Sync();
  EXPECT_EQ(c.ParentHandle(), other);
  EXPECT_EQ(c.Left(), 3);
  fx->Destroy(late);
  EXPECT_FALSE(TWindow(late).IsValid());
  fx->Destroy(a);
  EXPECT_FALSE(w.IsValid());
  EXPECT_EQ(w.Text(), "");
}

TEST_F(X11Cache, AnEnumerationWithEveryReadTakesAFewRoundTrips) {
  for (int i = 0; i < 40; ++i) {
    const xcb_window_t t = fx_->CreateTopLevel("Many " + std::to_string(i), 10 + i, 10 + i, 100, 100);
    const xcb_window_t c = fx_->CreateChild(t, 1, 1, 20, 20);
    fx_->CreateChild(c, 1, 1, 5, 5);
  }
  fx_->Sync();
  // The round trip a read makes after 50 ms of silence from the server
  // depends on how fast this machine reads (a sanitizer build is slower),
  // not on batching: a manager that never makes it counts only the batches.
  x11::X11Options options;
  options.syncIntervalMs = 60000;
  auto manager = x11::CreateX11WindowManager(options);
  ScopedWindowManager scope(*manager);
  TQuendel q(nullptr);
  q.Refresh();  // warm up: atoms, the window manager's frames
  const x11::X11Stats before = manager->Stats();
  q.Refresh();
  std::size_t bytes = 0;
  for (int i = 0; i < q.Count(); ++i) {
    const TWindow* w = q.Items(i);
    bytes += w->Text().size() + w->WindowClass().size();
    const TRect r = w->WindowRect();
    bytes += static_cast<std::size_t>(r.Right != r.Left);
  }
  const x11::X11Stats after = manager->Stats();
  EXPECT_GE(q.Count(), 120);
  EXPECT_GT(bytes, 0u);
  EXPECT_LT(after.roundTrips - before.roundTrips, 30u)
      << "one round trip per tree level, not per window (" << q.Count() << " windows)";
}

}  // namespace
