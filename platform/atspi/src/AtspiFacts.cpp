#include "AtspiFacts.h"

#include <algorithm>
#include <cstdlib>

#include <array>
#include <cctype>
#include <climits>
#include <map>

namespace quendel::atspi {

namespace {

// AtspiRole in its order (at-spi2-core's atspi-constants.h), by the names
// libatspi and the toolkits give.
constexpr std::array<std::string_view, 130> kRoleNames = {
    "invalid", "accelerator label", "alert", "animation", "arrow", "calendar", "canvas", "check box",
    "check menu item", "color chooser", "column header", "combo box", "date editor", "desktop icon",
    "desktop frame", "dial", "dialog", "directory pane", "drawing area", "file chooser", "filler",
    "focus traversable", "font chooser", "frame", "glass pane", "html container", "icon", "image",
    "internal frame", "label", "layered pane", "list", "list item", "menu", "menu bar", "menu item",
    "option pane", "page tab", "page tab list", "panel", "password text", "popup menu", "progress bar",
    "push button", "radio button", "radio menu item", "root pane", "row header", "scroll bar",
    "scroll pane", "separator", "slider", "spin button", "split pane", "status bar", "table",
    "table cell", "table column header", "table row header", "tearoff menu item", "terminal", "text",
    "toggle button", "tool bar", "tool tip", "tree", "tree table", "unknown", "viewport", "window",
    "extended", "header", "footer", "paragraph", "ruler", "application", "autocomplete", "editbar",
    "embedded", "entry", "chart", "caption", "document frame", "heading", "page", "section",
    "redundant object", "form", "link", "input method window", "table row", "tree item",
    "document spreadsheet", "document presentation", "document text", "document web",
    "document email", "comment", "list box", "grouping", "image map", "notification", "info bar",
    "level bar", "title bar", "block quote", "audio", "video", "definition", "article", "landmark",
    "log", "marquee", "math", "rating", "timer", "static", "math fraction", "math root", "subscript",
    "superscript", "description list", "description term", "description value", "footnote",
    "content deletion", "content insertion", "mark", "suggestion", "push button menu"};

}  // namespace

std::string_view RoleName(std::uint32_t role) {
  return role < kRoleNames.size() ? kRoleNames[role] : std::string_view("unknown");
}

std::string_view NormalRole(std::string_view atspiRole) {
  static const std::map<std::string_view, std::string_view> roles = {
      {"application", "application"}, {"frame", "window"}, {"window", "window"},
      {"dialog", "dialog"}, {"file chooser", "dialog"}, {"color chooser", "dialog"},
      {"font chooser", "dialog"}, {"alert", "alert"}, {"notification", "alert"},
      {"panel", "panel"}, {"section", "panel"}, {"layered pane", "panel"}, {"root pane", "panel"},
      {"glass pane", "panel"}, {"option pane", "panel"}, {"internal frame", "panel"},
      {"desktop frame", "panel"}, {"viewport", "panel"}, {"info bar", "panel"}, {"landmark", "panel"},
      {"article", "panel"}, {"header", "panel"}, {"footer", "panel"}, {"grouping", "group"},
      {"form", "group"}, {"push button", "button"}, {"push button menu", "button"},
      {"toggle button", "toggle-button"}, {"check box", "check-box"}, {"radio button", "radio-button"},
      {"entry", "entry"}, {"password text", "password"}, {"text", "text"}, {"terminal", "text"},
      {"label", "label"}, {"accelerator label", "label"}, {"caption", "label"}, {"static", "label"},
      {"heading", "heading"}, {"paragraph", "paragraph"}, {"block quote", "paragraph"},
      {"link", "link"}, {"image", "image"}, {"animation", "image"}, {"icon", "icon"},
      {"desktop icon", "icon"}, {"menu bar", "menu-bar"}, {"menu", "menu"}, {"popup menu", "menu"},
      {"menu item", "menu-item"}, {"tearoff menu item", "menu-item"},
      {"check menu item", "check-menu-item"}, {"radio menu item", "radio-menu-item"},
      {"tool bar", "tool-bar"}, {"status bar", "status-bar"}, {"tool tip", "tool-tip"},
      {"list", "list"}, {"list box", "list"}, {"description list", "list"}, {"list item", "list-item"},
      {"description term", "list-item"}, {"tree", "tree"}, {"tree table", "tree"},
      {"tree item", "tree-item"}, {"table", "table"}, {"table row", "row"}, {"table cell", "cell"},
      {"column header", "column-header"}, {"table column header", "column-header"},
      {"row header", "row-header"}, {"table row header", "row-header"}, {"combo box", "combo-box"},
      {"slider", "slider"}, {"dial", "slider"}, {"spin button", "spin-button"},
      {"progress bar", "progress-bar"}, {"level bar", "progress-bar"}, {"scroll bar", "scroll-bar"},
      {"scroll pane", "scroll-pane"}, {"split pane", "split-pane"}, {"page tab list", "tab-list"},
      {"page tab", "tab"}, {"separator", "separator"}, {"document frame", "document"},
      {"document web", "document"}, {"document text", "document"}, {"document email", "document"},
      {"document spreadsheet", "document"}, {"document presentation", "document"},
      {"html container", "document"}, {"canvas", "canvas"}, {"drawing area", "canvas"},
      {"filler", "filler"}};
  const auto it = roles.find(atspiRole);
  return it == roles.end() ? std::string_view("unknown") : it->second;
}

std::uint32_t StatesFrom(std::uint32_t low, std::uint32_t high) {
  // AtspiStateType numbers (bit n of the 64-bit set).
  static constexpr struct {
    int bit;
    a11y::State state;
  } kStates[] = {
      {1, a11y::kActive},      {4, a11y::kChecked},    {7, a11y::kEditable},
      {8, a11y::kEnabled},     {9, a11y::kExpandable}, {10, a11y::kExpanded},
      {11, a11y::kFocusable},  {12, a11y::kFocused},   {16, a11y::kModal},
      {17, a11y::kMultiLine},  {22, a11y::kSelectable}, {23, a11y::kSelected},
      {25, a11y::kShowing},    {30, a11y::kVisible},   {41, a11y::kCheckable},
      {43, a11y::kReadOnly},
  };
  const std::uint64_t set = (std::uint64_t{high} << 32) | low;
  std::uint32_t states = 0;
  for (const auto& s : kStates) {
    if ((set >> s.bit) & 1u) states |= s.state;
  }
  return states;
}

std::string NormalAction(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "click") return "press";
  if (lower == "setfocus") return "focus";
  return lower;
}

