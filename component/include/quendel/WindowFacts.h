// The facts about a window that the front ends show, each written once:
// its label and the blanks after it (the demo's details, `quendel info`),
// its key (JSON and CSV), how it is read and how it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quendel/Quendel.h"

namespace quendel {

enum class WindowFactId : std::uint8_t {
  // The sixteen attribute values, in the order the details show them.
  Handle, ResourceID, ProcessID, AppInstance, ParentHandle, ControlID, WindowFunction,
  MenuHandle, Style, ExStyle, ClassFunction, IconHandle, SmallIconHandle, CursorHandle,
  BrushHandle, ClassStyle,
  // What a window looks like and where it is.
  Class, Kind, Left, Top, Width, Height, Text, State, Visible, Enabled, StayOnTop,
  // The process the window belongs to.
  Pid, Process,
};

// How a fact's value is shown.
enum class FactShape : std::uint8_t {
  Hex,      // eight upper-case hexadecimal digits (handles, identifiers, styles)
  Integer,  // a signed decimal number (position and size)
  Boolean,  // true or false
  Name,     // one of a few fixed words (kind, state)
  Text,     // a window text or class name, as UTF-8
  Absent,   // not known (an element without a rectangle or a text): empty, null in JSON
};

struct WindowFact {
  WindowFactId id;
  std::string_view label;  // "Handle"
  std::size_t pad;         // blanks after the label, so that values line up
  std::string_view key;    // "handle", in JSON and CSV
  FactShape shape;
};

// Every fact, in the order `quendel info` shows them; the first
// AttributeFactCount are the attribute values of the demo's details.
std::span<const WindowFact> WindowFacts();
inline constexpr std::size_t AttributeFactCount = 16;
const WindowFact& Fact(WindowFactId id);

// A fact's value as read.
struct FactValue {
  FactShape shape = FactShape::Integer;
  std::int64_t number = 0;  // Hex: the 32 bits; Integer; Boolean: 0 or 1
  std::string text;         // Name: the word; Text: valid UTF-8 (U+FFFD for what cannot be shown)
};

// Reads the facts named, in that order. The rectangle is read once for
// Left, Top, Width and Height, so the four belong to one moment. A window
// that has gone away reads as TWindow reports it (zeros, empty texts).
std::vector<FactValue> ReadFacts(const TWindow& window, std::span<const WindowFactId> ids);
std::vector<FactValue> ReadFacts(const TWindow& window, std::span<const WindowFact> facts);

// A value as text: Hex in eight digits, Integer in decimal, Boolean as
// "true" or "false", Name and Text as they are.
std::string FactText(const FactValue& value);

// What stands before a value in a labelled list: the label, its blanks and
// two tab characters.
std::string FactLabel(const WindowFact& fact);

// The words of the Name facts.
const char* KindName(TWindowKind kind);     // "window", "control"
const char* StateName(TWindowState state);  // "normal", "minimized", "maximized"

}  // namespace quendel
