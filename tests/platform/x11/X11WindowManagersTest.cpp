// Every write of the X11 backend against whatever window manager runs on
// $DISPLAY, on two kinds of window: a stock xterm (size steps of a
// character cell) and a fixed-size window (minimum size = maximum size).
// scripts/x11-wm-tests runs it under several window managers and prints
// what passed where; each test records the median time of its writes
// (write_ms) for that table.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XFixture.h"
#include "quendel/Quendel.h"
#include "quendel/x11/X11WindowManager.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

// What WM_NORMAL_HINTS allows of a size.
struct SizeHints {
  std::int64_t minW = 1, minH = 1, maxW = 32767, maxH = 32767, incW = 1, incH = 1, baseW = 0, baseH = 0;
};

SizeHints ReadSizeHints(xcb_connection_t* c, xcb_window_t w) {
  SizeHints h;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
  if (r == nullptr) return h;
  if (r->format == 32 && xcb_get_property_value_length(r) >= 18 * 4) {
    const auto* v = static_cast<const std::int32_t*>(xcb_get_property_value(r));
    const std::uint32_t flags = static_cast<std::uint32_t>(v[0]);
    if (flags & (1u << 4)) h.minW = v[5], h.minH = v[6];  // PMinSize
    if (flags & (1u << 5)) h.maxW = v[7], h.maxH = v[8];  // PMaxSize
    if (flags & (1u << 6)) h.incW = std::max(1, v[9]), h.incH = std::max(1, v[10]);  // PResizeInc
    if (flags & (1u << 8)) h.baseW = v[15], h.baseH = v[16];  // PBaseSize
  }
  free(r);
  return h;
}

// Whether `got` is what a window manager may make of `asked` under the
// hints: within the limits and less than one step off.
bool SizeFits(std::int64_t asked, std::int64_t got, std::int64_t min, std::int64_t max, std::int64_t inc) {
  const std::int64_t want = std::clamp(asked, min, max);
  return got >= min && got <= max && got > want - inc && got < want + inc;
}

// The two windows every test runs on, shared by the whole run.
struct Subjects {
  std::unique_ptr<XFixture> fx;
  pid_t xterm = -1;
  xcb_window_t xtermWindow = 0;
  xcb_window_t fixed = 0;
};
Subjects* subjects = nullptr;

// The place every test starts from.
constexpr TRect kHome{120, 140, 0, 0};

class X11WindowManagerWrites : public ::testing::TestWithParam<const char*> {
 public:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    subjects = new Subjects;
    subjects->fx = std::make_unique<XFixture>();
    const std::string title = "Quendel xterm " + std::to_string(getpid());
    subjects->xterm = fork();
    if (subjects->xterm == 0) {
      execlp("xterm", "xterm", "-T", title.c_str(), "-geometry", "80x24+120+140", static_cast<char*>(nullptr));
      _exit(127);
    }
    WaitUntil([&] { return (subjects->xtermWindow = subjects->fx->FindByName(title)) != 0; }, 10000);
    // A fixed-size dialog: minimum = maximum size, position and size given
    // by the user.
    subjects->fixed = subjects->fx->CreateTopLevel("Quendel fixed", 120, 140, 240, 160, /*map=*/false);
    std::uint32_t hints[18] = {};
    hints[0] = 1u | 2u | (1u << 4) | (1u << 5);  // USPosition, USSize, PMinSize, PMaxSize
    hints[1] = 120, hints[2] = 140, hints[3] = 240, hints[4] = 160;
    hints[5] = 240, hints[6] = 160, hints[7] = 240, hints[8] = 160;
    subjects->fx->SetProperty(subjects->fixed, "WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, hints, 18);
    subjects->fx->Map(subjects->fixed);
    subjects->fx->WaitManaged(subjects->fixed, 5000);
  }

  static void TearDownTestSuite() {
    if (subjects == nullptr) return;
    if (subjects->xterm > 0) {
      kill(subjects->xterm, SIGTERM);
      waitpid(subjects->xterm, nullptr, 0);
    }
    delete subjects;
    subjects = nullptr;
  }

 protected:
  void SetUp() override {
    if (subjects == nullptr) GTEST_SKIP() << "DISPLAY is not set";
    w_ = std::string(GetParam()) == "xterm" ? subjects->xtermWindow : subjects->fixed;
    ASSERT_NE(w_, 0u) << GetParam() << " did not come up";
    // A window manager on a machine busy with other builds may take longer
    // than the interactive limits to carry a write out; a write that is
    // done sooner still ends as soon as it is, so the times are unchanged.
    x11::X11Options options;
    options.stateTimeoutMs = 3000;
    options.geometryTimeoutMs = 2000;
    manager_ = x11::CreateX11WindowManager(options);
    ASSERT_EQ(manager_->Unavailable(), "");
    scope_ = std::make_unique<ScopedWindowManager>(*manager_);
    // Start from a visible, normal, not topmost window at home.
    TWindow w(w_);
    w.SetVisible(true);
    w.SetState(wsNormal);
    w.SetStayOnTop(false);
    const TRect r = w.WindowRect();
    w.SetWindowRect({kHome.Left, kHome.Top, kHome.Left + (r.Right - r.Left), kHome.Top + (r.Bottom - r.Top)});
    hints_ = ReadSizeHints(subjects->fx->Connection(), w_);
  }

