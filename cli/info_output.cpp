#include "info_output.h"

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

namespace {

// What Left and Top are counted from, in words: the window model gives a
// child window's and an owned window's position in the client coordinates
// of its parent or owner, which a reader comparing with the screen (with
// xwininfo, say) needs to be told.
FactValue Origin(const TWindow& window, WindowHandle parent, TWindowKind kind) {
  if (parent == 0) return {FactShape::Text, 0, "screen"};
  const TRect onScreen = window.WindowRect();
  return {FactShape::Text, 0,
          std::string("client area of ") + (kind == wkControl ? "parent " : "owner ") +
              Hex8(parent) + " (on screen: " + std::to_string(onScreen.Left) + ", " +
              std::to_string(onScreen.Top) + ")"};
}

}  // namespace

std::vector<InfoField> InfoFields(const TWindow& window) {
  const std::span<const WindowFact> facts = WindowFacts();
  std::vector<FactValue> values = ReadFacts(window, facts);
  // The facts are in id order.
  const auto at = [](WindowFactId id) { return static_cast<std::size_t>(id); };
  const auto parent = static_cast<WindowHandle>(values[at(WindowFactId::ParentHandle)].number);
  const TWindowKind kind =
      values[at(WindowFactId::Kind)].text == KindName(wkControl) ? wkControl : wkWindow;
  std::vector<InfoField> fields;
  fields.reserve(facts.size() + 1);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (facts[i].id == WindowFactId::Left) {
      fields.push_back({"Origin", 5, "origin", Origin(window, parent, kind), true});
    }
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
      for (const InfoField& f : fields) {
        if (!f.tableOnly) object[f.key] = FactJson(f.value);
      }
      WriteJson(out, nlohmann::ordered_json::array({object}));
      break;
    }
    case Format::Csv: {
      std::vector<std::string> header, values;
      for (const InfoField& f : fields) {
        if (f.tableOnly) continue;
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
