// quendel elements: the elements inside a window (or below an element),
// depth first, each with its depth and its parent; optionally only some
// levels, roles or names.
#include <algorithm>
#include <memory>

#include "commands.h"
#include "elements.h"
#include "output.h"

namespace quendel::cli {

namespace {

struct ElementsArgs {
  Target target;
  std::optional<std::int32_t> depth;
  std::optional<std::string> role;
  std::optional<std::string> name;
  Format format = Format::Table;
};

bool Keeps(const ElementsArgs& args, const a11y::Element& element) {
  if (args.role && element.role != *args.role) return false;
  if (args.name && UpperCase(element.name).find(UpperCase(*args.name)) == std::string::npos) {
    return false;
  }
  return true;
}

int RunElements(const ElementsArgs& args, std::ostream& out, std::ostream& err) {
  const Target& target = args.target;
  if (!target.IsElement() && !TWindow(target.handle).IsValid()) {
    ReportNoWindow(err, target.handle);
    return ExitFailure;
  }
  if (!ElementsReachable(err)) return ExitFailure;
  if (target.IsElement() && !TElement(target.element).IsValid()) {
    ReportNoElement(err, target.element);
    return ExitFailure;
  }
  std::vector<WalkedElement> found;
  WalkElements(target, args.depth.value_or(0), [&](const WalkedElement& at) {
    if (Keeps(args, at.element)) found.push_back(at);
  });

  switch (args.format) {
    case Format::Table: {
      std::vector<std::vector<std::string>> rows;
      rows.reserve(found.size());
      for (const WalkedElement& at : found) {
        const std::vector<FactValue> v = ElementFactValues(at.element);
        const auto text = [&v](ElementFactId id) { return FactText(v[static_cast<std::size_t>(id)]); };
        rows.push_back({EscapeControls(at.element.id),
                        std::string(static_cast<std::size_t>(at.depth - 1) * 2, ' ') + SingleLine(at.element.role),
                        SingleLine(at.element.name), text(ElementFactId::States),
                        text(ElementFactId::Left), text(ElementFactId::Top),
                        text(ElementFactId::Width), text(ElementFactId::Height)});
      }
      WriteTable(out, {"ID", "ROLE", "NAME", "STATES", "LEFT", "TOP", "WIDTH", "HEIGHT"}, rows);
      break;
    }
    case Format::Json: {
      auto array = nlohmann::ordered_json::array();
      for (const WalkedElement& at : found) {
        nlohmann::ordered_json object;
        object["depth"] = at.depth;
        object["parent"] = at.parent.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(at.parent);
        object.update(ElementJson(at.element));
        array.push_back(std::move(object));
      }
      WriteJson(out, array);
      break;
    }
    case Format::Csv: {
      std::vector<std::string> header = ElementHeader();
      header.insert(header.begin(), {"depth", "parent"});
      WriteCsvRecord(out, header);
      for (const WalkedElement& at : found) {
        std::vector<std::string> fields = ElementFields(at.element);
        fields.insert(fields.begin(), {std::to_string(at.depth), at.parent});
        WriteCsvRecord(out, fields);
      }
      break;
    }
  }
  return ExitOk;
}

}  // namespace

CLI::App* AddElementsCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<ElementsArgs>();
  CLI::App* command = app.add_subcommand(
      "elements",
      "Show the elements inside a window (the controls its toolkit draws, through the "
      "accessibility layer) or below an element, depth first");
  AddTargetArgument(*command, args->target);
  AddNumberOption(*command, "--depth", args->depth,
                  "Go down at most N levels (1: the window's own elements only)", 1);
  std::vector<std::string> roles;
  for (const std::string_view role : a11y::Roles()) roles.emplace_back(role);
  command
      ->add_option_function<std::string>(
          "--role", [args](const std::string& role) { args->role = role; },
          "Keep the elements of this role (button, entry, label, ...; see the manual page)")
      ->type_name("ROLE")
      ->check(CLI::IsMember(roles).description(""));
  command->add_option_function<std::string>(
      "--name", [args](const std::string& name) { args->name = name; },
      "Keep the elements whose name contains TEXT, in any letter case");
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunElements(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
