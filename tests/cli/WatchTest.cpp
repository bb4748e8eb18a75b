// quendel watch, in-process on a simulated desktop. The desktop plays the
// part of the other programs on a clock of its own: the steps of a script
// happen a second apart (or as far apart as a test says), each ending the
// command's wait as an event would, and a second after the last one the
// command is stopped as SIGINT would. The command's clock is the desktop's,
// so how long a rectangle holds still is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quendel/TextForms.h"
#include "quendel/sim/SimAccessibility.h"
#include "quendel/sim/SimDesktop.h"
#include "quendel_cli.h"

using namespace quendel;
using nlohmann::json;
using quendel::sim::SimDesktop;

namespace {

struct Result {
  int code;
  std::string out, err;
};

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Clock::time_point simulatedNow{};
Clock::time_point SimulatedNow() { return simulatedNow; }

class LosableDesktop : public SimDesktop {
 public:
  std::string lost;
  std::string Unavailable() override { return lost; }
  // Called with the time the command waits for; it advances the clock.
  std::function<void(std::uint32_t)> onWait;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override {
    if (onWait) onWait(timeoutMs);
    return SimDesktop::PumpEvents(timeoutMs);
  }
};

using Step = std::function<void()>;

class WatchTest : public ::testing::Test {
 protected:
  WatchTest() { desk.SetCodePage(wm::CP_UTF8); }

  // Runs `quendel watch ARGS` while the steps happen, `gapMs` apart.
  Result Watch(std::vector<Step> steps, std::vector<std::string> args = {"--format", "json"},
               int gapMs = 1000) {
    std::size_t next = 0;
    Clock::time_point last = simulatedNow;
    desk.onWait = [&](std::uint32_t timeoutMs) {
      const Clock::time_point end = simulatedNow + milliseconds(timeoutMs);
      const Clock::time_point due = last + milliseconds(next < steps.size() ? gapMs : 1000);
      if (due > end) {
        simulatedNow = end;
        return;
      }
      simulatedNow = std::max(simulatedNow, due);
      last = simulatedNow;
      if (next < steps.size()) {
        steps[next++]();
      } else {
        cli::StopWatching();
      }
    };
    args.insert(args.begin(), {"quendel", "watch"});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    cli::SetWatchClock(&SimulatedNow);
    const int code = cli::RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err);
    cli::SetWatchClock(nullptr);
    desk.onWait = {};
    return {code, out.str(), err.str()};
  }

  static std::vector<json> Lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  static std::vector<std::string> Events(const std::vector<json>& lines) {
    std::vector<std::string> events;
    for (const json& line : lines) events.push_back(line.at("event"));
    return events;
  }

  // The window as `list --format json` gives it.
  json Listed(WindowHandle h) {
    const char* argv[] = {"quendel", "list", "--format", "json"};
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunQuendel(4, argv, out, err), 0) << err.str();
    for (const json& row : json::parse(out.str())) {
      if (row.at("handle") == Hex8(h)) return row;
    }
    return json();
  }

  LosableDesktop desk;
  wm::ScopedWindowManager scope{desk};
  WindowHandle editor = desk.CreateTopLevel("Notepad", "notes.txt", {100, 50, 500, 350});
  WindowHandle button = desk.CreateChild(editor, "Button", "OK", {10, 220, 90, 250});
  WindowHandle other = desk.CreateTopLevel("Shell_TrayWnd", "", {0, 1000, 1920, 1080});
};

