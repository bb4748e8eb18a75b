#include "XFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace quendel::x11test {

namespace {

bool WindowManagerRunning(xcb_connection_t* c, int screen) {
  const std::string name = "WM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* a =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (a == nullptr) return false;
  xcb_get_selection_owner_reply_t* o =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
  const bool running = o != nullptr && o->owner != XCB_NONE;
  free(o);
  free(a);
  return running;
}

}  // namespace

std::string DisplayProblem(bool needWindowManager) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return "DISPLAY is not set: run the tests through scripts/test, which starts Xvfb and openbox";
  }
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return std::string("cannot connect to the X display ") + display;
  }
  std::string problem;
  if (needWindowManager) {
    // Give a window manager that is just starting a moment.
    bool running = false;
    for (int i = 0; i < 100 && !running; ++i) {
      running = WindowManagerRunning(c, screen);
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!running) problem = std::string("no window manager runs on ") + display;
  }
  xcb_disconnect(c);
  return problem;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

XFixture::XFixture() {
  int screen = 0;
  c_ = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c_) != 0) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  visual_ = it.data->root_visual;
  SyncWithWindowManager();
}

XFixture::~XFixture() {
  if (c_ == nullptr) return;
  for (xcb_window_t w : created_) xcb_destroy_window(c_, w);
  Sync();
  SyncWithWindowManager();
  xcb_disconnect(c_);
}

void XFixture::SyncWithWindowManager() {
  const xcb_window_t probe = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    visual_, 0, nullptr);
  const xcb_atom_t request = Atom("_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = probe;
  ev.type = request;
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  Sync();
  WaitUntil(
      [&] {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, probe, extents, XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr);
        const bool answered = r != nullptr && r->type != XCB_NONE;
        free(r);
        return answered;
      },
      1000);
  xcb_destroy_window(c_, probe);
  Sync();
}

xcb_atom_t XFixture::Atom(std::string_view name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
  free(r);
  return a;
}

xcb_window_t XFixture::CreateTopLevel(std::string_view title, std::int16_t x, std::int16_t y,
                                      std::uint16_t width, std::uint16_t height, bool map,
                                      std::string_view instance, std::string_view cls) {
  const xcb_window_t w = xcb_generate_id(c_);
  const std::uint32_t values[] = {0xFFFFFFu};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_BACK_PIXEL, values);
  created_.push_back(w);
  SetString(w, "WM_NAME", "STRING", title);
  SetString(w, "_NET_WM_NAME", "UTF8_STRING", title);
  std::string wmClass(instance);
  wmClass.push_back('\0');
  wmClass.append(cls);
  wmClass.push_back('\0');
  SetString(w, "WM_CLASS", "STRING", wmClass);
  // Ask the window manager to keep the position given (USPosition,
  // USSize in WM_NORMAL_HINTS), as a placed window would.
  std::uint32_t hints[18] = {};
  hints[0] = 1u | 2u;
  hints[1] = static_cast<std::uint32_t>(x);
  hints[2] = static_cast<std::uint32_t>(y);
  hints[3] = width;
  hints[4] = height;
  SetProperty(w, "WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, hints, 18);
  if (map) xcb_map_window(c_, w);
  Sync();
  return w;
}

xcb_window_t XFixture::CreateOverride(std::int16_t x, std::int16_t y, std::uint16_t width,
                                      std::uint16_t height) {
  const xcb_window_t w = xcb_generate_id(c_);
  const std::uint32_t values[] = {0xFFFFFFu, 1u};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  created_.push_back(w);
  xcb_map_window(c_, w);
  Sync();
  return w;
}

xcb_window_t XFixture::CreateChild(xcb_window_t parent, std::int16_t x, std::int16_t y,
                                   std::uint16_t width, std::uint16_t height, bool map,
                                   std::uint16_t border) {
  const xcb_window_t w = xcb_generate_id(c_);
  const std::uint32_t values[] = {0x808080u};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, x, y, width, height, border,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_BACK_PIXEL, values);
  if (map) xcb_map_window(c_, w);
  Sync();
  return w;
}

void XFixture::SetProperty(xcb_window_t w, std::string_view property, std::string_view type,
                           std::uint8_t format, const void* data, std::uint32_t count) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), Atom(type), format, count, data);
  Sync();
}

void XFixture::SetString(xcb_window_t w, std::string_view property, std::string_view type,
                         std::string_view value) {
  SetProperty(w, property, type, 8, value.data(), static_cast<std::uint32_t>(value.size()));
}

void XFixture::DeleteProperty(xcb_window_t w, std::string_view property) {
  xcb_delete_property(c_, w, Atom(property));
  Sync();
}

void XFixture::Map(xcb_window_t w) {
  xcb_map_window(c_, w);
  Sync();
}

void XFixture::Unmap(xcb_window_t w) {
  xcb_unmap_window(c_, w);
  Sync();
}

void XFixture::Configure(xcb_window_t w, std::int16_t x, std::int16_t y, std::uint16_t width,
                         std::uint16_t height) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(x)),
                                  static_cast<std::uint32_t>(static_cast<std::int32_t>(y)), width, height};
  xcb_configure_window(c_, w,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  Sync();
}

void XFixture::Destroy(xcb_window_t w) {
  xcb_destroy_window(c_, w);
  created_.erase(std::remove(created_.begin(), created_.end(), w), created_.end());
  Sync();
}

void XFixture::Sync() {
  free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  // The backend reads its socket once a millisecond at most: a change is
  // seen by its reads from a millisecond after the server made it.
  std::this_thread::sleep_for(std::chrono::microseconds(1100));
}

xcb_window_t XFixture::Parent(xcb_window_t w) {
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
  const xcb_window_t p = t != nullptr ? t->parent : XCB_NONE;
  free(t);
  return p;
}

int XFixture::WmState(xcb_window_t w) {
  const xcb_atom_t a = Atom("WM_STATE");
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a, a, 0, 2), nullptr);
  int state = -1;
  if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 4) {
    std::uint32_t v;
    std::memcpy(&v, xcb_get_property_value(r), 4);
    state = static_cast<int>(v);
  }
  free(r);
  return state;
}

bool XFixture::Mapped(xcb_window_t w) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
  const bool mapped = a != nullptr && a->map_state != XCB_MAP_STATE_UNMAPPED;
  free(a);
  return mapped;
}

bool XFixture::WaitManaged(xcb_window_t w, int timeoutMs) {
  return WaitUntil([&] { return WmState(w) == 1 && Mapped(w) && Parent(w) != root_; }, timeoutMs);
}

xcb_window_t XFixture::FindByName(std::string_view title) {
  std::deque<xcb_window_t> queue{root_};
  while (!queue.empty()) {
    const xcb_window_t w = queue.front();
    queue.pop_front();
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (r != nullptr) {
      const std::string_view name(static_cast<const char*>(xcb_get_property_value(r)),
                                  static_cast<std::size_t>(xcb_get_property_value_length(r)));
      const bool match = name == title;
      free(r);
      if (match) return w;
    }
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    if (t != nullptr) {
      const xcb_window_t* kids = xcb_query_tree_children(t);
      queue.insert(queue.end(), kids, kids + xcb_query_tree_children_length(t));
      free(t);
    }
  }
  return XCB_NONE;
}

}  // namespace quendel::x11test
