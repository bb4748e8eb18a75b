// The Wayland backend on a running compositor (scripts/wayland-tests starts
// headless sway), with `swaymsg -t get_tree` as the oracle. Windows are made
// by quendel_wl_client. Exits 77 (skipped) without a compositor that lists
// its toplevels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "WaylandTestSupport.h"
#include "quendel/Quendel.h"
#include "quendel/utf.h"
#include "quendel/wayland/WaylandWindowManager.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::wltest;

namespace {

class WaylandSway : public ::testing::Test {
 protected:
  void SetUp() override {
    wayland::WaylandOptions options;
    options.stateTimeoutMs = 200;  // sway refuses states: keep each refusal short
    manager_ = wayland::CreateWaylandWindowManager(options);
    ASSERT_EQ(manager_->Unavailable(), "");
    if (!manager_->HasSwayIpc()) GTEST_SKIP() << "no sway IPC ($SWAYSOCK)";
    scope_ = std::make_unique<ScopedWindowManager>(*manager_);
  }

  std::vector<WindowHandle> Handles() {
    std::vector<WindowHandle> list;
    manager_->EnumWindows(
        [](WindowHandle h, std::intptr_t p) -> BOOL {
          reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(h);
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&list));
    return list;
  }

  // The handle of the listed window with this app id and title (as handed
  // out), once it is listed with a rectangle; 0 when it never is.
  WindowHandle Find(const std::string& appId, const std::string& text) {
    WindowHandle found = 0;
    WaitUntil([&] {
      for (const WindowHandle h : Handles()) {
        const TWindow w(h);
        if (w.WindowClass() == appId && w.Text() == text && w.Width() > 0) {
          found = h;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  static const nlohmann::json* Node(const std::vector<nlohmann::json>& nodes, const std::string& appId,
                                    const std::string& title) {
    for (const auto& n : nodes) {
      if (n.value("app_id", nlohmann::json()).is_string() && n["app_id"] == appId && n["name"].is_string() &&
          n["name"] == title) {
        return &n;
      }
    }
    return nullptr;
  }

  static TRect RectOf(const nlohmann::json& n) {
    const auto& r = n["rect"];
    const int x = r["x"], y = r["y"], w = r["width"], h = r["height"];
    return TRect{x, y, x + w, y + h};
  }

  std::unique_ptr<wayland::WaylandWindowManager> manager_;
  std::unique_ptr<ScopedWindowManager> scope_;
};

TEST_F(WaylandSway, EveryToplevelReadsAsSwayShowsIt) {
  WlClient a("quendel-or-a", "alpha"), b("quendel-or-b", "beta", "beta child"),
      c("quendel-float-or", "floating gamma");
  ASSERT_TRUE(a.Ready() && b.Ready() && c.Ready());
  const struct {
    const char* appId;
    const char* title;
    pid_t pid;
  } expected[] = {{"quendel-or-a", "alpha", a.Pid()},
                  {"quendel-or-b", "beta", b.Pid()},
                  {"quendel-or-b", "beta child", b.Pid()},
                  {"quendel-float-or", "floating gamma", c.Pid()}};
  std::map<std::string, WindowHandle> handles;
  for (const auto& e : expected) handles[e.title] = Find(e.appId, e.title);
  const std::vector<nlohmann::json> nodes = SwayWindows();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.title);
    const WindowHandle h = handles[e.title];
    ASSERT_NE(h, 0u);
    const nlohmann::json* node = Node(nodes, e.appId, e.title);
    ASSERT_NE(node, nullptr);
    const TWindow w(h);
    EXPECT_EQ(w.WindowRect(), RectOf(*node));
    EXPECT_EQ(w.ProcessID(), static_cast<std::int64_t>(e.pid));
    EXPECT_EQ(w.ProcessID(), (*node)["pid"].get<std::int64_t>());
    EXPECT_TRUE(w.Visible());
    EXPECT_TRUE(w.Enabled());
    EXPECT_EQ(w.State(), wsNormal);
    EXPECT_EQ(w.Kind(), wkWindow);
    int children = 0;
    manager_->EnumChildWindows(
        h, [](WindowHandle, std::intptr_t n) -> BOOL { return ++*reinterpret_cast<int*>(n), 1; },
        reinterpret_cast<std::intptr_t>(&children));
    EXPECT_EQ(children, 0);
  }
  // The child toplevel is owned by its parent, as a transient window is,
  // when the compositor names the parent: sway 1.7 binds version 3 but
  // sends every toplevel's parent as none, so there it is unowned.
  const std::int64_t owner = TWindow(handles["beta child"]).ParentHandle();
  EXPECT_TRUE(owner == 0 || owner == handles["beta"]) << owner;
  EXPECT_EQ(owner != 0, (TWindow(handles["beta child"]).Style() & WS_POPUP) != 0);
  EXPECT_EQ(TWindow(handles["beta"]).ParentHandle(), 0);
  EXPECT_EQ(manager_->ProtocolVersion(), 3u);
}

TEST_F(WaylandSway, AHandleStaysWithItsToplevelAndIsNeverReused) {
  auto first = std::make_unique<WlClient>("quendel-ids", "one");
  ASSERT_TRUE(first->Ready());
  const WindowHandle h = Find("quendel-ids", "one");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(first->Retitle(0, "one retitled"));
  EXPECT_TRUE(WaitUntil([&] { return TWindow(h).Text() == "one retitled"; }));
  first->Quit();
  EXPECT_TRUE(WaitUntil([&] { return manager_->IsWindow(h) == 0; }));
  WlClient second("quendel-ids", "one");
  ASSERT_TRUE(second.Ready());
  const WindowHandle again = Find("quendel-ids", "one");
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, h);
  EXPECT_EQ(manager_->IsWindow(h), 0);
}

TEST_F(WaylandSway, HostileTitlesReadAsValidUtf8AndStillMatchSwaysWindows) {
  const struct {
    const char* what;
    std::string sent;      // as given to the client (\xNN escapes)
    std::string expected;  // as read through TWindow
  } cases[] = {
      {"stray bytes", "bad \\xff\\xfe title", "bad \xEF\xBF\xBD\xEF\xBF\xBD title"},
      {"a sequence cut short", "cut \\xe2\\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a line break", "two\\x0alines", "two\nlines"},
      // A Wayland message holds at most 4 KiB: the longest title a client
      // can send (the cut to the caller's buffer is a unit test's).
      {"as long as a message allows", std::string(4000, 'x'), std::string(4000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WlClient client("quendel-hostile", c.sent);
    ASSERT_TRUE(client.Ready());
    WindowHandle h = 0;
    ASSERT_TRUE(WaitUntil([&] {
      for (const WindowHandle w : Handles()) {
        if (TWindow(w).WindowClass() == "quendel-hostile" && TWindow(w).Width() > 0) h = w;
      }
      return h != 0;
    })) << "listed, with sway's rectangle";
    const std::string text = TWindow(h).Text();
    EXPECT_TRUE(utf::IsValidUtf8(text));
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(TWindow(h).ProcessID(), client.Pid());
    client.Quit();
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsWindow(h) == 0; }));
  }
}

TEST_F(WaylandSway, AFloatingWindowMovesAndSizesAndEverythingElseIsRefused) {
  WlClient floating("quendel-float-w", "floating"), tiled("quendel-w", "tiled");
  ASSERT_TRUE(floating.Ready() && tiled.Ready());
  const WindowHandle f = Find("quendel-float-w", "floating");
  const WindowHandle t = Find("quendel-w", "tiled");
  ASSERT_NE(f, 0u);
  ASSERT_NE(t, 0u);
  const TRect tiledBefore = TWindow(t).WindowRect();

  const TRect target{40, 30, 40 + 333, 30 + 222};
  TWindow(f).SetWindowRect(target);
  EXPECT_EQ(TWindow(f).WindowRect(), target);
  EXPECT_EQ(RectOf(*Node(SwayWindows(), "quendel-float-w", "floating")), target);
  TWindow(f).SetLeft(100);
  EXPECT_EQ(TWindow(f).WindowRect(), (TRect{100, 30, 100 + 333, 30 + 222}));

  // What a compositor does not let another client do: nothing changes,
  // and the command answers failure where user32's does.
  EXPECT_EQ(manager_->SetWindowPos(t, 0, 5, 6, 70, 80, SWP_NOZORDER), 0);
  EXPECT_EQ(manager_->SetWindowPos(f, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
  EXPECT_EQ(manager_->SendMessageA(f, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("renamed")), 0);
  EXPECT_EQ(manager_->EnableWindow(f, 0), 0);
  for (const TWindowState s : {wsMinimized, wsMaximized}) TWindow(t).SetState(s);  // sway 1.7 ignores both
  TWindow(t).SetVisible(false);
  EXPECT_EQ(TWindow(t).WindowRect(), tiledBefore);
  EXPECT_EQ(TWindow(t).State(), wsNormal);
  EXPECT_TRUE(TWindow(t).Visible());
  EXPECT_EQ(TWindow(f).Text(), "floating");
  EXPECT_TRUE(TWindow(f).Enabled());
  EXPECT_FALSE(TWindow(f).StayOnTop());
}

TEST_F(WaylandSway, AWindowClosedDuringAnEnumerationReadsAsDestroyed) {
  auto doomed = std::make_unique<WlClient>("quendel-doomed", "doomed");
  WlClient stays("quendel-stays", "stays");
  ASSERT_TRUE(doomed->Ready() && stays.Ready());
  const WindowHandle gone = Find("quendel-doomed", "doomed");
  ASSERT_NE(gone, 0u);
  ASSERT_NE(Find("quendel-stays", "stays"), 0u);
  // The first window handed out closes the doomed one; every later read of
  // it answers as for a destroyed window, and the others read on.
  struct Walk {
    std::unique_ptr<WlClient>* doomed;
    std::vector<std::string> texts;
  } walk{&doomed, {}};
  manager_->EnumWindows(
      [](WindowHandle h, std::intptr_t p) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(p);
        if (*w->doomed) {
          (*w->doomed)->Quit();
          w->doomed->reset();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        w->texts.push_back(TWindow(h).Text());
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&walk));
  EXPECT_EQ(TWindow(gone).Text(), "");
  EXPECT_FALSE(TWindow(gone).IsValid());
  EXPECT_NE(std::find(walk.texts.begin(), walk.texts.end(), "stays"), walk.texts.end());
  EXPECT_EQ(std::find(walk.texts.begin() + 1, walk.texts.end(), "doomed"), walk.texts.end());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string reason = wayland::CreateWaylandWindowManager()->Unavailable();
  if (!reason.empty()) {
    std::cout << "skipped: " << reason << "\n";
    return 77;
  }
  return RUN_ALL_TESTS();
}
