#include "elements.h"

#include <unordered_set>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

void AddTargetArgument(CLI::App& command, Target& target, const std::string& name) {
  const CLI::Validator isTarget(
      [](std::string& text) -> std::string {
        if (a11y::IsElementId(text) || ParseHandle(text)) return {};
        return "'" + text +
               "' is neither a window handle (give 0x and hex digits, eight hex digits, or a "
               "decimal number) nor an element id (it holds a '/')";
      },
      "");
  command
      .add_option_function<std::string>(
          name,
          [&target](const std::string& text) {
            if (a11y::IsElementId(text)) {
              target.element = text;
            } else {
              target.handle = *ParseHandle(text);
            }
          },
          "The window (0x00400001, 00400001 as printed, or 4194305) or an element (its id, as "
          "`elements` prints it)")
      ->required()
      ->type_name(name)
      ->check(isTarget);
}

void ReportNoElement(std::ostream& err, const std::string& id) {
  err << "quendel: no element has the id " << EscapeControls(id) << "\n";
}

bool ElementsReachable(std::ostream& err) {
  std::string reason = a11y::CurrentAccessibility().Unavailable();
  if (reason.empty()) return true;
  for (char& c : reason) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  err << "quendel: " << reason << "\n";
  return false;
}

void WalkElements(const Target& from, int maxDepth,
                  const std::function<void(const WalkedElement&)>& visit) {
  // Depth first without recursion: the stack holds the elements still to
  // be visited, the last one first.
  std::vector<WalkedElement> stack;
  std::unordered_set<std::string> met;
  const auto push = [&](std::vector<a11y::Element> level, int depth, const std::string& parent) {
    for (auto it = level.rbegin(); it != level.rend(); ++it) {
      stack.push_back({std::move(*it), depth, parent});
    }
  };
  push(from.IsElement() ? ElementTreeChildren(from.element) : ElementTreeChildren(from.handle), 1, from.element);
  while (!stack.empty()) {
    WalkedElement at = std::move(stack.back());
    stack.pop_back();
    if (at.element.id.empty() || !met.insert(at.element.id).second) continue;
    visit(at);
    if (maxDepth != 0 && at.depth >= maxDepth) continue;
    if (at.element.childCount == 0) continue;
    bool gone = false;
    std::vector<a11y::Element> children = ElementTreeChildren(at.element.id, &gone);
    if (!gone) push(std::move(children), at.depth + 1, at.element.id);
  }
}

std::vector<InfoField> ElementInfoFields(const a11y::Element& element) {
  const auto facts = ElementFacts();
  std::vector<FactValue> values = ElementFactValues(element, facts);
  std::vector<InfoField> fields;
  fields.reserve(facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    fields.push_back({std::string(facts[i].label), facts[i].pad, std::string(facts[i].key),
                      std::move(values[i])});
  }
  return fields;
}

nlohmann::ordered_json ElementJson(const a11y::Element& element) {
  const auto facts = ElementFacts();
  const std::vector<FactValue> values = ElementFactValues(element, facts);
  nlohmann::ordered_json object;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (facts[i].id == ElementFactId::Actions) {
      object[std::string(facts[i].key)] = element.actions;
    } else {
      object[std::string(facts[i].key)] = FactJson(values[i]);
    }
  }
  return object;
}

std::vector<std::string> ElementHeader() {
  std::vector<std::string> header;
  for (const ElementFact& fact : ElementFacts()) header.emplace_back(fact.key);
  return header;
}

std::vector<std::string> ElementFields(const a11y::Element& element) {
  std::vector<std::string> fields;
  for (const FactValue& value : ElementFactValues(element)) fields.push_back(FactText(value));
  return fields;
}

std::string ElementTreeLine(const a11y::Element& element) {
  return EscapeControls(element.id) + " " + EscapeControls(element.role) + " \"" +
         EscapeControls(element.name) + "\"";
}

int ReportOutcome(a11y::Outcome outcome, const std::string& id, const std::string& why,
                  std::ostream& err) {
  const auto line = [&why](const char* otherwise) {
    std::string text = why.empty() ? otherwise : why;
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
  };
  switch (outcome) {
    case a11y::Outcome::kDone: return ExitOk;
    case a11y::Outcome::kRefused:
      err << "quendel: " << EscapeControls(id) << ": " << line("refused") << "\n";
      return ExitNotKept;
    case a11y::Outcome::kGone: ReportNoElement(err, id); return ExitFailure;
    case a11y::Outcome::kFailed:
      err << "quendel: " << line("the accessibility layer did not answer") << "\n";
      return ExitFailure;
  }
  return ExitFailure;
}

}  // namespace quendel::cli
