// The session bus, the object KWin's scripts answer on, and the life of a
// script: its file, loadScript, run, the answer, unloadScript.
//
// Script files are written in a folder only the user can enter
// ($XDG_RUNTIME_DIR/quendel-kwin, made 0700 and refused when it is not the
// user's own, or a fresh mkdtemp folder without XDG_RUNTIME_DIR), each
// file made anew (O_EXCL, 0600) under its plugin name. KWin runs as the
// same user and reads it there. A file stays while its script is loaded,
// so that a later process can tell a script whose process is gone (a tool
// killed mid-watch): ClearStale unloads those and removes their files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "KWinInternal.h"

namespace quendel::kwin {

using namespace detail;
using Impl = KWinWindowManager::Impl;

namespace detail {

std::string PluginName(std::uint32_t pid, std::uint64_t startTime, std::uint64_t n) {
  return "quendel-" + std::to_string(pid) + "-" + std::to_string(startTime) + "-" + std::to_string(n);
}

bool ParsePluginName(std::string_view name, std::uint32_t* pid, std::uint64_t* startTime) {
  constexpr std::string_view prefix = "quendel-";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  std::uint64_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 20) {
      parts[i] = parts[i] * 10 + static_cast<std::uint64_t>(name[digits] - '0');
      ++digits;
    }
    if (digits == 0) return false;
    name.remove_prefix(digits);
    if (i < 2) {
      if (name.empty() || name[0] != '-') return false;
      name.remove_prefix(1);
    }
  }
  if (!name.empty() || parts[0] == 0 || parts[0] > 0xFFFFFFFFu) return false;
  *pid = static_cast<std::uint32_t>(parts[0]);
  *startTime = parts[1];
  return true;
}

std::string SecondsText(int ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g s", ms / 1000.0);
  return buffer;
}

std::uint64_t ProcessStartTime(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name is in parentheses and may hold anything: the
  // fields are counted from the last ')'. The start time is field 22.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

}  // namespace detail

namespace {

// The folder the scripts are written in, made when missing; empty when
// none can be had safely.
std::string ScriptFolder(bool* shared) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') {
    const std::string dir = std::string(runtime) + "/quendel-kwin";
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0) {
      *shared = true;
      return dir;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/quendel-kwin-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  *shared = false;
  return pattern;
}

}  // namespace

Impl::Impl(KWinOptions options) : opt(options) { Connect(); }

Impl::~Impl() {
  StopWatch();
  for (auto it = loaded.begin(); it != loaded.end();) {
    const std::string name = (it++)->first;
    Unload(name);
  }
  if (!frames.empty()) Highlight({});
  if (objectSlot != nullptr) sd_bus_slot_unref(objectSlot);
  if (ownerSlot != nullptr) sd_bus_slot_unref(ownerSlot);
  if (bus) sd_bus_flush(bus.get());
  if (!scriptDirShared && !scriptDir.empty()) ::rmdir(scriptDir.c_str());
}

bool Impl::Fail(std::string why) {
  if (reason.empty()) reason = std::move(why);
  return false;
}

