// The MSAA accessibility provider: elements read through oleacc's
// IAccessible (see MsaaAccessibility.h for what an element and its id are).
//
// Every call starts again from the window: AccessibleObjectFromWindow, then
// AccessibleChildren step by step down the id. Nothing is kept between
// calls, so an element that went away reads as gone, and a window that
// closes mid-read only makes the calls that follow fail.
#include "quendel/msaa/MsaaAccessibility.h"

// After the project's headers, whose constants carry user32's names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quendel/utf.h"

namespace quendel::msaa {

namespace {

using a11y::Element;
using a11y::Outcome;

// IAccessible's interface id, defined here: the one that MinGW's
// liboleacc.a carries made the calls fail.
constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// COM, once per thread that uses the provider. A thread whose apartment
// was already set up (a Qt GUI thread) keeps it.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

void EnsureCom() { thread_local ComApartment apartment; }

// Owns one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopted) : p_(adopted) {}
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: releases what was held.
  T** put() {
    *this = ComRef();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A VARIANT that clears itself.
class Variant {
 public:
  Variant() { ::VariantInit(&v_); }
  explicit Variant(LONG childId) {
    ::VariantInit(&v_);
    v_.vt = VT_I4;
    v_.lVal = childId;
  }
  ~Variant() { ::VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT& get() { return v_; }
  VARIANT* put() {
    ::VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

// A BSTR that frees itself.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& utf8) {
    const std::u16string text = utf::Utf8ToUtf16(utf8);
    b_ = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
  }
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  BSTR* put() {
    ::SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  std::string Utf8() const { return Utf8Of(b_); }
  static std::string Utf8Of(BSTR b) {
    if (b == nullptr) return {};
    return utf::Utf16ToValidUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(b), ::SysStringLen(b)));
  }

 private:
  BSTR b_ = nullptr;
};

// Handles cross the interface as their 32 significant bits; Windows
// sign-extends them between 32- and 64-bit processes, and so do we.
HWND ToHwnd(WindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::int32_t>(handle)));
}

// One element: an object, or a simple child of it.
struct Node {
  ComRef<IAccessible> acc;
  LONG child = CHILDID_SELF;
  HWND hwnd = nullptr;  // the window the object speaks for
  // A child window, read through its client object: its rectangle is the
  // window's (the client object's is only the inside of its borders and
  // scroll bars).
  bool childWindow = false;
};

// A parsed element id: the top-level window and the steps down to it.
struct Path {
  WindowHandle window = 0;
  std::vector<LONG> steps;
};

std::optional<Path> ParseId(const std::string& id) {
  const std::size_t slash = id.find('/');
  if (slash == std::string::npos || slash == 0 || slash > 8) return std::nullopt;
  Path path;
  const char* begin = id.data();
  auto [end, error] = std::from_chars(begin, begin + slash, path.window, 16);
  if (error != std::errc() || end != begin + slash || path.window == 0) return std::nullopt;
  std::size_t at = slash + 1;
  while (true) {
    const std::size_t next = std::min(id.find('/', at), id.size());
    LONG step = 0;
    auto [stepEnd, stepError] = std::from_chars(id.data() + at, id.data() + next, step, 10);
    if (stepError != std::errc() || stepEnd != id.data() + next || step == 0) return std::nullopt;
    // Only the first step names an object of the window by its (negative) OBJID_.
    if (step < 0 && !path.steps.empty()) return std::nullopt;
    path.steps.push_back(step);
    if (next == id.size()) break;
    at = next + 1;
  }
  return path;
}

std::string IdOf(WindowHandle window, const std::vector<LONG>& steps) {
  char head[9];
  std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(window));
  std::string id = head;
  for (LONG step : steps) {
    id += '/';
    id += std::to_string(step);
  }
  return id;
}

std::optional<Node> ObjectOfWindow(HWND hwnd, LONG objectId) {
  Node node;
  node.hwnd = hwnd;
  if (FAILED(::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(objectId), kIidAccessible,
                                          reinterpret_cast<void**>(node.acc.put()))) ||
      !node.acc) {
    return std::nullopt;
  }
  return node;
}

