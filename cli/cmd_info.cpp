// quendel info: everything about one window. The sixteen attribute values
// in eight hexadecimal digits, then position and size (in the client
// coordinates of the parent), text and states.
#include <memory>

#include "commands.h"
#include "info_output.h"

namespace quendel::cli {

namespace {

struct InfoArgs {
  WindowHandle handle = 0;
  Format format = Format::Table;
};

int RunInfo(const InfoArgs& args, std::ostream& out, std::ostream& err) {
  const TWindow window(args.handle);
  if (!window.IsValid()) {
    ReportNoWindow(err, args.handle);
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
              "and states");
  AddHandleArgument(*command, args->handle);
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunInfo(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
