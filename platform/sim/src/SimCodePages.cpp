#include "SimCodePages.h"

#include "quendel/utf.h"
#include "quendel/wm.h"

namespace quendel::sim {

namespace {

// Windows-1252, bytes 0x80..0x9F; 0xA0..0xFF are Latin-1. Undefined bytes
// map to the C1 control of the same value, as the system maps them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The capital of the letters these code pages hold; other characters are
// returned unchanged.
char32_t ToUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  switch (c) {
    case 0xFF: return 0x178;
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    case 0x491: return 0x490;
    default: return c;
  }
}

}  // namespace

bool IsKnownCodePage(std::uint32_t codePage) {
  return codePage == 1252 || codePage == 1251 || codePage == wm::CP_UTF8;
}

char16_t ByteToUnicode(std::uint32_t codePage, unsigned char byte) {
  if (byte < 0x80) return byte;
  if (codePage == 1251) return byte >= 0xC0 ? static_cast<char16_t>(0x410 + (byte - 0xC0)) : Cp1251High[byte - 0x80];
  return byte >= 0xA0 ? static_cast<char16_t>(byte) : Cp1252High[byte - 0x80];
}

bool UnicodeToByte(std::uint32_t codePage, char16_t c, unsigned char& byte) {
  if (c < 0x80) {
    byte = static_cast<unsigned char>(c);
    return true;
  }
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    if (ByteToUnicode(codePage, static_cast<unsigned char>(b)) == c) {
      byte = static_cast<unsigned char>(b);
      return true;
    }
  }
  return false;
}

void UpperCase(std::uint32_t codePage, char* text, std::size_t length) {
  if (codePage != wm::CP_UTF8) {
    for (std::size_t i = 0; i < length; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      unsigned char upper = b;
      const char32_t u = ToUpper(ByteToUnicode(codePage, b));
      if (u <= 0xFFFF && UnicodeToByte(codePage, static_cast<char16_t>(u), upper)) {
        text[i] = static_cast<char>(upper);
      }
    }
    return;
  }
  // UTF-8: a letter is replaced where its capital takes as many bytes.
  std::size_t i = 0;
  while (i < length) {
    const std::string_view rest(text + i, length - i);
    const std::size_t n = utf::SequenceLength(rest);
    if (n == 0) {
      ++i;
      continue;
    }
    const std::u16string one = utf::Utf8ToUtf16(rest.substr(0, n));
    if (one.size() == 1) {
      const std::string upper = utf::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(ToUpper(one[0]))));
      if (upper.size() == n) upper.copy(text + i, n);
    }
    i += n;
  }
}

}  // namespace quendel::sim
