// quendel watch: one line per change of a window, written as it happens,
// until SIGINT or SIGTERM, or until the reader goes away.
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
// Rectangles settle: a window whose place on the screen changed is held
// until its rectangle has stayed the same for kSettleMs (a window manager
// that animates a minimize moves the window a dozen times in a fraction of
// a second; that is one change), then its lines are written with the
// rectangle it came to rest at, in the order of the changes. Meanwhile its
// other changes wait with it, so its lines keep their order; a window that
// keeps moving (dragged) gives its lines at least every kMaxHoldMs. Only
// the place on the screen counts: a window given in other coordinates
// because its parent or owner changed has not moved.
//
// A slow reader: lines wait in a bounded buffer. Once it is full, windows
// named by new events wait in a set, each at most once, and are read when
// the buffer has room again: the reader then gets each window's latest
// state, one line per fact that changed since the last line about it (the
// retitles counted beyond the first are written only while the buffer has
// room). Windows named that are gone before they were ever seen are let go
// even then, so the set holds at most the windows of the desktop and those
// seen go away; memory stays bounded by the number of windows.
//
// A handle named as destroyed that names a window when it is read is a new
// window under a handle used again: the old one is reported destroyed, the
// new one created.
//
// Elements (--elements): the accessibility layer's events name an element
// inside a window whose name, text, states or children changed. The
// element is read again and its line tells what it has now; an event that
// changes nothing seen before (a name set to the same name) gives no line,
// an element seen before and gone when read gives one `gone` line. The loop waits on the
// window manager and the accessibility layer in turn, in short slices.
//
// Stopping: the loop looks at the stop request between waits and between
// windows read. On POSIX a helper thread also notices the reader going
// away (a pipe closed under `quendel watch | head -1`) while the loop
// waits, and ends the process itself should the loop not come back within
// kStopGraceMs of the stop (a window manager that no longer answers).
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
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "output.h"
#include "quendel/Element.h"
#include "quendel_cli.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <thread>
#endif

namespace quendel::cli {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};
std::atomic<WatchClock> watchClock{nullptr};
#ifndef _WIN32
// The write end of the helper thread's wake-up pipe while it runs, else -1.
std::atomic<int> wakeFd{-1};
#endif

extern "C" void OnStopSignal(int) {
  StopWatching();
#ifndef _WIN32
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(fd, "s", 1);
    errno = saved;
  }
#endif
}

Clock::time_point Now() {
  const WatchClock clock = watchClock.load();
  return clock != nullptr ? clock() : Clock::now();
}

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
// How long a window's rectangle must stay the same before its lines are
// written: several frames of a window manager's animation (openbox draws
// one each 1/60 s).
constexpr auto kSettle = std::chrono::milliseconds(100);
// The longest a window that keeps moving is held.
constexpr auto kMaxHold = std::chrono::milliseconds(1000);
// Once stopped, how long the lines still waiting may take to reach the
// reader; the line begun is finished while the reader goes on taking it.
constexpr int kFinishMs = 350;
// Past this after a stop, the helper thread ends the process.
constexpr int kStopGraceMs = 500;
// With --elements, the longest the loop waits on one of the window manager
// and the accessibility layer before it looks at the other.
constexpr std::uint32_t kElementSliceMs = 20;
// While the buffer is full: how many windows may wait to be read before
// those never seen and gone already are let go.
constexpr std::size_t kPendingPrune = 4096;

int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

