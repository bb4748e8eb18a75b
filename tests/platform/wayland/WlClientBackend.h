// The conformance suite's backend over quendel_wl_client windows, for every
// backend that reads a Wayland compositor's windows (the wlroots list on
// sway, KWin's scripts): windows are made by quendel_wl_client processes, as
// any other client would make them. The compositor places them itself, so
// the rectangle asked for is not kept.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "../../conformance/BackendConformance.h"
#include "WaylandTestSupport.h"

namespace quendel::wltest {

class WlClientBackend : public conformance::Backend {
 public:
  // The windows get this app id (sway's test configuration floats app ids
  // holding "float", so that one coming and going does not re-tile another).
  WlClientBackend(std::unique_ptr<wm::WindowManager> manager, std::string appId)
      : manager_(std::move(manager)), appId_(std::move(appId)) {}

  wm::WindowManager& Manager() override { return *manager_; }

  WindowHandle MakeWindow(const std::string& text, TRect) override {
    auto client = std::make_unique<WlClient>(appId_, text);
    EXPECT_TRUE(client->Ready());
    // Settled: listed with its text, visible, the same rectangle twice running.
    WindowHandle found = 0;
    TRect last{1, 1, 1, 1};
    EXPECT_TRUE(WaitUntil([&] {
      found = Listed(text);
      if (found == 0) return false;
      TRect now{};
      const bool same =
          manager_->IsWindowVisible(found) != 0 && manager_->GetWindowRect(found, &now) != 0 && now == last;
      last = now;
      return same;
    }));
    clients_[found] = std::move(client);
    return found;
  }

  void RemoveWindow(WindowHandle handle) override {
    clients_.erase(handle);  // the client ends; its toplevel closes
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsWindow(handle) == 0; }));
  }

 private:
  // A listed window with this text that no earlier MakeWindow returned.
  WindowHandle Listed(const std::string& text) {
    struct Search {
      WlClientBackend* self;
      const std::string* text;
      WindowHandle found;
    } search{this, &text, 0};
    manager_->EnumWindows(
        [](WindowHandle h, std::intptr_t p) -> wm::BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          char buffer[256];
          s->self->manager_->GetWindowTextA(h, buffer, sizeof buffer);
          if (s->self->clients_.count(h) == 0 && *s->text == buffer) s->found = h;
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&search));
    return search.found;
  }

  std::unique_ptr<wm::WindowManager> manager_;
  std::string appId_;
  std::map<WindowHandle, std::unique_ptr<WlClient>> clients_;
};

}  // namespace quendel::wltest
