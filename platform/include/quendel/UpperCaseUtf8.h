// Upper case for the backends whose texts are UTF-8 (X11, Wayland): what
// their CharUpperBuffA does. Built where the C library has locale_t (not on
// Windows, whose user32 has its own).
#pragma once

#include <cstdint>

namespace quendel::utf {

// Upper-cases `length` bytes of UTF-8 text in place: ASCII letters and every
// other letter whose upper-case form has an encoding of the same length
// ("é" becomes "É"), by the C library's Unicode tables (a small table of the
// Latin, Greek and Cyrillic letters where they are missing). Bytes that are
// not valid UTF-8 are left as they are. Returns length; 0 for no buffer.
std::uint32_t UpperCaseUtf8(char* buffer, std::uint32_t length);

}  // namespace quendel::utf
