// The quendel commands, run in-process on a simulated desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "output.h"
#include "quendel/sim/SimDesktop.h"
#include "commands.h"
#include "quendel_cli.h"
#include "desktop.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quendel/LocalProcess.h"
#endif

using namespace quendel;
using namespace quendel::cli;
using nlohmann::json;
using quendel::sim::SimDesktop;
using quendel::sim::WindowSetup;

namespace {

struct Result {
  int code;
  std::string out, err;
};

Result Quendel(std::vector<std::string> args) {
  args.insert(args.begin(), "quendel");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

std::string H(WindowHandle h) { return Hex8(h); }

// A simulated desktop whose connection can be lost: from then on
// Unavailable() gives the reason, as a backend does whose connection broke.
// It can also answer the writes named in `ignored` with success and change
// nothing, as a window manager does that refuses a request.
class LosableDesktop : public SimDesktop {
 public:
  std::string lost;
  std::set<std::string> ignored;
  std::string Unavailable() override { return lost; }

  wm::BOOL ShowWindow(WindowHandle hwnd, std::int32_t cmdShow) override {
    return ignored.contains("ShowWindow") ? 1 : SimDesktop::ShowWindow(hwnd, cmdShow);
  }
  wm::BOOL EnableWindow(WindowHandle hwnd, wm::BOOL enable) override {
    return ignored.contains("EnableWindow") ? 0 : SimDesktop::EnableWindow(hwnd, enable);
  }
  wm::BOOL SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                        std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    return ignored.contains("SetWindowPos") ? 1
                                            : SimDesktop::SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
  }
  std::intptr_t SendMessageA(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                             std::intptr_t lParam) override {
    return ignored.contains("SendMessageA") ? 1 : SimDesktop::SendMessageA(hwnd, msg, wParam, lParam);
  }
};

constexpr const char* LostReason = "lost the connection to the X display \":99\"";

// A small desktop: an editor with an edit control and a button (which has
// a label of its own), a dialog owned by the editor, and a task bar.
class CliTest : public ::testing::Test {
 protected:
  // Texts in UTF-8, as on X11; CodePageTextsConvert below uses another.
  CliTest() { desk.SetCodePage(wm::CP_UTF8); }

  LosableDesktop desk;
  wm::ScopedWindowManager scope{desk};
  WindowHandle editor = desk.CreateTopLevel("Notepad", "notes.txt - Editor", {100, 50, 500, 350});
  WindowHandle edit = desk.CreateChild(editor, "Edit", "hello", {0, 0, 392, 200});
  WindowHandle button = desk.CreateChild(editor, "Button", "OK", {10, 220, 90, 250});
  WindowHandle label = desk.CreateChild(button, "Static", "", {2, 2, 20, 12});
  WindowHandle dialog = desk.CreateTopLevel("Dialog", "Find", {200, 100, 400, 300}, editor);
  WindowHandle taskbar = desk.CreateTopLevel("Shell_TrayWnd", "", {0, 1000, 1920, 1080});

  // Loses the desktop just before the first call that `when` picks is
  // carried out. With `destroy`, every window then reads as destroyed, as
  // after a real loss; the journal size at that moment goes to `at`.
  void LoseAt(std::function<bool(const quendel::sim::Call&)> when, bool destroy = true,
              std::size_t* at = nullptr) {
    desk.SetCallHook([this, when, destroy, at](const quendel::sim::Call& call) {
      if (!desk.lost.empty() || !when(call)) return;
      desk.lost = LostReason;
      if (at != nullptr) *at = desk.Journal().size();
      if (destroy) {
        for (WindowHandle h : {editor, dialog, taskbar}) desk.Destroy(h);
      }
    });
  }

