#include "quendel/LocalProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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
    // The link of a program deleted or replaced while it runs reads
    // "/usr/bin/x (deleted)". A program may also be called "x (deleted)":
    // the mark is the system's only when the path does not name the very
    // file the process runs.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) {
      struct stat running {}, named {};
      const bool same = ::stat((dir + "/exe").c_str(), &running) == 0 &&
                        ::stat(path.c_str(), &named) == 0 && running.st_dev == named.st_dev &&
                        running.st_ino == named.st_ino;
      if (!same) path.resize(path.size() - deleted.size());
    }
    return path;
  }
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

BOOL LocalProcessImageName(std::uint32_t pid, char* buffer, std::uint32_t* size) {
  const std::string path = LocalProcessImagePath(pid);
  if (path.empty() || buffer == nullptr || size == nullptr || path.size() + 1 > *size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  *size = static_cast<std::uint32_t>(path.size());
  return 1;
}

}  // namespace quendel::wm
