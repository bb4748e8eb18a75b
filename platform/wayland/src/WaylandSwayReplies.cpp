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

std::int32_t ToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int32_t IntOf(const json& object, const char* key) { return ToInt32(Int64Of(object, key)); }

// The rectangle sway gives as a position and a size.
TRect RectAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return TRect{x, y, WrapAdd(x, width), WrapAdd(y, height)};
}

TRect RectOf(const json& r) { return RectAt(IntOf(r, "x"), IntOf(r, "y"), IntOf(r, "width"), IntOf(r, "height")); }

// sway's scratchpad is the workspace of this name, on an output of its own.
constexpr std::string_view kScratchpad = "__i3_scratch";
// Nodes nested deeper than this are passed over, with all below them.
constexpr int kDeepestNode = 256;

// The keys of the tree that windows are read by; every other is passed over.
enum class Key { kOther, kId, kPid, kAppId, kName, kType, kRect, kWindowRect, kWindowProperties, kWindow,
                 kNodes, kFloatingNodes, kX, kY, kWidth, kHeight, kClass };

Key KeyOf(std::string_view k) {
  static constexpr std::pair<std::string_view, Key> kKeys[] = {
      {"id", Key::kId},
      {"pid", Key::kPid},
      {"app_id", Key::kAppId},
      {"name", Key::kName},
      {"type", Key::kType},
      {"rect", Key::kRect},
      {"window_rect", Key::kWindowRect},
      {"window_properties", Key::kWindowProperties},
      {"window", Key::kWindow},
      {"nodes", Key::kNodes},
      {"floating_nodes", Key::kFloatingNodes},
      {"x", Key::kX},
      {"y", Key::kY},
      {"width", Key::kWidth},
      {"height", Key::kHeight},
      {"class", Key::kClass}};
  for (const auto& [name, key] : kKeys) {
    if (name == k) return key;
  }
  return Key::kOther;
}

// An integer of the tree; a value of any other type (a text, a fraction,
// null, an object) leaves it not given, read as 0.
struct Integer {
  std::int64_t value = 0;
  bool given = false;
};

std::int32_t Int32(const Integer& i) { return ToInt32(i.given ? i.value : 0); }

// One rectangle of the tree ("rect", "window_rect").
struct RectFields {
  bool given = false;  // the key's value was an object
  Integer x, y, width, height;
  Integer* Field(Key k) {
    switch (k) {
      case Key::kX: return &x;
      case Key::kY: return &y;
      case Key::kWidth: return &width;
      case Key::kHeight: return &height;
      default: return nullptr;
    }
  }
};

// The tree read as a stream of events (nlohmann's SAX interface): no
// document is built, and of each node only the fields a window is read by
// are kept (at 50 windows the tree is 85 KB, and building a document of it
// took three times as long as reading it). A node is the root object or an
// element of a node's "nodes" or "floating_nodes" array; each is judged
// when it ends, once all its keys have come, in whatever order. A field
// given twice counts as it was given last, as a document would keep it; the
// windows of a node list given twice are all read.
class TreeReader final : public json::json_sax_t {
 public:
  std::vector<SwayView> views;  // parents before the nodes below them