std::optional<LONG> RoleValue(const Node& node) {
  Variant role;
  if (node.acc->get_accRole(Variant(node.child).get(), role.put()) != S_OK) return std::nullopt;
  if (role.get().vt != VT_I4) return std::nullopt;
  return role.get().lVal;
}

// A child object as an element: one that stands for a child window is read
// through that window's client object.
std::optional<Node> ChildObject(const Node& parent, IDispatch* dispatch) {
  Node node;
  if (dispatch == nullptr ||
      FAILED(dispatch->QueryInterface(kIidAccessible, reinterpret_cast<void**>(node.acc.put()))) ||
      !node.acc) {
    return std::nullopt;
  }
  HWND hwnd = nullptr;
  if (SUCCEEDED(::WindowFromAccessibleObject(node.acc.get(), &hwnd)) && hwnd != nullptr &&
      hwnd != parent.hwnd) {
    // Windows answers ROLE_SYSTEM_WINDOW for a child window's own object;
    // Wine answers nothing at all for it.
    const std::optional<LONG> role = RoleValue(node);
    if (!role || *role == ROLE_SYSTEM_WINDOW) {
      if (std::optional<Node> client = ObjectOfWindow(hwnd, OBJID_CLIENT)) {
        client->childWindow = true;
        return client;
      }
    }
  }
  node.hwnd = hwnd != nullptr ? hwnd : parent.hwnd;
  return node;
}

// The children of an object, each with its step (see the header); only the
// one at a step when that is given.
std::vector<std::pair<LONG, Node>> ChildrenOf(const Node& parent,
                                              std::optional<LONG> only = std::nullopt) {
  std::vector<std::pair<LONG, Node>> children;
  if (parent.child != CHILDID_SELF) return children;  // simple children have none
  LONG count = 0;
  if (FAILED(parent.acc->get_accChildCount(&count)) || count <= 0) return children;
  std::vector<VARIANT> answers(static_cast<std::size_t>(count));
  for (VARIANT& v : answers) ::VariantInit(&v);
  LONG obtained = 0;
  if (SUCCEEDED(::AccessibleChildren(parent.acc.get(), 0, count, answers.data(), &obtained))) {
    for (LONG i = 0; i < obtained && i < count; ++i) {
      VARIANT& v = answers[static_cast<std::size_t>(i)];
      if (only && *only != (v.vt == VT_I4 ? v.lVal : i + 1)) continue;
      if (v.vt == VT_I4 && v.lVal != CHILDID_SELF) {
        children.emplace_back(v.lVal, Node{parent.acc, v.lVal, parent.hwnd});
      } else if (v.vt == VT_DISPATCH) {
        if (std::optional<Node> object = ChildObject(parent, v.pdispVal)) {
          children.emplace_back(i + 1, std::move(*object));
        }
      }
    }
  }
  for (VARIANT& v : answers) ::VariantClear(&v);
  return children;
}

std::optional<Node> Resolve(const Path& path) {
  const HWND hwnd = ToHwnd(path.window);
  if (!::IsWindow(hwnd)) return std::nullopt;
  auto step = path.steps.begin();
  std::optional<Node> node;
  if (*step < 0) {
    node = ObjectOfWindow(hwnd, *step);
    ++step;
  } else {
    node = ObjectOfWindow(hwnd, OBJID_CLIENT);
  }
  for (; node && step != path.steps.end(); ++step) {
    std::optional<Node> found;
    for (auto& [childStep, child] : ChildrenOf(*node, *step)) {
      if (childStep == *step) {
        found = std::move(child);
        break;
      }
    }
    node = std::move(found);
  }
  return node;
}

