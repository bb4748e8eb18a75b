// The parts of the Wayland backend that need no compositor: matching
// sway's windows to toplevels, reading sway's tree, the texts handed out,
// and the reasons given when no compositor can be used.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WaylandInternal.h"
#include "quendel/UpperCaseUtf8.h"
#include "quendel/utf.h"
#include "quendel/wayland/WaylandWindowManager.h"

using namespace quendel;
using namespace quendel::wayland;
using namespace quendel::wayland::detail;
using quendel::utf::UpperCaseUtf8;

namespace {

SwayView View(std::int64_t conId, std::string appId, std::string title) {
  SwayView v;
  v.conId = conId;
  v.appId = std::move(appId);
  v.title = std::move(title);
  return v;
}

SwayView XView(std::int64_t conId, std::string xClass, std::string title) {
  SwayView v = View(conId, "", std::move(title));
  v.xClass = std::move(xClass);
  return v;
}

TEST(WaylandSwayMatch, PairsByAppIdAndTitleThenByOrderOfCreation) {
  const struct {
    const char* what;
    std::vector<MatchKey> toplevels;
    std::vector<SwayView> views;
    std::vector<int> expected;
  } cases[] = {
      {"distinct keys, any tree order",
       {{"foot", "a"}, {"foot", "b"}, {"qt", "a"}},
       {View(9, "qt", "a"), View(4, "foot", "b"), View(3, "foot", "a")},
       {2, 1, 0}},
      {"equal keys pair oldest with oldest (container ids rise)",
       {{"foot", "x"}, {"foot", "x"}, {"foot", "x"}},
       {View(12, "foot", "x"), View(5, "foot", "x"), View(8, "foot", "x")},
       {1, 2, 0}},
      {"a toplevel sway does not show yet stays unmatched",
       {{"foot", "x"}, {"foot", "new"}},
       {View(5, "foot", "x")},
       {0, -1}},
      {"more toplevels than views of a key: the later ones stay unmatched",
       {{"foot", "x"}, {"foot", "x"}},
       {View(5, "foot", "x")},
       {0, -1}},
      {"an invalid title matches sway's, which the tree reading made valid",
       {{"foot", "bad \xff title"}},
       {View(2, "foot", "bad \xEF\xBF\xBD title")},
       {0}},
      {"app id and title must both match",
       {{"foot", "x"}},
       {View(2, "footclient", "x"), View(3, "foot", "x ")},
       {-1}},
      {"an Xwayland window: the toplevel list's app id is the tree's X class",
       {{"foot", "xterm"}, {"XTerm", "xterm"}, {"XTerm", "xterm"}},
       {XView(8, "XTerm", "xterm"), View(4, "foot", "xterm"), XView(6, "XTerm", "xterm")},
       {1, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SwayMatch(c.toplevels, c.views), c.expected);
  }
}

TEST(WaylandExtPair, PairsByAppIdAndTitleThenByOrderOfAnnouncement) {
  const struct {
    const char* what;
    std::vector<MatchKey> ext, wlr;
    std::vector<int> expected;
  } cases[] = {
      {"distinct keys, lists in different orders",
       {{"foot", "a"}, {"qt", "a"}, {"foot", "b"}},
       {{"foot", "b"}, {"foot", "a"}, {"qt", "a"}},
       {1, 2, 0}},
      {"equal keys pair first with first",
       {{"foot", "x"}, {"foot", "x"}},
       {{"qt", "y"}, {"foot", "x"}, {"foot", "x"}},
       {1, 2}},
      {"a window one list does not show (yet) stays unpaired",
       {{"foot", "x"}, {"foot", "new"}},
       {{"foot", "x"}},
       {0, -1}},
      {"bytes compared as sent, invalid ones included",
       {{"foot", "bad \xff"}, {"foot", "bad \xEF\xBF\xBD"}},
       {{"foot", "bad \xEF\xBF\xBD"}, {"foot", "bad \xff"}},
       {1, 0}},
      {"app id and title must both match",
       {{"foot", "x"}},
       {{"footclient", "x"}, {"foot", "x "}},
       {-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExtPair(c.ext, c.wlr), c.expected);
  }
}

TEST(WaylandSwayTree, ReadsEveryWindowWithItsRectangleProcessAndFloating) {
  // Cut from `swaymsg -t get_tree` of sway 1.7: a tiled window, a floating
  // one with a border and title bar, an Xwayland window (class, no app id),
  // a window in the scratchpad, and a title that is not UTF-8.
  const std::string tree = R"({"id":1,"type":"root","rect":{"x":0,"y":0,"width":1280,"height":1024},"nodes":[
    {"id":2,"type":"output","name":"__i3","nodes":[{"id":3,"type":"workspace","name":"__i3_scratch",
      "nodes":[],"floating_nodes":[{"id":20,"type":"floating_con","name":"scratch","app_id":"s","pid":77,
        "rect":{"x":0,"y":0,"width":10,"height":10},"window_rect":{"x":0,"y":0,"width":10,"height":10}}]}]},
    {"id":4,"type":"output","name":"HEADLESS-1","nodes":[{"id":5,"type":"workspace","name":"1",
      "nodes":[{"id":6,"type":"con","name":null,"layout":"splitv","nodes":[
        {"id":7,"type":"con","name":"tiled )" "\xff" R"(","app_id":"foot","pid":100,
         "rect":{"x":0,"y":0,"width":640,"height":1024},"window_rect":{"x":0,"y":0,"width":640,"height":1024}},
        {"id":8,"type":"con","name":"xterm","app_id":null,"pid":101,"window":4194316,"window_properties":{"class":"XTerm"},
         "rect":{"x":640,"y":0,"width":640,"height":1024},"window_rect":{"x":0,"y":0,"width":640,"height":1024}}]}],
      "floating_nodes":[{"id":9,"type":"floating_con","name":"float","app_id":"quendel-float","pid":102,
        "rect":{"x":5,"y":59,"width":492,"height":373},"window_rect":{"x":2,"y":0,"width":488,"height":371}}]}]}]})";
  const std::vector<SwayView> views = ParseSwayTree(tree);
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[0].appId, "s");
  EXPECT_TRUE(views[0].floating);
  EXPECT_TRUE(views[0].scratchpad);
  EXPECT_FALSE(views[1].scratchpad);
  EXPECT_EQ(views[1].title, "tiled \xEF\xBF\xBD");
  EXPECT_EQ(views[1].pid, 100u);
  EXPECT_FALSE(views[1].floating);
  EXPECT_EQ(views[1].rect, (TRect{0, 0, 640, 1024}));
  EXPECT_EQ(views[2].appId, "");
  EXPECT_EQ(views[2].xClass, "XTerm");
  EXPECT_EQ(views[2].xWindow, 4194316u);
  EXPECT_EQ(views[3].conId, 9);
  EXPECT_TRUE(views[3].floating);
  EXPECT_EQ(views[3].rect, (TRect{5, 59, 497, 432}));
  EXPECT_EQ(views[3].borderWidth, 4);
  EXPECT_EQ(views[3].borderHeight, 2);
  // Anything else reads as no windows, never a crash.
  for (const char* broken : {"", "[", "null", R"({"nodes":5})", R"({"pid":"x","nodes":[1,2]})"}) {
    EXPECT_TRUE(ParseSwayTree(broken).empty()) << broken;
  }
}

