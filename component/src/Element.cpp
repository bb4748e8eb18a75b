#include "quendel/Element.h"

#include <array>

#include "FactTables.h"
#include "quendel/TextForms.h"

namespace quendel {

namespace {

using enum ElementFactId;
using S = FactShape;

constexpr std::array<ElementFact, 15> Facts{{
    {Id, "Id", 10, "id", S::Text},
    {Window, "Window", 6, "window", S::Hex},
    {Pid, "PID", 9, "pid", S::Integer},
    {Role, "Role", 8, "role", S::Name},
    {ToolkitRole, "ToolkitRole", 1, "toolkitRole", S::Text},
    {Name, "Name", 8, "name", S::Text},
    {Description, "Description", 1, "description", S::Text},
    {States, "States", 6, "states", S::Name},
    {Left, "Left", 8, "left", S::Integer},
    {Top, "Top", 9, "top", S::Integer},
    {Width, "Width", 7, "width", S::Integer},
    {Height, "Height", 6, "height", S::Integer},
    {Actions, "Actions", 5, "actions", S::Name},
    {Text, "Text", 8, "text", S::Text},
    {Children, "Children", 4, "children", S::Integer},
}};

// The table is indexed by the id: each entry must stand at its own place.
static_assert(InIdOrder(Facts) && Facts.size() == static_cast<std::size_t>(Children) + 1);

// The words of the state bits, bit n at index n.
constexpr std::array<std::string_view, 16> StateNames{
    "enabled",    "visible",  "showing",   "focusable", "focused",  "checkable",
    "checked",    "selectable", "selected", "editable", "expandable", "expanded",
    "multi-line", "active",   "modal",     "read-only"};

a11y::Accessibility& Provider() { return a11y::CurrentAccessibility(); }

}  // namespace

bool TElement::IsValid() const { return Provider().Read(FId, nullptr); }

bool TElement::Read(a11y::Element* element) const {
  a11y::Element read;
  const bool alive = Provider().Read(FId, &read);
  if (!alive) {
    read = {};
    read.id = FId;
  }
  if (element != nullptr) *element = std::move(read);
  return alive;
}

a11y::Element TElement::Facts() const {
  a11y::Element element;
  Read(&element);
  return element;
}

std::vector<a11y::Element> TElement::Children(bool* gone) const {
  return Provider().Children(FId, gone);
}

a11y::Outcome TElement::SetText(const std::string& text, std::string* why) const {
  return Provider().SetText(FId, text, why);
}

a11y::Outcome TElement::DoAction(const std::string& action, std::string* why) const {
  return Provider().DoAction(FId, action, why);
}

std::vector<a11y::Element> ElementTreeChildren(WindowHandle window) {
  return Provider().WindowElements(window);
}

std::vector<a11y::Element> ElementTreeChildren(const std::string& elementId, bool* gone) {
  return Provider().Children(elementId, gone);
}

bool ElementAt(WindowHandle topLevel, TPoint point, a11y::Element* element) {
  a11y::Accessibility& provider = Provider();
  return topLevel != 0 && provider.Unavailable().empty() &&
         provider.ElementFromPoint(topLevel, point, element);
}

std::string_view StateWord(a11y::State state) {
  for (std::size_t bit = 0; bit < StateNames.size(); ++bit) {
    if (static_cast<std::uint32_t>(state) == (1u << bit)) return StateNames[bit];
  }
  return {};
}

std::string StateWords(std::uint32_t states) {
  std::string words;
  for (std::size_t bit = 0; bit < StateNames.size(); ++bit) {
    if ((states & (1u << bit)) == 0) continue;
    if (!words.empty()) words += ' ';
    words += StateNames[bit];
  }
  return words;
}

std::span<const ElementFact> ElementFacts() { return Facts; }

const ElementFact& Fact(ElementFactId id) { return Facts[static_cast<std::size_t>(id)]; }

std::vector<FactValue> ElementFactValues(const a11y::Element& e, std::span<const ElementFact> facts) {
  const auto absent = [] { return FactValue{S::Absent, 0, {}}; };
  const auto number = [](std::int64_t n) { return FactValue{S::Integer, n, {}}; };
  const auto text = [](S shape, std::string t) { return FactValue{shape, 0, std::move(t)}; };
  std::vector<FactValue> values;
  values.reserve(facts.size());
  for (const ElementFact& fact : facts) {
    switch (fact.id) {
      case Id: values.push_back(text(S::Text, e.id)); break;
      case Window: values.push_back({S::Hex, static_cast<std::int64_t>(e.window), {}}); break;
      case Pid: values.push_back(number(e.processId)); break;
      case Role: values.push_back(text(S::Name, e.role)); break;
      case ToolkitRole: values.push_back(text(S::Text, e.toolkitRole)); break;
      case Name: values.push_back(text(S::Text, e.name)); break;
      case Description: values.push_back(text(S::Text, e.description)); break;
      case States: values.push_back(text(S::Name, StateWords(e.states))); break;
      case Left: values.push_back(e.hasRect ? number(e.rect.Left) : absent()); break;
      case Top: values.push_back(e.hasRect ? number(e.rect.Top) : absent()); break;
      case Width:
        values.push_back(e.hasRect ? number(wm::WrapSub(e.rect.Right, e.rect.Left)) : absent());
        break;
      case Height:
        values.push_back(e.hasRect ? number(wm::WrapSub(e.rect.Bottom, e.rect.Top)) : absent());
        break;
      case Actions: {
        std::string words;
        for (const std::string& action : e.actions) {
          if (!words.empty()) words += ' ';
          words += action;
        }
        values.push_back(text(S::Name, std::move(words)));
        break;
      }
      case Text: values.push_back(e.hasText ? text(S::Text, e.text) : absent()); break;
      case Children: values.push_back(e.childCount >= 0 ? number(e.childCount) : absent()); break;
    }
  }
  return values;
}

std::vector<FactValue> ElementFactValues(const a11y::Element& element) {
  return ElementFactValues(element, Facts);
}

std::string FactLabel(const ElementFact& fact) {
  std::string label(fact.label);
  label.append(fact.pad, ' ');
  label += "\t\t";
  return label;
}

std::string ElementLine(const a11y::Element& element) {
  return element.role + " \"" + SingleLine(element.name) + "\"";
}

}  // namespace quendel
