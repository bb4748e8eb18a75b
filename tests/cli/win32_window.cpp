// A window that lives through the changes quendel watch reports, for the
// test of watch under Wine (watch runs as another process: WinEvents go out
// of context to other processes):
//
//   quendel_win32_window CLASS BURST
//
// Makes a top-level window of class CLASS titled "probe 0", then, a pause
// apart: shows it, retitles it "probe 1", moves it to (120, 130), minimizes
// it, retitles it BURST times in a row ("burst 1" ... "burst BURST"), and
// destroys it. Each step is printed as it is made.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Lets the window's messages run for a while, as a program's loop would.
void Pause(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Step(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CLASS BURST\n", argv[0]);
    return 2;
  }
  const std::string className = argv[1];
  const int burst = std::atoi(argv[2]);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className.c_str();
  if (RegisterClassA(&wc) == 0) return 1;
  const DWORD pause = 400;
  HWND w = CreateWindowExA(0, className.c_str(), "probe 0", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
  if (w == nullptr) return 1;
  Step("created");
  Pause(pause);
  ShowWindow(w, SW_SHOWNORMAL);
  Step("shown");
  Pause(pause);
  SetWindowTextA(w, "probe 1");
  Step("text");
  Pause(pause);
  SetWindowPos(w, nullptr, 120, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Step("moved");
  Pause(pause);
  ShowWindow(w, SW_MINIMIZE);
  Step("state");
  Pause(pause);
  for (int i = 1; i <= burst; ++i) SetWindowTextA(w, ("burst " + std::to_string(i)).c_str());
  Step("burst");
  Pause(pause);
  DestroyWindow(w);
  Step("destroyed");
  Pause(pause);
  return 0;
}
