// The GNOME Shell backend of the window-manager interface, over the window
// bridge that the project's GNOME Shell extension (quendel@halvory.org)
// exports from inside the shell on the session bus: object
// /org/halvory/Quendel of org.gnome.Shell, interface org.halvory.Quendel1.
//
// How the Windows model maps onto GNOME Shell (see docs/gnome.md): a handle
// is the window's stable sequence number in mutter, which the shell never
// gives another window while it runs, so every process names a window by
// the same handle; the class name is the window's WM class (a Wayland
// client's app id), the text its title, the rectangle its frame rectangle
// in the shell's screen coordinates; minimized, maximized and above
// (topmost) are the shell's states, the owner (GetParent) the window it is
// transient for. There are no child windows. Texts are UTF-8.
//
// No operation throws or prints. Without the shell, or without the
// extension loaded in it, every operation answers 0 and Unavailable() says
// why, and what to do, in one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quendel/CachedWindowManager.h"

namespace quendel::gnome {

struct GnomeOptions {
  // A read that follows this many milliseconds after the last list, or
  // after the shell reported a change, first asks for the list again.
  int syncIntervalMs = 50;
  // How long a command waits for the shell (and the window's client) to
  // carry it out.
  int stateTimeoutMs = 1000;     // minimize, maximize, restore, topmost
  int geometryTimeoutMs = 1500;  // move and resize
  // How long the shell may take to answer one call. One that does not
  // answer in time makes the manager unavailable, saying so.
  int answerTimeoutMs = 2000;
};

class GnomeWindowManager final : public wm::CachedWindowManager {
 public:
  explicit GnomeWindowManager(GnomeOptions options = {});
  ~GnomeWindowManager() override;
  GnomeWindowManager(const GnomeWindowManager&) = delete;
  GnomeWindowManager& operator=(const GnomeWindowManager&) = delete;

  // The reads, ShowWindow, SetWindowPos and WindowFromPoint are the base's,
  // over the shell's list (Impl); these are the
  // shell's own.
  std::int32_t TrackClick(TPoint* point) override;
  std::uintptr_t ShowFrame(TRect screenRect, std::int32_t thickness) override;
  void HideFrame(std::uintptr_t frame) override;
  std::string Unavailable() override;
  wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, wm::WINEVENTPROC proc,
                                    std::intptr_t context) override;
  wm::BOOL UnhookWinEvent(wm::HWINEVENTHOOK hook) override;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;

  // What the extension says of itself: the shell's version ("43.9") and
  // the extension's variant ("imports" for GNOME 42-44, "modules" for 45
  // and later); empty when it cannot be reached.
  std::string ShellVersion();
  std::string Variant();

  struct Impl;

 private:
  wm::CachedWindowList& Cache() override;

  std::unique_ptr<Impl> impl_;
};

// The backend on the session bus of this process ($DBUS_SESSION_BUS_ADDRESS).
std::unique_ptr<wm::WindowManager> CreateGnomeWindowManager();

}  // namespace quendel::gnome
