// What the Wayland tests on a compositor share: test clients run as child
// processes, the oracle (`swaymsg -t get_tree`), and waiting.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace quendel::wltest {

// Waits until cond() holds, at most timeoutMs; true when it did.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Every window of sway's tree, as `swaymsg -t get_tree` prints it.
inline std::vector<nlohmann::json> SwayWindows() {
  std::vector<nlohmann::json> out;
  const nlohmann::json tree = nlohmann::json::parse(Shell("swaymsg -r -t get_tree"), nullptr, false);
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& n) {
    if (!n.is_object()) return;
    if (n.contains("pid")) out.push_back(n);
    for (const char* key : {"nodes", "floating_nodes"}) {
      if (n.contains(key)) {
        for (const auto& c : n[key]) walk(c);
      }
    }
  };
  walk(tree);
  return out;
}

// quendel_wl_client, running until destroyed: toplevels with the app id and
// titles given (the second, when given, a child of the first).
class WlClient {
 public:
  WlClient(const std::string& appId, const std::string& title, const std::string& child = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<std::string> args = {QUENDEL_WL_CLIENT, "--app-id", appId, "--title", title};
      if (!child.empty()) args.insert(args.end(), {"--child", child});
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toClient_ = in[1];
    fromClient_ = ::fdopen(out[0], "r");
    ready_ = ReadLine() == "ready";
  }
  ~WlClient() { Quit(); }
  WlClient(const WlClient&) = delete;
  WlClient& operator=(const WlClient&) = delete;

  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }

  // Retitles toplevel `index` (\xNN escapes allowed); returns once the
  // compositor has it.
  bool Retitle(int index, const std::string& title) {
    const std::string line = "title " + std::to_string(index) + " " + title + "\n";
    if (::write(toClient_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return ReadLine() == "done";
  }

  // Ends the client; its toplevels close.
  void Quit() {
    if (pid_ <= 0) return;
    if (toClient_ >= 0) ::close(toClient_);
    toClient_ = -1;
    int status;
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 3000)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    if (fromClient_ != nullptr) std::fclose(fromClient_);
    fromClient_ = nullptr;
    pid_ = -1;
  }

 private:
  std::string ReadLine() {
    char buf[256];
    if (fromClient_ == nullptr || std::fgets(buf, sizeof buf, fromClient_) == nullptr) return {};
    std::string s = buf;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  pid_t pid_ = -1;
  int toClient_ = -1;
  FILE* fromClient_ = nullptr;
  bool ready_ = false;
};

}  // namespace quendel::wltest
