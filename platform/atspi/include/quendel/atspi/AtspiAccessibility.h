// The accessibility backend of Linux (X11 and Wayland alike): AT-SPI 2 over
// its own D-Bus bus, read with sd-bus. Every call of one tree level is in
// flight at once (libatspi's walk asks 6-7 questions per node, one after
// the other), and every call has a short time-out, so an application that
// stops answering or exits mid-read makes its elements read as gone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quendel/a11y.h"

namespace quendel::atspi {

// One element of a subtree, with its depth below the element asked for
// (its children are at depth 1), in document order.
struct TreeNode {
  int depth = 0;
  a11y::Element element;
};

// How much of each element a read asks: everything an Element holds, or
// its outline (role, name, states, extents and children: what a tree
// shows), which leaves out the description, the child count, actions and
// text, and the calls they cost.
enum class Detail { kFull, kOutline };

// One application that registered with the accessibility registry.
struct Application {
  std::string id;  // its root element (bus name and /org/a11y/atspi/accessible/root)
  std::uint32_t processId = 0;
  std::string name;
};

class AtspiAccessibility : public a11y::Accessibility {
 public:
  // The applications the registry lists, in its order.
  virtual std::vector<Application> Applications() = 0;
  // Everything below an element (an application's root, a top-level
  // element, any element), at most maxDepth levels down (-1: all), read
  // one level at a time with the whole level in flight. An element met
  // twice (one object under two parents) is kept once.
  virtual std::vector<TreeNode> Subtree(const std::string& id, int maxDepth = -1, Detail detail = Detail::kFull) = 0;
};

std::unique_ptr<AtspiAccessibility> CreateAtspiAccessibility();

}  // namespace quendel::atspi
