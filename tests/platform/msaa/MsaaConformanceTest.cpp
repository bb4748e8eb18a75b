// The MSAA provider passes the accessibility conformance suite, on a
// window that serves its own IAccessible (MsaaServedWindow.h): Wine's
// standard controls have no default actions, so only such a window has a
// button that presses under Wine as under Windows.
#include "../../conformance/AccessibilityConformance.h"
#include "quendel/msaa/MsaaAccessibility.h"

#include <cstdio>

#include "MsaaServedWindow.h"

namespace {

using quendel::msaa::test::H;
using quendel::msaa::test::ServedWindow;

class MsaaProvider : public quendel::conformance::A11yProvider {
 public:
  quendel::a11y::Accessibility& Provider() override { return *msaa_; }
  quendel::conformance::A11yTarget MakeTarget() override {
    window_ = std::make_unique<ServedWindow>();
    quendel::conformance::A11yTarget t;
    t.window = H(window_->hwnd());
    char head[9];
    std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(t.window));
    t.label = std::string(head) + "/1";
    t.entry = std::string(head) + "/2";
    t.button = std::string(head) + "/3";
    t.deaf = std::string(head) + "/4";
    return t;
  }
  void RemoveTarget(const quendel::conformance::A11yTarget&) override { window_.reset(); }
  // A handle that names no window.
  std::string UnknownId() override { return "7FFFFFF1/1"; }

 private:
  std::unique_ptr<quendel::a11y::Accessibility> msaa_ = quendel::msaa::CreateMsaaAccessibility();
  std::unique_ptr<ServedWindow> window_;
};

std::unique_ptr<quendel::conformance::A11yProvider> MakeMsaaProvider() {
  return std::make_unique<MsaaProvider>();
}

}  // namespace

using quendel::conformance::AccessibilityConformance;
INSTANTIATE_TEST_SUITE_P(Msaa, AccessibilityConformance, ::testing::Values(&MakeMsaaProvider));
