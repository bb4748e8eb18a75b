// Picking and highlighting: the window at a point of the screen, a click
// waited for under a pointer grab, and frames drawn above every window.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "X11Internal.h"
#include "quendel/FrameStrips.h"

namespace quendel::x11 {

using namespace detail;
using namespace wm;

namespace {

// The cross of the standard cursor font (XC_crosshair) and its mask.
constexpr std::uint16_t kCrosshairGlyph = 34;
constexpr std::uint32_t kEscapeKeysym = 0xFF1B;

}  // namespace

// Down from the root: each step asks the server which mapped child of the
// window found holds the point, until none does. The deepest X window is
// the answer, unless it is a window manager's frame or a part of one (a
// title bar, a border): then the client window the frame holds, as for a
// click on the client's own area. The root is none.
xcb_window_t X11WindowManager::Impl::WindowAt(TPoint point) {
  if (!Fits16(point.X) || !Fits16(point.Y)) return XCB_NONE;
  xcb_window_t at = root;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    const auto reply = Receive(xcb_translate_coordinates_reply,
                               xcb_translate_coordinates(c, root, at, static_cast<std::int16_t>(point.X),
                                                         static_cast<std::int16_t>(point.Y)));
    Answered();
    if (!reply || reply->child == XCB_NONE) break;  // an error: `at` went away meanwhile
    at = reply->child;
  }
  if (at == root) return XCB_NONE;
  std::vector<xcb_window_t> clients;
  const Role role = RoleOf(at, &clients);
  if ((role == Role::Frame || role == Role::None) && !clients.empty()) return clients.front();
  return at;
}

std::vector<xcb_keycode_t> X11WindowManager::Impl::KeycodesOf(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::vector<xcb_keycode_t> codes;
  const auto map = Receive(xcb_get_keyboard_mapping_reply,
                           xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)));
  Answered();
  if (!map || map->keysyms_per_keycode == 0) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
  for (int i = 0; i < length; ++i) {
    if (syms[i] == keysym) {
      codes.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode));
    }
  }
  return codes;
}

// Grabs the pointer (with a cross as its shape) and the keyboard on the
// root, so that the click reaches no other program, and waits for a left
// click (the answer), a right click or Escape (a cancel). Either grab
// refused (another program holds the pointer, or the keyboard, so that
// Escape would never come) ends it at once. The button's
// release is waited for too, so that the window below does not get it
// alone. Other events go to the read cache as usual.
std::int32_t X11WindowManager::Impl::TrackClick(TPoint* point) {
  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, 6, "cursor");
  const xcb_cursor_t cursor = xcb_generate_id(c);
  xcb_create_glyph_cursor(c, cursor, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xFFFF,
                          0xFFFF, 0xFFFF);
  xcb_close_font(c, font);
  const auto pointer =
      Receive(xcb_grab_pointer_reply,
              xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME));
  const auto keyboard = Receive(xcb_grab_keyboard_reply, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME,
                                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  Answered();
  xcb_free_cursor(c, cursor);
  const auto ungrab = [this] {
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  };
  if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS) {
    ungrab();
    return -1;  // another program holds the pointer
  }
  if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS) {
    ungrab();
    return -2;  // another program holds the keyboard: Escape could not cancel
  }
  const std::vector<xcb_keycode_t> escape = KeycodesOf(kEscapeKeysym);

  std::int32_t result = -1;
  std::uint8_t pressed = 0;  // the button whose release ends the wait
  while (Ok()) {
    const Reply<xcb_generic_event_t> ev{xcb_wait_for_event(c)};
    if (!ev) break;  // the connection is gone
    switch (ev->response_type & 0x7F) {
      case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(ev.get());
        if (pressed != 0) break;
        if (e->detail == 1) {
          if (point != nullptr) *point = {e->root_x, e->root_y};
          result = 1;
          pressed = 1;
        } else if (e->detail == 3) {
          result = 0;
          pressed = 3;
        }
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(ev.get());
        if (pressed != 0 && e->detail == pressed) pressed = 0xFF;
        break;
      }
      case XCB_KEY_PRESS: {
        const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(ev.get());
        if (pressed == 0 && std::find(escape.begin(), escape.end(), e->detail) != escape.end()) {
          result = 0;
          pressed = 0xFF;
        }
        break;
      }
      default:
        if (!CarryOutRedirected(ev.get()) && opt.cache) Handle(ev.get());
    }
    if (pressed == 0xFF) break;
  }
  if (Ok()) ungrab();
  return Ok() ? result : -1;
}

// Four strips along the edges of the rectangle, inside it, with
// kStripClass as their WM_CLASS. Override-redirect, so no window manager
// frames, moves or focuses them; they are mapped last, so they stand above
// every window; nothing asks for their input, and their background is
// drawn by the server itself.
std::uintptr_t X11WindowManager::Impl::ShowFrame(TRect rect, std::int32_t thickness) {
  const std::vector<FrameStrip> strips = FrameStrips(rect, thickness);
  if (strips.empty()) return 0;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::uint32_t pixel = screen->white_pixel;
  const auto color = Receive(xcb_alloc_color_reply,
                             xcb_alloc_color(c, screen->default_colormap, ((kFrameRgb >> 16) & 0xFF) * 0x101,
                                             ((kFrameRgb >> 8) & 0xFF) * 0x101, (kFrameRgb & 0xFF) * 0x101));
  Answered();
  if (color) pixel = color->pixel;
  std::vector<xcb_window_t> windows;
  for (const FrameStrip& s : strips) {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {pixel, 1};  // back pixel, override-redirect
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, Clamp16(s.x), Clamp16(s.y), ClampSize(s.width),
                      ClampSize(s.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Marked as ours: enumerations and window events leave the strips out.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(kStripClass.size()), kStripClass.data());
    xcb_map_window(c, w);
    windows.push_back(w);
  }
  xcb_flush(c);
  const std::uintptr_t frame = windows.front();
  frames[frame] = std::move(windows);
  return frame;
}

void X11WindowManager::Impl::HideFrame(std::uintptr_t frame) {
  const auto found = frames.find(frame);
  if (found == frames.end()) return;
  for (const xcb_window_t w : found->second) xcb_destroy_window(c, w);
  xcb_flush(c);
  frames.erase(found);
}

WindowHandle X11WindowManager::WindowFromPoint(TPoint point) {
  Impl& d = *impl_;
  if (!d.Begin()) return 0;
  return d.WindowAt(point);
}

std::int32_t X11WindowManager::TrackClick(TPoint* point) {
  Impl& d = *impl_;
  if (!d.Begin()) return -1;
  const std::int32_t clicked = d.TrackClick(point);
  d.AfterWait();
  return clicked;
}

std::uintptr_t X11WindowManager::ShowFrame(TRect screenRect, std::int32_t thickness) {
  Impl& d = *impl_;
  if (!d.Begin()) return 0;
  return d.ShowFrame(screenRect, thickness);
}

void X11WindowManager::HideFrame(std::uintptr_t frame) {
  Impl& d = *impl_;
  if (!d.Ok()) return;
  d.HideFrame(frame);
}

}  // namespace quendel::x11
