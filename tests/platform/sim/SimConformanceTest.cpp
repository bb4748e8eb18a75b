// The simulated desktop passes the backend conformance suite.
#include "../../conformance/BackendConformance.h"
#include "quendel/sim/SimDesktop.h"

namespace {

class SimBackend : public quendel::conformance::Backend {
 public:
  quendel::wm::WindowManager& Manager() override { return desk_; }
  quendel::WindowHandle MakeWindow(const std::string& text, quendel::TRect rect) override {
    return desk_.CreateTopLevel("Conformance", text, rect);
  }
  void RemoveWindow(quendel::WindowHandle handle) override { desk_.Destroy(handle); }

 private:
  quendel::sim::SimDesktop desk_;
};

std::unique_ptr<quendel::conformance::Backend> MakeSimBackend() { return std::make_unique<SimBackend>(); }

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(Sim, BackendConformance, ::testing::Values(&MakeSimBackend));
