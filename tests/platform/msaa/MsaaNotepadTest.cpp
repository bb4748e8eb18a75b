// The MSAA provider on the system's notepad, a program nobody here wrote,
// in a process of its own. user32 is the oracle: the edit control's window
// rectangle and text (WM_GETTEXT), the window at a point (WindowFromPoint),
// the menu's item texts (GetMenuStringW).
#include "quendel/msaa/MsaaAccessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MsaaTestSupport.h"

#include <oleacc.h>

using namespace quendel;
using namespace quendel::msaa::test;

namespace {

class MsaaNotepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(notepad_.frame(), nullptr) << "notepad did not start";
    ASSERT_NE(notepad_.edit(), nullptr);
  }

  // The element of notepad's edit control.
  a11y::Element Edit() {
    const RECT r = WindowRect(notepad_.edit());
    for (const a11y::Element& e : msaa_->WindowElements(H(notepad_.frame()))) {
      if (e.hasRect && e.rect == TRect{r.left, r.top, r.right, r.bottom}) return e;
    }
    ADD_FAILURE() << "no element has the edit control's rectangle";
    return {};
  }

  std::unique_ptr<a11y::Accessibility> msaa_ = msaa::CreateMsaaAccessibility();
  Notepad notepad_;
};

TEST_F(MsaaNotepadTest, TheEditControlsValueIsReadAndSet) {
  const std::string typed = "Первая строка\r\nsecond line";
  ::SendMessageW(notepad_.edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Первая строка\r\nsecond line"));
  a11y::Element edit = Edit();
  EXPECT_EQ(edit.role, "text");
  EXPECT_EQ(edit.toolkitRole, "ROLE_SYSTEM_TEXT");
  const std::uint32_t expected = a11y::kEnabled | a11y::kVisible | a11y::kShowing |
                                 a11y::kEditable | a11y::kMultiLine | a11y::kFocusable;
  EXPECT_EQ(edit.states & expected, expected);
  EXPECT_EQ(edit.window, H(notepad_.frame()));
  DWORD pid = 0;
  ::GetWindowThreadProcessId(notepad_.frame(), &pid);
  EXPECT_EQ(edit.processId, pid);
  ASSERT_TRUE(edit.hasText);
  EXPECT_EQ(edit.text, typed);
  EXPECT_EQ(edit.text, WindowTextUtf8(notepad_.edit()));

  const std::string written = "Ответ: 42 ✓\r\nzweite Zeile";
  std::string why;
  EXPECT_EQ(msaa_->SetText(edit.id, written, &why), a11y::Outcome::kDone) << why;
  EXPECT_EQ(WindowTextUtf8(notepad_.edit()), written);
  ASSERT_TRUE(msaa_->Read(edit.id, &edit));
  EXPECT_EQ(edit.text, written);
}

TEST_F(MsaaNotepadTest, APointInsideTheEditControlNamesIt) {
  const RECT r = WindowRect(notepad_.edit());
  const a11y::Element edit = Edit();
  for (const POINT p : {POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                        POINT{r.left + 1, r.top + 1}, POINT{r.right - 1, r.bottom - 1}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    ASSERT_EQ(::WindowFromPoint(p), notepad_.edit()) << "the oracle finds another window there";
    a11y::Element e;
    ASSERT_TRUE(msaa_->ElementFromPoint(H(notepad_.frame()), TPoint{p.x, p.y}, &e));
    EXPECT_EQ(e.id, edit.id);
    EXPECT_EQ(e.role, "text");
  }
  // Every element found at a point is where that point is.
  for (const a11y::Element& e : msaa_->WindowElements(H(notepad_.frame()))) {
    if (!e.hasRect) continue;
    const TPoint inside{e.rect.Left + 1, e.rect.Top + 1};
    a11y::Element hit;
    ASSERT_TRUE(msaa_->ElementFromPoint(H(notepad_.frame()), inside, &hit)) << e.id;
    EXPECT_EQ(hit.id, e.id);
  }
}

// The menu bar and its items, named as the menu names them (without the
// '&' of their access keys). Wine 8 serves no menu object (OBJID_MENU):
// there the test can only say so.
TEST_F(MsaaNotepadTest, TheMenuBarsItemsHaveTheMenusNames) {
  IAccessible* menuObject = nullptr;
  const IID iid = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT served = ::AccessibleObjectFromWindow(notepad_.frame(), OBJID_MENU, iid,
                                                      reinterpret_cast<void**>(&menuObject));
  if (menuObject != nullptr) menuObject->Release();
  const std::vector<a11y::Element> elements = msaa_->WindowElements(H(notepad_.frame()));
  const a11y::Element* bar = nullptr;
  for (const a11y::Element& e : elements) {
    if (e.role == "menu-bar") bar = &e;
  }
  if (FAILED(served)) {
    EXPECT_EQ(bar, nullptr);
    GTEST_SKIP() << "this system serves no menu object (OBJID_MENU): 0x" << std::hex << served;
  }
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->toolkitRole, "ROLE_SYSTEM_MENUBAR");
  HMENU menu = ::GetMenu(notepad_.frame());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    std::wstring name;
    for (const wchar_t* c = text; *c != 0 && *c != L'\t'; ++c) {
      if (*c != L'&') name += *c;
    }
    char utf8[1024] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    names.push_back(utf8);
  }
  std::vector<std::string> seen;
  for (const a11y::Element& item : msaa_->Children(bar->id)) {
    EXPECT_EQ(item.role, "menu-item") << item.name;
    seen.push_back(item.name);
  }
  EXPECT_EQ(seen, names);
}

TEST_F(MsaaNotepadTest, ItsElementsReadAsGoneOnceItHasExited) {
  const a11y::Element edit = Edit();
  ASSERT_FALSE(edit.id.empty());
  const RECT r = WindowRect(notepad_.edit());
  const HWND frame = notepad_.frame();
  notepad_.Kill();
  ExpectWindowGone(*msaa_, frame, edit.id, r);
}

}  // namespace
