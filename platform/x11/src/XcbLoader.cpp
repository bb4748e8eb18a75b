// libxcb and libxcb-res, loaded the first time the backend opens a display
// rather than at the program's start. The two bring four more libraries with
// them (Xau, Xdmcp, bsd, md); loading and relocating those six took more
// than a millisecond of every run's start, on Wayland too, where nothing
// reads them.
//
// Each function the backend calls is defined here under its own name and
// hands on to the library's, looked up once. Connect() asks XcbUnavailable()
// first and opens nothing without the libraries, so no other call is made
// then; should one be, it answers nothing (a null pointer, a zero cookie).
// The program is not linked against libxcb, so its libxcb1 and libxcb-res0
// dependencies are the package's to declare.
//
// The definitions stay inside the program (hidden): a program that has
// libxcb loaded for its own reasons (Qt's xcb platform does) would otherwise
// export them, and libxcb's calls to its own functions would come through
// here. The system headers xcb.h includes come first, so that only xcb's
// own declarations are made hidden.
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/uio.h>

#pragma GCC visibility push(hidden)
#include <xcb/res.h>
#include <xcb/xcb.h>
#pragma GCC visibility pop

#include "quendel/LoadedLibrary.h"

namespace {

using quendel::wm::LoadedLibrary;

const LoadedLibrary& Xcb() {
  static const LoadedLibrary library = quendel::wm::LoadLibraryNamed("libxcb.so.1", "XCB, the X protocol library");
  return library;
}

const LoadedLibrary& Res() {
  static const LoadedLibrary library =
      quendel::wm::LoadLibraryNamed("libxcb-res.so.0", "XCB's X-Resource extension");
  return library;
}

}  // namespace

// Declared in X11Internal.h, which this file leaves out: it would see xcb's
// types as hidden.
namespace quendel::x11::detail {

const char* XcbUnavailable() { return Xcb().Unavailable(); }

xcb_extension_t* XcbResExtension() {
  static xcb_extension_t* const id = Res().Symbol<xcb_extension_t*>("xcb_res_id");
  return id;
}

}  // namespace quendel::x11::detail

