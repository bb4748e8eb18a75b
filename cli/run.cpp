#ifndef _WIN32
#include <signal.h>
#endif

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "output.h"
#include "quendel/backend.h"
#include "quendel_cli.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "unknown"
#endif

namespace quendel::cli {

namespace {

// While the desktop is read, a server that goes away leaves its socket
// closed under the requests still to be written, and the write would end
// the program with SIGPIPE instead of the one line that says the desktop
// was lost. The signal is ignored for that time only: the output is
// written after, with the caller's own handling of a closed pipe.
class DesktopPipeGuard {
 public:
#ifndef _WIN32
  DesktopPipeGuard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~DesktopPipeGuard() { sigaction(SIGPIPE, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
#endif
};


// Parser messages may span lines; a usage error is reported on one.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a command's parser is added with.
struct ParserParts {
  CLI::App& app;
  Runner& runner;
  bool& streams;      // watch
  bool& desktopless;  // gnome-extension
};

// The commands by name, in the order help lists them.
constexpr struct {
  std::string_view name;
  void (*add)(const ParserParts&);
} kCommands[] = {
    {"list", [](const ParserParts& p) { AddListCommand(p.app, p.runner); }},
    {"tree", [](const ParserParts& p) { AddTreeCommand(p.app, p.runner); }},
    {"info", [](const ParserParts& p) { AddInfoCommand(p.app, p.runner); }},
    {"set", [](const ParserParts& p) { AddSetCommand(p.app, p.runner); }},
    {"pick", [](const ParserParts& p) { AddPickCommand(p.app, p.runner); }},
    {"highlight", [](const ParserParts& p) { AddHighlightCommand(p.app, p.runner); }},
    {"elements", [](const ParserParts& p) { AddElementsCommand(p.app, p.runner); }},
    {"do", [](const ParserParts& p) { AddDoCommand(p.app, p.runner); }},
    {"watch", [](const ParserParts& p) { AddWatchCommand(p.app, p.runner, p.streams); }},
#if defined(QUENDEL_CLI_GNOME)
    {"gnome-extension", [](const ParserParts& p) { AddGnomeExtensionCommand(p.app, p.runner, p.desktopless); }},
#endif
};

// The command a command line names when nothing but the global --backend
// comes before it; empty otherwise (no command, an unknown one, or any
// other option first: help, version, an unknown one).
std::string_view NamedCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--backend") {
      ++i;
      continue;
    }
    if (arg.starts_with("--backend=")) continue;
    for (const auto& command : kCommands) {
      if (arg == command.name) return command.name;
    }
    return {};
  }
  return {};
}

}  // namespace

int RunQuendel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunQuendelWith(argc, argv, out, err, /*everyCommand=*/false);
}

int RunQuendelWith(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool everyCommand) {
  CLI::App app("quendel: find, show and change the windows of the desktop.", "quendel");
  app.set_version_flag("--version", "quendel " QUENDEL_VERSION);
  app.require_subcommand(1);
  app.footer("Exit status: 0 on success (watch: when interrupted), 1 when the window does not exist or the desktop "
             "cannot be reached, 2 on a usage error, 3 when set wrote a value that the "
             "window does not have afterwards (refused or changed by the window manager) or an "
             "element refused set or do.");

  Runner runner;
  bool streams = false;
  // A global option, before the command: which backend the desktop is read
  // through (quendel/backend.h tells the automatic choice).
  std::string backend;
  app.add_option("--backend", backend,
                 "Read the desktop through this backend instead of the automatic choice (also "
                 "QUENDEL_BACKEND)")
      ->type_name("x11|wayland|kwin|gnome")
      ->check(OneOf({"x11", "wayland", "kwin", "gnome"}));
  // Building the parser of every command is most of what a short run
  // spends before it reaches the desktop; a line that names its command
  // gets that one alone, which parses it and reports its errors and help
  // as the whole parser would. Any other line (help, version, no command,
  // an unknown one) gets every command, so that help and errors list them.
  const std::string_view named = everyCommand ? std::string_view{} : NamedCommand(argc, argv);
  bool desktopless = false;
  const ParserParts parts{app, runner, streams, desktopless};
  for (const auto& command : kCommands) {
    if (named.empty() || named == command.name) command.add(parts);
  }

  // The parser reads a flag given an empty value ("--exact=") as the flag
  // alone; here, as for every other option, an empty value is refused.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--exact=") {
      err << "quendel: --exact: '' is not a BOOL (give true/false, yes/no, on/off or 1/0) "
             "(see quendel --help)\n";
      return ExitUsage;
    }
  }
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

#if defined(QUENDEL_CLI_GNOME)
  if (desktopless) return runner(out, err);
#endif
  // Once the native manager is made (a second RunQuendel in one process)
  // the choice stands; tests install their own manager anyway.
  if (!backend.empty()) wm::ChooseNativeBackend(backend);
  // Every command but watch and highlight reads or changes the desktop once
  // and ends: the backend need not follow its changes meanwhile.
  const std::vector<CLI::App*> ran = app.get_subcommands();
  if (!streams && (ran.empty() || ran.front()->get_name() != "highlight")) wm::ChooseNativeOneShot();
  std::optional<DesktopPipeGuard> pipeGuard(std::in_place);
  wm::WindowManager& manager = wm::CurrentWindowManager();
  if (const std::string reason = manager.Unavailable(); !reason.empty()) {
    err << "quendel: " << OneLine(reason) << "\n";
    return ExitFailure;
  }
  if (streams) {
    // watch writes each line as it happens and reports a lost desktop
    // itself, after the lines written before the loss (and sees to SIGPIPE
    // itself).
    pipeGuard.reset();
    try {
      return runner(out, err);
    } catch (const std::exception& e) {
      err << "quendel: " << OneLine(e.what()) << "\n";
      return ExitFailure;
    }
  }
  // The command writes into memory. Only once it has finished and the
  // desktop is still reachable does anything reach the caller: a desktop
  // lost half-way gives one error line, never a partial document (its
  // windows would read as destroyed ones, which is no answer).
  HeldOutput held;
  std::ostream document(&held);
  std::ostringstream messages;
  int code = ExitFailure;
  std::optional<std::string> failure;
  try {
    code = runner(document, messages);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (const std::string reason = manager.Unavailable(); !reason.empty()) {
    err << "quendel: " << OneLine(reason) << "\n";
    return ExitFailure;
  }
  if (failure) {
    err << "quendel: " << OneLine(*failure) << "\n";
    return ExitFailure;
  }
  pipeGuard.reset();
  held.WriteTo(out);
  out.flush();
  err << std::move(messages).str();
  if (!out) {
    err << "quendel: the output could not be written\n";
    return ExitFailure;
  }
  return code;
}

}  // namespace quendel::cli
