// Reading sway's IPC replies: the tree (its windows), the outputs (the
// focused one's rectangle) and a command's results. Pure functions of the
// reply's text, so that they are tested and fuzzed without sway. A reply
// is read as far as it makes sense: a value of another type than sway
// gives, or a window without a usable id, is passed over, never thrown at.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "WaylandInternal.h"
#include "quendel/utf.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;
using nlohmann::json;

namespace {

// A number of the tree, or `otherwise` where the key is missing or holds
// anything but an integer: a tree is read as far as it makes sense, never
// thrown over.
std::int64_t Int64Of(const json& object, const char* key, std::int64_t otherwise = 0) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return otherwise;
  return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX))
                                   : it->get<std::int64_t>();
}

std::int32_t IntOf(const json& object, const char* key) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Int64Of(object, key), INT32_MIN, INT32_MAX));
}

std::string StringOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

TRect RectOf(const json& r) {
  const std::int32_t x = IntOf(r, "x"), y = IntOf(r, "y");
  return TRect{x, y, WrapAdd(x, IntOf(r, "width")), WrapAdd(y, IntOf(r, "height"))};
}

// sway's scratchpad is the workspace of this name, on an output of its own.
constexpr std::string_view kScratchpad = "__i3_scratch";

struct Place {
  bool floating = false;
  bool scratchpad = false;
};

void CollectViews(const json& node, Place where, int depth, std::vector<SwayView>& out) {
  if (!node.is_object() || depth > 256) return;
  if (StringOf(node, "type") == "workspace" && StringOf(node, "name") == kScratchpad) where.scratchpad = true;
  const std::int64_t conId = Int64Of(node, "id", -1);
  const auto pid = node.find("pid");
  // A window is a container with a process; one without a usable id
  // cannot be named, and is left out.
  if (pid != node.end() && pid->is_number_integer() && conId > 0) {
    SwayView v;
    v.conId = conId;
    v.pid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(Int64Of(node, "pid"), 0, UINT32_MAX));
    v.appId = StringOf(node, "app_id");
    // An Xwayland window has no app id in the tree; its X class tells what
    // it is (and is what the toplevel list gives as its app id).
    const auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) v.xClass = StringOf(*props, "class");
    v.xWindow = static_cast<std::uint32_t>(std::clamp<std::int64_t>(Int64Of(node, "window"), 0, UINT32_MAX));
    v.title = StringOf(node, "name");
    v.floating = where.floating || StringOf(node, "type") == "floating_con";
    v.scratchpad = where.scratchpad;
    if (const auto r = node.find("rect"); r != node.end() && r->is_object()) {
      v.rect = RectOf(*r);
      if (const auto w = node.find("window_rect"); w != node.end() && w->is_object()) {
        v.borderWidth = WrapSub(IntOf(*r, "width"), IntOf(*w, "width"));
        v.borderHeight = WrapSub(IntOf(*r, "height"), IntOf(*w, "height"));
      }
    }
    out.push_back(std::move(v));
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    const auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    Place inner = where;
    inner.floating = where.floating || std::strcmp(key, "floating_nodes") == 0;
    for (const json& child : *children) CollectViews(child, inner, depth + 1, out);
  }
}

}  // namespace

std::vector<SwayView> detail::ParseSwayTree(std::string_view text) {
  // Titles are any bytes a client sent; sway passes them on as they are,
  // and a JSON parser takes only valid UTF-8.
  std::string fixed;
  if (!utf::IsValidUtf8(text)) {
    fixed = utf::ValidUtf8(text);
    text = fixed;
  }
  // Only what the windows are read by is kept: a tree holds much more
  // (marks, outputs, inhibitors, ...), and keeping it costs more than the
  // parse itself.
  const json::parser_callback_t keep = [](int, json::parse_event_t event, json& parsed) {
    if (event != json::parse_event_t::key) return true;
    static constexpr std::string_view kKeys[] = {
        "id",   "pid",           "app_id", "name",   "type",  "rect",   "window_rect", "nodes",
        "x",    "floating_nodes", "y",     "width",  "height", "window_properties", "class", "window"};
    const std::string& key = parsed.get_ref<const std::string&>();
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
  };
  const json tree = json::parse(text.begin(), text.end(), keep, /*allow_exceptions=*/false);
  std::vector<SwayView> views;
  if (tree.is_discarded()) return views;
  CollectViews(tree, Place{}, 0, views);
  return views;
}

std::vector<int> detail::SwayMatch(const std::vector<MatchKey>& toplevels, const std::vector<SwayView>& views) {
  std::map<std::pair<std::string, std::string>, std::vector<int>> groups;
  for (int i = 0; i < static_cast<int>(views.size()); ++i) {
    // The toplevel list names an Xwayland window by its X class.
    const std::string& key = views[i].appId.empty() ? views[i].xClass : views[i].appId;
    groups[{key, views[i].title}].push_back(i);
  }
  for (auto& [key, list] : groups) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return views[a].conId < views[b].conId; });
    std::reverse(list.begin(), list.end());  // the oldest at the back, taken first
  }
  std::vector<int> match(toplevels.size(), -1);
  for (std::size_t i = 0; i < toplevels.size(); ++i) {
    const auto it = groups.find({utf::ValidUtf8(toplevels[i].appId), utf::ValidUtf8(toplevels[i].title)});
    if (it == groups.end() || it->second.empty()) continue;
    match[i] = it->second.back();
    it->second.pop_back();
  }
  return match;
}


namespace {

json ParseReply(std::string_view text) {
  // Texts are any bytes a client sent; sway passes them on as they are,
  // and a JSON parser takes only valid UTF-8.
  if (utf::IsValidUtf8(text)) return json::parse(text.begin(), text.end(), nullptr, false);
  const std::string fixed = utf::ValidUtf8(text);
  return json::parse(fixed, nullptr, false);
}

}  // namespace

std::optional<TRect> detail::ParseFocusedOutput(std::string_view text) {
  const json outputs = ParseReply(text);
  if (!outputs.is_array()) return std::nullopt;
  for (const json& o : outputs) {
    if (!o.is_object()) continue;
    const auto focused = o.find("focused");
    const auto rect = o.find("rect");
    if (focused == o.end() || !focused->is_boolean() || !focused->get<bool>()) continue;
    if (rect == o.end() || !rect->is_object()) continue;
    return RectOf(*rect);
  }
  return std::nullopt;
}

bool detail::SwayCommandSucceeded(std::string_view text) {
  const json results = ParseReply(text);
  if (!results.is_array() || results.empty()) return false;
  for (const json& r : results) {
    if (!r.is_object()) return false;
    const auto success = r.find("success");
    if (success == r.end() || !success->is_boolean() || !success->get<bool>()) return false;
  }
  return true;
}

}  // namespace quendel::wayland