TEST_F(WatchTest, EachKindOfChangeGivesItsLine) {
  const auto send = [this](WindowHandle h, const char* text) {
    desk.SendMessageA(h, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text));
  };
  const auto pos = [this](WindowHandle h, WindowHandle after, std::uint32_t flags) {
    desk.SetWindowPos(h, after, 120, 70, 300, 200, flags);
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
  } cases[] = {
      {"retitle", {[&] { send(editor, "other.txt"); }}, {"text"}},
      {"same title again: still a retitle", {[&] { send(editor, "notes.txt"); }}, {"text"}},
      {"move", {[&] { pos(editor, 0, wm::SWP_NOSIZE | wm::SWP_NOZORDER); }}, {"moved"}},
      {"resize", {[&] { pos(editor, 0, wm::SWP_NOMOVE | wm::SWP_NOZORDER); }}, {"moved"}},
      {"move a control", {[&] { pos(button, 0, wm::SWP_NOSIZE | wm::SWP_NOZORDER); }}, {"moved"}},
      {"minimize", {[&] { desk.ShowWindow(editor, wm::SW_SHOWMINNOACTIVE); }}, {"state"}},
      {"maximize, restore",
       {[&] { desk.ShowWindow(editor, wm::SW_SHOWMAXIMIZED); }, [&] { desk.ShowWindow(editor, wm::SW_RESTORE); }},
       {"state", "state"}},
      {"hide, show",
       {[&] { desk.ShowWindow(editor, wm::SW_HIDE); }, [&] { desk.ShowWindow(editor, wm::SW_SHOWNA); }},
       {"hidden", "shown"}},
      {"topmost, not topmost",
       {[&] { pos(editor, wm::HWND_TOPMOST, wm::SWP_NOMOVE | wm::SWP_NOSIZE); },
        [&] { pos(editor, wm::HWND_NOTOPMOST, wm::SWP_NOMOVE | wm::SWP_NOSIZE); }},
       {"topmost", "topmost"}},
      {"disable: not a fact watch shows", {[&] { desk.EnableWindow(editor, 0); }}, {}},
      {"create", {[&] { desk.CreateTopLevel("New", "new", {0, 0, 10, 10}); }}, {"created"}},
      {"destroy with a child", {[&] { desk.Destroy(editor); }}, {"destroyed", "destroyed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Watch(c.steps);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Events(Lines(r.out)), c.events);
    // New windows for the next case.
    desk.Destroy(editor);
    desk.Destroy(other);
    editor = desk.CreateTopLevel("Notepad", "notes.txt", {100, 50, 500, 350});
    button = desk.CreateChild(editor, "Button", "OK", {10, 220, 90, 250});
    other = desk.CreateTopLevel("Shell_TrayWnd", "", {0, 1000, 1920, 1080});
  }
}

TEST_F(WatchTest, LinesComeInOrderWithTheListFields) {
  WindowHandle created = 0;
  const Result r = Watch({
      [&] { created = desk.CreateTopLevel("New", "fresh", {10, 20, 110, 220}); },
      [&] { desk.SendMessageA(created, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("renamed")); },
      [&] { desk.SetWindowPos(created, 0, 30, 40, 0, 0, wm::SWP_NOSIZE | wm::SWP_NOZORDER); },
      [&] { desk.ShowWindow(created, wm::SW_SHOWMINNOACTIVE); },
      [&] { desk.Destroy(created); },
  });
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(Events(lines), (std::vector<std::string>{"created", "text", "moved", "state", "destroyed"}));
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (const json& line : lines) {
    EXPECT_EQ(line.at("handle"), Hex8(created));
    EXPECT_TRUE(std::regex_match(line.at("time").get<std::string>(), iso)) << line;
  }
  EXPECT_EQ(lines[1].at("text"), "renamed");
  EXPECT_EQ(lines[2].at("left"), 30);
  EXPECT_EQ(lines[3].at("state"), "minimized");
  // A destroyed window: what it was is gone, only its handle is left.
  EXPECT_EQ(lines[4].size(), 3u) << lines[4];

  // Each line is the window as list gives it, with the event, the time
  // and whether it is topmost.
  const WindowHandle kept = desk.CreateTopLevel("Kept", "kept", {5, 6, 50, 60});
  const Result again = Watch({[&] { desk.SetWindowPos(kept, wm::HWND_TOPMOST, 0, 0, 0, 0, wm::SWP_NOMOVE | wm::SWP_NOSIZE); }});
  ASSERT_EQ(again.code, 0) << again.err;
  const auto ordered = nlohmann::ordered_json::parse(again.out);
  std::vector<std::string> keys;
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "time", "handle", "parent", "kind", "class", "text",
                                            "left", "top", "width", "height", "visible", "state", "pid", "process", "topmost"}));
  json expected = Listed(kept);
  expected["event"] = "topmost";
  expected["time"] = ordered.at("time");
  expected["topmost"] = true;
  EXPECT_EQ(json::parse(again.out), expected);
}

