// The program a process of this machine runs, from /proc: what
// QueryFullProcessImageNameA answers on Linux, for the backends that know
// their windows' process ids (X11, Wayland).
#pragma once

#include <cstdint>
#include <string>

namespace quendel::wm {

// The full path of the program process `pid` runs (its name alone where the
// system will not show the path); empty for 0, an ended process or one that
// cannot be read.
std::string LocalProcessImagePath(std::uint32_t pid);

}  // namespace quendel::wm
