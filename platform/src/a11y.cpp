// The accessibility interface's defaults and the null provider.
#include "quendel/a11y.h"

namespace quendel::a11y {

const std::vector<std::string_view>& Roles() {
  static const std::vector<std::string_view> roles = {
      "application", "window",      "dialog",       "alert",         "panel",        "group",
      "button",      "toggle-button", "check-box",  "radio-button",  "entry",        "password",
      "text",        "label",       "heading",      "paragraph",     "link",         "image",
      "icon",        "menu-bar",    "menu",         "menu-item",     "check-menu-item",
      "radio-menu-item", "tool-bar", "status-bar",  "tool-tip",      "list",         "list-item",
      "tree",        "tree-item",   "table",        "row",           "cell",         "column-header",
      "row-header",  "combo-box",   "slider",       "spin-button",   "progress-bar", "scroll-bar",
      "scroll-pane", "split-pane",  "tab-list",     "tab",           "separator",    "document",
      "canvas",      "filler",      "unknown"};
  return roles;
}

bool Accessibility::Watch(ElementEventProc, std::intptr_t) { return false; }
void Accessibility::Unwatch() {}
std::int32_t Accessibility::PumpEvents(std::uint32_t) { return 0; }

std::vector<Element> NullAccessibility::Children(const std::string&, bool* gone) {
  if (gone != nullptr) *gone = true;
  return {};
}

Outcome NullAccessibility::SetText(const std::string&, const std::string&, std::string* why) {
  if (why != nullptr) *why = reason_.empty() ? "no accessibility layer" : reason_;
  return Outcome::kFailed;
}

Outcome NullAccessibility::DoAction(const std::string&, const std::string&, std::string* why) {
  if (why != nullptr) *why = reason_.empty() ? "no accessibility layer" : reason_;
  return Outcome::kFailed;
}

}  // namespace quendel::a11y
