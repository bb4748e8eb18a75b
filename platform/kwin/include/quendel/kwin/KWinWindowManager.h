// The KWin backend of the window-manager interface: the windows of KDE
// Plasma's compositor (KWin 5.27 and Plasma 6), Wayland and Xwayland
// windows alike, read and changed through small KWin scripts loaded over
// the session bus (see docs/kwin.md).
//
// How the Windows model maps onto KWin: a handle is the X window id of an
// Xwayland window, and a number derived from KWin's internal id (a UUID
// KWin keeps for the window's life) for a Wayland window, so that every
// process names a window alike; the class name is KWin's resource class
// (a Wayland client's app id), the text the caption; minimized, maximized
// and keep-above come from KWin's own state; the owner from the window's
// transient-for. There are no child windows. Texts are UTF-8.
//
// No operation throws or prints. Without KWin on the session bus every
// operation answers 0 and Unavailable() says why in one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quendel/CachedWindowManager.h"

namespace quendel::kwin {

struct KWinOptions {
  // A read that follows this many milliseconds after the last list asks
  // KWin again, so that reads lag it by no more than that.
  int syncIntervalMs = 50;
  // How long a command waits for KWin (and the client) to carry it out.
  int stateTimeoutMs = 1000;     // minimize, maximize, restore, keep above
  int geometryTimeoutMs = 1500;  // move and resize
  // How long KWin may take to answer one exchange (a D-Bus call; a script
  // loaded, run and answering). One that does not answer in time makes the
  // manager unavailable, saying so.
  int answerTimeoutMs = 2000;
};

class KWinWindowManager final : public wm::CachedWindowManager {
 public:
  explicit KWinWindowManager(KWinOptions options = {});
  ~KWinWindowManager() override;
  KWinWindowManager(const KWinWindowManager&) = delete;
  KWinWindowManager& operator=(const KWinWindowManager&) = delete;

  // The reads, ShowWindow, SetWindowPos and WindowFromPoint are the base's,
  // over KWin's list (Impl); these are KWin's own.
  std::string Unavailable() override;
  wm::HWINEVENTHOOK SetWinEventHook(std::uint32_t eventMin, std::uint32_t eventMax, wm::WINEVENTPROC proc,
                                    std::intptr_t context) override;
  wm::BOOL UnhookWinEvent(wm::HWINEVENTHOOK hook) override;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;
  std::int32_t TrackClick(TPoint* point) override;
  std::uintptr_t ShowFrame(TRect screenRect, std::int32_t thickness) override;
  void HideFrame(std::uintptr_t frame) override;

  // Not operations of the interface: what the tests and the docs quote.
  // KWin's major version as its scripting answers it (5 or 6; 0 before
  // the first answer or without KWin).
  int PlasmaMajor() const;
  // The plugin names of this process's scripts that are loaded now.
  std::vector<std::string> LoadedScripts() const;

  struct Impl;

 private:
  wm::CachedWindowList& Cache() override;

  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<wm::WindowManager> CreateKWinWindowManager();
std::unique_ptr<KWinWindowManager> CreateKWinWindowManager(KWinOptions options);

}  // namespace quendel::kwin