  // `list` with the filters given finds exactly these windows, in order.
  void ExpectListed(const std::vector<std::string>& filters, const std::vector<WindowHandle>& found) {
    std::vector<std::string> args{"list", "--format", "json"};
    args.insert(args.end(), filters.begin(), filters.end());
    const Result r = Quendel(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> expected;
    for (WindowHandle h : found) expected.push_back(H(h));
    EXPECT_EQ(Handles(json::parse(r.out)), expected) << testing::PrintToString(filters);
  }

  std::vector<std::string> Handles(const json& array) {
    std::vector<std::string> handles;
    for (const json& row : array) handles.push_back(row.at("handle"));
    return handles;
  }
};

TEST_F(CliTest, ListGivesEveryWindowInEnumerationOrderWithItsValues) {
  const Result r = Quendel({"list", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const json rows = json::parse(r.out);
  EXPECT_EQ(Handles(rows),
            (std::vector<std::string>{H(editor), H(edit), H(button), H(label), H(dialog), H(taskbar)}));
  // A child control, in its parent's client coordinates.
  EXPECT_EQ(rows[2], json::parse(R"({"handle": ")" + H(button) + R"(", "parent": ")" + H(editor) +
                                 R"(", "kind": "control", "class": "Button", "text": "OK",
                                 "left": 10, "top": 220, "width": 80, "height": 30,
                                 "visible": true, "state": "normal", "pid": 1000, "process": ""})"));
  // An owned top-level window: its owner is its parent, and its position
  // is taken relative to the owner's client area (origin 104, 73).
  EXPECT_EQ(rows[4]["parent"], H(editor));
  EXPECT_EQ(rows[4]["kind"], "window");
  EXPECT_EQ(rows[4]["left"], 96);
  EXPECT_EQ(rows[4]["top"], 27);
  // Keys in a fixed order, for people reading the output.
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(r.out);
  for (const auto& item : ordered.at(0).items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"handle", "parent", "kind", "class", "text", "left", "top",
                                            "width", "height", "visible", "state", "pid", "process"}));
}

TEST_F(CliTest, FiltersMeanWhatTheComponentsFiltersMean) {
  desk.Destroy(taskbar);
  const struct {
    std::vector<std::string> args;
    std::vector<WindowHandle> found;
  } cases[] = {
      {{}, {editor, edit, button, label, dialog}},
      {{"--kind", "control"}, {edit, button, label}},
      {{"--kind", "window"}, {editor, dialog}},
      {{"--kind", "window", "--text", "FIND"}, {dialog}},
      {{"--class", "EDIT"}, {edit}},
      {{"--class", "t"}, {editor, edit, button, label}},
      {{"--class", "t", "--exact"}, {}},
      {{"--class", "static", "--exact"}, {label}},
      {{"--class", "static", "--exact=ON"}, {label}},
      {{"--class", "t", "--exact=No"}, {editor, edit, button, label}},
      {{"--exact"}, {editor, edit, button, label, dialog}},
      {{"--text", "O"}, {editor, edit, button}},
      {{"--text", "", "--exact"}, {label}},
      {{"--kind", "control", "--text", "ok", "--exact"}, {button}},
  };
  for (const auto& c : cases) ExpectListed(c.args, c.found);
}

TEST_F(CliTest, ProcessIdAndNameAreFieldsAndFilters) {
  // The editor's windows belong to process 4242; the dialog and the task
  // bar to 77, whose program the system will not name.
  for (WindowHandle h : {editor, edit, button, label}) desk.Find(h)->setup.processId = 4242;
  for (WindowHandle h : {dialog, taskbar}) desk.Find(h)->setup.processId = 77;
  desk.SetProcessImagePath(4242, "C:\\Program Files\\Editor/Notepad.EXE");

  const Result list = Quendel({"list", "--format", "json"});
  ASSERT_EQ(list.code, 0) << list.err;
  const json rows = json::parse(list.out);
  EXPECT_EQ(rows[0]["pid"], 4242);
  EXPECT_EQ(rows[0]["process"], "Notepad.EXE");
  EXPECT_EQ(rows[4]["pid"], 77);
  EXPECT_EQ(rows[4]["process"], "");

  const struct {
    std::vector<std::string> args;
    std::vector<WindowHandle> found;
  } cases[] = {
      {{"--pid", "4242"}, {editor, edit, button, label}},
      {{"--pid", "77", "--kind", "window"}, {dialog, taskbar}},
      {{"--process", "notepad.exe"}, {editor, edit, button, label}},
      {{"--process", "NOTEPAD.EXE", "--class", "button"}, {button}},
      {{"--process", "Notepad"}, {}},  // the whole name, not a part
      {{"--process", "notepad.exe", "--pid", "77"}, {}},
      {{"--pid", "0"}, {}},
      {{"--pid", "0004242", "--kind", "window"}, {editor}},
  };
  for (const auto& c : cases) ExpectListed(c.args, c.found);
  for (const char* bad : {"-1", "4294967296", "x", ""}) {
    EXPECT_EQ(Quendel({"list", "--pid", bad}).code, 2) << bad;
  }

  // Any id the field can show is a filter that finds it: a client can put
  // any 32 bits into _NET_WM_PID.
  for (const std::uint32_t id : {4294967295u, 2147483648u}) {
    desk.Find(dialog)->setup.processId = id;
    const std::string text = std::to_string(id);
    const Result row = Quendel({"list", "--pid", text, "--format", "json"});
    ASSERT_EQ(row.code, 0) << row.err;
    EXPECT_EQ(Handles(json::parse(row.out)), std::vector<std::string>{H(dialog)}) << text;
    EXPECT_EQ(json::parse(row.out)[0]["pid"], id);
  }

  // A process that has ended meanwhile: its windows' program is unnamed.
  desk.SetProcessImagePath(4242, "");
  const Result info = Quendel({"info", H(editor), "--format", "csv"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find(",pid,process\r\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(",4242,\r\n"), std::string::npos) << info.out;
}

// A program's name is the part of its path after the system's separator,
// whole: on Linux a backslash is part of a name.
TEST_F(CliTest, AProcessNameIsCutOnlyAtTheSystemsSeparator) {
  desk.Find(dialog)->setup.processId = 500;
  const struct {
    std::string path, name;
  } cases[] = {
#ifdef _WIN32
      {"C:\\Tools\\back\\slash.exe", "slash.exe"},
      {"C:\\Tools/editor.exe", "editor.exe"},
#else
      {"/opt/tools/back\\slash", "back\\slash"},
      {"/usr/bin/x (deleted)", "x (deleted)"},
      {"C:\\Tools\\notepad.exe", "C:\\Tools\\notepad.exe"},
#endif
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    desk.SetProcessImagePath(500, c.path);
    const Result r = Quendel({"list", "--process", c.name, "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json rows = json::parse(r.out);
    ASSERT_EQ(rows.size(), 1u) << c.path;
    EXPECT_EQ(rows[0]["process"], c.name) << c.path;
  }
}

#ifndef _WIN32
// A desktop whose windows belong to processes of this machine, named as
// the X11 and Wayland backends name them: from /proc.
class LocalProcessDesktop : public LosableDesktop {
 public:
  wm::BOOL QueryFullProcessImageNameA(std::uint32_t processId, char* buffer,
                                      std::uint32_t* size) override {
    const std::string path = wm::LocalProcessImagePath(processId);
    if (path.empty() || path.size() >= *size) return 0;
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = '\0';
    *size = static_cast<std::uint32_t>(path.size());
    return 1;
  }
};

// A running copy of /bin/sleep under a name of the test's choosing.
class RunningCopy {
 public:
  RunningCopy(const std::filesystem::path& path) : path_(path) {
    std::filesystem::copy_file("/bin/sleep", path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    const std::string program = path_.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~RunningCopy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  std::uint32_t Pid() const { return static_cast<std::uint32_t>(pid_); }
  void Delete() const { std::filesystem::remove(path_); }

 private:
  std::filesystem::path path_;
  pid_t pid_ = 0;
};

// The programs' names as /proc gives them, whole: a name with a backslash,
// one that ends in " (deleted)" (the mark the system adds to a program
// deleted while it runs), and such programs deleted while they run.
TEST(LocalProcessTest, ProgramsAreNamedWholeAsTheSystemHasThem) {
  char pattern[] = "/tmp/quendel-names-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const struct {
    std::string name;
    bool deleted;
  } cases[] = {
      {"back\\slash", false},
      {"x (deleted)", false},
      {"gone", true},
      {"y (deleted)", true},
  };
  for (const auto& c : cases) {
    const RunningCopy program(dir / c.name);
    ASSERT_NE(program.Pid(), 0u) << c.name;
    if (c.deleted) program.Delete();
    // The path the backends read, and the name the tool shows and finds.
    EXPECT_EQ(wm::LocalProcessImagePath(program.Pid()), (dir / c.name).string());

    LocalProcessDesktop desk;
    wm::ScopedWindowManager scope{desk};
    desk.SetCodePage(wm::CP_UTF8);
    WindowSetup setup;
    setup.className = "Probe";
    setup.processId = program.Pid();
    const WindowHandle window = desk.Create(setup);
    const Result r = Quendel({"list", "--process", c.name, "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json rows = json::parse(r.out);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0]["handle"], H(window));
    EXPECT_EQ(rows[0]["process"], c.name);
  }
  std::filesystem::remove_all(dir);
}
#endif

TEST_F(CliTest, PickShowsTheWindowClickedWithItsTopLevelWindow) {
  // The edit control fills the editor's client area from (104, 73).
  desk.QueueClick(TPoint{150, 120});
  const Result r = Quendel({"pick", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const json object = json::parse(r.out).at(0);
  EXPECT_EQ(object["handle"], H(edit));
  EXPECT_EQ(object["toplevel"], H(editor));
  EXPECT_EQ(object["class"], "Edit");

  desk.QueueClick(TPoint{10, 1010});  // the task bar, a top-level window without children
  EXPECT_NE(Quendel({"pick"}).out.find("TopLevel  \t\t" + H(taskbar) + "\n"), std::string::npos);

  const struct {
    std::optional<std::optional<TPoint>> click;  // none queued: the pointer cannot be watched
    std::string err;
  } failures[] = {
      {std::optional<TPoint>(), "quendel: picking was cancelled\n"},
      {TPoint{1000, 500}, "quendel: no window at 1000,500\n"},
      {std::nullopt, "quendel: the pointer cannot be watched (another program holds it, or this desktop offers no picking)\n"},
  };
  for (const auto& f : failures) {
    if (f.click) desk.QueueClick(*f.click);
    const Result failed = Quendel({"pick", "--format", "json"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, f.err);
  }
}

TEST_F(CliTest, HighlightFramesTheWindowAndTakesTheFrameDown) {
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"highlight", H(dialog), "--seconds", "0"}).code, 0);
  EXPECT_EQ(desk.JournalLines(true), (std::vector<std::string>{"ShowFrame(0x00000000, 200, 100, 400, 300, 6)",
                                                               "HideFrame(0x00000000, 1)"}));
  EXPECT_TRUE(desk.Frames().empty());

  // A window that goes away while it is framed ends the highlight early.
  desk.SetCallHook([this](const quendel::sim::Call& call) {
    if (call.op == "ShowFrame") desk.Destroy(dialog);
  });
  EXPECT_EQ(Quendel({"highlight", H(dialog), "--seconds", "3600"}).code, 0);
  EXPECT_TRUE(desk.Frames().empty());
  desk.SetCallHook(nullptr);

  for (const char* bad : {"-1", "3601", "3600.5", "+1", "", "1e3", ".5", "2.", "two", "1.2.3"}) {
    EXPECT_EQ(Quendel({"highlight", H(editor), "--seconds", bad}).code, 2) << bad;
  }
  EXPECT_EQ(Quendel({"highlight", "0x00000001"}).code, 1);
}

TEST_F(CliTest, SearchSettingsCostOneEnumeration) {
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"list", "--kind", "control", "--class", "e", "--text", "x", "--exact"}).code, 0);
  EXPECT_EQ(desk.Calls("EnumWindows").size(), 1u);
}

TEST_F(CliTest, CsvAndTableKeepAWindowTextThatNeedsCare) {
  desk.Find(edit)->setup.text = "say \"hi\", then\r\nbye";
  desk.Find(label)->setup.text = "bad \xFF byte";
  const Result csv = Quendel({"list", "--format", "csv", "--class", "edit"});
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out,
            "handle,parent,kind,class,text,left,top,width,height,visible,state,pid,process\r\n" + H(edit) +
                "," + H(editor) + ",control,Edit,\"say \"\"hi\"\", then\r\nbye\",0,0,392,200,true,normal,1000,\r\n");

  const Result table = Quendel({"list", "--kind", "control"});
  ASSERT_EQ(table.code, 0);
  EXPECT_NE(table.out.find("say \"hi\", then bye\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("bad \xEF\xBF\xBD byte\n"), std::string::npos) << table.out;
  // Header plus one line per window: no text breaks a row.
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 1 + 3);
  EXPECT_EQ(table.out.rfind("HANDLE    PARENT    KIND", 0), 0u) << table.out;
}

// The line breaks beyond C0 (NEL, the line and paragraph separators) and
// a C1 control keep each table's window on its one line, as a line feed
// does: blanks in the list, escapes in the tree and info.
TEST_F(CliTest, TablesKeepEveryLineBreakOffTheirLines) {
  desk.Find(edit)->setup.text = "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d\xC2\x9B" "e";
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"list", "--class", "edit"}, "  a b c d e\n"},
      {{"tree"}, " \"a\\u0085b\\u2028c\\u2029d\\u009Be\" [Edit]\n"},
      {{"info", H(edit)}, "\t\ta\\u0085b\\u2028c\\u2029d\\u009Be\n"},
  };
  for (const auto& c : cases) {
    const Result r = Quendel(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xC2\x85"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xE2\x80\xA8"), std::string::npos) << r.out;
  }
}

TEST_F(CliTest, TextsThatAreNotUtf8AreEscapedNotFatal) {
  desk.Find(editor)->setup.text = "caf\xE9 \xC0\xAF";  // Latin-1 and an overlong slash
  desk.Find(edit)->setup.className = "\xFE\xFF";
  for (const char* command : {"list", "tree"}) {
    const Result r = Quendel({command, "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json parsed = json::parse(r.out);  // throws on invalid UTF-8
    const json& row = std::string(command) == "list" ? parsed[0] : parsed[1];
    EXPECT_EQ(row["text"], "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD") << command;
  }
  const Result info = Quendel({"info", H(edit), "--format", "json"});
  EXPECT_EQ(json::parse(info.out)[0]["class"], "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// On a desktop whose texts are in a code page (Windows' ANSI one), the
// tool's UTF-8 arguments and output are converted both ways.
TEST_F(CliTest, CodePageTextsConvert) {
  desk.SetCodePage(1251);
  desk.Find(dialog)->setup.text = "\xCF\xEE\xE8\xF1\xEA";  // "Поиск"
  const Result found = Quendel({"list", "--text", "\xD0\xBF\xD0\xBE\xD0\x98\xD0\xA1\xD0\xBA", "--format", "json"});
  ASSERT_EQ(found.code, 0) << found.err;
  const json rows = json::parse(found.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["text"], "\xD0\x9F\xD0\xBE\xD0\xB8\xD1\x81\xD0\xBA");

  ASSERT_EQ(Quendel({"set", H(dialog), "--text", "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9"}).code, 0);
  EXPECT_EQ(desk.Find(dialog)->setup.text, "\xCD\xEE\xE2\xFB\xE9");  // "Новый" in 1251
}

TEST_F(CliTest, TreeHangsWindowsUnderTheirParentsLastFoundFirst) {
  desk.Find(edit)->setup.text = "two\r\nlines";
  const Result r = Quendel({"tree"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Desktop\n"
                   "  " + H(taskbar) + " \"\" [Shell_TrayWnd]\n"
                   "  " + H(editor) + " \"notes.txt - Editor\" [Notepad]\n"
                   "    " + H(dialog) + " \"Find\" [Dialog]\n"
                   "    " + H(button) + " \"OK\" [Button]\n"
                   "      " + H(label) + " \"\" [Static]\n"
                   "    " + H(edit) + " \"two\\r\\nlines\" [Edit]\n");
}

TEST_F(CliTest, TreeLeavesOutWindowsWhoseParentWasNotFound) {
  const struct {
    std::vector<std::string> filters;
    std::string tree;
  } cases[] = {
      {{"--kind", "control"}, "Desktop\n"},
      {{"--class", "button"}, "Desktop\n"},
      {{"--text", "o"},
       "Desktop\n  " + H(editor) + " \"notes.txt - Editor\" [Notepad]\n    " + H(button) +
           " \"OK\" [Button]\n    " + H(edit) + " \"hello\" [Edit]\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"tree"};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    EXPECT_EQ(Quendel(args).out, c.tree) << testing::PrintToString(c.filters);
  }
}

TEST_F(CliTest, TreeReadsEachParentOnce) {
  for (int i = 0; i < 50; ++i) desk.CreateChild(edit, "Item", std::to_string(i), {0, 0, 5, 5});
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"tree"}).code, 0);
  EXPECT_EQ(desk.Calls("GetParent").size(), 6u + 50u);
}

TEST_F(CliTest, TreeAsJsonNestsChildrenAndAsCsvGivesDepths) {
  const Result r = Quendel({"tree", "--format", "json"});
  ASSERT_EQ(r.code, 0);
  const json top = json::parse(r.out);
  EXPECT_EQ(Handles(top), (std::vector<std::string>{H(taskbar), H(editor)}));
  EXPECT_EQ(Handles(top[1]["children"]), (std::vector<std::string>{H(dialog), H(button), H(edit)}));
  EXPECT_EQ(Handles(top[1]["children"][1]["children"]), std::vector<std::string>{H(label)});
  EXPECT_EQ(top[1]["children"][1]["text"], "OK");
  EXPECT_EQ(top[1]["children"][1]["width"], 80);
  EXPECT_EQ(top[1]["children"][1]["depth"], 2);

  const Result csv = Quendel({"tree", "--format", "csv"});
  std::istringstream lines(csv.out);
  std::string line;
  std::vector<std::string> starts;
  while (std::getline(lines, line)) starts.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
  EXPECT_EQ(starts, (std::vector<std::string>{"depth,handle", "1," + H(taskbar), "1," + H(editor),
                                              "2," + H(dialog), "2," + H(button), "3," + H(label),
                                              "2," + H(edit)}));
}

TEST_F(CliTest, TreeAsJsonNestsThirtyTwoLevelsThenListsTheRestFlat) {
  // A chain of 40 windows: the editor, then each a child of the one before.
  for (WindowHandle h : {edit, button, dialog, taskbar}) desk.Destroy(h);
  WindowHandle parent = editor;
  std::vector<WindowHandle> chain{editor};
  for (int i = 2; i <= 40; ++i) {
    parent = desk.CreateChild(parent, "Level", std::to_string(i), {0, 0, 10, 10});
    chain.push_back(parent);
  }
  const Result r = Quendel({"tree", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const json top = json::parse(r.out);
  ASSERT_EQ(Handles(top), std::vector<std::string>{H(editor)});
  const json* node = &top[0];
  for (int depth = 1; depth < 32; ++depth) {
    ASSERT_EQ((*node)["depth"], depth);
    ASSERT_EQ((*node)["handle"], H(chain[depth - 1]));
    ASSERT_EQ((*node)["children"].size(), 1u) << depth;
    node = &(*node)["children"][0];
  }
  ASSERT_EQ((*node)["depth"], 32);
  const json& flat = (*node)["children"];
  ASSERT_EQ(flat.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(flat[i]["depth"], 33 + i);
    EXPECT_EQ(flat[i]["handle"], H(chain[32 + i]));
    EXPECT_EQ(flat[i]["parent"], H(chain[31 + i]));
    EXPECT_EQ(flat[i]["children"], json::array());
  }
}

TEST_F(CliTest, ListOfWindowsReadsNothingBelowTheTopLevelWindows) {
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"list", "--kind", "window"}).code, 0);
  for (const auto& call : desk.Journal()) {
    EXPECT_NE(call.op, "EnumChildWindows") << call.ToString();
    for (WindowHandle below : {edit, button, label}) EXPECT_NE(call.hwnd, below) << call.ToString();
  }
}

// The JSON of list and tree is written record by record; it is exactly
// what nlohmann's dump with an indent of two gives for the whole document.
TEST_F(CliTest, JsonIsTheIndentedDumpOfTheWholeDocument) {
  const auto same = [](const std::string& label) {
    for (const char* command : {"list", "tree"}) {
      const Result r = Quendel({command, "--format", "json"});
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string dumped =
          nlohmann::ordered_json::parse(r.out).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      EXPECT_EQ(r.out, dumped + "\n") << label << ": " << command;
    }
  };
  same("the small desktop");
  const WindowHandle odd = desk.CreateTopLevel("Odd", std::string("tab\there \"quoted\" back\\slash \xC3\xA9 \xFF end"), {1, 2, 3, 4});
  same("a text that needs escapes and is not UTF-8");
  WindowHandle parent = taskbar;
  for (int i = 0; i < 36; ++i) parent = desk.CreateChild(parent, "Level", std::to_string(i), {0, 0, 10, 10});
  same("a chain deeper than the nesting");
  for (WindowHandle h : {editor, dialog, taskbar, odd}) desk.Destroy(h);
  same("an empty desktop");
}

TEST(BuildTreeTest, ParentCyclesAndRepeatedWindowsCannotLoopForever) {
  // 1 and 2 are each other's parent (re-parented while being enumerated);
  // 3 hangs below 2; 4 and 5 are ordinary; 4 is reported twice.
  const std::vector<WindowHandle> handles{1, 2, 3, 4, 5, 4};
  const std::vector<WindowHandle> parents{2, 1, 2, 0, 4, 0};
  std::vector<std::pair<WindowHandle, int>> shown;
  for (const TreeEntry& e : BuildTree(handles, parents)) shown.push_back({handles[e.index], e.depth});
  EXPECT_EQ(shown, (std::vector<std::pair<WindowHandle, int>>{{4, 1}, {5, 2}, {4, 1}}));
}

TEST(BuildTreeTest, ADeepChainNeedsNoDeepStack) {
  const std::size_t n = 200000;
  std::vector<WindowHandle> handles(n), parents(n);
  for (std::size_t i = 0; i < n; ++i) {
    handles[i] = static_cast<WindowHandle>(i + 1);
    parents[i] = static_cast<WindowHandle>(i);
  }
  const auto tree = BuildTree(handles, parents);
  ASSERT_EQ(tree.size(), n);
  EXPECT_EQ(tree.back().depth, static_cast<int>(n));
}

TEST_F(CliTest, InfoShowsTheSixteenValuesThenPositionTextAndStates) {
  WindowSetup setup;
  setup.className = "Probe";
  setup.text = "line 1\r\nline 2";
  setup.style = 0x00CF0000u;
  setup.exStyle = 0x00000100u;
  setup.rect = {-30, 40, 170, 140};
  setup.topmost = true;
  setup.enabled = false;
  setup.instance = 0x00400000;
  setup.controlId = 7;
  setup.windowProc = 0x1234;
  setup.menu = 0xABC;
  setup.processId = 4321;
  setup.classProc = 0x5678;
  setup.icon = 0x11;
  setup.smallIcon = 0x12;
  setup.cursor = 0x13;
  setup.brush = 0x14;
  setup.classStyle = 0x3;
  const WindowHandle probe = desk.Create(setup);

  const Result r = Quendel({"info", "0x" + H(probe)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Handle     \t\t" + H(probe) + "\n"
                   "ResourceID \t\t00000000\n"
                   "ProcessID \t\t000010E1\n"
                   "AppInstance \t\t00400000\n"
                   "ParentHandle \t\t00000000\n"
                   "ControlID \t\t00000007\n"
                   "WindowFunction \t\t00001234\n"
                   "MenuHandle \t\t00000ABC\n"
                   "Style        \t\t18CF0000\n"
                   "ExStyle    \t\t00000108\n"
                   "ClassFunction \t\t00005678\n"
                   "IconHandle \t\t00000011\n"
                   "SmallIconHandle \t\t00000012\n"
                   "CursorHandle \t\t00000013\n"
                   "BrushHandle \t\t00000014\n"
                   "ClassStyle \t\t00000003\n"
                   "Class      \t\tProbe\n"
                   "Kind       \t\twindow\n"
                   "Origin     \t\tscreen\n"
                   "Left       \t\t-30\n"
                   "Top        \t\t40\n"
                   "Width      \t\t200\n"
                   "Height     \t\t100\n"
                   "Text       \t\tline 1\\r\\nline 2\n"
                   "State      \t\tnormal\n"
                   "Visible    \t\ttrue\n"
                   "Enabled    \t\tfalse\n"
                   "StayOnTop  \t\ttrue\n"
                   "PID        \t\t4321\n"
                   "Process    \t\t\n");

  const json object = json::parse(Quendel({"info", H(probe), "--format", "json"}).out).at(0);
  EXPECT_EQ(object["handle"], H(probe));
  EXPECT_EQ(object["style"], "18CF0000");
  EXPECT_EQ(object["text"], "line 1\r\nline 2");
  EXPECT_EQ(object["left"], -30);
  EXPECT_EQ(object["topmost"], true);
  EXPECT_EQ(object.size(), 29u);

  const Result csv = Quendel({"info", std::to_string(probe), "--format", "csv"});
  EXPECT_EQ(csv.out.substr(0, csv.out.find(',')), "handle");
  EXPECT_NE(csv.out.find("\r\n" + H(probe) + ",00000000,000010E1,"), std::string::npos);
  EXPECT_NE(csv.out.find(",\"line 1\r\nline 2\",normal,true,false,true,4321,\r\n"), std::string::npos);
}

// A dialog's and a control's Left and Top are in the client coordinates of
// their owner or parent (the editor's client area starts at 104, 73 on
// the screen); the table says so, and where the window is on the screen.
TEST_F(CliTest, InfoTableSaysWhatLeftAndTopAreCountedFrom) {
  const struct {
    WindowHandle window;
    std::string lines;
  } cases[] = {
      {dialog, "Origin     \t\tclient area of owner " + H(editor) +
                   " (on screen: 200, 100)\nLeft       \t\t96\nTop        \t\t27\n"},
      {button, "Origin     \t\tclient area of parent " + H(editor) +
                   " (on screen: 114, 293)\nLeft       \t\t10\nTop        \t\t220\n"},
      {editor, "Origin     \t\tscreen\nLeft       \t\t100\nTop        \t\t50\n"},
  };
  for (const auto& c : cases) {
    const Result r = Quendel({"info", H(c.window)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.lines), std::string::npos) << r.out;
  }
  // A line for people: JSON and CSV keep the window model's fields.
  const Result json = Quendel({"info", H(dialog), "--format", "json"});
  EXPECT_EQ(json.out.find("origin"), std::string::npos) << json.out;
  EXPECT_EQ(Quendel({"info", H(dialog), "--format", "csv"}).out.find("origin"), std::string::npos);
}

TEST_F(CliTest, InfoAndSetOnAHandleThatNamesNoWindowExitWithOne) {
  desk.Destroy(dialog);
  for (const std::string& handle : {H(dialog), std::string("0"), std::string("0xFFFFFFFF")}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", handle},
          std::vector<std::string>{"set", handle, "--text", "x", "--width", "5"}}) {
      desk.ClearJournal();
      const Result r = Quendel(args);
      EXPECT_EQ(r.code, 1) << testing::PrintToString(args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("quendel: no window has the handle 0x", 0), 0u) << r.err;
      EXPECT_EQ(desk.JournalLines(true), std::vector<std::string>{});
    }
  }
}

TEST_F(CliTest, SetWritesOnlyWhatIsGivenInTheFixedOrder) {
  desk.ClearJournal();
  // Given in the reverse order on purpose.
  const Result r = Quendel({"set", H(editor), "--text", "renamed", "--height", "200", "--width", "300",
                        "--top", "20", "--left", "-10", "--topmost", "true", "--enabled", "no",
                        "--visible", "false", "--state", "minimized"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<std::string> ops;
  for (const auto& call : desk.Journal()) {
    if (call.op == "ShowWindow" || call.op == "EnableWindow" || call.op == "SetWindowPos" ||
        call.op == "SendMessageA") {
      ops.push_back(call.ToString());
    }
  }
  ASSERT_EQ(ops.size(), 6u) << testing::PrintToString(ops);
  const std::string e = "(0x" + H(editor);
  EXPECT_EQ(ops[0], "ShowWindow" + e + ", 7)");
  EXPECT_EQ(ops[1], "ShowWindow" + e + ", 0)");
  EXPECT_EQ(ops[2], "EnableWindow" + e + ", 0)");
  EXPECT_EQ(ops[3], "SetWindowPos" + e + ", 4294967295, 0, 0, 0, 0, 3)");
  // Position and size in one placement.
  EXPECT_EQ(ops[4].rfind("SetWindowPos" + e + ", 0, ", 0), 0u) << ops[4];
  EXPECT_EQ(ops[5], "SendMessageA" + e + ", 12, 0, \"renamed\")");

  // One value alone: one write, everything else as it was.
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"set", H(button), "--width", "50"}).code, 0);
  EXPECT_EQ(desk.JournalLines(true),
            std::vector<std::string>{"SetWindowPos(0x" + H(button) + ", 0, 10, 220, 50, 30, 4)"});
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"set", H(button), "--text", ""}).code, 0);
  EXPECT_EQ(desk.JournalLines(true), std::vector<std::string>{"SendMessageA(0x" + H(button) + ", 12, 0, null)"});
  desk.ClearJournal();
  ASSERT_EQ(Quendel({"set", H(button)}).code, 0);
  EXPECT_EQ(desk.JournalLines(true), std::vector<std::string>{});
}

