// What every accessibility provider must answer alike, whatever layer it
// reads: an id that names no element, or one whose element went away,
// reads as gone and every command on it says kGone; what a provider says
// of a live element reads back the same through its id; a text is set
// only where the element takes it, and read back; a command it cannot
// carry out is refused with a reason, never reported as done.
//
// Each provider's test program includes this header once and instantiates
// the suite with a factory for a provider and the target it makes:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, AccessibilityConformance,
//                            ::testing::Values(&MakeSimProvider));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quendel/a11y.h"

namespace quendel::conformance {

// A window with a few elements, made on the provider's desktop by its own
// means (a simulated tree, a real application).
struct A11yTarget {
  WindowHandle window = 0;
  std::string label;   // showing, not editable, without "press"
  std::string entry;   // showing and editable: takes a text set on it
  std::string button;  // has "press"
  std::string deaf;    // says it is editable but keeps its text (empty where the provider has none)
};

class A11yProvider {
 public:
  virtual ~A11yProvider() = default;
  virtual a11y::Accessibility& Provider() = 0;
  // Returns once every element of the target can be read.
  virtual A11yTarget MakeTarget() = 0;
  // Makes every element of the target go away (its window closes, its
  // application exits); returns once the provider no longer reads them.
  virtual void RemoveTarget(const A11yTarget& target) = 0;
  // An id of the provider's form that names no element.
  virtual std::string UnknownId() = 0;
};
// Returns null when the provider cannot run here (no accessibility bus):
// the suite is then skipped.
using A11yProviderFactory = std::unique_ptr<A11yProvider> (*)();

class AccessibilityConformance : public ::testing::TestWithParam<A11yProviderFactory> {
 protected:
  void SetUp() override {
    provider_ = GetParam()();
    if (!provider_) GTEST_SKIP() << "no accessibility layer to test here";
    target_ = provider_->MakeTarget();
    ASSERT_NE(target_.window, 0u);
  }
  void TearDown() override {
    if (provider_ && !removed_) provider_->RemoveTarget(target_);
  }
  a11y::Accessibility& A11y() { return provider_->Provider(); }
  void Remove() {
    provider_->RemoveTarget(target_);
    removed_ = true;
  }
  a11y::Element ReadOrFail(const std::string& id) {
    a11y::Element e;
    EXPECT_TRUE(A11y().Read(id, &e)) << id;
    return e;
  }

  std::unique_ptr<A11yProvider> provider_;
  A11yTarget target_;
  bool removed_ = false;
};

TEST_P(AccessibilityConformance, IdsThatNameNoElementReadAsGone) {
  const std::vector<A11yTarget> kept{target_};
  Remove();
  std::vector<std::string> ids = {"", "/", "no element", provider_->UnknownId(), kept[0].label, kept[0].entry,
                                  kept[0].button};
  for (const auto& id : ids) {
    SCOPED_TRACE("id \"" + id + "\"");
    a11y::Element e;
    EXPECT_FALSE(A11y().Read(id, &e));
    bool gone = false;
    EXPECT_TRUE(A11y().Children(id, &gone).empty());
    EXPECT_TRUE(gone);
    std::string why;
    EXPECT_EQ(A11y().SetText(id, "x", &why), a11y::Outcome::kGone);
    EXPECT_FALSE(why.empty());
    why.clear();
    EXPECT_EQ(A11y().DoAction(id, "press", &why), a11y::Outcome::kGone);
    EXPECT_FALSE(why.empty());
  }
  for (const WindowHandle window : {WindowHandle{0}, kept[0].window}) {
    SCOPED_TRACE(window);
    EXPECT_TRUE(A11y().WindowElements(window).empty());
    a11y::Element e;
    EXPECT_FALSE(A11y().ElementFromPoint(window, {100, 100}, &e));
  }
}

TEST_P(AccessibilityConformance, TheWindowsTreeReachesItsElementsAndEachReadsBackAlike) {
  // Down from the window's elements, everything read as a child reads the
  // same again through its id.
  std::vector<a11y::Element> level = A11y().WindowElements(target_.window);
  ASSERT_FALSE(level.empty());
  std::vector<std::string> reached;
  const auto& roles = a11y::Roles();
  for (int depth = 0; depth < 32 && !level.empty(); ++depth) {
    std::vector<a11y::Element> next;
    for (const auto& child : level) {
      SCOPED_TRACE(child.id);
      EXPECT_TRUE(a11y::IsElementId(child.id));
      EXPECT_EQ(child.window, target_.window);
      EXPECT_NE(std::find(roles.begin(), roles.end(), child.role), roles.end()) << child.role;
      if (child.hasRect) {
        EXPECT_GT(child.rect.Right, child.rect.Left);
        EXPECT_GT(child.rect.Bottom, child.rect.Top);
      }
      const a11y::Element again = ReadOrFail(child.id);
      EXPECT_EQ(again.id, child.id);
      EXPECT_EQ(again.role, child.role);
      EXPECT_EQ(again.name, child.name);
      EXPECT_EQ(again.window, child.window);
      reached.push_back(child.id);
      bool gone = true;
      for (auto& grandchild : A11y().Children(child.id, &gone)) next.push_back(std::move(grandchild));
      EXPECT_FALSE(gone);
    }
    level = std::move(next);
  }
  for (const auto& id : {target_.label, target_.entry, target_.button}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), id), reached.end()) << id << " is not below its window";
  }
}

