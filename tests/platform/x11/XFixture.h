// Real X windows for the X11 backend's tests: a second XCB connection that
// creates, changes and destroys windows the way other clients do, plus the
// helpers the tests share (display checks, polling, running stock tools).
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quendel::x11test {

// Empty when the tests can run; otherwise why not. Under CI a missing
// display or window manager is a failure, elsewhere the tests skip.
std::string DisplayProblem(bool needWindowManager);

// Polls `done` every few milliseconds until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000);

// Shell runs a shell command and returns its standard output ("" on failure).
std::string Shell(const std::string& command);

class XFixture {
 public:
  XFixture();
  ~XFixture();
  XFixture(const XFixture&) = delete;
  XFixture& operator=(const XFixture&) = delete;

  xcb_connection_t* Connection() const { return c_; }
  xcb_window_t Root() const { return root_; }
  xcb_atom_t Atom(std::string_view name);

  // A top-level window with WM_NAME (STRING), _NET_WM_NAME (UTF8_STRING)
  // and WM_CLASS set; mapped when asked. A window manager frames it.
  xcb_window_t CreateTopLevel(std::string_view title, std::int16_t x, std::int16_t y,
                              std::uint16_t width, std::uint16_t height, bool map = true,
                              std::string_view instance = "quendeltest",
                              std::string_view cls = "QuendelTest");
  // An override-redirect window: a root child that no window manager frames.
  xcb_window_t CreateOverride(std::int16_t x, std::int16_t y, std::uint16_t width,
                              std::uint16_t height);
  xcb_window_t CreateChild(xcb_window_t parent, std::int16_t x, std::int16_t y,
                           std::uint16_t width, std::uint16_t height, bool map = true,
                           std::uint16_t border = 0);

  void SetProperty(xcb_window_t w, std::string_view property, std::string_view type, std::uint8_t format,
                   const void* data, std::uint32_t count);
  void SetString(xcb_window_t w, std::string_view property, std::string_view type, std::string_view value);
  void DeleteProperty(xcb_window_t w, std::string_view property);
  void Map(xcb_window_t w);
  void Unmap(xcb_window_t w);
  void Configure(xcb_window_t w, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height);
  void Destroy(xcb_window_t w);
  // Waits until the server has carried out every request sent so far.
  void Sync();
  // Waits until the window manager has handled everything sent so far: it
  // answers _NET_REQUEST_FRAME_EXTENTS only after the events before it.
  // Window ids are reused between tests, so each test ends with this.
  void SyncWithWindowManager();

  // The window manager's frame around w (w's X parent), or 0.
  xcb_window_t Parent(xcb_window_t w);
  // WM_STATE's state value, or -1 without WM_STATE.
  int WmState(xcb_window_t w);
  bool Mapped(xcb_window_t w);
  // Waits until the window manager has taken w over (WM_STATE Normal, mapped).
  bool WaitManaged(xcb_window_t w, int timeoutMs = 3000);
  // The window whose WM_NAME is `title`, searched among every window.
  xcb_window_t FindByName(std::string_view title);

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_visualid_t visual_ = 0;
  std::vector<xcb_window_t> created_;
};

}  // namespace quendel::x11test
