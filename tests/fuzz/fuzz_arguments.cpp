// quendel's command line through the in-process runner on a small
// simulated desktop. The input is the argument list, arguments separated
// by NUL bytes. Whatever it is:
// - the exit status is 0, 1 or 2;
// - 1 and 2 come with exactly one line on stderr and nothing on stdout;
// - a command line refused with 2 has changed nothing: the desktop's
//   journal holds no command, only queries;
// - a `set` command line taken (0 or 1) has given every BOOL and N option
//   a value of its grammar, as docs/cli.md writes it (checked here
//   with regular expressions, independently of the tool's own reading).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quendel/sim/SimDesktop.h"
#include "quendel_cli.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsBool(const std::string& value) {
  static const std::regex grammar("true|false|yes|no|on|off|1|0", std::regex::icase);
  return std::regex_match(value, grammar);
}

bool IsNumber(const std::string& value, bool sizeOnly) {
  static const std::regex grammar("([+-]?)0*([0-9]{0,10})");
  std::smatch m;
  if (!std::regex_match(value, m, grammar) || value.find_first_of("0123456789") == std::string::npos) {
    return false;
  }
  const long long magnitude = m[2].length() == 0 ? 0 : std::stoll(m[2].str());
  const long long number = m[1] == "-" ? -magnitude : magnitude;
  return number >= (sizeOnly ? 0 : -2147483648LL) && number <= 2147483647LL;
}

// The values the arguments give to `set`'s BOOL and N options, each with
// its option's name, as the parser takes them: "--name=value", or "--name"
// followed by the value.
std::vector<std::pair<std::string, std::string>> SetValues(const std::vector<std::string>& args) {
  static const char* const options[] = {"--visible", "--enabled", "--topmost", "--left",
                                        "--top",     "--width",   "--height"};
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") break;
    for (const std::string name : options) {
      if (args[i] == name && i + 1 < args.size()) {
        values.emplace_back(name, args[i + 1]);
      } else if (args[i].rfind(name + "=", 0) == 0) {
        values.emplace_back(name, args[i].substr(name.size() + 1));
      }
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendel;
  std::vector<std::string> args{"quendel"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(arg));
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(std::move(arg));

  // The handles (0x00010010 on, by twos) are in the fuzzing dictionary.
  sim::SimDesktop desk;
  desk.SetCodePage(wm::CP_UTF8);
  const WindowHandle editor = desk.CreateTopLevel("Notepad", "notes", {100, 50, 500, 350});
  const WindowHandle edit = desk.CreateChild(editor, "Edit", "text", {0, 0, 392, 200});
  desk.CreateChild(edit, "Static", "", {2, 2, 20, 12});
  desk.CreateTopLevel("Dialog", "Find", {200, 100, 400, 300}, editor);
  desk.CreateTopLevel("Big", "edge", {2147480000, -2147483000, 2147483000, -2147480000});
  desk.ClearJournal();
  wm::ScopedWindowManager scope(desk);

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = cli::RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err);

  Require(code == 0 || code == 1 || code == 2);
  if (code != 0) {
    const std::string message = err.str();
    Require(out.str().empty());
    Require(message.rfind("quendel: ", 0) == 0);
    Require(message.find('\n') == message.size() - 1);
    Require(message.find('\r') == std::string::npos);
  }
  if (code == 2) Require(desk.JournalLines(true).empty());
  // (Help and version, which print and do nothing, are not checked.)
  if (code != 2 && out.str().empty() && args.size() > 1 && args[1] == "set") {
    for (const auto& [name, value] : SetValues(args)) {
      if (name == "--visible" || name == "--enabled" || name == "--topmost") {
        Require(IsBool(value));
      } else {
        Require(IsNumber(value, name == "--width" || name == "--height"));
      }
    }
  }
  return 0;
}
