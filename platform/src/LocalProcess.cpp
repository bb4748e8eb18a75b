#include "quendel/LocalProcess.h"

#include <unistd.h>

#include <fstream>
#include <string_view>

namespace quendel::wm {

std::string LocalProcessImagePath(std::uint32_t pid) {
  if (pid == 0) return {};
  const std::string dir = "/proc/" + std::to_string(pid);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink((dir + "/exe").c_str(), path.data(), path.size());
  if (n > 0 && static_cast<std::size_t>(n) < path.size()) {
    path.resize(static_cast<std::size_t>(n));
    // A program replaced while it runs reads "/usr/bin/x (deleted)".
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path;
  }
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace quendel::wm
