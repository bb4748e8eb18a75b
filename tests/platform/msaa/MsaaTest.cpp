// The MSAA provider on a frame of classic controls that the test makes on a
// thread of its own. user32 is the oracle: each element's rectangle is its
// control's window rectangle, its text the control's own (WM_GETTEXT).
//
// Wine serves the standard client object for every control but edits (a
// button reads as ROLE_SYSTEM_CLIENT there, with no default action and no
// checked state); Windows serves the control's own role. The expectations
// below allow exactly that difference and no other.
#include "quendel/msaa/MsaaAccessibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MsaaTestSupport.h"

#include <oleacc.h>

using namespace quendel;
using namespace quendel::msaa::test;

namespace {

bool SameRect(const a11y::Element& e, HWND hwnd) {
  const RECT r = WindowRect(hwnd);
  return e.hasRect && e.rect == TRect{r.left, r.top, r.right, r.bottom};
}

// The element of a control, found by its rectangle (a hidden control has
// none: by its name).
const a11y::Element* ElementOf(const std::vector<a11y::Element>& elements, HWND hwnd) {
  for (const a11y::Element& e : elements) {
    if (::IsWindowVisible(hwnd) ? SameRect(e, hwnd) : (!e.hasRect && e.name == WindowTextUtf8(hwnd))) {
      return &e;
    }
  }
  return nullptr;
}

class MsaaFrameTest : public ::testing::Test {
 protected:
  std::unique_ptr<a11y::Accessibility> msaa_ = msaa::CreateMsaaAccessibility();
  ControlsFrame frame_;
  const Controls& c_ = frame_.controls();

