// quendel list: the windows found, one row each, in enumeration order.
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

namespace {

struct ListArgs {
  SearchOptions search;
  Format format = Format::Table;
};

int RunList(const ListArgs& args, std::ostream& out) {
  TQuendel quendel;
  Search(quendel, args.search);
  const std::int32_t count = quendel.Count();
  std::vector<WindowRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) rows.push_back(ReadRow(*quendel.Items(i)));

  switch (args.format) {
    case Format::Json: {
      auto array = nlohmann::ordered_json::array();
      for (const WindowRow& row : rows) array.push_back(RowJson(row));
      WriteJson(out, array);
      break;
    }
    case Format::Csv:
      WriteCsvRecord(out, RowHeader());
      for (const WindowRow& row : rows) WriteCsvRecord(out, RowFields(row));
      break;
    case Format::Table: {
      // The text goes last: it is the one column whose width varies a lot.
      std::vector<std::vector<std::string>> cells;
      cells.reserve(rows.size());
      for (const WindowRow& row : rows) {
        cells.push_back({Hex8(row.handle), Hex8(row.parent), KindName(row.kind),
                         SingleLine(row.klass), std::to_string(row.left),
                         std::to_string(row.top), std::to_string(row.width),
                         std::to_string(row.height), row.visible ? "yes" : "no",
                         StateName(row.state), SingleLine(row.text)});
      }
      WriteTable(out,
                 {"HANDLE", "PARENT", "KIND", "CLASS", "LEFT", "TOP", "WIDTH", "HEIGHT",
                  "VISIBLE", "STATE", "TEXT"},
                 cells);
      break;
    }
  }
  return ExitOk;
}

}  // namespace

CLI::App* AddListCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<ListArgs>();
  CLI::App* command = app.add_subcommand(
      "list", "List the windows found: each top-level window followed by its descendants");
  AddSearchOptions(*command, args->search);
  AddFormatOption(*command, args->format);
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream&) { return RunList(*args, out); };
  });
  return command;
}

}  // namespace quendel::cli
