#include "quendel/WindowFacts.h"

#include <array>
#include <optional>

#include "FactTables.h"
#include "quendel/TextForms.h"
#include "quendel/WindowText.h"

namespace quendel {

namespace {

using enum WindowFactId;
using S = FactShape;

constexpr std::array<WindowFact, 29> Facts{{
    {Handle, "Handle", 5, "handle", S::Hex},
    {ResourceID, "ResourceID", 1, "resourceId", S::Hex},
    {ProcessID, "ProcessID", 1, "processId", S::Hex},
    {AppInstance, "AppInstance", 1, "appInstance", S::Hex},
    {ParentHandle, "ParentHandle", 1, "parentHandle", S::Hex},
    {ControlID, "ControlID", 1, "controlId", S::Hex},
    {WindowFunction, "WindowFunction", 1, "windowFunction", S::Hex},
    {MenuHandle, "MenuHandle", 1, "menuHandle", S::Hex},
    {Style, "Style", 8, "style", S::Hex},
    {ExStyle, "ExStyle", 4, "exStyle", S::Hex},
    {ClassFunction, "ClassFunction", 1, "classFunction", S::Hex},
    {IconHandle, "IconHandle", 1, "iconHandle", S::Hex},
    {SmallIconHandle, "SmallIconHandle", 1, "smallIconHandle", S::Hex},
    {CursorHandle, "CursorHandle", 1, "cursorHandle", S::Hex},
    {BrushHandle, "BrushHandle", 1, "brushHandle", S::Hex},
    {ClassStyle, "ClassStyle", 1, "classStyle", S::Hex},
    {Class, "Class", 6, "class", S::Text},
    {Kind, "Kind", 7, "kind", S::Name},
    {Left, "Left", 7, "left", S::Integer},
    {Top, "Top", 8, "top", S::Integer},
    {Width, "Width", 6, "width", S::Integer},
    {Height, "Height", 5, "height", S::Integer},
    {Text, "Text", 7, "text", S::Text},
    {State, "State", 6, "state", S::Name},
    {Visible, "Visible", 4, "visible", S::Boolean},
    {Enabled, "Enabled", 4, "enabled", S::Boolean},
    {StayOnTop, "StayOnTop", 2, "topmost", S::Boolean},
    {Pid, "PID", 8, "pid", S::Integer},
    {Process, "Process", 4, "process", S::Text},
}};

// The table is indexed by the id: each entry must stand at its own place.
static_assert(InIdOrder(Facts) && Facts.size() == static_cast<std::size_t>(Process) + 1);

FactValue Bits(std::uint32_t value) { return {S::Hex, value, {}}; }
FactValue Bits(std::int32_t value) { return Bits(static_cast<std::uint32_t>(value)); }
FactValue Number(std::int64_t value) { return {S::Integer, value, {}}; }
FactValue Flag(bool value) { return {S::Boolean, value ? 1 : 0, {}}; }
FactValue Word(const char* name) { return {S::Name, 0, name}; }
FactValue Utf8(const std::string& windowText) { return {S::Text, 0, WindowTextToUtf8(windowText)}; }

}  // namespace

std::span<const WindowFact> WindowFacts() { return Facts; }

const WindowFact& Fact(WindowFactId id) { return Facts[static_cast<std::size_t>(id)]; }

std::vector<FactValue> ReadFacts(const TWindow& w, std::span<const WindowFactId> ids) {
  std::vector<FactValue> values;
  values.reserve(ids.size());
  bool haveBounds = false;
  TRect bounds{};
  const auto rect = [&]() -> const TRect& {
    if (!haveBounds) {
      bounds = w.BoundsRect();
      haveBounds = true;
    }
    return bounds;
  };
  // The process id is read once for the id and the name.
  std::optional<std::uint32_t> processId;
  const auto pid = [&]() {
    if (!processId) processId = w.ProcessID();
    return *processId;
  };
  for (const WindowFactId id : ids) {
    switch (id) {
      case Handle: values.push_back(Bits(w.Handle())); break;
      case ResourceID: values.push_back(Bits(w.ResourceID())); break;
      case ProcessID: values.push_back(Bits(pid())); break;
      case AppInstance: values.push_back(Bits(w.AppInstance())); break;
      case ParentHandle: values.push_back(Bits(w.ParentHandle())); break;
      case ControlID: values.push_back(Bits(w.ControlID())); break;
      case WindowFunction: values.push_back(Bits(w.WindowFunction())); break;
      case MenuHandle: values.push_back(Bits(w.MenuHandle())); break;
      case Style: values.push_back(Bits(w.Style())); break;
      case ExStyle: values.push_back(Bits(w.ExStyle())); break;
      case ClassFunction: values.push_back(Bits(w.ClassFunction())); break;
      case IconHandle: values.push_back(Bits(w.IconHandle())); break;
      case SmallIconHandle: values.push_back(Bits(w.SmallIconHandle())); break;
      case CursorHandle: values.push_back(Bits(w.CursorHandle())); break;
      case BrushHandle: values.push_back(Bits(w.BrushHandle())); break;
      case ClassStyle: values.push_back(Bits(w.ClassStyle())); break;
      case Class: values.push_back(Utf8(w.WindowClass())); break;
      case Kind: values.push_back(Word(KindName(w.Kind()))); break;
      case Left: values.push_back(Number(rect().Left)); break;
      case Top: values.push_back(Number(rect().Top)); break;
      case Width: values.push_back(Number(wm::WrapSub(rect().Right, rect().Left))); break;
      case Height: values.push_back(Number(wm::WrapSub(rect().Bottom, rect().Top))); break;
      case Text: values.push_back(Utf8(w.Text())); break;
      case State: values.push_back(Word(StateName(w.State()))); break;
      case Visible: values.push_back(Flag(w.Visible())); break;
      case Enabled: values.push_back(Flag(w.Enabled())); break;
      case StayOnTop: values.push_back(Flag(w.StayOnTop())); break;
      case Pid: values.push_back(Number(pid())); break;
      case Process: values.push_back(Utf8(TWindow::ProcessNameOf(pid()))); break;
    }
  }
  return values;
}

std::vector<FactValue> ReadFacts(const TWindow& window, std::span<const WindowFact> facts) {
  std::vector<WindowFactId> ids;
  ids.reserve(facts.size());
  for (const WindowFact& fact : facts) ids.push_back(fact.id);
  return ReadFacts(window, ids);
}

std::string FactText(const FactValue& value) {
  switch (value.shape) {
    case S::Hex: return Hex8(static_cast<std::uint32_t>(value.number));
    case S::Integer: return std::to_string(value.number);
    case S::Boolean: return value.number != 0 ? "true" : "false";
    case S::Name:
    case S::Text: return value.text;
    case S::Absent: return {};
  }
  return {};
}

std::string FactLabel(const WindowFact& fact) {
  std::string label(fact.label);
  label.append(fact.pad, ' ');
  label += "\t\t";
  return label;
}

const char* KindName(TWindowKind kind) { return kind == wkControl ? "control" : "window"; }

const char* StateName(TWindowState state) {
  switch (state) {
    case wsMinimized: return "minimized";
    case wsMaximized: return "maximized";
    default: return "normal";
  }
}

}  // namespace quendel