struct WatchArgs {
  SearchOptions search;
  bool json = false;
  bool elements = false;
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
  // The reader went away (a pipe's reading end closed): the end, quietly.
  virtual bool Gone() const { return false; }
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
    if (gone_ || failed_) return;
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    Flush();
  }
  void Flush() override { Write(0); }
  bool Waiting() const override { return !lines_.empty(); }
  bool Full() const override { return bytes_ >= kLineBufferBytes; }
  bool Failed() const override { return failed_; }
  bool Gone() const override {
    if (gone_) return true;
    // A pipe whose reader has gone polls as an error, a hung-up terminal
    // as a hang-up, both at once; a file never.
    pollfd p{fd_, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) gone_ = true;
    return gone_;
  }
  void Finish() override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFinishMs);
    while (!lines_.empty() && !failed_ && !gone_) {
      const int left = MillisecondsUntil(deadline, Clock::now());
      if (left == 0 || !Write(left)) break;
    }
    // A line begun is finished while the reader goes on taking it: a
    // reader never sees half a line.
    while (offset_ != 0 && !failed_ && !gone_ && Write(kFinishMs)) {
    }
  }

 private:
  // Writes while the reader has room, waiting up to waitMs for it; false
  // when it took nothing in that time.
  bool Write(int waitMs) {
    bool progress = false;
    while (!lines_.empty() && !failed_ && !gone_) {
      pollfd p{fd_, POLLOUT, 0};
      const int ready = poll(&p, 1, progress ? 0 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (p.revents & POLLNVAL) != 0) {
        failed_ = true;
        break;
      }
      if ((p.revents & (POLLERR | POLLHUP)) != 0) {
        gone_ = true;
        break;
      }
      if (ready == 0) break;
      const std::string& line = lines_.front();
      const std::size_t chunk = std::min<std::size_t>(line.size() - offset_, 4096);
      const ssize_t n = write(fd_, line.data() + offset_, chunk);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        (errno == EPIPE ? gone_ : failed_) = true;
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
  mutable bool gone_ = false;
};

// The helper thread beside the loop of a watch on standard output: it
// wakes the loop when the reader goes away, and ends the process when the
// loop has not ended within kStopGraceMs of a stop (it is stuck in a call
// to a window manager that does not answer, an X server stopped).
class StopHelper {
 public:
  explicit StopHelper(int outFd) : outFd_(outFd), loop_(pthread_self()) {
    int fds[2];
    if (pipe(fds) != 0) return;
    for (const int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    readFd_ = fds[0];
    writeFd_ = fds[1];
    wakeFd.store(writeFd_);
    // The thread takes no signal: they are the loop's, and end its wait.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~StopHelper() {
    wakeFd.store(-1);
    if (thread_.joinable()) {
      done_.store(true);
      [[maybe_unused]] const ssize_t n = write(writeFd_, "d", 1);
      thread_.join();
    }
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
  }
  StopHelper(const StopHelper&) = delete;
  StopHelper& operator=(const StopHelper&) = delete;

 private:
  void Run() {
    bool watchingOut = true;
    Clock::time_point stopAt{};
    while (!done_.load()) {
      int wait = -1;
      if (stopRequested.load()) {
        if (stopAt == Clock::time_point{}) stopAt = Clock::now();
        wait = MillisecondsUntil(stopAt + std::chrono::milliseconds(kStopGraceMs), Clock::now());
        if (wait == 0) std::_Exit(ExitOk);  // the loop is stuck; its lines so far are whole
      }
      pollfd p[2] = {{readFd_, POLLIN, 0}, {watchingOut ? outFd_ : -1, 0, 0}};
      if (poll(p, 2, wait) < 0) continue;
      if ((p[0].revents & POLLIN) != 0) {
        char drain[64];
        [[maybe_unused]] const ssize_t n = read(readFd_, drain, sizeof drain);
      }
      if ((p[1].revents & (POLLERR | POLLHUP)) != 0) {
        // The reader went away: the loop ends as for SIGINT, and the
        // signal ends its wait now.
        watchingOut = false;
        StopWatching();
        pthread_kill(loop_, SIGINT);
      } else if ((p[1].revents & POLLNVAL) != 0) {
        watchingOut = false;
      }
    }
  }

  int outFd_;
  pthread_t loop_;
  int readFd_ = -1, writeFd_ = -1;
  std::atomic<bool> done_{false};
  std::thread thread_;
};
#endif

// Writes one line: blanks at its end dropped, the line feed added.
void PutLine(LineSink& sink, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  sink.Put(std::move(line));
}

bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// What was last seen of a window (its last lines, or the desktop as first
// read).
struct Seen {
  WindowRow row;
  TRect screen{};  // its rectangle in screen coordinates
  bool topmost = false;
  bool passed = false;  // it passed the filters
};

// A window read, now.
struct Reading {
  bool alive = false;
  WindowRow row;
  TRect screen{};
  bool topmost = false;
  bool passes = false;
};

// What the events named about a window since it was last read.
struct Named {
  std::uint32_t retitles = 0;
  bool destroyed = false;
};

// A window held while its rectangle settles.
struct Settling {
  TRect screen{};            // as last read
  Clock::time_point since;   // when it last changed
  Clock::time_point held;    // when the hold began
  std::uint32_t retitles = 0;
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
        default: break;
      }
    }
  }

  static void Event(wm::HWINEVENTHOOK, std::uint32_t event, WindowHandle hwnd, std::int32_t idObject,
                    std::int32_t idChild, std::uint32_t, std::uint32_t, std::intptr_t context) {
    if (hwnd == 0 || idObject != wm::OBJID_WINDOW || idChild != wm::CHILDID_SELF) return;
    // Once stopped, the rest of a batch is of no use.
    if (stopRequested.load(std::memory_order_relaxed)) return;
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
      Reading now = Read(window.Handle());
      if (now.alive) seen_[window.Handle()] = {std::move(now.row), now.screen, now.topmost, now.passes};
    }
  }

  bool HasPending() const { return !pending_.empty(); }

  // The windows held whose rectangle has had time to settle are named to
  // be read again; returns how long until the next one has (-1: none is
  // held).
  int NameSettled() {
    const auto now = Now();
    int next = -1;
    for (const auto& [h, s] : settling_) {
      const auto due = std::min(s.since + kSettle, s.held + kMaxHold);
      const int wait = MillisecondsUntil(due, now);
      if (wait == 0) {
        Name(h);
      } else if (next < 0 || wait < next) {
        next = wait;
      }
    }
    return next;
  }

  // Reads the window named first and writes its lines. false: the desktop
  // was lost (nothing is written for it, its windows would only read as
  // destroyed ones).
  bool ReadNext() {
    const WindowHandle h = pending_.front();
    pending_.pop_front();
    const auto it = pendingSet_.find(h);
    const Named named = it->second;
    pendingSet_.erase(it);
    return Take(h, named, false);
  }

  // At the end: the windows still held are written as they are now.
  bool Release() {
    std::vector<WindowHandle> held;
    for (const auto& s : settling_) held.push_back(s.first);
    for (const WindowHandle h : held) {
      Named named;
      if (const auto it = pendingSet_.find(h); it != pendingSet_.end()) {
        named = it->second;
        pendingSet_.erase(it);
      }
      if (!Take(h, named, true)) return false;
    }
    return true;
  }

  // While the buffer is full and many windows wait to be read: those never
  // seen that are gone already would give no line; they are let go.
  void Prune() {
    if (pending_.size() < kPendingPrune) return;
    std::deque<WindowHandle> kept;
    for (const WindowHandle h : pending_) {
      if (seen_.count(h) != 0 || wm::IsWindow(h)) {
        kept.push_back(h);
      } else {
        pendingSet_.erase(h);
      }
    }
    pending_.swap(kept);
  }

 private:
  // Reads the window named and writes its lines (none while it is held,
  // unless `release`).
  bool Take(WindowHandle h, const Named& named, bool release) {
    Reading now = Read(h);
    if (!wm::CurrentWindowManager().Unavailable().empty()) return false;
    auto it = seen_.find(h);
    if (it != seen_.end() && named.destroyed && now.alive) {
      // Destroyed, and a window again: the handle names a new window.
      Gone(it);
      it = seen_.end();
    }
    if (!now.alive) {
      if (it != seen_.end()) Gone(it);  // else it came and went unseen
      return true;
    }
    if (it == seen_.end()) {
      if (now.passes) Emit("created", h, now.row, now.topmost);
      seen_[h] = {std::move(now.row), now.screen, now.topmost, now.passes};
      return true;
    }
    std::uint32_t retitles = named.retitles;
    // A window whose rectangle changed is held until it has settled.
    auto held = settling_.find(h);
    const TRect& before = held != settling_.end() ? held->second.screen : it->second.screen;
    const bool moving = !SameRect(now.screen, before);
    if (moving || held != settling_.end()) {
      const auto time = Now();
      if (held == settling_.end()) {
        held = settling_.emplace(h, Settling{now.screen, time, time, 0}).first;
      } else if (moving) {
        held->second.screen = now.screen;
        held->second.since = time;
      }
      Settling& s = held->second;
      s.retitles = s.retitles > UINT32_MAX - retitles ? UINT32_MAX : s.retitles + retitles;
      if (!release && time - s.since < kSettle && time - s.held < kMaxHold) return true;
      retitles = s.retitles;
      settling_.erase(held);
    }
    Report(h, it->second, now, retitles);
    return true;
  }

  Reading Read(WindowHandle h) {
    const TWindow window(h);
    Reading r;
    if (!window.IsValid()) return r;
    r.row = ReadRow(window);
    r.screen = window.WindowRect();
    r.topmost = window.StayOnTop();
    r.passes = Passes(h);
    r.alive = window.IsValid();  // it may have gone while it was read
    return r;
  }

  // The lines of what changed since `old`, which becomes `now`.
  void Report(WindowHandle h, Seen& old, Reading& now, std::uint32_t retitles) {
    if (now.passes) {
      const WindowRow& row = now.row;
      const auto differs = [&](std::size_t i) {
        return row[i].number != old.row[i].number || row[i].text != old.row[i].text;
      };
      if (differs(visible_)) Emit(row[visible_].number != 0 ? "shown" : "hidden", h, row, now.topmost);
      // A new state brings its own rectangle; it is one change. A window
      // given in other coordinates (its parent or owner changed) whose
      // place on the screen is the same has not moved.
      if (differs(state_)) {
        Emit("state", h, row, now.topmost);
      } else if (!SameRect(now.screen, old.screen)) {
        Emit("moved", h, row, now.topmost);
      }
      // One line per retitle reported, the same text set again included:
      // the events of a burst come after the first read has seen its last
      // title, and only their count tells that they happened. A text that
      // differs with no retitle reported (one made while the desktop was
      // first read) is one line.
      const std::uint32_t textLines = std::max<std::uint32_t>(retitles, differs(text_) ? 1 : 0);
      for (std::uint32_t n = 0; n < textLines; ++n) {
        if (n > 0 && sink_.Full()) break;  // past the buffer: coalesced
        Emit("text", h, row, now.topmost);
      }
      if (now.topmost != old.topmost) Emit("topmost", h, row, now.topmost);
    }
    old = {std::move(now.row), now.screen, now.topmost, now.passes};
  }

  void Gone(std::unordered_map<WindowHandle, Seen>::iterator it) {
    if (it->second.passed) Emit("destroyed", it->first, it->second.row, it->second.topmost, true);
    settling_.erase(it->first);
    seen_.erase(it);
  }

  Named& Name(WindowHandle h) {
    const auto [it, added] = pendingSet_.try_emplace(h);
    if (added) pending_.push_back(h);
    return it->second;
  }

  void Mark(WindowHandle h, std::uint32_t event) {
    Named& named = Name(h);
    if (event == wm::EVENT_OBJECT_NAMECHANGE && named.retitles != UINT32_MAX) ++named.retitles;
    if (event == wm::EVENT_OBJECT_DESTROY) named.destroyed = true;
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
      line = TimeStamp() + "  " + name + "  " + Hex8(h) + "  " + SingleLine(row[class_].text) + "  " +
             SingleLine(row[text_].text);
    }
    PutLine(sink_, std::move(line));
  }

  const WatchArgs& args_;
  LineSink& sink_;
  TQuendel filter_;
  std::unordered_map<WindowHandle, Seen> seen_;
  std::deque<WindowHandle> pending_;  // in the order first named
  // The windows in pending_, with what their events said.
  std::unordered_map<WindowHandle, Named> pendingSet_;
  std::unordered_map<WindowHandle, Settling> settling_;
  std::size_t text_ = 0, class_ = 0, visible_ = 0, state_ = 0;
};