// The role of a text field, which MSAA leaves as one: a password field
// says it is protected; a multi-line edit control is a text, not an entry.
std::string_view TextRole(const Node& node, std::uint32_t msaaState, std::uint32_t* states) {
  if ((msaaState & STATE_SYSTEM_PROTECTED) != 0) return "password";
  char className[16] = {};
  if (node.child == CHILDID_SELF && ::GetClassNameA(node.hwnd, className, sizeof className) > 0 &&
      ::lstrcmpiA(className, "Edit") == 0 &&
      (::GetWindowLongA(node.hwnd, GWL_STYLE) & ES_MULTILINE) != 0) {
    *states |= a11y::kMultiLine;
    return "text";
  }
  return "entry";
}

// Roles whose value is a text that can be set.
bool TakesText(std::string_view role) {
  return role == "entry" || role == "password" || role == "text" || role == "combo-box" ||
         role == "spin-button" || role == "document" || role == "cell";
}

// Reads one element; false when it is gone (its role no longer answers).
bool ReadNode(const Node& node, WindowHandle window, std::string id, Element* element) {
  Variant self(node.child);
  Element e;
  e.id = std::move(id);
  e.window = window;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(node.hwnd, &pid);
  e.processId = pid;

  Variant role;
  if (FAILED(node.acc->get_accRole(self.get(), role.put()))) return false;
  Variant state;
  std::uint32_t msaaState = 0;
  if (node.acc->get_accState(self.get(), state.put()) == S_OK && state.get().vt == VT_I4) {
    msaaState = static_cast<std::uint32_t>(state.get().lVal);
  }
  e.states = StatesOf(msaaState);
  if (role.get().vt == VT_I4) {
    e.role = RoleOf(role.get().lVal);
    e.toolkitRole = RoleName(role.get().lVal);
    if (role.get().lVal == ROLE_SYSTEM_TEXT) e.role = TextRole(node, msaaState, &e.states);
    if (e.toolkitRole.empty()) e.toolkitRole = std::to_string(role.get().lVal);
  } else {
    // A role of the application's own, as a text.
    e.role = "unknown";
    if (role.get().vt == VT_BSTR && role.get().bstrVal != nullptr) {
      e.toolkitRole = Bstr::Utf8Of(role.get().bstrVal);
    }
  }

  Bstr text;
  if (node.acc->get_accName(self.get(), text.put()) == S_OK) e.name = text.Utf8();
  if (node.acc->get_accDescription(self.get(), text.put()) == S_OK) e.description = text.Utf8();
  if (node.acc->get_accValue(self.get(), text.put()) == S_OK && text.get() != nullptr) {
    e.hasText = true;
    e.text = text.Utf8();
  }
  if (e.hasText && TakesText(e.role) &&
      (msaaState & (STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE)) == 0) {
    e.states |= a11y::kEditable;
  }

  LONG x = 0, y = 0, width = 0, height = 0;
  RECT bounds{};
  if (node.childWindow) {
    if (::GetWindowRect(node.hwnd, &bounds)) {
      x = bounds.left;
      y = bounds.top;
      width = bounds.right - bounds.left;
      height = bounds.bottom - bounds.top;
    }
  } else if (node.acc->accLocation(&x, &y, &width, &height, self.get()) != S_OK) {
    width = height = 0;
  }
  if (width > 0 && height > 0 && (msaaState & STATE_SYSTEM_INVISIBLE) == 0) {
    e.hasRect = true;
    e.rect = TRect{x, y, x + width, y + height};
  }

  if (node.acc->get_accDefaultAction(self.get(), text.put()) == S_OK && text.get() != nullptr &&
      ::SysStringLen(text.get()) > 0) {
    e.actions.push_back(NormalisedAction(text.Utf8()));
  }
  if ((msaaState & STATE_SYSTEM_FOCUSABLE) != 0 &&
      std::find(e.actions.begin(), e.actions.end(), "focus") == e.actions.end()) {
    e.actions.push_back("focus");
  }

  if (node.child != CHILDID_SELF) {
    e.childCount = 0;
  } else {
    LONG count = 0;
    if (SUCCEEDED(node.acc->get_accChildCount(&count))) e.childCount = count;
  }
  *element = std::move(e);
  return true;
}