bool Impl::FailCall(std::string why) {
  if (!reason.empty()) return false;
  // A KWin that is ending drops its objects before its name: the name is
  // given a moment to go before the failure is told as it came.
  const auto deadline = Clock::now() + std::chrono::milliseconds(300);
  for (;;) {
    sd_bus_message* reply = nullptr;
    dbus::Error error;
    const int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner", error.get(), &reply, "s", kKWinService);
    dbus::MessagePtr owned(reply);
    const char* owner = nullptr;
    if (r < 0 || sd_bus_message_read(reply, "s", &owner) < 0 || owner == nullptr || kwinOwner != owner) {
      return Fail("KWin left the session bus");
    }
    if (Clock::now() >= deadline) return Fail(std::move(why));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Impl::Connect() {
  std::string why;
  bus = dbus::OpenSessionBus(&why);
  if (!bus) {
    Fail("cannot reach the session bus (" + why + "), where KWin answers");
    return;
  }
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus.get(), &unique) < 0 || unique == nullptr) {
    Fail("the session bus gave this program no name");
    return;
  }
  uniqueName = unique;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", &error, &reply, "s", kKWinService);
  dbus::MessagePtr owned(reply);
  const char* owner = nullptr;
  if (r < 0 || sd_bus_message_read(reply, "s", &owner) < 0 || owner == nullptr) {
    sd_bus_error_free(&error);
    Fail("KWin is not on the session bus (nobody owns org.kde.KWin): run this in a KDE Plasma session, "
         "or choose another backend");
    return;
  }
  sd_bus_error_free(&error);
  kwinOwner = owner;
  r = sd_bus_add_object(bus.get(), &objectSlot, kObjectPath, &Impl::OnMessage, this);
  if (r < 0) {
    Fail("cannot take KWin's answers on the session bus: " + std::string(std::strerror(-r)));
    return;
  }
  scriptDir = ScriptFolder(&scriptDirShared);
  if (scriptDir.empty()) {
    Fail("cannot make a private folder for KWin's scripts (XDG_RUNTIME_DIR, or TMPDIR)");
    return;
  }
  startTime = ProcessStartTime(static_cast<std::uint32_t>(::getpid()));
  connected = true;
  ClearStale();
}

int Impl::OnMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* self = static_cast<Impl*>(userdata);
  const char* sender = sd_bus_message_get_sender(m);
  // Only KWin's scripts are listened to.
  if (sender == nullptr || self->kwinOwner != sender) return 0;
  const char* first = nullptr;
  const char* second = nullptr;
  if (sd_bus_message_is_method_call(m, kInterface, "Answer") > 0) {
    if (sd_bus_message_read(m, "ss", &first, &second) >= 0) self->answers[first] = second;
  } else if (sd_bus_message_is_method_call(m, kInterface, "Event") > 0) {
    if (sd_bus_message_read(m, "ss", &first, &second) >= 0) self->OnEvent(first, second);
  } else {
    return 0;
  }
  sd_bus_reply_method_return(m, nullptr);
  return 1;
}

bool Impl::Process(Clock::time_point deadline, bool wait) {
  interrupted = false;
  for (;;) {
    const int r = sd_bus_process(bus.get(), nullptr);
    if (r < 0) return Fail("lost the session bus, where KWin answers (" + std::string(std::strerror(-r)) + ")");
    if (r > 0) {
      // Something was dispatched: the caller looks at it before any wait.
      wait = false;
      continue;
    }
    if (!wait) return true;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    const int w = sd_bus_wait(bus.get(), static_cast<std::uint64_t>(us));
    if (w == -EINTR) {
      interrupted = true;
      return true;
    }
    if (w < 0) return Fail("lost the session bus, where KWin answers (" + std::string(std::strerror(-w)) + ")");
    if (w == 0) return true;
    wait = false;  // something came: take it, then return
  }
}

int Impl::Call(const char* path, const char* iface, const char* member, sd_bus_message** reply,
               const std::function<int(sd_bus_message*)>& append, std::string* why, std::uint64_t timeoutUs) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus.get(), &m, kKWinService, path, iface, member);
  dbus::MessagePtr call(m);
  if (r >= 0 && append) r = append(m);
  if (r < 0) {
    if (why != nullptr) *why = std::strerror(-r);
    return r;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  r = sd_bus_call(bus.get(), m, timeoutUs != 0 ? timeoutUs : static_cast<std::uint64_t>(opt.answerTimeoutMs) * 1000,
                  &error, reply);
  if (r < 0) {
    if (why != nullptr) *why = dbus::ErrorText(error, r);
  }
  sd_bus_error_free(&error);
  return r;
}

std::string Impl::NewToken() { return std::to_string(++nextToken); }

