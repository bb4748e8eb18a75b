// Retitles an X11 window many times from one connection, for the tests and
// the benchmark of quendel watch:
//
//   quendel_x11_retitle WINDOW COUNT PREFIX [PAUSE_MS]
//
// Sets _NET_WM_NAME and WM_NAME to "PREFIX 1" ... "PREFIX COUNT". Without
// PAUSE_MS the changes go out as one burst; with it, each is sent on its
// own (the server has it before the next is made) and PAUSE_MS apart, and
// for each the time it was made is printed ("N SECONDS.MICROSECONDS", the
// system clock), so that a reader can tell how late its line came.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s WINDOW COUNT PREFIX [PAUSE_MS]\n", argv[0]);
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const int count = std::atoi(argv[2]);
  const std::string prefix = argv[3];
  const int pauseMs = argc == 5 ? std::atoi(argv[4]) : -1;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  const xcb_atom_t netName = atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  for (int i = 1; i <= count; ++i) {
    const std::string title = prefix + " " + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    if (pauseMs >= 0) {
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
      std::printf("%d %lld.%06lld\n", i, us / 1000000, us % 1000000);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return 0;
}