// Nodes with the steps from their window down to each.
using Steps = std::vector<LONG>;
using Nodes = std::vector<std::pair<Steps, Node>>;

// The children of the node at steps, with theirs.
Nodes ChildNodes(const Steps& steps, const Node& node) {
  Nodes nodes;
  for (auto& [step, child] : ChildrenOf(node)) {
    Steps childSteps = steps;
    childSteps.push_back(step);
    nodes.emplace_back(std::move(childSteps), std::move(child));
  }
  return nodes;
}

// The element an id names, read, with its node and path.
struct Found {
  Path path;
  Node node;
  Element element;
};

std::optional<Found> FindElement(const std::string& id) {
  std::optional<Path> path = ParseId(id);
  if (!path) return std::nullopt;
  std::optional<Node> node = Resolve(*path);
  Found found;
  if (!node || !ReadNode(*node, path->window, id, &found.element)) return std::nullopt;
  found.path = std::move(*path);
  found.node = std::move(*node);
  return found;
}

// Each node's element, read, with its id; what went away in between is
// left out.
std::vector<Element> ReadAll(const Nodes& nodes, WindowHandle window) {
  std::vector<Element> elements;
  for (const auto& [steps, node] : nodes) {
    Element e;
    if (ReadNode(node, window, IdOf(window, steps), &e)) elements.push_back(std::move(e));
  }
  return elements;
}

// The nodes of the first level below a top-level window: its menu bar,
// where it has one, then the children of its client area.
Nodes WindowNodes(HWND hwnd) {
  Nodes nodes;
  if (!::IsWindow(hwnd)) return nodes;
  if (::GetMenu(hwnd) != nullptr) {
    if (std::optional<Node> menu = ObjectOfWindow(hwnd, OBJID_MENU)) {
      nodes.emplace_back(Steps{OBJID_MENU}, std::move(*menu));
    }
  }
  if (std::optional<Node> client = ObjectOfWindow(hwnd, OBJID_CLIENT)) {
    for (auto& child : ChildNodes({}, *client)) nodes.push_back(std::move(child));
  }
  return nodes;
}

