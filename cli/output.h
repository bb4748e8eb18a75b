// Text formatting shared by the quendel commands: hexadecimal handles,
// one-line forms of window texts, CSV fields and aligned
// tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quendel::cli {

// Eight upper-case hexadecimal digits with leading zeros; a negative value
// as its 32-bit two's complement.
std::string Hex8(std::uint32_t value);
inline std::string Hex8(std::int32_t value) { return Hex8(static_cast<std::uint32_t>(value)); }

// The list's one-line form of a window text: each carriage return becomes
// a blank, each line feed is dropped, and at most the first 1025 characters
// are looked at. Other control characters (tab, escape...) become blanks
// so that a row stays one line and cannot drive the terminal. The input
// must be valid UTF-8; characters are code points.
std::string SingleLine(std::string_view text);

// The text with backslash, control characters and DEL written as escapes
// (\\, \n, \r, \t, \xNN), so that a whole multi-line text fits on one line
// and can be read back unambiguously.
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
