#include "quendel/WindowTree.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace quendel {

std::vector<std::vector<int>> WindowTreeChildren(const std::vector<WindowHandle>& handles,
                                                 const std::vector<WindowHandle>& parents) {
  const int n = static_cast<int>(std::min(handles.size(), parents.size()));
  std::unordered_map<WindowHandle, std::vector<int>> byParent;
  byParent.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) byParent[parents[static_cast<std::size_t>(i)]].push_back(i);

  std::vector<std::vector<int>> children(static_cast<std::size_t>(n) + 1);
  std::vector<bool> placed(static_cast<std::size_t>(n), false);
  // Nodes still to be given their children: (node, its window's handle),
  // node n being the root with handle 0.
  std::vector<std::pair<int, WindowHandle>> pending{{n, 0}};
  while (!pending.empty()) {
    const auto [node, handle] = pending.back();
    pending.pop_back();
    const auto found = byParent.find(handle);
    if (found == byParent.end()) continue;
    std::vector<int>& kids = children[static_cast<std::size_t>(node)];
    for (int i : found->second) {
      if (placed[static_cast<std::size_t>(i)]) continue;
      placed[static_cast<std::size_t>(i)] = true;
      kids.push_back(i);
      pending.emplace_back(i, handles[static_cast<std::size_t>(i)]);
    }
    // A window found later is put in front of its earlier siblings.
    std::reverse(kids.begin(), kids.end());
  }
  return children;
}

WindowHandle TopLevelOf(WindowHandle handle) {
  WindowHandle at = handle;
  // A parent chain is finite; the bound only guards against a desktop that
  // changes while it is walked.
  for (int depth = 0; depth < 4096 && at != 0; ++depth) {
    const TWindow window(at);
    if (window.Kind() != wkControl) return at;
    at = window.ParentHandle();
  }
  return handle;
}

std::vector<std::vector<int>> WindowTreeChildren(const TCustomQuendel& windows) {
  const std::int32_t count = windows.Count();
  std::vector<WindowHandle> handles(static_cast<std::size_t>(count));
  std::vector<WindowHandle> parents(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const TWindow* w = windows.Items(i);
    handles[static_cast<std::size_t>(i)] = w->Handle();
    parents[static_cast<std::size_t>(i)] = w->ParentHandle();
  }
  return WindowTreeChildren(handles, parents);
}

}  // namespace quendel
