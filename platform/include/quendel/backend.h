// Which backend the native window manager is made with. Linux builds may
// hold several (X11; Wayland's toplevel list; KDE Plasma's KWin and GNOME
// Shell over the session bus); the choice is made once, when the native
// manager is first used:
//   1. the name given to ChooseNativeBackend (quendel --backend), else
//   2. $QUENDEL_BACKEND, else
//   3. without $WAYLAND_DISPLAY, X11; on a Wayland session, the Wayland
//      backend where the compositor offers the wlroots toplevel list
//      (which KWin and GNOME Shell do not: the bus is then not asked);
//      else by who owns the session bus: org.kde.KWin takes kwin,
//      org.gnome.Shell takes gnome; else the Wayland backend where the
//      compositor offers the ext toplevel list; else X11. When the desktop's way is not usable (the
//      GNOME Shell extension missing, a compositor without a list, one that
//      does not answer), one line on stderr says why and that only
//      Xwayland's windows are visible (BackendNote keeps it) before X11 is
//      taken.
// A backend named that this build lacks, or a name no backend has, gives a
// manager without windows whose Unavailable() says so.
#pragma once

#include <string>
#include <string_view>

namespace quendel::wm {

// The backends a build may have: "x11", "wayland", "kwin", "gnome", "win32".
bool IsBackendName(std::string_view name);

// The line the automatic choice printed when it fell back to X11 (without
// the program's name), or empty: for front ends that show it elsewhere
// than on stderr. Empty until the native manager has been made.
const std::string& BackendNote();

// Names the backend the native manager is made with ("" restores the
// automatic choice). Returns false, changing nothing, when the native
// manager has been made already.
bool ChooseNativeBackend(std::string_view name);

// Says that the program reads or changes the desktop once and ends (a
// command of the quendel tool other than watch, pick and highlight), so
// that the native manager need not follow the desktop's changes: the X11
// backend then selects no events on the windows it reads and keeps what it
// read as it was read, until a write or a wait. A program that lives on
// (the demo, a watch) does not call it. Returns false, changing nothing,
// when the native manager has been made already.
bool ChooseNativeOneShot();

}  // namespace quendel::wm
