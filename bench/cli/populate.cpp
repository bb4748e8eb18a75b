// Fills the X display with the desktop of the X11 backend's benchmark
// (bench/x11), for timing the quendel program on it: TOPS top-level windows
// named "Bench window N" (class BenchTop), each with three children, the
// first of which has two children and the others one (eight windows per
// top-level window). Prints "ready" once the server has everything, then
// stays until it is killed.
//
//   quendel_bench_desktop TOPS
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;

xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

xcb_window_t Create(xcb_window_t parent, int x, int y, int width, int height) {
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  const int tops = argc > 1 ? std::atoi(argv[1]) : 250;
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t netName = Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom("UTF8_STRING");
  static const char klass[] = "benchtop\0BenchTop";
  for (int i = 0; i < tops; ++i) {
    const xcb_window_t top = Create(screen->root, 20 + (i % 40) * 20, 20 + (i % 30) * 20, 300, 200);
    const std::string title = "Bench window " + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, netName, utf8, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof klass, klass);
    for (int k = 0; k < 3; ++k) {
      const xcb_window_t child = Create(top, 10 + k * 90, 10, 80, 150);
      for (int g = 0; g < (k == 0 ? 2 : 1); ++g) {
        xcb_map_window(c, Create(child, 5, 5 + g * 60, 70, 50));
      }
      xcb_map_window(c, child);
    }
    xcb_map_window(c, top);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("ready\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  xcb_disconnect(c);
  return 0;
}
