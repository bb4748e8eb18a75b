// Window texts and Unicode. Window texts and class names cross the window
// manager as 8-bit strings in the manager's own encoding (UTF-8 on X11, the
// ANSI code page on Windows, whatever a simulated desktop was told); these
// are the only conversions between them and Unicode, for every front end:
// typed search texts, edited titles, shown texts and printed output.
#pragma once

#include <string>
#include <string_view>

namespace quendel {

// A window text of the current window manager as UTF-16. With a UTF-8
// manager nothing is lost: a byte that is not part of valid UTF-8 becomes
// the lone surrogate U+DC00 + byte, which WindowTextFromUtf16 turns back
// into that byte, so an unedited text round-trips byte for byte (a leading
// U+FEFF included). With a code page, as the system converts.
std::u16string WindowTextToUtf16(std::string_view text);
// UTF-16 (typed or edited text) as a window text of the current manager.
// Characters the manager's code page lacks become '?'.
std::string WindowTextFromUtf16(std::u16string_view text);

// A window text as valid UTF-8, for printing: what cannot be shown becomes
// U+FFFD.
std::string WindowTextToUtf8(std::string_view text);
// UTF-8 (a command-line argument, say) as a window text of the current
// manager.
std::string WindowTextFromUtf8(std::string_view text);

}  // namespace quendel
