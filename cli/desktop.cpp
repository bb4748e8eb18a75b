#include "desktop.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "output.h"
#include "quendel/WindowText.h"
#include "quendel/WindowTree.h"

namespace quendel::cli {

void Search(TQuendel& quendel, const SearchOptions& options) {
  ConfigureSearch(quendel, options);
  quendel.Refresh();
}

void ConfigureSearch(TQuendel& quendel, const SearchOptions& options) {
  // Every changed search setting makes the component enumerate at once.
  // In design mode it does not, so the settings are given in design mode
  // and the caller enumerates (or adds windows) afterwards.
  quendel.SetDesigning(true);
  TSearchFilters filters;
  if (options.kind) {
    filters = filters + sfKind;
    quendel.SetSearchKind(*options.kind);
  }
  if (options.exact) filters = filters + sfExact;
  if (options.klass) {
    filters = filters + sfClass;
    quendel.SetSearchClass(WindowTextFromUtf8(*options.klass));
  }
  if (options.text) {
    filters = filters + sfText;
    quendel.SetSearchText(WindowTextFromUtf8(*options.text));
  }
  quendel.SetSearchFilters(filters);
  if (options.pid || options.process) {
    // The process filters decide after the component's own: a window they
    // refuse is not kept. The name is compared whole, in any letter case,
    // upper-cased by the window manager's rules as the component's class
    // and text filters are.
    const auto upper = [](std::string text) {
      wm::CurrentWindowManager().CharUpperBuffA(text.data(), static_cast<std::uint32_t>(text.size()));
      return text;
    };
    const std::optional<std::string> wanted =
        options.process ? std::optional(upper(WindowTextFromUtf8(*options.process))) : std::nullopt;
    const std::optional<std::uint32_t> pid =
        options.pid ? std::optional(static_cast<std::uint32_t>(*options.pid)) : std::nullopt;
    quendel.SetOnAllowAdd([pid, wanted, upper](TObject*, TWindow* window, bool& allow) {
      if (!allow) return;
      const std::uint32_t id = window->ProcessID();
      if (pid && id != *pid) allow = false;
      if (allow && wanted && upper(TWindow::ProcessNameOf(id)) != *wanted) allow = false;
    });
  }
  quendel.SetDesigning(false);
}

namespace {

using enum WindowFactId;

constexpr ListColumn Columns[] = {
    {Handle, "handle"}, {ParentHandle, "parent"}, {Kind, "kind"},     {Class, "class"},
    {Text, "text"},     {Left, "left"},           {Top, "top"},       {Width, "width"},
    {Height, "height"}, {Visible, "visible"},     {State, "state"},
    {Pid, "pid"},       {Process, "process"},
};

constexpr auto ColumnFacts = [] {
  std::array<WindowFactId, std::size(Columns)> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = Columns[i].fact;
  return ids;
}();

}  // namespace

std::span<const ListColumn> ListColumns() { return Columns; }

WindowRow ReadRow(const TWindow& window) { return ReadFacts(window, ColumnFacts); }

nlohmann::ordered_json FactJson(const FactValue& value) {
  switch (value.shape) {
    case FactShape::Integer: return value.number;
    case FactShape::Boolean: return value.number != 0;
    default: return FactText(value);
  }
}

nlohmann::ordered_json RowJson(const WindowRow& row) {
  nlohmann::ordered_json object;
  for (std::size_t i = 0; i < row.size(); ++i) object[std::string(Columns[i].key)] = FactJson(row[i]);
  return object;
}

std::vector<std::string> RowHeader() {
  std::vector<std::string> header;
  for (const ListColumn& column : Columns) header.emplace_back(column.key);
  return header;
}

std::vector<std::string> RowFields(const WindowRow& row) {
  std::vector<std::string> fields;
  fields.reserve(row.size());
  for (const FactValue& value : row) fields.push_back(FactText(value));
  return fields;
}

std::optional<WindowHandle> ParseHandle(std::string_view text) {
  const auto isHex = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  };
  const auto convert = [](std::string_view s, int base) -> std::optional<WindowHandle> {
    WindowHandle value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
  };
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    if (digits.size() > 8 || !isHex(digits)) return std::nullopt;
    return convert(digits, 16);
  }
  if (text.size() == 8 && isHex(text)) return convert(text, 16);
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return convert(text, 10);
}

std::optional<bool> ParseBool(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    bool value;
  } names[] = {{"true", true}, {"false", false}, {"yes", true}, {"no", false},
               {"on", true},   {"off", false},   {"1", true},   {"0", false}};
  const auto sameLetters = [](std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (c != lower[i]) return false;
    }
    return true;
  };
  for (const auto& n : names) {
    if (sameLetters(text, n.name)) return n.value;
  }
  return std::nullopt;
}

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  const bool signed_ = !text.empty() && (text[0] == '+' || text[0] == '-');
  const std::string_view digits = signed_ ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view number = text[0] == '+' ? digits : text;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, 10);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || (point != std::string_view::npos && !digits(part)) || whole.size() > 4) {
    return std::nullopt;
  }
  double value = 0;
  for (const char c : whole) value = value * 10 + (c - '0');
  double scale = 0.1;
  for (const char c : part) {
    value += (c - '0') * scale;
    scale /= 10;
  }
  if (value > 3600) return std::nullopt;
  return value;
}

std::vector<TreeEntry> BuildTree(const std::vector<std::vector<int>>& children) {
  std::vector<TreeEntry> tree;
  if (children.empty()) return tree;
  const std::size_t root = children.size() - 1;
  tree.reserve(root);
  // Depth-first walk with an explicit stack (trees can be deep); children
  // are pushed last first, so they come out in display order.
  std::vector<TreeEntry> stack;
  const auto pushChildren = [&](std::size_t node, int depth) {
    const std::vector<int>& kids = children[node];
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
      stack.push_back({static_cast<std::size_t>(*k), depth});
    }
  };
  pushChildren(root, 1);
  while (!stack.empty()) {
    const TreeEntry entry = stack.back();
    stack.pop_back();
    tree.push_back(entry);
    pushChildren(entry.index, entry.depth + 1);
  }
  return tree;
}

std::vector<TreeEntry> BuildTree(const std::vector<WindowHandle>& handles,
                                 const std::vector<WindowHandle>& parents) {
  return BuildTree(WindowTreeChildren(handles, parents));
}

}  // namespace quendel::cli