TEST_F(WatchTest, FiltersApplyToTheWindowAfterTheChange) {
  const auto send = [this](WindowHandle h, const char* text) {
    desk.SendMessageA(h, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text));
  };
  const Result r = Watch(
      {
          [&] { send(other, "not watched"); },        // no "report" in it
          [&] { send(editor, "report.txt"); },        // passes from now on
          [&] { send(button, "Report"); },            // any letter case
          [&] { send(editor, "draft.txt"); },         // passes no more: no line
          [&] { desk.Destroy(button); },              // passed when last seen
          [&] { desk.Destroy(editor); },              // did not
      },
      {"--text", "report", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(Events(lines), (std::vector<std::string>{"text", "text", "destroyed"}));
  EXPECT_EQ(lines[0].at("handle"), Hex8(editor));
  EXPECT_EQ(lines[1].at("handle"), Hex8(button));
  EXPECT_EQ(lines[2].at("handle"), Hex8(button));

  const WindowHandle go = desk.CreateChild(other, "Button", "Go", {0, 0, 10, 10});
  const WindowHandle buttons = desk.CreateChild(other, "Buttons", "", {0, 0, 10, 10});
  const Result controls = Watch({[&] { send(other, "x"); }, [&] { send(go, "y"); }, [&] { send(buttons, "z"); }},
                                {"--kind", "control", "--class", "button", "--exact", "--format", "json"});
  ASSERT_EQ(controls.code, 0) << controls.err;
  const std::vector<json> only = Lines(controls.out);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].at("handle"), Hex8(go));
}

TEST_F(WatchTest, ChangesNotYetReadComeAsTheLatestStateWithEveryRetitleCounted) {
  // 500 retitles and three moves before the command reads the window
  // again: the moves are one line, each retitle has its line, all with the
  // values the window has now.
  const Result r = Watch({[&] {
    for (int i = 1; i <= 500; ++i) {
      const std::string text = "title " + std::to_string(i);
      desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    }
    for (int x = 1; x <= 3; ++x) desk.SetWindowPos(editor, 0, x, 2, 0, 0, wm::SWP_NOSIZE | wm::SWP_NOZORDER);
  }});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_EQ(lines[0].at("event"), "moved");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("event"), "text");
    EXPECT_EQ(lines[i].at("text"), "title 500");
    EXPECT_EQ(lines[i].at("left"), 3);
  }

  // One retitle per wait: every one of them has its line.
  std::vector<Step> steps;
  for (int i = 1; i <= 500; ++i) {
    steps.push_back([this, i] {
      const std::string text = "burst " + std::to_string(i);
      desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    });
  }
  const Result burst = Watch(steps);
  ASSERT_EQ(burst.code, 0) << burst.err;
  const std::vector<json> all = Lines(burst.out);
  ASSERT_EQ(all.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(all[i].at("text"), "burst " + std::to_string(i + 1));
}