bool ExtentsKnown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (x == INT_MIN || y == INT_MIN) return false;
  if (width <= 0 || height <= 0) return false;
  return !(x == -1 && y == -1 && width <= 1 && height <= 1);
}

std::int64_t GeometryDistance(const TRect& element, const TRect& window, const TFrameExtents* frame,
                              const TFrameExtents* shadow) {
  const auto distance = [&element](const TRect& w) -> std::int64_t {
    const std::int64_t size = std::llabs(std::int64_t{element.Right - element.Left} - (w.Right - w.Left)) +
                              std::llabs(std::int64_t{element.Bottom - element.Top} - (w.Bottom - w.Top));
    if (element.Left == 0 && element.Top == 0) return size;
    return size + std::llabs(std::int64_t{element.Left} - w.Left) + std::llabs(std::int64_t{element.Top} - w.Top);
  };
  std::int64_t best = distance(window);
  if (frame != nullptr) {
    best = std::min(best, distance(TRect{window.Left - frame->Left, window.Top - frame->Top,
                                         window.Right + frame->Right, window.Bottom + frame->Bottom}));
  }
  if (shadow != nullptr) {
    best = std::min(best, distance(TRect{window.Left + shadow->Left, window.Top + shadow->Top,
                                         window.Right - shadow->Right, window.Bottom - shadow->Bottom}));
  }
  return best;
}

TPoint RelativeOrigin(const TRect& size, const TRect& window, const TFrameExtents* shadow,
                      const std::function<bool(TRect*)>& contentOf) {
  if (shadow != nullptr && *shadow != TFrameExtents{}) return TPoint{window.Left + shadow->Left, window.Top + shadow->Top};
  const std::int32_t width = size.Right - size.Left, height = size.Bottom - size.Top;
  const std::int32_t spareX = (window.Right - window.Left) - width;
  const std::int32_t spareY = (window.Bottom - window.Top) - height;
  if (spareX >= 0 && spareY >= 0) return TPoint{window.Left + spareX / 2, window.Top + spareY / 2};
  if (TRect content; contentOf(&content) && content.Left >= 0 && content.Top >= 0 && content.Right <= width &&
                      content.Bottom <= height) {
    return TPoint{window.Left - content.Left, window.Top - content.Top};
  }
  const auto shadowSide = [](std::int32_t spare) { return spare < 0 && -spare <= 2 * kLargestShadow ? spare / 2 : 0; };
  return TPoint{window.Left + shadowSide(spareX), window.Top + shadowSide(spareY)};
}

}  // namespace quendel::atspi
