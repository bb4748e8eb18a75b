// The quendel commands on elements, in-process on a simulated desktop and
// a simulated accessibility layer.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "quendel/TextForms.h"
#include "quendel/sim/SimAccessibility.h"
#include "quendel/sim/SimDesktop.h"
#include "quendel_cli.h"

using namespace quendel;
using nlohmann::json;
using quendel::sim::SimAccessibility;
using quendel::sim::SimDesktop;

namespace {

struct Answer {
  int code;
  std::string out, err;
};

a11y::Element Facts(std::string role, std::string name, std::uint32_t states, TRect rect,
                    std::vector<std::string> actions = {}) {
  a11y::Element e;
  e.role = std::move(role);
  e.name = std::move(name);
  e.states = states;
  e.hasRect = rect.Right > rect.Left;
  e.rect = rect;
  e.actions = std::move(actions);
  return e;
}

constexpr std::uint32_t Shown = a11y::kEnabled | a11y::kVisible | a11y::kShowing;

// A form window drawn by its toolkit: a panel holding a name entry, an OK
// button and a hidden menu item (no rectangle), and a task bar without
// elements.
class ElementsTest : public ::testing::Test {
 protected:
  ElementsTest() {
    desk.SetCodePage(wm::CP_UTF8);
    a11y::Element entry = Facts("entry", "Name", Shown | a11y::kEditable, {110, 70, 300, 94}, {"activate"});
    entry.hasText = true;
    entry.text = "Ada";
    name = sim.Add(form, panel, entry);
    ok = sim.Add(form, panel, Facts("button", "OK", Shown, {110, 100, 190, 124}, {"press", "focus"}));
    quit = sim.Add(form, panel, Facts("menu-item", "Quit\nnow", 0, {}));
  }

  static Answer Quendel(std::vector<std::string> args) {
    args.insert(args.begin(), "quendel");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = cli::RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
  }

  static std::vector<std::string> Ids(const json& array) {
    std::vector<std::string> ids;
    for (const json& e : array) ids.push_back(e.at("id"));
    return ids;
  }

  SimDesktop desk;
  wm::ScopedWindowManager scope{desk};
  SimAccessibility sim;
  a11y::ScopedAccessibility a11yScope{sim};
  WindowHandle form = desk.CreateTopLevel("gtk", "Form", {100, 50, 400, 250});
  WindowHandle taskbar = desk.CreateTopLevel("panel", "", {0, 1000, 1920, 1080});
  std::string panel = sim.Add(form, "", Facts("panel", "", Shown, {100, 50, 400, 250}));
  std::string name, ok, quit;
};

TEST_F(ElementsTest, ElementsWalksDepthFirstAndFiltersByDepthRoleAndName) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {{Hex8(form)}, {panel, name, ok, quit}},
      {{Hex8(form), "--depth", "1"}, {panel}},
      {{Hex8(form), "--role", "button"}, {ok}},
      {{Hex8(form), "--name", "QUIT"}, {quit}},
      {{Hex8(form), "--role", "entry", "--name", "ok"}, {}},
      {{panel, "--depth", "1"}, {name, ok, quit}},
      {{Hex8(taskbar)}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"elements", "--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Answer r = Quendel(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Ids(json::parse(r.out)), c.ids) << testing::PrintToString(c.args);
  }
}

TEST_F(ElementsTest, ElementsGivesEveryFactWithItsPlaceAndUnknownValuesAsNull) {
  const json all = json::parse(Quendel({"elements", Hex8(form), "--format", "json"}).out);
  const json& entry = all.at(1);
  EXPECT_EQ(entry.at("depth"), 2);
  EXPECT_EQ(entry.at("parent"), panel);
  EXPECT_EQ(entry.at("window"), Hex8(form));
  EXPECT_EQ(entry.at("role"), "entry");
  EXPECT_EQ(entry.at("states"), "enabled visible showing editable");
  EXPECT_EQ(entry.at("left"), 110);
  EXPECT_EQ(entry.at("width"), 190);
  EXPECT_EQ(entry.at("text"), "Ada");
  EXPECT_EQ(entry.at("actions"), json::array({"activate"}));
  const json& hidden = all.at(3);
  for (const char* key : {"left", "top", "width", "height", "text"}) {
    EXPECT_TRUE(hidden.at(key).is_null()) << key;
  }
  EXPECT_TRUE(all.at(0).at("parent").is_null());

  // The table keeps a row on one line (a name's line feed dropped, as in
  // the list) and shows the depth by indenting.
  const Answer table = Quendel({"elements", Hex8(form)});
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5) << table.out;
  EXPECT_NE(table.out.find("\n" + quit + "    menu-item  Quitnow"), std::string::npos) << table.out;
  const Answer csv = Quendel({"elements", Hex8(form), "--format", "csv"});
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\r')), "depth,parent,id,window,pid,role,toolkitRole,name,"
                                                     "description,states,left,top,width,height,actions,text,children");
}

TEST_F(ElementsTest, InfoShowsAnElementsFactsUnderTheirLabels) {
  const Answer table = Quendel({"info", ok});
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_NE(table.out.find("Role        \t\tbutton\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Actions     \t\tpress focus\n"), std::string::npos) << table.out;
  const json one = json::parse(Quendel({"info", ok, "--format", "json"}).out).at(0);
  EXPECT_EQ(one.at("id"), ok);
  EXPECT_EQ(one.at("name"), "OK");
  EXPECT_EQ(one.at("height"), 24);
}

