// Unicode text primitives shared by every layer: UTF-8 validation and
// conversion between UTF-8 and UTF-16. Pure functions of their input; no
// window manager is involved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendel::utf {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when
// the bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF are not well-formed; nor is an empty `s`).
std::size_t SequenceLength(std::string_view s);

// The code point of one well-formed sequence (all of `s`, as SequenceLength
// measured it).
char32_t DecodeSequence(std::string_view s);

// Appends code point `c` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// True when every byte of `s` belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view s);

// The text with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// The longest prefix of a valid UTF-8 text that holds at most `maxBytes`
// bytes and ends at a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// Number of code points of a valid UTF-8 text.
std::size_t CodePointCount(std::string_view text);

// UTF-8 to UTF-16. Each byte that does not belong to a well-formed
// sequence becomes the lone surrogate U+DC00 + byte (0x80..0xFF), so that
// Utf16ToUtf8 gives the very same bytes back.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; the inverse of Utf8ToUtf16. A lone surrogate of
// U+DC80..U+DCFF becomes the byte it stands for; any other lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 to valid UTF-8: every lone surrogate becomes U+FFFD.
std::string Utf16ToValidUtf8(std::u16string_view text);

}  // namespace quendel::utf
