#include "quendel/wm.h"


namespace quendel::wm {

namespace {
void ClearBuffer(char* buffer, std::int32_t maxCount) {
  if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
}
}  // namespace

std::int32_t NullWindowManager::GetWindowTextA(WindowHandle, char* buffer, std::int32_t maxCount) {
  ClearBuffer(buffer, maxCount);
  return 0;
}

std::int32_t NullWindowManager::GetClassNameA(WindowHandle, char* buffer, std::int32_t maxCount) {
  ClearBuffer(buffer, maxCount);
  return 0;
}

std::uint32_t NullWindowManager::GetWindowThreadProcessId(WindowHandle, std::uint32_t* processId) {
  if (processId != nullptr) *processId = 0;
  return 0;
}

BOOL NullWindowManager::GetWindowRect(WindowHandle, TRect* rect) {
  if (rect != nullptr) *rect = TRect{};
  return 0;
}

std::int32_t NullWindowManager::MapWindowPoints(WindowHandle from, WindowHandle to, TRect*,
                                                std::uint32_t) {
  // Only the desktop exists here; desktop-to-desktop leaves points unchanged.
  (void)from;
  (void)to;
  return 0;
}

std::uint32_t NullWindowManager::CharUpperBuffA(char* buffer, std::uint32_t length) {
  if (buffer == nullptr) return 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
  }
  return length;
}

}  // namespace quendel::wm