// The element events for as long as the command runs (--elements): each
// element named is read at once and its line written.
class ElementWatch {
 public:
  ElementWatch(const WatchArgs& args, LineSink& sink) : args_(args), sink_(sink) {
    ConfigureSearch(filter_, args.search);
    if (args.elements) {
      watching_ = a11y::CurrentAccessibility().Watch(&ElementWatch::Event,
                                                      reinterpret_cast<std::intptr_t>(this));
    }
  }
  ~ElementWatch() {
    if (watching_) a11y::CurrentAccessibility().Unwatch();
  }
  ElementWatch(const ElementWatch&) = delete;
  ElementWatch& operator=(const ElementWatch&) = delete;

  bool Watching() const { return watching_; }

  // The events that have come, delivered.
  void Pump() {
    if (watching_) a11y::CurrentAccessibility().PumpEvents(0);
  }

 private:
  static void Event(const a11y::ElementEvent& event, std::intptr_t context) {
    if (stopRequested.load(std::memory_order_relaxed)) return;
    reinterpret_cast<ElementWatch*>(context)->Take(event);
  }

  void Take(const a11y::ElementEvent& event) {
    a11y::Element now;
    const bool alive = TElement(event.id).Read(&now);
    const auto before = seen_.find(event.id);
    // A gone element's window is the one it was last seen in.
    WindowHandle window = event.window;
    if (alive && now.window != 0) window = now.window;
    if (!alive && before != seen_.end()) window = before->second.window;
    // Only what is inside a window: the layer's own nodes (AT-SPI's desktop
    // of applications, whose children change as programs come and go)
    // belong to none.
    if (window == 0) return;
    const bool passes = filter_.AddWindow(window);
    filter_.Clear();
    if (!passes) return;
    if (!alive) {
      // An element seen before is reported gone, once.
      if (before != seen_.end()) {
        seen_.erase(before);
        Emit("gone", window, event.id, now);
      }
      return;
    }
    const char* change = "children";
    bool same = false;
    switch (event.kind) {
      case a11y::ElementEventKind::kName:
        change = "name";
        same = before != seen_.end() && before->second.name == now.name;
        break;
      case a11y::ElementEventKind::kText:
        change = "text";
        same = before != seen_.end() && before->second.hasText == now.hasText &&
               before->second.text == now.text;
        break;
      case a11y::ElementEventKind::kState:
        change = "state";
        same = before != seen_.end() && before->second.states == now.states;
        break;
      case a11y::ElementEventKind::kChildren: break;
    }
    seen_[event.id] = now;
    if (!same) Emit(change, window, event.id, now);
  }

