// The GNOME Shell backend without a GNOME Shell: the extension's files and
// their installation, the settings lists, and the one line a user reads
// when the shell, or its window bridge, is not there — on a bus daemon of
// the test's own, with a stand-in that owns org.gnome.Shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "quendel/dbus/Bus.h"
#include "quendel/gnome/GnomeExtension.h"
#include "quendel/gnome/GnomeWindowManager.h"

namespace {

using namespace quendel;
namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(GnomeExtensionFiles, EachShellVersionTakesTheVariantMadeForIt) {
  const struct {
    const char* version;
    const char* variant;
  } cases[] = {
      {"43.9", "imports"}, {"42", "imports"},  {"44.10", "imports"}, {"45.0", "modules"},
      {"48.rc", "modules"}, {"49.2", "modules"}, {"41.2", ""},        {"", ""},
      {"x", ""},           {"4x.1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gnome::VariantFor(c.version), c.variant) << c.version;
}

// Both variants are the one shared source between their own head and tail,
// and say which shell versions they are for, without overlap.
TEST(GnomeExtensionFiles, BothVariantsCarryTheSharedBridgeOnce) {
  const std::string bridge = Read(fs::path(QUENDEL_GNOME_EXTENSION_SOURCE) / "bridge.js");
  ASSERT_FALSE(bridge.empty());
  const struct {
    const char* variant;
    const char* marker;  // what only this variant's head or tail has
    const char* versions;
  } cases[] = {
      {"imports", "function init()", R"("shell-version": ["42", "43", "44"])"},
      {"modules", "export default class", R"("shell-version": ["45", "46", "47", "48", "49"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    const fs::path dir = fs::path(QUENDEL_GNOME_EXTENSION_DIR) / c.variant / gnome::kExtensionUuid;
    const std::string js = Read(dir / "extension.js");
    const std::size_t at = js.find(bridge);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(js.find(bridge, at + 1), std::string::npos);
    EXPECT_NE(js.find(c.marker), std::string::npos);
    const std::string metadata = Read(dir / "metadata.json");
    EXPECT_NE(metadata.find(c.versions), std::string::npos) << metadata;
    EXPECT_NE(metadata.find(R"("uuid": "quendel@halvory.org")"), std::string::npos);
  }
}

TEST(GnomeSettingsLists, ReadAsGsettingsPrintsThemAndWrittenBack) {
  const struct {
    const char* printed;
    std::vector<std::string> items;
  } cases[] = {
      {"@as []", {}},
      {"['a@b.org']", {"a@b.org"}},
      {"['a@b.org', 'quendel@halvory.org']", {"a@b.org", "quendel@halvory.org"}},
      {R"(['it\'s'])", {"it's"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gnome::ParseStringArray(c.printed), c.items) << c.printed;
    EXPECT_EQ(gnome::ParseStringArray(gnome::FormatStringArray(c.items)), c.items) << c.printed;
  }
  EXPECT_EQ(gnome::FormatStringArray({}), "[]");
}

// A private data folder and a private bus for one test.
class GnomeWithoutShell : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendel-gnome-unit.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
    StartBus();
  }
  void TearDown() override {
    stop_ = true;
    if (standIn_.joinable()) standIn_.join();
    if (busPid_ > 0) {
      kill(busPid_, SIGTERM);
      waitpid(busPid_, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  void StartBus() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    busPid_ = fork();
    if (busPid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      freopen("/dev/null", "w", stderr);  // its notes on file limits
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string address;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    ASSERT_FALSE(address.empty()) << "no dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  // Owns org.gnome.Shell and answers every call with sd-bus's own "no such
  // object", as a shell without the extension does for the bridge's path.
  void StartStandIn() {
    std::string why;
    dbus::BusPtr bus = dbus::OpenSessionBus(&why);
    ASSERT_TRUE(bus) << why;
    ASSERT_GE(sd_bus_request_name(bus.get(), "org.gnome.Shell", 0), 0);
    standIn_ = std::thread([this, b = std::move(bus)]() mutable {
      while (!stop_) {
        while (sd_bus_process(b.get(), nullptr) > 0) {
        }
        sd_bus_wait(b.get(), 20000);
      }
    });
  }

  fs::path root_;
  pid_t busPid_ = -1;
  std::thread standIn_;
  std::atomic<bool> stop_{false};
};

TEST_F(GnomeWithoutShell, NoShellOnTheBusIsSaidInOneLine) {
  gnome::GnomeWindowManager manager;
  EXPECT_EQ(manager.Unavailable(), "GNOME Shell is not running on this session bus (no one owns org.gnome.Shell)");
  EXPECT_EQ(manager.IsWindow(1), 0);
  EXPECT_EQ(manager.EnumWindows([](WindowHandle, std::intptr_t) -> wm::BOOL { return 1; }, 0), 0);
}

// What a user on GNOME without the extension reads: what to run, and that
// the shell loads it at the next login; once installed, where it is.
TEST_F(GnomeWithoutShell, AShellWithoutTheBridgeSaysWhatToRunAndThatANewLoginIsNeeded) {
  StartStandIn();
  {
    gnome::GnomeWindowManager manager;
    EXPECT_EQ(manager.Unavailable(),
              "GNOME Shell lacks the window bridge (GNOME Shell extension quendel@halvory.org): run \"quendel "
              "gnome-extension install\", then log out and in again");
    EXPECT_EQ(manager.IsWindow(1), 0);
  }
  ASSERT_EQ(gnome::InstallForUser("imports"), "");
  const std::string dir = (root_ / "data/gnome-shell/extensions/quendel@halvory.org").string();
  EXPECT_EQ(gnome::InstalledExtensionDir(), dir);
  gnome::GnomeWindowManager manager;
  EXPECT_EQ(manager.Unavailable(), "the window bridge (GNOME Shell extension quendel@halvory.org) is installed (" +
                                       dir +
                                       ") but GNOME Shell has not loaded it: run \"quendel gnome-extension "
                                       "install\" if you have not, then log out and in again (the shell loads new "
                                       "extensions at login)");
}

TEST_F(GnomeWithoutShell, InstallWritesTheVariantAskedForAndRefusesAnother) {
  ASSERT_EQ(gnome::InstallForUser("modules"), "");
  const fs::path dir = root_ / "data/gnome-shell/extensions/quendel@halvory.org";
  EXPECT_NE(Read(dir / "extension.js").find("export default class"), std::string::npos);
  // Installing again replaces the other variant's files.
  ASSERT_EQ(gnome::InstallForUser("imports"), "");
  EXPECT_EQ(Read(dir / "extension.js").find("export default class"), std::string::npos);
  EXPECT_EQ(gnome::InstallForUser("es6"), "no variant \"es6\" of the extension (give imports or modules)");
  // The system's folder counts when the user's has none.
  fs::remove_all(dir);
  const fs::path system = root_ / "system/gnome-shell/extensions/quendel@halvory.org";
  fs::create_directories(system);
  std::ofstream(system / "metadata.json") << "{}";
  EXPECT_EQ(gnome::InstalledExtensionDir(), system.string());
}

}  // namespace
