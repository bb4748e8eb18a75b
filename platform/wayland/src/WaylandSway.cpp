// sway's IPC (the i3 IPC protocol on $SWAYSOCK): the tree, which gives
// rectangles and process ids, matched to the protocol's toplevels; and
// moves and sizes of floating windows through sway's commands.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "WaylandInternal.h"
#include "quendel/utf.h"

namespace quendel::wayland {

using namespace detail;
using namespace wm;
using Impl = WaylandWindowManager::Impl;
using nlohmann::json;

namespace {

// The i3 IPC message: "i3-ipc", the payload's length and the message type
// (both 32 bits, in the machine's byte order), then the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
// A reply longer than this is taken as a broken socket.
constexpr std::uint32_t kMaxReply = 256u << 20;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int32_t IntOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  const std::int64_t v = it->get<std::int64_t>();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string StringOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void CollectViews(const json& node, bool floating, int depth, std::vector<SwayView>& out) {
  if (!node.is_object() || depth > 256) return;
  const auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_integer()) {
    SwayView v;
    v.conId = node.value("id", std::int64_t{0});
    v.pid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(pid->get<std::int64_t>(), 0, UINT32_MAX));
    v.appId = StringOf(node, "app_id");
    // An Xwayland window has no app id (nor in the toplevel list); its X
    // class tells what it is.
    const auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) v.xClass = StringOf(*props, "class");
    v.title = StringOf(node, "name");
    v.floating = floating || StringOf(node, "type") == "floating_con";
    if (const auto r = node.find("rect"); r != node.end() && r->is_object()) {
      const std::int32_t x = IntOf(*r, "x"), y = IntOf(*r, "y");
      v.rect = TRect{x, y, WrapAdd(x, IntOf(*r, "width")), WrapAdd(y, IntOf(*r, "height"))};
      if (const auto w = node.find("window_rect"); w != node.end() && w->is_object()) {
        v.borderWidth = WrapSub(IntOf(*r, "width"), IntOf(*w, "width"));
        v.borderHeight = WrapSub(IntOf(*r, "height"), IntOf(*w, "height"));
      }
    }
    out.push_back(std::move(v));
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    const auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    const bool childFloating = floating || std::strcmp(key, "floating_nodes") == 0;
    for (const json& child : *children) CollectViews(child, childFloating, depth + 1, out);
  }
}

}  // namespace

std::vector<SwayView> detail::ParseSwayTree(std::string_view text) {
  // Titles are any bytes a client sent; sway passes them on as they are,
  // and a JSON parser takes only valid UTF-8.
  std::string fixed;
  if (!utf::IsValidUtf8(text)) {
    fixed = utf::ValidUtf8(text);
    text = fixed;
  }
  // Only what the windows are read by is kept: a tree holds much more
  // (marks, outputs, inhibitors, ...), and keeping it costs more than the
  // parse itself.
  const json::parser_callback_t keep = [](int, json::parse_event_t event, json& parsed) {
    if (event != json::parse_event_t::key) return true;
    static constexpr std::string_view kKeys[] = {
        "id",   "pid",           "app_id", "name",   "type",  "rect",   "window_rect", "nodes",
        "x",    "floating_nodes", "y",     "width",  "height", "window_properties", "class"};
    const std::string& key = parsed.get_ref<const std::string&>();
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
  };
  const json tree = json::parse(text.begin(), text.end(), keep, /*allow_exceptions=*/false);
  std::vector<SwayView> views;
  if (tree.is_discarded()) return views;
  CollectViews(tree, false, 0, views);
  return views;
}

std::vector<int> detail::SwayMatch(const std::vector<MatchKey>& toplevels, const std::vector<SwayView>& views) {
  std::map<std::pair<std::string, std::string>, std::vector<int>> groups;
  for (int i = 0; i < static_cast<int>(views.size()); ++i) {
    groups[{views[i].appId, views[i].title}].push_back(i);
  }
  for (auto& [key, list] : groups) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return views[a].conId < views[b].conId; });
    std::reverse(list.begin(), list.end());  // the oldest at the back, taken first
  }
  std::vector<int> match(toplevels.size(), -1);
  for (std::size_t i = 0; i < toplevels.size(); ++i) {
    const auto it = groups.find({utf::ValidUtf8(toplevels[i].appId), utf::ValidUtf8(toplevels[i].title)});
    if (it == groups.end() || it->second.empty()) continue;
    match[i] = it->second.back();
    it->second.pop_back();
  }
  return match;
}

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
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // sway answers at once; a socket that does not answer is not sway's.
  const timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  swayFd = fd;
  return true;
}

void Impl::SwayClose() {
  if (swayFd >= 0) ::close(swayFd);
  swayFd = -1;
}

bool Impl::SwayRequest(std::uint32_t type, std::string_view payload, std::string& reply) {
  reply.clear();
  if (!SwayConnect()) return false;
  char header[kHeaderSize];
  std::memcpy(header, kMagic, sizeof kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::memcpy(header + sizeof kMagic, &length, 4);
  std::memcpy(header + sizeof kMagic + 4, &type, 4);
  std::uint32_t replyLength = 0, replyType = 0;
  const bool ok = WriteAll(swayFd, header, sizeof header) && WriteAll(swayFd, payload.data(), payload.size()) &&
                  ReadAll(swayFd, header, sizeof header) && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
                  (std::memcpy(&replyLength, header + sizeof kMagic, 4), true) &&
                  (std::memcpy(&replyType, header + sizeof kMagic + 4, 4), replyType == type) &&
                  replyLength <= kMaxReply && (reply.resize(replyLength), ReadAll(swayFd, reply.data(), replyLength));
  if (!ok) {
    SwayClose();
    reply.clear();
  }
  return ok;
}

const SwayView* Impl::View(WindowHandle id, bool fresh) {
  if (!opt.useSwayIpc) return nullptr;
  const bool stale = !viewsTime || Clock::now() - *viewsTime >= std::chrono::milliseconds(opt.syncIntervalMs);
  if (fresh || stale) {
    std::string reply;
    views.clear();
    viewOf.clear();
    viewsTime = Clock::now();
    if (SwayRequest(kGetTree, {}, reply)) views = ParseSwayTree(reply);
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
  TRect want = v->rect;
  if (move) {
    want.Right = WrapAdd(x, WrapSub(want.Right, want.Left));
    want.Bottom = WrapAdd(y, WrapSub(want.Bottom, want.Top));
    want.Left = x;
    want.Top = y;
  }
  if (size) {
    if (cx < 0 || cy < 0) return 0;
    want.Right = WrapAdd(want.Left, cx);
    want.Bottom = WrapAdd(want.Top, cy);
  }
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
    const json results = json::parse(utf::ValidUtf8(reply), nullptr, false);
    if (!results.is_array()) return 0;
    for (const json& r : results) {
      if (!r.is_object() || !r.value("success", false)) return 0;
    }
    // sway has carried the command out when it answers; the tree shows the
    // new rectangle once the client has taken its new size. Wait until the
    // rectangle has stayed put for 40 ms (a client may still answer an
    // earlier configure with another size) after it changed, or until the
    // time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(opt.geometryTimeoutMs);
    TRect got = before, last = before;
    auto since = Clock::now();
    for (;;) {
      RoundTrip();
      const SwayView* now = View(id, /*fresh=*/true);
      if (now == nullptr) return 1;  // gone meanwhile
      got = now->rect;
      const auto t = Clock::now();
      if (got != last) {
        last = got;
        since = t;
      }
      if (t >= deadline) break;
      if (got != before && t - since >= std::chrono::milliseconds(40)) break;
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
