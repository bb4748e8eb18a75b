// The quendel command-line tool as a function, so that tests can run its
// commands in-process against any window manager.
#pragma once

#include <chrono>
#include <ostream>

namespace quendel::cli {

// Runs one quendel command line (argv[0] is the program name) on the
// current window manager. Output goes to `out`, messages to `err`.
// Returns the exit code: 0 on success, 1 when the window named does not
// exist or the desktop cannot be reached, 2 when the command line is wrong.
int RunQuendel(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Ends a running `quendel watch` as SIGINT or SIGTERM does: it finishes
// the line it is writing and returns 0. Safe to call from a signal handler
// or another thread.
void StopWatching() noexcept;

// For tests of `quendel watch`: the clock it measures how long a window's
// rectangle has held still by, in place of the system's steady clock (a
// simulated desktop advances it as it waits). Null gives the system's back.
using WatchClock = std::chrono::steady_clock::time_point (*)();
void SetWatchClock(WatchClock now) noexcept;

}  // namespace quendel::cli