TEST_P(AccessibilityConformance, SetTextIsDoneOnlyWhereTheTextThenReadsBack) {
  const a11y::Element labelBefore = ReadOrFail(target_.label);
  struct Case {
    std::string id;
    a11y::Outcome outcome;
  };
  std::vector<Case> cases = {{target_.entry, a11y::Outcome::kDone}, {target_.label, a11y::Outcome::kRefused}};
  if (!target_.deaf.empty()) cases.push_back({target_.deaf, a11y::Outcome::kRefused});
  const std::string text = "Quendel \xc3\xa4\xe2\x82\xac 7";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string why;
    EXPECT_EQ(A11y().SetText(c.id, text, &why), c.outcome) << why;
    const a11y::Element after = ReadOrFail(c.id);
    if (c.outcome == a11y::Outcome::kDone) {
      EXPECT_TRUE(after.hasText);
      EXPECT_EQ(after.text, text);
    } else {
      EXPECT_FALSE(why.empty());
      EXPECT_NE(after.text, text);
    }
  }
  EXPECT_EQ(ReadOrFail(target_.label).name, labelBefore.name);
}

TEST_P(AccessibilityConformance, AnActionTheElementLacksIsRefusedAndOneItHasIsDone) {
  std::string why;
  EXPECT_EQ(A11y().DoAction(target_.label, "no-such-action", &why), a11y::Outcome::kRefused);
  EXPECT_FALSE(why.empty());
  const a11y::Element button = ReadOrFail(target_.button);
  EXPECT_NE(std::find(button.actions.begin(), button.actions.end(), "press"), button.actions.end());
  why.clear();
  EXPECT_EQ(A11y().DoAction(target_.button, "press", &why), a11y::Outcome::kDone) << why;
}

TEST_P(AccessibilityConformance, TheElementAtAPointIsTheDeepestOneThere) {
  for (const auto& id : {target_.entry, target_.button}) {
    SCOPED_TRACE(id);
    const a11y::Element e = ReadOrFail(id);
    ASSERT_TRUE(e.hasRect);
    const TPoint centre{(e.rect.Left + e.rect.Right) / 2, (e.rect.Top + e.rect.Bottom) / 2};
    a11y::Element at;
    ASSERT_TRUE(A11y().ElementFromPoint(target_.window, centre, &at));
    // The element itself, or a part of it drawn inside it.
    if (at.id != id) {
      ASSERT_TRUE(at.hasRect);
      EXPECT_GE(centre.X, at.rect.Left);
      EXPECT_LT(centre.X, at.rect.Right);
      EXPECT_GE(centre.Y, at.rect.Top);
      EXPECT_LT(centre.Y, at.rect.Bottom);
      EXPECT_GE(at.rect.Left, e.rect.Left);
      EXPECT_LE(at.rect.Right, e.rect.Right);
    }
    EXPECT_EQ(at.window, target_.window);
  }
}

TEST_P(AccessibilityConformance, ATextSetMakesATextEventOfThatElement) {
  struct Seen {
    std::vector<a11y::ElementEvent> events;
  } seen;
  if (!A11y().Watch([](const a11y::ElementEvent& event, std::intptr_t context) {
        reinterpret_cast<Seen*>(context)->events.push_back(event);
      },
                    reinterpret_cast<std::intptr_t>(&seen))) {
    GTEST_SKIP() << "this provider reports no events";
  }
  std::string why;
  ASSERT_EQ(A11y().SetText(target_.entry, "changed by the suite", &why), a11y::Outcome::kDone) << why;
  auto found = [&] {
    return std::any_of(seen.events.begin(), seen.events.end(), [&](const a11y::ElementEvent& event) {
      return event.kind == a11y::ElementEventKind::kText && event.id == target_.entry;
    });
  };
  for (int pump = 0; pump < 50 && !found(); ++pump) A11y().PumpEvents(100);
  EXPECT_TRUE(found());
  for (const auto& event : seen.events) {
    if (event.id == target_.entry) {
      EXPECT_EQ(event.window, target_.window);
    }
  }
  A11y().Unwatch();
}

}  // namespace quendel::conformance
