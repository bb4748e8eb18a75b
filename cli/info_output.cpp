#include "info_output.h"

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

std::vector<InfoField> InfoFields(const TWindow& window) {
  const std::span<const WindowFact> facts = WindowFacts();
  std::vector<FactValue> values = ReadFacts(window, facts);
  std::vector<InfoField> fields;
  fields.reserve(facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    fields.push_back({std::string(facts[i].label), facts[i].pad, std::string(facts[i].key),
                      std::move(values[i])});
  }
  return fields;
}

void WriteInfo(const std::vector<InfoField>& fields, Format format, std::ostream& out) {
  switch (format) {
    case Format::Table:
      // Label, blanks, two tabs, value: the values line up at one tab stop.
      for (const InfoField& f : fields) {
        out << f.label << std::string(f.pad, ' ') << "\t\t" << EscapeControls(FactText(f.value))
            << "\n";
      }
      break;
    case Format::Json: {
      nlohmann::ordered_json object;
      for (const InfoField& f : fields) object[f.key] = FactJson(f.value);
      WriteJson(out, nlohmann::ordered_json::array({object}));
      break;
    }
    case Format::Csv: {
      std::vector<std::string> header, values;
      for (const InfoField& f : fields) {
        header.push_back(f.key);
        values.push_back(FactText(f.value));
      }
      WriteCsvRecord(out, header);
      WriteCsvRecord(out, values);
      break;
    }
  }
}

}  // namespace quendel::cli
