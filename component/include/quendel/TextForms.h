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

// How many characters of a text the one-line form looks at.
inline constexpr std::size_t SingleLineLimit = 1025;

// The one-line form of a text: of its first 1025 characters, each carriage
// return becomes a blank and each line feed is dropped; the rest of the text
// is dropped without a mark. Characters are code points: a surrogate pair
// counts as one and is never split, a lone surrogate counts as one.
std::u16string SingleLine(std::u16string_view text);
// The same for a valid UTF-8 text; never cuts inside a character.
std::string SingleLine(std::string_view utf8);

}  // namespace quendel
