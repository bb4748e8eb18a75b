// The process-wide current window manager, and the native one of this build
// that is current until another is installed (quendel/backend.h tells how a
// Linux build with both backends picks one).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quendel/backend.h"
#include "quendel/wm.h"

#if defined(QUENDEL_NATIVE_X11)
#include "quendel/x11/X11WindowManager.h"
#if defined(QUENDEL_HAVE_WAYLAND)
#include "quendel/wayland/WaylandWindowManager.h"
#endif
#elif defined(QUENDEL_NATIVE_WIN32)
#include "quendel/win32/Win32WindowManager.h"
#endif

namespace quendel::wm {

namespace {
WindowManager* g_current = nullptr;
bool g_nativeMade = false;
std::string g_chosen;  // ChooseNativeBackend's name; empty: automatic

std::unique_ptr<WindowManager> CreateNativeWindowManager();

WindowManager& NativeWindowManager() {
  static const std::unique_ptr<WindowManager> native = [] {
    g_nativeMade = true;
    return CreateNativeWindowManager();
  }();
  return *native;
}

#if defined(QUENDEL_NATIVE_X11) && defined(QUENDEL_HAVE_WAYLAND)
// One line on stderr, under the program's name: the choice was not the
// one the environment suggests.
void NoteFallback(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}
#endif

std::unique_ptr<WindowManager> Missing(const std::string& name) {
  return std::make_unique<NullWindowManager>("this build has no " + name + " backend");
}

std::unique_ptr<WindowManager> CreateNativeWindowManager() {
  std::string name = g_chosen;
  if (name.empty()) {
    const char* env = std::getenv("QUENDEL_BACKEND");
    if (env != nullptr) name = env;
    if (!name.empty() && !IsBackendName(name)) {
      return std::make_unique<NullWindowManager>("QUENDEL_BACKEND names no backend: \"" + name +
                                                 "\" (give x11 or wayland)");
    }
  }
#if defined(QUENDEL_NATIVE_X11)
  if (name == "x11") return quendel::x11::CreateX11WindowManager();
#if defined(QUENDEL_HAVE_WAYLAND)
  if (name == "wayland") return quendel::wayland::CreateWaylandWindowManager();
  if (name.empty()) {
    // A Wayland session whose compositor lists its windows is read through
    // it; any other (X11, or a compositor without the list, whose X11
    // programs Xwayland still shows) through X11.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display != nullptr && *display != '\0') {
      auto wayland = quendel::wayland::CreateWaylandWindowManager();
      const std::string why = wayland->Unavailable();
      if (why.empty()) return wayland;
      // A compositor without a window list is an ordinary desktop (GNOME,
      // KDE) and X11 is the way there; one that is not there or does not
      // answer is a fault the user should hear of.
      if (!wayland->CompositorAnswered()) NoteFallback(why + "; reading X11 instead");
    }
  }
#else
  if (name == "wayland") return Missing("Wayland");
#endif
  if (name.empty()) return quendel::x11::CreateX11WindowManager();
  return Missing(name);
#elif defined(QUENDEL_NATIVE_WIN32)
  if (name.empty() || name == "win32") return quendel::win32::CreateWin32WindowManager();
  return Missing(name == "x11" ? "X11" : name == "wayland" ? "Wayland" : name);
#else
  (void)Missing;
  return std::make_unique<NullWindowManager>("this build has no native window manager");
#endif
}

}  // namespace

bool IsBackendName(std::string_view name) { return name == "x11" || name == "wayland" || name == "win32"; }

bool ChooseNativeBackend(std::string_view name) {
  if (g_nativeMade) return false;
  g_chosen = std::string(name);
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
