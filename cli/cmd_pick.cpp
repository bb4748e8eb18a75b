// quendel pick: waits for a click anywhere on the screen and shows the
// window under the pointer as `info` does, with the handle of its top-level
// window in a last field `toplevel`.
#include <memory>

#include "commands.h"
#include "info_output.h"

namespace quendel::cli {

namespace {

struct PickArgs {
  Format format = Format::Table;
};

// The window itself when it is top-level, else the first ancestor that is.
WindowHandle TopLevelOf(WindowHandle handle) {
  WindowHandle at = handle;
  // A parent chain is finite; the bound only guards against a desktop that
  // changes while it is walked.
  for (int depth = 0; depth < 4096 && at != 0; ++depth) {
    const TWindow window(at);
    if (window.Kind() != wkControl) return at;
    at = window.ParentHandle();
  }
  return handle;
}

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
  fields.push_back({"TopLevel", 2, "toplevel", {FactShape::Hex, TopLevelOf(handle), {}}});
  WriteInfo(fields, args.format, out);
  return ExitOk;
}

}  // namespace

CLI::App* AddPickCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<PickArgs>();
  CLI::App* command = app.add_subcommand(
      "pick", "Wait for a click on a window and show it as info does, with its top-level "
              "window's handle (Escape or a right click cancels)");
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunPick(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
