// The KWin backend passes the backend conformance suite on the running
// KWin: windows are made by quendel_wl_client processes, Wayland clients as
// any other. KWin places them itself, so the rectangle asked for is not
// kept.
#include <map>

#include "../../conformance/BackendConformance.h"
#include "../wayland/WaylandTestSupport.h"
#include "quendel/kwin/KWinWindowManager.h"

namespace {

using namespace quendel;
using namespace quendel::wltest;

class KWinBackend : public conformance::Backend {
 public:
  KWinBackend() : manager_(kwin::CreateKWinWindowManager(kwin::KWinOptions{})) {}

  wm::WindowManager& Manager() override { return *manager_; }

  WindowHandle MakeWindow(const std::string& text, TRect) override {
    auto client = std::make_unique<WlClient>("quendel-conformance", text);
    EXPECT_TRUE(client->Ready());
    // Settled: listed with its text, the same rectangle twice running.
    WindowHandle found = 0;
    TRect last{1, 1, 1, 1};
    EXPECT_TRUE(WaitUntil([&] {
      found = Listed(text);
      if (found == 0) return false;
      TRect now{};
      const bool same = manager_->GetWindowRect(found, &now) != 0 && now == last;
      last = now;
      return same;
    }));
    clients_[found] = std::move(client);
    return found;
  }

  void RemoveWindow(WindowHandle handle) override {
    clients_.erase(handle);  // the client ends; its window closes
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsWindow(handle) == 0; }));
  }

 private:
  // A listed window with this text that no earlier MakeWindow returned.
  WindowHandle Listed(const std::string& text) {
    struct Search {
      KWinBackend* self;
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

  std::unique_ptr<kwin::KWinWindowManager> manager_;
  std::map<WindowHandle, std::unique_ptr<WlClient>> clients_;
};

std::unique_ptr<conformance::Backend> MakeKWinBackend() { return std::make_unique<KWinBackend>(); }

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(KWin, BackendConformance, ::testing::Values(&MakeKWinBackend),
                         [](const ::testing::TestParamInfo<quendel::conformance::BackendFactory>&) {
                           return std::string("KWin");
                         });
