#include "quendel/sim/SimDesktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimCodePages.h"

namespace quendel::sim {

using namespace wm;

namespace {

// Where user32 parks a minimized top-level window, and its iconic size.
constexpr std::int32_t IconicPos = -32000;
constexpr std::int32_t IconicWidth = 160;
constexpr std::int32_t IconicHeight = 28;

bool IsQuery(const std::string& op) {
  static const char* const queries[] = {
      "IsWindow",        "GetWindowTextA",  "GetClassNameA", "GetWindowLongA",
      "GetClassLongA",   "IsZoomed",        "IsIconic",      "IsWindowVisible",
      "IsWindowEnabled", "GetWindowThreadProcessId", "GetParent", "GetMenu",
      "GetWindowRect",   "MapWindowPoints", "EnumWindows",   "EnumChildWindows",
      "CharUpperBuffA", "QueryFullProcessImageNameA", "WindowFromPoint", "PumpEvents"};
  for (const char* q : queries)
    if (op == q) return true;
  return false;
}

std::int32_t CopyText(const std::string& text, char* buffer, std::int32_t maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  std::size_t n = ::strnlen(text.c_str(), text.size());  // up to an embedded NUL
  n = std::min(n, static_cast<std::size_t>(maxCount - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::int32_t>(n);
}

}  // namespace

std::string Call::ToString() const {
  char head[64];
  std::snprintf(head, sizeof head, "%s(0x%08X", op.c_str(), static_cast<unsigned>(hwnd));
  std::string s = head;
  for (std::int64_t a : args) s += ", " + std::to_string(a);
  if (op == "SendMessageA") s += nullText ? ", null" : ", \"" + text + "\"";
  s += ")";
  return s;
}

SimDesktop::SimDesktop(std::int32_t screenWidth, std::int32_t screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight) {}

SimDesktop::~SimDesktop() = default;

// ------------------------------------------------------------ control API

WindowHandle SimDesktop::Create(const WindowSetup& setup) {
  auto w = std::make_unique<Window>();
  w->handle = nextHandle_;
  nextHandle_ += 2;
  w->setup = setup;
  w->restoreRect = setup.rect;
  if (IsChild(*w) && Find(setup.parent) == nullptr) w->setup.style &= ~WS_CHILD;  // no parent: top-level
  Window& ref = *w;
  windows_.emplace(ref.handle, std::move(w));
  if (ref.setup.maximized) {
    ref.setup.minimized = false;
    ref.setup.rect = IsChild(ref) ? TRect{0, 0, 0, 0} : TRect{0, 0, screenWidth_, screenHeight_};
  } else if (ref.setup.minimized && !IsChild(ref)) {
    ref.setup.rect = {IconicPos, IconicPos, IconicPos + IconicWidth, IconicPos + IconicHeight};
  }
  Attach(ref);
  Notify(EVENT_OBJECT_CREATE, ref.handle);
  if (ref.setup.visible) Notify(EVENT_OBJECT_SHOW, ref.handle);
  return ref.handle;
}

WindowHandle SimDesktop::CreateTopLevel(const std::string& className, const std::string& text,
                                        TRect rect, WindowHandle owner) {
  WindowSetup setup;
  setup.className = className;
  setup.text = text;
  setup.rect = rect;
  setup.parent = owner;
  setup.style = owner != 0 ? WS_POPUP : 0x00CF0000u;  // WS_OVERLAPPEDWINDOW
  setup.clientInsets = FrameInsets;
  return Create(setup);
}

WindowHandle SimDesktop::CreateChild(WindowHandle parent, const std::string& className,
                                     const std::string& text, TRect rect) {
  WindowSetup setup;
  setup.parent = parent;
  setup.className = className;
  setup.text = text;
  setup.rect = rect;
  setup.style = WS_CHILD;
  setup.clientInsets = {2, 2, 2, 2};
  return Create(setup);
}

void SimDesktop::Attach(Window& w) {
  if (IsChild(w)) {
    Find(w.setup.parent)->children.push_back(w.handle);
    return;
  }
  // Bottom of its group: topmost windows stay in front of all others.
  auto it = topLevel_.end();
  if (w.setup.topmost) {
    it = std::find_if(topLevel_.begin(), topLevel_.end(),
                      [this](WindowHandle h) { return !windows_.at(h)->setup.topmost; });
  }
  topLevel_.insert(it, w.handle);
}

void SimDesktop::Detach(Window& w) {
  std::vector<WindowHandle>* list = &topLevel_;
  if (IsChild(w)) {
    Window* parent = Find(w.setup.parent);
    if (parent == nullptr) return;
    list = &parent->children;
  }
  list->erase(std::remove(list->begin(), list->end(), w.handle), list->end());
}

void SimDesktop::CollectDescendants(const Window& w, std::vector<WindowHandle>& out) const {
  for (WindowHandle c : w.children) {
    out.push_back(c);
    auto it = windows_.find(c);
    if (it != windows_.end()) CollectDescendants(*it->second, out);
  }
}

void SimDesktop::Destroy(WindowHandle hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  std::vector<WindowHandle> doomed{hwnd};
  CollectDescendants(*w, doomed);
  Detach(*w);
  for (WindowHandle h : doomed) {
    windows_.erase(h);
    Notify(EVENT_OBJECT_DESTROY, h);
  }
  // Owned top-level windows lose their owner, as their owner is gone.
  for (auto& [h, other] : windows_)
    if (!IsChild(*other) && other->setup.parent == hwnd) other->setup.parent = 0;
}

void SimDesktop::Reparent(WindowHandle hwnd, WindowHandle newParent) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  if (newParent != 0 && Find(newParent) == nullptr) return;
  Detach(*w);
  if (newParent == 0) {
    w->setup.style &= ~WS_CHILD;
    w->setup.parent = 0;
  } else {
    w->setup.style |= WS_CHILD;
    w->setup.parent = newParent;
  }
  Attach(*w);
  Notify(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
}

void SimDesktop::BringToTop(WindowHandle hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || IsChild(*w)) return;
  Detach(*w);
  auto it = topLevel_.begin();
  if (!w->setup.topmost) {
    it = std::find_if(topLevel_.begin(), topLevel_.end(),
                      [this](WindowHandle h) { return !windows_.at(h)->setup.topmost; });
  }
  topLevel_.insert(it, hwnd);
}

SimDesktop::Window* SimDesktop::Find(WindowHandle hwnd) {
  if (hwnd == 0) return nullptr;
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Call> SimDesktop::Calls(const std::string& op) const {
  std::vector<Call> out;
  for (const Call& c : journal_)
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> SimDesktop::JournalLines(bool commandsOnly) const {
  std::vector<std::string> out;
  for (const Call& c : journal_)
    if (!commandsOnly || !IsQuery(c.op)) out.push_back(c.ToString());
  return out;
}

void SimDesktop::Record(Call call) {
  if (journaling_) journal_.push_back(call);
  if (hook_) hook_(call);
}

// -------------------------------------------------------------- geometry

bool SimDesktop::ClientOrigin(WindowHandle hwnd, std::int32_t& x, std::int32_t& y) {
  x = 0;
  y = 0;
  if (hwnd == 0) return true;
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  const TRect r = ScreenRect(*w);
  x = r.Left + w->setup.clientInsets.Left;
  y = r.Top + w->setup.clientInsets.Top;
  return true;
}

TRect SimDesktop::ScreenRect(const Window& w) {
  TRect r = w.setup.rect;
  if (IsChild(w)) {
    if (w.setup.maximized) {
      // A maximized child fills its parent's client area.
      Window* parent = Find(w.setup.parent);
      if (parent != nullptr) {
        const TRect pr = ScreenRect(*parent);
        const TRect& in = parent->setup.clientInsets;
        return {pr.Left + in.Left, pr.Top + in.Top, pr.Right - in.Right, pr.Bottom - in.Bottom};
      }
    }
    std::int32_t x = 0, y = 0;
    ClientOrigin(w.setup.parent, x, y);
    OffsetRect(&r, x, y);
  }
  return r;
}

std::uint32_t SimDesktop::ComputedStyle(const Window& w) const {
  std::uint32_t s = w.setup.style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  if (w.setup.visible) s |= WS_VISIBLE;
  if (!w.setup.enabled) s |= WS_DISABLED;
  if (w.setup.minimized) s |= WS_MINIMIZE;
  if (w.setup.maximized) s |= WS_MAXIMIZE;
  return s;
}

// ----------------------------------------------------------- WindowManager

BOOL SimDesktop::IsWindow(WindowHandle hwnd) {
  Record({"IsWindow", hwnd, {}});
  return Find(hwnd) != nullptr ? 1 : 0;
}

std::int32_t SimDesktop::GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  Record({"GetWindowTextA", hwnd, {maxCount}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;  // the buffer is left as it was
  return CopyText(w->setup.text, buffer, maxCount);
}

std::intptr_t SimDesktop::SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                       std::intptr_t lParam) {
  Call call{"SendMessageA", hwnd, {msg, static_cast<std::int64_t>(wParam)}};
  if (msg == WM_SETTEXT) {
    call.nullText = lParam == 0;
    if (lParam != 0) call.text = reinterpret_cast<const char*>(lParam);
  }
  Record(call);
  Window* w = Find(hwnd);
  if (w == nullptr || msg != WM_SETTEXT) return 0;
  w->setup.text = call.text;
  Notify(EVENT_OBJECT_NAMECHANGE, hwnd);
  return 1;
}

std::int32_t SimDesktop::GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) {
  Record({"GetClassNameA", hwnd, {maxCount}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  return CopyText(w->setup.className, buffer, maxCount);
}

std::int32_t SimDesktop::GetWindowLongA(WindowHandle hwnd, std::int32_t index) {
  Record({"GetWindowLongA", hwnd, {index}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: return w->setup.windowProc;
    case GWL_HINSTANCE: return w->setup.instance;
    case GWL_ID: return w->setup.controlId;
    case GWL_STYLE: return static_cast<std::int32_t>(ComputedStyle(*w));
    case GWL_EXSTYLE:
      return static_cast<std::int32_t>((w->setup.exStyle & ~WS_EX_TOPMOST) |
                                       (w->setup.topmost ? WS_EX_TOPMOST : 0));
    default: return 0;
  }
}

std::uint32_t SimDesktop::GetClassLongA(WindowHandle hwnd, std::int32_t index) {
  Record({"GetClassLongA", hwnd, {index}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GCL_WNDPROC: return w->setup.classProc;
    case GCL_HICON: return w->setup.icon;
    case GCL_HICONSM: return w->setup.smallIcon;
    case GCL_HCURSOR: return w->setup.cursor;
    case GCL_HBRBACKGROUND: return w->setup.brush;
    case GCL_STYLE: return w->setup.classStyle;
    default: return 0;
  }
}

BOOL SimDesktop::IsZoomed(WindowHandle hwnd) {
  Record({"IsZoomed", hwnd, {}});
  Window* w = Find(hwnd);
  return w != nullptr && w->setup.maximized ? 1 : 0;
}

BOOL SimDesktop::IsIconic(WindowHandle hwnd) {
  Record({"IsIconic", hwnd, {}});
  Window* w = Find(hwnd);
  return w != nullptr && w->setup.minimized ? 1 : 0;
}

BOOL SimDesktop::ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) {
  Record({"ShowWindow", hwnd, {cmdShow}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const BOOL wasVisible = w->setup.visible ? 1 : 0;
  WindowSetup& s = w->setup;
  const WindowSetup before = s;
  auto normalRect = [&]() -> TRect {
    return (s.minimized || s.maximized) ? w->restoreRect : s.rect;
  };
  auto restore = [&]() {
    s.rect = w->restoreRect;
    s.minimized = false;
    s.maximized = false;
  };
  auto maximize = [&]() {
    if (!s.minimized && !s.maximized) w->restoreRect = s.rect;
    s.minimized = false;
    s.maximized = true;
    if (!IsChild(*w)) s.rect = {0, 0, screenWidth_, screenHeight_};
  };
  auto minimize = [&]() {
    if (s.minimized) return;
    w->restoreRect = normalRect();
    w->restoreToMaximized = s.maximized;
    s.maximized = false;
    s.minimized = true;
    if (!IsChild(*w)) s.rect = {IconicPos, IconicPos, IconicPos + IconicWidth, IconicPos + IconicHeight};
  };
  switch (cmdShow) {
    case SW_HIDE:
      s.visible = false;
      break;
    case SW_SHOWNORMAL:
      s.visible = true;
      if (s.minimized || s.maximized) restore();
      break;
    case SW_SHOWMAXIMIZED:
      s.visible = true;
      maximize();
      break;
    case SW_SHOWMINNOACTIVE:
      s.visible = true;
      minimize();
      break;
    case SW_SHOWNA:
      s.visible = true;
      break;
    case SW_RESTORE:
      s.visible = true;
      if (s.minimized && w->restoreToMaximized) {
        maximize();  // keeps the normal rectangle saved when it was minimized
        w->restoreToMaximized = false;
      } else if (s.minimized || s.maximized) {
        restore();
      }
      break;
    default:
      break;
  }
  // What user32 reports of the change, in its order.
  if (s.minimized && !before.minimized) Notify(EVENT_SYSTEM_MINIMIZESTART, hwnd);
  if (!s.minimized && before.minimized) Notify(EVENT_SYSTEM_MINIMIZEEND, hwnd);
  if (s.maximized != before.maximized) Notify(EVENT_OBJECT_STATECHANGE, hwnd);
  if (!(s.rect == before.rect)) Notify(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
  if (s.visible != before.visible) Notify(s.visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd);
  return wasVisible;
}

BOOL SimDesktop::IsWindowVisible(WindowHandle hwnd) {
  Record({"IsWindowVisible", hwnd, {}});
  // Visible only when the window and all its ancestors are.
  for (Window* w = Find(hwnd); w != nullptr; w = IsChild(*w) ? Find(w->setup.parent) : nullptr) {
    if (!w->setup.visible) return 0;
    if (!IsChild(*w)) return 1;
  }
  return 0;
}

BOOL SimDesktop::IsWindowEnabled(WindowHandle hwnd) {
  Record({"IsWindowEnabled", hwnd, {}});
  Window* w = Find(hwnd);
  return w != nullptr && w->setup.enabled ? 1 : 0;
}

BOOL SimDesktop::EnableWindow(WindowHandle hwnd, BOOL enable) {
  Record({"EnableWindow", hwnd, {enable}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const BOOL wasDisabled = w->setup.enabled ? 0 : 1;
  w->setup.enabled = enable != 0;
  if (w->setup.enabled == (wasDisabled != 0)) Notify(EVENT_OBJECT_STATECHANGE, hwnd);
  return wasDisabled;
}

BOOL SimDesktop::SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x,
                              std::int32_t y, std::int32_t cx, std::int32_t cy,
                              std::uint32_t flags) {
  Record({"SetWindowPos", hwnd, {static_cast<std::int64_t>(insertAfter), x, y, cx, cy, flags}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  WindowSetup& s = w->setup;
  if ((flags & SWP_NOZORDER) == 0 && !IsChild(*w)) {
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      const bool topmost = insertAfter == HWND_TOPMOST;
      if (s.topmost != topmost) {
        Detach(*w);
        s.topmost = topmost;
        Notify(EVENT_OBJECT_STATECHANGE, hwnd);
      } else {
        Detach(*w);
      }
      // To the top of its (new) group.
      auto it = topLevel_.begin();
      if (!topmost) {
        it = std::find_if(topLevel_.begin(), topLevel_.end(),
                          [this](WindowHandle h) { return !windows_.at(h)->setup.topmost; });
      }
      topLevel_.insert(it, hwnd);
    }
  }
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    TRect r = s.rect;
    const std::int32_t width = (flags & SWP_NOSIZE) ? WrapSub(r.Right, r.Left) : std::max(cx, 0);
    const std::int32_t height = (flags & SWP_NOSIZE) ? WrapSub(r.Bottom, r.Top) : std::max(cy, 0);
    if ((flags & SWP_NOMOVE) == 0) {
      r.Left = x;
      r.Top = y;
    }
    r.Right = WrapAdd(r.Left, width);
    r.Bottom = WrapAdd(r.Top, height);
    const bool moved = !(s.rect == r);
    s.rect = r;
    if (!s.minimized && !s.maximized) w->restoreRect = r;
    if (moved) Notify(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
  }
  return 1;
}

std::uint32_t SimDesktop::GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) {
  Record({"GetWindowThreadProcessId", hwnd, {}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;  // *processId is left as it was
  if (processId != nullptr) *processId = w->setup.processId;
  return w->setup.threadId;
}

void SimDesktop::SetProcessImagePath(std::uint32_t processId, const std::string& path) {
  if (path.empty()) {
    processPaths_.erase(processId);
  } else {
    processPaths_[processId] = path;
  }
}

wm::BOOL SimDesktop::QueryFullProcessImageNameA(std::uint32_t processId, char* buffer,
                                                std::uint32_t* size) {
  Record({"QueryFullProcessImageNameA", 0, {static_cast<std::int64_t>(processId)}});
  const auto found = processPaths_.find(processId);
  if (found == processPaths_.end() || buffer == nullptr || size == nullptr ||
      found->second.size() + 1 > *size) {
    return 0;
  }
  std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
  *size = static_cast<std::uint32_t>(found->second.size());
  return 1;
}

WindowHandle SimDesktop::WindowFromPoint(TPoint point) {
  Record({"WindowFromPoint", 0, {point.X, point.Y}});
  const auto holds = [this, point](const Window& w) {
    const TRect r = ScreenRect(w);
    return point.X >= r.Left && point.X < r.Right && point.Y >= r.Top && point.Y < r.Bottom;
  };
  for (const WindowHandle h : topLevel_) {
    const Window* at = Find(h);
    if (at == nullptr || !at->setup.visible || at->setup.minimized || !holds(*at)) continue;
    // Down to the innermost shown and enabled child that holds the point.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (const WindowHandle c : at->children) {
        const Window* child = Find(c);
        if (child != nullptr && child->setup.visible && child->setup.enabled && holds(*child)) {
          at = child;
          deeper = true;
          break;
        }
      }
    }
    return at->handle;
  }
  return 0;
}

std::int32_t SimDesktop::TrackClick(TPoint* point) {
  Record({"TrackClick", 0, {}});
  if (clicks_.empty()) return -1;
  const std::optional<TPoint> click = clicks_.front();
  clicks_.pop_front();
  if (!click) return 0;
  if (point != nullptr) *point = *click;
  return 1;
}

std::uintptr_t SimDesktop::ShowFrame(TRect screenRect, std::int32_t thickness) {
  Record({"ShowFrame", 0, {screenRect.Left, screenRect.Top, screenRect.Right, screenRect.Bottom, thickness}});
  const std::uintptr_t frame = nextFrame_++;
  frames_[frame] = {screenRect, thickness};
  return frame;
}

void SimDesktop::HideFrame(std::uintptr_t frame) {
  Record({"HideFrame", 0, {static_cast<std::int64_t>(frame)}});
  frames_.erase(frame);
}

WindowHandle SimDesktop::GetParent(WindowHandle hwnd) {
  Record({"GetParent", hwnd, {}});
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (IsChild(*w)) return w->setup.parent;
  if ((w->setup.style & WS_POPUP) != 0 && Find(w->setup.parent) != nullptr) return w->setup.parent;
  return 0;
}

std::uint32_t SimDesktop::GetMenu(WindowHandle hwnd) {
  Record({"GetMenu", hwnd, {}});
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->setup.menu;
}

BOOL SimDesktop::GetWindowRect(WindowHandle hwnd, TRect* rect) {
  Record({"GetWindowRect", hwnd, {}});
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return 0;  // *rect is left as it was
  *rect = ScreenRect(*w);
  return 1;
}

std::int32_t SimDesktop::MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect,
                                         std::uint32_t points) {
  Record({"MapWindowPoints", from, {static_cast<std::int64_t>(to), points}});
  std::int32_t fx = 0, fy = 0, tx = 0, ty = 0;
  if (!ClientOrigin(from, fx, fy) || !ClientOrigin(to, tx, ty) || rect == nullptr) return 0;
  return MapPointsBy(rect, points, WrapSub(fx, tx), WrapSub(fy, ty));
}

BOOL SimDesktop::EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) {
  Record({"EnumWindows", 0, {}});
  // Work on a snapshot, so callbacks may create or destroy windows.
  const std::vector<WindowHandle> snapshot = topLevel_;
  for (WindowHandle h : snapshot) {
    if (Find(h) == nullptr) continue;
    if (proc(h, lParam) == 0) return 0;
  }
  return 1;
}

BOOL SimDesktop::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  Record({"EnumChildWindows", parent, {}});
  Window* w = Find(parent);
  if (w == nullptr) return 0;
  std::vector<WindowHandle> snapshot;
  CollectDescendants(*w, snapshot);
  for (WindowHandle h : snapshot) {
    if (Find(h) == nullptr) continue;
    if (proc(h, lParam) == 0) return 0;
  }
  return 1;
}

std::uint32_t SimDesktop::CharUpperBuffA(char* buffer, std::uint32_t length) {
  Record({"CharUpperBuffA", 0, {length}});
  if (buffer == nullptr) return 0;
  UpperCase(codePage_, buffer, length);
  return length;
}

void SimDesktop::SetCodePage(std::uint32_t codePage) {
  codePage_ = IsKnownCodePage(codePage) ? codePage : 1252;
}

std::int32_t SimDesktop::MultiByteToWideChar(std::uint32_t codePage, const char* text,
                                             std::int32_t length, char16_t* wide,
                                             std::int32_t wideCount) {
  if (codePage == CP_UTF8 || !IsKnownCodePage(codePage)) {
    return WindowManager::MultiByteToWideChar(codePage, text, length, wide, wideCount);
  }
  if (text == nullptr || length < 0 || wideCount < 0) return 0;
  if (wideCount == 0) return length;
  if (wide == nullptr || wideCount < length) return 0;
  for (std::int32_t i = 0; i < length; ++i) {
    wide[i] = ByteToUnicode(codePage, static_cast<unsigned char>(text[i]));
  }
  return length;
}

std::int32_t SimDesktop::WideCharToMultiByte(std::uint32_t codePage, const char16_t* wide,
                                             std::int32_t length, char* text, std::int32_t count) {
  if (codePage == CP_UTF8 || !IsKnownCodePage(codePage)) {
    return WindowManager::WideCharToMultiByte(codePage, wide, length, text, count);
  }
  if (wide == nullptr || length < 0 || count < 0) return 0;
  if (count == 0) return length;
  if (text == nullptr || count < length) return 0;
  for (std::int32_t i = 0; i < length; ++i) {
    unsigned char byte = '?';
    if (!UnicodeToByte(codePage, wide[i], byte)) byte = '?';
    text[i] = static_cast<char>(byte);
  }
  return length;
}

void SimDesktop::Notify(std::uint32_t event, WindowHandle hwnd) {
  if (!winHooks_.Empty()) events_.emplace_back(event, hwnd);
}

HWINEVENTHOOK SimDesktop::SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax,
                                          WINEVENTPROC proc, std::intptr_t context) {
  Record({"SetWinEventHook", 0, {eventMin, eventMax}});
  return winHooks_.Add(eventMin, eventMax, proc, context);
}

BOOL SimDesktop::UnhookWinEvent(HWINEVENTHOOK hook) {
  Record({"UnhookWinEvent", 0, {hook}});
  if (!winHooks_.Remove(hook)) return 0;
  if (winHooks_.Empty()) events_.clear();
  return 1;
}

std::int32_t SimDesktop::PumpEvents(std::uint32_t timeoutMs) {
  Record({"PumpEvents", 0, {timeoutMs}});
  if (pumpHook_) pumpHook_();
  // What a callback changes is queued anew and comes with the next pump.
  std::deque<std::pair<std::uint32_t, WindowHandle>> batch;
  batch.swap(events_);
  std::int32_t delivered = 0;
  for (const auto& [event, hwnd] : batch) {
    delivered += winHooks_.Deliver(event, hwnd, OBJID_WINDOW, CHILDID_SELF, 0, ++eventClock_);
  }
  return delivered;
}

BOOL SimDesktop::MessageBeep(std::uint32_t type) {
  Record({"MessageBeep", 0, {type}});
  return 1;
}

}  // namespace quendel::sim
