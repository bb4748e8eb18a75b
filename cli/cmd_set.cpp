// quendel set: changes one window. Only the values given are written, in
// a fixed order: state, visibility, enabled state, always-on-top state,
// left, top, width, height, text. Each write takes effect at once and
// reads the window afresh (a new left keeps the current width, and so on).
#include <limits>
#include <memory>
#include <optional>

#include "commands.h"
#include "quendel/WindowText.h"

namespace quendel::cli {

namespace {

struct SetArgs {
  WindowHandle handle = 0;
  std::optional<TWindowState> state;
  std::optional<bool> visible, enabled, topmost;
  std::optional<std::int32_t> left, top, width, height;
  std::optional<std::string> text;
};

int RunSet(const SetArgs& args, std::ostream& err) {
  const TWindow window(args.handle);
  if (!window.IsValid()) {
    ReportNoWindow(err, args.handle);
    return ExitFailure;
  }
  // A window that goes away half-way simply ignores the remaining writes.
  if (args.state) window.SetState(*args.state);
  if (args.visible) window.SetVisible(*args.visible);
  if (args.enabled) window.SetEnabled(*args.enabled);
  if (args.topmost) window.SetStayOnTop(*args.topmost);
  if (args.left) window.SetLeft(*args.left);
  if (args.top) window.SetTop(*args.top);
  if (args.width) window.SetWidth(*args.width);
  if (args.height) window.SetHeight(*args.height);
  if (args.text) window.SetText(WindowTextFromUtf8(*args.text));
  return ExitOk;
}

template <typename T>
CLI::Option* AddValue(CLI::App& command, const std::string& name, std::optional<T>& target,
                      const std::string& description) {
  return command.add_option_function<T>(
      name, [&target](const T& value) { target = value; }, description);
}

}  // namespace

CLI::App* AddSetCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<SetArgs>();
  CLI::App* command = app.add_subcommand(
      "set", "Change one window: only the values given are written, in the order state, "
             "visible, enabled, topmost, left, top, width, height, text");
  AddHandleArgument(*command, args->handle);

  command
      ->add_option_function<std::string>(
          "--state",
          [args](const std::string& name) {
            args->state = name == "maximized"   ? wsMaximized
                          : name == "minimized" ? wsMinimized
                                                : wsNormal;
          },
          "Show state")
      ->type_name("normal|minimized|maximized")
      ->check(OneOf({"normal", "minimized", "maximized"}));
  AddValue(*command, "--visible", args->visible, "Show (true) or hide (false) the window")
      ->type_name("BOOL");
  AddValue(*command, "--enabled", args->enabled, "Enable or disable the window for input")
      ->type_name("BOOL");
  AddValue(*command, "--topmost", args->topmost, "Keep the window above the others, or not")
      ->type_name("BOOL");
  AddValue(*command, "--left", args->left,
           "Left edge, in the client coordinates of the parent (the screen for a top-level "
           "window)")
      ->type_name("N");
  AddValue(*command, "--top", args->top, "Top edge, in the same coordinates as --left")
      ->type_name("N");
  const CLI::Range size(0, std::numeric_limits<std::int32_t>::max(), "0 or more");
  AddValue(*command, "--width", args->width, "Width")->type_name("N")->check(size);
  AddValue(*command, "--height", args->height, "Height")->type_name("N")->check(size);
  AddValue(*command, "--text", args->text, "The window's text (an empty TEXT clears it)")
      ->type_name("TEXT");

  command->callback([args, &runner] {
    runner = [args](std::ostream&, std::ostream& err) { return RunSet(*args, err); };
  });
  return command;
}

}  // namespace quendel::cli
