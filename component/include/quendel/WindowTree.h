// The windows of an enumeration arranged as a tree: under the root (the
// desktop) the windows whose parent handle is 0, under each window the
// listed windows whose parent handle is that window's handle. Siblings come
// in the reverse of list order: the window found last is the first child.
#pragma once

#include <vector>

#include "quendel/Quendel.h"

namespace quendel {

// handles[i] and parents[i] describe listed window i. Returns the children
// of every node as list indices: node i for window i, node handles.size()
// for the root. Every window appears at most once, so neither a parent
// cycle (windows re-parented during the search) nor a handle listed twice
// can make the build run on; a window whose parents never lead to the root
// is left out. Works without recursion, so a deep chain needs no deep stack.
std::vector<std::vector<int>> WindowTreeChildren(const std::vector<WindowHandle>& handles,
                                                 const std::vector<WindowHandle>& parents);

// The same for the windows a component holds, reading each window's parent
// once.
std::vector<std::vector<int>> WindowTreeChildren(const TCustomQuendel& windows);

// The window itself when it is top-level, else the first ancestor that is
// (the window whose elements hold what is drawn inside it).
WindowHandle TopLevelOf(WindowHandle handle);

}  // namespace quendel
