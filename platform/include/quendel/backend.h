// Which backend the native window manager is made with. Linux builds may
// hold two (X11 and Wayland); the choice is made once, when the native
// manager is first used:
//   1. the name given to ChooseNativeBackend (quendel --backend), else
//   2. $QUENDEL_BACKEND, else
//   3. Wayland when $WAYLAND_DISPLAY names a compositor that offers the
//      toplevel list, X11 otherwise. When the compositor it names is not
//      there or does not answer (within the Wayland backend's answer
//      time-out), one line on stderr says so before X11 is taken.
// A backend named that this build lacks, or a name no backend has, gives a
// manager without windows whose Unavailable() says so.
#pragma once

#include <string_view>

namespace quendel::wm {

// The backends a build may have: "x11", "wayland", "win32".
bool IsBackendName(std::string_view name);

// Names the backend the native manager is made with ("" restores the
// automatic choice). Returns false, changing nothing, when the native
// manager has been made already.
bool ChooseNativeBackend(std::string_view name);

}  // namespace quendel::wm
