// AT-SPI 2 over sd-bus. An element's id is its application's unique bus
// name followed by its object path. Reads go in batches: every call of a
// batch is sent before the first answer is awaited, and a tree is read one
// level per batch pair (the facts of the level, then what its interfaces
// offer), so the time of a read grows with the tree's depth, not with the
// number of its nodes.
#include "quendel/atspi/AtspiAccessibility.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <poll.h>
#include <time.h>

#include "AtspiFacts.h"
#include "quendel/dbus/Bus.h"

namespace quendel::atspi {

namespace {

using dbus::Error;
using dbus::MessagePtr;
using dbus::SlotPtr;

// Every call answers within this time or counts as unanswered: an
// application that hangs or exits mid-read must not hold the caller.
constexpr std::uint64_t kCallUsec = 1'500'000;
// The most children asked of one element by index.
constexpr std::int32_t kMostChildren = 100'000;
// Calls in flight at once on the accessibility bus.
constexpr std::size_t kInFlight = 256;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kEditableText[] = "org.a11y.atspi.EditableText";
constexpr char kValue[] = "org.a11y.atspi.Value";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kRegistryName[] = "org.a11y.atspi.Registry";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kNullPath[] = "/org/a11y/atspi/null";
// AT-SPI's coordinate types.
constexpr std::uint32_t kScreenCoords = 0;
constexpr std::uint32_t kWindowCoords = 1;
// AtspiStateType's defunct: the object is gone though it still answers.
constexpr int kDefunctBit = 6;

// An object on the accessibility bus.
struct Ref {
  std::string bus;
  std::string path;
  std::string Id() const { return bus + path; }
  bool IsNull() const { return bus.empty() || path.empty() || path == kNullPath; }
  bool operator<(const Ref& o) const { return std::tie(bus, path) < std::tie(o.bus, o.path); }
  bool operator==(const Ref& o) const { return bus == o.bus && path == o.path; }
};

bool ParseId(const std::string& id, Ref* ref) {
  const auto slash = id.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  ref->bus = id.substr(0, slash);
  ref->path = id.substr(slash);
  return sd_bus_service_name_is_valid(ref->bus.c_str()) > 0 &&
         sd_bus_object_path_is_valid(ref->path.c_str()) > 0 && ref->path != kNullPath;
}

// Where the calls to an application go: straight to it where its toolkit
// offers a connection of its own (GTK's bridge answers
// Application.GetApplicationBusAddress with a socket, as libatspi uses it:
// no bus daemon in between, which halves the messages passed and the
// processes that must be scheduled per call), else through the
// accessibility bus.
class Links {
 public:
  explicit Links(sd_bus* bus) : bus_(bus) {}
  sd_bus* Bus() const { return bus_; }
  // The connection for calls to a bus name.
  sd_bus* For(const std::string& destination) {
    const auto it = peers_.find(destination);
    if (it == peers_.end()) return bus_;
    if (sd_bus_is_open(it->second.get()) <= 0) {
      // The application closed it (it exited): its calls go the long way,
      // and fail there as any call to a gone application does.
      peers_.erase(it);
      return bus_;
    }
    return it->second.get();
  }
  bool IsPeer(sd_bus* bus) const { return bus != bus_; }
  // Opens the application's own connection; false (calls keep going
  // through the bus) when it cannot be reached.
  bool Open(const std::string& name, const std::string& address) {
    dbus::BusPtr peer = dbus::OpenBusAt(address, /*busClient=*/false, "the application");
    if (!peer) return false;
    peers_[name] = std::move(peer);
    return true;
  }
  // Reads whatever the applications sent on their own connections outside
  // a read (a bridge may send its events there too; they come from the
  // bus), so that nothing piles up in them while a watch waits.
  void Drain() {
    for (auto& [name, peer] : peers_) {
      while (sd_bus_process(peer.get(), nullptr) > 0) {
      }
    }
  }

 private:
  sd_bus* bus_;
  std::map<std::string, dbus::BusPtr> peers_;  // bus name -> the application's own connection
};

// Calls sent together; each answer (or its absence: an error, a time-out,
// a lost connection) is kept until the batch goes.
class Batch {
 public:
  using Args = std::function<int(sd_bus_message*)>;
  explicit Batch(Links& links) : links_(links) {}

  std::size_t Add(const std::string& destination, const std::string& path, const char* interface,
                  const char* member, Args args = {}) {
    auto call = std::make_unique<Call>();
    call->bus = links_.For(destination);
    call->destination = destination;
    call->path = path;
    call->interface = interface;
    call->member = member;
    call->args = std::move(args);
    call->owner = this;
    calls_.push_back(std::move(call));
    return calls_.size() - 1;
  }
  std::size_t Add(const Ref& ref, const char* interface, const char* member, Args args = {}) {
    return Add(ref.bus, ref.path, interface, member, std::move(args));
  }
  std::size_t GetProperty(const Ref& ref, const char* interface, const char* property) {
    const std::string i = interface, p = property;
    return Add(ref, kProperties, "Get", [i, p](sd_bus_message* m) { return sd_bus_message_append(m, "ss", i.c_str(), p.c_str()); });
  }

  // Sends every call not sent yet and waits for all their answers.
  void Run() {
    while (next_ < calls_.size() || pending_ > 0) {
      while (pending_ < kInFlight && next_ < calls_.size()) Send(*calls_[next_++]);
      if (pending_ == 0) continue;
      bool progressed = false;
      for (sd_bus* bus : buses_) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
          Lose(bus);
          progressed = true;
        } else if (r > 0) {
          progressed = true;
        }
      }
      if (!progressed) Wait();
    }
  }

  // The answer of call i, or null when it failed (or was not made: SIZE_MAX).
  sd_bus_message* Reply(std::size_t i) const { return i < calls_.size() ? calls_[i]->reply.get() : nullptr; }
  // The error name of a failed call ("" when it succeeded or was never answered).
  std::string ErrorName(std::size_t i) const { return i < calls_.size() ? calls_[i]->error : std::string(); }

 private:
  struct Call {
    sd_bus* bus = nullptr;
    std::string destination, path;
    const char* interface = nullptr;
    const char* member = nullptr;
    Args args;
    MessagePtr reply;
    std::string error;
    SlotPtr slot;
    bool out = false;  // sent, not answered yet
    Batch* owner = nullptr;
  };

  static int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* call = static_cast<Call*>(userdata);
    const sd_bus_error* error = sd_bus_message_get_error(m);
    if (error == nullptr) {
      call->reply.reset(sd_bus_message_ref(m));
    } else if (error->name != nullptr) {
      call->error = error->name;
    }
    call->out = false;
    call->owner->pending_--;
    return 0;
  }

  void Send(Call& call) {
    sd_bus_message* raw = nullptr;
    // An application's own connection has no bus to route by name.
    const char* destination = links_.IsPeer(call.bus) ? nullptr : call.destination.c_str();
    if (sd_bus_message_new_method_call(call.bus, &raw, destination, call.path.c_str(), call.interface, call.member) < 0) {
      return;
    }
    MessagePtr message(raw);
    if (call.args && call.args(raw) < 0) return;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(call.bus, &slot, raw, &Batch::OnReply, &call, kCallUsec) < 0) return;
    call.slot.reset(slot);
    call.out = true;
    pending_++;
    if (std::find(buses_.begin(), buses_.end(), call.bus) == buses_.end()) buses_.push_back(call.bus);
  }

  // A connection is lost: what is still out on it has no answer.
  void Lose(sd_bus* bus) {
    for (auto& call : calls_) {
      if (call->bus != bus || !call->out) continue;
      call->slot.reset();
      call->out = false;
      pending_--;
    }
    buses_.erase(std::find(buses_.begin(), buses_.end(), bus));
  }

  // Waits until one of the connections has something to do.
  void Wait() {
    if (buses_.size() == 1) {
      sd_bus_wait(buses_[0], kCallUsec);
      return;
    }
    std::vector<pollfd> fds;
    std::uint64_t wait = kCallUsec;
    for (sd_bus* bus : buses_) {
      fds.push_back(pollfd{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0});
      std::uint64_t until = 0;
      if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t usec = std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
        wait = std::min(wait, until > usec ? until - usec : 0);
      }
    }
    poll(fds.data(), fds.size(), static_cast<int>((wait + 999) / 1000));
  }

  Links& links_;
  std::vector<std::unique_ptr<Call>> calls_;
  std::vector<sd_bus*> buses_;  // the connections calls went out on
  std::size_t next_ = 0;
  std::size_t pending_ = 0;
};