bool Contains(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

std::int64_t Area(const TRect& r) {
  return static_cast<std::int64_t>(r.Right - r.Left) * (r.Bottom - r.Top);
}

std::string HresultText(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

bool Refusal(HRESULT hr) {
  return hr == E_NOTIMPL || hr == DISP_E_MEMBERNOTFOUND || hr == E_ACCESSDENIED ||
         hr == S_FALSE || hr == E_INVALIDARG;
}

Outcome Tell(Outcome outcome, std::string text, std::string* why) {
  if (why != nullptr) *why = std::move(text);
  return outcome;
}

class MsaaAccessibility final : public a11y::Accessibility {
 public:
  std::vector<Element> WindowElements(WindowHandle window) override {
    EnsureCom();
    return ReadAll(WindowNodes(ToHwnd(window)), window);
  }

  std::vector<Element> Children(const std::string& id, bool* gone) override {
    EnsureCom();
    const std::optional<Found> found = FindElement(id);
    if (gone != nullptr) *gone = !found;
    if (!found) return {};
    return ReadAll(ChildNodes(found->path.steps, found->node), found->path.window);
  }

  bool Read(const std::string& id, Element* element) override {
    EnsureCom();
    std::optional<Found> found = FindElement(id);
    if (!found) return false;
    if (element != nullptr) *element = std::move(found->element);
    return true;
  }

  bool ElementFromPoint(WindowHandle window, TPoint point, Element* element) override {
    EnsureCom();
    const HWND hwnd = ToHwnd(window);
    if (!::IsWindow(hwnd)) return false;
    // What MSAA itself finds there: the window of the deepest control at
    // the point, which settles between overlapping siblings.
    HWND hit = nullptr;
    {
      ComRef<IAccessible> acc;
      Variant child;
      if (SUCCEEDED(::AccessibleObjectFromPoint(POINT{point.X, point.Y}, acc.put(), child.put())) &&
          acc) {
        ::WindowFromAccessibleObject(acc.get(), &hit);
      }
    }
    // Down from the window, each time into the child that holds the point
    // (the one in the window MSAA found, else the smallest), so that the
    // element found has its id.
    std::optional<Element> found;
    Nodes level = WindowNodes(hwnd);
    while (!level.empty()) {
      std::optional<std::pair<Steps, Node>> best;
      Element bestElement;
      for (auto& candidate : level) {
        Element e;
        if (!ReadNode(candidate.second, window, IdOf(window, candidate.first), &e) || !e.hasRect ||
            !Contains(e.rect, point)) {
          continue;
        }
        const bool better =
            !best || (candidate.second.hwnd == hit && best->second.hwnd != hit) ||
            ((candidate.second.hwnd == hit) == (best->second.hwnd == hit) &&
             Area(e.rect) < Area(bestElement.rect));
        if (better) {
          best = std::move(candidate);
          bestElement = std::move(e);
        }
      }
      if (!best) break;
      found = bestElement;
      level = ChildNodes(best->first, best->second);
    }
    if (!found) return false;
    if (element != nullptr) *element = std::move(*found);
    return true;
  }

  Outcome SetText(const std::string& id, const std::string& text, std::string* why) override {
    EnsureCom();
    const std::optional<Found> found = FindElement(id);
    if (!found) return Tell(Outcome::kGone, "no element " + id, why);
    const Node& node = found->node;
    const Element& e = found->element;
    if ((e.states & a11y::kEditable) == 0) {
      return Tell(Outcome::kRefused, "the element's text cannot be set (" + e.role +
                                         ((e.states & a11y::kReadOnly) ? ", read-only" : "") + ")",
                  why);
    }
    const Bstr value(text);
    const HRESULT hr = node.acc->put_accValue(Variant(node.child).get(), value.get());
    if (!::IsWindow(node.hwnd)) return Tell(Outcome::kGone, "the element went away", why);
    if (Refusal(hr)) return Tell(Outcome::kRefused, "the element takes no value", why);
    if (FAILED(hr)) return Tell(Outcome::kFailed, "put_accValue failed: " + HresultText(hr), why);
    Element after;
    if (!ReadNode(node, found->path.window, id, &after)) {
      return Tell(Outcome::kGone, "the element went away", why);
    }
    if (!after.hasText || after.text != text) {
      return Tell(Outcome::kRefused, "the element said yes but kept another text", why);
    }
    return Outcome::kDone;
  }

  Outcome DoAction(const std::string& id, const std::string& action, std::string* why) override {
    EnsureCom();
    const std::optional<Found> found = FindElement(id);
    if (!found) return Tell(Outcome::kGone, "no element " + id, why);
    const Node& node = found->node;
    const Element& e = found->element;
    if (std::find(e.actions.begin(), e.actions.end(), action) == e.actions.end()) {
      std::string has;
      for (const std::string& a : e.actions) has += (has.empty() ? "" : ", ") + a;
      return Tell(Outcome::kRefused,
                  "the element has no action " + action + (has.empty() ? " (it has none)" : " (it has: " + has + ")"),
                  why);
    }
    const HRESULT hr = action == "focus"
                           ? node.acc->accSelect(SELFLAG_TAKEFOCUS, Variant(node.child).get())
                           : node.acc->accDoDefaultAction(Variant(node.child).get());
    if (hr == S_OK) return Outcome::kDone;
    if (!::IsWindow(node.hwnd)) return Tell(Outcome::kGone, "the element went away", why);
    if (Refusal(hr)) {
      return Tell(Outcome::kRefused,
                  "the element cannot " + action + " through MSAA (" + HresultText(hr) + ")", why);
    }
    return Tell(Outcome::kFailed, "the action failed: " + HresultText(hr), why);
  }
};

}  // namespace

std::unique_ptr<a11y::Accessibility> CreateMsaaAccessibility() {
  return std::make_unique<MsaaAccessibility>();
}

}  // namespace quendel::msaa
