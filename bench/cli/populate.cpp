// Fills the X display with a desktop for the quendel benchmark: TOPS
// top-level windows, each with three children, two of which have two
// children of their own (eight windows per top-level window). Every window
// has a name and a class. Prints "ready" once the server has everything,
// then stays until it is killed.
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

void Name(xcb_window_t w, const std::string& name, const std::string& klass) {
  const std::string wmClass = klass + '\0' + klass + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(name.size()), name.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(wmClass.size()), wmClass.data());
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
  for (int i = 0; i < tops; ++i) {
    const xcb_window_t top = Create(screen->root, 20 + (i % 40) * 20, 20 + (i / 40) * 30, 300, 200);
    Name(top, "Bench window " + std::to_string(i), "QuendelBench");
    for (int j = 0; j < 3; ++j) {
      const xcb_window_t child = Create(top, 10, 10 + j * 60, 280, 50);
      Name(child, "child " + std::to_string(j), "BenchChild");
      for (int k = 0; j < 2 && k < 2; ++k) {
        const xcb_window_t leaf = Create(child, 5 + k * 100, 5, 90, 40);
        Name(leaf, "leaf " + std::to_string(k), "BenchLeaf");
        xcb_map_window(c, leaf);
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