  a11y::Element Find(HWND control) {
    const std::vector<a11y::Element> elements = msaa_->WindowElements(H(c_.frame));
    const a11y::Element* e = ElementOf(elements, control);
    EXPECT_NE(e, nullptr) << "no element for the control " << WindowTextUtf8(control);
    return e != nullptr ? *e : a11y::Element{};
  }
};

TEST_F(MsaaFrameTest, EachControlIsAnElementWithItsRoleNameStatesAndRectangle) {
  constexpr std::uint32_t kOnScreen = a11y::kEnabled | a11y::kVisible | a11y::kShowing;
  struct Case {
    HWND control;
    std::string_view role;       // as Windows serves it
    bool wineServesRole;         // else Wine's generic client object
    std::uint32_t statesSet;
    std::uint32_t statesClear;
    std::string_view name;       // "*": whatever the system finds
  };
  const Case cases[] = {
      {c_.label, "label", false, kOnScreen, a11y::kEditable, "Name:"},
      // An edit is named by the label before it.
      {c_.entry, "entry", true, kOnScreen | a11y::kEditable, a11y::kReadOnly | a11y::kMultiLine,
       "Name:"},
      {c_.readOnly, "entry", true, kOnScreen | a11y::kReadOnly, a11y::kEditable, "*"},
      {c_.check, "check-box", false, kOnScreen, a11y::kEditable, "Wrap lines"},
      {c_.button, "button", false, kOnScreen, a11y::kEditable, "Apply"},
      {c_.disabled, "button", false, a11y::kVisible | a11y::kShowing, a11y::kEnabled, "Later"},
      {c_.hidden, "button", false, a11y::kEnabled, a11y::kVisible | a11y::kShowing, "Hidden"},
  };
  const std::vector<a11y::Element> elements = msaa_->WindowElements(H(c_.frame));
  ASSERT_EQ(elements.size(), std::size(cases));
  std::set<std::string> ids;
  for (const Case& k : cases) {
    SCOPED_TRACE(WindowTextUtf8(k.control));
    const a11y::Element* e = ElementOf(elements, k.control);
    ASSERT_NE(e, nullptr);
    ids.insert(e->id);
    EXPECT_EQ(e->window, H(c_.frame));
    EXPECT_EQ(e->processId, ::GetCurrentProcessId());
    if (e->toolkitRole == "ROLE_SYSTEM_CLIENT") {
      EXPECT_FALSE(k.wineServesRole);
      EXPECT_EQ(e->role, "panel");
    } else {
      EXPECT_EQ(e->role, k.role);
    }
    EXPECT_EQ(e->states & k.statesSet, k.statesSet);
    EXPECT_EQ(e->states & k.statesClear, 0u);
    EXPECT_EQ(e->childCount, 0);
    if (k.name != "*") {
      EXPECT_EQ(e->name, k.name);
    }
    if (k.role == "entry") {
      EXPECT_TRUE(e->hasText);
      EXPECT_EQ(e->text, WindowTextUtf8(k.control));
    }
    // The id names the element again, from the window's handle down.
    char head[10];
    std::snprintf(head, sizeof head, "%08X/", static_cast<unsigned>(H(c_.frame)));
    EXPECT_EQ(e->id.rfind(head, 0), 0u) << e->id;
    a11y::Element again;
    ASSERT_TRUE(msaa_->Read(e->id, &again));
    EXPECT_EQ(again.name, e->name);
    EXPECT_EQ(again.rect, e->rect);
    bool gone = true;
    EXPECT_TRUE(msaa_->Children(e->id, &gone).empty());
    EXPECT_FALSE(gone);
  }
  EXPECT_EQ(ids.size(), std::size(cases));
}

TEST_F(MsaaFrameTest, SetTextWritesAnEditableFieldAndRefusesTheOthers) {
  const std::string text = "Grüße, мир ✓";
  std::string why;
  EXPECT_EQ(msaa_->SetText(Find(c_.entry).id, text, &why), a11y::Outcome::kDone) << why;
  EXPECT_EQ(WindowTextUtf8(c_.entry), text);
  a11y::Element after;
  ASSERT_TRUE(msaa_->Read(Find(c_.entry).id, &after));
  EXPECT_EQ(after.text, text);

  for (HWND control : {c_.readOnly, c_.button, c_.label}) {
    const std::string before = WindowTextUtf8(control);
    why.clear();
    EXPECT_EQ(msaa_->SetText(Find(control).id, "changed", &why), a11y::Outcome::kRefused) << before;
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(WindowTextUtf8(control), before);
  }
}

TEST_F(MsaaFrameTest, ActionsAreDoneOnlyWhereTheElementHasThem) {
  std::string why;
  const a11y::Element button = Find(c_.button);
  EXPECT_EQ(msaa_->DoAction(button.id, "frobnicate", &why), a11y::Outcome::kRefused);
  EXPECT_NE(why.find("frobnicate"), std::string::npos) << why;

  // Windows presses the button through its default action; Wine's generic
  // client object has none, and the provider must say so.
  const bool canPress =
      std::find(button.actions.begin(), button.actions.end(), "press") != button.actions.end();
  EXPECT_EQ(msaa_->DoAction(button.id, "press", &why),
            canPress ? a11y::Outcome::kDone : a11y::Outcome::kRefused)
      << why;
  for (int i = 0; canPress && i < 200 && frame_.clicks() == 0; ++i) ::Sleep(10);
  EXPECT_EQ(frame_.clicks(), canPress ? 1 : 0);

  // Focus: done means the field has the focus of its thread.
  const a11y::Element entry = Find(c_.entry);
  ASSERT_NE(std::find(entry.actions.begin(), entry.actions.end(), "focus"), entry.actions.end());
  const a11y::Outcome focused = msaa_->DoAction(entry.id, "focus", &why);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(c_.entry, nullptr), &info);
  if (focused == a11y::Outcome::kDone) {
    EXPECT_EQ(info.hwndFocus, c_.entry);
  } else {
    EXPECT_EQ(focused, a11y::Outcome::kRefused) << why;
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(MsaaFrameTest, ElementFromPointIsTheControlThere) {
  const RECT frame = WindowRect(c_.frame);
  const RECT entry = WindowRect(c_.entry);
  const RECT check = WindowRect(c_.check);
  struct Case {
    const char* what;
    POINT point;
    HWND control;  // nullptr: no element there
  };
  const Case cases[] = {
      {"inside the entry", {(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2}, c_.entry},
      {"the entry's top left pixel", {entry.left, entry.top}, c_.entry},
      {"inside the check box", {check.left + 3, check.top + 3}, c_.check},
      {"the frame's client area between controls", {frame.right - 20, frame.bottom - 20}, nullptr},
      {"outside the window", {frame.right + 50, frame.bottom + 50}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    a11y::Element e;
    const bool found = msaa_->ElementFromPoint(H(c_.frame), TPoint{k.point.x, k.point.y}, &e);
    ASSERT_EQ(found, k.control != nullptr);
    if (found) {
      EXPECT_EQ(e.id, Find(k.control).id);
    }
  }
}

TEST_F(MsaaFrameTest, IdsThatNameNothingReadAsGone) {
  char frame[9];
  std::snprintf(frame, sizeof frame, "%08X", static_cast<unsigned>(H(c_.frame)));
  const std::string f = frame;
  const std::string ids[] = {
      "",
      "/",
      f,                        // a window, not an element
      f + "/",                  // no step
      f + "/0",                 // the window itself is no element
      f + "/99",                // no such child
      f + "/1/1",               // below a control that has no children
      f + "/1/-3",              // an object of the window only as the first step
      f + "//1",
      f + "/1x",
      f + "/+1",
      "123456789/1",            // nine digits
      "0000000G/1",
      "00000000/1",             // no window
      f + "/99999999999999999999",
  };
  for (const std::string& id : ids) ExpectIdGone(*msaa_, id);
}

TEST_F(MsaaFrameTest, AClosedWindowsElementsReadAsGone) {
  const a11y::Element entry = Find(c_.entry);
  const RECT r = WindowRect(c_.entry);
  frame_.Close();
  ExpectWindowGone(*msaa_, c_.frame, entry.id, r);
}

// The window is destroyed on its own thread while this one walks it: each
// read either answers or reads as gone, and the walk ends with the window.
TEST(MsaaClosingTest, AWindowThatClosesMidReadEndsTheWalk) {
  auto msaa = msaa::CreateMsaaAccessibility();
  ControlsFrame frame(160);
  const WindowHandle window = H(frame.controls().frame);
  std::atomic<bool> started{false};
  std::thread closer([&] {
    while (!started.load()) ::Sleep(1);
    frame.Close();
  });
  bool sawElements = false;
  for (int round = 0; round < 100000; ++round) {
    const std::vector<a11y::Element> elements = msaa->WindowElements(window);
    started = true;
    if (elements.empty()) break;
    sawElements = true;
    for (const a11y::Element& e : elements) {
      a11y::Element again;
      if (msaa->Read(e.id, &again)) {
        EXPECT_EQ(again.id, e.id);
      }
      ASSERT_FALSE(e.id.empty());
    }
  }
  closer.join();
  EXPECT_TRUE(sawElements);
  EXPECT_TRUE(msaa->WindowElements(window).empty());
}

// COM is set up once per thread by the provider; a thread that already
// chose another apartment keeps it and is served all the same.
TEST(MsaaThreadsTest, EveryThreadIsServedWhateverItsApartment) {
  auto msaa = msaa::CreateMsaaAccessibility();
  ControlsFrame frame;
  const std::size_t expected = msaa->WindowElements(H(frame.controls().frame)).size();
  ASSERT_GT(expected, 0u);
  for (DWORD apartment : {DWORD{0xFFFFFFFF}, DWORD{COINIT_MULTITHREADED}, DWORD{COINIT_APARTMENTTHREADED}}) {
    SCOPED_TRACE(apartment);
    std::size_t seen = 0;
    std::thread reader([&] {
      const bool own = apartment != 0xFFFFFFFF && SUCCEEDED(::CoInitializeEx(nullptr, apartment));
      for (int i = 0; i < 3; ++i) seen = msaa->WindowElements(H(frame.controls().frame)).size();
      if (own) ::CoUninitialize();
    });
    reader.join();
    EXPECT_EQ(seen, expected);
  }
}

TEST(MsaaFactsTest, RolesStatesAndActionsInTheCommonSet) {
  struct RoleCase {
    std::int32_t msaa;
    std::string_view role;
    std::string_view name;
  };
  for (const RoleCase& k : {RoleCase{ROLE_SYSTEM_PUSHBUTTON, "button", "ROLE_SYSTEM_PUSHBUTTON"},
                            RoleCase{ROLE_SYSTEM_MENUBAR, "menu-bar", "ROLE_SYSTEM_MENUBAR"},
                            RoleCase{ROLE_SYSTEM_OUTLINEITEM, "tree-item", "ROLE_SYSTEM_OUTLINEITEM"},
                            RoleCase{ROLE_SYSTEM_STATICTEXT, "label", "ROLE_SYSTEM_STATICTEXT"},
                            RoleCase{0, "unknown", ""}, RoleCase{1000, "unknown", ""}}) {
    EXPECT_EQ(msaa::RoleOf(k.msaa), k.role) << k.msaa;
    EXPECT_EQ(msaa::RoleName(k.msaa), k.name) << k.msaa;
  }
  // Every normalised role is one of the common set.
  for (std::int32_t r = ROLE_SYSTEM_TITLEBAR; r <= ROLE_SYSTEM_OUTLINEBUTTON; ++r) {
    const auto& roles = a11y::Roles();
    EXPECT_NE(std::find(roles.begin(), roles.end(), msaa::RoleOf(r)), roles.end()) << r;
  }

  constexpr std::uint32_t kOnScreen = a11y::kEnabled | a11y::kVisible | a11y::kShowing;
  struct StateCase {
    std::uint32_t msaa;
    std::uint32_t states;
  };
  for (const StateCase& k :
       {StateCase{0, kOnScreen},
        StateCase{STATE_SYSTEM_UNAVAILABLE, a11y::kVisible | a11y::kShowing},
        StateCase{STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN, a11y::kEnabled},
        StateCase{STATE_SYSTEM_OFFSCREEN, a11y::kEnabled | a11y::kVisible},
        StateCase{STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED,
                  kOnScreen | a11y::kCheckable | a11y::kChecked | a11y::kFocusable | a11y::kFocused},
        StateCase{STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_READONLY,
                  kOnScreen | a11y::kExpandable | a11y::kReadOnly}}) {
    EXPECT_EQ(msaa::StatesOf(k.msaa), k.states) << std::hex << k.msaa;
  }

  struct ActionCase {
    std::string_view msaa;
    std::string_view action;
  };
  for (const ActionCase& k : {ActionCase{"Press", "press"}, ActionCase{"Click", "press"},
                              ActionCase{"Uncheck", "toggle"}, ActionCase{"Double Click", "activate"},
                              ActionCase{"Collapse", "collapse"}, ActionCase{"Frob It", "frob it"}}) {
    EXPECT_EQ(msaa::NormalisedAction(k.msaa), k.action);
  }
}

}  // namespace
