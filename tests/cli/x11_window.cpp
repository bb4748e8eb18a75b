// A plain X11 top-level window for the quendel program's tests: no size
// increments or other hints that a window manager would enforce, so that
// what quendel writes is what the server reports afterwards.
//
//   quendel_x11_window TITLE CLASS X Y WIDTH HEIGHT [CHILDREN]
//
// TITLE goes byte for byte into _NET_WM_NAME (UTF8_STRING) and WM_NAME, so
// a test can give a title that is not valid UTF-8. With CHILDREN, that many
// titled child windows are created in it too (a desktop that takes a while
// to read). Prints the window id in hex once everything is created and
// stays until it is killed or its window is destroyed.
//
//   quendel_x11_window --grab-keyboard
//
// holds the keyboard instead (an active grab on the root, as a program
// with an open menu does), prints "grabbed" and stays until it is killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

int HoldKeyboard() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  const bool held = grab != nullptr && grab->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(grab);
  if (!held) {
    std::fprintf(stderr, "the keyboard could not be grabbed\n");
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--grab-keyboard") == 0) return HoldKeyboard();
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s TITLE CLASS X Y WIDTH HEIGHT [CHILDREN]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root,
                    static_cast<int16_t>(std::atoi(argv[3])), static_cast<int16_t>(std::atoi(argv[4])),
                    static_cast<uint16_t>(std::atoi(argv[5])), static_cast<uint16_t>(std::atoi(argv[6])), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  const std::string title = argv[1];
  const std::string klass = std::string(argv[2]) + '\0' + argv[2] + '\0';  // instance, class
  const uint32_t pid = static_cast<uint32_t>(getpid());
  // Placed where asked, not where the window manager would like it.
  const uint32_t hints[18] = {1u | 4u, 0, 0, 0, 0};  // USPosition | PPosition
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                      static_cast<uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(klass.size()), klass.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
  const int children = argc == 8 ? std::atoi(argv[7]) : 0;
  for (int i = 0; i < children; ++i) {
    const xcb_window_t child = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, child, w, static_cast<int16_t>(i % 100),
                      static_cast<int16_t>(i / 100), 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const std::string name = "child " + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(name.size()), name.data());
    xcb_map_window(c, child);
  }
  xcb_map_window(c, w);
  // Everything is created once the server has answered a request sent
  // after it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("0x%08x\n", w);
  std::fflush(stdout);

  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const bool destroyed = (event->response_type & 0x7F) == XCB_DESTROY_NOTIFY;
    std::free(event);
    if (destroyed) break;
  }
  xcb_disconnect(c);
  return 0;
}
