// xwininfo, xprop and wmctrl as an independent oracle: what the backend
// reports through TWindow and TQuendel must agree with what they print.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "X11TestSupport.h"

using namespace quendel;
using namespace quendel::wm;
using namespace quendel::x11test;

namespace {

using X11Oracle = X11Test;

std::string Hex(std::uint32_t w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", w);
  return buf;
}

// "Absolute upper-left X:  398" and the like, from `xwininfo -id`.
std::map<std::string, long> XwininfoFields(xcb_window_t w) {
  std::map<std::string, long> fields;
  std::istringstream in(Shell("xwininfo -id " + Hex(w)));
  std::string line;
  const std::regex field(R"(^\s*([A-Za-z -]+):\s+(-?\d+)\s*$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, field)) fields[m[1]] = std::stol(m[2]);
  }
  return fields;
}

TEST_F(X11Oracle, GeometryAgreesWithXwininfo) {
  const xcb_window_t a = fx_->CreateTopLevel("Oracle geometry", 130, 140, 320, 240);
  const xcb_window_t c1 = fx_->CreateChild(a, 11, 12, 100, 60);
  const xcb_window_t c2 = fx_->CreateChild(c1, 3, 4, 20, 10, true, 2);
  const xcb_window_t o = fx_->CreateOverride(600, 500, 50, 40);
  ASSERT_TRUE(fx_->WaitManaged(a));
  for (const xcb_window_t w : {a, c1, c2, o}) {
    SCOPED_TRACE(Hex(w));
    auto f = XwininfoFields(w);
    ASSERT_TRUE(f.count("Absolute upper-left X")) << "xwininfo failed";
    const long bw = f["Border width"];
    const TRect r = TWindow(w).WindowRect();
    EXPECT_EQ(r.Left, f["Absolute upper-left X"]);
    EXPECT_EQ(r.Top, f["Absolute upper-left Y"]);
    EXPECT_EQ(r.Right - r.Left, f["Width"] + 2 * bw);
    EXPECT_EQ(r.Bottom - r.Top, f["Height"] + 2 * bw);
  }
  // Child bounds: xwininfo's relative position is the outer corner in the
  // parent's client area.
  auto f = XwininfoFields(c2);
  EXPECT_EQ(TWindow(c2).Left(), f["Relative upper-left X"]);
  EXPECT_EQ(TWindow(c2).Top(), f["Relative upper-left Y"]);
  // After a move through the component, xwininfo sees the new place.
  TWindow(a).SetLeft(170);
  TWindow(a).SetTop(180);
  f = XwininfoFields(a);
  EXPECT_EQ(f["Absolute upper-left X"], 170);
  EXPECT_EQ(f["Absolute upper-left Y"], 180);
}

TEST_F(X11Oracle, TheTreeAgreesWithXwininfoRootTree) {
  const xcb_window_t a = fx_->CreateTopLevel("Oracle tree", 130, 140, 320, 240);
  fx_->CreateChild(a, 11, 12, 100, 60);
  ASSERT_TRUE(fx_->WaitManaged(a));
  // Every window xwininfo lists, with its absolute position (the last
  // "+x+y" of each row).
  std::map<std::uint32_t, std::pair<long, long>> listed;
  std::istringstream in(Shell("xwininfo -root -tree"));
  std::string line;
  const std::regex row(R"(^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      listed[static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16))] = {std::stol(m[4]), std::stol(m[5])};
    }
  }
  ASSERT_FALSE(listed.empty());
  TQuendel q(nullptr);
  q.Refresh();
  int compared = 0;
  for (int i = 0; i < q.Count(); ++i) {
    const TWindow* w = q.Items(i);
    auto it = listed.find(w->Handle());
    if (it == listed.end()) continue;  // created after xwininfo ran
    const TRect r = w->WindowRect();
    if (!w->IsValid()) continue;  // destroyed meanwhile (other tests share the display)
    ++compared;
    // xwininfo prints the outer corner, border included, as WindowRect has it.
    EXPECT_EQ(r.Left, it->second.first) << Hex(w->Handle());
    EXPECT_EQ(r.Top, it->second.second) << Hex(w->Handle());
  }
  EXPECT_GE(compared, 3);
  EXPECT_NE(IndexOf(q, a), -1);
  EXPECT_NE(listed.find(a), listed.end());
}

