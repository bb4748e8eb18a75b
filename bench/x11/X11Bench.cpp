// Times, in one run and on one desktop, a full enumeration through
// TQuendel that reads every window's class, text and rectangle, against
// `xwininfo -root -tree`, and prints both and their ratio.
//
//   quendel_x11_bench [TOPS] [ROUNDS] [managed|bare]
//
// With "managed" it aborts (exit 3) unless a window manager runs and has
// framed every top-level window, before the rounds and after them; with
// "bare", unless none runs: a ratio of the wrong desktop is no figure.
//
// Builds the desktop on $DISPLAY first: TOPS top-level windows (250 by
// default) of eight windows each (the top-level window, three children,
// four grandchildren), so 2,000 windows, and waits until a running window
// manager has framed them all. The rounds alternate the two contenders.
// "cold" builds a new X11WindowManager (a new connection, an empty cache)
// for every round, as xwininfo starts afresh; "warm" keeps one manager, as
// a program that searches again does.
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "quendel/Quendel.h"
#include "quendel/x11/X11WindowManager.h"

extern char** environ;

using namespace quendel;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Builds the desktop; returns the connection that owns it (keep it open).
xcb_connection_t* BuildDesktop(int tops, std::vector<xcb_window_t>& topWindows) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c) != 0) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  const xcb_screen_t* s = it.data;
  auto intern = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
    free(r);
    return a;
  };
  const xcb_atom_t netName = intern("_NET_WM_NAME");
  const xcb_atom_t utf8 = intern("UTF8_STRING");
  auto make = [&](xcb_window_t parent, int x, int y, int w, int h) {
    const xcb_window_t win = xcb_generate_id(c);
    const std::uint32_t values[] = {s->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, parent, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL, values);
    return win;
  };
  for (int i = 0; i < tops; ++i) {
    const xcb_window_t top = make(s->root, 20 + (i % 40) * 20, 20 + (i % 30) * 20, 300, 200);
    const std::string title = "Bench window " + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, netName, utf8, 8, static_cast<std::uint32_t>(title.size()),
                        title.data());
    static const char cls[] = "benchtop\0BenchTop";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
    // Three children; the first has two children, the others one.
    for (int k = 0; k < 3; ++k) {
      const xcb_window_t child = make(top, 10 + k * 90, 10, 80, 150);
      for (int g = 0; g < (k == 0 ? 2 : 1); ++g) xcb_map_window(c, make(child, 5, 5 + g * 60, 70, 50));
      xcb_map_window(c, child);
    }
    xcb_map_window(c, top);
    topWindows.push_back(top);
    if (i % 50 == 49) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return c;
}

bool WindowManagerRunning(xcb_connection_t* c) {
  xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 5, "WM_S0"), nullptr);
  if (a == nullptr) return false;
  xcb_get_selection_owner_reply_t* o = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
  const bool running = o != nullptr && o->owner != XCB_NONE;
  free(o);
  free(a);
  return running;
}

int Managed(xcb_connection_t* c, const std::vector<xcb_window_t>& tops) {
  xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr);
  const xcb_atom_t wmState = a != nullptr ? a->atom : XCB_NONE;
  free(a);
  std::vector<xcb_get_property_cookie_t> cookies;
  for (xcb_window_t w : tops) cookies.push_back(xcb_get_property(c, 0, w, wmState, wmState, 0, 1));
  int n = 0;
  for (auto& ck : cookies) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, ck, nullptr);
    if (r != nullptr && r->type != XCB_NONE) ++n;
    free(r);
  }
  return n;
}

struct Result {
  int windows = 0;
  std::size_t bytes = 0;
};

Result Enumerate(x11::X11WindowManager& manager) {
  wm::ScopedWindowManager scope(manager);
  TQuendel q(nullptr);
  q.Refresh();
  Result r;
  r.windows = q.Count();
  for (int i = 0; i < q.Count(); ++i) {
    const TWindow* w = q.Items(i);
    r.bytes += w->WindowClass().size() + w->Text().size();
    const TRect rect = w->WindowRect();
    r.bytes += static_cast<std::size_t>(rect.Right - rect.Left > 0);
  }
  return r;
}

Clock::duration Xwininfo() {
  const auto t0 = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("xwininfo"), const_cast<char*>("-root"), const_cast<char*>("-tree"), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xwininfo", &actions, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
  return Clock::now() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int tops = argc > 1 ? std::atoi(argv[1]) : 250;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  std::vector<xcb_window_t> topWindows;
  xcb_connection_t* desktop = BuildDesktop(tops, topWindows);
  if (desktop == nullptr) {
    std::fprintf(stderr, "quendel_x11_bench: cannot open the X display\n");
    return 2;
  }
  const std::string expect = argc > 3 ? argv[3] : "";
  const bool wm = WindowManagerRunning(desktop);
  if (wm) {
    for (int i = 0; i < 600 && Managed(desktop, topWindows) < tops; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The desktop is what the caller says it is, or there is no figure.
  const auto check = [&](const char* when) {
    const bool running = WindowManagerRunning(desktop);
    const int managed = running ? Managed(desktop, topWindows) : 0;
    if ((expect == "managed" && (!running || managed < tops)) || (expect == "bare" && running)) {
      std::fprintf(stderr, "quendel_x11_bench: ABORTED %s: %s, %d of %d windows framed\n", when,
                   running ? "a window manager runs" : "no window manager runs", managed, tops);
      std::exit(3);
    }
  };
  check("before the rounds");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  auto warmManager = x11::CreateX11WindowManager();
  const Result first = Enumerate(*warmManager);  // also warms the warm one
  Xwininfo();
  std::vector<double> cold, warm, xw;
  Result last;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    {
      auto manager = x11::CreateX11WindowManager();
      last = Enumerate(*manager);
    }
    cold.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    Enumerate(*warmManager);
    warm.push_back(Ms(Clock::now() - t0));
    xw.push_back(Ms(Xwininfo()));
  }
  check("after the rounds");
  const double c = Median(cold), w = Median(warm), x = Median(xw);
  std::printf("desktop: %d top-level windows of 8 windows each (%s)\n", tops,
              wm ? "framed by the window manager" : "no window manager");
  std::printf("TQuendel enumerates %d windows (first run %d), %zu bytes of class and text\n", last.windows,
              first.windows, last.bytes);
  std::printf("median of %d rounds:\n", rounds);
  std::printf("  TQuendel, cold (new connection and cache): %8.1f ms\n", c);
  std::printf("  TQuendel, warm (one manager, kept cache):  %8.1f ms\n", w);
  std::printf("  xwininfo -root -tree:                      %8.1f ms\n", x);
  std::printf("ratio TQuendel/xwininfo: cold %.2f, warm %.2f (below 1: TQuendel is faster)\n", c / x, w / x);
  xcb_disconnect(desktop);
  return 0;
}
