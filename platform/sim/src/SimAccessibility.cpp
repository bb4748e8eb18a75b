#include "quendel/sim/SimAccessibility.h"

#include <algorithm>

namespace quendel::sim {

using a11y::Element;
using a11y::Outcome;

std::string SimAccessibility::Add(WindowHandle window, const std::string& parentId,
                                  Element facts) {
  const std::string id = "sim/" + std::to_string(next_++);
  facts.id = id;
  facts.window = window;
  Node node{std::move(facts), parentId, {}, false};
  if (parentId.empty()) {
    roots_[window].push_back(id);
  } else {
    auto parent = nodes_.find(parentId);
    if (parent == nodes_.end()) return {};
    parent->second.children.push_back(id);
  }
  nodes_.emplace(id, std::move(node));
  if (!parentId.empty()) Queue(a11y::ElementEventKind::kChildren, parentId);
  return id;
}

void SimAccessibility::Remove(const std::string& id) {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return;
  const std::vector<std::string> children = it->second.children;
  for (const auto& child : children) Remove(child);
  it = nodes_.find(id);
  const std::string parent = it->second.parent;
  const WindowHandle window = it->second.facts.window;
  nodes_.erase(it);
  auto drop = [&](std::vector<std::string>& list) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
  };
  if (parent.empty()) {
    drop(roots_[window]);
  } else if (auto p = nodes_.find(parent); p != nodes_.end()) {
    drop(p->second.children);
    Queue(a11y::ElementEventKind::kChildren, parent);
  }
}

Element* SimAccessibility::Find(const std::string& id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second.facts;
}

void SimAccessibility::Changed(a11y::ElementEventKind kind, const std::string& id) { Queue(kind, id); }

void SimAccessibility::SetIgnoresText(const std::string& id, bool ignores) {
  if (auto it = nodes_.find(id); it != nodes_.end()) it->second.ignoresText = ignores;
}

Element SimAccessibility::Snapshot(const Node& node) const {
  Element element = node.facts;
  element.childCount = static_cast<std::int32_t>(node.children.size());
  return element;
}

std::vector<Element> SimAccessibility::WindowElements(WindowHandle window) {
  std::vector<Element> out;
  if (!unavailable_.empty()) return out;
  auto it = roots_.find(window);
  if (it == roots_.end()) return out;
  for (const auto& id : it->second) out.push_back(Snapshot(nodes_.at(id)));
  return out;
}

std::vector<Element> SimAccessibility::Children(const std::string& id, bool* gone) {
  std::vector<Element> out;
  auto it = nodes_.find(id);
  const bool missing = !unavailable_.empty() || it == nodes_.end();
  if (gone != nullptr) *gone = missing;
  if (missing) return out;
  for (const auto& child : it->second.children) out.push_back(Snapshot(nodes_.at(child)));
  return out;
}

bool SimAccessibility::Read(const std::string& id, Element* element) {
  if (!unavailable_.empty()) return false;
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return false;
  if (element != nullptr) *element = Snapshot(it->second);
  return true;
}

bool SimAccessibility::ElementFromPoint(WindowHandle window, TPoint point,
                                        Element* element) {
  if (!unavailable_.empty()) return false;
  auto inside = [&](const Node& node) {
    const auto& f = node.facts;
    return f.hasRect && (f.states & a11y::kShowing) != 0 && point.X >= f.rect.Left &&
           point.X < f.rect.Right && point.Y >= f.rect.Top && point.Y < f.rect.Bottom;
  };
  auto rootIt = roots_.find(window);
  if (rootIt == roots_.end()) return false;
  const std::vector<std::string>* level = &rootIt->second;
  const Node* found = nullptr;
  for (bool deeper = true; deeper;) {
    deeper = false;
    // The last child drawn is on top.
    for (auto it = level->rbegin(); it != level->rend(); ++it) {
      const Node& node = nodes_.at(*it);
      if (inside(node)) {
        found = &node;
        level = &node.children;
        deeper = true;
        break;
      }
    }
  }
  if (found == nullptr) return false;
  if (element != nullptr) *element = Snapshot(*found);
  return true;
}

Outcome SimAccessibility::Target(const std::string& id, std::string* why, Node** node) {
  if (!unavailable_.empty()) {
    if (why != nullptr) *why = unavailable_;
    return Outcome::kFailed;
  }
  auto it = nodes_.find(id);
  if (it == nodes_.end()) {
    if (why != nullptr) *why = "the element is gone";
    return Outcome::kGone;
  }
  *node = &it->second;
  return Outcome::kDone;
}

Outcome SimAccessibility::SetText(const std::string& id, const std::string& text, std::string* why) {
  journal_.push_back("SetText " + id + " " + text);
  Node* node = nullptr;
  if (const Outcome outcome = Target(id, why, &node); outcome != Outcome::kDone) return outcome;
  Element& facts = node->facts;
  if ((facts.states & a11y::kEditable) == 0) {
    if (why != nullptr) *why = "the element's text cannot be set";
    return Outcome::kRefused;
  }
  if (!node->ignoresText) {
    facts.text = text;
    facts.hasText = true;
    Queue(a11y::ElementEventKind::kText, id);
  }
  if (facts.text != text) {
    if (why != nullptr) *why = "the application accepted the text but did not change it";
    return Outcome::kRefused;
  }
  return Outcome::kDone;
}

Outcome SimAccessibility::DoAction(const std::string& id, const std::string& action, std::string* why) {
  journal_.push_back("DoAction " + id + " " + action);
  Node* node = nullptr;
  if (const Outcome outcome = Target(id, why, &node); outcome != Outcome::kDone) return outcome;
  const auto& actions = node->facts.actions;
  if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
    if (why != nullptr) *why = "the element has no action \"" + action + "\"";
    return Outcome::kRefused;
  }
  return Outcome::kDone;
}

bool SimAccessibility::Watch(a11y::ElementEventProc proc, std::intptr_t context) {
  proc_ = proc;
  context_ = context;
  queue_.clear();
  return true;
}

void SimAccessibility::Unwatch() {
  proc_ = nullptr;
  queue_.clear();
}

void SimAccessibility::Queue(a11y::ElementEventKind kind, const std::string& id) {
  if (proc_ == nullptr) return;
  WindowHandle window = 0;
  if (auto it = nodes_.find(id); it != nodes_.end()) window = it->second.facts.window;
  queue_.push_back({kind, id, window});
}

std::int32_t SimAccessibility::PumpEvents(std::uint32_t) {
  std::int32_t delivered = 0;
  while (proc_ != nullptr && !queue_.empty()) {
    const a11y::ElementEvent event = queue_.front();
    queue_.pop_front();
    proc_(event, context_);
    ++delivered;
  }
  return delivered;
}

}  // namespace quendel::sim
