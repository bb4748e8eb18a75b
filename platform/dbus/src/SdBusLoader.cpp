// sd-bus, loaded the first time a backend reaches for a bus rather than at
// the program's start. libsystemd brings five more libraries with it
// (gcrypt, lz4, lzma, zstd, cap); loading and relocating them took a third
// of every run's start-up, and most runs (X11, sway) never speak D-Bus.
//
// Each function the backends call is defined here under its own name and
// hands on to libsystemd's, looked up once. Without libsystemd every call
// fails as sd-bus fails (-ENOSYS, or a null pointer) and
// SdBusUnavailable() says why. The program is not linked against
// libsystemd, so its libsystemd.so.0 dependency is the package's to
// declare.
//
// The definitions stay inside the program (hidden): a program that also
// has libsystemd loaded for its own reasons (Qt does) would otherwise
// export them, and libsystemd's calls to its own functions would come
// through here. The system headers sd-bus.h includes come first, so that
// only sd-bus's own declarations are made hidden.
#include <inttypes.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>

#pragma GCC visibility push(hidden)
#include <systemd/sd-bus.h>
#pragma GCC visibility pop

#include <cerrno>
#include <cstdarg>
#include <string>
#include <type_traits>

#include "quendel/LoadedLibrary.h"

namespace {

using quendel::wm::LoadedLibrary;

const LoadedLibrary& Loaded() {
  static const LoadedLibrary library = quendel::wm::LoadLibraryNamed("libsystemd.so.0", "sd-bus");
  return library;
}

// What a call answers when libsystemd (or the function) is not there.
template <typename R>
R Missing() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return -ENOSYS;
  }
}

}  // namespace

namespace quendel::dbus {

// Declared in quendel/dbus/Bus.h, which this file leaves out: it would see
// sd-bus's types as hidden.
const char* SdBusUnavailable() { return Loaded().Unavailable(); }

}  // namespace quendel::dbus

