// The user32 window manager: the windows of the Windows desktop the process
// runs on.
//
// Every operation calls the user32 function of the same name. Handles cross
// the interface as their 32 significant bits and are sign-extended back into
// HWNDs on 64-bit Windows, as the system itself does between 32- and 64-bit
// processes. On 64-bit builds GetWindowLongA and GetClassLongA call the
// pointer-sized GetWindowLongPtrA and GetClassLongPtrA and keep the low 32
// bits of the value.
//
// A window whose thread has stopped handling messages must not freeze the
// caller. SendMessageA therefore goes through SendMessageTimeoutA with
// SMTO_ABORTIFHUNG and SendMessageTimeoutMs; a message that times out is
// dropped and answers 0. GetWindowTextA reads the text that the system keeps
// for a window of another thread of this process (InternalGetWindowText)
// rather than asking the window with WM_GETTEXT, as user32 already does for
// the windows of other processes.
//
// This header does not include <windows.h>.
#pragma once

#include <cstdint>
#include <memory>

#include "quendel/wm.h"

namespace quendel::win32 {

// How long a sent message waits for a window that does not answer.
inline constexpr std::uint32_t SendMessageTimeoutMs = 2000;

std::unique_ptr<quendel::wm::WindowManager> CreateWin32WindowManager();

}  // namespace quendel::win32
