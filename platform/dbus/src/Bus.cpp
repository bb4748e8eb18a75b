#include "quendel/dbus/Bus.h"

#include <cstdlib>
#include <cstring>

namespace quendel::dbus {

BusPtr OpenSessionBus(std::string* why) {
  if (const char* problem = SdBusUnavailable()) {
    if (why != nullptr) *why = problem;
    return nullptr;
  }
  sd_bus* bus = nullptr;
  // sd_bus_open_user takes $DBUS_SESSION_BUS_ADDRESS when set, else
  // $XDG_RUNTIME_DIR/bus.
  const int r = sd_bus_open_user(&bus);
  if (r < 0) {
    if (why != nullptr) {
      const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      *why = std::string("cannot reach the session bus") +
             (address != nullptr && *address != '\0' ? std::string(" \"") + address + "\"" : std::string()) +
             ": " + std::strerror(-r);
    }
    return nullptr;
  }
  return BusPtr(bus);
}

BusPtr OpenBusAt(const std::string& address, bool busClient, const char* what, std::string* why) {
  if (const char* problem = SdBusUnavailable()) {
    if (why != nullptr) *why = problem;
    return nullptr;
  }
  sd_bus* raw = nullptr;
  int r = sd_bus_new(&raw);
  BusPtr bus(raw);
  if (r >= 0) r = sd_bus_set_address(raw, address.c_str());
  if (r >= 0 && busClient) r = sd_bus_set_bus_client(raw, 1);
  if (r >= 0) r = sd_bus_start(raw);
  if (r < 0) {
    if (why != nullptr) *why = std::string("cannot reach ") + what + " \"" + address + "\": " + ErrorText(SD_BUS_ERROR_NULL, r);
    return nullptr;
  }
  return bus;
}

bool NameHasOwner(sd_bus* bus, const char* name) {
  if (bus == nullptr) return false;
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner") < 0) {
    return false;
  }
  MessagePtr ownedCall(call);
  if (sd_bus_message_append(call, "s", name) < 0) return false;
  // The bus daemon answers at once; a bus that does not is taken as none.
  constexpr uint64_t kAnswerTimeUsec = 2'000'000;
  Error error;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call(bus, call, kAnswerTimeUsec, error.get(), &reply) < 0) return false;
  MessagePtr owned(reply);
  int has = 0;
  if (sd_bus_message_read(reply, "b", &has) < 0) return false;
  return has != 0;
}

std::string ErrorText(const sd_bus_error& error, int r) {
  if (error.message != nullptr && *error.message != '\0') return error.message;
  if (error.name != nullptr && *error.name != '\0') return error.name;
  return std::strerror(r < 0 ? -r : r);
}

}  // namespace quendel::dbus
