// One element inside a window (a control its toolkit draws itself), named
// by its id. Like TWindow, a TElement holds nothing of the element: every
// read asks the current accessibility provider, every command goes to it,
// and an element that has gone away reads as gone (Read false, empty
// facts) without an error.
//
// The element facts the front ends show are written once here too: their
// labels and the blanks after them (the demo's details, `quendel info`),
// their keys (JSON and CSV), how each is read from an element and shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quendel/WindowFacts.h"
#include "quendel/a11y.h"

namespace quendel {

class TElement {
 public:
  explicit TElement(std::string id) : FId(std::move(id)) {}

  const std::string& Id() const { return FId; }
  // The element still exists (one read).
  bool IsValid() const;
  // Reads every fact at one moment; false (and an element with only its id
  // set) when it is gone.
  bool Read(a11y::Element* element) const;
  a11y::Element Facts() const;

  std::string Role() const { return Facts().role; }
  std::string Name() const { return Facts().name; }
  std::string Text() const { return Facts().text; }
  std::uint32_t States() const { return Facts().states; }
  std::vector<std::string> Actions() const { return Facts().actions; }
  WindowHandle Window() const { return Facts().window; }

  // One level of children. *gone (when given) tells that the element itself
  // has gone.
  std::vector<a11y::Element> Children(bool* gone = nullptr) const;

  // Commands; `why` gets one line when the outcome is not kDone.
  a11y::Outcome SetText(const std::string& text, std::string* why) const;
  a11y::Outcome DoAction(const std::string& action, std::string* why) const;

 private:
  std::string FId;
};

// The elements directly below a node of the tree the front ends show: the
// window's own elements below a top-level window, an element's children
// below it.
std::vector<a11y::Element> ElementTreeChildren(WindowHandle window);
std::vector<a11y::Element> ElementTreeChildren(const std::string& elementId, bool* gone = nullptr);

// The deepest element at a point of the screen inside a top-level window
// (the window on top there: accessibility layers know no stacking order).
// False where none is, or where elements cannot be read.
bool ElementAt(WindowHandle topLevel, TPoint point, a11y::Element* element);

// The words of the state bits set, in State order, separated by blanks
// ("enabled visible showing focusable").
std::string StateWords(std::uint32_t states);
// The one word of one state bit ("read-only"); empty for none.
std::string_view StateWord(a11y::State state);

enum class ElementFactId : std::uint8_t {
  Id, Window, Pid, Role, ToolkitRole, Name, Description, States, Left, Top, Width, Height,
  Actions, Text, Children,
};

struct ElementFact {
  ElementFactId id;
  std::string_view label;  // "Role"
  std::size_t pad;         // blanks after the label, so that values line up
  std::string_view key;    // "role", in JSON and CSV
  FactShape shape;         // how a known value is shown; Absent where unknown
};

// Every element fact, in the order `quendel info` and the demo show them.
std::span<const ElementFact> ElementFacts();
const ElementFact& Fact(ElementFactId id);

// The values of the facts named, from one reading: Left..Height Absent when
// the element has no rectangle, Text when it has no text, Children when it
// does not say. States and Actions as words separated by blanks.
std::vector<FactValue> ElementFactValues(const a11y::Element& element,
                                         std::span<const ElementFact> facts);
std::vector<FactValue> ElementFactValues(const a11y::Element& element);

// What stands before a value in a labelled list: the label, its blanks and
// two tab characters.
std::string FactLabel(const ElementFact& fact);

// An element on one line, for a tree: `role "name"` (the name in one-line
// form).
std::string ElementLine(const a11y::Element& element);

}  // namespace quendel
