// What every desktop whose compositor shows another program only its
// top-level windows answers alike (Wayland, KWin, GNOME Shell): such a
// window has no child windows another program could see, no menu and no
// class word to read; its title is the client's own (no message sets it),
// it cannot be disabled, so every window takes input; and the compositor
// rings no bell for another program.
#pragma once

#include "quendel/wm.h"

namespace quendel::wm {

class CompositorWindowManager : public WindowManager {
 public:
  std::intptr_t SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  std::uint32_t GetClassLongA(WindowHandle hwnd, std::int32_t index) override;
  BOOL IsWindowEnabled(WindowHandle hwnd) override;
  BOOL EnableWindow(WindowHandle hwnd, BOOL enable) override;
  std::uint32_t GetMenu(WindowHandle hwnd) override;
  // The desktop's windows for the parent 0; none for a window.
  BOOL EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) override;
  // Texts are UTF-8.
  std::uint32_t CharUpperBuffA(char* buffer, std::uint32_t length) override;
  BOOL MessageBeep(std::uint32_t type) override;
};

}  // namespace quendel::wm
