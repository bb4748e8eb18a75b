// The backend on a compositor that offers the ext toplevel list, with and
// without the wlroots list: quendel_ext_compositor (ext_compositor.c) lists
// a fixed set of toplevels on a private socket in a private runtime folder.
// Needs no display and no sway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "quendel/wayland/WaylandWindowManager.h"
#include "quendel/wm.h"

namespace {

using quendel::wayland::WaylandOptions;
using quendel::wayland::WaylandWindowManager;
using quendel::WindowHandle;
using quendel::TRect;
using namespace quendel::wm;

// The compositor as a child process, listening on WAYLAND_DISPLAY in its
// own XDG_RUNTIME_DIR, both set for this process too. Each command is a
// signal, answered with a line once its events are sent.
class Compositor {
 public:
  explicit Compositor(const char* mode) {
    char dir[] = "/tmp/quendel-ext-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    ::setenv("XDG_RUNTIME_DIR", dir, 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-ext-test", 1);
    ::unsetenv("SWAYSOCK");
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(QUENDEL_EXT_COMPOSITOR, QUENDEL_EXT_COMPOSITOR, mode, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
    ready_ = Line() == "ready";
  }
  ~Compositor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool Ready() const { return ready_; }
  // Sends a command; the line the compositor answers with.
  std::string Command(int signal) {
    ::kill(pid_, signal);
    return Line();
  }

 private:
  std::string Line() {
    char buf[64];
    if (out_ == nullptr || std::fgets(buf, sizeof buf, out_) == nullptr) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string dir_;
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool ready_ = false;
};

// A socket in sway's IPC's place that takes connections and never reads
// nor answers: it accepts none until asked how many were made.
class SilentSocket {
 public:
  SilentSocket() {
    char dir[] = "/tmp/quendel-silent-ipc.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    path_ = dir_ + "/ipc.sock";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
  }
  ~SilentSocket() {
    for (const int fd : accepted_) ::close(fd);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  const std::string& Path() const { return path_; }
  // The connections made so far.
  int Connections() {
    for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) accepted_.push_back(fd);
    return static_cast<int>(accepted_.size());
  }

