// quendel watch: one line per change of a window, written as it happens,
// until SIGINT or SIGTERM.
//
// The window manager's WinEvents only say which window to look at. Each
// window named is read again and compared with what was last seen of it;
// the facts decide which lines it gives (shown/hidden, state, moved, text,
// topmost), so events that say little (X11 has no "maximized" event) or
// come many at once give the right lines, and a window named by many
// events before it is read is read once. Retitles are counted: each one
// the window manager reports gives its `text` line, carrying the text the
// window has when it is read (a burst of retitles read at once repeats the
// latest text; neither X11 nor user32 keeps the titles in between), a title
// set again to the same text included.
//
// A slow reader: lines wait in a bounded buffer. Once it is full, windows
// named by new events wait in a set, each at most once, and are read when
// the buffer has room again: the reader then gets each window's latest
// state, one line per fact that changed since the last line about it (the
// retitles counted beyond the first are written only while the buffer has
// room). Memory stays bounded by the number of windows on the desktop.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"
#include "quendel_cli.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#endif

namespace quendel::cli {

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) { StopWatching(); }

// The lines not yet taken by the reader may hold this many bytes; past it
// changes are coalesced per window (see the top of this file).
constexpr std::size_t kLineBufferBytes = 256 * 1024;
// How long a wait for events lasts when nothing else is to be done; it
// only bounds how late a stop request that lands just before a wait is
// seen (a signal ends the wait at once).
constexpr std::uint32_t kIdleWaitMs = 250;
// While lines wait for the reader, the loop comes back this often to hand
// them over.
constexpr std::uint32_t kBusyWaitMs = 10;
// At the end, how long the reader may take nothing before the lines still
// waiting are given up (a line already begun is finished first).
constexpr int kFinishWaitMs = 1000;

struct WatchArgs {
  SearchOptions search;
  bool json = false;
};

// "2026-12-16T04:40:01.123Z": now, in UTC, with milliseconds.
std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &seconds);
#else
  gmtime_r(&seconds, &tm);
#endif
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buffer;
}

// Where the lines go.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Put(std::string line) = 0;  // one whole line, newline included
  // Hands waiting lines to the reader, as far as it takes them now.
  virtual void Flush() {}
  // Lines wait for the reader.
  virtual bool Waiting() const { return false; }
  // The buffer is full: read no more windows for now.
  virtual bool Full() const { return false; }
  virtual bool Failed() const = 0;
  // The end: the lines waiting, as far as the reader takes them in time.
  virtual void Finish() {}
};

// Straight into a stream (in-process use, Windows): each line is written
// and flushed at once.
class StreamSink : public LineSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void Put(std::string line) override {
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
  }
  bool Failed() const override { return !out_; }

 private:
  std::ostream& out_;
};

#ifndef _WIN32
// Standard output as a file descriptor: a write happens only when poll
// says the reader has room, so a full pipe never stops the loop; lines
// wait in a buffer of kLineBufferBytes. A pipe with room takes up to 4096
// bytes without blocking, so a line of that size goes out whole.
class FdSink : public LineSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Put(std::string line) override {
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    Flush();
  }
  void Flush() override { Write(0); }
  bool Waiting() const override { return !lines_.empty(); }
  bool Full() const override { return bytes_ >= kLineBufferBytes; }
  bool Failed() const override { return failed_; }
  void Finish() override {
    while (!lines_.empty() && !failed_) {
      if (!Write(kFinishWaitMs)) break;
    }
    // A line begun is finished however long the reader takes: a reader
    // never sees half a line.
    while (!lines_.empty() && offset_ != 0 && !failed_) Write(-1);
  }

 private:
  // Writes while the reader has room, waiting up to waitMs for it (-1:
  // for ever); false when it took nothing in that time.
  bool Write(int waitMs) {
    bool progress = false;
    while (!lines_.empty() && !failed_) {
      pollfd p{fd_, POLLOUT, 0};
      const int ready = poll(&p, 1, progress ? 0 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (p.revents & (POLLERR | POLLNVAL)) != 0) {
        failed_ = true;
        break;
      }
      if (ready == 0) break;
      const std::string& line = lines_.front();
      const std::size_t chunk = std::min<std::size_t>(line.size() - offset_, 4096);
      const ssize_t n = write(fd_, line.data() + offset_, chunk);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        failed_ = true;
        break;
      }
      progress = true;
      offset_ += static_cast<std::size_t>(n);
      if (offset_ == line.size()) {
        bytes_ -= line.size();
        lines_.pop_front();
        offset_ = 0;
      }
    }
    return progress;
  }

  int fd_;
  std::deque<std::string> lines_;
  std::size_t offset_ = 0;  // of the first line, written already
  std::size_t bytes_ = 0;
  bool failed_ = false;
};
#endif

// What was last seen of a window.
struct Seen {
  WindowRow row;
  bool topmost = false;
  bool passed = false;  // it passed the filters
};

