// The answers every compositor's desktop gives alike
// (quendel/CompositorWindowManager.h).
#include "quendel/CompositorWindowManager.h"

#include "quendel/UpperCaseUtf8.h"

namespace quendel::wm {

std::intptr_t CompositorWindowManager::SendMessageA(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

std::uint32_t CompositorWindowManager::GetClassLongA(WindowHandle, std::int32_t) { return 0; }

BOOL CompositorWindowManager::IsWindowEnabled(WindowHandle hwnd) { return IsWindow(hwnd); }

BOOL CompositorWindowManager::EnableWindow(WindowHandle, BOOL) { return 0; }

std::uint32_t CompositorWindowManager::GetMenu(WindowHandle) { return 0; }

BOOL CompositorWindowManager::EnumChildWindows(WindowHandle parent, WNDENUMPROC proc, std::intptr_t lParam) {
  if (proc == nullptr) return 0;
  if (parent == 0) return EnumWindows(proc, lParam);
  return IsWindow(parent);
}

std::uint32_t CompositorWindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  return utf::UpperCaseUtf8(buffer, length);
}

BOOL CompositorWindowManager::MessageBeep(std::uint32_t) { return 0; }

}  // namespace quendel::wm
