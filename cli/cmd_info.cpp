// quendel info: everything about one window. The sixteen attribute values
// in eight hexadecimal digits, then position and size (in the client
// coordinates of the parent), text and states.
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"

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
  const std::span<const WindowFact> facts = WindowFacts();
  const std::vector<FactValue> values = ReadFacts(window, facts);
  switch (args.format) {
    case Format::Table:
      // Label, blanks, two tabs, value: the values line up at one tab stop.
      for (std::size_t i = 0; i < facts.size(); ++i) {
        out << FactLabel(facts[i]) << EscapeControls(FactText(values[i])) << "\n";
      }
      break;
    case Format::Json: {
      nlohmann::ordered_json object;
      for (std::size_t i = 0; i < facts.size(); ++i) {
        object[std::string(facts[i].key)] = FactJson(values[i]);
      }
      WriteJson(out, nlohmann::ordered_json::array({object}));
      break;
    }
    case Format::Csv: {
      std::vector<std::string> header, fields;
      for (std::size_t i = 0; i < facts.size(); ++i) {
        header.emplace_back(facts[i].key);
        fields.push_back(FactText(values[i]));
      }
      WriteCsvRecord(out, header);
      WriteCsvRecord(out, fields);
      break;
    }
  }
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
