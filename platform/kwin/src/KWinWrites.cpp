// Writes: minimize, maximize, restore (ShowWindow), keep above (topmost),
// move and size (SetWindowPos), each a set script followed by a wait until
// the window has what was asked (KWin carries out a state at once; a
// Wayland client answers a new size in its own time).
//
// What KWin has no way to do for another program is refused, changing
// nothing: a caption is the client's own (WM_SETTEXT), a window cannot be
// hidden while KWin lists it (SW_HIDE) nor disabled.
#include <thread>

#include <nlohmann/json.hpp>

#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using namespace wm;
using Impl = KWinWindowManager::Impl;

namespace {

// A frame that stays the same this long after a move or size is where the
// client settled, even when it is not the one asked (a terminal sizes in
// whole cells).
constexpr auto kSettled = std::chrono::milliseconds(300);
// How long the frame asked must stay before the move counts as done.
constexpr auto kHeld = std::chrono::milliseconds(100);
// Between two looks while waiting.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

bool Impl::Change(const Window& w, const std::string& changes) {
  const std::string token = NewToken();
  std::string answer;
  stale = true;
  if (!RunScript(SetScript(uniqueName, token, w.uuid, changes), token, &answer)) return false;
  const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
  return j.is_object() && !j.contains("error");
}

template <class Pred>
bool Impl::WaitFor(WindowHandle h, int timeoutMs, Pred pred) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!Refresh()) return false;
    const Window* w = Find(h);
    if (w == nullptr) return false;
    if (pred(*w)) return true;
    if (Clock::now() >= deadline) return false;
    if (!Process(std::min(deadline, Clock::now() + kPollInterval))) return false;
  }
}

BOOL Impl::Show(WindowHandle h, std::int32_t cmd) {
  const Window* found = Find(h);
  if (found == nullptr) return 0;
  const Window w = *found;
  const int timeout = opt.stateTimeoutMs;
  switch (cmd) {
    case SW_SHOWMINNOACTIVE:
      if (w.minimized) break;
      if (Change(w, R"({"minimized": true})")) WaitFor(h, timeout, [](const Window& n) { return n.minimized; });
      break;
    case SW_SHOWMAXIMIZED:
      if (w.maximized && !w.minimized) break;
      if (Change(w, R"({"minimized": false, "maximize": [true, true]})")) {
        WaitFor(h, timeout, [](const Window& n) { return n.maximized && !n.minimized; });
      }
      break;
    case SW_RESTORE:
      // A minimized window comes back as it was (maximized included);
      // otherwise a maximized one becomes normal.
      if (w.minimized) {
        if (Change(w, R"({"minimized": false})")) WaitFor(h, timeout, [](const Window& n) { return !n.minimized; });
      } else if (w.maximized) {
        if (Change(w, R"({"maximize": [false, false]})")) {
          WaitFor(h, timeout, [](const Window& n) { return !n.maximized; });
        }
      }
      break;
    case SW_SHOWNORMAL:
      if (!w.minimized && !w.maximized) break;
      if (Change(w, R"({"minimized": false, "maximize": [false, false]})")) {
        WaitFor(h, timeout, [](const Window& n) { return !n.minimized && !n.maximized; });
      }
      break;
    default:
      // SW_HIDE: KWin hides no window it lists. SW_SHOWNA: every window
      // KWin lists is shown already.
      break;
  }
  return 1;  // it was visible: every window listed is
}

BOOL Impl::Place(WindowHandle h, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags) {
  const Window* found = Find(h);
  if (found == nullptr) return 0;
  const Window w = *found;
  bool ok = true;
  if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    const bool above = insertAfter == HWND_TOPMOST;
    if (w.keepAbove != above) {
      ok = Change(w, above ? R"({"keepAbove": true})" : R"({"keepAbove": false})") &&
           WaitFor(h, opt.stateTimeoutMs, [above](const Window& n) { return n.keepAbove == above; });
    }
  }
  if ((flags & SWP_NOMOVE) != 0 && (flags & SWP_NOSIZE) != 0) return ok ? 1 : 0;
  if ((flags & SWP_NOSIZE) == 0 && (cx <= 0 || cy <= 0)) return 0;
  const Window* now = Find(h);
  if (now == nullptr) return 0;
  const TRect cur = now->frame;
  TRect want = cur;
  if ((flags & SWP_NOMOVE) == 0) want = TRect{x, y, WrapAdd(x, WrapSub(cur.Right, cur.Left)), WrapAdd(y, WrapSub(cur.Bottom, cur.Top))};
  if ((flags & SWP_NOSIZE) == 0) {
    want.Right = WrapAdd(want.Left, cx);
    want.Bottom = WrapAdd(want.Top, cy);
  }
  if (want == cur) return ok ? 1 : 0;
  const nlohmann::json frame = {{"x", want.Left},
                                {"y", want.Top},
                                {"width", WrapSub(want.Right, want.Left)},
                                {"height", WrapSub(want.Bottom, want.Top)}};
  if (!Change(*now, nlohmann::json{{"frame", frame}}.dump())) return 0;
  // Until the frame is the one asked and has stayed so for a moment (an X
  // client may answer KWin's configure with a size of its own), or has
  // stayed anything else for longer.
  TRect last = cur;
  auto since = Clock::now();
  const bool reached = WaitFor(h, opt.geometryTimeoutMs, [&](const Window& n) {
    if (!(n.frame == last)) {
      last = n.frame;
      since = Clock::now();
    }
    const auto held = Clock::now() - since;
    return n.frame == want ? held >= kHeld : held >= kSettled && !(last == cur);
  });
  const Window* after = Find(h);
  return ok && reached && after != nullptr && after->frame == want ? 1 : 0;
}

}  // namespace quendel::kwin
