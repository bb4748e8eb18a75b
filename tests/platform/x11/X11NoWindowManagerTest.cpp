// The backend on a display where no window manager runs (nobody owns
// WM_S<screen>): the enumeration then keeps the records its search for
// client windows reads. The test starts a bare Xvfb of its own, so it never
// uses the display (and window manager) the other tests share.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "XFixture.h"
#include "quendel/Quendel.h"
#include "quendel/x11/X11WindowManager.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

// A bare Xvfb on a display number the server picks itself (-displayfd), so
// that no other server or test is disturbed. Stopped on destruction; should
// the test process die first, the server gets SIGTERM from the kernel.
class BareXvfb {
 public:
  // tcp: the server listens on TCP too (TcpDisplay).
  explicit BareXvfb(bool tcp = false) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", tcp ? "-listen" : "-nolisten",
                                  "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb keeps
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number once it accepts connections; it
    // exits (closing the pipe) if it cannot start.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char ch;
      if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
      number.push_back(ch);
    }
    close(fds[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
      display_ = ":" + number;
    }
  }

  ~BareXvfb() { Stop(); }

  // Stops the server now (SIGKILL: no goodbye to its clients).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  BareXvfb(const BareXvfb&) = delete;
  BareXvfb& operator=(const BareXvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& Display() const { return display_; }
  // The same display over TCP on this host.
  std::string TcpDisplay() const { return "127.0.0.1" + display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Points $DISPLAY of this process (which XFixture connects to) at another
// display for its lifetime.
class DisplayOverride {
 public:
  explicit DisplayOverride(const std::string& display) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayOverride() {
    if (old_) {
      setenv("DISPLAY", old_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  DisplayOverride(const DisplayOverride&) = delete;
  DisplayOverride& operator=(const DisplayOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

std::string Rect(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

// Every read a window record offers, each as text to compare.
struct Read {
  const char* name;
  std::function<std::string(const TWindow&)> read;
};

const std::vector<Read>& Reads() {
  static const std::vector<Read> reads{
      {"valid", [](const TWindow& w) { return std::to_string(w.IsValid()); }},
      {"text", [](const TWindow& w) { return w.Text(); }},
      {"class", [](const TWindow& w) { return w.WindowClass(); }},
      {"kind", [](const TWindow& w) { return std::to_string(w.Kind()); }},
      {"parent", [](const TWindow& w) { return std::to_string(w.ParentHandle()); }},
      {"window rect", [](const TWindow& w) { return Rect(w.WindowRect()); }},
      {"bounds rect", [](const TWindow& w) { return Rect(w.BoundsRect()); }},
      {"visible", [](const TWindow& w) { return std::to_string(w.Visible()); }},
      {"enabled", [](const TWindow& w) { return std::to_string(w.Enabled()); }},
      {"state", [](const TWindow& w) { return std::to_string(w.State()); }},
      {"topmost", [](const TWindow& w) { return std::to_string(w.StayOnTop()); }},
      {"process id", [](const TWindow& w) { return std::to_string(w.ProcessID()); }},
      {"style", [](const TWindow& w) { return std::to_string(w.Style()); }},
      {"ex style", [](const TWindow& w) { return std::to_string(w.ExStyle()); }},
  };
  return reads;
}

// One read of one window through one manager.
std::string ReadWith(WindowManager& manager, const Read& read, WindowHandle w) {
  ScopedWindowManager scope(manager);
  return read.read(TWindow(w));
}

// A full enumeration through the component.
std::vector<WindowHandle> Enumerate(WindowManager& manager) {
  ScopedWindowManager scope(manager);
  TQuendel q(nullptr);
  q.Refresh();
  std::vector<WindowHandle> handles;
  for (int i = 0; i < q.Count(); ++i) handles.push_back(q.Items(i)->Handle());
  return handles;
}

// The retitles a hook on the current manager has been told of.
int g_retitles = 0;
HWINEVENTHOOK CountRetitles() {
  g_retitles = 0;
  return SetWinEventHook(
      EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE,
      [](HWINEVENTHOOK, std::uint32_t, WindowHandle, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
         std::intptr_t) { ++g_retitles; },
      0);
}

class X11NoWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = std::make_unique<BareXvfb>();
    if (xvfb_->Display().empty()) GTEST_SKIP() << "cannot start Xvfb";
    display_ = std::make_unique<DisplayOverride>(xvfb_->Display());
    fx_ = std::make_unique<XFixture>();
    ASSERT_NE(fx_->Root(), 0u) << "cannot connect to " << xvfb_->Display();
  }

  void TearDown() override {
    fx_.reset();
    display_.reset();
    xvfb_.reset();
  }

  std::unique_ptr<x11::X11WindowManager> Manager(bool cache, bool followChanges = true, std::string display = "") {
    x11::X11Options options;
    options.display = display.empty() ? xvfb_->Display() : display;
    options.cache = cache;
    options.followChanges = followChanges;
    auto m = x11::CreateX11WindowManager(options);
    EXPECT_EQ(m->Unavailable(), "");
    return m;
  }

  std::unique_ptr<BareXvfb> xvfb_;
  std::unique_ptr<DisplayOverride> display_;
  std::unique_ptr<XFixture> fx_;
};

TEST_F(X11NoWindowManager, EveryReadAgreesWithAndWithoutTheCacheAndAGoneWindowReadsGone) {
  // The desktop, bottom to top.
  const xcb_window_t a = fx_->CreateTopLevel("NoWM A", 30, 40, 300, 200);
  const std::uint32_t normal[2] = {1, 0};  // WM_STATE NormalState, no icon
  fx_->SetProperty(a, "WM_STATE", "WM_STATE", 32, normal, 2);
  const xcb_window_t a1 = fx_->CreateChild(a, 5, 6, 120, 80, true, 2);
  const xcb_window_t a11 = fx_->CreateChild(a1, 7, 8, 30, 20);
  const xcb_window_t a12 = fx_->CreateChild(a1, 40, 8, 30, 20, /*map=*/false);
  const xcb_window_t b = fx_->CreateTopLevel("NoWM B (transient for A)", 60, 70, 250, 150);
  fx_->SetProperty(b, "WM_TRANSIENT_FOR", "WINDOW", 32, &a, 1);
  const xcb_window_t b1 = fx_->CreateChild(b, 3, 4, 100, 50);
  const xcb_window_t b11 = fx_->CreateChild(b1, 2, 2, 10, 10, true, 1);
  // Child windows with a name or a class among ones with none: the
  // enumeration asks each for its property list and reads what it lists.
  fx_->SetString(a11, "WM_NAME", "STRING", "NoWM child a11");
  fx_->SetString(a11, "WM_CLASS", "STRING", std::string("kid\0Kid\0", 8));
  fx_->SetString(b1, "_NET_WM_NAME", "UTF8_STRING", "NoWM child b1 \xc3\xa9");
  const xcb_window_t hidden = fx_->CreateTopLevel("NoWM unmapped", 500, 100, 200, 100, /*map=*/false);
  const xcb_window_t hidden1 = fx_->CreateChild(hidden, 10, 10, 50, 50);
  const xcb_window_t hidden11 = fx_->CreateChild(hidden1, 1, 1, 5, 5);
  // A client window inside a frame made by hand: the search for client
  // windows finds it one level down and reports it, not the frame.
  const xcb_window_t frame = fx_->CreateChild(fx_->Root(), 700, 300, 220, 180);
  const xcb_window_t client = fx_->CreateChild(frame, 4, 20, 200, 150);
  fx_->SetString(client, "_NET_WM_NAME", "UTF8_STRING", "NoWM framed client");
  fx_->SetString(client, "WM_CLASS", "STRING", std::string("framed\0Framed\0", 14));
  fx_->SetProperty(client, "WM_STATE", "WM_STATE", 32, normal, 2);
  const xcb_atom_t above = fx_->Atom("_NET_WM_STATE_ABOVE");
  fx_->SetProperty(client, "_NET_WM_STATE", "ATOM", 32, &above, 1);
  const xcb_window_t client1 = fx_->CreateChild(client, 10, 10, 60, 40);
  const xcb_window_t client11 = fx_->CreateChild(client1, 5, 5, 20, 20);
  const xcb_window_t o = fx_->CreateOverride(900, 700, 80, 60);
  const xcb_window_t o1 = fx_->CreateChild(o, 1, 1, 20, 20);
  const xcb_window_t o11 = fx_->CreateChild(o1, 1, 1, 5, 5);
  fx_->Sync();
  const std::vector<xcb_window_t> reported{a,      a1,      a11,      a12,    b,       b1,       b11, hidden,
                                           hidden1, hidden11, client, client1, client11, o,      o1,  o11};

  auto cached = Manager(true);
  auto direct = Manager(false);
  const std::vector<WindowHandle> cold = Enumerate(*cached);
  const std::vector<WindowHandle> plain = Enumerate(*direct);
  EXPECT_EQ(cold, plain);
  for (const xcb_window_t w : reported) {
    EXPECT_NE(std::find(cold.begin(), cold.end(), w), cold.end()) << "window " << w << " is enumerated";
  }
  EXPECT_EQ(std::find(cold.begin(), cold.end(), frame), cold.end()) << "the frame is not";

  // Each read of each enumerated window: the cache answers what the server
  // answers, both from the records a first enumeration keeps (a new
  // manager's) and from those of a manager that has enumerated before.
  for (const Read& read : Reads()) {
    auto fresh = Manager(true);
    Enumerate(*fresh);
    for (const WindowHandle w : cold) {
      SCOPED_TRACE(std::string(read.name) + " of window " + std::to_string(w));
      const std::string expected = ReadWith(*direct, read, w);
      EXPECT_EQ(ReadWith(*fresh, read, w), expected);
      EXPECT_EQ(ReadWith(*cached, read, w), expected);
    }
  }

  // What this desktop must read, the same through both managers.
  const std::string none = "0";
  const std::vector<std::tuple<xcb_window_t, const char*, std::string>> expectations{
      {a, "kind", std::to_string(wkWindow)},
      {a11, "kind", std::to_string(wkControl)},
      {client, "kind", std::to_string(wkWindow)},
      {client1, "kind", std::to_string(wkControl)},
      {b, "parent", std::to_string(a)},
      {a11, "parent", std::to_string(a1)},
      {client, "parent", none},
      {client11, "parent", std::to_string(client1)},
      {o, "parent", none},
      {client, "text", "NoWM framed client"},
      {client, "class", "Framed"},
      {client, "topmost", "1"},
      {a, "topmost", "0"},
      {a11, "text", "NoWM child a11"},
      {a11, "class", "Kid"},
      {a12, "text", ""},
      {b1, "text", "NoWM child b1 \xc3\xa9"},
      {b11, "class", ""},
      {a11, "window rect", "44,56,74,76"},  // 30+5+2+7, 40+6+2+8
      {b11, "bounds rect", "2,2,14,14"},
      {client11, "window rect", "719,335,739,355"},
      {a12, "visible", "0"},
      {hidden11, "visible", "0"},
      {client11, "visible", "1"},
      {o11, "visible", "1"},
  };
  for (const auto& [w, name, value] : expectations) {
    const auto read = std::find_if(Reads().begin(), Reads().end(),
                                   [&](const Read& r) { return std::string(r.name) == name; });
    ASSERT_NE(read, Reads().end()) << name;
    SCOPED_TRACE(std::string(name) + " of window " + std::to_string(w));
    EXPECT_EQ(ReadWith(*cached, *read, w), value);
    EXPECT_EQ(ReadWith(*direct, *read, w), value);
  }

  // Windows destroyed after the enumeration: a top-level window found by
  // the search (with its subtree), an override-redirect window (with its
  // subtree) and a grandchild. Each read of them, through the records the
  // enumeration made, answers what a manager without any window answers.
  const std::vector<xcb_window_t> gone{client, client1, client11, o, o1, o11, b11};
  const std::vector<WindowManager*> managers{cached.get(), direct.get()};
  std::vector<std::unique_ptr<TQuendel>> enumerated;
  for (WindowManager* manager : managers) {
    ScopedWindowManager scope(*manager);
    enumerated.push_back(std::make_unique<TQuendel>(nullptr));
    enumerated.back()->Refresh();
  }
  fx_->Destroy(client);
  fx_->Destroy(o);
  fx_->Destroy(b11);
  NullWindowManager nothing;
  for (std::size_t m = 0; m < managers.size(); ++m) {
    SCOPED_TRACE(m == 0 ? "with the cache" : "without the cache");
    ScopedWindowManager scope(*managers[m]);
    const TQuendel& q = *enumerated[m];
    std::size_t found = 0;
    for (int i = 0; i < q.Count(); ++i) {
      const TWindow& w = *q.Items(i);
      if (std::find(gone.begin(), gone.end(), w.Handle()) == gone.end()) continue;
      ++found;
      for (const Read& read : Reads()) {
        SCOPED_TRACE(std::string(read.name) + " of window " + std::to_string(w.Handle()));
        EXPECT_EQ(read.read(w), ReadWith(nothing, read, w.Handle()));
      }
    }
    EXPECT_EQ(found, gone.size());
  }

  // The windows left read the same through both managers.
  const std::vector<WindowHandle> after = Enumerate(*cached);
  EXPECT_EQ(after, Enumerate(*direct));
  for (const Read& read : Reads()) {
    for (const WindowHandle w : after) {
      SCOPED_TRACE(std::string(read.name) + " of window " + std::to_string(w));
      EXPECT_EQ(ReadWith(*cached, read, w), ReadWith(*direct, read, w));
    }
  }
}

// A batch of many windows on a local connection has the server gather its
// replies (a large reply sent ahead fills the socket); what is read is the
// same as one window at a time. Over TCP nothing is gathered.
TEST_F(X11NoWindowManager, ALargeBatchReadsTheSameWhetherItsRepliesAreGatheredOrNot) {
  fx_.reset();
  display_.reset();
  xvfb_ = std::make_unique<BareXvfb>(/*tcp=*/true);
  if (xvfb_->Display().empty()) GTEST_SKIP() << "cannot start Xvfb";
  display_ = std::make_unique<DisplayOverride>(xvfb_->Display());
  fx_ = std::make_unique<XFixture>();
  ASSERT_NE(fx_->Root(), 0u);
  constexpr int kTops = 80;
  for (int i = 0; i < kTops; ++i) {
    const xcb_window_t t = fx_->CreateTopLevel("Gathered " + std::to_string(i), i, 2 * i, 100, 60, /*map=*/i % 7 != 0);
    const xcb_window_t child = fx_->CreateChild(t, 1, 2, 50, 30, /*map=*/i % 5 != 0);
    const xcb_window_t grandchild = fx_->CreateChild(child, 3, 4, 10, 10);
    if (i % 3 == 0) fx_->SetString(child, "WM_NAME", "STRING", "child " + std::to_string(i));
    if (i % 4 == 0) fx_->SetString(grandchild, "WM_CLASS", "STRING", std::string("g\0G\0", 4));
  }
  fx_->Sync();
  auto local = Manager(true);
  auto tcp = Manager(true, true, xvfb_->TcpDisplay());
  auto direct = Manager(false);
  const std::vector<WindowHandle> all = Enumerate(*local);
  ASSERT_EQ(all.size(), 3u * kTops);
  EXPECT_EQ(Enumerate(*tcp), all);
  EXPECT_EQ(Enumerate(*direct), all);
  EXPECT_GT(local->Stats().gathered, 0u);
  EXPECT_EQ(tcp->Stats().gathered, 0u);
  // Each read as a manager without the cache makes it, a window at a time,
  // against the records the enumerations kept.
  for (const Read& read : Reads()) {
    for (const WindowHandle w : all) {
      SCOPED_TRACE(std::string(read.name) + " of window " + std::to_string(w));
      const std::string expected = ReadWith(*direct, read, w);
      EXPECT_EQ(ReadWith(*local, read, w), expected);
      EXPECT_EQ(ReadWith(*tcp, read, w), expected);
    }
  }
}

// The server goes away while a manager holds records of its windows: from
// then on Unavailable() says so, every read answers as for a destroyed
// window, every write changes nothing and answers 0, and nothing crashes.
TEST_F(X11NoWindowManager, ALostConnectionIsReportedAndEveryWindowReadsGone) {
  const xcb_window_t a = fx_->CreateTopLevel("Lost A", 30, 40, 300, 200);
  const xcb_window_t a1 = fx_->CreateChild(a, 5, 6, 120, 80);
  const xcb_window_t o = fx_->CreateOverride(400, 300, 80, 60);
  fx_->Sync();
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "with the cache" : "without the cache");
    auto m = Manager(cache);
    ScopedWindowManager scope(*m);
    TQuendel q(nullptr);
    q.Refresh();
    ASSERT_GE(q.Count(), 3);
    EXPECT_EQ(m->Unavailable(), "");
  }

  auto cached = Manager(true);
  auto direct = Manager(false);
  std::vector<std::unique_ptr<TQuendel>> enumerated;
  const std::vector<x11::X11WindowManager*> managers{cached.get(), direct.get()};
  for (x11::X11WindowManager* manager : managers) {
    ScopedWindowManager scope(*manager);
    enumerated.push_back(std::make_unique<TQuendel>(nullptr));
    enumerated.back()->Refresh();
  }
  const std::string display = xvfb_->Display();
  xvfb_->Stop();

  NullWindowManager nothing;
  for (std::size_t m = 0; m < managers.size(); ++m) {
    SCOPED_TRACE(m == 0 ? "with the cache" : "without the cache");
    x11::X11WindowManager& manager = *managers[m];
    ScopedWindowManager scope(manager);
    const TQuendel& q = *enumerated[m];
    for (int i = 0; i < q.Count(); ++i) {
      const TWindow& w = *q.Items(i);
      for (const Read& read : Reads()) {
        SCOPED_TRACE(std::string(read.name) + " of window " + std::to_string(w.Handle()));
        EXPECT_EQ(read.read(w), ReadWith(nothing, read, w.Handle()));
      }
    }
    EXPECT_EQ(manager.Unavailable(), "lost the connection to the X display \"" + display + "\"");
    for (const xcb_window_t w : {a, a1, o}) {
      SCOPED_TRACE("writes to window " + std::to_string(w));
      EXPECT_EQ(manager.SetWindowPos(w, 0, 1, 2, 30, 40, SWP_NOZORDER), 0);
      EXPECT_EQ(manager.SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
      for (const std::int32_t cmd : {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, SW_RESTORE}) {
        EXPECT_EQ(manager.ShowWindow(w, cmd), 0) << "command " << cmd;
      }
      EXPECT_EQ(manager.SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>("gone")), 0);
    }
    TQuendel again(nullptr);
    again.Refresh();
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(manager.Unavailable(), "lost the connection to the X display \"" + display + "\"");
  }
}

// The top-level windows alone (what `quendel list --kind window` asks) cost
// no request for any window below them; their descendants, once asked for,
// are read for all of them together.
TEST_F(X11NoWindowManager, TheTopLevelWindowsAloneAreReadWithoutWhatIsBelowThem) {
  // Client windows (with WM_STATE): the search for them ends there.
  constexpr int kTops = 30;
  const std::uint32_t normal[2] = {1, 0};
  for (int i = 0; i < kTops; ++i) {
    const xcb_window_t t = fx_->CreateTopLevel("Tops " + std::to_string(i), 10 + i, 10 + i, 100, 100);
    fx_->SetProperty(t, "WM_STATE", "WM_STATE", 32, normal, 2);
    fx_->CreateChild(fx_->CreateChild(t, 1, 1, 50, 50), 1, 1, 5, 5);
  }
  fx_->Sync();
  const auto count = [](x11::X11WindowManager& manager, bool below) {
    ScopedWindowManager scope(manager);
    std::vector<WindowHandle> tops;
    EnumWindows(
        [](WindowHandle h, std::intptr_t list) -> BOOL {
          reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(h);
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&tops));
    std::size_t descendants = 0;
    for (const WindowHandle t : tops) {
      char text[64];
      GetWindowTextA(t, text, sizeof text);
      if (!below) continue;
      EnumChildWindows(
          t,
          [](WindowHandle, std::intptr_t n) -> BOOL {
            ++*reinterpret_cast<std::size_t*>(n);
            return 1;
          },
          reinterpret_cast<std::intptr_t>(&descendants));
    }
    EXPECT_EQ(tops.size(), static_cast<std::size_t>(kTops));
    EXPECT_EQ(descendants, below ? 2u * kTops : 0u);
    return manager.Stats();
  };
  auto topsOnly = Manager(true);
  auto everything = Manager(true);
  const x11::X11Stats tops = count(*topsOnly, false);
  const x11::X11Stats all = count(*everything, true);
  // Each window below needs at least its attributes, geometry, child list
  // and property list (these have no properties).
  EXPECT_GE(all.requests - tops.requests, 2u * kTops * 4u);
  EXPECT_LE(all.roundTrips - tops.roundTrips, 3u) << "one round trip a level below, not one a window";
}

// A manager for a program that reads the desktop once and ends selects no
// event on any window it reads, and reads what a manager that follows the
// desktop reads. What it read holds until a wait; a hook set on it is told
// of changes all the same.
TEST_F(X11NoWindowManager, AOneShotManagerSelectsNoEventsOnTheWindowsItReads) {
  const xcb_window_t top = fx_->CreateTopLevel("Once", 10, 10, 100, 100);
  const std::uint32_t normal[2] = {1, 0};
  fx_->SetProperty(top, "WM_STATE", "WM_STATE", 32, normal, 2);
  const xcb_window_t child = fx_->CreateChild(top, 1, 1, 50, 50);
  const xcb_window_t grandchild = fx_->CreateChild(child, 2, 2, 5, 5, /*map=*/false);
  const xcb_window_t other = fx_->CreateOverride(200, 200, 30, 30);
  fx_->Sync();
  const std::vector<xcb_window_t> windows{top, child, grandchild, other};
  // Every client's selections on w together; the fixture selects none.
  const auto selected = [this](xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(fx_->Connection(), xcb_get_window_attributes(fx_->Connection(), w), nullptr);
    const std::uint32_t masks = a != nullptr ? a->all_event_masks : 0xFFFFFFFFu;
    std::free(a);
    return masks;
  };
  const auto readAll = [&windows](x11::X11WindowManager& manager) {
    std::vector<std::string> values;
    const std::vector<WindowHandle> found = Enumerate(manager);
    values.push_back(std::to_string(found.size()));
    for (const xcb_window_t w : windows) {
      for (const Read& read : Reads()) values.push_back(read.name + (": " + ReadWith(manager, read, w)));
    }
    return values;
  };

  auto once = Manager(true, /*followChanges=*/false);
  const std::vector<std::string> onceRead = readAll(*once);
  for (const xcb_window_t w : windows) EXPECT_EQ(selected(w), 0u) << std::hex << w;
  EXPECT_EQ(selected(fx_->Root()), 0u);
  auto following = Manager(true);
  EXPECT_EQ(readAll(*following), onceRead);
  EXPECT_NE(selected(top), 0u) << "a manager that follows the desktop selects its events";
  following.reset();

  ScopedWindowManager scope(*once);
  fx_->SetString(top, "_NET_WM_NAME", "UTF8_STRING", "Changed");
  fx_->Sync();
  PumpEvents(0);
  EXPECT_EQ(TWindow(top).Text(), "Changed") << "read afresh after a wait";
  const HWINEVENTHOOK hook = CountRetitles();
  ASSERT_NE(hook, 0u);
  PumpEvents(0);
  fx_->SetString(top, "_NET_WM_NAME", "UTF8_STRING", "Watched");
  for (int i = 0; i < 20 && g_retitles == 0; ++i) PumpEvents(100);
  EXPECT_EQ(g_retitles, 1);
  EXPECT_EQ(TWindow(top).Text(), "Watched");
  UnhookWinEvent(hook);
}

// A watch on a desktop at rest asks the server nothing: its wait is on the
// connection, and ends when an event comes.
TEST_F(X11NoWindowManager, AnIdleWatchAsksTheServerNothing) {
  const xcb_window_t w = fx_->CreateTopLevel("Idle", 10, 10, 100, 100);
  fx_->Sync();
  auto manager = Manager(true);
  ScopedWindowManager scope(*manager);
  const HWINEVENTHOOK hook = CountRetitles();
  ASSERT_NE(hook, 0u);
  PumpEvents(0);
  const x11::X11Stats before = manager->Stats();
  for (int i = 0; i < 3; ++i) PumpEvents(100);
  const x11::X11Stats after = manager->Stats();
  EXPECT_EQ(after.roundTrips, before.roundTrips);
  EXPECT_EQ(after.requests, before.requests);
  fx_->SetString(w, "_NET_WM_NAME", "UTF8_STRING", "Awake");
  for (int i = 0; i < 20 && g_retitles == 0; ++i) PumpEvents(100);
  EXPECT_EQ(g_retitles, 1);
  UnhookWinEvent(hook);
}

}  // namespace