TEST_F(WatchTest, AnAnimatedChangeIsOneLineWithTheRectangleItSettlesAt) {
  // A window manager that animates: the window slides in frames 16 ms
  // apart, as openbox draws a minimize and a restore.
  const auto moveTo = [this](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    desk.SetWindowPos(editor, 0, x, y, w, h, wm::SWP_NOZORDER);
  };
  const auto slide = [&](std::vector<Step> steps, TRect from, TRect to) {
    for (int i = 1; i <= 10; ++i) {
      const auto at = [i](std::int32_t a, std::int32_t b) { return a + (b - a) * i / 10; };
      const TRect r{at(from.Left, to.Left), at(from.Top, to.Top), at(from.Right, to.Right), at(from.Bottom, to.Bottom)};
      steps.push_back([=] { moveTo(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); });
    }
    return steps;
  };
  const TRect home{100, 50, 500, 350}, icon{476, 1300, 576, 1320};
  const auto retitle = [this] { desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("late")); };
  const struct {
    const char* name;
    std::function<void()> before;  // made without watching
    std::vector<Step> steps;
    std::vector<std::string> events;
  } cases[] = {
      {"restore from the icon",
       [&] {
         desk.ShowWindow(editor, wm::SW_SHOWMINNOACTIVE);
         moveTo(icon.Left, icon.Top, 100, 20);
       },
       slide({[&] { desk.ShowWindow(editor, wm::SW_RESTORE); }}, icon, home),
       {"state"}},
      {"minimize to the icon",
       {},
       [&] {
         auto steps = slide({}, home, icon);
         steps.push_back([&] {
           desk.ShowWindow(editor, wm::SW_SHOWMINNOACTIVE);
           moveTo(home.Left, home.Top, 400, 300);
         });
         return steps;
       }(),
       {"state"}},
      {"a move", {}, slide({}, home, TRect{300, 200, 700, 500}), {"moved"}},
      {"a retitle while it slides comes after, in order",
       {},
       [&] {
         auto steps = slide({[&] { desk.ShowWindow(editor, wm::SW_SHOWMAXIMIZED); }}, home, TRect{0, 0, 1920, 1000});
         steps.insert(steps.begin() + 3, retitle);
         return steps;
       }(),
       {"state", "text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const Result r = Watch(c.steps, {"--format", "json"}, 16);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(Events(lines), c.events) << r.out;
    // Every line has the rectangle the window came to rest at.
    const json now = Listed(editor);
    for (const json& line : lines) {
      for (const char* key : {"left", "top", "width", "height", "state"}) EXPECT_EQ(line.at(key), now.at(key)) << key;
    }
    desk.ShowWindow(editor, wm::SW_RESTORE);
    moveTo(home.Left, home.Top, 400, 300);
  }

  // A window dragged for five seconds is not held all that time: it gives
  // lines on the way, the last one where it stops.
  std::vector<Step> drag;
  for (int i = 1; i <= 300; ++i) drag.push_back([=] { moveTo(100 + i, 50 + i, 400, 300); });
  const Result dragged = Watch(drag, {"--format", "json"}, 16);
  const std::vector<json> lines = Lines(dragged.out);
  ASSERT_GT(lines.size(), 1u);
  for (const json& line : lines) EXPECT_EQ(line.at("event"), "moved");
  EXPECT_EQ(lines.back().at("left"), 400);
}

TEST_F(WatchTest, AWindowGivenInOtherCoordinatesHasNotMoved) {
  // A menu owned by the editor is given in the editor's client
  // coordinates; when the editor goes, in screen coordinates. It is where
  // it was: no moved line. The window manager says its owner link changed.
  const WindowHandle menu = desk.CreateTopLevel("Menu", "menu", {150, 120, 250, 300}, editor);
  const json before = Listed(menu);
  const Result r = Watch({
      [&] {
        desk.Destroy(editor);
        desk.Notify(wm::EVENT_OBJECT_LOCATIONCHANGE, menu);
      },
      [&] { desk.SendMessageA(menu, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("after")); },
  });
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(Events(lines), (std::vector<std::string>{"destroyed", "destroyed", "text"}));
  EXPECT_EQ(lines[2].at("parent"), "00000000");
  EXPECT_NE(lines[2].at("left"), before.at("left"));  // the same place, in other coordinates
  EXPECT_EQ(lines[2].at("left"), 150);
  EXPECT_EQ(lines[2].at("top"), 120);
}

TEST_F(WatchTest, AStormOfWindowsLosesNoLineOfAWindowThatStaysOrWasSeen) {
  // Thousands of windows come and go between two reads; meanwhile a
  // watched window is destroyed, a new one comes to stay, and a handle
  // named destroyed names a window again (a window manager that reuses
  // handles). Windows that came and went unseen give no line; every other
  // one gives its lines.
  WindowHandle kept = 0;
  const Result r = Watch({[&] {
    for (int i = 0; i < 20000; ++i) {
      const WindowHandle h = desk.CreateTopLevel("Storm", "storm", {0, 0, 10, 10});
      if (i == 5000) desk.Destroy(button);
      if (i == 10000) kept = desk.CreateTopLevel("Kept", "kept", {1, 2, 30, 40});
      if (i == 15000) {
        desk.Notify(wm::EVENT_OBJECT_DESTROY, other);
        desk.Notify(wm::EVENT_OBJECT_CREATE, other);
      }
      desk.Destroy(h);
    }
  }});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  std::vector<std::string> got;
  for (const json& line : lines) got.push_back(line.at("event").get<std::string>() + " " + line.at("handle").get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"destroyed " + Hex8(button), "created " + Hex8(kept),
                                           "destroyed " + Hex8(other), "created " + Hex8(other)}));
}

