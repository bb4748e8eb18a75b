// quendel do: performs one of an element's actions (press, focus, toggle,
// ...: the names `info` lists under Actions). An action the element does
// not offer, or one its toolkit refuses, is told and exits with
// ExitNotKept.
#include <memory>

#include "commands.h"
#include "elements.h"
#include "output.h"

namespace quendel::cli {

namespace {

struct DoArgs {
  Target target;
  std::string action;
};

int RunDo(const DoArgs& args, std::ostream& err) {
  if (!ElementsReachable(err)) return ExitFailure;
  const TElement element(args.target.element);
  a11y::Element facts;
  if (!element.Read(&facts)) {
    ReportNoElement(err, element.Id());
    return ExitFailure;
  }
  std::string why;
  return ReportOutcome(element.DoAction(args.action, &why), element.Id(), why, err);
}

}  // namespace

CLI::App* AddDoCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<DoArgs>();
  CLI::App* command = app.add_subcommand(
      "do", "Perform an action of an element (press, focus, toggle, ...: as info lists them)");
  command
      ->add_option_function<std::string>(
          "ELEMENT", [args](const std::string& id) { args->target.element = id; },
          "The element's id, as `elements` prints it")
      ->required()
      ->type_name("ELEMENT")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return a11y::IsElementId(text) ? std::string()
                                           : "'" + text + "' is not an element id (it holds a '/')";
          },
          ""));
  command->add_option("ACTION", args->action, "The action's name")->required()->type_name("ACTION");
  command->callback([args, &runner] {
    runner = [args](std::ostream&, std::ostream& err) { return RunDo(*args, err); };
  });
  return command;
}

}  // namespace quendel::cli
