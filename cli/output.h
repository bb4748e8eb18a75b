// Text formatting shared by the quendel commands: one-line forms of window
// texts, CSV fields and aligned tables. Handles are written with
// quendel::Hex8 (quendel/TextForms.h).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "quendel/TextForms.h"

namespace quendel::cli {

// What a command writes while the desktop is read, held until it is known
// whole, in blocks of a fixed size: it takes the room of its bytes, where
// one growing string takes up to twice as much, and three times while it
// moves to a larger buffer.
class HeldOutput : public std::streambuf {
 public:
  HeldOutput() = default;
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Writes what is held to out, in order, freeing each block once written.
  void WriteTo(std::ostream& out);

 protected:
  int_type overflow(int_type c) override;

 private:
  static constexpr std::size_t BlockBytes = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

// The list's one-line form of a window text (quendel::SingleLine: line
// breaks gone, at most 1025 characters looked at), with the other control
// characters (quendel::IsControlCharacter: tab, escape, the C1 controls...)
// as blanks too, so that a row stays one line and cannot drive the
// terminal. The input must be valid UTF-8.
std::string SingleLine(std::string_view text);

// ASCII letters in upper case, the rest as it is.
std::string UpperCase(std::string_view text);

// The text with backslash and the control characters
// (quendel::IsControlCharacter) written as escapes: \\, \n, \r, \t, \xNN for
// the other C0 controls and DEL, \uNNNN for the C1 controls and U+2028,
// U+2029. So a whole multi-line text fits on one line and can be read back
// unambiguously; bytes that are not UTF-8 are passed on as they are.
std::string EscapeControls(std::string_view text);

// A CSV field by RFC 4180: quoted when it contains a comma, a double quote,
// CR or LF, with each double quote doubled.
std::string CsvField(std::string_view field);
// One CSV record, fields separated by commas, ended by CRLF.
void WriteCsvRecord(std::ostream& out, const std::vector<std::string>& fields);

// Number of code points of a valid UTF-8 text (its width on a terminal,
// near enough for aligning columns).
std::size_t DisplayWidth(std::string_view text);

// Writes a header and rows as columns separated by two blanks, each column
// as wide as its widest cell; the last column is not padded.
void WriteTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

}  // namespace quendel::cli
