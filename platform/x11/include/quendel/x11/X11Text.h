// Text conversions of the X11 backend. The backend's "ANSI code page" is
// UTF-8: every text it hands out is valid UTF-8, cut at a character
// boundary to the caller's buffer, and every text it writes is taken as
// UTF-8. These helpers need no display and are tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendel::x11::text {

// Valid UTF-8 made from `bytes`: stops at the first NUL, replaces every
// invalid sequence (stray continuation bytes, overlong forms, surrogates,
// code points above U+10FFFF, sequences cut short) by U+FFFD, and keeps at
// most maxBytes bytes without cutting a character.
std::string SanitizeUtf8(std::string_view bytes, std::size_t maxBytes);

// ISO 8859-1 (the X type STRING) to UTF-8; stops at the first NUL; at most
// maxBytes bytes, whole characters only.
std::string Latin1ToUtf8(std::string_view bytes, std::size_t maxBytes);

// COMPOUND_TEXT to UTF-8, as far as it can be done without a locale
// database: ASCII and ISO 8859-1 (the initial state), UTF-8 segments
// (ESC % G ... ESC % @) and direction sequences are understood; text in any
// other character set becomes U+FFFD. Stops at the first NUL.
std::string CompoundTextToUtf8(std::string_view bytes, std::size_t maxBytes);

// The ISO 8859-1 form of a UTF-8 text, when every character has one.
bool Utf8ToLatin1(std::string_view utf8, std::string& latin1);

// A COMPOUND_TEXT form of a UTF-8 text: characters up to U+00FF as ISO
// 8859-1, runs of others as UTF-8 segments (ESC % G ... ESC % @).
std::string Utf8ToCompoundText(std::string_view utf8);

// The longest prefix of `utf8` that has at most maxBytes bytes and does not
// end inside a character.
std::size_t Utf8Prefix(std::string_view utf8, std::size_t maxBytes);

}  // namespace quendel::x11::text
