// Texts the backend hands out. A Wayland client may send any bytes as its
// title or app id; the backend's "ANSI code page" is UTF-8, so every text
// handed out is made valid UTF-8 here and the library converts from there.
#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "WaylandInternal.h"
#include "quendel/utf.h"

namespace quendel::wayland::detail {

std::string HandOut(std::string_view bytes, std::size_t maxBytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const std::string valid = utf::ValidUtf8(bytes);
  return std::string(utf::CutUtf8(valid, maxBytes));
}

namespace {

char32_t Decode(std::string_view s, std::size_t len) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (len) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

std::size_t EncodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void Encode(char32_t c, char* out) {
  switch (EncodedLength(c)) {
    case 2:
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      break;
    case 3:
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      break;
    case 4:
      out[0] = static_cast<char>(0xF0 | (c >> 18));
      out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (c & 0x3F));
      break;
    default:
      out[0] = static_cast<char>(c);
  }
}

// The C library's Unicode case table (C.UTF-8 holds all of it), whatever
// locale the program has set.
locale_t UnicodeLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::uint32_t UpperCaseUtf8(char* buffer, std::uint32_t length) {
  if (buffer == nullptr) return 0;
  const std::string_view s(buffer, length);
  const locale_t loc = UnicodeLocale();
  std::size_t i = 0;
  while (i < length) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    if (b < 0x80) {
      if (b >= 'a' && b <= 'z') buffer[i] = static_cast<char>(b - 'a' + 'A');
      ++i;
      continue;
    }
    const std::size_t len = utf::SequenceLength(s.substr(i));
    if (len == 0) {
      ++i;  // not UTF-8: left as it is
      continue;
    }
    if (loc != static_cast<locale_t>(nullptr)) {
      const char32_t cp = Decode(s.substr(i), len);
      const auto up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
      // Only letters whose upper case has the same encoded length: the
      // text is changed in place.
      if (up != cp && up <= 0x10FFFF && !(up >= 0xD800 && up <= 0xDFFF) && EncodedLength(up) == len) {
        Encode(up, buffer + i);
      }
    }
    i += len;
  }
  return length;
}

}  // namespace quendel::wayland::detail
