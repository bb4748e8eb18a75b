#include "quendel/wm.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "quendel/utf.h"


namespace quendel::wm {

namespace {
void ClearBuffer(char* buffer, std::int32_t maxCount) {
  if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
}
}  // namespace

HWINEVENTHOOK WindowManager::SetWinEventHook(std::uint32_t, std::uint32_t, WINEVENTPROC, std::intptr_t) {
  return 0;
}

BOOL WindowManager::UnhookWinEvent(HWINEVENTHOOK) { return 0; }

std::int32_t WindowManager::PumpEvents(std::uint32_t timeoutMs) {
  // Nothing ever comes; waiting keeps a caller's loop from spinning.
  std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
  return 0;
}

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

namespace {

// Stores `converted` into `out` (capacity `count`) the way kernel32 does:
// count 0 asks for the size; a buffer too small stores nothing.
template <typename Unit>
std::int32_t Deliver(const std::basic_string<Unit>& converted, Unit* out, std::int32_t count) {
  const auto size = static_cast<std::int32_t>(converted.size());
  if (count == 0) return size;
  if (out == nullptr || count < size) return 0;
  std::copy(converted.begin(), converted.end(), out);
  return size;
}

}  // namespace

std::int32_t WindowManager::MultiByteToWideChar(std::uint32_t codePage, const char* text,
                                                std::int32_t length, char16_t* wide,
                                                std::int32_t wideCount) {
  if (text == nullptr || length < 0 || wideCount < 0) return 0;
  const std::string_view bytes(text, static_cast<std::size_t>(length));
  std::u16string converted;
  if (codePage == CP_UTF8) {
    converted = utf::Utf8ToUtf16(bytes);
  } else {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      converted.push_back(b < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD');
    }
  }
  return Deliver(converted, wide, wideCount);
}

std::int32_t WindowManager::WideCharToMultiByte(std::uint32_t codePage, const char16_t* wide,
                                                std::int32_t length, char* text,
                                                std::int32_t count) {
  if (wide == nullptr || length < 0 || count < 0) return 0;
  const std::u16string_view units(wide, static_cast<std::size_t>(length));
  std::string converted;
  if (codePage == CP_UTF8) {
    converted = utf::Utf16ToUtf8(units);
  } else {
    for (const char16_t c : units) converted.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return Deliver(converted, text, count);
}

BOOL WindowManager::QueryFullProcessImageNameA(std::uint32_t, char*, std::uint32_t*) { return 0; }

WindowHandle WindowManager::WindowFromPoint(TPoint) { return 0; }

BOOL WindowManager::GetFrameExtents(WindowHandle, TFrameExtents*, TFrameExtents*) { return 0; }

std::int32_t WindowManager::TrackClick(TPoint*) { return -1; }

std::uintptr_t WindowManager::ShowFrame(TRect, std::int32_t) { return 0; }

void WindowManager::HideFrame(std::uintptr_t) {}

}  // namespace quendel::wm