class Watcher {
 public:
  Watcher(const WatchArgs& args, LineSink& sink) : args_(args), sink_(sink) {
    ConfigureSearch(filter_, args.search);
    const auto columns = ListColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      switch (columns[i].fact) {
        case WindowFactId::Text: text_ = i; break;
        case WindowFactId::Class: class_ = i; break;
        case WindowFactId::Visible: visible_ = i; break;
        case WindowFactId::State: state_ = i; break;
        case WindowFactId::Left:
        case WindowFactId::Top:
        case WindowFactId::Width:
        case WindowFactId::Height:
        case WindowFactId::ParentHandle: place_.push_back(i); break;
        default: break;
      }
    }
  }

  static void Event(wm::HWINEVENTHOOK, std::uint32_t event, WindowHandle hwnd, std::int32_t idObject,
                    std::int32_t idChild, std::uint32_t, std::uint32_t, std::intptr_t context) {
    if (hwnd == 0 || idObject != wm::OBJID_WINDOW || idChild != wm::CHILDID_SELF) return;
    // The hooks' ranges hold other events too (user32's focus, selection,
    // reorder of a parent's children...); they say nothing watch shows.
    switch (event) {
      case wm::EVENT_OBJECT_CREATE:
      case wm::EVENT_OBJECT_DESTROY:
      case wm::EVENT_OBJECT_SHOW:
      case wm::EVENT_OBJECT_HIDE:
      case wm::EVENT_OBJECT_STATECHANGE:
      case wm::EVENT_OBJECT_LOCATIONCHANGE:
      case wm::EVENT_OBJECT_NAMECHANGE:
      case wm::EVENT_SYSTEM_MINIMIZESTART:
      case wm::EVENT_SYSTEM_MINIMIZEEND: break;
      default: return;
    }
    reinterpret_cast<Watcher*>(context)->Mark(hwnd, event);
  }

  // What is on the desktop now; it gives no lines.
  void Seed() {
    TQuendel all;
    all.Refresh();
    for (std::int32_t i = 0; i < all.Count(); ++i) {
      const TWindow& window = *all.Items(i);
      Seen seen{ReadRow(window), window.StayOnTop(), Passes(window.Handle())};
      if (window.IsValid()) seen_[window.Handle()] = std::move(seen);
    }
  }

  bool HasPending() const { return !pending_.empty(); }

  // Reads the window named first and writes its lines. false: the desktop
  // was lost (nothing is written for it, its windows would only read as
  // destroyed ones).
  bool ReadNext() {
    const WindowHandle h = pending_.front();
    pending_.pop_front();
    const auto named = pendingSet_.find(h);
    const std::uint32_t retitles = named->second;
    pendingSet_.erase(named);
    wm::WindowManager& manager = wm::CurrentWindowManager();
    const TWindow window(h);
    WindowRow row;
    bool topmost = false;
    bool alive = window.IsValid();
    bool passes = false;
    if (alive) {
      row = ReadRow(window);
      topmost = window.StayOnTop();
      passes = Passes(h);
      alive = window.IsValid();  // it may have gone while it was read
    }
    if (!manager.Unavailable().empty()) return false;
    const auto it = seen_.find(h);
    if (!alive) {
      if (it == seen_.end()) return true;  // came and went unseen
      if (it->second.passed) Emit("destroyed", h, it->second.row, it->second.topmost, true);
      seen_.erase(it);
      return true;
    }
    if (it == seen_.end()) {
      if (passes) Emit("created", h, row, topmost);
      seen_[h] = {std::move(row), topmost, passes};
      return true;
    }
    const Seen& old = it->second;
    if (passes) {
      const auto differs = [&](std::size_t i) {
        return row[i].number != old.row[i].number || row[i].text != old.row[i].text;
      };
      if (differs(visible_)) Emit(row[visible_].number != 0 ? "shown" : "hidden", h, row, topmost);
      bool moved = false;
      for (const std::size_t i : place_) moved = moved || differs(i);
      // A new state brings its own rectangle; it is one change.
      if (differs(state_)) {
        Emit("state", h, row, topmost);
      } else if (moved) {
        Emit("moved", h, row, topmost);
      }
      // One line per retitle reported, the same text set again included:
      // the events of a burst come after the first read has seen its last
      // title, and only their count tells that they happened. A text that
      // differs with no retitle reported (one made while the desktop was
      // first read) is one line.
      const std::uint32_t textLines = std::max<std::uint32_t>(retitles, differs(text_) ? 1 : 0);
      for (std::uint32_t n = 0; n < textLines; ++n) {
        if (n > 0 && sink_.Full()) break;  // past the buffer: coalesced
        Emit("text", h, row, topmost);
      }
      if (topmost != old.topmost) Emit("topmost", h, row, topmost);
    }
    it->second = {std::move(row), topmost, passes};
    return true;
  }

 private:
  void Mark(WindowHandle h, std::uint32_t event) {
    const auto [it, added] = pendingSet_.try_emplace(h, 0);
    if (added) pending_.push_back(h);
    if (event == wm::EVENT_OBJECT_NAMECHANGE && it->second != UINT32_MAX) ++it->second;
  }

  bool Passes(WindowHandle h) {
    const bool passes = filter_.AddWindow(h);
    filter_.Clear();
    return passes;
  }

  void Emit(const char* event, WindowHandle h, const WindowRow& row, bool topmost,
            bool destroyed = false) {
    std::string line;
    if (args_.json) {
      nlohmann::ordered_json object;
      object["event"] = event;
      object["time"] = TimeStamp();
      object["handle"] = Hex8(h);
      if (!destroyed) {
        const nlohmann::ordered_json fields = RowJson(row);
        for (auto field = fields.begin(); field != fields.end(); ++field) object[field.key()] = *field;
        object["topmost"] = topmost;
      }
      line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else {
      std::string name = event;
      name.resize(9, ' ');  // as wide as the longest, "destroyed"
      line = TimeStamp() + "  " + name + "  " + Hex8(h) + "  " + row[class_].text + "  " +
             SingleLine(row[text_].text);
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    line += '\n';
    sink_.Put(std::move(line));
  }

  const WatchArgs& args_;
  LineSink& sink_;
  TQuendel filter_;
  std::unordered_map<WindowHandle, Seen> seen_;
  std::deque<WindowHandle> pending_;  // in the order first named
  // The windows in pending_, each with the retitles reported since it was
  // last read.
  std::unordered_map<WindowHandle, std::uint32_t> pendingSet_;
  std::size_t text_ = 0, class_ = 0, visible_ = 0, state_ = 0;
  std::vector<std::size_t> place_;
};

// The hooks for as long as the command runs.
class Hooks {
 public:
  explicit Hooks(Watcher& watcher) {
    const auto context = reinterpret_cast<std::intptr_t>(&watcher);
    hooks_[0] = wm::SetWinEventHook(wm::EVENT_SYSTEM_MINIMIZESTART, wm::EVENT_SYSTEM_MINIMIZEEND,
                                    &Watcher::Event, context);
    hooks_[1] = wm::SetWinEventHook(wm::EVENT_OBJECT_CREATE, wm::EVENT_OBJECT_NAMECHANGE,
                                    &Watcher::Event, context);
  }
  ~Hooks() {
    for (const wm::HWINEVENTHOOK h : hooks_) {
      if (h != 0) wm::UnhookWinEvent(h);
    }
  }
  Hooks(const Hooks&) = delete;
  Hooks& operator=(const Hooks&) = delete;

 private:
  wm::HWINEVENTHOOK hooks_[2] = {};
};

// SIGINT and SIGTERM stop the command for as long as it runs.
class StopSignals {
 public:
  StopSignals() {
#ifdef _WIN32
    previousInt_ = std::signal(SIGINT, &OnStopSignal);
    previousTerm_ = std::signal(SIGTERM, &OnStopSignal);
#else
    // No SA_RESTART: the signal ends the wait for events at once.
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
#endif
  }
  ~StopSignals() {
#ifdef _WIN32
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
#else
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
#ifdef _WIN32
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
#else
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
#endif
};

int RunWatch(const WatchArgs& args, std::ostream& out, std::ostream& err) {
  stopRequested = false;
  const StopSignals signals;
  std::unique_ptr<LineSink> sink;
#ifndef _WIN32
  if (&out == &std::cout) {
    std::cout.flush();
    sink = std::make_unique<FdSink>(STDOUT_FILENO);
  }
#endif
  if (!sink) sink = std::make_unique<StreamSink>(out);

  wm::WindowManager& manager = wm::CurrentWindowManager();
  Watcher watcher(args, *sink);
  const Hooks hooks(watcher);  // before the desktop is read: nothing falls between
  watcher.Seed();
  std::string lost;
  while (!stopRequested.load()) {
    sink->Flush();
    wm::PumpEvents(sink->Waiting() ? kBusyWaitMs : kIdleWaitMs);
    if (lost = manager.Unavailable(); !lost.empty()) break;
    while (watcher.HasPending() && !sink->Full()) {
      if (!watcher.ReadNext()) {
        lost = manager.Unavailable();
        break;
      }
    }
    if (!lost.empty() || sink->Failed()) break;
  }
  sink->Finish();
  if (!lost.empty()) {
    for (char& c : lost) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    err << "quendel: " << lost << "\n";
    return ExitFailure;
  }
  if (sink->Failed()) {
    err << "quendel: the output could not be written\n";
    return ExitFailure;
  }
  return ExitOk;
}

}  // namespace

CLI::App* AddWatchCommand(CLI::App& app, Runner& runner, bool& streams) {
  auto args = std::make_shared<WatchArgs>();
  CLI::App* command = app.add_subcommand(
      "watch",
      "Write one line per change of a window (created, destroyed, shown, hidden, text, moved, "
      "state, topmost) as it happens, until interrupted");
  AddSearchOptions(*command, args->search);
  command
      ->add_option_function<std::string>(
          "--format", [args](const std::string& name) { args->json = name == "json"; },
          "Output format (default: table); json writes one object per line")
      ->type_name("table|json")
      ->check(OneOf({"table", "json"}));
  command->callback([args, &runner, &streams] {
    streams = true;
    runner = [args](std::ostream& out, std::ostream& err) { return RunWatch(*args, out, err); };
  });
  return command;
}

void StopWatching() noexcept { stopRequested.store(true); }

}  // namespace quendel::cli
