// The X11 backend passes the backend conformance suite on the shared
// display: windows are made and destroyed by a second XCB connection, as
// any other client would.
#include <chrono>
#include <thread>

#include "../../conformance/BackendConformance.h"
#include "XFixture.h"
#include "quendel/x11/X11WindowManager.h"

namespace {

using namespace quendel;
using namespace quendel::x11test;

class X11Backend : public conformance::Backend {
 public:
  X11Backend() : manager_(x11::CreateX11WindowManager()), fx_(std::make_unique<XFixture>()) {}

  wm::WindowManager& Manager() override { return *manager_; }

  WindowHandle MakeWindow(const std::string& text, TRect rect) override {
    const xcb_window_t w =
        fx_->CreateTopLevel(text, static_cast<std::int16_t>(rect.Left), static_cast<std::int16_t>(rect.Top),
                            static_cast<std::uint16_t>(rect.Right - rect.Left),
                            static_cast<std::uint16_t>(rect.Bottom - rect.Top));
    EXPECT_TRUE(fx_->WaitManaged(w)) << "the window manager took the window over";
    // Settled: the manager sees it visible, in the same place twice running.
    TRect last{};
    EXPECT_TRUE(WaitUntil([&] {
      TRect now{};
      const bool same = manager_->IsWindowVisible(w) != 0 && manager_->GetWindowRect(w, &now) != 0 && now == last;
      last = now;
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return same;
    }));
    return w;
  }

  void RemoveWindow(WindowHandle handle) override {
    fx_->Destroy(static_cast<xcb_window_t>(handle));
    fx_->Sync();
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsWindow(handle) == 0; }));
  }

 private:
  std::unique_ptr<x11::X11WindowManager> manager_;
  std::unique_ptr<XFixture> fx_;
};

std::unique_ptr<conformance::Backend> MakeX11Backend() {
  const std::string problem = DisplayProblem(/*needWindowManager=*/true);
  if (!problem.empty()) {
    ADD_FAILURE() << problem;
    return nullptr;
  }
  return std::make_unique<X11Backend>();
}

}  // namespace

using quendel::conformance::BackendConformance;
// Named, so that the test's name does not carry the factory's address
// (which changes from run to run and so would not match at test time).
INSTANTIATE_TEST_SUITE_P(X11, BackendConformance, ::testing::Values(&MakeX11Backend),
                         [](const ::testing::TestParamInfo<quendel::conformance::BackendFactory>&) {
                           return std::string("Xcb");
                         });