TEST_F(WatchTest, AStopIsSeenBetweenTheWindowsRead) {
  // A storm of windows that stay: the stop comes while they are read, and
  // the command reads at most the window in hand after it.
  std::size_t readsAfterStop = 0;
  bool stopped = false;
  int reads = 0;
  desk.SetCallHook([&](const quendel::sim::Call& call) {
    if (call.op != "IsWindow") return;
    if (stopped) ++readsAfterStop;
    if (++reads == 1000 && !stopped) {
      stopped = true;
      cli::StopWatching();
    }
  });
  const Result r = Watch({[&] {
    reads = -1000000;  // the desktop as first read is not counted
    for (int i = 0; i < 5000; ++i) desk.CreateTopLevel("Storm", "storm " + std::to_string(i), {0, 0, 10, 10});
    reads = 0;
  }});
  desk.SetCallHook({});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(stopped);
  const std::vector<json> lines = Lines(r.out);
  EXPECT_LT(lines.size(), 1000u);
  EXPECT_LE(readsAfterStop, 3u);  // IsWindow before and after the window in hand is read
}

TEST_F(WatchTest, AWindowGoneWhileItIsReadIsDestroyedNotARowOfZeros) {
  desk.SetCallHook([this](const quendel::sim::Call& call) {
    if (call.op == "GetWindowRect" && call.hwnd == editor && desk.Find(editor) != nullptr &&
        desk.Find(editor)->setup.text == "going") {
      desk.Destroy(editor);
    }
  });
  const Result r = Watch({[&] {
    desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("going"));
  }});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(Events(lines), (std::vector<std::string>{"destroyed", "destroyed"}));  // the editor and its button
  EXPECT_EQ(lines[0].at("handle"), Hex8(editor));
}

TEST_F(WatchTest, ALostDesktopEndsWithOneLineAfterTheLinesWritten) {
  const Result r = Watch({
      [&] { desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("before")); },
      [&] {
        desk.lost = "lost the connection to the X display \":99\"";
        desk.Destroy(editor);  // reads as gone, as after a real loss: no line for it
      },
      [&] { ADD_FAILURE() << "the command went on after the loss"; },
  });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quendel: lost the connection to the X display \":99\"\n");
  const std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(Events(lines), std::vector<std::string>{"text"});
}

TEST_F(WatchTest, TheTableGivesOneReadableLinePerChange) {
  const Result r = Watch({[&] {
                            desk.SendMessageA(editor, wm::WM_SETTEXT, 0,
                                              reinterpret_cast<std::intptr_t>("two\r\nlines\tand a tab"));
                          },
                          [&] { desk.Destroy(button); },
                          // A class is a text of the window's program too.
                          [&] { desk.CreateTopLevel("odd\nclass\u2028name", "x", {0, 0, 10, 10}); }},
                         {});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  std::vector<std::string> got;
  for (std::string l; std::getline(in, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  text       )" +
                                                 Hex8(editor) + "  Notepad  two lines and a tab")))
      << got[0];
  EXPECT_TRUE(std::regex_match(got[1], std::regex(R"(\S+  destroyed  )" + Hex8(button) + "  Button  OK")))
      << got[1];
  EXPECT_TRUE(std::regex_match(got[2], std::regex(R"(\S+  created    [0-9A-F]{8}  oddclass name  x)"))) << got[2];
}

