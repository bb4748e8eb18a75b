// quendel list: the windows found, one row each, in enumeration order.
#include <memory>
#include <string>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

namespace {

struct ListArgs {
  SearchOptions search;
  Format format = Format::Table;
};

// JSON and CSV are written a record at a time, as each window is read; the
// JSON is what the dump of the whole array with an indent of two gives.
void WriteJsonList(const TQuendel& quendel, std::ostream& out) {
  const std::int32_t count = quendel.Count();
  if (count == 0) {
    out << "[]\n";
    return;
  }
  std::string record;
  for (std::int32_t i = 0; i < count; ++i) {
    record.assign(i == 0 ? "[\n  {\n" : ",\n  {\n");
    AppendRowJsonMembers(record, ReadRow(*quendel.Items(i)), 4);
    record += "\n  }";
    out << record;
  }
  out << "\n]\n";
}

int RunList(const ListArgs& args, std::ostream& out) {
  TQuendel quendel;
  Search(quendel, args.search);
  const std::int32_t count = quendel.Count();

  switch (args.format) {
    case Format::Json:
      WriteJsonList(quendel, out);
      break;
    case Format::Csv:
      WriteCsvRecord(out, RowHeader());
      for (std::int32_t i = 0; i < count; ++i) WriteCsvRecord(out, RowFields(ReadRow(*quendel.Items(i))));
      break;
    case Format::Table: {
      std::vector<WindowRow> rows;
      rows.reserve(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) rows.push_back(ReadRow(*quendel.Items(i)));
      // The columns of JSON and CSV with the text moved last: it is the one
      // column whose width varies a lot. Texts on one line, flags as yes/no.
      const auto columns = ListColumns();
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fact != WindowFactId::Text) order.push_back(i);
      }
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fact == WindowFactId::Text) order.push_back(i);
      }
      std::vector<std::string> header;
      for (const std::size_t i : order) header.push_back(UpperCase(columns[i].key));
      std::vector<std::vector<std::string>> cells;
      cells.reserve(rows.size());
      for (const WindowRow& row : rows) {
        std::vector<std::string>& line = cells.emplace_back();
        for (const std::size_t i : order) {
          const FactValue& value = row[i];
          switch (value.shape) {
            case FactShape::Text: line.push_back(SingleLine(value.text)); break;
            case FactShape::Boolean: line.push_back(value.number != 0 ? "yes" : "no"); break;
            default: line.push_back(FactText(value));
          }
        }
      }
      WriteTable(out, header, cells);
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
