#include <string>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"

namespace quendel::cli {

CLI::Validator OneOf(std::vector<std::string> names) {
  // The names are already in the option's type name; no need to repeat
  // them in the help text.
  return CLI::IsMember(std::move(names)).description("");
}

namespace {

CLI::Validator BoolValue() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseBool(text)) return {};
        return "'" + text + "' is not a BOOL (give true/false, yes/no, on/off or 1/0)";
      },
      "");
}

}  // namespace

void AddSearchOptions(CLI::App& command, SearchOptions& options) {
  command
      .add_option_function<std::string>(
          "--kind",
          [&options](const std::string& kind) {
            options.kind = kind == "control" ? wkControl : wkWindow;
          },
          "Keep only top-level windows (window) or only child windows (control)")
      ->type_name("window|control")
      ->check(OneOf({"window", "control"}));
  command.add_option_function<std::string>(
      "--class", [&options](const std::string& text) { options.klass = text; },
      "Keep windows whose class name contains TEXT, in any letter case");
  command.add_option_function<std::string>(
      "--text", [&options](const std::string& text) { options.text = text; },
      "Keep windows whose text contains TEXT, in any letter case");
  // Any id the `pid` field can show: X11's _NET_WM_PID is whatever 32 bits
  // the window's client put there.
  const CLI::Validator isProcessId(
      [](std::string& text) -> std::string {
        if (ParseProcessId(text)) return {};
        return "'" + text + "' is not a process id (give decimal digits, from 0 to " +
               std::to_string(std::numeric_limits<std::uint32_t>::max()) + ")";
      },
      "");
  command
      .add_option_function<std::string>(
          "--pid", [&options](const std::string& text) { options.pid = *ParseProcessId(text); },
          "Keep windows of the process with this id")
      ->type_name("N")
      ->check(isProcessId);
  command.add_option_function<std::string>(
      "--process", [&options](const std::string& name) { options.process = name; },
      "Keep windows whose program has this name (\"xterm\", \"notepad.exe\"), in any letter "
      "case");
  // `--exact` alone, or with a BOOL after '=' (the flag's value is checked
  // by the BOOL grammar; CLI11's own reading of flag values takes more).
  command
      .add_flag("--exact", options.exact,
                "--class and --text must match the whole class name or text")
      ->check(BoolValue());
}

void AddFormatOption(CLI::App& command, Format& format) {
  command
      .add_option_function<std::string>(
          "--format",
          [&format](const std::string& name) {
            format = name == "json" ? Format::Json : name == "csv" ? Format::Csv : Format::Table;
          },
          "Output format (default: table)")
      ->type_name("table|json|csv")
      ->check(OneOf({"table", "json", "csv"}));
}

CLI::Option* AddBoolOption(CLI::App& command, const std::string& name,
                           std::optional<bool>& target, const std::string& description) {
  return command
      .add_option_function<std::string>(
          name, [&target](const std::string& text) { target = *ParseBool(text); }, description)
      ->type_name("BOOL")
      ->check(BoolValue());
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& name,
                             std::optional<std::int32_t>& target, const std::string& description,
                             std::int32_t least) {
  const CLI::Validator isNumber(
      [least](std::string& text) -> std::string {
        const std::optional<std::int32_t> value = ParseNumber(text);
        if (!value) {
          return "'" + text + "' is not an N (give decimal digits, optionally signed, from " +
                 std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
                 std::to_string(std::numeric_limits<std::int32_t>::max()) + ")";
        }
        if (*value < least) return std::to_string(*value) + " is less than " + std::to_string(least);
        return {};
      },
      "");
  return command
      .add_option_function<std::string>(
          name, [&target](const std::string& text) { target = *ParseNumber(text); }, description)
      ->type_name("N")
      ->check(isNumber);
}

void AddHandleArgument(CLI::App& command, WindowHandle& handle) {
  const CLI::Validator isHandle(
      [](std::string& text) -> std::string {
        if (ParseHandle(text)) return {};
        return "'" + text +
               "' is not a window handle (give 0x and hex digits, eight hex digits, or a "
               "decimal number)";
      },
      "");
  command
      .add_option_function<std::string>(
          "HANDLE", [&handle](const std::string& text) { handle = *ParseHandle(text); },
          "The window: 0x00400001, 00400001 (eight hex digits, as printed) or 4194305")
      ->required()
      ->type_name("HANDLE")
      ->check(isHandle);
}

void ReportNoWindow(std::ostream& err, WindowHandle handle) {
  err << "quendel: no window has the handle 0x" << Hex8(handle) << "\n";
}

void WriteJson(std::ostream& out, const nlohmann::ordered_json& value) {
  out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace quendel::cli
