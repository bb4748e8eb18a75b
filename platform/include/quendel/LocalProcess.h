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

// QueryFullProcessImageNameA from that path: the path and its NUL into
// buffer (*size bytes at most), its length into *size; 0, storing nothing,
// when there is no path or it does not fit.
std::int32_t CopyLocalProcessImagePath(std::uint32_t pid, char* buffer, std::uint32_t* size);

}  // namespace quendel::wm
