// Creates and destroys windows without pause for the stress test:
//   quendel_x11_churn SECONDS
// Top-level windows with nested children, titles of every length and
// encoding, mapping, unmapping, moving and reparenting, as fast as the
// server takes them. Exits 0 after SECONDS or on SIGTERM.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <ctime>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  std::signal(SIGTERM, Stop);
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c) != 0) return 2;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
    free(r);
    return a;
  };
  const xcb_atom_t netName = atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  std::mt19937 rng(12345);
  std::deque<xcb_window_t> tops;
  std::deque<xcb_window_t> kids;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  unsigned step = 0;
  while (!g_stop && std::chrono::steady_clock::now() < end && xcb_connection_has_error(c) == 0) {
    ++step;
    const bool override = rng() % 2 == 0;  // half of them the window manager frames
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x336699u, override ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, static_cast<std::int16_t>(rng() % 800),
                      static_cast<std::int16_t>(rng() % 600), static_cast<std::uint16_t>(20 + rng() % 200),
                      static_cast<std::uint16_t>(20 + rng() % 200), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    std::string title = "churn " + std::to_string(step);
    if (rng() % 8 == 0) title += std::string(rng() % 30000, static_cast<char>(0x80 + rng() % 128));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    const char cls[] = "churn\0Churn";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(rng() % sizeof cls), cls);
    xcb_window_t parent = w;
    for (int depth = 0; depth < 3; ++depth) {
      const xcb_window_t k = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, k, parent, 1, 1, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_map_window(c, k);
      kids.push_back(k);
      if (rng() % 2 == 0) parent = k;
    }
    xcb_map_window(c, w);
    tops.push_back(w);
    // Change what is there.
    if (!kids.empty()) {
      const xcb_window_t k = kids[rng() % kids.size()];
      switch (rng() % 4) {
        case 0:
          xcb_unmap_window(c, k);
          break;
        case 1: {
          const std::uint32_t v[] = {static_cast<std::uint32_t>(rng() % 50), static_cast<std::uint32_t>(rng() % 50)};
          xcb_configure_window(c, k, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
          break;
        }
        case 2:
          xcb_reparent_window(c, k, tops[rng() % tops.size()], 2, 2);
          break;
        default:
          xcb_destroy_window(c, k);
          break;
      }
    }
    if (tops.size() > 10) {
      xcb_destroy_window(c, tops.front());
      tops.pop_front();
    }
    while (kids.size() > 40) {
      xcb_destroy_window(c, kids.front());  // may be gone already: the error is dropped
      kids.pop_front();
    }
    // Keep pace with the server rather than flood it (the server, the
    // window manager and the test share two cores); drop what it reports.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) free(ev);
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, nullptr);
  }
  xcb_disconnect(c);
  return 0;
}
