// The table of window facts: what each front end labels, keys and shows,
// read from the simulated desktop.
#include <gtest/gtest.h>

#include <set>

#include "quendel/TextForms.h"
#include "quendel/WindowFacts.h"
#include "quendel/sim/SimDesktop.h"

using namespace quendel;
using quendel::sim::SimDesktop;

namespace {

TEST(WindowFactsTest, TheTableHasOneEntryPerIdWithUniqueKeysAndTheAttributesFirst) {
  const auto facts = WindowFacts();
  std::set<std::string_view> keys, labels;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    EXPECT_EQ(&Fact(facts[i].id), &facts[i]);
    EXPECT_TRUE(keys.insert(facts[i].key).second) << facts[i].key;
    EXPECT_TRUE(labels.insert(facts[i].label).second) << facts[i].label;
    EXPECT_EQ(facts[i].shape == FactShape::Hex, i < AttributeFactCount) << facts[i].label;
  }
  // The attribute lines are 24 characters each (label, blanks, two tabs,
  // eight digits): sixteen of them and fifteen line breaks make 384.
  std::size_t details = 15 * 2;
  for (const WindowFact& fact : facts.first(AttributeFactCount)) {
    details += FactLabel(fact).size() + 8;
  }
  EXPECT_EQ(details, 384u);
  EXPECT_EQ(FactLabel(Fact(WindowFactId::Handle)), "Handle     \t\t");
}

TEST(WindowFactsTest, ValuesAreReadAsTheirShapeSaysAndTheRectangleOnce) {
  SimDesktop desk;
  wm::ScopedWindowManager scope{desk};
  desk.SetCodePage(1252);
  const WindowHandle main = desk.CreateTopLevel("Frame", "caf\xE9\r\nline", {-10, 20, 300, 220});
  const WindowHandle ok = desk.CreateChild(main, "Button", "OK", {10, 10, 80, 30});
  using enum WindowFactId;
  const WindowFactId ids[] = {Handle, ParentHandle, Text, Left, Top, Width, Height, Kind, State,
                              Visible, Enabled, StayOnTop};
  desk.ClearJournal();
  const std::vector<FactValue> values = ReadFacts(TWindow(ok), ids);
  EXPECT_EQ(desk.Calls("GetWindowRect").size(), 1u);

  std::vector<std::string> shown;
  for (const FactValue& v : values) shown.push_back(FactText(v));
  const auto hex = [](WindowHandle h) { return Hex8(h); };
  EXPECT_EQ(shown, (std::vector<std::string>{hex(ok), hex(main), "OK", "10", "10", "70", "20",
                                             "control", "normal", "true", "true", "false"}));
  EXPECT_EQ(values[3].shape, FactShape::Integer);
  EXPECT_EQ(values[9].shape, FactShape::Boolean);

  // Texts arrive as UTF-8 whatever the desktop's code page; line breaks
  // are kept (the one-line form is the front end's choice).
  const WindowFactId text[] = {Text, Class, Left};
  const std::vector<FactValue> mainValues = ReadFacts(TWindow(main), text);
  EXPECT_EQ(mainValues[0].text, "caf\xC3\xA9\r\nline");
  EXPECT_EQ(mainValues[1].text, "Frame");
  EXPECT_EQ(FactText(mainValues[2]), "-10");

  // A window that has gone away reads as zeros, empty texts and false.
  desk.Destroy(main);
  const std::vector<FactValue> gone = ReadFacts(TWindow(ok), ids);
  EXPECT_EQ(FactText(gone[0]), hex(ok));
  EXPECT_EQ(FactText(gone[1]), "00000000");
  EXPECT_EQ(gone[2].text, "");
  EXPECT_EQ(FactText(gone[5]), "0");
  EXPECT_EQ(FactText(gone[9]), "false");
}

}  // namespace
