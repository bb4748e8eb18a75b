// The process-wide current window manager, and the native one of this build
// that is current until another is installed (quendel/backend.h tells how a
// Linux build with both backends picks one).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "quendel/backend.h"
#include "quendel/wm.h"

#if defined(QUENDEL_NATIVE_X11)
#include "quendel/x11/X11WindowManager.h"
#if defined(QUENDEL_HAVE_WAYLAND)
#include "quendel/wayland/WaylandWindowManager.h"
#endif
#if defined(QUENDEL_HAVE_DBUS)
#include "quendel/dbus/Bus.h"
#endif
#if defined(QUENDEL_HAVE_KWIN)
#include "quendel/kwin/KWinWindowManager.h"
#endif
#if defined(QUENDEL_HAVE_GNOME)
#include "quendel/gnome/GnomeWindowManager.h"
#endif
#elif defined(QUENDEL_NATIVE_WIN32)
#include "quendel/win32/Win32WindowManager.h"
#endif

namespace quendel::wm {

namespace {
WindowManager* g_current = nullptr;
bool g_nativeMade = false;
std::string g_chosen;  // ChooseNativeBackend's name; empty: automatic
std::string g_note;    // the line NoteFallback printed, for BackendNote
bool g_oneShot = false;  // ChooseNativeOneShot was called

std::unique_ptr<WindowManager> CreateNativeWindowManager();

WindowManager& NativeWindowManager() {
  static const std::unique_ptr<WindowManager> native = [] {
    g_nativeMade = true;
    return CreateNativeWindowManager();
  }();
  return *native;
}

// One line on stderr, under the program's name: the choice was not the
// one the environment suggests. Kept for BackendNote.
[[maybe_unused]] void NoteFallback(const std::string& line) {
  g_note = line;
#if defined(__GLIBC__)  // only the Linux choice notes anything
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
#endif
}

std::unique_ptr<WindowManager> Missing(const std::string& name) {
  return std::make_unique<NullWindowManager>("this build has no " + name + " backend");
}

#if defined(QUENDEL_NATIVE_X11)
// The X11 manager, following the desktop's changes unless the program
// reads it once.
std::unique_ptr<WindowManager> X11Backend() {
  quendel::x11::X11Options options;
  options.followChanges = !g_oneShot;
  return quendel::x11::CreateX11WindowManager(std::move(options));
}

// The desktop whose compositor owns its name on the session bus: "kwin"
// (KDE Plasma), "gnome" (GNOME Shell), or "" (neither, or no bus). The bus,
// not $XDG_CURRENT_DESKTOP, tells: headless compositors do not set it.
std::string SessionBusDesktop() {
#if defined(QUENDEL_HAVE_DBUS)
  const auto bus = dbus::OpenSessionBus();
  if (!bus) return {};
  if (dbus::NameHasOwner(bus.get(), "org.kde.KWin")) return "kwin";
  if (dbus::NameHasOwner(bus.get(), "org.gnome.Shell")) return "gnome";
#endif
  return {};
}

std::unique_ptr<WindowManager> DesktopBackend(const std::string& name) {
  if (name == "kwin") {
#if defined(QUENDEL_HAVE_KWIN)
    return quendel::kwin::CreateKWinWindowManager();
#else
    return Missing("KDE Plasma (KWin)");
#endif
  }
  if (name == "gnome") {
#if defined(QUENDEL_HAVE_GNOME)
    return quendel::gnome::CreateGnomeWindowManager();
#else
    return Missing("GNOME Shell");
#endif
  }
  return nullptr;
}

// The automatic choice on a Wayland session. The compositor is asked
// first: one that offers the wlroots toplevel list is a wlroots compositor
// (KWin and GNOME Shell offer none), so the session bus need not be asked
// whose desktop it is. Otherwise the desktop's own bridge where its
// compositor owns its name on the session bus, then the ext toplevel list,
// then X11 (Xwayland's windows only, which one line on stderr says, naming
// what was missing).
std::unique_ptr<WindowManager> WaylandSessionBackend() {
#if defined(QUENDEL_HAVE_WAYLAND)
  auto wayland = quendel::wayland::CreateWaylandWindowManager();
  const bool wlroots = wayland->OffersWlrootsList();
#else
  const bool wlroots = false;
#endif
  if (!wlroots) {
    const std::string desktop = SessionBusDesktop();
    if (!desktop.empty()) {
#if defined(QUENDEL_HAVE_WAYLAND)
      wayland.reset();
#endif
      auto manager = DesktopBackend(desktop);
      const std::string why = manager->Unavailable();
      if (why.empty()) return manager;
      NoteFallback(why + "; only Xwayland windows are visible");
      return X11Backend();
    }
  }
#if defined(QUENDEL_HAVE_WAYLAND)
  const std::string why = wayland->Unavailable();
  if (why.empty()) return wayland;
  // A compositor that is not there or does not answer is a fault; one that
  // answers without a window list leaves Xwayland's windows only.
  NoteFallback(why + (wayland->CompositorAnswered() ? "; only Xwayland windows are visible"
                                                     : "; reading X11 instead"));
#endif
  return X11Backend();
}
#endif

std::unique_ptr<WindowManager> CreateNativeWindowManager() {
  std::string name = g_chosen;
  if (name.empty()) {
    const char* env = std::getenv("QUENDEL_BACKEND");
    if (env != nullptr) name = env;
    if (!name.empty() && !IsBackendName(name)) {
      return std::make_unique<NullWindowManager>("QUENDEL_BACKEND names no backend: \"" + name +
                                                 "\" (give x11, wayland, kwin or gnome)");
    }
  }
#if defined(QUENDEL_NATIVE_X11)
  if (name == "x11") return X11Backend();
  if (name == "wayland") {
#if defined(QUENDEL_HAVE_WAYLAND)
    return quendel::wayland::CreateWaylandWindowManager();
#else
    return Missing("Wayland");
#endif
  }
  if (auto desktop = DesktopBackend(name)) return desktop;
  if (name.empty()) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display != nullptr && *display != '\0') return WaylandSessionBackend();
    return X11Backend();
  }
  return Missing(name);
#elif defined(QUENDEL_NATIVE_WIN32)
  if (name.empty() || name == "win32") return quendel::win32::CreateWin32WindowManager();
  return Missing(name == "x11"       ? "X11"
                 : name == "wayland" ? "Wayland"
                 : name == "kwin"    ? "KDE Plasma (KWin)"
                 : name == "gnome"   ? "GNOME Shell"
                                     : name);
#else
  (void)Missing;
  return std::make_unique<NullWindowManager>("this build has no native window manager");
#endif
}

}  // namespace

bool IsBackendName(std::string_view name) {
  return name == "x11" || name == "wayland" || name == "kwin" || name == "gnome" || name == "win32";
}

const std::string& BackendNote() { return g_note; }

bool ChooseNativeBackend(std::string_view name) {
  if (g_nativeMade) return false;
  g_chosen = std::string(name);
  return true;
}

bool ChooseNativeOneShot() {
  if (g_nativeMade) return false;
  g_oneShot = true;
  return true;
}

WindowManager& CurrentWindowManager() {
  if (g_current == nullptr) g_current = &NativeWindowManager();
  return *g_current;
}

ScopedWindowManager::ScopedWindowManager(WindowManager& manager) : previous_(g_current) {
  g_current = &manager;
}

ScopedWindowManager::~ScopedWindowManager() { g_current = previous_; }

}  // namespace quendel::wm