#define QUENDEL_XCB(lib, ret, name, params, args)                   \
  extern "C" ret name params {                                      \
    static const auto real = lib().Symbol<decltype(&name)>(#name);  \
    if (real == nullptr) return {};                                 \
    return real args;                                               \
  }
#define QUENDEL_XCB_VOID(lib, name, params, args)                   \
  extern "C" void name params {                                     \
    static const auto real = lib().Symbol<decltype(&name)>(#name);  \
    if (real != nullptr) real args;                                 \
  }

QUENDEL_XCB(Xcb, xcb_alloc_color_cookie_t, xcb_alloc_color, (xcb_connection_t *c, xcb_colormap_t cmap, uint16_t red, uint16_t green, uint16_t blue), (c, cmap, red, green, blue))
QUENDEL_XCB(Xcb, xcb_alloc_color_reply_t *, xcb_alloc_color_reply, (xcb_connection_t *c, xcb_alloc_color_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_bell, (xcb_connection_t *c, int8_t percent), (c, percent))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_change_property, (xcb_connection_t *c, uint8_t mode, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t data_len, const void *data), (c, mode, window, property, type, format, data_len, data))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_change_window_attributes, (xcb_connection_t *c, xcb_window_t window, uint32_t value_mask, const void *value_list), (c, window, value_mask, value_list))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_change_window_attributes_checked, (xcb_connection_t *c, xcb_window_t window, uint32_t value_mask, const void *value_list), (c, window, value_mask, value_list))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_close_font, (xcb_connection_t *c, xcb_font_t font), (c, font))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_configure_window, (xcb_connection_t *c, xcb_window_t window, uint16_t value_mask, const void *value_list), (c, window, value_mask, value_list))
QUENDEL_XCB(Xcb, xcb_connection_t *, xcb_connect, (const char *displayname, int *screenp), (displayname, screenp))
QUENDEL_XCB(Xcb, int, xcb_connection_has_error, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_create_glyph_cursor, (xcb_connection_t *c, xcb_cursor_t cid, xcb_font_t source_font, xcb_font_t mask_font, uint16_t source_char, uint16_t mask_char, uint16_t fore_red, uint16_t fore_green, uint16_t fore_blue, uint16_t back_red, uint16_t back_green, uint16_t back_blue), (c, cid, source_font, mask_font, source_char, mask_char, fore_red, fore_green, fore_blue, back_red, back_green, back_blue))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_create_pixmap, (xcb_connection_t *c, uint8_t depth, xcb_pixmap_t pid, xcb_drawable_t drawable, uint16_t width, uint16_t height), (c, depth, pid, drawable, width, height))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_create_window, (xcb_connection_t *c, uint8_t depth, xcb_window_t wid, xcb_window_t parent, int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border_width, uint16_t _class, xcb_visualid_t visual, uint32_t value_mask, const void *value_list), (c, depth, wid, parent, x, y, width, height, border_width, _class, visual, value_mask, value_list))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_delete_property, (xcb_connection_t *c, xcb_window_t window, xcb_atom_t property), (c, window, property))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_destroy_window, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB_VOID(Xcb, xcb_discard_reply, (xcb_connection_t *c, unsigned int sequence), (c, sequence))
QUENDEL_XCB_VOID(Xcb, xcb_disconnect, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, int, xcb_flush, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_free_cursor, (xcb_connection_t *c, xcb_cursor_t cursor), (c, cursor))
QUENDEL_XCB(Xcb, uint32_t, xcb_generate_id, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, const struct xcb_query_extension_reply_t *, xcb_get_extension_data, (xcb_connection_t *c, xcb_extension_t *ext), (c, ext))
QUENDEL_XCB(Xcb, int, xcb_get_file_descriptor, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_get_geometry_cookie_t, xcb_get_geometry, (xcb_connection_t *c, xcb_drawable_t drawable), (c, drawable))
QUENDEL_XCB(Xcb, xcb_get_geometry_reply_t *, xcb_get_geometry_reply, (xcb_connection_t *c, xcb_get_geometry_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_get_image_cookie_t, xcb_get_image, (xcb_connection_t *c, uint8_t format, xcb_drawable_t drawable, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t plane_mask), (c, format, drawable, x, y, width, height, plane_mask))
QUENDEL_XCB(Xcb, xcb_get_input_focus_cookie_t, xcb_get_input_focus, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_get_input_focus_reply_t *, xcb_get_input_focus_reply, (xcb_connection_t *c, xcb_get_input_focus_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_get_keyboard_mapping_cookie_t, xcb_get_keyboard_mapping, (xcb_connection_t *c, xcb_keycode_t first_keycode, uint8_t count), (c, first_keycode, count))
QUENDEL_XCB(Xcb, xcb_keysym_t *, xcb_get_keyboard_mapping_keysyms, (const xcb_get_keyboard_mapping_reply_t *R), (R))
QUENDEL_XCB(Xcb, int, xcb_get_keyboard_mapping_keysyms_length, (const xcb_get_keyboard_mapping_reply_t *R), (R))
QUENDEL_XCB(Xcb, xcb_get_keyboard_mapping_reply_t *, xcb_get_keyboard_mapping_reply, (xcb_connection_t *c, xcb_get_keyboard_mapping_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, uint32_t, xcb_get_maximum_request_length, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_get_property_cookie_t, xcb_get_property, (xcb_connection_t *c, uint8_t _delete, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t long_offset, uint32_t long_length), (c, _delete, window, property, type, long_offset, long_length))
QUENDEL_XCB(Xcb, xcb_get_property_reply_t *, xcb_get_property_reply, (xcb_connection_t *c, xcb_get_property_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, void *, xcb_get_property_value, (const xcb_get_property_reply_t *R), (R))
QUENDEL_XCB(Xcb, int, xcb_get_property_value_length, (const xcb_get_property_reply_t *R), (R))
QUENDEL_XCB(Xcb, xcb_get_selection_owner_cookie_t, xcb_get_selection_owner, (xcb_connection_t *c, xcb_atom_t selection), (c, selection))
QUENDEL_XCB(Xcb, xcb_get_selection_owner_reply_t *, xcb_get_selection_owner_reply, (xcb_connection_t *c, xcb_get_selection_owner_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, const struct xcb_setup_t *, xcb_get_setup, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_get_window_attributes_cookie_t, xcb_get_window_attributes, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB(Xcb, xcb_get_window_attributes_reply_t *, xcb_get_window_attributes_reply, (xcb_connection_t *c, xcb_get_window_attributes_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_grab_keyboard_cookie_t, xcb_grab_keyboard, (xcb_connection_t *c, uint8_t owner_events, xcb_window_t grab_window, xcb_timestamp_t time, uint8_t pointer_mode, uint8_t keyboard_mode), (c, owner_events, grab_window, time, pointer_mode, keyboard_mode))
QUENDEL_XCB(Xcb, xcb_grab_keyboard_reply_t *, xcb_grab_keyboard_reply, (xcb_connection_t *c, xcb_grab_keyboard_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_grab_pointer_cookie_t, xcb_grab_pointer, (xcb_connection_t *c, uint8_t owner_events, xcb_window_t grab_window, uint16_t event_mask, uint8_t pointer_mode, uint8_t keyboard_mode, xcb_window_t confine_to, xcb_cursor_t cursor, xcb_timestamp_t time), (c, owner_events, grab_window, event_mask, pointer_mode, keyboard_mode, confine_to, cursor, time))
QUENDEL_XCB(Xcb, xcb_grab_pointer_reply_t *, xcb_grab_pointer_reply, (xcb_connection_t *c, xcb_grab_pointer_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_intern_atom_cookie_t, xcb_intern_atom, (xcb_connection_t *c, uint8_t only_if_exists, uint16_t name_len, const char *name), (c, only_if_exists, name_len, name))
QUENDEL_XCB(Xcb, xcb_intern_atom_reply_t *, xcb_intern_atom_reply, (xcb_connection_t *c, xcb_intern_atom_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_list_properties_cookie_t, xcb_list_properties, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB(Xcb, xcb_atom_t *, xcb_list_properties_atoms, (const xcb_list_properties_reply_t *R), (R))
QUENDEL_XCB(Xcb, int, xcb_list_properties_atoms_length, (const xcb_list_properties_reply_t *R), (R))
QUENDEL_XCB(Xcb, xcb_list_properties_reply_t *, xcb_list_properties_reply, (xcb_connection_t *c, xcb_list_properties_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_map_window, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_open_font, (xcb_connection_t *c, xcb_font_t fid, uint16_t name_len, const char *name), (c, fid, name_len, name))
QUENDEL_XCB(Xcb, xcb_generic_event_t *, xcb_poll_for_event, (xcb_connection_t *c), (c))
QUENDEL_XCB(Xcb, xcb_generic_event_t *, xcb_poll_for_queued_event, (xcb_connection_t *c), (c))
QUENDEL_XCB_VOID(Xcb, xcb_prefetch_extension_data, (xcb_connection_t *c, xcb_extension_t *ext), (c, ext))
QUENDEL_XCB(Xcb, xcb_query_tree_cookie_t, xcb_query_tree, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB(Xcb, xcb_window_t *, xcb_query_tree_children, (const xcb_query_tree_reply_t *R), (R))
QUENDEL_XCB(Xcb, int, xcb_query_tree_children_length, (const xcb_query_tree_reply_t *R), (R))
QUENDEL_XCB(Xcb, xcb_query_tree_reply_t *, xcb_query_tree_reply, (xcb_connection_t *c, xcb_query_tree_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_generic_error_t *, xcb_request_check, (xcb_connection_t *c, xcb_void_cookie_t cookie), (c, cookie))
QUENDEL_XCB_VOID(Res, xcb_res_client_id_value_next, (xcb_res_client_id_value_iterator_t *i), (i))
QUENDEL_XCB(Res, uint32_t *, xcb_res_client_id_value_value, (const xcb_res_client_id_value_t *R), (R))
QUENDEL_XCB(Res, int, xcb_res_client_id_value_value_length, (const xcb_res_client_id_value_t *R), (R))
QUENDEL_XCB(Res, xcb_res_query_client_ids_cookie_t, xcb_res_query_client_ids, (xcb_connection_t *c, uint32_t count, const xcb_res_client_id_spec_t *clients), (c, count, clients))
QUENDEL_XCB(Res, xcb_res_client_id_value_iterator_t, xcb_res_query_client_ids_ids_iterator, (const xcb_res_query_client_ids_reply_t *R), (R))
QUENDEL_XCB(Res, xcb_res_query_client_ids_reply_t *, xcb_res_query_client_ids_reply, (xcb_connection_t *c, xcb_res_query_client_ids_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB_VOID(Xcb, xcb_screen_next, (xcb_screen_iterator_t *i), (i))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_send_event, (xcb_connection_t *c, uint8_t propagate, xcb_window_t destination, uint32_t event_mask, const char *event), (c, propagate, destination, event_mask, event))
QUENDEL_XCB(Xcb, xcb_screen_iterator_t, xcb_setup_roots_iterator, (const xcb_setup_t *R), (R))
QUENDEL_XCB(Xcb, xcb_translate_coordinates_cookie_t, xcb_translate_coordinates, (xcb_connection_t *c, xcb_window_t src_window, xcb_window_t dst_window, int16_t src_x, int16_t src_y), (c, src_window, dst_window, src_x, src_y))
QUENDEL_XCB(Xcb, xcb_translate_coordinates_reply_t *, xcb_translate_coordinates_reply, (xcb_connection_t *c, xcb_translate_coordinates_cookie_t cookie, xcb_generic_error_t **e), (c, cookie, e))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_ungrab_keyboard, (xcb_connection_t *c, xcb_timestamp_t time), (c, time))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_ungrab_pointer, (xcb_connection_t *c, xcb_timestamp_t time), (c, time))
QUENDEL_XCB(Xcb, xcb_void_cookie_t, xcb_unmap_window, (xcb_connection_t *c, xcb_window_t window), (c, window))
QUENDEL_XCB(Xcb, xcb_generic_event_t *, xcb_wait_for_event, (xcb_connection_t *c), (c))
