// The program a process of this machine runs, from /proc: what
// QueryFullProcessImageNameA answers on Linux, for the backends that know
// their windows' process ids (X11, Wayland, KWin).
#pragma once

#include <cstdint>
#include <string>

#include "quendel/wm.h"

namespace quendel::wm {

// The full path of the program process `pid` runs (its name alone where the
// system will not show the path); empty for 0, an ended process or one that
// cannot be read.
std::string LocalProcessImagePath(std::uint32_t pid);

// QueryFullProcessImageNameA's answer from that path: stores it, ended by a
// NUL, into buffer (*size bytes with the NUL at most) and sets *size to its
// length; 0, storing nothing, when there is none or it does not fit.
BOOL LocalProcessImageName(std::uint32_t pid, char* buffer, std::uint32_t* size);

}  // namespace quendel::wm
