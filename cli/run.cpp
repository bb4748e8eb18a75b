#include <exception>
#include <string>

#include "commands.h"
#include "quendel_cli.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "unknown"
#endif

namespace quendel::cli {

namespace {

// Parser messages may span lines; a usage error is reported on one.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int RunQuendel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app("quendel: find, show and change the windows of the desktop.", "quendel");
  app.set_version_flag("--version", "quendel " QUENDEL_VERSION);
  app.require_subcommand(1);
  app.footer("Exit status: 0 on success, 1 when the window does not exist or the desktop "
             "cannot be reached, 2 on a usage error.");

  Runner runner;
  AddListCommand(app, runner);
  AddTreeCommand(app, runner);
  AddInfoCommand(app, runner);
  AddSetCommand(app, runner);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return ExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return ExitOk;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return ExitOk;
  } catch (const CLI::ParseError& e) {
    err << "quendel: " << OneLine(e.what()) << " (see quendel --help)\n";
    return ExitUsage;
  }
  if (!runner) {
    err << "quendel: a command is required (see quendel --help)\n";
    return ExitUsage;
  }

  if (const std::string reason = wm::CurrentWindowManager().Unavailable(); !reason.empty()) {
    err << "quendel: " << OneLine(reason) << "\n";
    return ExitFailure;
  }
  try {
    const int code = runner(out, err);
    out.flush();
    return code;
  } catch (const std::exception& e) {
    err << "quendel: " << OneLine(e.what()) << "\n";
    return ExitFailure;
  }
}

}  // namespace quendel::cli
