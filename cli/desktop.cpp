#include "desktop.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "output.h"
#include "quendel/WindowText.h"
#include "quendel/WindowTree.h"

namespace quendel::cli {

void Search(TQuendel& quendel, const SearchOptions& options) {
  ConfigureSearch(quendel, options);
  if (options.kind != wkWindow) {
    quendel.Refresh();
    return;
  }
  // A window of kind "window" is a top-level window, never another's
  // descendant: only the top-level windows are enumerated and offered,
  // where the component would walk every window's descendants to drop
  // them.
  std::vector<WindowHandle> tops;
  wm::EnumWindows(
      [](WindowHandle handle, std::intptr_t list) -> wm::BOOL {
        reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(handle);
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&tops));
  quendel.Clear();
  for (const WindowHandle handle : tops) {
    if (!wm::CurrentWindowManager().Unavailable().empty()) break;
    quendel.AddWindow(handle);
  }
  // As the component's own enumeration: a desktop lost on the way leaves
  // nothing found.
  if (!wm::CurrentWindowManager().Unavailable().empty()) quendel.Clear();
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
    const std::optional<std::uint32_t> pid = options.pid;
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
    case FactShape::Absent: return nullptr;
    default: return FactText(value);
  }
}

nlohmann::ordered_json RowJson(const WindowRow& row) {
  nlohmann::ordered_json object;
  for (std::size_t i = 0; i < row.size(); ++i) object[std::string(Columns[i].key)] = FactJson(row[i]);
  return object;
}

namespace {

// A value as the library's dump writes it. Numbers, flags, handles and
// texts of printable ASCII without quote or backslash (most titles and
// classes) are the same bytes written here at once; any other text is the
// library's to escape.
void AppendJsonValue(std::string& out, const FactValue& value) {
  switch (value.shape) {
    case FactShape::Integer: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.number).ptr;
      out.append(digits, end);
      return;
    }
    case FactShape::Boolean: out += value.number != 0 ? "true" : "false"; return;
    case FactShape::Absent: out += "null"; return;
    case FactShape::Hex:
      out += '"';
      out += Hex8(static_cast<std::uint32_t>(value.number));
      out += '"';
      return;
    default: break;
  }
  const bool plain = std::all_of(value.text.begin(), value.text.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (plain) {
    out += '"';
    out += value.text;
    out += '"';
    return;
  }
  out += FactJson(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void AppendRowJsonMembers(std::string& out, const WindowRow& row, std::size_t indent) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ",\n";
    out.append(indent, ' ');
    out += '"';
    out += Columns[i].key;  // plain ASCII: nothing to escape
    out += "\": ";
    AppendJsonValue(out, row[i]);
  }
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

namespace {

// The one grammar of the tool's decimal numbers: one or more ASCII digits,
// leading zeros allowed however many. The value, or nullopt when it is
// not such a number or does not fit in 64 bits.
std::optional<std::uint64_t> DecimalDigits(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// An optional sign and decimal digits, from `least` to `most`.
std::optional<std::int64_t> SignedNumber(std::string_view text, std::int64_t least, std::int64_t most) {
  const bool minus = !text.empty() && text[0] == '-';
  const bool sign = minus || (!text.empty() && text[0] == '+');
  const std::optional<std::uint64_t> magnitude = DecimalDigits(text.substr(sign ? 1 : 0));
  if (!magnitude || *magnitude > (std::uint64_t{1} << 32)) return std::nullopt;
  const std::int64_t value =
      minus ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
  if (value < least || value > most) return std::nullopt;
  return value;
}

}  // namespace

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
  const std::optional<std::uint64_t> value = DecimalDigits(text);
  if (!value || *value > std::numeric_limits<WindowHandle>::max()) return std::nullopt;
  return static_cast<WindowHandle>(*value);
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
  const std::optional<std::int64_t> value = SignedNumber(
      text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> ParseProcessId(std::string_view text) {
  const std::optional<std::int64_t> value =
      SignedNumber(text, 0, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<double> ParseSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::optional<std::uint64_t> seconds = DecimalDigits(whole);
  if (!seconds || *seconds > 3600) return std::nullopt;
  double value = static_cast<double>(*seconds);
  if (point != std::string_view::npos) {
    const std::string_view part = text.substr(point + 1);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    double scale = 0.1;
    for (const char c : part) {
      value += (c - '0') * scale;
      scale /= 10;
    }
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
