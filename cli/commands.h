// The quendel commands. Each one adds its sub-command, with its options,
// to the parser and returns the function that runs it once the command
// line has been parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "desktop.h"

namespace quendel::cli {

using Runner = std::function<int(std::ostream& out, std::ostream& err)>;

// Exit codes.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;  // no such window, no desktop
inline constexpr int ExitUsage = 2;    // the command line is wrong
inline constexpr int ExitNotKept = 3;  // set: the window does not have a value written; set, do: an element refused

CLI::App* AddListCommand(CLI::App& app, Runner& runner);
CLI::App* AddTreeCommand(CLI::App& app, Runner& runner);
CLI::App* AddInfoCommand(CLI::App& app, Runner& runner);
CLI::App* AddSetCommand(CLI::App& app, Runner& runner);
CLI::App* AddPickCommand(CLI::App& app, Runner& runner);
CLI::App* AddHighlightCommand(CLI::App& app, Runner& runner);
CLI::App* AddElementsCommand(CLI::App& app, Runner& runner);
CLI::App* AddDoCommand(CLI::App& app, Runner& runner);
// watch writes its lines as they happen: it sets `streams`, and its runner
// gets the caller's streams rather than ones kept in memory.
CLI::App* AddWatchCommand(CLI::App& app, Runner& runner, bool& streams);
// gnome-extension install reaches no desktop: it sets `desktopless`, and
// its runner runs before any window manager is made.
CLI::App* AddGnomeExtensionCommand(CLI::App& app, Runner& runner, bool& desktopless);

// RunQuendel, with the parser of every command built whatever the line
// names when everyCommand is set (RunQuendel builds only the one a line
// names; tests hold the two to the same answers).
int RunQuendelWith(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool everyCommand);

// Options shared by several commands.
void AddSearchOptions(CLI::App& command, SearchOptions& options);
void AddFormatOption(CLI::App& command, Format& format);
// Accepts exactly one of the names.
CLI::Validator OneOf(std::vector<std::string> names);
// A BOOL option (ParseBool) and an N option (ParseNumber) that may be
// given once; a value outside its grammar, or an N below `least`, is a
// usage error.
CLI::Option* AddBoolOption(CLI::App& command, const std::string& name,
                           std::optional<bool>& target, const std::string& description);
CLI::Option* AddNumberOption(CLI::App& command, const std::string& name,
                             std::optional<std::int32_t>& target, const std::string& description,
                             std::int32_t least = std::numeric_limits<std::int32_t>::min());
// The positional HANDLE of `info` and `set`.
void AddHandleArgument(CLI::App& command, WindowHandle& handle);

// The message for a handle that names no window.
void ReportNoWindow(std::ostream& err, WindowHandle handle);

// Writes JSON as UTF-8; a byte that is not valid UTF-8 is written as
// U+FFFD instead of failing.
void WriteJson(std::ostream& out, const nlohmann::ordered_json& value);

}  // namespace quendel::cli
