#include "quendel/TextForms.h"

#include <algorithm>

#include "quendel/utf.h"

namespace quendel {

std::string Hex8(std::uint32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string result(8, '0');
  for (std::size_t i = 8; i-- > 0;) {
    result[i] = digits[value & 0xFu];
    value >>= 4;
  }
  return result;
}

std::u16string SingleLine(std::u16string_view text) {
  std::u16string result;
  result.reserve(std::min(text.size(), SingleLineLimit));
  std::size_t i = 0;
  for (std::size_t taken = 0; i < text.size() && taken < SingleLineLimit; ++taken) {
    const char16_t c = text[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                      text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) {
      result.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    ++i;
    if (c == u'\n') continue;
    result.push_back(IsLineBreak(c) ? u' ' : c);
  }
  return result;
}

std::string SingleLine(std::string_view utf8) {
  // Valid UTF-8 round-trips through UTF-16 unchanged, so the rule is
  // applied once, on code points, whatever the encoding of the caller.
  // A code point takes at most four bytes: the first 4 x 1025 bytes hold
  // every character the rule looks at.
  const std::string_view head = utf8.substr(0, 4 * SingleLineLimit);
  return utf::Utf16ToUtf8(SingleLine(std::u16string_view(utf::Utf8ToUtf16(head))));
}

}  // namespace quendel