TEST_F(WatchTest, BadOptionsAreUsageErrorsBeforeAnythingIsWatched) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format", "csv"}, {"--format", "JSON"}, {"--kind", "dialog"}, {"extra"}}) {
    std::vector<const char*> argv{"quendel", "watch"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    desk.ClearJournal();
    EXPECT_EQ(cli::RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err), 2) << args[0];
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(desk.Calls("SetWinEventHook").empty());
  }
}

TEST_F(WatchTest, ElementChangesComeBesideTheWindowsLinesAndOnlyWhenSomethingChanged) {
  sim::SimAccessibility sim;
  a11y::ScopedAccessibility scope{sim};
  a11y::Element facts;
  facts.role = "panel";
  const std::string panel = sim.Add(editor, "", facts);
  facts.role = "entry";
  facts.name = "Name";
  facts.states = a11y::kEnabled | a11y::kEditable;
  facts.hasText = true;
  const std::string entry = sim.Add(editor, panel, facts);
  const std::string unseen = sim.Add(editor, panel, facts);
  const char* retitle = "draft.txt";
  const Result r = Watch(
      {[&] {
         std::string why;
         sim.SetText(entry, "Ada", &why);
       },
       [&] {
         sim.Find(entry)->name = "Given name";
         sim.Changed(a11y::ElementEventKind::kName, entry);
       },
       // Named again with nothing changed: no line.
       [&] { sim.Changed(a11y::ElementEventKind::kName, entry); },
       [&] {
         sim.Find(entry)->states |= a11y::kFocused;
         sim.Changed(a11y::ElementEventKind::kState, entry);
       },
       [&] { desk.SendMessageA(editor, wm::WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(retitle)); },
       [&] {
         sim.Changed(a11y::ElementEventKind::kName, unseen);
         sim.Remove(entry);
         // The event of an element gone before it is read.
         sim.Changed(a11y::ElementEventKind::kName, entry);
       }},
      {"--elements", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  struct Line {
    std::string event, change, element, value;
  };
  std::vector<Line> got;
  for (const json& line : Lines(r.out)) {
    EXPECT_EQ(line.at("handle"), Hex8(editor));
    if (line.at("event") != "element") {
      got.push_back({line.at("event"), "", "", line.at("text")});
      continue;
    }
    const std::string change = line.at("change");
    std::string value;
    if (change == "text") value = line.at("text");
    if (change == "name") value = line.at("name");
    if (change == "state") value = line.at("states");
    if (change == "children") value = std::to_string(line.at("children").get<int>());
    got.push_back({"element", change, line.at("element"), value});
  }
  const std::vector<Line> expected = {
      {"element", "text", entry, "Ada"},
      {"element", "name", entry, "Given name"},
      {"element", "state", entry, "enabled focused editable"},
      {"text", "", "", "draft.txt"},
      {"element", "name", unseen, "Name"},
      {"element", "children", panel, "1"},
      {"element", "gone", entry, ""},
  };
  ASSERT_EQ(got.size(), expected.size()) << r.out;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].event, expected[i].event) << i;
    EXPECT_EQ(got[i].change, expected[i].change) << i;
    EXPECT_EQ(got[i].element, expected[i].element) << i;
    EXPECT_EQ(got[i].value, expected[i].value) << i;
  }
  // Without --elements the accessibility layer is not watched.
  sim.Find(unseen)->name = "Family name";
  sim.Changed(a11y::ElementEventKind::kName, unseen);
  const Result windowsOnly = Watch({[&] { sim.Changed(a11y::ElementEventKind::kName, unseen); }});
  EXPECT_EQ(windowsOnly.out, "");
}

}  // namespace