// Values of other types than sway gives cost the window they are in at
// most, never the others, and never throw.
TEST(WaylandSwayTree, ReadsPastValuesOfTheWrongType) {
  const std::string tree = R"({"id":1,"nodes":[
    {"id":"7","pid":5,"name":"string id"},
    {"id":8,"pid":6,"app_id":3,"name":null,"window":"x","rect":{"x":"1","y":2.5,"width":1e300,"height":-4},
     "window_properties":[],"nodes":{"a":1},"floating_nodes":"none"},
    {"id":9,"pid":7,"app_id":"foot","name":"kept","rect":{"x":1,"y":2,"width":3,"height":4}}]})";
  const std::vector<SwayView> views = ParseSwayTree(tree);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].conId, 8);
  EXPECT_EQ(views[0].appId, "");
  EXPECT_EQ(views[0].title, "");
  EXPECT_EQ(views[0].rect, (TRect{0, 0, 0, -4}));
  EXPECT_EQ(views[1].title, "kept");
  EXPECT_EQ(views[1].rect, (TRect{1, 2, 4, 6}));
}

// The tree is read as it streams by, but a node's keys count whatever their
// order: the scratchpad's name after its windows, a rectangle after the
// children, a window's fields around its own children, a field given twice
// (the last counts).
TEST(WaylandSwayTree, ReadsANodesKeysInAnyOrder) {
  const std::string tree = R"({"nodes":[
    {"floating_nodes":[{"pid":3,"id":21,"name":"s"}],"type":"workspace","id":3,"name":"__i3_scratch"},
    {"nodes":[{"id":31,"pid":5,"rect":{"x":1,"y":1,"width":1,"height":1}}],"id":30,"pid":4,
     "rect":{"height":20,"width":10,"y":2,"x":1},"name":"first","name":"last","pid":"none"},
    {"id":40,"window_rect":{"width":8,"height":9},"rect":{"x":0,"y":0,"width":10,"height":10},
     "window_properties":{"class":"A"},"window_properties":5,"type":"floating_con","pid":6,"id":41}],"id":1})";
  const std::vector<SwayView> views = ParseSwayTree(tree);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].conId, 21);
  EXPECT_TRUE(views[0].scratchpad);
  EXPECT_TRUE(views[0].floating);
  EXPECT_EQ(views[1].conId, 31);  // its parent's process is not a number, the last time
  EXPECT_FALSE(views[1].scratchpad);
  EXPECT_EQ(views[2].conId, 41);
  EXPECT_EQ(views[2].xClass, "");
  EXPECT_TRUE(views[2].floating);
  EXPECT_EQ(views[2].borderWidth, 2);
  EXPECT_EQ(views[2].borderHeight, 1);
  // A window before the windows below it.
  const std::vector<SwayView> nested = ParseSwayTree(
      R"({"id":1,"nodes":[{"id":2,"pid":1,"nodes":[{"id":3,"pid":1}],"rect":{"x":1,"y":2,"width":3,"height":4}}]})");
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0].conId, 2);
  EXPECT_EQ(nested[0].rect, (TRect{1, 2, 4, 6}));
  EXPECT_EQ(nested[1].conId, 3);
}

