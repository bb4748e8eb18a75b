// The AT-SPI backend passes the accessibility conformance suite against a
// real GTK 3 program: zenity's entry dialog (a label, an entry, OK and
// Cancel), started for each test and killed to make its elements go away.
// Runs on the display and accessibility bus scripts/atspi-tests starts;
// skipped without them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../../conformance/AccessibilityConformance.h"
#include "quendel/atspi/AtspiAccessibility.h"

extern char** environ;

namespace {

using quendel::WindowHandle;

struct Search {
  std::string title;
  WindowHandle found = 0;
};

WindowHandle VisibleWindowTitled(const std::string& title) {
  Search search{title};
  quendel::wm::EnumWindows(
      [](WindowHandle hwnd, std::intptr_t param) -> quendel::wm::BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        char text[256] = {};
        quendel::wm::GetWindowTextA(hwnd, text, sizeof text);
        if (s->title == text && quendel::wm::IsWindowVisible(hwnd)) s->found = hwnd;
        return s->found == 0;
      },
      reinterpret_cast<std::intptr_t>(&search));
  return search.found;
}

class AtspiProvider : public quendel::conformance::A11yProvider {
 public:
  AtspiProvider() : a11y_(quendel::atspi::CreateAtspiAccessibility()) {}
  ~AtspiProvider() override { Kill(); }
  bool Usable() {
    return std::getenv("DISPLAY") != nullptr && a11y_->Unavailable().empty() &&
           quendel::wm::CurrentWindowManager().Unavailable().empty() && std::system("command -v zenity >/dev/null") == 0;
  }
  quendel::a11y::Accessibility& Provider() override { return *a11y_; }

  quendel::conformance::A11yTarget MakeTarget() override {
    static int made = 0;
    const std::string title = "Quendel conformance " + std::to_string(getpid()) + "." + std::to_string(++made);
    const char* argv[] = {"zenity", "--entry", "--title", title.c_str(), "--text", "Your name",
                          "--entry-text", "start", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int r = posix_spawnp(&pid_, "zenity", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    quendel::conformance::A11yTarget t;
    if (r != 0) return t;
    // The window, then its elements, once the application has them.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (t.window == 0) t.window = VisibleWindowTitled(title);
      if (t.window != 0 && Find(&t)) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    t.window = 0;
    return t;
  }

  void RemoveTarget(const quendel::conformance::A11yTarget& t) override {
    Kill();
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (!a11y_->Read(t.label, nullptr) && !quendel::wm::IsWindow(t.window)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A name the bus never handed out, with a path of the usual form.
  std::string UnknownId() override { return ":1.999999/org/a11y/atspi/accessible/1"; }

 private:
  bool Find(quendel::conformance::A11yTarget* t) {
    for (const auto& app : a11y_->Applications()) {
      if (app.processId != static_cast<std::uint32_t>(pid_)) continue;
      for (const auto& node : a11y_->Subtree(app.id)) {
        const auto& e = node.element;
        if (e.toolkitRole == "label" && e.name == "Your name") t->label = e.id;
        if (e.toolkitRole == "text" && (e.states & quendel::a11y::kEditable)) t->entry = e.id;
        if (e.toolkitRole == "push button" && e.name == "Cancel") t->button = e.id;
      }
    }
    return !t->label.empty() && !t->entry.empty() && !t->button.empty();
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::unique_ptr<quendel::atspi::AtspiAccessibility> a11y_;
  pid_t pid_ = 0;
};

std::unique_ptr<quendel::conformance::A11yProvider> MakeAtspiProvider() {
  auto provider = std::make_unique<AtspiProvider>();
  if (!provider->Usable()) return nullptr;
  return provider;
}

}  // namespace

using quendel::conformance::AccessibilityConformance;
INSTANTIATE_TEST_SUITE_P(Atspi, AccessibilityConformance, ::testing::Values(&MakeAtspiProvider));