TEST_F(X11Oracle, ManagedWindowsAgreeWithWmctrl) {
  const xcb_window_t a = fx_->CreateTopLevel("Oracle wmctrl", 130, 140, 320, 240);
  ASSERT_TRUE(fx_->WaitManaged(a));
  TQuendel q(nullptr);
  q.Refresh();
  // wmctrl -l -p: id, desktop, pid, host, title of each managed window.
  std::istringstream in(Shell("wmctrl -l -p"));
  std::string line;
  int seen = 0;
  bool sawOurs = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, desktop, pid, host;
    fields >> id >> desktop >> pid >> host;
    std::string title;
    std::getline(fields, title);
    if (!title.empty() && title[0] == ' ') title.erase(0, 1);
    const auto handle = static_cast<std::uint32_t>(std::stoul(id, nullptr, 16));
    const int i = IndexOf(q, handle);
    if (i < 0) continue;  // appeared after the enumeration
    ++seen;
    const TWindow* w = q.Items(i);
    const TWindowKind kind = w->Kind();
    const std::string text = w->Text();
    const std::uint32_t ourPid = w->ProcessID();
    if (!w->IsValid()) continue;  // destroyed meanwhile (other tests share the display)
    EXPECT_EQ(kind, wkWindow) << line;
    EXPECT_EQ(text, title) << line;
    if (pid != "-1" && pid != "0") {
      EXPECT_EQ(std::to_string(ourPid), pid) << line;
    }
    if (handle == a) sawOurs = true;
  }
  EXPECT_GE(seen, 1);
  EXPECT_TRUE(sawOurs);
}

TEST_F(X11Oracle, WritesAreSeenByXprop) {
  const xcb_window_t a = fx_->CreateTopLevel("Oracle xprop", 130, 140, 320, 240, true, "oracle", "OracleClass");
  ASSERT_TRUE(fx_->WaitManaged(a));
  TWindow w(a);
  const std::string id = Hex(a);
  EXPECT_NE(Shell("xprop -id " + id + " WM_CLASS").find("\"oracle\", \"OracleClass\""), std::string::npos);
  EXPECT_EQ(w.WindowClass(), "OracleClass");

  w.SetText("From Quendel");
  const std::string names = Shell("xprop -id " + id + " _NET_WM_NAME WM_NAME");
  EXPECT_NE(names.find("_NET_WM_NAME(UTF8_STRING) = \"From Quendel\""), std::string::npos) << names;
  EXPECT_NE(names.find("WM_NAME(STRING) = \"From Quendel\""), std::string::npos) << names;
  EXPECT_NE(Shell("wmctrl -l").find("From Quendel"), std::string::npos);

  w.SetStayOnTop(true);
  EXPECT_NE(Shell("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
  w.SetState(wsMaximized);
  std::string state = Shell("xprop -id " + id + " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
  w.SetState(wsMinimized);
  EXPECT_NE(Shell("xprop -id " + id + " WM_STATE").find("Iconic"), std::string::npos);
  w.SetState(wsNormal);
  w.SetStayOnTop(false);
  state = Shell("xprop -id " + id + " _NET_WM_STATE WM_STATE");
  EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_EQ(state.find("MAXIMIZED"), std::string::npos) << state;
  EXPECT_NE(state.find("Normal"), std::string::npos) << state;
  w.SetVisible(false);
  EXPECT_NE(Shell("xwininfo -id " + id).find("Map State: IsUnMapped"), std::string::npos);
  EXPECT_EQ(Shell("wmctrl -l").find("From Quendel"), std::string::npos) << "withdrawn";
  w.SetVisible(true);
  EXPECT_NE(Shell("wmctrl -l").find("From Quendel"), std::string::npos) << "managed again";
}

}  // namespace