// set reads back what it wrote: each value the window does not have
// afterwards is one line on stderr, and the exit status is 3.
TEST_F(CliTest, SetReportsEachValueTheWindowDidNotKeep) {
  const std::string e = H(editor);
  const struct {
    std::string ignored;  // the write the desktop answers without doing it
    std::vector<std::string> values;
    std::string err;
  } cases[] = {
      {"SetWindowPos",
       {"--left", "300", "--top", "40", "--width", "400", "--topmost", "yes"},
       "quendel: asked --topmost true, the window has topmost false\n"
       "quendel: asked --left 300, the window has left 100\n"
       "quendel: asked --top 40, the window has top 50\n"},
      {"ShowWindow", {"--state", "maximized", "--visible", "false"},
       "quendel: asked --state maximized, the window has state normal\n"
       "quendel: asked --visible false, the window has visible true\n"},
      {"EnableWindow", {"--enabled", "off"}, "quendel: asked --enabled false, the window has enabled true\n"},
      {"SendMessageA", {"--text", "a\tb"},
       "quendel: asked --text \"a\\tb\", the window has text \"notes.txt - Editor\"\n"},
      // Nothing refused: silence and 0, whatever was given.
      {"", {"--state", "maximized", "--topmost", "1", "--text", "new"}, ""},
  };
  for (const auto& c : cases) {
    desk.ignored = {c.ignored};
    std::vector<std::string> args{"set", e};
    args.insert(args.end(), c.values.begin(), c.values.end());
    const Result r = Quendel(args);
    EXPECT_EQ(r.code, c.err.empty() ? 0 : 3) << testing::PrintToString(c.values);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.values);
    EXPECT_EQ(r.out, "");
    desk.ignored.clear();
    Quendel({"set", e, "--state", "normal", "--topmost", "no", "--text", "notes.txt - Editor"});
  }

  // A window that goes away half-way: the rest of the writes went nowhere.
  desk.SetCallHook([this](const quendel::sim::Call& call) {
    if (call.op == "SetWindowPos") desk.Destroy(editor);
  });
  const Result gone = Quendel({"set", e, "--left", "1", "--text", "x"});
  EXPECT_EQ(gone.code, 1);
  EXPECT_EQ(gone.err, "quendel: no window has the handle 0x" + e + "\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndChangeNothing) {
  const std::string w = H(editor);
  const std::vector<std::vector<std::string>> cases{
      {},
      {"frobnicate"},
      {"list", "--bogus"},
      {"list", "--format", "xml"},
      {"list", "--kind", "dialog"},
      {"tree", "--class"},
      {"info"},
      {"info", "12x"},
      {"info", "0x"},
      {"info", "-1"},
      {"info", "4294967296"},
      {"info", w, w},
      {"set", w, "--width", "-1"},
      {"set", w, "--height", "abc"},
      {"set", w, "--left", "99999999999"},
      {"set", w, "--visible", "maybe"},
      {"set", w, "--state", "hidden"},
      {"set", w, "--text", "ok", "--top", "1-2"},
      // BOOL: nothing but the eight words, also for the flag.
      {"list", "--exact=maybe"},
      {"list", "--exact=2"},
      {"tree", "--exact="},
      {"set", w, "--visible", ""},
      {"set", w, "--visible", "-1"},
      {"set", w, "--visible", "2"},
      {"set", w, "--enabled", "y"},
      {"set", w, "--enabled", "t"},
      {"set", w, "--topmost", "enable"},
      {"set", w, "--topmost", "20012set"},
      {"set", w, "--visible", " true"},
      {"set", w, "--visible", "true\n"},
      {"set", w, "--visible", "01"},
      // N: an optional sign and decimal digits within 32 bits.
      {"set", w, "--left", ""},
      {"set", w, "--left", "0x10"},
      {"set", w, "--top", "1e3"},
      {"set", w, "--top", "+-5"},
      {"set", w, "--top", "- 5"},
      {"set", w, "--width", "2147483648"},
      {"set", w, "--left", "-2147483649"},
      {"set", w, "--height", "+"},
      {"set", w, "--width", "1.0"},
      // The editor is 400 x 300 at (100, 50): each of these would take an
      // edge past the 32-bit coordinates.
      {"set", w, "--left", "2147483647"},
      {"set", w, "--left", "2147483248"},
      {"set", w, "--top", "2147483600"},
      {"set", w, "--width", "2147483600"},
      {"set", w, "--left", "2147483000", "--width", "700"},
      {"set", w, "--left", "-2147483648", "--top", "2147483348"},
      // The button is 80 wide at 10 in the editor's client area, which
      // starts at 104 on the screen: fits in the editor, not on the screen.
      {"set", H(button), "--left", "2147483500"},
      {"set", w, "--text", "a\nb", "--visible", "x\ny"},
  };
  for (const auto& args : cases) {
    desk.ClearJournal();
    const Result r = Quendel(args);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quendel: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(desk.JournalLines(true), std::vector<std::string>{}) << testing::PrintToString(args);
  }
}

