// The backend's WinEvents after a storm: what happened while nobody pumped
// is handed on per window, nothing of a window the hooks know is lost, and
// an id made again after a destroy gives the destroy, then the create.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "X11TestSupport.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

using X11Events = X11Test;

// What the hook was given, in order.
std::vector<std::pair<std::uint32_t, WindowHandle>>* heard = nullptr;

void Hear(HWINEVENTHOOK, std::uint32_t event, WindowHandle hwnd, std::int32_t, std::int32_t, std::uint32_t,
          std::uint32_t, std::intptr_t) {
  heard->emplace_back(event, hwnd);
}

// The events of the range [lo, hi] handed on for h, in order.
std::vector<std::uint32_t> EventsOf(WindowHandle h, std::uint32_t lo = EVENT_OBJECT_CREATE,
                                    std::uint32_t hi = EVENT_OBJECT_DESTROY);

// Makes a window and pumps until its creation is handed on: everything
// noted before it has been handed on then (a pump returns after a bounded
// amount of work, so a backlog takes many).
void PumpAll(XFixture& fx) {
  const xcb_window_t mark = fx.CreateOverride(0, 0, 5, 5);
  for (int round = 0; round < 5000 && EventsOf(mark, EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE).empty(); ++round) {
    PumpEvents(20);
  }
  fx.Destroy(mark);
  fx.Sync();
}

std::vector<std::uint32_t> EventsOf(WindowHandle h, std::uint32_t lo, std::uint32_t hi) {
  std::vector<std::uint32_t> events;
  for (const auto& [event, w] : *heard) {
    if (w == h && event >= lo && event <= hi) events.push_back(event);
  }
  return events;
}

TEST_F(X11Events, AStormIsHandedOnPerWindowWithNothingOfAKnownWindowLost) {
  std::vector<std::pair<std::uint32_t, WindowHandle>> got;
  heard = &got;
  // Unmapped children of the root: windows of the model that no window
  // manager frames.
  const xcb_window_t known = fx_->CreateTopLevel("known", 10, 10, 50, 50, /*map=*/false);
  const xcb_window_t reused = fx_->CreateTopLevel("reused", 10, 10, 50, 50, /*map=*/false);
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE, &Hear, 0);
  ASSERT_NE(hook, 0u);
  PumpAll(*fx_);
  got.clear();

  // The storm, with nobody pumping: windows made and destroyed, windows
  // made and kept, a known window destroyed, a known id destroyed and made
  // again.
  xcb_connection_t* c = fx_->Connection();
  constexpr int kMade = 40000, kKept = 10;  // more events than any fixed queue would keep
  std::vector<xcb_window_t> made;
  // Override-redirect: windows of the model from the moment they are made
  // (an unmapped window the window manager may frame is handed on once it
  // shows or changes).
  const std::uint32_t overrideRedirect = 1;
  const auto make = [&](xcb_window_t w) {
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, fx_->Root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  };
  for (int i = 0; i < kMade; ++i) {
    const xcb_window_t w = xcb_generate_id(c);
    make(w);
    const char title[] = "storm";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    if (i >= kKept) xcb_destroy_window(c, w);
    made.push_back(w);
  }
  xcb_destroy_window(c, known);
  xcb_destroy_window(c, reused);
  make(reused);
  fx_->Sync();
  PumpAll(*fx_);

  EXPECT_EQ(EventsOf(known), (std::vector<std::uint32_t>{EVENT_OBJECT_DESTROY}));
  EXPECT_EQ(EventsOf(reused), (std::vector<std::uint32_t>{EVENT_OBJECT_DESTROY, EVENT_OBJECT_CREATE}));
  for (int i = 0; i < kMade; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint32_t> events = EventsOf(made[i]);
    if (i < kKept) {
      EXPECT_EQ(events, (std::vector<std::uint32_t>{EVENT_OBJECT_CREATE}));
    } else {
      // Made and destroyed between two deliveries: both events, or none.
      EXPECT_TRUE(events.empty() ||
                  events == (std::vector<std::uint32_t>{EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY}));
    }
  }
  // Later changes of a kept window still come through.
  fx_->SetString(made[0], "WM_NAME", "STRING", "after the storm");
  fx_->Sync();
  PumpAll(*fx_);
  EXPECT_EQ(EventsOf(made[0], EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE).size(), 1u);
  for (int i = 0; i < kKept; ++i) fx_->Destroy(made[i]);
  fx_->Destroy(reused);
  fx_->Sync();
  PumpAll(*fx_);
  for (int i = 0; i < kKept; ++i) {
    EXPECT_EQ(EventsOf(made[i]), (std::vector<std::uint32_t>{EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY}));
  }
  EXPECT_TRUE(UnhookWinEvent(hook));
  heard = nullptr;
}

}  // namespace
