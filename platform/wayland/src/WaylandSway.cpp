// sway's IPC (the i3 IPC protocol on $SWAYSOCK): the exchange, bounded as
// a whole; the tree, which gives rectangles and process ids, matched to the
// protocol's toplevels; and moves and sizes of floating windows through
// sway's commands. Reading the replies is WaylandSwayReplies.cpp's.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "WaylandInternal.h"
#include "quendel/Placement.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;
using Impl = WaylandWindowManager::Impl;

namespace {

// The i3 IPC message: "i3-ipc", the payload's length and the message type
// (both 32 bits, in the machine's byte order), then the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
// A reply longer than this is no reply of sway's: a tree of thousands of
// windows with long titles is a few MiB.
constexpr std::uint32_t kMaxReply = 64u << 20;

// Waits until fd is ready for `events` or the deadline; false at the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up: a wait that ended a fraction of a millisecond early would
    // read as a socket that closed, not as one that did not answer.
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1 << 30)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Both end at the deadline (the socket does not block): false then, or
// when the socket breaks.
bool WriteAll(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLIN, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool Impl::SwayConnect() {
  if (swayFd >= 0) return true;
  if (!opt.useSwayIpc) return false;
  std::string path = opt.swaySocket;
  if (path.empty()) {
    const char* env = std::getenv("SWAYSOCK");
    if (env == nullptr) return false;
    path = env;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Not blocking: every exchange is bounded as a whole (SwayRequest).
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // No socket there (a SWAYSOCK left from an earlier session): no IPC.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  swayFd = fd;
  swayPath = path;
  return true;
}

void Impl::SwayClose() {
  if (swayFd >= 0) ::close(swayFd);
  swayFd = -1;
  swayAsked.reset();
}

bool Impl::SwayRequest(std::uint32_t type, std::string_view payload, std::string& reply) {
  reply.clear();
  return SwayAsk(type, payload) && SwayAnswer(reply);
}

bool Impl::SwayAsk(std::uint32_t type, std::string_view payload) {
  if (swayAsked) {
    std::string unread;
    SwayAnswer(unread);
  }
  // An IPC that failed once is not asked again: the manager is unavailable.
  if (!reason.empty() || !SwayConnect()) return false;
  // sway answers at once; a socket that keeps the request or its reply
  // waiting longer than the answer time-out is not (or no longer) sway.
  const auto sent = Clock::now();
  const auto deadline = sent + std::chrono::milliseconds(opt.answerTimeoutMs);
  char header[kHeaderSize];
  std::memcpy(header, kMagic, sizeof kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::memcpy(header + sizeof kMagic, &length, 4);
  std::memcpy(header + sizeof kMagic + 4, &type, 4);
  if (!WriteAll(swayFd, header, sizeof header, deadline) ||
      !WriteAll(swayFd, payload.data(), payload.size(), deadline)) {
    return SwayFailed({}, deadline);
  }
  swayAsked = SwayAsked{type, sent};
  return true;
}

bool Impl::SwayAnswer(std::string& reply) {
  reply.clear();
  if (!swayAsked) return false;
  const SwayAsked asked = *swayAsked;
  swayAsked.reset();
  const auto deadline = asked.sent + std::chrono::milliseconds(opt.answerTimeoutMs);
  char header[kHeaderSize];
  if (!ReadAll(swayFd, header, sizeof header, deadline)) return SwayFailed({}, deadline);
  std::uint32_t replyLength = 0, replyType = 0;
  std::memcpy(&replyLength, header + sizeof kMagic, 4);
  std::memcpy(&replyType, header + sizeof kMagic + 4, 4);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || replyType != asked.type) {
    return SwayFailed("answered with something other than an i3 IPC reply", deadline);
  }
  if (replyLength > kMaxReply) {
    return SwayFailed("announced a reply of " + std::to_string(replyLength) + " bytes, more than " +
                          std::to_string(kMaxReply >> 20) + " MiB",
                      deadline);
  }
  reply.resize(replyLength);
  if (!ReadAll(swayFd, reply.data(), replyLength, deadline)) {
    reply.clear();
    return SwayFailed({}, deadline);
  }
  return true;
}

bool Impl::SwayFailed(std::string problem, Clock::time_point deadline) {
  // A socket sway closed (sway ending: the compositor's connection tells
  // that) reads as no IPC, and the next request connects anew. Any other
  // failure would come again: the manager reads no further.
  bool closed = false;
  if (problem.empty()) {
    closed = Clock::now() < deadline;
    problem = closed ? std::string("closed the connection")
                     : "did not answer within " + SecondsText(opt.answerTimeoutMs);
  }
  SwayClose();
  if (!closed && reason.empty()) reason = "sway's IPC \"" + swayPath + "\" " + problem;
  return false;
}

void Impl::AskTree() {
  if (opt.useSwayIpc) SwayAsk(kGetTree, {});
}

bool Impl::TreeAsked() const { return swayAsked && swayAsked->type == kGetTree; }

bool Impl::ReadTree() {
  views.clear();
  viewOf.clear();
  viewsTime = Clock::now();
  if (!opt.useSwayIpc) return false;
  // A tree asked longer ago than the sync interval (at a connection that
  // had nothing to name with it) is too old to read by.
  if (TreeAsked() && Clock::now() - swayAsked->sent >= std::chrono::milliseconds(opt.syncIntervalMs)) {
    std::string old;
    SwayAnswer(old);
  }
  if (!TreeAsked() && !SwayAsk(kGetTree, {})) return false;
  viewsTime = swayAsked->sent;
  std::string reply;
  const bool answered = SwayAnswer(reply);
  if (answered) views = ParseSwayTree(reply);
  viewsTook = Clock::now() - *viewsTime;
  return answered;
}

const SwayView* Impl::View(WindowHandle id, bool fresh) {
  if (!opt.useSwayIpc) return nullptr;
  // A tree of many windows on a busy machine takes sway a while to write
  // and this process a while to read: it is kept four times as long as it
  // took, when that is longer than the sync interval, so that reading the
  // windows of one list does not go to asking for it again and again.
  const auto keep = std::max<Clock::duration>(std::chrono::milliseconds(opt.syncIntervalMs), 4 * viewsTook);
  const bool stale = !viewsTime || Clock::now() - *viewsTime >= keep;
  if (fresh || stale) {
    ReadTree();
    const std::vector<const Toplevel*> list = Reported();
    std::vector<MatchKey> keys;
    keys.reserve(list.size());
    for (const Toplevel* t : list) keys.push_back({t->now.appId, t->now.title});
    const std::vector<int> match = SwayMatch(keys, views);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (match[i] >= 0) viewOf[list[i]->id] = match[i];
    }
  }
  const auto it = viewOf.find(id);
  return it == viewOf.end() ? nullptr : &views[static_cast<std::size_t>(it->second)];
}

BOOL Impl::Place(WindowHandle id, WindowHandle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t flags) {
  if (Find(id) == nullptr) return 0;
  // No Wayland compositor lets a client keep another's window above the
  // rest; not being topmost is what every window is already.
  if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOPMOST) return 0;
  const bool move = (flags & SWP_NOMOVE) == 0;
  const bool size = (flags & SWP_NOSIZE) == 0;
  if (!move && !size) return 1;
  const SwayView* v = View(id, /*fresh=*/true);
  // Only sway's floating windows have a place and size of their own; a
  // tiled window's are the layout's.
  if (v == nullptr || !v->floating) return 0;
  const std::optional<TRect> asked = AskedRect(v->rect, x, y, cx, cy, flags);
  if (!asked) return 0;
  const TRect want = *asked;
  if (want == v->rect) return 1;
  const std::string criteria = "[con_id=" + std::to_string(v->conId) + "] ";
  // What sway is asked for. Its position and size name the window as sway
  // counts it (the size of the content; with a title bar, the position and
  // size of other parts), which need not be the rectangle read back: the
  // values are corrected by what a first command gave, at most twice.
  std::int64_t askX = want.Left, askY = want.Top;
  std::int64_t askW = std::int64_t{cx} - v->borderWidth, askH = std::int64_t{cy} - v->borderHeight;
  const auto toInt = [](std::int64_t n) {
    return std::to_string(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
  };
  TRect before = v->rect;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string command;
    if (size) {
      command += criteria + "resize set width " + toInt(std::max<std::int64_t>(1, askW)) + " px height " +
                 toInt(std::max<std::int64_t>(1, askH)) + " px;";
    }
    command += criteria + "move absolute position " + toInt(askX) + " px " + toInt(askY) + " px";
    std::string reply;
    if (!SwayRequest(kRunCommand, command, reply)) return 0;
    if (!SwayCommandSucceeded(reply)) return 0;
    // sway has carried the command out when it answers; the tree shows the
    // new rectangle once the client has taken its new size, which may take
    // it a while, and it may first show the move alone. The wait ends once
    // the rectangle is the one asked and has stayed so for kKeptMs (a
    // client's late answer would still change it), or once it has stayed
    // anything else for kSettledMs (the client took another size, or none),
    // or at the time-out.
    constexpr auto kKeptMs = std::chrono::milliseconds(100);
    constexpr auto kSettledMs = std::chrono::milliseconds(300);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(opt.geometryTimeoutMs);
    TRect got = before, last = before;
    auto since = start;
    for (;;) {
      if (!RoundTrip()) return 0;
      const SwayView* now = View(id, /*fresh=*/true);
      if (now == nullptr) return Ok() ? 1 : 0;  // gone meanwhile
      got = now->rect;
      const auto t = Clock::now();
      if (got != last) {
        last = got;
        since = t;
      }
      if (t >= deadline) break;
      if (got == want && t - since >= kKeptMs) break;
      if (got != want && t - since >= kSettledMs && t - start >= kSettledMs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (got == want || got == before) break;  // done, or refused: nothing to correct by
    askX += std::int64_t{want.Left} - got.Left;
    askY += std::int64_t{want.Top} - got.Top;
    askW += (std::int64_t{want.Right} - want.Left) - (std::int64_t{got.Right} - got.Left);
    askH += (std::int64_t{want.Bottom} - want.Top) - (std::int64_t{got.Bottom} - got.Top);
    before = got;
  }
  return 1;
}

}  // namespace quendel::wayland
