// quendel info: everything about one window. The sixteen attribute values
// in eight hexadecimal digits, then position and size (in the client
// coordinates of the parent), text and states. Given an element id, every
// fact of the element.
#include <memory>

#include "commands.h"
#include "elements.h"
#include "info_output.h"

namespace quendel::cli {

namespace {

struct InfoArgs {
  Target target;
  Format format = Format::Table;
};

int RunInfo(const InfoArgs& args, std::ostream& out, std::ostream& err) {
  if (args.target.IsElement()) {
    if (!ElementsReachable(err)) return ExitFailure;
    a11y::Element element;
    if (!TElement(args.target.element).Read(&element)) {
      ReportNoElement(err, args.target.element);
      return ExitFailure;
    }
    WriteInfo(ElementInfoFields(element), args.format, out);
    return ExitOk;
  }
  const TWindow window(args.target.handle);
  if (!window.IsValid()) {
    ReportNoWindow(err, args.target.handle);
    return ExitFailure;
  }
  // Should the window go away from here on, the values read are those of
  // a window that no longer exists (zeros, empty texts): still a result.
  WriteInfo(InfoFields(window), args.format, out);
  return ExitOk;
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<InfoArgs>();
  CLI::App* command = app.add_subcommand(
      "info", "Show one window: its handles, identifiers and styles, position, size, text "
              "and states; or one element: its role, name, states, rectangle, actions and text");
  AddTargetArgument(*command, args->target);
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunInfo(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
