// quendel pick: waits for a click anywhere on the screen and shows the
// window under the pointer as `info` does, with the handle of its top-level
// window in a field `toplevel` and, in a last field `element`, the id of the
// deepest element under the pointer inside that top-level window (none
// where its toolkit reports no elements there).
#include <memory>

#include "commands.h"
#include "info_output.h"
#include "quendel/Element.h"
#include "quendel/WindowTree.h"

namespace quendel::cli {

namespace {

struct PickArgs {
  Format format = Format::Table;
};

int RunPick(const PickArgs& args, std::ostream& out, std::ostream& err) {
  TPoint point;
  switch (wm::CurrentWindowManager().TrackClick(&point)) {
    case 1: break;
    case 0:
      err << "quendel: picking was cancelled\n";
      return ExitFailure;
    case -2:
      err << "quendel: the keyboard cannot be watched (another program holds it), so Escape could not cancel\n";
      return ExitFailure;
    default:
      err << "quendel: the pointer cannot be watched (another program holds it, or this desktop offers no picking)\n";
      return ExitFailure;
  }
  const WindowHandle handle = wm::WindowFromPoint(point);
  if (handle == 0) {
    err << "quendel: no window at " << point.X << "," << point.Y << "\n";
    return ExitFailure;
  }
  std::vector<InfoField> fields = InfoFields(TWindow(handle));
  const WindowHandle topLevel = TopLevelOf(handle);
  fields.push_back({"TopLevel", 2, "toplevel", {FactShape::Hex, topLevel, {}}});
  a11y::Element element;
  fields.push_back({"Element", 3, "element",
                    ElementAt(topLevel, point, &element) ? FactValue{FactShape::Text, 0, element.id}
                                                         : FactValue{FactShape::Absent, 0, {}}});
  WriteInfo(fields, args.format, out);
  return ExitOk;
}

}  // namespace

CLI::App* AddPickCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<PickArgs>();
  CLI::App* command = app.add_subcommand(
      "pick", "Wait for a click on a window and show it as info does, with its top-level "
              "window's handle and the element clicked (Escape or a right click cancels)");
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunPick(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
