// The program a process of this machine runs, from /proc: what
// QueryFullProcessImageNameA answers on Linux, for the backends that know
// their windows' process ids (X11, Wayland, KWin).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "quendel/wm.h"

namespace quendel::wm {

// The full path of the program process `pid` runs (its name alone where the
// system will not show the path); empty for 0, an ended process or one that
// cannot be read.
std::string LocalProcessImagePath(std::uint32_t pid);

// QueryFullProcessImageNameA's answer from a path: stores it, ended by a
// NUL, into buffer (*size bytes with the NUL at most) and sets *size to its
// length; 0, storing nothing, when there is none or it does not fit.
BOOL CopyProcessImageName(const std::string& path, char* buffer, std::uint32_t* size);
// The same for process `pid`, read now.
BOOL LocalProcessImageName(std::uint32_t pid, char* buffer, std::uint32_t* size);

// LocalProcessImagePath, each process read once within kHoldFor: a listing
// of many windows of a few programs reads /proc once per program, not once
// per window. A process that ends or runs another program within that time
// is seen at the next reading after it.
class LocalProcessImagePaths {
 public:
  static constexpr std::chrono::milliseconds kHoldFor{1000};
  const std::string& Of(std::uint32_t pid);

 private:
  std::unordered_map<std::uint32_t, std::string> paths_;
  std::chrono::steady_clock::time_point since_{};
};

}  // namespace quendel::wm
