// The AT-SPI backend from the command line, for the test stage and the
// benchmark (until the tool has its element commands):
//   atspi_tree tree PID             the tree of that process's application,
//                                    in the form of dump.py
//   atspi_tree time PID             reads that tree; prints elements and ms
//                                    (from before the bus is reached)
//   atspi_tree time-full PID        likewise, every fact of every element
//                                    (description, actions, text too)
//   atspi_tree find PID ROLE NAME   the id of the first element with that
//                                    AT-SPI role and name
//   atspi_tree elements WINDOW      the window's elements: id and line
//   atspi_tree level WINDOW         reads them; prints elements and ms
//   atspi_tree frame WINDOW         what the window manager says lies around
//                                    and inside the window: "frame L R T B
//                                    shadow L R T B", or "unknown"
//   atspi_tree read ID              one element's line, window and text
//   atspi_tree at WINDOW X Y        the element at a screen point
//   atspi_tree set ID TEXT          exit 0 done, 3 refused, 4 gone, 1 failed
//   atspi_tree do ID ACTION         likewise
//   atspi_tree watch N              the first N events (at most 10 s)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quendel/atspi/AtspiAccessibility.h"

namespace {

using quendel::a11y::Element;
using quendel::a11y::Outcome;

std::string Line(const Element& e, int depth) {
  static const struct {
    quendel::a11y::State bit;
    const char* name;
  } kNames[] = {
      // Sorted by name, as dump.py sorts them.
      {quendel::a11y::kActive, "active"},         {quendel::a11y::kCheckable, "checkable"},
      {quendel::a11y::kChecked, "checked"},       {quendel::a11y::kEditable, "editable"},
      {quendel::a11y::kEnabled, "enabled"},       {quendel::a11y::kExpandable, "expandable"},
      {quendel::a11y::kExpanded, "expanded"},     {quendel::a11y::kFocusable, "focusable"},
      {quendel::a11y::kFocused, "focused"},       {quendel::a11y::kModal, "modal"},
      {quendel::a11y::kMultiLine, "multi-line"},  {quendel::a11y::kReadOnly, "read-only"},
      {quendel::a11y::kSelectable, "selectable"}, {quendel::a11y::kSelected, "selected"},
      {quendel::a11y::kShowing, "showing"},       {quendel::a11y::kVisible, "visible"},
  };
  std::string states;
  for (const auto& s : kNames) {
    if (e.states & s.bit) states += (states.empty() ? "" : " ") + std::string(s.name);
  }
  std::string name;
  for (const char c : e.name) name += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::string where = "-";
  if (e.hasRect) {
    where = std::to_string(e.rect.Left) + "," + std::to_string(e.rect.Top) + "," +
            std::to_string(e.rect.Right - e.rect.Left) + "," + std::to_string(e.rect.Bottom - e.rect.Top);
  }
  return std::string(2 * (depth - 1), ' ') + e.toolkitRole + " | " + name + " | " + states + " | " + where;
}

std::string AppOf(quendel::atspi::AtspiAccessibility& a11y, const char* pid) {
  const auto want = static_cast<std::uint32_t>(std::strtoul(pid, nullptr, 10));
  for (const auto& app : a11y.Applications()) {
    if (app.processId == want) return app.id;
  }
  return {};
}

int Report(Outcome outcome, const std::string& why) {
  static const char* kWords[] = {"done", "refused", "gone", "failed"};
  std::printf("%s%s%s\n", kWords[static_cast<int>(outcome)], why.empty() ? "" : ": ", why.c_str());
  switch (outcome) {
    case Outcome::kDone: return 0;
    case Outcome::kRefused: return 3;
    case Outcome::kGone: return 4;
    case Outcome::kFailed: return 1;
  }
  return 1;
}

void OnEvent(const quendel::a11y::ElementEvent& event, std::intptr_t) {
  static const char* kKinds[] = {"name", "text", "state", "children"};
  std::printf("%s %s %#x\n", kKinds[static_cast<int>(event.kind)], event.id.c_str(), event.window);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: atspi_tree tree|time|find|elements|read|at|set|do|watch ...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto a11y = quendel::atspi::CreateAtspiAccessibility();
  if (const std::string why = a11y->Unavailable(); !why.empty()) {
    std::fprintf(stderr, "atspi_tree: %s\n", why.c_str());
    return 1;
  }
  const std::string command = argv[1];
  if ((command == "tree" || command == "time" || command == "time-full") && argc == 3) {
    const std::string app = AppOf(*a11y, argv[2]);
    if (app.empty()) return 1;
    // The lines show an element's outline: only that is read.
    const auto tree = a11y->Subtree(app, -1, command == "time-full" ? quendel::atspi::Detail::kFull
                                                                  : quendel::atspi::Detail::kOutline);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (command != "tree") {
      std::printf("%zu %.1f\n", tree.size(), ms);
    } else {
      for (const auto& node : tree) std::printf("%s\n", Line(node.element, node.depth).c_str());
    }
    return 0;
  }
  if (command == "find" && argc == 5) {
    const std::string app = AppOf(*a11y, argv[2]);
    for (const auto& node : a11y->Subtree(app)) {
      if (node.element.toolkitRole == argv[3] && node.element.name == argv[4]) {
        std::printf("%s\n", node.element.id.c_str());
        return 0;
      }
    }
    return 1;
  }
  if (command == "elements" && argc == 3) {
    const auto window = static_cast<quendel::WindowHandle>(std::strtoul(argv[2], nullptr, 0));
    for (const auto& e : a11y->WindowElements(window)) std::printf("%s %s\n", e.id.c_str(), Line(e, 1).c_str());
    return 0;
  }
  if (command == "level" && argc == 3) {
    const auto window = static_cast<quendel::WindowHandle>(std::strtoul(argv[2], nullptr, 0));
    const auto start = std::chrono::steady_clock::now();
    const auto level = a11y->WindowElements(window);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.1f\n", level.size(), ms);
    return 0;
  }
  if (command == "frame" && argc == 3) {
    const auto window = static_cast<quendel::WindowHandle>(std::strtoul(argv[2], nullptr, 0));
    quendel::TFrameExtents frame, shadow;
    if (quendel::wm::GetFrameExtents(window, &frame, &shadow) == 0) {
      std::printf("unknown\n");
      return 1;
    }
    std::printf("frame %d %d %d %d shadow %d %d %d %d\n", frame.Left, frame.Right, frame.Top, frame.Bottom,
                shadow.Left, shadow.Right, shadow.Top, shadow.Bottom);
    return 0;
  }
  if (command == "read" && argc == 3) {
    Element e;
    if (!a11y->Read(argv[2], &e)) return 4;
    std::printf("%s\n%#x\n%s\n", Line(e, 1).c_str(), e.window, e.hasText ? e.text.c_str() : "");
    return 0;
  }
  if (command == "at" && argc == 5) {
    const auto window = static_cast<quendel::WindowHandle>(std::strtoul(argv[2], nullptr, 0));
    Element e;
    if (!a11y->ElementFromPoint(window, {std::atoi(argv[3]), std::atoi(argv[4])}, &e)) return 1;
    std::printf("%s\n", Line(e, 1).c_str());
    return 0;
  }
  if (command == "set" && argc == 4) {
    std::string why;
    const Outcome outcome = a11y->SetText(argv[2], argv[3], &why);
    return Report(outcome, why);
  }
  if (command == "do" && argc == 4) {
    std::string why;
    const Outcome outcome = a11y->DoAction(argv[2], argv[3], &why);
    return Report(outcome, why);
  }
  if (command == "watch" && argc == 3) {
    if (!a11y->Watch(&OnEvent, 0)) return 1;
    std::printf("watching\n");
    std::fflush(stdout);
    int seen = 0;
    const int want = std::atoi(argv[2]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen < want && std::chrono::steady_clock::now() < end) seen += a11y->PumpEvents(200);
    return seen >= want ? 0 : 1;
  }
  std::fprintf(stderr, "atspi_tree: unknown command or arguments\n");
  return 2;
}
