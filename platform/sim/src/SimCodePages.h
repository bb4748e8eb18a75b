// The code pages a simulated desktop can be told to use for its texts:
// Windows-1252 (Western), Windows-1251 (Cyrillic) and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendel::sim {

// True for the code pages below.
bool IsKnownCodePage(std::uint32_t codePage);

// A single-byte code page's byte as a UTF-16 unit.
char16_t ByteToUnicode(std::uint32_t codePage, unsigned char byte);
// The byte that stands for `c` in a single-byte code page, or none.
bool UnicodeToByte(std::uint32_t codePage, char16_t c, unsigned char& byte);

// Upper-cases a text in place, letter by letter, where the capital has the
// same length in the code page.
void UpperCase(std::uint32_t codePage, char* text, std::size_t length);

}  // namespace quendel::sim