// Readers of answers; false when the answer is not of the expected form.
bool ReadString(sd_bus_message* m, std::string* out) {
  const char* s = nullptr;
  if (m == nullptr || sd_bus_message_read(m, "s", &s) < 0) return false;
  *out = s != nullptr ? s : "";
  return true;
}

bool ReadRefs(sd_bus_message* m, std::vector<Ref>* out) {
  if (m == nullptr || sd_bus_message_enter_container(m, 'a', "(so)") < 0) return false;
  const char* bus = nullptr;
  const char* path = nullptr;
  while (sd_bus_message_read(m, "(so)", &bus, &path) > 0) {
    Ref ref{bus != nullptr ? bus : "", path != nullptr ? path : ""};
    if (!ref.IsNull()) out->push_back(std::move(ref));
  }
  return sd_bus_message_exit_container(m) >= 0;
}

bool ReadRef(sd_bus_message* m, Ref* out) {
  const char* bus = nullptr;
  const char* path = nullptr;
  if (m == nullptr || sd_bus_message_read(m, "(so)", &bus, &path) < 0) return false;
  *out = Ref{bus != nullptr ? bus : "", path != nullptr ? path : ""};
  return true;
}

// A property's value from Properties.Get ("v").
bool ReadVariant(sd_bus_message* m, const char* type, void* out) {
  if (m == nullptr || sd_bus_message_enter_container(m, 'v', type) < 0) return false;
  if (sd_bus_message_read_basic(m, type[0], out) < 0) return false;
  return sd_bus_message_exit_container(m) >= 0;
}

std::string NumberText(double value) {
  char buffer[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%g", value);
  }
  return buffer;
}

// What one object answered.
struct Node {
  Ref ref;
  bool alive = false;
  a11y::Element element;
  std::set<std::string> interfaces;
  std::vector<std::string> actionNames;  // as the toolkit names them, in its order
  std::vector<Ref> children;
  bool Has(const char* interface) const { return interfaces.count(interface) != 0; }
};

// A top-level window as the window manager reports it.
struct WindowFacts {
  WindowHandle handle = 0;
  std::uint32_t processId = 0;
  std::string title;
  bool hasRect = false;
  TRect rect{};
  // What the window manager says lies around and inside it (unknown where
  // it cannot tell).
  bool hasExtents = false;
  TFrameExtents frame{}, shadow{};
};

// Its frame extents are read where asked (a read or two of the window
// manager's each): for the windows that are candidates, not for every
// window of the desktop.
void ReadExtents(WindowFacts& facts) {
  facts.hasExtents = facts.hasRect && wm::GetFrameExtents(facts.handle, &facts.frame, &facts.shadow) != 0;
}

WindowFacts ReadWindow(WindowHandle window, bool withExtents = true) {
  WindowFacts facts;
  facts.handle = window;
  wm::GetWindowThreadProcessId(window, &facts.processId);
  char title[1024] = {};
  wm::GetWindowTextA(window, title, sizeof title);
  facts.title = title;
  facts.hasRect = wm::GetWindowRect(window, &facts.rect) != 0;
  if (withExtents) ReadExtents(facts);
  return facts;
}

