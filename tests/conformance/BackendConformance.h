// What every window manager must answer alike, whatever desktop it reaches:
// every read of a window that is gone (destroyed, or handle 0) answers as
// for a destroyed window, and every write to it changes nothing, on it or on
// any other window. Each backend's test program includes this header once
// and instantiates the suite with a factory for its backend:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, BackendConformance,
//                            ::testing::Values(&MakeSimBackend));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quendel/Quendel.h"
#include "quendel/wm.h"

namespace quendel::conformance {

// One backend under test: its window manager, and plain top-level windows
// made and removed on its desktop by the backend's own means.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual wm::WindowManager& Manager() = 0;
  // A visible, normal top-level window with this text and outer rectangle
  // (screen coordinates), returned once the manager sees it settled.
  virtual WindowHandle MakeWindow(const std::string& text, TRect rect) = 0;
  // Destroys the window; returns once the manager no longer sees it.
  virtual void RemoveWindow(WindowHandle handle) = 0;
};
using BackendFactory = std::unique_ptr<Backend> (*)();

class BackendConformance : public ::testing::TestWithParam<BackendFactory> {
 protected:
  void SetUp() override {
    backend_ = GetParam()();
    ASSERT_TRUE(backend_);
    scope_ = std::make_unique<wm::ScopedWindowManager>(backend_->Manager());
  }
  void TearDown() override {
    scope_.reset();
    backend_.reset();
  }

  // Handle 0, and the handle of a window that existed a moment ago.
  std::vector<WindowHandle> GoneHandles() {
    const WindowHandle h = backend_->MakeWindow("Quendel conformance gone", {60, 70, 260, 230});
    backend_->RemoveWindow(h);
    return {0, h};
  }

  std::unique_ptr<Backend> backend_;
  std::unique_ptr<wm::ScopedWindowManager> scope_;
};

TEST_P(BackendConformance, EveryReadOfAGoneWindowAnswersAsForADestroyedOne) {
  for (const WindowHandle handle : GoneHandles()) {
    SCOPED_TRACE(handle);
    const TWindow w(handle);
    EXPECT_FALSE(w.IsValid());
    EXPECT_EQ(w.Text(), "");
    EXPECT_EQ(w.WindowClass(), "");
    EXPECT_EQ(w.Kind(), wkWindow);
    EXPECT_EQ(w.State(), wsNormal);
    EXPECT_FALSE(w.Visible());
    EXPECT_FALSE(w.Enabled());
    EXPECT_FALSE(w.StayOnTop());
    EXPECT_EQ(w.WindowRect(), TRect{});
    EXPECT_EQ(w.BoundsRect(), TRect{});
    const struct {
      const char* fact;
      std::int64_t value;
    } numbers[] = {
        {"ResourceID", w.ResourceID()},         {"ProcessID", w.ProcessID()},
        {"AppInstance", w.AppInstance()},       {"ParentHandle", w.ParentHandle()},
        {"ControlID", w.ControlID()},           {"WindowFunction", w.WindowFunction()},
        {"MenuHandle", w.MenuHandle()},         {"Style", w.Style()},
        {"ExStyle", w.ExStyle()},               {"ClassFunction", w.ClassFunction()},
        {"IconHandle", w.IconHandle()},         {"SmallIconHandle", w.SmallIconHandle()},
        {"CursorHandle", w.CursorHandle()},     {"BrushHandle", w.BrushHandle()},
        {"ClassStyle", w.ClassStyle()},         {"Left", w.Left()},
        {"Top", w.Top()},                       {"Width", w.Width()},
        {"Height", w.Height()},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.value, 0) << n.fact;

    // The manager's own answers, below the component, for the window that
    // was there (the component never asks about handle 0, and user32 under
    // Wine answers GetWindowTextA(0) with stray bytes).
    if (handle == 0) continue;
    wm::WindowManager& m = backend_->Manager();
    char buffer[16] = "unchanged";
    EXPECT_EQ(m.GetWindowTextA(handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(m.GetWindowThreadProcessId(handle, nullptr), 0u);
    TRect r{1, 2, 3, 4};
    EXPECT_EQ(m.GetWindowRect(handle, &r), 0);
    int children = 0;
    m.EnumChildWindows(
        handle, [](WindowHandle, std::intptr_t count) -> wm::BOOL {
          ++*reinterpret_cast<int*>(count);
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&children));
    EXPECT_EQ(children, 0);
  }
}

TEST_P(BackendConformance, EveryWriteToAGoneWindowChangesNothing) {
  const TRect bystanderRect{300, 200, 520, 360};
  const WindowHandle bystander = backend_->MakeWindow("Quendel conformance bystander", bystanderRect);
  const TWindow live(bystander);
  const TRect before = live.WindowRect();
  const std::string text = live.Text();
  ASSERT_EQ(text, "Quendel conformance bystander");

  for (const WindowHandle handle : GoneHandles()) {
    SCOPED_TRACE(handle);
    const TWindow w(handle);
    w.SetText("x");
    for (const TWindowState s : {wsMinimized, wsMaximized, wsNormal}) w.SetState(s);
    w.SetVisible(false);
    w.SetVisible(true);
    w.SetEnabled(false);
    w.SetStayOnTop(true);
    w.SetLeft(5);
    w.SetTop(6);
    w.SetWidth(7);
    w.SetHeight(8);
    w.SetWindowRect({1, 2, 30, 40});
    EXPECT_FALSE(w.IsValid());
    EXPECT_EQ(w.Text(), "");
  }
  // The window that is there saw none of it.
  EXPECT_EQ(live.WindowRect(), before);
  EXPECT_EQ(live.Text(), text);
  EXPECT_TRUE(live.Visible());
  EXPECT_TRUE(live.Enabled());
  EXPECT_FALSE(live.StayOnTop());
  EXPECT_EQ(live.State(), wsNormal);
  backend_->RemoveWindow(bystander);
}

}  // namespace quendel::conformance