bool Impl::RunScript(const std::string& text, const std::string& token, std::string* answer, bool keep,
                     std::string* plugin) {
  if (!Ok()) return false;
  const std::string name = PluginName(static_cast<std::uint32_t>(::getpid()), startTime, ++nextScript);
  const std::string file = scriptDir + "/" + name + ".js";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("cannot write KWin's script " + file + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != text.size()) {
    ::unlink(file.c_str());
    return Fail("cannot write KWin's script " + file);
  }

  sd_bus_message* reply = nullptr;
  std::string why;
  int r = Call("/Scripting", "org.kde.kwin.Scripting", "loadScript", &reply,
               [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", file.c_str(), name.c_str()); }, &why);
  dbus::MessagePtr loadReply(reply);
  std::int32_t id = -1;
  if (r < 0 || sd_bus_message_read(reply, "i", &id) < 0) {
    ::unlink(file.c_str());
    return FailCall("KWin did not load a script: " + why);
  }
  if (id < 0) {
    ::unlink(file.c_str());
    return Fail("KWin refused to load a script (loadScript answered " + std::to_string(id) + ")");
  }
  loaded[name] = file;

  // Scripting.start runs every loaded script that is not running yet: ours,
  // whatever number KWin gave it. (The script's own object is no sure way:
  // KWin 5.27 numbers a script by its place in its list, so after an
  // unload a new script can get the number, and the object path, of one
  // whose object is still registered or of another loaded script. Plasma 6
  // puts it under /Scripting/Script<n>.) Where start is not answered, the
  // script's own object is asked.
  sd_bus_message* startReply = nullptr;
  r = Call("/Scripting", "org.kde.kwin.Scripting", "start", &startReply, {}, &why);
  dbus::MessagePtr startOwned(startReply);
  if (r < 0) {
    const std::string paths[2] = {"/Scripting/Script" + std::to_string(id), "/" + std::to_string(id)};
    for (const std::string& path : paths) {
      sd_bus_message* runReply = nullptr;
      r = Call(path.c_str(), "org.kde.kwin.Script", "run", &runReply, {}, &why);
      dbus::MessagePtr runOwned(runReply);
      if (r >= 0) break;
    }
  }
  if (r < 0) {
    Unload(name);
    return FailCall("KWin did not run a script: " + why);
  }

  const auto deadline = Clock::now() + std::chrono::milliseconds(opt.answerTimeoutMs);
  while (answers.find(token) == answers.end()) {
    if (!Process(deadline) || Clock::now() >= deadline) break;
  }
  const auto it = answers.find(token);
  if (it == answers.end()) {
    Unload(name);
    if (!Ok()) return false;
    return FailCall("KWin did not answer within " + SecondsText(opt.answerTimeoutMs) + " (a script loaded, run and answering)");
  }
  if (answer != nullptr) *answer = std::move(it->second);
  answers.erase(it);
  if (keep) {
    if (plugin != nullptr) *plugin = name;
  } else {
    Unload(name);
  }
  return true;
}

void Impl::Unload(const std::string& plugin) {
  sd_bus_message* reply = nullptr;
  Call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", &reply,
       [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", plugin.c_str()); }, nullptr);
  dbus::MessagePtr owned(reply);
  const auto it = loaded.find(plugin);
  if (it != loaded.end()) {
    ::unlink(it->second.c_str());
    loaded.erase(it);
  }
}

void Impl::ClearStale() {
  if (!scriptDirShared) return;  // a folder of this process's own
  DIR* dir = ::opendir(scriptDir.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view file = e->d_name;
    if (!file.ends_with(".js")) continue;
    file.remove_suffix(3);
    std::uint32_t pid = 0;
    std::uint64_t start = 0;
    if (!ParsePluginName(file, &pid, &start)) continue;
    if (ProcessStartTime(pid) != start) stale.emplace_back(file);
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    sd_bus_message* reply = nullptr;
    Call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", &reply,
         [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); }, nullptr);
    dbus::MessagePtr owned(reply);
    ::unlink((scriptDir + "/" + name + ".js").c_str());
  }
}

}  // namespace quendel::kwin
