// The test fixture shared by the X11 backend's integration tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "XFixture.h"
#include "quendel/Quendel.h"
#include "quendel/x11/X11WindowManager.h"

namespace quendel::x11test {

// Installs an X11WindowManager on $DISPLAY as the current window manager
// (created before the fixture's own connection) and gives the test an
// XFixture to make windows with. Skips without a display, fails under CI.
class X11Test : public ::testing::Test {
 protected:
  virtual bool NeedsWindowManager() const { return true; }
  virtual x11::X11Options Options() const { return {}; }

  void SetUp() override {
    const std::string problem = DisplayProblem(NeedsWindowManager());
    if (!problem.empty()) {
      if (std::getenv("CI") != nullptr) FAIL() << problem;
      GTEST_SKIP() << problem;
    }
    wm_ = x11::CreateX11WindowManager(Options());
    ASSERT_EQ(wm_->Unavailable(), "");
    scope_ = std::make_unique<wm::ScopedWindowManager>(*wm_);
    fx_ = std::make_unique<XFixture>();
  }

  void TearDown() override {
    fx_.reset();
    scope_.reset();
    wm_.reset();
  }

  // The index of `handle` in the component's list, or -1.
  static int IndexOf(const TQuendel& q, WindowHandle handle) {
    for (int i = 0; i < q.Count(); ++i) {
      if (q.Items(i)->Handle() == handle) return i;
    }
    return -1;
  }

  std::unique_ptr<x11::X11WindowManager> wm_;
  std::unique_ptr<wm::ScopedWindowManager> scope_;
  std::unique_ptr<XFixture> fx_;
};

}  // namespace quendel::x11test
