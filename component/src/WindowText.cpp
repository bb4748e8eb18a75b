#include "quendel/WindowText.h"

#include <cstdint>
#include <limits>

#include "quendel/utf.h"
#include "quendel/wm.h"

namespace quendel {

namespace {

// The window manager's code-page conversions, two calls each as kernel32
// wants them (size, then the text). A text longer than the interface's
// 32-bit lengths cannot come from a window; it is cut there.
std::int32_t Length(std::size_t size) {
  constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4);
  return static_cast<std::int32_t>(size < most ? size : most);
}

std::u16string FromCodePage(wm::WindowManager& manager, std::uint32_t codePage,
                            std::string_view text) {
  if (text.empty()) return {};
  const std::int32_t length = Length(text.size());
  const std::int32_t needed = manager.MultiByteToWideChar(codePage, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<std::size_t>(needed), u'\0');
  const std::int32_t got = manager.MultiByteToWideChar(codePage, text.data(), length, wide.data(), needed);
  wide.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return wide;
}

std::string ToCodePage(wm::WindowManager& manager, std::uint32_t codePage, std::u16string_view text) {
  if (text.empty()) return {};
  const std::int32_t length = Length(text.size());
  const std::int32_t needed = manager.WideCharToMultiByte(codePage, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const std::int32_t got = manager.WideCharToMultiByte(codePage, text.data(), length, bytes.data(), needed);
  bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return bytes;
}

}  // namespace

std::u16string WindowTextToUtf16(std::string_view text) {
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uint32_t codePage = manager.GetACP();
  if (codePage == wm::CP_UTF8) return utf::Utf8ToUtf16(text);
  return FromCodePage(manager, codePage, text);
}

std::string WindowTextFromUtf16(std::u16string_view text) {
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uint32_t codePage = manager.GetACP();
  if (codePage == wm::CP_UTF8) return utf::Utf16ToUtf8(text);
  return ToCodePage(manager, codePage, text);
}

std::string WindowTextToUtf8(std::string_view text) {
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uint32_t codePage = manager.GetACP();
  if (codePage == wm::CP_UTF8) return utf::ValidUtf8(text);
  return utf::Utf16ToValidUtf8(FromCodePage(manager, codePage, text));
}

std::string WindowTextFromUtf8(std::string_view text) {
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uint32_t codePage = manager.GetACP();
  if (codePage == wm::CP_UTF8) return std::string(text);
  return ToCodePage(manager, codePage, utf::Utf8ToUtf16(text));
}

}  // namespace quendel