  void Emit(const char* change, WindowHandle window, const std::string& id, const a11y::Element& e) {
    const bool gone = std::string_view(change) == "gone";
    std::string line;
    if (args_.json) {
      nlohmann::ordered_json object;
      object["event"] = "element";
      object["time"] = TimeStamp();
      object["handle"] = Hex8(window);
      object["element"] = id;
      object["change"] = change;
      if (!gone) {
        object["role"] = e.role;
        object["name"] = e.name;
        object["text"] = e.hasText ? nlohmann::ordered_json(e.text) : nlohmann::ordered_json(nullptr);
        object["states"] = StateWords(e.states);
        object["children"] = e.childCount;
      }
      line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else {
      std::string value;
      const std::string_view what = change;
      if (what == "name") value = "\"" + SingleLine(e.name) + "\"";
      if (what == "text") value = "\"" + SingleLine(e.text) + "\"";
      if (what == "state") value = StateWords(e.states);
      if (what == "children") value = std::to_string(e.childCount);
      line = TimeStamp() + "  element    " + Hex8(window) + "  " + SingleLine(id) + "  " + change +
             "  " + SingleLine(e.role) + "  " + value;
    }
    PutLine(sink_, std::move(line));
  }

  const WatchArgs& args_;
  LineSink& sink_;
  TQuendel filter_;
  bool watching_ = false;
  // What was last seen of each element named.
  std::unordered_map<std::string, a11y::Element> seen_;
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

// SIGINT and SIGTERM stop the command for as long as it runs; a write to
// a pipe whose reader has gone is an error of the write, not a signal.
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
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
#endif
  }
  ~StopSignals() {
#ifdef _WIN32
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
#else
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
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
  struct sigaction previousPipe_ {};
#endif
};

int RunWatch(const WatchArgs& args, std::ostream& out, std::ostream& err) {
  stopRequested = false;
  const StopSignals signals;
  std::unique_ptr<LineSink> sink;
#ifndef _WIN32
  std::unique_ptr<StopHelper> helper;
  if (&out == &std::cout) {
    std::cout.flush();
    sink = std::make_unique<FdSink>(STDOUT_FILENO);
    helper = std::make_unique<StopHelper>(STDOUT_FILENO);
  }
#endif
  if (!sink) sink = std::make_unique<StreamSink>(out);

  wm::WindowManager& manager = wm::CurrentWindowManager();
  Watcher watcher(args, *sink);
  const Hooks hooks(watcher);  // before the desktop is read: nothing falls between
  if (args.elements && !a11y::CurrentAccessibility().Unavailable().empty()) {
    std::string reason = a11y::CurrentAccessibility().Unavailable();
    for (char& c : reason) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    err << "quendel: " << reason << "\n";
    return ExitFailure;
  }
  ElementWatch elements(args, *sink);
  if (args.elements && !elements.Watching()) {
    err << "quendel: the accessibility layer reports no changes of elements\n";
    return ExitFailure;
  }
  watcher.Seed();
  std::string lost;
  const auto ended = [&] { return stopRequested.load() || sink->Failed() || sink->Gone(); };
  while (!ended()) {
    sink->Flush();
    const int settle = watcher.NameSettled();
    std::uint32_t wait = sink->Waiting() ? kBusyWaitMs : kIdleWaitMs;
    if (watcher.HasPending() && !sink->Full()) wait = 0;
    if (settle >= 0) wait = std::min(wait, static_cast<std::uint32_t>(settle));
    if (elements.Watching()) {
      wm::PumpEvents(std::min(wait, kElementSliceMs));
      elements.Pump();
    } else {
      wm::PumpEvents(wait);
    }
    if (lost = manager.Unavailable(); !lost.empty()) break;
    while (watcher.HasPending() && !sink->Full() && !stopRequested.load()) {
      if (!watcher.ReadNext()) {
        lost = manager.Unavailable();
        break;
      }
    }
    if (!lost.empty()) break;
    if (sink->Full()) watcher.Prune();
  }
  // Stopped: what is held is written as it is now.
  if (lost.empty() && !sink->Gone() && !sink->Failed() && !watcher.Release()) lost = manager.Unavailable();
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
  command->add_flag("--elements", args->elements,
                    "Also write a line per change of an element inside the windows (name, text, "
                    "state, children; gone)");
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

void SetWatchClock(WatchClock now) noexcept { watchClock.store(now); }

}  // namespace quendel::cli
