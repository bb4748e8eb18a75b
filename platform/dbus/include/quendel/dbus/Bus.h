// The session bus as the D-Bus backends (KWin, GNOME Shell) and the backend
// choice reach it: sd-bus, with owners that free what sd-bus hands out.
// Everything else is sd-bus's own API (sd_bus_call_method, sd_bus_add_match,
// sd_bus_process, ...).
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace quendel::dbus {

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

// An sd_bus_error that frees itself.
class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  const sd_bus_error& operator*() const { return error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Opens a connection of its own to the session bus: the one
// $DBUS_SESSION_BUS_ADDRESS names, else the user's bus. On failure returns
// null and, when why is given, one line that says why.
BusPtr OpenSessionBus(std::string* why = nullptr);

// Opens a connection to the bus, or the peer, at a D-Bus address (as a bus
// client, with Hello, when busClient). On failure returns null and, when
// why is given, one line that says why, naming the bus as `what`.
BusPtr OpenBusAt(const std::string& address, bool busClient, const char* what, std::string* why = nullptr);

// Whether some connection owns the well-known name on the bus (asks the bus
// itself; false when it cannot tell).
bool NameHasOwner(sd_bus* bus, const char* name);

// One line for a failed call: the error's message (or its name), else the
// text of the errno sd-bus returned (r < 0).
std::string ErrorText(const sd_bus_error& error, int r);

// Why sd-bus cannot be used (libsystemd is loaded on first use and may be
// missing); null when it can.
const char* SdBusUnavailable();

}  // namespace quendel::dbus