 private:
  std::string dir_, path_;
  int listener_ = -1;
  std::vector<int> accepted_;
};

// Every read makes a round trip, so that a command the compositor answered
// is seen by the next read.
WaylandOptions Options() {
  WaylandOptions o;
  o.useSwayIpc = false;
  o.syncIntervalMs = 0;
  o.stateTimeoutMs = 100;
  return o;
}

struct Window {
  WindowHandle id;
  std::string cls, text;
  bool zoomed;
};

std::vector<Window> List(WaylandWindowManager& wm) {
  std::vector<WindowHandle> ids;
  wm.EnumWindows(
      [](WindowHandle h, std::intptr_t p) -> BOOL {
        reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(h);
        return 1;
      },
      reinterpret_cast<std::intptr_t>(&ids));
  std::vector<Window> out;
  for (WindowHandle h : ids) {
    char cls[256] = {}, text[256] = {};
    wm.GetClassNameA(h, cls, sizeof cls);
    wm.GetWindowTextA(h, text, sizeof text);
    out.push_back({h, cls, text, wm.IsZoomed(h) != 0});
  }
  return out;
}

// The invalid title as handed out: each invalid byte as U+FFFD.
const std::string kHostile = "\xEF\xBF\xBD\xEF\xBF\xBD" "bad" "\xEF\xBF\xBD";

struct Case {
  const char* name;
  const char* mode;
  // (class, text, maximized) in the order listed
  std::vector<std::tuple<std::string, std::string, bool>> windows;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExtList : public ::testing::TestWithParam<Case> {};

// The windows come in the order of the list that holds them: the ext
// list's alone, the wlroots list's (with its states) where both are
// offered. The window closed before its first `done` is never listed.
TEST_P(ExtList, ListsTheToplevelsAsValidText) {
  Compositor c(GetParam().mode);
  ASSERT_TRUE(c.Ready());
  WaylandWindowManager wm(Options());
  ASSERT_EQ(wm.Unavailable(), "");
  const auto got = List(wm);
  ASSERT_EQ(got.size(), GetParam().windows.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].cls, std::get<0>(GetParam().windows[i]));
    EXPECT_EQ(got[i].text, std::get<1>(GetParam().windows[i]));
    EXPECT_EQ(got[i].zoomed, std::get<2>(GetParam().windows[i]));
    EXPECT_TRUE(wm.IsWindowVisible(got[i].id));
    EXPECT_FALSE(wm.IsIconic(got[i].id));
  }
}

// A window closed on both lists reads as destroyed; the others stay, with
// their handles.
TEST_P(ExtList, AClosedToplevelReadsAsDestroyed) {
  Compositor c(GetParam().mode);
  ASSERT_TRUE(c.Ready());
  WaylandWindowManager wm(Options());
  const auto before = List(wm);
  // The compositor closes quendel-ext-3: the first "shell" of the ext
  // list, the second of the wlroots list (which announces its twin first).
  const int nth = std::string(GetParam().mode) == "--wlr" ? 2 : 1;
  WindowHandle closing = 0;
  int seen = 0;
  for (const auto& w : before) {
    if (w.text == "shell" && ++seen == nth) closing = w.id;
  }
  ASSERT_NE(closing, 0u);
  ASSERT_EQ(c.Command(SIGUSR1), "closed");
  char text[64] = "unchanged";
  EXPECT_FALSE(wm.IsWindow(closing));
  EXPECT_EQ(wm.GetWindowTextA(closing, text, sizeof text), 0);
  EXPECT_EQ(wm.GetClassNameA(closing, text, sizeof text), 0);
  EXPECT_FALSE(wm.IsWindowVisible(closing));
  TRect r{1, 2, 3, 4};
  EXPECT_FALSE(wm.GetWindowRect(closing, &r));
  const auto after = List(wm);
  ASSERT_EQ(after.size(), before.size() - 1);
  std::size_t j = 0;
  for (const auto& w : before) {
    if (w.id == closing) continue;
    EXPECT_EQ(after[j].id, w.id);
    EXPECT_EQ(after[j].text, w.text);
    ++j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, ExtList,
    ::testing::Values(
        Case{"ExtOnly",
             "--ext",
             {{"org.example.editor", "notes.txt", false},
              {"org.example.term", kHostile, false},
              {"org.example.term", "shell", false},
              {"org.example.term", "shell", false}}},
        Case{"ExtAndWlroots",
             "--wlr",
             {{"org.example.term", "shell", false},
              {"org.example.editor", "notes.txt", true},
              {"org.example.term", kHostile, false},
              {"org.example.term", "shell", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the ext list alone nothing can be asked of a window: every write is
// refused and the window stays as it was.
TEST(ExtOnly, RefusesEveryWrite) {
  Compositor c("--ext");
  ASSERT_TRUE(c.Ready());
  WaylandWindowManager wm(Options());
  const auto windows = List(wm);
  ASSERT_FALSE(windows.empty());
  const WindowHandle h = windows.front().id;
  for (std::int32_t cmd : {SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED, SW_HIDE}) {
    SCOPED_TRACE(cmd);
    wm.ShowWindow(h, cmd);
    EXPECT_FALSE(wm.IsIconic(h));
    EXPECT_FALSE(wm.IsZoomed(h));
    EXPECT_TRUE(wm.IsWindowVisible(h));
  }
  EXPECT_EQ(wm.SetWindowPos(h, 0, 10, 20, 300, 200, SWP_NOZORDER), 0);
  EXPECT_EQ(wm.SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
  const char title[] = "renamed";
  EXPECT_EQ(wm.SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(title)), 0);
  EXPECT_EQ(List(wm).front().text, "notes.txt");
  // No layer shell (nor sway) to draw a frame with: none is claimed.
  EXPECT_EQ(wm.ShowFrame(TRect{10, 10, 300, 200}, 6), 0u);
  EXPECT_EQ(wm.Unavailable(), "");
}

// The wlroots list announces a window anew while the ext list keeps it:
// paired again by app id and title, it gets its handle back.
TEST(ExtAndWlroots, AWindowAnnouncedAnewKeepsItsHandle) {
  Compositor c("--wlr");
  ASSERT_TRUE(c.Ready());
  WaylandWindowManager wm(Options());
  const auto before = List(wm);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(c.Command(SIGUSR2), "reannounced");
  const auto after = List(wm);
  ASSERT_EQ(after.size(), 4u);
  WindowHandle editor = 0;
  for (const auto& w : after) {
    if (w.text == "notes.txt") editor = w.id;
  }
  EXPECT_EQ(editor, before[1].id);
  EXPECT_TRUE(wm.IsZoomed(editor));
}

TEST(NeitherList, IsUnavailableInOneLine) {
  Compositor c("--none");
  ASSERT_TRUE(c.Ready());
  WaylandWindowManager wm(Options());
  const std::string why = wm.Unavailable();
  EXPECT_NE(why.find("offers no window list"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
  EXPECT_EQ(List(wm).size(), 0u);
}

// A sway IPC that takes the request for its tree and never answers costs
// one wait: the manager says which socket did not answer, and asks it
// nothing more (the tree the connection asks for is not asked again).
TEST(ExtAndWlroots, ASilentSwayIpcIsAskedOnce) {
  Compositor c("--wlr");
  ASSERT_TRUE(c.Ready());
  SilentSocket ipc;
  WaylandOptions o = Options();
  o.useSwayIpc = true;
  o.swaySocket = ipc.Path();
  o.answerTimeoutMs = 300;
  WaylandWindowManager wm(o);
  const std::string why = wm.Unavailable();
  EXPECT_EQ(why, "sway's IPC \"" + ipc.Path() + "\" did not answer within 0.3 s");
  EXPECT_EQ(List(wm).size(), 0u);
  EXPECT_EQ(ipc.Connections(), 1);
}

// What the automatic backend choice decides by before it asks the session
// bus: only a compositor whose registry offers the wlroots list counts as
// a wlroots one, whatever else it offers.
TEST(Registry, TellsWhetherTheWlrootsListIsOffered) {
  const struct {
    const char* mode;
    bool wlroots;
  } cases[] = {{"--wlr", true}, {"--ext", false}, {"--none", false}};
  for (const auto& one : cases) {
    SCOPED_TRACE(one.mode);
    Compositor c(one.mode);
    ASSERT_TRUE(c.Ready());
    WaylandWindowManager wm(Options());
    EXPECT_EQ(wm.OffersWlrootsList(), one.wlroots);
    EXPECT_TRUE(wm.CompositorAnswered());
  }
}

}  // namespace