TEST_F(ElementsTest, WhatCannotBeDoneIsToldWithItsExitCodeAndChangesNothing) {
  sim.SetIgnoresText(name, false);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;  // a part of the one line on the error stream
  };
  const std::vector<Case> cases = {
      {{"info", "sim/999"}, 1, "no element has the id sim/999"},
      {{"elements", "sim/999"}, 1, "no element has the id sim/999"},
      {{"elements", "0x00BADBAD"}, 1, "no window has the handle 0x00BADBAD"},
      {{"elements", Hex8(form), "--role", "knob"}, 2, "knob"},
      {{"elements", Hex8(form), "--depth", "0"}, 2, "--depth"},
      {{"info", "no-slash"}, 2, "is neither a window handle"},
      {{"set", ok, "--text", "x"}, 3, "cannot be set"},
      {{"set", name, "--left", "3", "--text", "x"}, 2, "only --text"},
      {{"set", name}, 2, "only --text"},
      {{"set", "sim/999", "--text", "x"}, 1, "no element has the id"},
      {{"do", ok, "explode"}, 3, "no action \"explode\""},
      {{"do", "sim/999", "press"}, 1, "no element has the id"},
      {{"do", Hex8(form), "press"}, 2, "not an element id"},
      {{"tree", "--elements", "--format", "csv"}, 2, "no CSV form"},
      {{"highlight", quit, "--seconds", "0"}, 3, "no frame could be drawn around the element"},
  };
  for (const Case& c : cases) {
    const Answer r = Quendel(c.args);
    EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(sim.Find(name)->text, "Ada");
}

TEST_F(ElementsTest, SetTextIsReadBackAndAToolkitThatIgnoresItIsARefusal) {
  EXPECT_EQ(Quendel({"set", name, "--text", "Grace"}).code, 0);
  EXPECT_EQ(sim.Find(name)->text, "Grace");
  sim.SetIgnoresText(name, true);
  const Answer ignored = Quendel({"set", name, "--text", "Linus"});
  EXPECT_EQ(ignored.code, 3);
  EXPECT_NE(ignored.err.find("did not change it"), std::string::npos) << ignored.err;
  EXPECT_EQ(sim.Find(name)->text, "Grace");
}

TEST_F(ElementsTest, DoPerformsAnActionTheElementLists) {
  const Answer r = Quendel({"do", ok, "press"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sim.Journal().back(), "DoAction " + ok + " press");
}

TEST_F(ElementsTest, TreeShowsEachTopLevelWindowsElementsBelowIt) {
  // A dialog the form owns is listed below the form, and has its own
  // elements there.
  const WindowHandle dialog = desk.CreateTopLevel("gtk", "Save", {150, 80, 350, 200}, form);
  const std::string save = sim.Add(dialog, "", Facts("button", "Save", Shown, {160, 150, 240, 174}));
  const Answer table = Quendel({"tree", "--elements"});
  ASSERT_EQ(table.code, 0) << table.err;
  const std::string windowLine = "  " + Hex8(form) + " \"Form\" [gtk]\n";
  const std::string below = "    " + panel + " panel \"\"\n      " + name + " entry \"Name\"\n      " + ok +
                            " button \"OK\"\n      " + quit + " menu-item \"Quit\\nnow\"\n";
  EXPECT_NE(table.out.find(windowLine + below), std::string::npos) << table.out;
  const std::string dialogLines = "    " + Hex8(dialog) + " \"Save\" [gtk]\n      " + save + " button \"Save\"\n";
  EXPECT_NE(table.out.find(dialogLines), std::string::npos) << table.out;

  const json top = json::parse(Quendel({"tree", "--elements", "--format", "json"}).out);
  for (const json& window : top) {
    if (window.at("handle") != Hex8(form)) {
      EXPECT_EQ(window.at("elements"), json::array());
      continue;
    }
    const json& elements = window.at("elements");
    EXPECT_EQ(Ids(elements), std::vector<std::string>{panel});
    EXPECT_EQ(Ids(elements.at(0).at("children")), (std::vector<std::string>{name, ok, quit}));
    ASSERT_EQ(window.at("children").size(), 1u);
    EXPECT_EQ(Ids(window.at("children").at(0).at("elements")), std::vector<std::string>{save});
  }
  // Without --elements, nothing is asked of the accessibility layer.
  const json plain = json::parse(Quendel({"tree", "--format", "json"}).out);
  EXPECT_FALSE(plain.at(0).contains("elements"));
}

TEST_F(ElementsTest, PickNamesTheDeepestElementUnderTheClick) {
  struct Case {
    TPoint click;
    json element;
  };
  const Case cases[] = {
      {{120, 110}, ok},
      {{105, 60}, panel},
      {{50, 1040}, nullptr},  // the task bar has no elements
  };
  for (const Case& c : cases) {
    desk.QueueClick(c.click);
    const Answer r = Quendel({"pick", "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out).at(0).at("element"), c.element) << c.click.X << "," << c.click.Y;
  }
}

TEST_F(ElementsTest, HighlightFramesTheElementsRectangle) {
  const Answer r = Quendel({"highlight", ok, "--seconds", "0"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = desk.JournalLines(true);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("ShowFrame") != std::string::npos &&
                                                               line.find("110") != std::string::npos; }),
            lines.end())
      << testing::PrintToString(lines);
  EXPECT_TRUE(desk.Frames().empty());
}

TEST_F(ElementsTest, AnUnreachableAccessibilityLayerIsOneLineAndExitOne) {
  sim.SetUnavailable("no accessibility bus (start at-spi-bus-launcher)");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"elements", Hex8(form)}, {"info", ok}, {"tree", "--elements"},
        {"do", ok, "press"}, {"set", name, "--text", "x"}}) {
    const Answer r = Quendel(args);
    EXPECT_EQ(r.code, 1) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "quendel: no accessibility bus (start at-spi-bus-launcher)\n");
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
