// A pointer for the pick test on a headless GNOME Shell, through mutter's
// own remote desktop interface (org.gnome.Mutter.RemoteDesktop): one
// session, held while this runs, moves the pointer to X, Y (X above 0) and
// clicks BUTTON (272: left, 273: right).
//   quendel_gnome_pointer X Y BUTTON
// Exits 0 when every call was taken, 1 with one line otherwise.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "quendel/dbus/Bus.h"

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";

int Fail(const char* what, const quendel::dbus::Error& error, int r) {
  std::fprintf(stderr, "quendel_gnome_pointer: %s: %s\n", what, quendel::dbus::ErrorText(*error, r).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quendel_gnome_pointer X Y BUTTON\n");
    return 2;
  }
  const double dx = std::atof(argv[1]), dy = std::atof(argv[2]);
  const int button = std::atoi(argv[3]);
  std::string why;
  const quendel::dbus::BusPtr bus = quendel::dbus::OpenSessionBus(&why);
  if (!bus) {
    std::fprintf(stderr, "quendel_gnome_pointer: %s\n", why.c_str());
    return 1;
  }
  quendel::dbus::Error error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus.get(), kService, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                             "CreateSession", error.get(), &raw, "");
  if (r < 0) return Fail("CreateSession", error, r);
  const quendel::dbus::MessagePtr reply(raw);
  const char* path = nullptr;
  if ((r = sd_bus_message_read(raw, "o", &path)) < 0) return Fail("CreateSession's answer", error, r);
  const std::string session = path;
  const auto call = [&](const char* method, const char* types, auto... args) {
    quendel::dbus::Error e;
    const int rc = sd_bus_call_method(bus.get(), kService, session.c_str(), kSession, method, e.get(), nullptr, types,
                                      args...);
    if (rc < 0) Fail(method, e, rc);
    return rc >= 0;
  };
  // The shell takes motions frame by frame, and merges those of one
  // frame: each step waits for the next frame.
  const auto settle = [] { usleep(200000); };
  // To X, Y by way of the bottom left corner and the top edge, never
  // through the top left corner (the shell's hot corner opens the
  // overview there).
  bool ok = call("Start", "");
  for (const auto& [mx, my] : {std::pair{-100000.0, 100000.0}, {dx, 0.0}, {0.0, -100000.0}, {0.0, dy}}) {
    ok = ok && call("NotifyPointerMotionRelative", "dd", mx, my);
    settle();
  }
  ok = ok && call("NotifyPointerButton", "ib", button, 1) && call("NotifyPointerButton", "ib", button, 0);
  call("Stop", "");
  return ok ? 0 : 1;
}
