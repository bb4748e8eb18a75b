// What the quendel commands share: the search settings, reading a window
// into a row, window handles on the command line, and the window tree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quendel/Quendel.h"
#include "quendel/WindowFacts.h"

namespace quendel::cli {

enum class Format { Table, Json, Csv };

// The filters of `list` and `tree`; each one of the first four that is
// given switches the component's matching search filter on; --pid and
// --process keep, of those, the windows of that process.
struct SearchOptions {
  std::optional<TWindowKind> kind;   // --kind
  std::optional<std::string> klass;  // --class
  std::optional<std::string> text;   // --text
  bool exact = false;                // --exact
  std::optional<std::uint32_t> pid;  // --pid: the process id (ParseProcessId)
  std::optional<std::string> process;  // --process: the program's name, whole
};

// Gives the component the search settings and enumerates once.
void Search(TQuendel& quendel, const SearchOptions& options);
// Gives the component the search settings without enumerating; its
// AddWindow then tells whether one window passes the filters.
void ConfigureSearch(TQuendel& quendel, const SearchOptions& options);

// A column of `list` and `tree`: a window fact under the key its rows use.
struct ListColumn {
  WindowFactId fact;
  std::string_view key;  // in JSON and CSV; upper case, the table's heading
};
// The columns in JSON and CSV order: handle, parent, kind, class, text,
// left, top, width, height, visible, state, pid, process.
std::span<const ListColumn> ListColumns();

// One window's values in ListColumns() order, read at one moment. A window
// that has gone away reads as the component reports it (zeros, empty
// texts), which is not an error.
using WindowRow = std::vector<FactValue>;
WindowRow ReadRow(const TWindow& window);

// A value in JSON: a string of eight digits, a number, true/false or a
// string.
nlohmann::ordered_json FactJson(const FactValue& value);

// The row's fields, in output order, as JSON and as CSV text.
nlohmann::ordered_json RowJson(const WindowRow& row);
// The members of RowJson(row) as its dump with an indent of two writes them
// `indent` blanks in: one a line, separated by ",\n", no brace, no line
// break after the last. So a long list is written record by record, as
// the dump of the whole array would write it, without holding it.
void AppendRowJsonMembers(std::string& out, const WindowRow& row, std::size_t indent);
std::vector<std::string> RowHeader();
std::vector<std::string> RowFields(const WindowRow& row);

// A window handle as given on the command line: "0x" followed by one to
// eight hexadecimal digits, exactly eight hexadecimal digits (the form
// quendel prints), or a decimal number up to 4294967295 (digits as in N,
// without a sign).
std::optional<WindowHandle> ParseHandle(std::string_view text);

// A BOOL as given on the command line: true/false, yes/no, on/off or 1/0,
// in any letter case, and nothing else (no blanks, no other spelling).
std::optional<bool> ParseBool(std::string_view text);

// The tool's numbers share one grammar: ASCII decimal digits, leading zeros
// allowed however many, no blanks, no hex (handles aside).

// An N as given on the command line: an optional sign and one or more
// decimal digits, within a signed 32-bit number.
std::optional<std::int32_t> ParseNumber(std::string_view text);

// A process id (--pid): an N from 0 to 4294967295, every value the `pid`
// field can show (X11's _NET_WM_PID is whatever 32 bits a client set).
std::optional<std::uint32_t> ParseProcessId(std::string_view text);

// A number of seconds as given on the command line: decimal digits,
// optionally a point and more digits, from 0 to 3600. No sign.
std::optional<double> ParseSeconds(std::string_view text);

// One node of the window tree, in the order of a depth-first walk.
struct TreeEntry {
  std::size_t index;  // into the enumerated windows
  int depth;          // 1 for the children of the root "Desktop"
};

// The window tree (see quendel/WindowTree.h) in the order of a depth-first
// walk: each window followed by its children, siblings in the reverse of
// enumeration order. `children` is what WindowTreeChildren returns; the
// second form builds it from `parents[i]`, the parent of `handles[i]`.
std::vector<TreeEntry> BuildTree(const std::vector<std::vector<int>>& children);
std::vector<TreeEntry> BuildTree(const std::vector<WindowHandle>& handles,
                                 const std::vector<WindowHandle>& parents);

}  // namespace quendel::cli