// How well an application's top-level element fits a window: by title
// (the whole title, else a prefix either way, as Qt's dialogs have), then
// by geometry (the window's rectangle against the element's, allowing for
// the window manager's frame and a client-side decoration's margin where
// the window manager says them, GeometryDistance; within a slack that
// covers them where it cannot). Higher is better; 0 is no fit.
constexpr std::int64_t kGeometrySlack = 128;
std::int64_t Fit(const a11y::Element& top, const WindowFacts& window, bool sameProcess) {
  std::int64_t tier = 0;
  if (!window.title.empty() && top.name == window.title) {
    tier = 4;
  } else if (!window.title.empty() && !top.name.empty() &&
             (window.title.rfind(top.name, 0) == 0 || top.name.rfind(window.title, 0) == 0)) {
    tier = 3;
  }
  std::int64_t distance = kGeometrySlack * 4;
  if (top.hasRect && window.hasRect) {
    distance = GeometryDistance(top.rect, window.rect, window.hasExtents ? &window.frame : nullptr,
                                window.hasExtents ? &window.shadow : nullptr);
    if (tier == 0 && distance <= kGeometrySlack) tier = 2;
  }
  if (tier == 0 && sameProcess) tier = 1;
  if (tier == 0) return 0;
  return tier * 1'000'000 - std::min<std::int64_t>(distance, 999'999);
}

bool IsTopLevelRole(const a11y::Element& e) {
  return e.role == "window" || e.role == "dialog" || e.role == "alert";
}

class Provider : public AtspiAccessibility {
 public:
  ~Provider() override { Unwatch(); }

  std::string Unavailable() override {
    Connect();
    return bus_ ? std::string() : reason_;
  }

  std::vector<Application> Applications() override {
    std::vector<Application> apps;
    if (!Connect()) return apps;
    const std::vector<Ref> refs = RegisteredApplications();
    Batch b(*links_);
    std::vector<std::size_t> names;
    for (const auto& ref : refs) names.push_back(b.GetProperty(ref, kAccessible, "Name"));
    b.Run();
    for (std::size_t i = 0; i < refs.size(); ++i) {
      Application app;
      app.id = refs[i].Id();
      app.processId = pids_[refs[i].bus];
      const char* name = nullptr;
      if (ReadVariant(b.Reply(names[i]), "s", &name) && name != nullptr) app.name = name;
      apps.push_back(std::move(app));
    }
    return apps;
  }

  std::vector<a11y::Element> WindowElements(WindowHandle window) override {
    Ref top;
    if (!TopLevelOf(window, &top)) return {};
    bool gone = false;
    return ChildrenOf(top, window, &gone);
  }

  std::vector<a11y::Element> Children(const std::string& id, bool* gone) override {
    bool isGone = true;
    std::vector<a11y::Element> children;
    Ref ref;
    if (ParseId(id, &ref) && Connect()) children = ChildrenOf(ref, WindowOf(ref), &isGone);
    if (gone != nullptr) *gone = isGone;
    return children;
  }

  bool Read(const std::string& id, a11y::Element* element) override {
    Ref ref;
    if (!ParseId(id, &ref) || !Connect()) return false;
    auto nodes = ReadNodes({ref}, false);
    if (!nodes[0].alive) return false;
    nodes[0].element.window = WindowOf(ref);
    if (element != nullptr) *element = std::move(nodes[0].element);
    return true;
  }

  bool ElementFromPoint(WindowHandle window, TPoint point, a11y::Element* element) override {
    Ref top;
    if (!TopLevelOf(window, &top)) return false;
    const TPoint offset = offsets_[top.Id()];
    const bool relative = relative_.count(top.Id()) != 0;
    const std::int32_t x = point.X - (relative ? offset.X : 0);
    const std::int32_t y = point.Y - (relative ? offset.Y : 0);
    const std::uint32_t coords = relative ? kWindowCoords : kScreenCoords;
    Ref at = top;
    bool found = false;
    std::set<Ref> seen{top};
    for (int depth = 0; depth < 64; ++depth) {
      Ref next;
      if (!ChildAt(at, x, y, coords, point, &next) || seen.count(next) != 0) break;
      seen.insert(next);
      at = next;
      found = true;
    }
    if (!found) return false;
    auto nodes = ReadNodes({at}, false);
    if (!nodes[0].alive) return false;
    cachedWindow_[at.Id()] = window;
    nodes[0].element.window = window;
    if (element != nullptr) *element = std::move(nodes[0].element);
    return true;
  }

  a11y::Outcome SetText(const std::string& id, const std::string& text, std::string* why) override {
    std::string reason;
    const a11y::Outcome outcome = SetTextOf(id, text, &reason);
    if (why != nullptr) *why = reason;
    return outcome;
  }

  a11y::Outcome DoAction(const std::string& id, const std::string& action, std::string* why) override {
    std::string reason;
    const a11y::Outcome outcome = DoActionOf(id, action, &reason);
    if (why != nullptr) *why = reason;
    return outcome;
  }

  std::vector<TreeNode> Subtree(const std::string& id, int maxDepth, Detail detail) override {
    Ref root;
    if (!ParseId(id, &root) || !Connect()) return {};
    const bool appRoot = root.path == kRootPath;
    const WindowHandle rootWindow = appRoot ? 0 : WindowOf(root);
    // Level by level; a node met again (one object under two parents, or
    // a loop) is kept where it was met first.
    if (!appRoot) TopOf(root);
    std::map<Ref, Node> nodes;
    if (maxDepth < 0 && BridgeOf(root.bus).collection && ReadByCollection(root, appRoot, detail, &nodes)) {
      return InOrder(root, appRoot, rootWindow, &nodes);
    }
    std::set<Ref> seen{root};
    // A level's first calls go with the previous level's second ones: one
    // batch per level (where children come with the first calls; GTK 4's,
    // asked by index, need the child count first).
    const bool childrenFirst = !BridgeOf(root.bus).childByIndex;
    auto keep = [&](Level& level, int depth) {
      for (auto& node : level.nodes) {
        if (!node.alive) continue;
        if (appRoot && depth == 1) PlaceTopLevel(node);
        nodes[node.ref] = std::move(node);
      }
    };
    // The children met for the first time, in order; they share their
    // parent's top-level element.
    auto firstMet = [&](Level& level) {
      std::vector<Ref> next;
      for (auto& node : level.nodes) {
        if (!node.alive) continue;
        std::vector<Ref> kept;
        for (const auto& child : node.children) {
          if (seen.insert(child).second) kept.push_back(child);
        }
        Inherit(node.ref, kept);
        next.insert(next.end(), kept.begin(), kept.end());
        node.children = std::move(kept);
      }
      return next;
    };
    auto asked = std::make_unique<Batch>(*links_);
    auto current = std::make_unique<Level>();
    AskFirst(*asked, *current, {root}, maxDepth != 0, childrenFirst, detail);
    asked->Run();
    std::unique_ptr<Level> previous;
    int depth = 0;
    while (current || previous) {
      auto next = std::make_unique<Batch>(*links_);
      bool fresh = false;  // the current level's first calls are in `next`
      if (previous) {
        TakeSecond(*asked, *previous);
        if (!childrenFirst) {
          // Children known only now: the next level's first calls.
          auto refs = firstMet(*previous);
          keep(*previous, depth - 1);
          if (!refs.empty() && (maxDepth < 0 || depth <= maxDepth)) {
            current = std::make_unique<Level>();
            AskFirst(*next, *current, refs, maxDepth < 0 || depth < maxDepth, false, detail);
            fresh = true;
          }
        } else {
          keep(*previous, depth - 1);
        }
        previous.reset();
      }
      if (current && !fresh) {
        TakeFirst(*asked, *current, *next);
        if (childrenFirst) {
          auto refs = firstMet(*current);
          previous = std::move(current);
          ++depth;
          if (!refs.empty() && (maxDepth < 0 || depth <= maxDepth)) {
            current = std::make_unique<Level>();
            AskFirst(*next, *current, refs, maxDepth < 0 || depth < maxDepth, true, detail);
          }
        } else {
          // Its second calls (with the children) go alone.
          previous = std::move(current);
          ++depth;
        }
      }
      next->Run();
      asked = std::move(next);
    }
    return InOrder(root, appRoot, rootWindow, &nodes);
  }

  // A top-level element that was read: its window, which says where its
  // extents are (and where its elements' are).
  void PlaceTopLevel(Node& node) {
    const WindowHandle window = WindowOfTopLevel(node.ref, node.element);
    node.element.window = window;
    const TPoint shift = relative_.count(node.ref.Id()) != 0 ? offsets_[node.ref.Id()] : TPoint{0, 0};
    if (node.element.hasRect && node.element.rect.Left == 0 && node.element.rect.Top == 0) {
      node.element.rect = TRect{node.element.rect.Left + shift.X, node.element.rect.Top + shift.Y,
                                node.element.rect.Right + shift.X, node.element.rect.Bottom + shift.Y};
    }
  }

  // A whole subtree from the element's Collection: one GetMatches call
  // lists every object below it, depth first (GTK 3's bridge walks its
  // objects' children itself), and then every object's facts go in one
  // batch, without a round trip per level and without GetChildren. The
  // tree is rebuilt from that order and each object's child count; false
  // (the caller reads level by level) when the two disagree, as they do
  // when a toolkit leaves a child out of the list or the tree changes
  // during the read, or when an object did not answer.
  bool ReadByCollection(const Ref& root, bool appRoot, Detail detail, std::map<Ref, Node>* nodes) {
    std::vector<Ref> refs{root};
    {
      Batch a(*links_);
      // A rule that matches everything: empty state, attribute, role and
      // interface sets with "all of them" (1), not inverted; canonical
      // order (1), no limit, into every descendant.
      const std::size_t all = a.Add(root, "org.a11y.atspi.Collection", "GetMatches", [](sd_bus_message* m) {
        return sd_bus_message_append(m, "(aiia{ss}iaiiasib)uib", 0, 1, 0, 1, 0, 1, 0, 1, 0, 1u, 0, 1);
      });
      a.Run();
      if (!ReadRefs(a.Reply(all), &refs)) return false;
    }
    Level level;
    Batch b(*links_);
    AskFirst(b, level, refs, false, false, detail);
    level.shift = false;
    b.Run();
    Batch c(*links_);
    TakeFirst(b, level, c);
    c.Run();
    TakeSecond(c, level);
    // Depth first: each object is followed by its children's subtrees, as
    // many as its child count says.
    std::size_t next = 1;
    std::set<Ref> seen;
    bool whole = true;
    std::function<void(std::size_t, bool)> take = [&](std::size_t at, bool kept) {
      Node& node = level.nodes[at];
      if (!node.alive || node.element.childCount < 0) {
        whole = false;
        return;
      }
      for (std::int32_t k = 0; k < node.element.childCount && whole; ++k) {
        if (next >= level.nodes.size()) {
          whole = false;
          return;
        }
        const std::size_t child = next++;
        // An object met again (one object under two parents) is kept where
        // it was met first; its subtree is passed over.
        const bool fresh = kept && seen.insert(level.nodes[child].ref).second;
        if (fresh) node.children.push_back(level.nodes[child].ref);
        take(child, fresh);
      }
    };
    seen.insert(root);
    take(0, true);
    if (!whole || next != level.nodes.size()) return false;
    std::map<Ref, std::size_t> index;
    for (std::size_t i = 0; i < level.nodes.size(); ++i) index.emplace(level.nodes[i].ref, i);
    std::function<void(const Ref&)> inherit = [&](const Ref& ref) {
      const Node& node = level.nodes[index[ref]];
      Inherit(ref, node.children);
      for (const auto& child : node.children) inherit(child);
    };
    inherit(root);
    std::set<Ref> tops;
    if (appRoot) {
      for (const auto& top : level.nodes[0].children) {
        PlaceTopLevel(level.nodes[index[top]]);
        tops.insert(top);
      }
    }
    // Window-relative extents to the screen, now that the top-level
    // elements' windows are known.
    for (std::size_t i = 1; i < level.nodes.size(); ++i) {
      Node& node = level.nodes[i];
      if (!node.element.hasRect || tops.count(node.ref) != 0) continue;
      const TPoint shift = ShiftOf(node.ref);
      node.element.rect = TRect{node.element.rect.Left + shift.X, node.element.rect.Top + shift.Y,
                                node.element.rect.Right + shift.X, node.element.rect.Bottom + shift.Y};
    }
    for (auto& node : level.nodes) {
      if (seen.count(node.ref) != 0 && nodes->count(node.ref) == 0) (*nodes)[node.ref] = std::move(node);
    }
    return true;
  }

  // Document order, each element with its top-level element's window.
  std::vector<TreeNode> InOrder(const Ref& root, bool appRoot, WindowHandle rootWindow, std::map<Ref, Node>* all) {
    auto& nodes = *all;
    std::vector<TreeNode> out;
    std::function<void(const Ref&, int, WindowHandle)> visit = [&](const Ref& ref, int d, WindowHandle window) {
      const auto it = nodes.find(ref);
      if (it == nodes.end()) return;
      if (d > 0) {
        if (appRoot && d == 1) window = it->second.element.window;
        it->second.element.window = window;
        cachedWindow_[ref.Id()] = window;
        out.push_back(TreeNode{d, it->second.element});
      }
      for (const auto& child : it->second.children) visit(child, d + 1, window);
    };
    visit(root, 0, rootWindow);
    return out;
  }

  bool Watch(a11y::ElementEventProc proc, std::intptr_t context) override {
    if (!Connect()) return false;
    Unwatch();
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus_.get(), &slot, "type='signal',interface='org.a11y.atspi.Event.Object'",
                         &Provider::OnEvent, this) < 0) {
      return false;
    }
    match_.reset(slot);
    // Toolkits send only the events some client registered for.
    TellRegistry("RegisterEvent");
    proc_ = proc;
    context_ = context;
    return true;
  }

  void Unwatch() override {
    if (!match_) return;
    match_.reset();
    proc_ = nullptr;
    if (bus_) TellRegistry("DeregisterEvent");
    events_.clear();
  }

  std::int32_t PumpEvents(std::uint32_t timeoutMs) override {
    if (!bus_ || !match_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return 0;
    }
    while (sd_bus_process(bus_.get(), nullptr) > 0) {
    }
    links_->Drain();
    if (events_.empty()) {
      sd_bus_wait(bus_.get(), std::uint64_t{timeoutMs} * 1000);
      while (sd_bus_process(bus_.get(), nullptr) > 0) {
      }
    }
    std::deque<a11y::ElementEvent> ready;
    ready.swap(events_);
    std::int32_t delivered = 0;
    for (auto& event : ready) {
      Ref ref;
      if (ParseId(event.id, &ref)) event.window = WindowOf(ref);
      if (proc_ != nullptr) proc_(event, context_);
      ++delivered;
    }
    return delivered;
  }

  int EventDescriptor() override { return bus_ && match_ ? sd_bus_get_fd(bus_.get()) : -1; }

 private:
  static constexpr const char* kEvents[] = {"object:property-change", "object:state-changed",
                                             "object:children-changed", "object:text-changed"};

  // Registers (or deregisters) the events watched with the registry.
  void TellRegistry(const char* method) {
    Batch b(*links_);
    for (const char* event : kEvents) {
      const std::string name = event;
      b.Add(kRegistryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", method,
            [name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); });
    }
    b.Run();
  }

  static int OnEvent(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Provider*>(userdata);
    const char* member = sd_bus_message_get_member(m);
    const char* sender = sd_bus_message_get_sender(m);
    const char* path = sd_bus_message_get_path(m);
    if (member == nullptr || sender == nullptr || path == nullptr) return 0;
    const std::string what = member;
    a11y::ElementEventKind kind;
    if (what == "PropertyChange") {
      const char* detail = nullptr;
      if (sd_bus_message_read(m, "s", &detail) < 0 || detail == nullptr) return 0;
      const std::string d = detail;
      if (d == "accessible-name") {
        kind = a11y::ElementEventKind::kName;
      } else if (d == "accessible-value") {
        kind = a11y::ElementEventKind::kText;
      } else {
        return 0;
      }
    } else if (what == "StateChanged") {
      kind = a11y::ElementEventKind::kState;
    } else if (what == "ChildrenChanged") {
      kind = a11y::ElementEventKind::kChildren;
    } else if (what == "TextChanged") {
      kind = a11y::ElementEventKind::kText;
    } else {
      return 0;
    }
    self->events_.push_back(a11y::ElementEvent{kind, std::string(sender) + path, 0});
    return 0;
  }

  // Opens the accessibility bus once: its address from $AT_SPI_BUS_ADDRESS
  // or from org.a11y.Bus on the session bus, after asking for
  // accessibility there (toolkits that start later then register).
  bool Connect() {
    if (bus_) {
      if (sd_bus_is_open(bus_.get()) > 0) return true;
      links_.reset();
      bus_.reset();
      match_.reset();
      pids_.clear();
      bridges_.clear();
    }
    std::string address;
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env != nullptr && *env != '\0') {
      address = env;
    } else {
      std::string why;
      dbus::BusPtr session = dbus::OpenSessionBus(&why);
      if (!session) {
        reason_ = why + " (the accessibility bus is found through it)";
        return false;
      }
      Error error;
      sd_bus_message* reply = nullptr;
      sd_bus_message* call = nullptr;
      int r = sd_bus_message_new_method_call(session.get(), &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                             "GetAddress");
      MessagePtr ownedCall(call);
      if (r >= 0) r = sd_bus_call(session.get(), call, kCallUsec, error.get(), &reply);
      MessagePtr owned(reply);
      const char* text = nullptr;
      if (r < 0 || sd_bus_message_read(reply, "s", &text) < 0 || text == nullptr || *text == '\0') {
        reason_ = "no accessibility bus on the session bus (org.a11y.Bus: " + dbus::ErrorText(*error, r) +
                  "; start at-spi-bus-launcher, from at-spi2-core)";
        return false;
      }
      address = text;
      Error setError;
      sd_bus_set_property(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled",
                          setError.get(), "b", 1);
    }
    std::string why;
    dbus::BusPtr bus = dbus::OpenBusAt(address, /*busClient=*/true, "the accessibility bus", &why);
    if (!bus) {
      reason_ = why;
      return false;
    }
    bus_ = std::move(bus);
    links_ = std::make_unique<Links>(bus_.get());
    reason_.clear();
    return true;
  }

  // What a toolkit's bridge answers, asked once per application:
  // - GTK's answers Properties.GetAll; Qt 6.4 crashes on it, and other
  //   toolkits are not known to answer it, so they are asked one property
  //   at a time;
  // - GTK 4.8 leaves a notebook's pages out of GetChildren of their stack,
  //   though it gives them child by child (GetChildAtIndex, as libatspi
  //   and pyatspi ask): its children are asked by index;
  // - GTK 3's (at-spi2-atk) lists a whole subtree in one
  //   Collection.GetMatches, in the order of its children (ReadByCollection);
  // - GTK's (and the browsers') answer calls on a connection of their own
  //   (Links).
  struct Bridge {
    bool getAll = false;
    bool childByIndex = false;
    bool collection = false;
  };
  const Bridge& BridgeOf(const std::string& bus) {
    const auto it = bridges_.find(bus);
    if (it != bridges_.end()) return it->second;
    Batch b(*links_);
    const Ref root{bus, kRootPath};
    const std::size_t name = b.GetProperty(root, "org.a11y.atspi.Application", "ToolkitName");
    const std::size_t version = b.GetProperty(root, "org.a11y.atspi.Application", "Version");
    const std::size_t address = b.Add(root, "org.a11y.atspi.Application", "GetApplicationBusAddress");
    b.Run();
    std::string socket;
    if (ReadString(b.Reply(address), &socket) && !socket.empty()) links_->Open(bus, socket);
    const char* toolkit = nullptr;
    const char* number = nullptr;
    Bridge bridge;
    bridge.getAll = ReadVariant(b.Reply(name), "s", &toolkit) && toolkit != nullptr &&
                    (std::string(toolkit) == "GTK" || std::string(toolkit) == "gtk");
    const bool versioned = bridge.getAll && ReadVariant(b.Reply(version), "s", &number) && number != nullptr;
    bridge.childByIndex = versioned && number[0] == '4' && number[1] == '.';
    bridge.collection = versioned && number[0] == '3' && number[1] == '.';
    return bridges_[bus] = bridge;
  }

  // The roots of the applications the registry lists, their processes
  // learnt.
  std::vector<Ref> RegisteredApplications() {
    std::vector<Ref> apps;
    Batch b(*links_);
    b.Add(kRegistryName, kRootPath, kAccessible, "GetChildren");
    b.Run();
    ReadRefs(b.Reply(0), &apps);
    for (auto& app : apps) app.path = kRootPath;
    LearnProcesses(apps);
    return apps;
  }

  // Learns the process of each application's bus name not known yet.
  void LearnProcesses(const std::vector<Ref>& refs) {
    Batch b(*links_);
    std::vector<std::pair<std::string, std::size_t>> asked;
    std::set<std::string> names;
    for (const auto& ref : refs) {
      if (pids_.count(ref.bus) != 0 || !names.insert(ref.bus).second) continue;
      const std::string name = ref.bus;
      asked.emplace_back(name, b.Add("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID",
                                     [name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); }));
    }
    b.Run();
    for (const auto& [name, i] : asked) {
      std::uint32_t pid = 0;
      if (b.Reply(i) != nullptr && sd_bus_message_read(b.Reply(i), "u", &pid) >= 0) pids_[name] = pid;
    }
  }

  // Objects being read together: the calls of their first batch (their
  // facts and extents, and their children when asked there) and of their
  // second (what their interfaces offer, and their children otherwise).
  struct Level {
    struct First {
      std::size_t all = SIZE_MAX, role = SIZE_MAX, state = SIZE_MAX, interfaces = SIZE_MAX, children = SIZE_MAX;
      std::size_t name = SIZE_MAX, description = SIZE_MAX, childCount = SIZE_MAX, extents = SIZE_MAX;
    };
    struct Second {
      std::size_t actions = SIZE_MAX, text = SIZE_MAX, value = SIZE_MAX, children = SIZE_MAX;
      std::size_t name = SIZE_MAX, description = SIZE_MAX, childCount = SIZE_MAX;
      std::vector<std::size_t> childAt;
    };
    std::vector<Node> nodes;
    std::vector<First> first;
    std::vector<Second> second;
    bool withChildren = false;
    bool childrenFirst = false;
    Detail detail = Detail::kFull;
    bool shift = true;  // extents moved to the screen as they are read (else by the caller, later)
  };

  // Adds the first calls of the objects to a batch: role, states, name
  // (GTK: every property in one GetAll), extents (asked of every object:
  // one without a Component answers an error, which costs less than
  // asking its interfaces first) and, for a full read, the interfaces.
  // With childrenFirst, their children are asked there too (GetChildren),
  // so that the next level's first calls can go with this level's second
  // ones.
  void AskFirst(Batch& a, Level& level, const std::vector<Ref>& refs, bool withChildren, bool childrenFirst,
                Detail detail = Detail::kFull) {
    LearnProcesses(refs);
    level.nodes.assign(refs.size(), Node{});
    level.first.assign(refs.size(), Level::First{});
    level.second.assign(refs.size(), Level::Second{});
    level.withChildren = withChildren;
    level.childrenFirst = withChildren && childrenFirst;
    level.detail = detail;
    const bool full = detail == Detail::kFull;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const Ref& ref = refs[i];
      level.nodes[i].ref = ref;
      auto& first = level.first[i];
      const Bridge& bridge = BridgeOf(ref.bus);
      if (bridge.getAll) {
        const std::string iface = kAccessible;
        first.all = a.Add(ref, kProperties, "GetAll",
                          [iface](sd_bus_message* m) { return sd_bus_message_append(m, "s", iface.c_str()); });
      } else {
        first.name = a.GetProperty(ref, kAccessible, "Name");
        if (full) {
          first.description = a.GetProperty(ref, kAccessible, "Description");
          first.childCount = a.GetProperty(ref, kAccessible, "ChildCount");
        }
      }
      first.role = a.Add(ref, kAccessible, "GetRole");
      first.state = a.Add(ref, kAccessible, "GetState");
      if (full) first.interfaces = a.Add(ref, kAccessible, "GetInterfaces");
      if (ref.path != kRootPath) {
        first.extents = a.Add(ref, kComponent, "GetExtents",
                              [](sd_bus_message* m) { return sd_bus_message_append(m, "u", kScreenCoords); });
      }
      if (level.childrenFirst) first.children = a.Add(ref, kAccessible, "GetChildren");
    }
  }

  // Reads the first answers and adds the second calls to another batch.
  // An object that does not answer is not alive.
  void TakeFirst(const Batch& a, Level& level, Batch& b) {
    for (std::size_t i = 0; i < level.nodes.size(); ++i) {
      Node& node = level.nodes[i];
      const Ref& ref = node.ref;
      const auto& first = level.first[i];
      auto& second = level.second[i];
      a11y::Element& e = node.element;
      std::uint32_t role = 0;
      if (a.Reply(first.role) == nullptr || sd_bus_message_read(a.Reply(first.role), "u", &role) < 0) continue;
      std::uint32_t words[2] = {0, 0};
      if (sd_bus_message* m = a.Reply(first.state); m != nullptr && sd_bus_message_enter_container(m, 'a', "u") >= 0) {
        for (std::uint32_t& word : words) {
          if (sd_bus_message_read(m, "u", &word) <= 0) break;
        }
      }
      if (((std::uint64_t{words[1]} << 32 | words[0]) >> kDefunctBit) & 1u) continue;
      node.alive = true;
      e.id = ref.Id();
      e.processId = pids_[ref.bus];
      e.toolkitRole = std::string(RoleName(role));
      e.role = std::string(NormalRole(e.toolkitRole));
      e.states = StatesFrom(words[0], words[1]);
      if (sd_bus_message* m = a.Reply(first.interfaces); m != nullptr && sd_bus_message_enter_container(m, 'a', "s") >= 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(m, "s", &name) > 0) node.interfaces.insert(name);
      }
      if (first.children != SIZE_MAX && !ReadRefs(a.Reply(first.children), &node.children) &&
          a.ErrorName(first.children).empty()) {
        node.alive = false;
        continue;
      }
      const char* text = nullptr;
      if (first.name != SIZE_MAX && ReadVariant(a.Reply(first.name), "s", &text) && text != nullptr) e.name = text;
      if (first.description != SIZE_MAX && ReadVariant(a.Reply(first.description), "s", &text) && text != nullptr) {
        e.description = text;
      }
      std::int32_t count = -1;
      if (first.childCount != SIZE_MAX && ReadVariant(a.Reply(first.childCount), "i", &count)) e.childCount = count;
      if (first.all != SIZE_MAX && !ReadAll(a.Reply(first.all), &e)) {
        second.name = b.GetProperty(ref, kAccessible, "Name");
        second.description = b.GetProperty(ref, kAccessible, "Description");
        second.childCount = b.GetProperty(ref, kAccessible, "ChildCount");
      }
      if (first.extents != SIZE_MAX) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        if (a.Reply(first.extents) != nullptr &&
            sd_bus_message_read(a.Reply(first.extents), "(iiii)", &x, &y, &w, &h) >= 0 && ExtentsKnown(x, y, w, h)) {
          const TPoint shift = level.shift ? ShiftOf(ref) : TPoint{0, 0};
          e.hasRect = true;
          e.rect = TRect{x + shift.X, y + shift.Y, x + shift.X + w, y + shift.Y + h};
        }
      }
      if (level.detail == Detail::kFull && node.Has(kAction)) second.actions = b.Add(ref, kAction, "GetActions");
      if (level.detail != Detail::kFull) {
        // An outline: no actions, text or value.
      } else if (node.Has(kText)) {
        second.text = b.Add(ref, kText, "GetText", [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 0, -1); });
      } else if (node.Has(kValue)) {
        second.value = b.GetProperty(ref, kValue, "CurrentValue");
      }
      if (!level.withChildren || level.childrenFirst) continue;
      if (BridgeOf(ref.bus).childByIndex && e.childCount >= 0) {
        for (std::int32_t c = 0; c < std::min(e.childCount, kMostChildren); ++c) {
          second.childAt.push_back(b.Add(ref, kAccessible, "GetChildAtIndex",
                                         [c](sd_bus_message* m) { return sd_bus_message_append(m, "i", c); }));
        }
      } else {
        second.children = b.Add(ref, kAccessible, "GetChildren");
      }
    }
  }

  // Reads the second answers.
  void TakeSecond(const Batch& b, Level& level) {
    for (std::size_t i = 0; i < level.nodes.size(); ++i) {
      Node& node = level.nodes[i];
      if (!node.alive) continue;
      a11y::Element& e = node.element;
      const auto& s = level.second[i];
      const char* text = nullptr;
      if (s.name != SIZE_MAX && ReadVariant(b.Reply(s.name), "s", &text) && text != nullptr) e.name = text;
      if (s.description != SIZE_MAX && ReadVariant(b.Reply(s.description), "s", &text) && text != nullptr) e.description = text;
      std::int32_t count = -1;
      if (s.childCount != SIZE_MAX && ReadVariant(b.Reply(s.childCount), "i", &count)) e.childCount = count;
      if (s.actions != SIZE_MAX) {
        if (sd_bus_message* m = b.Reply(s.actions); m != nullptr && sd_bus_message_enter_container(m, 'a', "(sss)") >= 0) {
          const char *name = nullptr, *description = nullptr, *keys = nullptr;
          while (sd_bus_message_read(m, "(sss)", &name, &description, &keys) > 0) {
            node.actionNames.push_back(name != nullptr ? name : "");
          }
        }
      }
      if (s.text != SIZE_MAX && ReadString(b.Reply(s.text), &e.text)) e.hasText = true;
      double value = 0;
      if (s.value != SIZE_MAX && ReadVariant(b.Reply(s.value), "d", &value)) {
        e.hasText = true;
        e.text = NumberText(value);
      }
      if (s.children != SIZE_MAX) {
        if (!ReadRefs(b.Reply(s.children), &node.children) && b.ErrorName(s.children).empty()) node.alive = false;
      }
      for (const std::size_t call : s.childAt) {
        Ref child;
        if (ReadRef(b.Reply(call), &child) && !child.IsNull()) node.children.push_back(std::move(child));
      }
    }
    NameActions(&level.nodes);
  }

  // The objects' actions in the one set. Firefox answers GetActions with
  // ";;" for every name, and the right names one by one (GetName, as
  // libatspi asks): those are asked again so.
  void NameActions(std::vector<Node>* nodes) {
    Batch c(*links_);
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> byName;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      auto& names = (*nodes)[i].actionNames;
      if (std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.empty() || n == ";;"; })) continue;
      std::vector<std::size_t> calls;
      for (std::size_t k = 0; k < names.size(); ++k) {
        const auto index = static_cast<std::int32_t>(k);
        calls.push_back(c.Add((*nodes)[i].ref, kAction, "GetName",
                              [index](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); }));
      }
      byName.emplace_back(i, std::move(calls));
    }
    c.Run();
    for (const auto& [i, calls] : byName) {
      for (std::size_t k = 0; k < calls.size(); ++k) ReadString(c.Reply(calls[k]), &(*nodes)[i].actionNames[k]);
    }
    for (auto& node : *nodes) {
      for (const auto& name : node.actionNames) {
        const std::string normal = NormalAction(name);
        auto& actions = node.element.actions;
        if (!normal.empty() && std::find(actions.begin(), actions.end(), normal) == actions.end()) actions.push_back(normal);
      }
    }
  }

  // Reads the objects given, all at once: their facts, then (by the
  // interfaces they offer) extents, actions, text and, when asked, their
  // children.
  std::vector<Node> ReadNodes(const std::vector<Ref>& refs, bool withChildren) {
    Level level;
    Batch a(*links_);
    AskFirst(a, level, refs, withChildren, false);
    a.Run();
    Batch b(*links_);
    TakeFirst(a, level, b);
    b.Run();
    TakeSecond(b, level);
    return std::move(level.nodes);
  }

  // Name, Description and ChildCount from Properties.GetAll.
  static bool ReadAll(sd_bus_message* m, a11y::Element* e) {
    if (m == nullptr || sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    bool any = false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      if (sd_bus_message_read(m, "s", &key) < 0 || key == nullptr) return false;
      const std::string k = key;
      const char* text = nullptr;
      if ((k == "Name" || k == "Description") && ReadVariant(m, "s", &text)) {
        (k == "Name" ? e->name : e->description) = text != nullptr ? text : "";
        any = true;
      } else if (k == "ChildCount" && ReadVariant(m, "i", &e->childCount)) {
        any = true;
      } else if (sd_bus_message_skip(m, "v") < 0) {
        return false;
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return any;
  }

  std::vector<a11y::Element> ChildrenOf(const Ref& ref, WindowHandle window, bool* gone) {
    *gone = true;
    auto parent = ReadNodes({ref}, true);
    if (!parent[0].alive) return {};
    *gone = false;
    std::vector<a11y::Element> children;
    std::set<Ref> seen;
    std::vector<Ref> refs;
    for (const auto& child : parent[0].children) {
      if (seen.insert(child).second) refs.push_back(child);
    }
    Inherit(ref, refs);
    for (auto& node : ReadNodes(refs, false)) {
      if (!node.alive) continue;
      node.element.window = window;
      cachedWindow_[node.ref.Id()] = window;
      children.push_back(std::move(node.element));
    }
    return children;
  }

  // Children share their parent's top-level element; an application's
  // children are top-level elements.
  void Inherit(const Ref& parent, const std::vector<Ref>& children) {
    if (parent.path == kRootPath) {
      for (const auto& c : children) topOf_[c.Id()] = c;
      return;
    }
    const auto it = topOf_.find(parent.Id());
    if (it == topOf_.end()) return;
    const Ref top = it->second;
    for (const auto& c : children) topOf_[c.Id()] = top;
  }

  // The top-level element an element is in (the child of its application's
  // root), walking up through Parent; the element itself when it is one;
  // a null Ref when the walk fails.
  Ref TopOf(const Ref& ref) {
    if (const auto it = topOf_.find(ref.Id()); it != topOf_.end()) return it->second;
    std::vector<Ref> chain{ref};
    Ref at = ref;
    for (int depth = 0; depth < 128; ++depth) {
      Batch b(*links_);
      const std::size_t i = b.GetProperty(at, kAccessible, "Parent");
      b.Run();
      Ref parent;
      sd_bus_message* m = b.Reply(i);
      if (m == nullptr || sd_bus_message_enter_container(m, 'v', "(so)") < 0 || !ReadRef(m, &parent) ||
          parent.IsNull()) {
        return {};
      }
      if (parent.path == kRootPath) {
        for (const auto& r : chain) topOf_[r.Id()] = at;
        return at;
      }
      at = parent;
      if (const auto it = topOf_.find(at.Id()); it != topOf_.end()) {
        for (const auto& r : chain) topOf_[r.Id()] = it->second;
        return it->second;
      }
      chain.push_back(at);
    }
    return {};
  }

  // The window an element belongs to, or 0.
  WindowHandle WindowOf(const Ref& ref) {
    if (ref.path == kRootPath) return 0;
    if (const auto it = cachedWindow_.find(ref.Id()); it != cachedWindow_.end() && wm::IsWindow(it->second)) {
      return it->second;
    }
    const Ref top = TopOf(ref);
    if (top.IsNull()) return 0;
    WindowHandle window = 0;
    if (top == ref) {
      auto nodes = ReadNodes({top}, false);
      if (nodes[0].alive) window = WindowOfTopLevel(top, nodes[0].element);
    } else {
      window = WindowOf(top);
    }
    cachedWindow_[ref.Id()] = window;
    return window;
  }

  // The window that best fits a top-level element, among the windows of
  // its process (all windows when none is of it).
  WindowHandle WindowOfTopLevel(const Ref& top, const a11y::Element& facts) {
    if (const auto it = windowOfTop_.find(top.Id()); it != windowOfTop_.end() && wm::IsWindow(it->second)) {
      return it->second;
    }
    struct Found {
      std::vector<WindowHandle> windows;
    } found;
    wm::EnumWindows(
        [](WindowHandle hwnd, std::intptr_t param) -> wm::BOOL {
          reinterpret_cast<Found*>(param)->windows.push_back(hwnd);
          return 1;
        },
        reinterpret_cast<std::intptr_t>(&found));
    const std::uint32_t pid = pids_[top.bus];
    std::vector<WindowFacts> same, all;
    for (const WindowHandle w : found.windows) {
      WindowFacts facts = ReadWindow(w, false);
      if (pid != 0 && facts.processId == pid) same.push_back(facts);
      all.push_back(std::move(facts));
    }
    const bool bySameProcess = !same.empty();
    std::int64_t best = 0;
    WindowHandle chosen = 0;
    for (auto& w : bySameProcess ? same : all) {
      ReadExtents(w);
      std::int64_t fit = Fit(facts, w, bySameProcess);
      // A shown window before a toolkit's hidden ones (GTK's group leader).
      if (fit > 0 && wm::IsWindowVisible(w.handle)) fit += 500'000;
      if (fit > best) {
        best = fit;
        chosen = w.handle;
      }
    }
    if (chosen != 0) Remember(top, facts, ReadWindow(chosen));
    return chosen;
  }

  // The top-level element that matches a window: among the applications
  // of the window's process (all applications when none is), the one whose
  // top-level element fits best.
  bool TopLevelOf(WindowHandle window, Ref* top) {
    if (window == 0 || !wm::IsWindow(window) || !Connect()) return false;
    const WindowFacts facts = ReadWindow(window);
    if (const auto it = topOfWindow_.find(window); it != topOfWindow_.end()) {
      auto nodes = ReadNodes({it->second}, false);
      if (nodes[0].alive && Fit(nodes[0].element, facts, true) > 0) {
        *top = it->second;
        return true;
      }
      topOfWindow_.erase(it);
    }
    const std::vector<Ref> apps = RegisteredApplications();
    std::vector<Ref> same;
    for (const auto& app : apps) {
      if (facts.processId != 0 && pids_[app.bus] == facts.processId) same.push_back(app);
    }
    const bool bySameProcess = !same.empty();
    std::vector<Ref> tops;
    for (auto& node : ReadNodes(bySameProcess ? same : apps, true)) {
      if (node.alive) tops.insert(tops.end(), node.children.begin(), node.children.end());
    }
    std::int64_t best = 0;
    Node chosen;
    for (auto& node : ReadNodes(tops, false)) {
      if (!node.alive) continue;
      std::int64_t fit = Fit(node.element, facts, bySameProcess);
      // A frame or dialog before its application's other top-level
      // objects (GTK's hidden popup windows, Qt's tool tips).
      if (fit > 0 && IsTopLevelRole(node.element)) fit += 500'000;
      if (fit > 0 && (node.element.states & a11y::kShowing)) fit += 250'000;
      if (fit > best) {
        best = fit;
        chosen = std::move(node);
      }
    }
    if (best == 0) return false;
    // A top-level element belongs to one window: the one that fits it best.
    // Its process's other windows (GTK's and Qt's hidden group leaders, a
    // browser's unmapped ones) fit it too, by process alone, and must not
    // show its elements a second time.
    if (WindowOfTopLevel(chosen.ref, chosen.element) != window) return false;
    Remember(chosen.ref, chosen.element, facts);
    *top = chosen.ref;
    return true;
  }

  // Keeps a match, and whether the element's extents are relative to the
  // window (GTK 4, everything on Wayland): a top-level element that says it
  // is at 0,0 (where its window is elsewhere, or has a margin around it,
  // that can only mean the window's corner). Its extents then start inside
  // the margin a client-side decoration leaves around it in the window
  // (GTK 4 on X11: 5 pixels a side without a compositor): the window
  // manager's _GTK_FRAME_EXTENTS where it says them, else taken as even on
  // every side. Where the element is larger than its window, the surface
  // it measures from holds a shadow around the window (GTK 3 on Wayland:
  // 26 pixels at the sides, 23 above, 29 below, which the compositor does
  // not count as the window): the window then starts where the element's
  // children start, when they cover the window's size (RelativeOrigin).
  void Remember(const Ref& top, const a11y::Element& facts, const WindowFacts& window) {
    topOfWindow_[window.handle] = top;
    windowOfTop_[top.Id()] = window.handle;
    cachedWindow_[top.Id()] = window.handle;
    topOf_[top.Id()] = top;
    const std::string key = top.Id();
    const bool relative = facts.hasRect && window.hasRect && facts.rect.Left - offsets_[key].X == 0 &&
                          facts.rect.Top - offsets_[key].Y == 0;
    if (relative) {
      const TRect size{0, 0, facts.rect.Right - facts.rect.Left, facts.rect.Bottom - facts.rect.Top};
      relative_.insert(key);
      offsets_[key] = RelativeOrigin(size, window.rect, window.hasExtents ? &window.shadow : nullptr,
                                     [&](TRect* content) { return ContentOf(top, window, content); });
    } else if (relative_.count(key) == 0) {
      offsets_[key] = TPoint{0, 0};
    }
  }

  // Where a top-level element's children lie together, in the element's
  // own (window-relative) extents, when that is the window's size (within
  // a pixel or two).
  bool ContentOf(const Ref& top, const WindowFacts& window, TRect* content) {
    auto tops = ReadNodes({top}, true);
    if (!tops[0].alive || tops[0].children.empty()) return false;
    bool any = false;
    TRect box{};
    for (const auto& child : ReadNodes(tops[0].children, false)) {
      if (!child.alive || !child.element.hasRect) continue;
      const TPoint shift = ShiftOf(child.ref);
      const TRect r{child.element.rect.Left - shift.X, child.element.rect.Top - shift.Y,
                    child.element.rect.Right - shift.X, child.element.rect.Bottom - shift.Y};
      box = any ? TRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                        std::max(box.Bottom, r.Bottom)}
                : r;
      any = true;
    }
    const auto near = [](std::int32_t a, std::int32_t b) { return std::abs(a - b) <= 2; };
    if (!any || !near(box.Right - box.Left, window.rect.Right - window.rect.Left) ||
        !near(box.Bottom - box.Top, window.rect.Bottom - window.rect.Top)) {
      return false;
    }
    *content = box;
    return true;
  }

  // What to add to an element's extents for screen coordinates.
  TPoint ShiftOf(const Ref& ref) {
    if (relative_.empty()) return {0, 0};
    const auto top = topOf_.find(ref.Id());
    if (top == topOf_.end()) return {0, 0};
    const auto it = offsets_.find(top->second.Id());
    return it == offsets_.end() ? TPoint{0, 0} : it->second;
  }

  // The child of `at` at a point: what the toolkit answers to
  // GetAccessibleAtPoint, else the last showing child whose extents hold
  // the screen point (toolkits that answer only for their own level).
  // Screen coordinates even for window-relative toolkits: the children's
  // extents have been moved to the screen.
  bool ChildAt(const Ref& at, std::int32_t x, std::int32_t y, std::uint32_t coords, TPoint screen, Ref* child) {
    {
      Batch b(*links_);
      const std::size_t i = b.Add(at, kComponent, "GetAccessibleAtPoint",
                                  [x, y, coords](sd_bus_message* m) { return sd_bus_message_append(m, "iiu", x, y, coords); });
      b.Run();
      Ref found;
      if (ReadRef(b.Reply(i), &found) && !found.IsNull() && !(found == at)) {
        topOf_.emplace(found.Id(), TopOf(at));
        *child = found;
        return true;
      }
    }
    auto parent = ReadNodes({at}, true);
    if (!parent[0].alive || parent[0].children.empty()) return false;
    const Ref top = TopOf(at);
    for (const auto& c : parent[0].children) topOf_.emplace(c.Id(), top);
    auto children = ReadNodes(parent[0].children, false);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const a11y::Element& e = it->element;
      // GTK 4.8 says "visible" but never "showing".
      if (it->alive && e.hasRect && (e.states & (a11y::kShowing | a11y::kVisible)) && screen.X >= e.rect.Left && screen.X < e.rect.Right &&
          screen.Y >= e.rect.Top && screen.Y < e.rect.Bottom) {
        *child = it->ref;
        return true;
      }
    }
    return false;
  }

  // Reads an element's text again, a few times while the toolkit catches
  // up (Qt applies a set text on its next turn of the event loop).
  bool TextIs(const Ref& ref, const std::string& want, bool* gone) {
    *gone = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
      auto nodes = ReadNodes({ref}, false);
      if (!nodes[0].alive) {
        *gone = true;
        return false;
      }
      if (nodes[0].element.text == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // The element a command is for, read now; the outcome when there is none.
  std::optional<a11y::Outcome> CommandTarget(const std::string& id, Ref* ref, Node* node, std::string* why) {
    if (!ParseId(id, ref)) {
      *why = "no such element";
      return a11y::Outcome::kGone;
    }
    if (!Connect()) {
      *why = reason_;
      return a11y::Outcome::kFailed;
    }
    auto nodes = ReadNodes({*ref}, false);
    if (!nodes[0].alive) {
      *why = "the element is gone";
      return a11y::Outcome::kGone;
    }
    *node = std::move(nodes[0]);
    return std::nullopt;
  }

  a11y::Outcome SetTextOf(const std::string& id, const std::string& text, std::string* why) {
    Ref ref;
    Node node;
    if (const auto outcome = CommandTarget(id, &ref, &node, why)) return *outcome;
    if (!node.Has(kEditableText)) {
      *why = "its text cannot be set (the element offers no editable text)";
      return a11y::Outcome::kRefused;
    }
    Batch b(*links_);
    const std::size_t i = b.Add(ref, kEditableText, "SetTextContents",
                                [text](sd_bus_message* m) { return sd_bus_message_append(m, "s", text.c_str()); });
    b.Run();
    int accepted = 0;
    const bool answered = b.Reply(i) != nullptr && sd_bus_message_read(b.Reply(i), "b", &accepted) >= 0;
    bool gone = false;
    if (TextIs(ref, text, &gone)) return a11y::Outcome::kDone;
    if (gone) {
      *why = "the element went away";
      return a11y::Outcome::kGone;
    }
    if (!answered) {
      *why = "the application did not answer";
      return a11y::Outcome::kFailed;
    }
    *why = accepted ? "the application said yes but its text did not change" : "the application refused the text";
    return a11y::Outcome::kRefused;
  }

  a11y::Outcome DoActionOf(const std::string& id, const std::string& action, std::string* why) {
    Ref ref;
    Node node;
    if (const auto outcome = CommandTarget(id, &ref, &node, why)) return *outcome;
    int index = -1;
    for (std::size_t i = 0; i < node.actionNames.size(); ++i) {
      if (NormalAction(node.actionNames[i]) == action) {
        index = static_cast<int>(i);
        break;
      }
    }
    Batch b(*links_);
    std::size_t call = 0;
    if (index >= 0) {
      call = b.Add(ref, kAction, "DoAction", [index](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); });
    } else if (action == "focus" && node.Has(kComponent) && (node.element.states & a11y::kFocusable)) {
      call = b.Add(ref, kComponent, "GrabFocus");
    } else {
      std::string have;
      for (const auto& a : node.element.actions) have += (have.empty() ? "" : ", ") + a;
      *why = "it has no action \"" + action + "\" (" + (have.empty() ? std::string("it has none") : "it has: " + have) + ")";
      return a11y::Outcome::kRefused;
    }
    b.Run();
    int done = 0;
    if (b.Reply(call) != nullptr && sd_bus_message_read(b.Reply(call), "b", &done) >= 0) {
      if (done) return a11y::Outcome::kDone;
      *why = "the application refused the action";
      return a11y::Outcome::kRefused;
    }
    // No answer: an action that closes its window may take the element
    // with it before the answer.
    if (!ReadNodes({ref}, false)[0].alive) {
      *why = "the element went away";
      return a11y::Outcome::kGone;
    }
    *why = "the application did not answer";
    return a11y::Outcome::kFailed;
  }

  dbus::BusPtr bus_;
  std::unique_ptr<Links> links_;  // after bus_: its connections close first
  std::string reason_ = "the accessibility bus was not reached";
  SlotPtr match_;
  a11y::ElementEventProc proc_ = nullptr;
  std::intptr_t context_ = 0;
  std::deque<a11y::ElementEvent> events_;
  std::map<std::string, std::uint32_t> pids_;            // bus name -> process
  std::map<std::string, Bridge> bridges_;                // bus name -> what its bridge answers
  std::map<std::string, Ref> topOf_;                     // element -> its top-level element
  std::map<std::string, WindowHandle> cachedWindow_;     // element -> window
  std::map<std::string, WindowHandle> windowOfTop_;      // top-level element -> window
  std::map<WindowHandle, Ref> topOfWindow_;              // window -> top-level element
  std::set<std::string> relative_;                       // top-level elements with window-relative extents
  std::map<std::string, TPoint> offsets_;                // top-level element -> where its window is
};

}  // namespace

std::unique_ptr<AtspiAccessibility> CreateAtspiAccessibility() { return std::make_unique<Provider>(); }

}  // namespace quendel::atspi
