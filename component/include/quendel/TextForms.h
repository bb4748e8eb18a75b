// The forms in which the front ends show numbers and texts of windows:
// handles and attribute values in hexadecimal, and a window text on one line
// for a list. Both the demo and the quendel tool show them this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendel {

// Exactly eight upper-case hexadecimal digits with leading zeros; a negative
// value is written as its 32-bit two's complement (-1 gives FFFFFFFF).
std::string Hex8(std::uint32_t value);
inline std::string Hex8(std::int32_t value) { return Hex8(static_cast<std::uint32_t>(value)); }

// A character that breaks the line or drives a terminal instead of showing:
// the C0 controls (tab, line feed, escape...), DEL, the C1 controls (NEL,
// U+0085, among them) and the line and paragraph separators U+2028 and
// U+2029.
constexpr bool IsControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Of those, the ones that end a line: LF, VT, FF, CR, NEL, U+2028, U+2029.
constexpr bool IsLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// How many characters of a text the one-line form looks at.
inline constexpr std::size_t SingleLineLimit = 1025;

// The one-line form of a text: of its first 1025 characters, each line feed
// is dropped and each other line break (carriage return, VT, FF, NEL,
// U+2028, U+2029) becomes a blank; the rest of the text is dropped without
// a mark. Characters are code points: a surrogate pair
// counts as one and is never split, a lone surrogate counts as one.
std::u16string SingleLine(std::u16string_view text);
// The same for a valid UTF-8 text; never cuts inside a character.
std::string SingleLine(std::string_view utf8);

}  // namespace quendel
