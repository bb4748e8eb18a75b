// Chooses the native window manager of this build.
#include <memory>

#include "quendel/wm.h"

#if defined(QUENDEL_NATIVE_X11)
#include "quendel/x11/X11WindowManager.h"
#elif defined(QUENDEL_NATIVE_WIN32)
#include "quendel/win32/Win32WindowManager.h"
#endif

namespace quendel::wm {

std::unique_ptr<WindowManager> CreateNativeWindowManager() {
#if defined(QUENDEL_NATIVE_X11)
  return quendel::x11::CreateX11WindowManager();
#elif defined(QUENDEL_NATIVE_WIN32)
  return quendel::win32::CreateWin32WindowManager();
#else
  return std::make_unique<NullWindowManager>("this build has no native window manager");
#endif
}

}  // namespace quendel::wm