TEST(WaylandSwayReplies, ReadsTheFocusedOutputAndCommandResults) {
  const struct {
    const char* reply;
    std::optional<TRect> output;
  } outputs[] = {
      {R"([{"name":"A","focused":false,"rect":{"x":0,"y":0,"width":800,"height":600}},
          {"name":"B","focused":true,"rect":{"x":800,"y":0,"width":1280,"height":1024}}])",
       TRect{800, 0, 2080, 1024}},
      {R"([{"name":"A","focused":"yes","rect":{"x":0,"y":0,"width":8,"height":6}}])", std::nullopt},
      {R"([{"focused":true,"rect":[]}, 5, null])", std::nullopt},
      {"{}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : outputs) EXPECT_EQ(ParseFocusedOutput(c.reply), c.output) << c.reply;
  const struct {
    const char* reply;
    bool succeeded;
  } commands[] = {
      {R"([{"success":true},{"success":true}])", true},
      {R"([{"success":true},{"success":false,"error":"No matching node."}])", false},
      {R"([{"success":"true"}])", false},
      {R"([])", false},
      {R"({"success":true})", false},
      {"garbage", false},
  };
  for (const auto& c : commands) EXPECT_EQ(SwayCommandSucceeded(c.reply), c.succeeded) << c.reply;
}

TEST(WaylandText, HandsOutValidUtf8CutAtACharacterAndEndedAtNul) {
  const struct {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"plain", 100, "plain"},
      {"a\xff" "b", 100, "a\xEF\xBF\xBD" "b"},
      {std::string("cut\0here", 8), 100, "cut"},
      {"\xC3\xA9t\xC3\xA9", 4, "\xC3\xA9t"},  // "été" cut to 4 bytes keeps "ét"
      {"\xE2\x82", 100, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::string out = HandOut(c.in, c.max);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(utf::IsValidUtf8(out));
  }
}

TEST(WaylandText, UpperCasesLettersOfTheSameEncodedLength) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"foot", "FOOT"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été -> ÉTÉ
      {"\xD1\x8F", "\xD0\xAF"},                    // я -> Я
      {"\xC3\x9F", "\xC3\x9F"},                    // ß stays
      {"a\xff" "b", "A\xff" "B"},                  // a stray byte stays as it is
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(UpperCaseUtf8(s.data(), static_cast<std::uint32_t>(s.size())), s.size());
    EXPECT_EQ(s, c.out);
  }
}

