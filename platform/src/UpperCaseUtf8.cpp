#include "quendel/UpperCaseUtf8.h"

#include <locale.h>
#include <wctype.h>

#include <string>
#include <string_view>

#include "quendel/utf.h"

namespace quendel::utf {

namespace {

// Upper case of one code point by the C library's UTF-8 locale, or by a
// small table of the Latin, Greek and Cyrillic letters where that locale is
// missing.
char32_t Upper(char32_t cp) {
  static const locale_t utf8 = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) {
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }
    return l;
  }();
  if (utf8 != static_cast<locale_t>(nullptr)) {
    const wint_t u = towupper_l(static_cast<wint_t>(cp), utf8);
    return static_cast<char32_t>(u);
  }
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 32;  // Latin-1
  if (cp == 0xFF) return 0x178;
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
    // Latin Extended-A: mostly pairs, odd member lower case; 0x139-0x148
    // and 0x179-0x17E are shifted by one.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      return (cp % 2 == 0) ? cp - 1 : cp;
    }
    return (cp % 2 == 1) ? cp - 1 : cp;
  }
  if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 32;  // Greek
  if (cp >= 0x430 && cp <= 0x44F) return cp - 32;                  // Cyrillic
  if (cp >= 0x450 && cp <= 0x45F) return cp - 80;
  return cp;
}

}  // namespace

std::uint32_t UpperCaseUtf8(char* buffer, std::uint32_t length) {
  if (buffer == nullptr) return 0;
  const std::string_view s(buffer, length);
  std::size_t i = 0;
  while (i < length) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    if (b < 0x80) {
      if (b >= 'a' && b <= 'z') buffer[i] = static_cast<char>(b - 'a' + 'A');
      ++i;
      continue;
    }
    const std::size_t len = SequenceLength(s.substr(i));
    if (len == 0) {
      ++i;  // not UTF-8: left as it is
      continue;
    }
    const char32_t cp = DecodeSequence(s.substr(i, len));
    const char32_t up = Upper(cp);
    if (up != cp && up <= 0x10FFFF && !(up >= 0xD800 && up <= 0xDFFF)) {
      std::string encoded;
      AppendUtf8(encoded, up);
      // Only a letter whose upper case has the same length: in place.
      if (encoded.size() == len) encoded.copy(buffer + i, len);
    }
    i += len;
  }
  return length;
}

}  // namespace quendel::utf
