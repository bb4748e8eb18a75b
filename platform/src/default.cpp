// The process-wide current window manager, and the native one of this build
// that is current until another is installed.
#include <memory>

#include "quendel/wm.h"

#if defined(QUENDEL_NATIVE_X11)
#include "quendel/x11/X11WindowManager.h"
#elif defined(QUENDEL_NATIVE_WIN32)
#include "quendel/win32/Win32WindowManager.h"
#endif

namespace quendel::wm {

namespace {
WindowManager* g_current = nullptr;

std::unique_ptr<WindowManager> CreateNativeWindowManager();

WindowManager& NativeWindowManager() {
  static const std::unique_ptr<WindowManager> native = CreateNativeWindowManager();
  return *native;
}

std::unique_ptr<WindowManager> CreateNativeWindowManager() {
#if defined(QUENDEL_NATIVE_X11)
  return quendel::x11::CreateX11WindowManager();
#elif defined(QUENDEL_NATIVE_WIN32)
  return quendel::win32::CreateWin32WindowManager();
#else
  return std::make_unique<NullWindowManager>("this build has no native window manager");
#endif
}

}  // namespace

WindowManager& CurrentWindowManager() {
  if (g_current == nullptr) g_current = &NativeWindowManager();
  return *g_current;
}

ScopedWindowManager::ScopedWindowManager(WindowManager& manager) : previous_(g_current) {
  g_current = &manager;
}

ScopedWindowManager::~ScopedWindowManager() { g_current = previous_; }

}  // namespace quendel::wm
