// A storm of windows for the tests and the benchmark of quendel watch: one
// X client that creates and destroys windows as fast as the server takes
// them, never waiting for an answer.
//
//   quendel_x11_storm COUNT        COUNT windows, then it exits
//   quendel_x11_storm -t SECONDS   for SECONDS seconds
//
// Each window is a mapped override-redirect top-level window of class
// "Storm" (the window manager leaves it alone) titled "storm N", destroyed
// right after it is made. Prints the number of windows made when it ends.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  long count = -1;
  double seconds = -1;
  if (argc == 2) {
    count = std::strtol(argv[1], nullptr, 10);
  } else if (argc == 3 && std::strcmp(argv[1], "-t") == 0) {
    seconds = std::strtod(argv[2], nullptr);
  }
  if (count < 0 && seconds < 0) {
    std::fprintf(stderr, "usage: %s COUNT | -t SECONDS\n", argv[0]);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  static const char kClass[] = "storm\0Storm";
  long made = 0;
  for (; count < 0 || made < count; ++made) {
    if (seconds >= 0 && made % 256 == 0 && std::chrono::steady_clock::now() >= end) break;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(made % 500), 10, 40,
                      30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    const std::string title = "storm " + std::to_string(made);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    xcb_map_window(c, w);
    xcb_destroy_window(c, w);
    if (made % 64 == 0) xcb_flush(c);
  }
  // Everything has reached the server.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("%ld\n", made);
  xcb_disconnect(c);
  return 0;
}