TEST(WaylandNoCompositor, EveryOperationAnswersZeroAndUnavailableSaysWhy) {
  const struct {
    const char* display;
    const char* reason;
  } cases[] = {
      {"quendel-no-such-socket", "cannot connect to the Wayland compositor \"quendel-no-such-socket\": no "
                                 "compositor answers there, or it refused the connection"},
  };
  for (const auto& c : cases) {
    WaylandOptions options;
    options.display = c.display;
    ::setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    auto m = CreateWaylandWindowManager(options);
    EXPECT_EQ(m->Unavailable(), c.reason);
    EXPECT_EQ(m->IsWindow(1), 0);
    EXPECT_EQ(m->ProtocolVersion(), 0u);
    int calls = 0;
    m->EnumWindows([](WindowHandle, std::intptr_t n) -> wm::BOOL { return ++*reinterpret_cast<int*>(n), 1; },
                   reinterpret_cast<std::intptr_t>(&calls));
    EXPECT_EQ(calls, 0);
    TRect r{1, 2, 3, 4};
    EXPECT_EQ(m->GetWindowRect(1, &r), 0);
    EXPECT_EQ(r, TRect{});
  }
  // Without WAYLAND_DISPLAY the reason names it.
  const char* saved = std::getenv("WAYLAND_DISPLAY");
  const std::string keep = saved != nullptr ? saved : "";
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(CreateWaylandWindowManager()->Unavailable(),
            "cannot connect to the Wayland compositor: WAYLAND_DISPLAY is not set");
  // A socket name is looked for in XDG_RUNTIME_DIR.
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keepRuntime = savedRuntime != nullptr ? savedRuntime : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  WaylandOptions named;
  named.display = "wayland-9";
  EXPECT_EQ(CreateWaylandWindowManager(named)->Unavailable(),
            "cannot connect to the Wayland compositor \"wayland-9\": XDG_RUNTIME_DIR is not set");
  if (savedRuntime != nullptr) ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
  if (saved != nullptr) ::setenv("WAYLAND_DISPLAY", keep.c_str(), 1);
}

// A socket that takes connections and then misbehaves as a compositor
// would not: says nothing, answers garbage, announces a message larger
// than any, or hangs up.
class FakeCompositor {
 public:
  enum Mode { kSilent, kGarbage, kHugeMessage, kHangsUp };

  explicit FakeCompositor(Mode mode) : mode_(mode) {
    char dir[] = "/tmp/quendel-fake-wl.XXXXXX";
    dir_ = ::mkdtemp(dir);
    path_ = dir_ + "/socket";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeCompositor() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    for (const int fd : clients_) ::close(fd);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      char request[4096];
      if (mode_ != kSilent) (void)::recv(fd, request, sizeof request, 0);
      if (mode_ == kGarbage) {
        const std::string junk(256, '\xAB');
        (void)::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
      } else if (mode_ == kHugeMessage) {
        // wl_display's object, event 0, and a size no message has.
        const std::uint32_t header[2] = {1, 0xFFF00000u};
        (void)::send(fd, header, sizeof header, MSG_NOSIGNAL);
      } else if (mode_ == kHangsUp) {
        ::close(fd);
        continue;
      }
      clients_.push_back(fd);
    }
  }

  Mode mode_;
  std::string dir_, path_;
  int listener_ = -1;
  std::vector<int> clients_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Every wait on the compositor is bounded as a whole: a socket that does
// not answer as a compositor makes the manager unavailable, with one line
// that says which, instead of holding the caller.
TEST(WaylandNoCompositor, ASocketThatDoesNotAnswerAsACompositorEndsTheWait) {
  const struct {
    FakeCompositor::Mode mode;
    const char* reason;  // after the socket's name in quotes
  } cases[] = {
      {FakeCompositor::kSilent, " did not answer within 0.3 s"},
      {FakeCompositor::kGarbage, " did not answer within 0.3 s"},
      {FakeCompositor::kHugeMessage, ""},
      {FakeCompositor::kHangsUp, ""},
  };
  for (const auto& c : cases) {
    FakeCompositor fake(c.mode);
    WaylandOptions options;
    options.display = fake.Path();
    options.answerTimeoutMs = 300;
    auto m = CreateWaylandWindowManager(options);
    const std::string reason = m->Unavailable();
    SCOPED_TRACE(reason);
    EXPECT_FALSE(m->CompositorAnswered());
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    if (*c.reason != '\0') {
      EXPECT_EQ(reason, "the Wayland compositor \"" + fake.Path() + "\"" + c.reason);
    } else {
      EXPECT_NE(reason.find("\"" + fake.Path() + "\""), std::string::npos);
    }
    EXPECT_EQ(m->IsWindow(1), 0);
  }
}

}  // namespace
