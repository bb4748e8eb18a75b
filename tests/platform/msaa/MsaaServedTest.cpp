// The MSAA provider on a window that serves its own IAccessible (see
// MsaaServedWindow.h): simple children named by their child ids, a group
// object named by its place, default actions, a field that keeps its text.
#include "quendel/msaa/MsaaAccessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MsaaServedWindow.h"

using namespace quendel;
using namespace quendel::msaa::test;

namespace {

class MsaaServedTest : public ::testing::Test {
 protected:
  std::string Id(const std::string& steps) {
    char head[9];
    std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(H(window_.hwnd())));
    return std::string(head) + "/" + steps;
  }

  std::unique_ptr<a11y::Accessibility> msaa_ = msaa::CreateMsaaAccessibility();
  ServedWindow window_;
};

TEST_F(MsaaServedTest, SimpleChildrenAndAGroupAreNamedByChildIdAndPlace) {
  struct Want {
    std::string steps, role, name;
    std::uint32_t states;  // that must be set
    std::vector<std::string> actions;
  };
  const std::vector<Want> top = {
      {"1", "label", "Title", a11y::kReadOnly, {}},
      {"2", "entry", "Name", a11y::kEditable | a11y::kFocusable, {"focus"}},
      {"3", "button", "OK", a11y::kFocusable, {"press", "focus"}},
      {"4", "entry", "Notes", a11y::kEditable, {}},
      {"5", "group", "Options", a11y::kShowing, {}},
  };
  const std::vector<a11y::Element> elements = msaa_->WindowElements(H(window_.hwnd()));
  ASSERT_EQ(elements.size(), top.size());
  for (std::size_t i = 0; i < top.size(); ++i) {
    SCOPED_TRACE(top[i].name);
    EXPECT_EQ(elements[i].id, Id(top[i].steps));
    EXPECT_EQ(elements[i].role, top[i].role);
    EXPECT_EQ(elements[i].name, top[i].name);
    EXPECT_EQ(elements[i].states & top[i].states, top[i].states);
    EXPECT_EQ(elements[i].actions, top[i].actions);
    EXPECT_EQ(elements[i].childCount, i + 1 == top.size() ? 1 : 0);
  }
  EXPECT_EQ(elements[1].text, "Ada");
  EXPECT_FALSE(elements[0].hasText);

  bool gone = true;
  const std::vector<a11y::Element> inGroup = msaa_->Children(Id("5"), &gone);
  EXPECT_FALSE(gone);
  ASSERT_EQ(inGroup.size(), 1u);
  EXPECT_EQ(inGroup[0].id, Id("5/1"));
  EXPECT_EQ(inGroup[0].role, "check-box");
  EXPECT_EQ(inGroup[0].toolkitRole, "ROLE_SYSTEM_CHECKBUTTON");
  EXPECT_EQ(inGroup[0].states & (a11y::kCheckable | a11y::kChecked), a11y::kCheckable | a11y::kChecked);
  EXPECT_EQ(inGroup[0].actions, std::vector<std::string>{"toggle"});
  a11y::Element again;
  ASSERT_TRUE(msaa_->Read(Id("5/1"), &again));
  EXPECT_EQ(again.name, "Bold");
  // A simple child has no children, and no step goes below it.
  ExpectIdGone(*msaa_, Id("3/1"));
  ExpectIdGone(*msaa_, Id("6"));
}

TEST_F(MsaaServedTest, DefaultActionsAreDoneAndFocusIsRefusedWhereTheObjectCannot) {
  std::string why;
  EXPECT_EQ(msaa_->DoAction(Id("3"), "press", &why), a11y::Outcome::kDone) << why;
  EXPECT_EQ(window_.client().presses(), 1);
  EXPECT_EQ(msaa_->DoAction(Id("5/1"), "toggle", &why), a11y::Outcome::kDone) << why;
  EXPECT_EQ(window_.group().presses(), 1);

  struct Case {
    std::string steps, action;
  };
  for (const Case& k : {Case{"1", "press"}, Case{"3", "toggle"}, Case{"3", "focus"}}) {
    SCOPED_TRACE(k.steps + " " + k.action);
    why.clear();
    EXPECT_EQ(msaa_->DoAction(Id(k.steps), k.action, &why), a11y::Outcome::kRefused);
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(window_.client().presses(), 1);
}

TEST_F(MsaaServedTest, ATextIsSetOnlyWhereItReadsBack) {
  std::string why;
  EXPECT_EQ(msaa_->SetText(Id("2"), "Grace Hopper", &why), a11y::Outcome::kDone) << why;
  a11y::Element e;
  ASSERT_TRUE(msaa_->Read(Id("2"), &e));
  EXPECT_EQ(e.text, "Grace Hopper");

  // Says yes and keeps its text: refused, with why.
  EXPECT_EQ(msaa_->SetText(Id("4"), "changed", &why), a11y::Outcome::kRefused);
  EXPECT_NE(why.find("kept"), std::string::npos) << why;
  ASSERT_TRUE(msaa_->Read(Id("4"), &e));
  EXPECT_EQ(e.text, "stays");
}

TEST_F(MsaaServedTest, APointNamesTheDeepestElementThere) {
  for (const std::string steps : {"3", "5/1"}) {
    a11y::Element e;
    ASSERT_TRUE(msaa_->Read(Id(steps), &e));
    ASSERT_TRUE(e.hasRect);
    const TPoint centre{(e.rect.Left + e.rect.Right) / 2, (e.rect.Top + e.rect.Bottom) / 2};
    a11y::Element at;
    ASSERT_TRUE(msaa_->ElementFromPoint(H(window_.hwnd()), centre, &at)) << steps;
    EXPECT_EQ(at.id, Id(steps));
  }
}

}  // namespace