TEST_F(CliTest, EdgesUpToThe32BitLimitsAreWritten) {
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  const std::int32_t least = std::numeric_limits<std::int32_t>::min();
  const struct {
    std::vector<std::string> values;
    TRect rect;  // the editor's rectangle afterwards
  } cases[] = {
      {{"--left", std::to_string(most - 400)}, {most - 400, 50, most, 350}},
      {{"--left", std::to_string(least)}, {least, 50, least + 400, 350}},
      {{"--top", std::to_string(most - 300), "--left", "+0"}, {0, most - 300, 400, most}},
      {{"--width", std::to_string(most - 100)}, {100, 50, most, 350}},
      // The final rectangle counts, not the one between two writes.
      {{"--left", std::to_string(most - 10), "--width", "10"}, {most - 10, 50, most, 350}},
  };
  for (const auto& c : cases) {
    desk.Find(editor)->setup.rect = {100, 50, 500, 350};
    std::vector<std::string> args{"set", H(editor)};
    args.insert(args.end(), c.values.begin(), c.values.end());
    const Result r = Quendel(args);
    EXPECT_EQ(r.code, 0) << testing::PrintToString(c.values) << r.err;
    EXPECT_EQ(desk.Find(editor)->setup.rect, c.rect) << testing::PrintToString(c.values);
  }
}

