// The KWin backend's pure parts, without KWin: reading the list script's
// answer, the handles every process gives alike, the scripts' plugin names
// (how a stale script is told), and the texts put into a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "KWinInternal.h"

namespace {

using namespace quendel;
using namespace quendel::kwin::detail;

TEST(KWinList, ReadsEveryFactOfAWindow) {
  List list;
  std::string why;
  ASSERT_TRUE(ParseList(R"({"plasma": 5, "cursor": {"x": 639, "y": 399}, "windows": [
      {"id": "{171b409c-f3a7-4b3d-990d-5b1c5cce3adb}", "xid": 4194316, "caption": "xterm \u00e9",
       "resourceClass": "xterm", "resourceName": "xterm", "pid": 25913, "x": -10, "y": 70, "width": 598,
       "height": 394, "minimized": true, "keepAbove": true, "fullScreen": false, "maximizeMode": -1,
       "stacking": 3, "parent": "{6bc53f87-d08c-44e7-b06f-ccda54414ae1}"}]})",
                        list, &why))
      << why;
  EXPECT_EQ(list.plasma, 5);
  EXPECT_EQ(list.cursor.X, 639);
  EXPECT_EQ(list.cursor.Y, 399);
  ASSERT_EQ(list.windows.size(), 1u);
  const Window& w = list.windows[0];
  EXPECT_EQ(w.uuid, "{171b409c-f3a7-4b3d-990d-5b1c5cce3adb}");
  EXPECT_EQ(w.xid, 4194316u);
  EXPECT_EQ(w.caption, "xterm \xC3\xA9");
  EXPECT_EQ(w.resourceClass, "xterm");
  EXPECT_EQ(w.pid, 25913u);
  EXPECT_EQ(w.frame, (TRect{-10, 70, 588, 464}));
  EXPECT_TRUE(w.minimized);
  EXPECT_TRUE(w.keepAbove);
  EXPECT_EQ(w.maximizeMode, -1);
  EXPECT_FALSE(w.maximized);  // from getWindowInfo, later
  EXPECT_EQ(w.stacking, 3);
  EXPECT_EQ(w.parentUuid, "{6bc53f87-d08c-44e7-b06f-ccda54414ae1}");
}

TEST(KWinList, TakesPlasma6sMaximizeModeAndPassesOverWhatIsNotAWindow) {
  List list;
  ASSERT_TRUE(ParseList(R"({"plasma": 6, "windows": [
      {"id": "{a}", "maximizeMode": 3}, {"id": "{b}", "maximizeMode": 1},
      {"caption": "no id"}, 7, "text",
      {"id": "{c}", "xid": "12", "pid": -4, "x": 1e300, "width": "wide", "minimized": "yes"}]})",
                        list, nullptr));
  ASSERT_EQ(list.windows.size(), 3u);
  EXPECT_TRUE(list.windows[0].maximized);
  EXPECT_FALSE(list.windows[1].maximized);  // vertically only
  const Window& odd = list.windows[2];
  EXPECT_EQ(odd.xid, 0u);
  EXPECT_EQ(odd.pid, 0u);
  EXPECT_EQ(odd.frame, TRect{});
  EXPECT_FALSE(odd.minimized);
}

TEST(KWinList, SaysWhatIsWrongWithAnAnswerThatIsNoList) {
  const struct {
    const char* answer;
    const char* why;
  } cases[] = {
      {"", "KWin's script answered something other than a list"},
      {"[1, 2]", "KWin's script answered something other than a list"},
      {R"({"windows": 5})", "KWin's script answered no window list"},
      {R"({"error": "TypeError: workspace.clientList is not a function"})",
       "KWin's script failed: TypeError: workspace.clientList is not a function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    List list;
    list.plasma = 9;
    std::string why;
    EXPECT_FALSE(ParseList(c.answer, list, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(list.plasma, 0);
    EXPECT_TRUE(list.windows.empty());
  }
}

TEST(KWinHandles, AnXwaylandWindowIsItsXIdAndAWaylandOneItsIdsHash) {
  std::vector<Window> windows(3);
  windows[0].uuid = "{x}";
  windows[0].xid = 0x0040000C;
  windows[1].uuid = "{6bc53f87-d08c-44e7-b06f-ccda54414ae1}";
  windows[2].uuid = "{171b409c-f3a7-4b3d-990d-5b1c5cce3adb}";
  AssignHandles(windows);
  EXPECT_EQ(windows[0].handle, 0x0040000Cu);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(windows[i].handle, HandleOfUuid(windows[i].uuid));
    EXPECT_EQ(windows[i].handle & 0xC0000000u, kWaylandHandleBit);
  }
  EXPECT_NE(windows[1].handle, windows[2].handle);
}

TEST(KWinHandles, TwoWindowsWhoseHashesMeetGetTheSameHandlesInAnyOrder) {
  // Two ids with the same hash (found by trying: 30 bits meet after some
  // tens of thousands).
  std::unordered_map<WindowHandle, std::string> seen;
  std::string first, second;
  for (int n = 0; second.empty(); ++n) {
    const std::string id = "{" + std::to_string(n) + "}";
    const auto [it, fresh] = seen.emplace(HandleOfUuid(id), id);
    if (!fresh) first = it->second, second = id;
  }
  std::vector<Window> a(2), b(2);
  a[0].uuid = b[1].uuid = first;
  a[1].uuid = b[0].uuid = second;
  AssignHandles(a);
  AssignHandles(b);
  EXPECT_NE(a[0].handle, a[1].handle);
  EXPECT_EQ(a[0].handle, b[1].handle);
  EXPECT_EQ(a[1].handle, b[0].handle);
  // The id that sorts first keeps the hash.
  EXPECT_EQ(std::min(first, second) == first ? a[0].handle : a[1].handle, HandleOfUuid(first));
}

TEST(KWinScripts, PluginNamesTellTheirProcess) {
  const std::string name = PluginName(4242, 1263702, 7);
  EXPECT_EQ(name, "quendel-4242-1263702-7");
  std::uint32_t pid = 0;
  std::uint64_t start = 0;
  ASSERT_TRUE(ParsePluginName(name, &pid, &start));
  EXPECT_EQ(pid, 4242u);
  EXPECT_EQ(start, 1263702u);
  for (const char* other : {"quendel-4242-1263702", "quendel-0-1-2", "quendel--1-2", "quendel-1-2-3.js",
                            "quendel-oracle-1-2", "other-1-2-3", "quendel-99999999999-1-2", ""}) {
    EXPECT_FALSE(ParsePluginName(other, &pid, &start)) << other;
  }
}

TEST(KWinScripts, ThisProcessIsAliveAndAGoneOneIsNot) {
  const std::uint64_t mine = ProcessStartTime(static_cast<std::uint32_t>(::getpid()));
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(ProcessStartTime(static_cast<std::uint32_t>(::getpid())), mine);
  EXPECT_EQ(ProcessStartTime(0x7FFFFFF0u), 0u);
}

TEST(KWinScripts, TextsAreQuotedSoThatNoneEndsTheScriptsString) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"{6bc53f87-d08c}", R"("{6bc53f87-d08c}")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("line\nbreak\x01\x7F", 12), R"("line\u000abreak\u0001\u007f")"},
      {"\xE2\x80\xA8 \xE2\x80\xA9 \xE2\x80\xA6", R"("\u2028 \u2029 )" "\xE2\x80\xA6\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsString(c.text), c.quoted);
}

}  // namespace
