// The base of the backends that keep a list of windows read from their
// compositor and answer the reads from it (KWin, GNOME Shell). Each read
// is the same there: the list brought up to date when due, the window
// looked up by handle, 0 / false / empty when the list has no such window
// (or the desktop is unavailable), else the window's fact. A backend gives
// it a CachedWindowList: how it keeps its list (Sync), what it holds of a
// window (Cached), in which order the windows stack (Listed), how it
// carries out a write (Show, Place) and what its pick found (PickedAt);
// its events, pick and highlight stay its own.
//
// The model these desktops share: every listed window is shown and
// enabled (a minimized one too, as on Windows); a window has no child
// windows another program could see; its owner is the window it is
// transient for, while that one is listed; a window's client area is
// taken to start at its frame's corner; texts are UTF-8, handed out up to
// a NUL and cut to the caller's buffer at a character's end; processes
// are this machine's; no thread is named. The rest of the model is every
// compositor's (quendel/CompositorWindowManager.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quendel/CompositorWindowManager.h"

namespace quendel::wm {

// What the reads answer of one listed window: a view of the backend's own
// record, good until the backend lists again.
struct CachedWindow {
  std::string_view text;       // the title
  std::string_view className;  // the window's class (a Wayland client's app id)
  std::uint32_t pid = 0;       // 0 where it is not told
  TRect rect{};                // the frame, in the desktop's coordinates
  bool minimized = false;
  bool maximized = false;      // in both directions
  bool topmost = false;        // kept above the others
  WindowHandle owner = 0;      // the window it is transient for; 0 for none
};

// What a backend gives the base: its list, and how it carries out what the
// base hands on to it.
class CachedWindowList {
 public:
  // Brings the list up to date when the backend's rule says it is due.
  // `walk`: EnumWindows is about to go over every window (a backend that
  // wants a search to see the desktop as it is now lists anew). False when
  // the desktop is unavailable (Unavailable() says why).
  virtual bool Sync(bool walk) = 0;
  // The listed window with this handle, as the list is now; none when it
  // is not listed.
  virtual std::optional<CachedWindow> Cached(WindowHandle hwnd) const = 0;
  // The handles of the listed windows, topmost first.
  virtual std::vector<WindowHandle> Listed() const = 0;
  // The writes, after a sync, on a window the backend looks up itself;
  // they answer what ShowWindow and SetWindowPos answer.
  virtual BOOL Show(WindowHandle hwnd, std::int32_t cmdShow) = 0;
  virtual BOOL Place(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                     std::int32_t cy, std::uint32_t flags) = 0;
  // At the point where the backend's last pick (TrackClick) ended, the
  // window picked there, which the end of a pick may have covered since (0:
  // none was); none at any other point.
  virtual std::optional<WindowHandle> PickedAt(TPoint point) = 0;

 protected:
  ~CachedWindowList() = default;
};

class CachedWindowManager : public CompositorWindowManager {
 public:
  BOOL IsWindow(WindowHandle hwnd) override;
  std::int32_t GetWindowTextA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetClassNameA(WindowHandle hwnd, char* buffer, std::int32_t maxCount) override;
  std::int32_t GetWindowLongA(WindowHandle hwnd, std::int32_t index) override;
  BOOL IsZoomed(WindowHandle hwnd) override;
  BOOL IsIconic(WindowHandle hwnd) override;
  BOOL ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) override;
  BOOL IsWindowVisible(WindowHandle hwnd) override;
  BOOL SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                    std::int32_t cy, std::uint32_t flags) override;
  std::uint32_t GetWindowThreadProcessId(WindowHandle hwnd, std::uint32_t* processId) override;
  BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer, std::uint32_t* size) override;
  WindowHandle GetParent(WindowHandle hwnd) override;
  BOOL GetWindowRect(WindowHandle hwnd, TRect* rect) override;
  std::int32_t MapWindowPoints(WindowHandle from, WindowHandle to, TRect* rect, std::uint32_t points) override;
  BOOL EnumWindows(WNDENUMPROC proc, std::intptr_t lParam) override;
  // The topmost window not minimized whose frame holds the point, but at
  // the point of the backend's last pick (PickedAt).
  WindowHandle WindowFromPoint(TPoint point) override;

 private:
  // The backend's list.
  virtual CachedWindowList& Cache() = 0;

  // Sync, then Cached; none for the handle 0 or an unavailable desktop.
  std::optional<CachedWindow> Read(WindowHandle hwnd);
  // The owner of window hwnd while it is listed and not the window itself.
  WindowHandle OwnerOf(WindowHandle hwnd, const CachedWindow& w);
  WindowHandle TopmostAt(TPoint point);
};

}  // namespace quendel::wm
