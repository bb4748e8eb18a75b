// Text and number conversions of the demo program: the hexadecimal and
// single-line forms it shows, the integer reading of the position edits,
// and the bridge between window texts (8-bit strings) and Qt strings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <QString>

namespace quendel::demo {

// Base of the exceptions the program raises; the error box shows what().
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not an integer.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Exactly eight upper-case hexadecimal digits; a negative value is written
// as its 32-bit two's complement.
std::string ToHex(std::int32_t value);

// A window text on one line for the list: line feeds dropped, carriage
// returns turned into blanks, and nothing looked at past the 1025th
// character. Characters are code points: a surrogate pair counts as one and
// is never split, and a lone surrogate (an undecodable byte) counts as one.
// The text is converted before it is cut (FromWindowText), so a multi-byte
// character is never cut either.
QString MakeSingleLine(const QString& s);

// Reads a signed 32-bit integer: leading blanks, then an optional sign and
// decimal digits (-2147483647 .. 2147483647), or "$" and hexadecimal digits
// taken as a 32-bit two's complement value; nothing may follow. Anything
// else throws EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

// The error box's text for an exception message: the message with "."
// appended when it is not empty and its last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

// Window texts and class names are byte strings in the window manager's
// encoding; these are the library's conversions (quendel/WindowText.h) in
// Qt's terms. An unedited text converted there and back is the same bytes.
QString FromWindowText(const std::string& text);
// Text typed by the user, as the byte string written to a window.
std::string ToWindowText(const QString& text);

}  // namespace quendel::demo
