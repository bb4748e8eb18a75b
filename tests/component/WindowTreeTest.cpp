// The window tree the demo and `quendel tree` show: which listed window
// hangs under which, from one parent read per window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quendel/WindowTree.h"
#include "quendel/sim/SimDesktop.h"

using namespace quendel;

namespace {

// "root:0 0:2,1": each node that has children, with its children in
// display order; "root" is the desktop.
std::string Shape(const std::vector<std::vector<int>>& children) {
  std::string out;
  const int n = static_cast<int>(children.size()) - 1;
  for (int step = 0; step <= n; ++step) {
    const int node = step == 0 ? n : step - 1;  // the root first
    const auto& kids = children[static_cast<std::size_t>(node)];
    if (kids.empty()) continue;
    if (!out.empty()) out += ' ';
    out += (node == n ? std::string("root") : std::to_string(node)) + ":";
    for (std::size_t i = 0; i < kids.size(); ++i) out += (i ? "," : "") + std::to_string(kids[i]);
  }
  return out;
}

TEST(WindowTreeTest, ShapesFromHandlesAndParents) {
  const struct {
    const char* name;
    std::vector<WindowHandle> handles, parents;
    std::string shape;
  } cases[] = {
      {"nothing listed", {}, {}, ""},
      {"siblings in reverse of list order", {10, 11, 12, 13}, {0, 10, 0, 10}, "root:2,0 0:3,1"},
      {"deep chain", {10, 11, 12}, {0, 10, 11}, "root:0 0:1 1:2"},
      {"child listed before its parent", {11, 10}, {10, 0}, "root:1 1:0"},
      {"parent not listed is left out", {10, 11, 12}, {0, 99, 11}, "root:0"},
      {"cycle never reaches the root", {10, 11}, {11, 10}, ""},
      // A window re-parented during the search may be listed twice; with a
      // fresh parent read per scan this would recurse for ever.
      {"handle listed twice forms a loop", {5, 7, 5}, {0, 5, 7}, "root:0 0:1 1:2"},
      {"desktop handle listed", {0, 10}, {0, 0}, "root:1,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shape(WindowTreeChildren(c.handles, c.parents)), c.shape) << c.name;
}

// A chain far deeper than any stack would allow a recursive build.
TEST(WindowTreeTest, DeepChainNeedsNoDeepStack) {
  constexpr int depth = 200000;
  std::vector<WindowHandle> handles(depth), parents(depth);
  for (int i = 0; i < depth; ++i) {
    handles[i] = static_cast<WindowHandle>(i + 1);
    parents[i] = static_cast<WindowHandle>(i);
  }
  const auto children = WindowTreeChildren(handles, parents);
  ASSERT_EQ(children.size(), static_cast<std::size_t>(depth) + 1);
  EXPECT_EQ(children[depth], std::vector<int>{0});
  EXPECT_EQ(children[depth - 2], std::vector<int>{depth - 1});
}

// From a component: each listed window's parent is read once.
TEST(WindowTreeTest, ComponentWindowsAreReadOnceEach) {
  sim::SimDesktop desk;
  wm::ScopedWindowManager use(desk);
  const WindowHandle main = desk.CreateTopLevel("Frame", "main", {0, 0, 100, 100});
  desk.CreateChild(main, "Button", "ok", {1, 1, 5, 5});
  desk.CreateTopLevel("Frame", "other", {0, 0, 100, 100});
  TQuendel q;
  q.Refresh();
  ASSERT_EQ(q.Count(), 3);
  desk.ClearJournal();
  EXPECT_EQ(Shape(WindowTreeChildren(q)), "root:2,0 0:1");
  EXPECT_EQ(desk.Calls("GetParent").size(), 3u);
}

}  // namespace