// A function with a fixed list of arguments.
#define QUENDEL_SD_BUS(ret, name, params, args)                         \
  extern "C" ret name params {                                          \
    static const auto real = Loaded().Symbol<decltype(&name)>(#name);    \
    if (real == nullptr) return Missing<ret>();                         \
    return real args;                                                   \
  }

// A variadic function, through its va_list form.
#define QUENDEL_SD_BUS_V(name, vname, params, last, args)               \
  extern "C" int name params {                                          \
    static const auto real = Loaded().Symbol<decltype(&vname)>(#vname);  \
    if (real == nullptr) return -ENOSYS;                                \
    va_list ap;                                                         \
    va_start(ap, last);                                                 \
    const int r = real args;                                            \
    va_end(ap);                                                         \
    return r;                                                           \
  }

QUENDEL_SD_BUS(int, sd_bus_open_user, (sd_bus * *ret), (ret))
QUENDEL_SD_BUS(int, sd_bus_new, (sd_bus * *ret), (ret))
QUENDEL_SD_BUS(int, sd_bus_set_address, (sd_bus * bus, const char* address), (bus, address))
QUENDEL_SD_BUS(int, sd_bus_set_bus_client, (sd_bus * bus, int b), (bus, b))
QUENDEL_SD_BUS(int, sd_bus_set_method_call_timeout, (sd_bus * bus, uint64_t usec), (bus, usec))
QUENDEL_SD_BUS(int, sd_bus_start, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(int, sd_bus_is_open, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(int, sd_bus_get_fd, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(int, sd_bus_get_events, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(int, sd_bus_get_timeout, (sd_bus * bus, uint64_t* timeout_usec), (bus, timeout_usec))
QUENDEL_SD_BUS(int, sd_bus_get_unique_name, (sd_bus * bus, const char** unique), (bus, unique))
QUENDEL_SD_BUS(int, sd_bus_process, (sd_bus * bus, sd_bus_message** r), (bus, r))
QUENDEL_SD_BUS(int, sd_bus_wait, (sd_bus * bus, uint64_t timeout_usec), (bus, timeout_usec))
QUENDEL_SD_BUS(int, sd_bus_flush, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(sd_bus*, sd_bus_flush_close_unref, (sd_bus * bus), (bus))
QUENDEL_SD_BUS(int, sd_bus_request_name, (sd_bus * bus, const char* name, uint64_t flags), (bus, name, flags))
QUENDEL_SD_BUS(int, sd_bus_add_match,
               (sd_bus * bus, sd_bus_slot** slot, const char* match, sd_bus_message_handler_t callback,
                void* userdata),
               (bus, slot, match, callback, userdata))
QUENDEL_SD_BUS(int, sd_bus_match_signal,
               (sd_bus * bus, sd_bus_slot** ret, const char* sender, const char* path, const char* interface,
                const char* member, sd_bus_message_handler_t callback, void* userdata),
               (bus, ret, sender, path, interface, member, callback, userdata))
QUENDEL_SD_BUS(int, sd_bus_add_object,
               (sd_bus * bus, sd_bus_slot** slot, const char* path, sd_bus_message_handler_t callback,
                void* userdata),
               (bus, slot, path, callback, userdata))
QUENDEL_SD_BUS(sd_bus_slot*, sd_bus_slot_unref, (sd_bus_slot * slot), (slot))
QUENDEL_SD_BUS(int, sd_bus_call,
               (sd_bus * bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error, sd_bus_message** reply),
               (bus, m, usec, ret_error, reply))
QUENDEL_SD_BUS(int, sd_bus_call_async,
               (sd_bus * bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                void* userdata, uint64_t usec),
               (bus, slot, m, callback, userdata, usec))
QUENDEL_SD_BUS(int, sd_bus_get_property_string,
               (sd_bus * bus, const char* destination, const char* path, const char* interface, const char* member,
                sd_bus_error* ret_error, char** ret),
               (bus, destination, path, interface, member, ret_error, ret))
QUENDEL_SD_BUS(int, sd_bus_message_new_method_call,
               (sd_bus * bus, sd_bus_message** m, const char* destination, const char* path, const char* interface,
                const char* member),
               (bus, m, destination, path, interface, member))
QUENDEL_SD_BUS(sd_bus_message*, sd_bus_message_ref, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(sd_bus_message*, sd_bus_message_unref, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(int, sd_bus_message_appendv, (sd_bus_message * m, const char* types, va_list ap), (m, types, ap))
QUENDEL_SD_BUS(int, sd_bus_message_open_container, (sd_bus_message * m, char type, const char* contents),
               (m, type, contents))
QUENDEL_SD_BUS(int, sd_bus_message_close_container, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(int, sd_bus_message_enter_container, (sd_bus_message * m, char type, const char* contents),
               (m, type, contents))
QUENDEL_SD_BUS(int, sd_bus_message_exit_container, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(int, sd_bus_message_read_basic, (sd_bus_message * m, char type, void* p), (m, type, p))
QUENDEL_SD_BUS(int, sd_bus_message_peek_type, (sd_bus_message * m, char* type, const char** contents),
               (m, type, contents))
QUENDEL_SD_BUS(int, sd_bus_message_skip, (sd_bus_message * m, const char* types), (m, types))
QUENDEL_SD_BUS(const sd_bus_error*, sd_bus_message_get_error, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(const char*, sd_bus_message_get_member, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(const char*, sd_bus_message_get_path, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(const char*, sd_bus_message_get_sender, (sd_bus_message * m), (m))
QUENDEL_SD_BUS(int, sd_bus_message_is_method_call, (sd_bus_message * m, const char* interface, const char* member),
               (m, interface, member))
QUENDEL_SD_BUS(int, sd_bus_message_is_method_error, (sd_bus_message * m, const char* name), (m, name))
QUENDEL_SD_BUS(void, sd_bus_error_free, (sd_bus_error * e), (e))
QUENDEL_SD_BUS(int, sd_bus_object_path_is_valid, (const char* p), (p))
QUENDEL_SD_BUS(int, sd_bus_service_name_is_valid, (const char* p), (p))

QUENDEL_SD_BUS_V(sd_bus_message_append, sd_bus_message_appendv, (sd_bus_message * m, const char* types, ...), types,
                 (m, types, ap))
QUENDEL_SD_BUS_V(sd_bus_message_read, sd_bus_message_readv, (sd_bus_message * m, const char* types, ...), types,
                 (m, types, ap))
QUENDEL_SD_BUS_V(sd_bus_reply_method_return, sd_bus_reply_method_returnv,
                 (sd_bus_message * call, const char* types, ...), types, (call, types, ap))
QUENDEL_SD_BUS_V(sd_bus_call_method, sd_bus_call_methodv,
                 (sd_bus * bus, const char* destination, const char* path, const char* interface, const char* member,
                  sd_bus_error* ret_error, sd_bus_message** reply, const char* types, ...),
                 types, (bus, destination, path, interface, member, ret_error, reply, types, ap))
QUENDEL_SD_BUS_V(sd_bus_set_property, sd_bus_set_propertyv,
                 (sd_bus * bus, const char* destination, const char* path, const char* interface, const char* member,
                  sd_bus_error* ret_error, const char* type, ...),
                 type, (bus, destination, path, interface, member, ret_error, type, ap))
