// What the commands that show or command elements share: an argument that
// names a window or an element, walking a window's elements, and writing
// one element as a tree line, a JSON object or CSV fields.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "info_output.h"
#include "quendel/Element.h"

namespace quendel::cli {

// A window handle or an element id (a11y::IsElementId: it holds a '/').
struct Target {
  WindowHandle handle = 0;
  std::string element;  // empty: the handle names the target
  bool IsElement() const { return !element.empty(); }
};

// The positional argument of `info`, `highlight`, `set`, `elements`: a
// window handle as AddHandleArgument takes it, or an element id.
void AddTargetArgument(CLI::App& command, Target& target, const std::string& name = "HANDLE");

// The message for an id that names no element (any more).
void ReportNoElement(std::ostream& err, const std::string& id);

// True when elements can be read; else writes why not (one line) to err,
// and the command ends with ExitFailure.
bool ElementsReachable(std::ostream& err);

// An element found on a walk, with its depth below the node the walk began
// at (1: a direct child) and its parent's id (empty below a window).
struct WalkedElement {
  a11y::Element element;
  int depth = 1;
  std::string parent;
};

// The elements below a window or element, depth first, each followed by its
// own, down to maxDepth levels (0: all). An element that goes away during
// the walk is left out with what was below it; so is an id met twice (a
// toolkit that puts one node under two parents), so the walk always ends.
void WalkElements(const Target& from, int maxDepth,
                  const std::function<void(const WalkedElement&)>& visit);

// Every element fact as `info` shows it.
std::vector<InfoField> ElementInfoFields(const a11y::Element& element);

// The element's facts under their keys.
nlohmann::ordered_json ElementJson(const a11y::Element& element);
// The facts' keys and the element's values as CSV text (absent ones empty).
std::vector<std::string> ElementHeader();
std::vector<std::string> ElementFields(const a11y::Element& element);

// The line of an element in a tree: `id role "name"`, the name with its
// controls escaped.
std::string ElementTreeLine(const a11y::Element& element);

// The exit code and message of a command's outcome: ExitOk, ExitNotKept
// (refused, with why), ExitFailure (gone, or the layer did not answer).
int ReportOutcome(a11y::Outcome outcome, const std::string& id, const std::string& why,
                  std::ostream& err);

}  // namespace quendel::cli
