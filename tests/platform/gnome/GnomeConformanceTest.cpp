// The GNOME Shell backend passes the backend conformance suite on a running
// GNOME Shell with the window bridge loaded: windows are xterms on the
// shell's Xwayland, as any other program would make them. The shell places
// them itself, so the rectangle asked for is not kept. Exits 77 (skipped)
// when no bridge answers on the session bus.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "../../conformance/BackendConformance.h"
#include "quendel/gnome/GnomeWindowManager.h"

namespace {

using namespace quendel;

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class GnomeBackend : public conformance::Backend {
 public:
  ~GnomeBackend() override {
    for (const auto& [handle, pid] : clients_) Stop(pid);
  }

  wm::WindowManager& Manager() override { return manager_; }

  WindowHandle MakeWindow(const std::string& text, TRect) override {
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("xterm", "xterm", "-class", "QuendelConformance", "-T", text.c_str(), nullptr);
      _exit(127);
    }
    WindowHandle found = 0;
    EXPECT_TRUE(WaitUntil([&] {
      found = Listed(text, pid);
      return found != 0;
    })) << text;
    // Settled: the shell places a new window after it is first listed;
    // the same rectangle for 300 ms.
    TRect last{};
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] {
      TRect now{};
      manager_.GetWindowRect(found, &now);
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
    }));
    clients_[found] = pid;
    return found;
  }

  void RemoveWindow(WindowHandle handle) override {
    Stop(clients_[handle]);
    clients_.erase(handle);
    EXPECT_TRUE(WaitUntil([&] { return manager_.IsWindow(handle) == 0; }));
  }

 private:
  static void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  // The listed window of this process with this text, once it is placed.
  WindowHandle Listed(const std::string& text, pid_t pid) {
    struct Search {
      GnomeBackend* self;
      const std::string* text;
      std::uint32_t pid;
      WindowHandle found;
    } search{this, &text, static_cast<std::uint32_t>(pid), 0};
    manager_.EnumWindows(
        [](WindowHandle h, std::intptr_t p) -> wm::BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          char buffer[256];
          s->self->manager_.GetWindowTextA(h, buffer, sizeof buffer);
          std::uint32_t owner = 0;
          s->self->manager_.GetWindowThreadProcessId(h, &owner);
          TRect r{};
          s->self->manager_.GetWindowRect(h, &r);
          if (*s->text == buffer && owner == s->pid && r.Right > r.Left) s->found = h;
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&search));
    return search.found;
  }

  gnome::GnomeWindowManager manager_;
  std::map<WindowHandle, pid_t> clients_;
};

std::unique_ptr<conformance::Backend> MakeGnomeBackend() { return std::make_unique<GnomeBackend>(); }

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(Gnome, BackendConformance, ::testing::Values(&MakeGnomeBackend),
                         [](const ::testing::TestParamInfo<quendel::conformance::BackendFactory>&) {
                           return std::string("Shell");
                         });

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quendel::gnome::GnomeWindowManager probe;
  if (const std::string why = probe.Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
