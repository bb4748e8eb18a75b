// The user32 window manager passes the backend conformance suite, on plain
// windows of the test thread.
#include "../../conformance/BackendConformance.h"
#include "quendel/win32/Win32WindowManager.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Win32Backend : public quendel::conformance::Backend {
 public:
  Win32Backend() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &PlainProc;
      wc.hInstance = ::GetModuleHandleA(nullptr);
      wc.lpszClassName = "QuendelConformance";
      return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
  }
  quendel::wm::WindowManager& Manager() override { return *manager_; }
  quendel::WindowHandle MakeWindow(const std::string& text, quendel::TRect rect) override {
    HWND hwnd = ::CreateWindowExA(0, "QuendelConformance", text.c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.Left, rect.Top,
                                  rect.Right - rect.Left, rect.Bottom - rect.Top, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    return static_cast<quendel::WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
  }
  void RemoveWindow(quendel::WindowHandle handle) override {
    ::DestroyWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle))));
  }

 private:
  std::unique_ptr<quendel::wm::WindowManager> manager_ = quendel::win32::CreateWin32WindowManager();
};

std::unique_ptr<quendel::conformance::Backend> MakeWin32Backend() {
  return std::make_unique<Win32Backend>();
}

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(User32, BackendConformance, ::testing::Values(&MakeWin32Backend));