TEST_F(CliTest, AStateThatResizesTheWindowIsRecheckedBeforeThePosition) {
  // Maximized, the editor is as wide as the screen (1920): its new left
  // would then put the right edge past the limit.
  desk.ClearJournal();
  const Result r = Quendel({"set", H(editor), "--state", "maximized", "--left", "2147483000",
                            "--text", "x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("current width 1920"), std::string::npos) << r.err;
  EXPECT_EQ(desk.JournalLines(true), std::vector<std::string>{"ShowWindow(0x" + H(editor) + ", 3)"});
}

TEST(ValueTest, BoolIsOneOfEightWordsInAnyLetterCase) {
  const struct {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {"true", true},  {"FALSE", false}, {"Yes", true},  {"nO", false}, {"ON", true},
      {"off", false},  {"1", true},      {"0", false},   {"", std::nullopt},
      {"y", std::nullopt},   {"t", std::nullopt},     {"-1", std::nullopt},
      {"2", std::nullopt},   {"00", std::nullopt},    {"enable", std::nullopt},
      {"true ", std::nullopt}, {"tru", std::nullopt}, {"truee", std::nullopt},
      {"\xC3\xBF" "es", std::nullopt},  // "ÿes"
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBool(c.text), c.value) << '"' << c.text << '"';
}

TEST(ValueTest, NumbersAreSignedDecimal32Bit) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},          {"-0", 0},        {"+7", 7},         {"007", 7},
      {"-15", -15},      {"2147483647", 2147483647},       {"-2147483648", -2147483647 - 1},
      {"00000000000000000042", 42},
      {"2147483648", std::nullopt},  {"-2147483649", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},   {"-", std::nullopt},    {"+-1", std::nullopt}, {"-+1", std::nullopt},
      {"--1", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt}, {"1.0", std::nullopt},
      {" 1", std::nullopt},  {"1 ", std::nullopt},   {"1_000", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

// Every number of the command line takes the same digits: leading zeros
// are allowed wherever digits are.
TEST(ValueTest, SecondsAndProcessIdsTakeTheSameDigits) {
  const struct {
    const char* text;
    std::optional<double> seconds;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {"0", 0.0, 0u},
      {"00000.1", 0.1, std::nullopt},
      {"0002", 2.0, 2u},
      {"3600", 3600.0, 3600u},
      {"0000000000003600.000", 3600.0, std::nullopt},
      {"3601", std::nullopt, 3601u},
      {"2147483648", std::nullopt, 2147483648u},
      {"4294967295", std::nullopt, 4294967295u},
      {"+7", std::nullopt, 7u},
      {"4294967296", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> seconds = ParseSeconds(c.text);
    EXPECT_EQ(seconds.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
    if (seconds && c.seconds) {
      EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.text;
    }
    EXPECT_EQ(ParseProcessId(c.text), c.pid) << '"' << c.text << '"';
  }
}

TEST(HandleTest, HandlesAreHexWithPrefixEightHexDigitsOrDecimal) {
  const struct {
    const char* text;
    std::optional<WindowHandle> handle;
  } cases[] = {
      {"0x00400001", 0x00400001}, {"0X1a", 0x1A},       {"00400001", 0x00400001},
      {"0040000A", 0x0040000A},   {"4194305", 4194305}, {"0", 0},
      {"4294967295", 0xFFFFFFFF}, {"0xFFFFFFFF", 0xFFFFFFFF},
      {"", std::nullopt},         {"0x", std::nullopt}, {"0x123456789", std::nullopt},
      {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"+5", std::nullopt},
      {"12ab", std::nullopt},     {" 5", std::nullopt}, {"5 ", std::nullopt},
      {"0x-1", std::nullopt},
      // Decimal digits as every number takes them: leading zeros too.
      {"000004194305", 4194305},  {"00000000004294967295", 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHandle(c.text), c.handle) << c.text;
}

TEST_F(CliTest, HelpAndVersionNeedNoDesktop) {
  wm::NullWindowManager none("cannot open display \":99\"");
  wm::ScopedWindowManager noDesktop(none);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"list", "--help"}, {"tree", "--help"}, {"info", "--help"},
           {"set", "--help"}}) {
    const Result r = Quendel(args);
    EXPECT_EQ(r.code, 0) << testing::PrintToString(args);
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_NE(Quendel({"set", "--help"}).out.find("--topmost BOOL"), std::string::npos);
  EXPECT_EQ(Quendel({"--version"}).out.rfind("quendel ", 0), 0u);

  const Result r = Quendel({"list"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quendel: cannot open display \":99\"\n");
}

TEST_F(CliTest, ALineAnswersTheSameWithTheNamedCommandsParserAlone) {
  // RunQuendel builds only the parser of the command a line names; the
  // parser of every command must give each line the same answer.
  const auto run = [](std::vector<std::string> args, bool everyCommand) {
    args.insert(args.begin(), "quendel");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = RunQuendelWith(static_cast<int>(argv.size()), argv.data(), out, err, everyCommand);
    return Result{code, out.str(), err.str()};
  };
  std::vector<std::vector<std::string>> lines = {
      // Each command's help, and each command alone: its name must be the
      // one its parser is found by.
      {"list", "--help"}, {"tree", "--help"}, {"info", "--help"}, {"set", "--help"},
      {"pick", "--help"}, {"highlight", "--help"}, {"elements", "--help"}, {"do", "--help"},
      {"watch", "--help"}, {"gnome-extension", "--help"}, {"info"}, {"set"}, {"do"},
      // Runs on the desktop.
      {"list"}, {"tree", "--format", "json"}, {"info", H(editor)}, {"list", "--class", "Edit"},
      // The global option, before the command and after it.
      {"--backend", "sim", "list"}, {"--backend=x11", "list", "--help"}, {"--backend", "list", "tree"},
      {"--backend"}, {"list", "--backend", "bogus"},
      // Two commands, an unknown one, options the command lacks.
      {"list", "tree"}, {"tree", "list"}, {"lst"}, {"list", "--bogus"}, {"list", "--kind"},
      {"list", "--exact="}, {"set", H(editor), "--left", "x"},
      // Lines that name no command first.
      {}, {"--help"}, {"--version"}, {"-h", "list"}, {"--", "list"}, {"--bogus", "list"},
  };
  for (const auto& line : lines) {
    const Result lazy = run(line, false);
    const Result every = run(line, true);
    EXPECT_EQ(lazy.code, every.code) << testing::PrintToString(line);
    EXPECT_EQ(lazy.out, every.out) << testing::PrintToString(line);
    EXPECT_EQ(lazy.err, every.err) << testing::PrintToString(line);
  }
}

TEST_F(CliTest, AWindowThatGoesAwayMidReadIsNotAnError) {
  // The edit control is destroyed while list reads its class name; the
  // editor is destroyed while info reads its process id.
  desk.SetCallHook([this](const quendel::sim::Call& call) {
    if (call.op == "GetClassNameA" && call.hwnd == edit) desk.Destroy(edit);
  });
  const Result list = Quendel({"list", "--format", "json"});
  ASSERT_EQ(list.code, 0) << list.err;
  const json rows = json::parse(list.out);
  EXPECT_EQ(rows[1]["handle"], H(edit));
  EXPECT_EQ(rows[1]["class"], "");
  EXPECT_EQ(rows[1]["width"], 0);
  EXPECT_EQ(rows[1]["pid"], 0);

  desk.SetCallHook([this](const quendel::sim::Call& call) {
    if (call.op == "GetWindowThreadProcessId" && call.hwnd == editor) desk.Destroy(editor);
  });

  const Result info = Quendel({"info", H(editor), "--format", "json"});
  ASSERT_EQ(info.code, 0) << info.err;
  const json object = json::parse(info.out).at(0);
  EXPECT_EQ(object["handle"], H(editor));
  EXPECT_EQ(object["processId"], "00000000");
  EXPECT_EQ(object["text"], "");
  EXPECT_EQ(Quendel({"info", H(editor)}).code, 1);
}

// A desktop lost while a command reads or writes it: one line that says
// why, exit 1, and not a byte of the document.
TEST_F(CliTest, ALostDesktopIsAnErrorNeverAPartialDocument) {
  using quendel::sim::Call;
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const Call&)> when;
  };
  // Each case runs on fresh windows (the last case's are destroyed), so
  // the table is built anew for their handles.
  const auto table = [this] {
    const auto on = [](const char* op, WindowHandle h) {
      return [op, h](const Call& c) { return c.op == op && c.hwnd == h; };
    };
    return std::vector<Case>{
        {{"list"}, on("GetClassNameA", edit)},
        {{"list", "--format", "json"}, on("GetWindowTextA", dialog)},
        {{"list", "--format", "csv", "--kind", "control"}, on("GetWindowLongA", label)},
        {{"list", "--kind", "window"}, on("GetWindowTextA", dialog)},
        // After the enumeration, while the rows are read.
        {{"list", "--format", "json"}, on("IsWindowVisible", taskbar)},
        {{"tree"}, on("GetParent", button)},
        {{"tree", "--format", "json"}, on("GetWindowRect", label)},
        {{"tree", "--format", "csv"}, [](const Call& c) { return c.op == "EnumWindows"; }},
        {{"info", H(button), "--format", "json"}, on("GetClassLongA", button)},
        {{"info", H(button)}, on("IsWindow", button)},
        {{"set", H(button), "--state", "minimized", "--text", "x"}, on("ShowWindow", button)},
    };
  };
  const std::size_t count = table().size();
  for (std::size_t i = 0; i < count; ++i) {
    for (WindowHandle h : {editor, dialog, taskbar}) desk.Destroy(h);
    desk.lost.clear();
    editor = desk.CreateTopLevel("Notepad", "notes.txt - Editor", {100, 50, 500, 350});
    edit = desk.CreateChild(editor, "Edit", "hello", {0, 0, 392, 200});
    button = desk.CreateChild(editor, "Button", "OK", {10, 220, 90, 250});
    label = desk.CreateChild(button, "Static", "", {2, 2, 20, 12});
    dialog = desk.CreateTopLevel("Dialog", "Find", {200, 100, 400, 300}, editor);
    taskbar = desk.CreateTopLevel("Shell_TrayWnd", "", {0, 1000, 1920, 1080});
    const Case c = table()[i];
    LoseAt(c.when);
    const Result r = Quendel(c.args);
    EXPECT_EQ(r.code, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, std::string("quendel: ") + LostReason + "\n") << testing::PrintToString(c.args);
  }
}

TEST_F(CliTest, TheEnumerationStopsAtTheFirstWindowAfterTheLoss) {
  // The windows stay readable here, so only the component's own check
  // stops the walk: nothing after the edit control is looked at.
  std::size_t at = 0;
  LoseAt([this](const quendel::sim::Call& c) { return c.op == "GetClassNameA" && c.hwnd == edit; },
         false, &at);
  desk.ClearJournal();
  EXPECT_EQ(Quendel({"list", "--class", "x"}).code, 1);
  ASSERT_GT(at, 0u);
  for (std::size_t i = at; i < desk.Journal().size(); ++i) {
    const auto& call = desk.Journal()[i];
    for (WindowHandle later : {button, label, dialog, taskbar}) {
      EXPECT_NE(call.hwnd, later) << call.ToString();
    }
    EXPECT_NE(call.op, "EnumChildWindows") << call.ToString();
  }

}

}  // namespace
