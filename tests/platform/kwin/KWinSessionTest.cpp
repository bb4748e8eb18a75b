// The KWin backend on the running KWin, beyond the conformance suite: the
// watch script's life and the events it pushes, and handles that two
// managers (two processes' worth of connections) give alike.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <utility>
#include <vector>

#include "../wayland/WaylandTestSupport.h"
#include "quendel/kwin/KWinWindowManager.h"

namespace {

using namespace quendel;
using namespace quendel::wltest;

WindowHandle FindByText(wm::WindowManager& m, const std::string& text) {
  struct Search {
    wm::WindowManager* manager;
    const std::string* text;
    WindowHandle found;
  } search{&m, &text, 0};
  m.EnumWindows(
      [](WindowHandle h, std::intptr_t p) -> wm::BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        char buffer[256];
        s->manager->GetWindowTextA(h, buffer, sizeof buffer);
        if (*s->text == buffer) s->found = h;
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&search));
  return search.found;
}

std::vector<std::pair<std::uint32_t, WindowHandle>>* g_events = nullptr;

void OnEvent(wm::HWINEVENTHOOK, std::uint32_t event, WindowHandle hwnd, std::int32_t, std::int32_t, std::uint32_t,
             std::uint32_t, std::intptr_t) {
  if (g_events != nullptr) g_events->emplace_back(event, hwnd);
}

TEST(KWinSession, AWindowsHandleIsTheSameInEveryManager) {
  WlClient client("quendel-kwin-session", "KWin session handles");
  ASSERT_TRUE(client.Ready());
  auto a = kwin::CreateKWinWindowManager(kwin::KWinOptions{});
  auto b = kwin::CreateKWinWindowManager(kwin::KWinOptions{});
  WindowHandle h = 0;
  ASSERT_TRUE(WaitUntil([&] { return (h = FindByText(*a, "KWin session handles")) != 0; }));
  EXPECT_EQ(FindByText(*b, "KWin session handles"), h);
  std::uint32_t pid = 0;
  b->GetWindowThreadProcessId(h, &pid);
  EXPECT_EQ(pid, static_cast<std::uint32_t>(client.Pid()));
}

TEST(KWinSession, AHookKeepsOneScriptLoadedThatReportsCreateRetitleAndDestroy) {
  auto m = kwin::CreateKWinWindowManager(kwin::KWinOptions{});
  ASSERT_EQ(m->Unavailable(), "");
  EXPECT_TRUE(m->LoadedScripts().empty());
  std::vector<std::pair<std::uint32_t, WindowHandle>> events;
  g_events = &events;
  const wm::HWINEVENTHOOK hook = m->SetWinEventHook(wm::EVENT_MIN, wm::EVENT_MAX, &OnEvent, 0);
  ASSERT_NE(hook, 0u);
  EXPECT_EQ(m->LoadedScripts().size(), 1u);
  EXPECT_NE(m->PlasmaMajor(), 0);

  auto client = std::make_unique<WlClient>("quendel-kwin-session", "KWin session watched");
  ASSERT_TRUE(client->Ready());
  WindowHandle h = 0;
  const auto saw = [&](std::uint32_t event) {
    for (const auto& [e, w] : events) {
      if (e == event && (h == 0 || w == h)) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] {
    m->PumpEvents(50);
    return saw(wm::EVENT_OBJECT_CREATE);
  }));
  h = FindByText(*m, "KWin session watched");
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(saw(wm::EVENT_OBJECT_CREATE));  // named by the handle the list gives
  events.clear();
  ASSERT_TRUE(client->Retitle(0, "KWin session retitled"));
  EXPECT_TRUE(WaitUntil([&] {
    m->PumpEvents(50);
    return saw(wm::EVENT_OBJECT_NAMECHANGE);
  }));
  client.reset();
  EXPECT_TRUE(WaitUntil([&] {
    m->PumpEvents(50);
    return saw(wm::EVENT_OBJECT_DESTROY);
  }));
  EXPECT_EQ(m->IsWindow(h), 0);

  EXPECT_EQ(m->UnhookWinEvent(hook), 1);
  EXPECT_TRUE(m->LoadedScripts().empty());
  g_events = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string reason = quendel::kwin::CreateKWinWindowManager()->Unavailable();
  if (!reason.empty()) {
    std::cout << "skipped: " << reason << "\n";
    return 77;
  }
  return RUN_ALL_TESTS();
}