  void TearDown() override {
    if (!times_.empty()) {
      std::sort(times_.begin(), times_.end());
      RecordProperty("write_ms", std::to_string(times_[times_.size() / 2]));
    }
    scope_.reset();
    manager_.reset();
  }

  // Runs one write and keeps its time.
  void Write(const std::function<void()>& write) {
    const auto start = std::chrono::steady_clock::now();
    write();
    times_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }

  xcb_window_t w_ = 0;
  SizeHints hints_;
  std::vector<double> times_;
  std::unique_ptr<x11::X11WindowManager> manager_;
  std::unique_ptr<ScopedWindowManager> scope_;
};

TEST_P(X11WindowManagerWrites, Move) {
  TWindow w(w_);
  const TRect before = w.WindowRect();
  const struct {
    std::int32_t x, y;
  } targets[] = {{300, 260}, {57, 83}, {kHome.Left, kHome.Top}};
  for (const auto& t : targets) {
    SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y));
    Write([&] { w.SetWindowRect({t.x, t.y, t.x + (before.Right - before.Left), t.y + (before.Bottom - before.Top)}); });
    EXPECT_EQ(w.WindowRect(),
              (TRect{t.x, t.y, t.x + (before.Right - before.Left), t.y + (before.Bottom - before.Top)}));
  }
}

TEST_P(X11WindowManagerWrites, Resize) {
  TWindow w(w_);
  const TRect before = w.WindowRect();
  const struct {
    std::int32_t dw, dh;
  } changes[] = {{64, 45}, {-50, -30}, {0, 0}};
  for (const auto& d : changes) {
    const std::int32_t width = (before.Right - before.Left) + d.dw, height = (before.Bottom - before.Top) + d.dh;
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Write([&] { w.SetWindowRect({before.Left, before.Top, before.Left + width, before.Top + height}); });
    const TRect r = w.WindowRect();
    EXPECT_EQ(r.Left, before.Left);
    EXPECT_EQ(r.Top, before.Top);
    EXPECT_TRUE(SizeFits(width, r.Right - r.Left, hints_.minW, hints_.maxW, hints_.incW)) << r.Right - r.Left;
    EXPECT_TRUE(SizeFits(height, r.Bottom - r.Top, hints_.minH, hints_.maxH, hints_.incH)) << r.Bottom - r.Top;
  }
}

TEST_P(X11WindowManagerWrites, MinimizeAndRestore) {
  TWindow w(w_);
  const TRect before = w.WindowRect();
  Write([&] { w.SetState(wsMinimized); });
  EXPECT_EQ(w.State(), wsMinimized);
  EXPECT_TRUE(w.Visible());
  Write([&] { w.SetState(wsNormal); });
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(w.WindowRect(), before);
}

TEST_P(X11WindowManagerWrites, MaximizeAndRestore) {
  TWindow w(w_);
  const TRect before = w.WindowRect();
  Write([&] { w.SetState(wsMaximized); });
  if (hints_.minW == hints_.maxW && hints_.minH == hints_.maxH && w.State() == wsNormal) {
    // A window manager may refuse to maximize a window that cannot grow:
    // then nothing changed.
    EXPECT_EQ(w.WindowRect(), before);
  } else {
    EXPECT_EQ(w.State(), wsMaximized);
  }
  Write([&] { w.SetState(wsNormal); });
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(w.WindowRect(), before);
}

TEST_P(X11WindowManagerWrites, MoveAfterMaximizeAndRestore) {
  TWindow w(w_);
  Write([&] { w.SetState(wsMaximized); });
  Write([&] { w.SetState(wsNormal); });
  const TRect before = w.WindowRect();
  Write([&] { w.SetWindowRect({200, 180, 200 + (before.Right - before.Left), 180 + (before.Bottom - before.Top)}); });
  EXPECT_EQ(w.WindowRect(), (TRect{200, 180, 200 + (before.Right - before.Left), 180 + (before.Bottom - before.Top)}));
}

TEST_P(X11WindowManagerWrites, Topmost) {
  TWindow w(w_);
  Write([&] { w.SetStayOnTop(true); });
  EXPECT_TRUE(w.StayOnTop());
  Write([&] { w.SetStayOnTop(false); });
  EXPECT_FALSE(w.StayOnTop());
}

TEST_P(X11WindowManagerWrites, HideAndShow) {
  TWindow w(w_);
  // Away from where the window's hints place it: a window manager places a
  // window it maps again, and the backend must put it back.
  const TRect home = w.WindowRect();
  w.SetWindowRect({300, 260, 300 + (home.Right - home.Left), 260 + (home.Bottom - home.Top)});
  const TRect before = w.WindowRect();
  Write([&] { w.SetVisible(false); });
  EXPECT_FALSE(w.Visible());
  Write([&] { w.SetVisible(true); });
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.State(), wsNormal);
  EXPECT_EQ(w.WindowRect(), before);
}

TEST_P(X11WindowManagerWrites, Text) {
  TWindow w(w_);
  const std::string old = w.Text();
  Write([&] { w.SetText("Quendel \xe2\x82\xac text"); });
  EXPECT_EQ(w.Text(), "Quendel \xe2\x82\xac text");
  Write([&] { w.SetText(old); });
  EXPECT_EQ(w.Text(), old);
}

INSTANTIATE_TEST_SUITE_P(On, X11WindowManagerWrites, ::testing::Values("xterm", "fixed"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
