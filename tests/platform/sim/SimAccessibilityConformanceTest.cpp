// The simulated accessibility layer passes the accessibility conformance suite.
#include "../../conformance/AccessibilityConformance.h"
#include "quendel/sim/SimAccessibility.h"

namespace {

using quendel::a11y::Element;

Element Showing(const char* role, const char* name, quendel::TRect rect, std::uint32_t more = 0) {
  Element e;
  e.role = role;
  e.toolkitRole = role;
  e.name = name;
  e.states = quendel::a11y::kEnabled | quendel::a11y::kVisible | quendel::a11y::kShowing | more;
  e.hasRect = true;
  e.rect = rect;
  return e;
}

class SimProvider : public quendel::conformance::A11yProvider {
 public:
  quendel::a11y::Accessibility& Provider() override { return sim_; }
  quendel::conformance::A11yTarget MakeTarget() override {
    quendel::conformance::A11yTarget t;
    t.window = 0x00A0'0001;
    const std::string panel = sim_.Add(t.window, "", Showing("panel", "", {100, 100, 500, 400}));
    t.label = sim_.Add(t.window, panel, Showing("label", "Your name", {110, 110, 300, 130}));
    Element entry = Showing("entry", "Your name", {110, 140, 490, 170}, quendel::a11y::kEditable);
    entry.hasText = true;
    t.entry = sim_.Add(t.window, panel, entry);
    Element button = Showing("button", "OK", {400, 350, 490, 390});
    button.actions = {"press", "focus"};
    t.button = sim_.Add(t.window, panel, button);
    t.deaf = sim_.Add(t.window, panel, Showing("entry", "Search", {110, 200, 490, 230}, quendel::a11y::kEditable));
    sim_.SetIgnoresText(t.deaf, true);
    return t;
  }
  void RemoveTarget(const quendel::conformance::A11yTarget& t) override {
    for (const auto& e : sim_.WindowElements(t.window)) sim_.Remove(e.id);
  }
  std::string UnknownId() override { return "sim/999999"; }

 private:
  quendel::sim::SimAccessibility sim_;
};

std::unique_ptr<quendel::conformance::A11yProvider> MakeSimProvider() { return std::make_unique<SimProvider>(); }

}  // namespace

using quendel::conformance::AccessibilityConformance;
INSTANTIATE_TEST_SUITE_P(Sim, AccessibilityConformance, ::testing::Values(&MakeSimProvider));
