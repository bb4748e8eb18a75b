// The extension as files: where GNOME Shell looks for it, which variant a
// shell version takes, and installing and enabling it for this user. The
// files themselves are generated from platform/gnome/extension/ at build
// time (GnomeExtensionFiles.h).
#include "quendel/gnome/GnomeExtension.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "GnomeExtensionFiles.h"
#include "quendel/dbus/Bus.h"

extern char** environ;

namespace quendel::gnome {

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string InDataDir(const std::string& dataDir) {
  return dataDir + "/gnome-shell/extensions/" + kExtensionUuid;
}

// Runs a program found on PATH with its output into *out; its exit status,
// or -1 when it could not be run.
int Run(const std::vector<std::string>& args, std::string* out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      if (out != nullptr) out->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return {};
}

}  // namespace

std::string UserExtensionDir() {
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty()) {
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    data = home + "/.local/share";
  }
  return InDataDir(data);
}

std::vector<std::string> SystemExtensionDirs() {
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (end > start) found.push_back(InDataDir(dirs.substr(start, end - start)));
    start = end + 1;
  }
  return found;
}

std::string InstalledExtensionDir() {
  std::vector<std::string> dirs{UserExtensionDir()};
  for (std::string& d : SystemExtensionDirs()) dirs.push_back(std::move(d));
  std::error_code ignored;
  for (const std::string& d : dirs) {
    if (!d.empty() && fs::is_regular_file(d + "/metadata.json", ignored)) return d;
  }
  return {};
}

std::string VariantFor(std::string_view shellVersion) {
  int major = 0;
  const auto [end, error] = std::from_chars(shellVersion.data(), shellVersion.data() + shellVersion.size(), major);
  if (error != std::errc() || (end != shellVersion.data() + shellVersion.size() && *end != '.')) return {};
  if (major >= 45) return "modules";
  if (major >= 42) return "imports";
  return {};
}

std::string DetectShellVersion() {
  if (const auto bus = dbus::OpenSessionBus()) {
    dbus::Error error;
    char* version = nullptr;
    if (sd_bus_get_property_string(bus.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                   "ShellVersion", error.get(), &version) >= 0) {
      std::string text = version;
      std::free(version);
      if (!text.empty()) return text;
    }
  }
  // "GNOME Shell 43.9"
  std::string out;
  if (Run({"gnome-shell", "--version"}, &out) != 0) return {};
  out = Trimmed(out);
  const std::size_t space = out.rfind(' ');
  return space == std::string::npos ? out : out.substr(space + 1);
}

std::string InstallForUser(std::string_view variant) {
  const char* js = nullptr;
  const char* metadata = nullptr;
  if (variant == "imports") {
    js = extension::kImportsExtensionJs;
    metadata = extension::kImportsMetadataJson;
  } else if (variant == "modules") {
    js = extension::kModulesExtensionJs;
    metadata = extension::kModulesMetadataJson;
  } else {
    return "no variant \"" + std::string(variant) + "\" of the extension (give imports or modules)";
  }
  const std::string dir = UserExtensionDir();
  if (dir.empty()) return "HOME is not set: no folder to install the extension in";
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return "cannot make " + dir + ": " + error.message();
  if (std::string why = WriteFile(fs::path(dir) / "extension.js", js); !why.empty()) return why;
  return WriteFile(fs::path(dir) / "metadata.json", metadata);
}

std::vector<std::string> ParseStringArray(std::string_view text) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char quote = text[i];
    if (quote != '\'' && quote != '"') continue;
    std::string item;
    for (++i; i < text.size() && text[i] != quote; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      item += text[i];
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string FormatStringArray(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    if (text.size() > 1) text += ", ";
    text += '\'';
    for (const char c : item) {
      if (c == '\'' || c == '\\') text += '\\';
      text += c;
    }
    text += '\'';
  }
  return text + "]";
}

std::string EnableForUser() {
  const auto change = [](const char* key, bool want) -> std::string {
    std::string out;
    if (Run({"gsettings", "get", "org.gnome.shell", key}, &out) != 0) {
      return std::string("cannot read org.gnome.shell ") + key + " with gsettings (is GNOME Shell installed?)";
    }
    std::vector<std::string> items = ParseStringArray(out);
    const bool has = std::find(items.begin(), items.end(), kExtensionUuid) != items.end();
    if (has == want) return {};
    if (want) {
      items.emplace_back(kExtensionUuid);
    } else {
      items.erase(std::remove(items.begin(), items.end(), kExtensionUuid), items.end());
    }
    if (Run({"gsettings", "set", "org.gnome.shell", key, FormatStringArray(items)}, nullptr) != 0) {
      return std::string("cannot change org.gnome.shell ") + key + " with gsettings";
    }
    return {};
  };
  if (std::string why = change("enabled-extensions", true); !why.empty()) return why;
  // GNOME 43 and later keep a list of extensions the user turned off.
  std::string keys;
  Run({"gsettings", "list-keys", "org.gnome.shell"}, &keys);
  if (keys.find("disabled-extensions") != std::string::npos) return change("disabled-extensions", false);
  return {};
}

}  // namespace quendel::gnome