  bool null() override { return Scalar(Integer{}, nullptr); }
  bool boolean(bool) override { return Scalar(Integer{}, nullptr); }
  bool number_integer(number_integer_t v) override { return Scalar(Integer{v, true}, nullptr); }
  bool number_unsigned(number_unsigned_t v) override {
    return Scalar(Integer{static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX)), true}, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(Integer{}, nullptr); }
  bool string(string_t& v) override { return Scalar(Integer{}, &v); }
  bool binary(binary_t&) override { return Scalar(Integer{}, nullptr); }

  bool key(string_t& k) override {
    stack_.back().key = KeyOf(k);
    return true;
  }

  bool start_object(std::size_t) override {
    Frame f;
    f.isObject = true;
    f.first = views.size();
    if (stack_.empty()) {
      f.role = Role::kNode;  // the root
    } else if (Frame& up = stack_.back(); up.role == Role::kNodeList) {
      if (up.depth < kDeepestNode) {
        f.role = Role::kNode;
        f.depth = up.depth + 1;
        f.floating = up.floating;
      }
    } else if (up.isObject) {
      ClearField(up);
      if (up.role == Role::kNode && up.key == Key::kRect) {
        f.role = Role::kRect;
      } else if (up.role == Role::kNode && up.key == Key::kWindowRect) {
        f.role = Role::kWindowRect;
      } else if (up.role == Role::kNode && up.key == Key::kWindowProperties) {
        f.role = Role::kProperties;
      }
    }
    stack_.push_back(std::move(f));
    return true;
  }

  bool end_object() override {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.role == Role::kNode) {
      EndNode(f);
    } else if (f.role == Role::kRect || f.role == Role::kWindowRect) {
      f.rect.given = true;
      (f.role == Role::kRect ? stack_.back().node.rect : stack_.back().node.windowRect) = f.rect;
    } else if (f.role == Role::kProperties) {
      stack_.back().node.xClass = std::move(f.xClass);
    }
    return true;
  }

  bool start_array(std::size_t) override {
    Frame f;
    if (!stack_.empty()) {
      Frame& up = stack_.back();
      if (up.isObject) {
        ClearField(up);
        if (up.role == Role::kNode && (up.key == Key::kNodes || up.key == Key::kFloatingNodes)) {
          f.role = Role::kNodeList;
          f.depth = up.depth;
          f.floating = up.floating || up.key == Key::kFloatingNodes;
        }
      }
    }
    stack_.push_back(std::move(f));
    return true;
  }

  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Role { kOther, kNode, kNodeList, kRect, kWindowRect, kProperties };

  // What a node says of itself.
  struct Node {
    Integer id, pid, window;
    std::string appId, title, type, xClass;
    RectFields rect, windowRect;
  };

  struct Frame {
    bool isObject = false;
    Role role = Role::kOther;
    Key key = Key::kOther;  // an object's key whose value comes next
    int depth = 0;          // a node's (or the node of a node list): the root's is 0
    bool floating = false;  // below a "floating_nodes" array
    std::size_t first = 0;  // how many windows there were when the object began
    Node node;              // a node's fields
    RectFields rect;        // a rectangle's fields
    std::string xClass;     // window_properties' "class"
  };

  // A value that is neither an object nor an array: an integer, a text
  // (`text`), or anything else.
  bool Scalar(const Integer& integer, string_t* text) {
    if (stack_.empty() || !stack_.back().isObject) return true;
    Frame& f = stack_.back();
    ClearField(f);
    if (f.role == Role::kNode) {
      Node& n = f.node;
      if (f.key == Key::kId) n.id = integer;
      if (f.key == Key::kPid) n.pid = integer;
      if (f.key == Key::kWindow) n.window = integer;
      if (text == nullptr) return true;
      if (f.key == Key::kAppId) n.appId = std::move(*text);
      if (f.key == Key::kName) n.title = std::move(*text);
      if (f.key == Key::kType) n.type = std::move(*text);
    } else if (f.role == Role::kRect || f.role == Role::kWindowRect) {
      if (Integer* field = f.rect.Field(f.key)) *field = integer;
    } else if (f.role == Role::kProperties && f.key == Key::kClass && text != nullptr) {
      f.xClass = std::move(*text);
    }
    return true;
  }

  // What an earlier value of an object's key left, cleared before the
  // value that follows the key now.
  static void ClearField(Frame& f) {
    if (f.role == Role::kRect || f.role == Role::kWindowRect) {
      if (Integer* field = f.rect.Field(f.key)) *field = {};
      return;
    }
    if (f.role == Role::kProperties) {
      if (f.key == Key::kClass) f.xClass.clear();
      return;
    }
    if (f.role != Role::kNode) return;
    Node& n = f.node;
    switch (f.key) {
      case Key::kId: n.id = {}; break;
      case Key::kPid: n.pid = {}; break;
      case Key::kWindow: n.window = {}; break;
      case Key::kAppId: n.appId.clear(); break;
      case Key::kName: n.title.clear(); break;
      case Key::kType: n.type.clear(); break;
      case Key::kRect: n.rect = {}; break;
      case Key::kWindowRect: n.windowRect = {}; break;
      case Key::kWindowProperties: n.xClass.clear(); break;
      default: break;
    }
  }

  // A node has ended: it is a window when it has a process and a usable id
  // (one without cannot be named). Its window goes before those of the
  // nodes below it, which ended first.
  void EndNode(Frame& f) {
    Node& n = f.node;
    const bool scratchpad = n.type == "workspace" && n.title == kScratchpad;
    if (n.pid.given && n.id.given && n.id.value > 0) {
      SwayView v;
      v.conId = n.id.value;
      v.pid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(n.pid.value, 0, UINT32_MAX));
      v.appId = std::move(n.appId);
      // An Xwayland window has no app id in the tree; its X class tells
      // what it is (and is what the toplevel list gives as its app id).
      v.xClass = std::move(n.xClass);
      v.xWindow = static_cast<std::uint32_t>(std::clamp<std::int64_t>(n.window.value, 0, UINT32_MAX));
      v.title = std::move(n.title);
      v.floating = f.floating || n.type == "floating_con";
      if (n.rect.given) {
        v.rect = RectAt(Int32(n.rect.x), Int32(n.rect.y), Int32(n.rect.width), Int32(n.rect.height));
        if (n.windowRect.given) {
          v.borderWidth = WrapSub(Int32(n.rect.width), Int32(n.windowRect.width));
          v.borderHeight = WrapSub(Int32(n.rect.height), Int32(n.windowRect.height));
        }
      }
      views.insert(views.begin() + static_cast<std::ptrdiff_t>(f.first), std::move(v));
    }
    if (scratchpad) {
      for (std::size_t i = f.first; i < views.size(); ++i) views[i].scratchpad = true;
    }
  }

  std::vector<Frame> stack_;
};

}  // namespace

std::vector<SwayView> detail::ParseSwayTree(std::string_view text) {
  {
    TreeReader reader;
    if (json::sax_parse(text.begin(), text.end(), &reader)) return std::move(reader.views);
  }
  // Titles are any bytes a client sent; sway passes them on as they are,
  // and a JSON parser takes only valid UTF-8: such a tree is read again
  // with each invalid byte as U+FFFD. Anything else that is not JSON reads
  // as no windows.
  if (utf::IsValidUtf8(text)) return {};
  const std::string fixed = utf::ValidUtf8(text);
  TreeReader reader;
  if (json::sax_parse(fixed.begin(), fixed.end(), &reader)) return std::move(reader.views);
  return {};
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
