// TElement and the table of element facts, read from the simulated
// accessibility layer.
#include <gtest/gtest.h>

#include <set>

#include "quendel/Element.h"
#include "quendel/sim/SimAccessibility.h"

using namespace quendel;
using quendel::sim::SimAccessibility;

namespace {

a11y::Element Facts(std::string role, std::string name, std::uint32_t states = a11y::kEnabled) {
  a11y::Element e;
  e.role = std::move(role);
  e.name = std::move(name);
  e.states = states;
  return e;
}

TEST(ElementFactsTest, TheTableHasOneEntryPerIdWithUniqueLabelsAndKeys) {
  const auto facts = ElementFacts();
  std::set<std::string_view> keys, labels;
  for (const ElementFact& fact : facts) {
    EXPECT_EQ(&Fact(fact.id), &fact);
    EXPECT_TRUE(keys.insert(fact.key).second) << fact.key;
    EXPECT_TRUE(labels.insert(fact.label).second) << fact.label;
    // Every label with its blanks reaches the same column.
    EXPECT_EQ(fact.label.size() + fact.pad, 12u) << fact.label;
  }
}

TEST(ElementFactsTest, KnownValuesTakeTheirShapeAndUnknownOnesAreAbsentNotGarbage) {
  a11y::Element entry = Facts("entry", "Search", a11y::kEnabled | a11y::kShowing | a11y::kEditable);
  entry.id = "app/1";
  entry.window = 0x00400001;
  entry.processId = 4242;
  entry.hasRect = true;
  entry.rect = {100, 50, 260, 74};
  entry.actions = {"activate", "focus"};
  entry.hasText = true;
  entry.text = "";
  entry.childCount = 0;
  a11y::Element hidden = Facts("menu-item", "Quit", 0);

  struct Case {
    ElementFactId fact;
    std::string entry, hidden;  // FactText of each
    bool hiddenAbsent;
  };
  const Case cases[] = {
      {ElementFactId::Window, "00400001", "00000000", false},
      {ElementFactId::Pid, "4242", "0", false},
      {ElementFactId::States, "enabled showing editable", "", false},
      {ElementFactId::Left, "100", "", true},
      {ElementFactId::Width, "160", "", true},
      {ElementFactId::Height, "24", "", true},
      {ElementFactId::Actions, "activate focus", "", false},
      // An empty text is a text; no text at all is absent.
      {ElementFactId::Text, "", "", true},
      {ElementFactId::Children, "0", "", true},
  };
  const std::vector<FactValue> a = ElementFactValues(entry);
  const std::vector<FactValue> b = ElementFactValues(hidden);
  for (const Case& c : cases) {
    const auto i = static_cast<std::size_t>(c.fact);
    EXPECT_EQ(FactText(a[i]), c.entry) << Fact(c.fact).label;
    EXPECT_NE(a[i].shape, FactShape::Absent) << Fact(c.fact).label;
    EXPECT_EQ(FactText(b[i]), c.hidden) << Fact(c.fact).label;
    EXPECT_EQ(b[i].shape == FactShape::Absent, c.hiddenAbsent) << Fact(c.fact).label;
  }
}

TEST(ElementFactsTest, StateWordsFollowTheBitOrder) {
  EXPECT_EQ(StateWords(0), "");
  EXPECT_EQ(StateWords(a11y::kReadOnly | a11y::kEnabled | a11y::kMultiLine), "enabled multi-line read-only");
  EXPECT_EQ(StateWord(a11y::kFocused), "focused");
}

class ElementTest : public ::testing::Test {
 protected:
  SimAccessibility sim;
  a11y::ScopedAccessibility scope{sim};
  std::string form = sim.Add(7, "", Facts("panel", "Form"));
  std::string name = sim.Add(7, form, Facts("entry", "Name", a11y::kEnabled | a11y::kEditable));
  std::string ok = sim.Add(7, form, Facts("button", "OK"));
};

TEST_F(ElementTest, EveryReadAsksTheProviderNow) {
  const TElement element(ok);
  EXPECT_EQ(element.Name(), "OK");
  sim.Find(ok)->name = "Done";
  EXPECT_EQ(element.Name(), "Done");
  EXPECT_EQ(element.Window(), 7u);
  EXPECT_TRUE(element.IsValid());
}

TEST_F(ElementTest, AGoneElementReadsAsGoneWithItsIdKept) {
  const TElement element(name);
  sim.Remove(form);
  a11y::Element read;
  EXPECT_FALSE(element.Read(&read));
  EXPECT_EQ(read.id, name);
  EXPECT_EQ(read.name, "");
  EXPECT_FALSE(element.IsValid());
  bool gone = false;
  EXPECT_TRUE(element.Children(&gone).empty());
  EXPECT_TRUE(gone);
  std::string why;
  EXPECT_EQ(element.SetText("x", &why), a11y::Outcome::kGone);
}

TEST_F(ElementTest, TheTreeGoesFromAWindowToItsElementsAndDownOneLevelAtATime) {
  const std::vector<a11y::Element> top = ElementTreeChildren(7);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].id, form);
  EXPECT_EQ(top[0].childCount, 2);
  std::vector<std::string> ids;
  for (const a11y::Element& e : ElementTreeChildren(form)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{name, ok}));
  EXPECT_TRUE(ElementTreeChildren(8).empty());
}

TEST_F(ElementTest, CommandsGoToTheProviderAndTellItsAnswer) {
  std::string why;
  EXPECT_EQ(TElement(name).SetText("Ada", &why), a11y::Outcome::kDone);
  EXPECT_EQ(TElement(name).Text(), "Ada");
  EXPECT_EQ(TElement(ok).SetText("Ada", &why), a11y::Outcome::kRefused);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(TElement(ok).DoAction("press", &why), a11y::Outcome::kRefused);
  EXPECT_EQ(sim.Journal().back(), "DoAction " + ok + " press");
}

}  // namespace
