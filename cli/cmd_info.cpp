// quendel info: everything about one window. The sixteen attribute values
// in eight hexadecimal digits, then position and size (in the client
// coordinates of the parent), text and states.
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"
#include "quendel/WindowText.h"

namespace quendel::cli {

namespace {

struct InfoArgs {
  WindowHandle handle = 0;
  Format format = Format::Table;
};

struct Field {
  const char* label;  // in table output
  int spaces;         // blanks after the label in table output
  const char* key;    // in JSON and CSV
  nlohmann::ordered_json value;
};

std::vector<Field> ReadFields(const TWindow& w) {
  const auto hex = [](auto v) { return nlohmann::ordered_json(Hex8(v)); };
  const TRect bounds = w.BoundsRect();
  return {
      {"Handle", 5, "handle", hex(w.Handle())},
      {"ResourceID", 1, "resourceId", hex(w.ResourceID())},
      {"ProcessID", 1, "processId", hex(w.ProcessID())},
      {"AppInstance", 1, "appInstance", hex(w.AppInstance())},
      {"ParentHandle", 1, "parentHandle", hex(w.ParentHandle())},
      {"ControlID", 1, "controlId", hex(w.ControlID())},
      {"WindowFunction", 1, "windowFunction", hex(w.WindowFunction())},
      {"MenuHandle", 1, "menuHandle", hex(w.MenuHandle())},
      {"Style", 8, "style", hex(w.Style())},
      {"ExStyle", 4, "exStyle", hex(w.ExStyle())},
      {"ClassFunction", 1, "classFunction", hex(w.ClassFunction())},
      {"IconHandle", 1, "iconHandle", hex(w.IconHandle())},
      {"SmallIconHandle", 1, "smallIconHandle", hex(w.SmallIconHandle())},
      {"CursorHandle", 1, "cursorHandle", hex(w.CursorHandle())},
      {"BrushHandle", 1, "brushHandle", hex(w.BrushHandle())},
      {"ClassStyle", 1, "classStyle", hex(w.ClassStyle())},
      {"Class", 6, "class", WindowTextToUtf8(w.WindowClass())},
      {"Kind", 7, "kind", KindName(w.Kind())},
      {"Left", 7, "left", bounds.Left},
      {"Top", 8, "top", bounds.Top},
      {"Width", 6, "width", wm::WrapSub(bounds.Right, bounds.Left)},
      {"Height", 5, "height", wm::WrapSub(bounds.Bottom, bounds.Top)},
      {"Text", 7, "text", WindowTextToUtf8(w.Text())},
      {"State", 6, "state", StateName(w.State())},
      {"Visible", 4, "visible", w.Visible()},
      {"Enabled", 4, "enabled", w.Enabled()},
      {"StayOnTop", 2, "topmost", w.StayOnTop()},
  };
}

std::string PlainText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();  // numbers and true / false
}

int RunInfo(const InfoArgs& args, std::ostream& out, std::ostream& err) {
  const TWindow window(args.handle);
  if (!window.IsValid()) {
    ReportNoWindow(err, args.handle);
    return ExitFailure;
  }
  // Should the window go away from here on, the values read are those of
  // a window that no longer exists (zeros, empty texts): still a result.
  const std::vector<Field> fields = ReadFields(window);
  switch (args.format) {
    case Format::Table:
      // Label, blanks, two tabs, value: the values line up at one tab stop.
      for (const Field& f : fields) {
        out << f.label << std::string(static_cast<std::size_t>(f.spaces), ' ') << "\t\t"
            << EscapeControls(PlainText(f.value)) << "\n";
      }
      break;
    case Format::Json: {
      nlohmann::ordered_json object;
      for (const Field& f : fields) object[f.key] = f.value;
      WriteJson(out, nlohmann::ordered_json::array({object}));
      break;
    }
    case Format::Csv: {
      std::vector<std::string> header, values;
      for (const Field& f : fields) {
        header.emplace_back(f.key);
        values.push_back(PlainText(f.value));
      }
      WriteCsvRecord(out, header);
      WriteCsvRecord(out, values);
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
