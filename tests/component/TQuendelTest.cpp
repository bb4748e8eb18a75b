// TQuendel against the simulated desktop: enumeration order, filters and
// what they read, setters, events, ownership and re-entry.
#include <gtest/gtest.h>

#include <stdexcept>

#include "quendel/Quendel.h"
#include "quendel/sim/SimDesktop.h"

using namespace quendel;
using quendel::sim::Call;
using quendel::sim::SimDesktop;

namespace {

class TQuendelTest : public ::testing::Test {
 public:
  // A small desktop, enumerated in this order:
  //   Main (AppFrame)  > OK (Button) > inner (Static);  hello/world (Edit)
  //   untitled - Notepad (Notepad) > "" (Edit)
  //   Dialog (#32770), a pop-up owned by Main
  void SetUp() override {
    main = desk.CreateTopLevel("AppFrame", "Main Window", {0, 0, 400, 300});
    ok = desk.CreateChild(main, "Button", "OK", {10, 10, 80, 30});
    inner = desk.CreateChild(ok, "Static", "inner", {1, 1, 5, 5});
    edit = desk.CreateChild(main, "Edit", "hello\r\nworld", {10, 40, 200, 80});
    notepad = desk.CreateTopLevel("Notepad", "untitled - Notepad", {50, 50, 600, 500});
    notepadEdit = desk.CreateChild(notepad, "Edit", "", {0, 0, 500, 400});
    dialog = desk.CreateTopLevel("#32770", "Dialog", {100, 100, 300, 200}, main);
    desk.ClearJournal();
  }

  std::vector<WindowHandle> Found() const {
    std::vector<WindowHandle> out;
    for (std::int32_t i = 0; i < q.Count(); ++i) out.push_back(q.Items(i)->Handle());
    return out;
  }
  std::size_t Enumerations() const { return desk.Calls("EnumWindows").size(); }

  SimDesktop desk;
  wm::ScopedWindowManager scope{desk};
  TQuendel q;
  WindowHandle main{}, ok{}, inner{}, edit{}, notepad{}, notepadEdit{}, dialog{};
};

TEST_F(TQuendelTest, StartsEmptyAndItemsOutOfRangeAreNone) {
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Items(0), nullptr);
  EXPECT_EQ(q.Items(-1), nullptr);
  EXPECT_EQ(q.SearchFilters(), TSearchFilters{});
  EXPECT_EQ(q.SearchKind(), wkWindow);
  EXPECT_TRUE(desk.Journal().empty()) << "creating the component enumerates nothing";
  q.Refresh();
  EXPECT_EQ(q.Items(q.Count()), nullptr);
  EXPECT_EQ(q.Items(INT32_MIN), nullptr);
}

TEST_F(TQuendelTest, EveryWindowIsFoundTopLevelFollowedByItsDescendants) {
  q.Refresh();
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{main, ok, inner, edit, notepad, notepadEdit, dialog}));
  // Z order decides the order of top-level windows.
  desk.BringToTop(dialog);
  q.Refresh();
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{dialog, main, ok, inner, edit, notepad, notepadEdit}));
}

TEST_F(TQuendelTest, FiltersKeepTheWindowsTheyDescribe) {
  const struct {
    TSearchFilters filters;
    TWindowKind kind;
    std::string cls, text;
    std::vector<WindowHandle TQuendelTest::*> kept;
  } cases[] = {
      {{sfExact}, wkWindow, "nothing", "nothing",
       {&TQuendelTest::main, &TQuendelTest::ok, &TQuendelTest::inner, &TQuendelTest::edit,
        &TQuendelTest::notepad, &TQuendelTest::notepadEdit, &TQuendelTest::dialog}},
      {{sfKind}, wkWindow, "", "",
       {&TQuendelTest::main, &TQuendelTest::notepad, &TQuendelTest::dialog}},
      // Children of rejected top-level windows are still visited.
      {{sfKind}, wkControl, "", "",
       {&TQuendelTest::ok, &TQuendelTest::inner, &TQuendelTest::edit, &TQuendelTest::notepadEdit}},
      {{sfClass}, wkWindow, "",  "",
       {&TQuendelTest::main, &TQuendelTest::ok, &TQuendelTest::inner, &TQuendelTest::edit,
        &TQuendelTest::notepad, &TQuendelTest::notepadEdit, &TQuendelTest::dialog}},
      {{sfClass}, wkWindow, "eDiT", "", {&TQuendelTest::edit, &TQuendelTest::notepadEdit}},
      {{sfClass}, wkWindow, "pad", "", {&TQuendelTest::notepad}},
      {{sfClass, sfExact}, wkWindow, "pad", "", {}},
      {{sfClass, sfExact}, wkWindow, "NOTEPAD", "", {&TQuendelTest::notepad}},
      {{sfClass, sfExact}, wkWindow, "", "", {}},
      {{sfText}, wkWindow, "", "", 
       {&TQuendelTest::main, &TQuendelTest::ok, &TQuendelTest::inner, &TQuendelTest::edit,
        &TQuendelTest::notepad, &TQuendelTest::notepadEdit, &TQuendelTest::dialog}},
      {{sfText}, wkWindow, "", "WINDOW", {&TQuendelTest::main}},
      {{sfText}, wkWindow, "", "o\r\nW", {&TQuendelTest::edit}},
      {{sfText, sfExact}, wkWindow, "", "dialog", {&TQuendelTest::dialog}},
      {{sfText, sfExact}, wkWindow, "", "", {&TQuendelTest::notepadEdit}},
      {{sfText, sfExact}, wkWindow, "", "Dialo", {}},
      {{sfKind, sfClass}, wkControl, "Edit", "", {&TQuendelTest::edit, &TQuendelTest::notepadEdit}},
      {{sfKind, sfClass, sfText}, wkControl, "edit", "L", {&TQuendelTest::edit}},
      {{sfKind, sfClass, sfText, sfExact}, wkWindow, "notepad", "UNTITLED - NOTEPAD",
       {&TQuendelTest::notepad}},
  };
  for (const auto& c : cases) {
    TQuendel fresh;
    fresh.SetSearchKind(c.kind);
    fresh.SetSearchClass(c.cls);
    fresh.SetSearchText(c.text);
    fresh.SetSearchFilters(c.filters);
    std::vector<WindowHandle> expected, found;
    for (auto member : c.kept) expected.push_back(this->*member);
    for (std::int32_t i = 0; i < fresh.Count(); ++i) found.push_back(fresh.Items(i)->Handle());
    EXPECT_EQ(found, expected) << "filters " << int(c.filters.Bits()) << " class '" << c.cls
                               << "' text '" << c.text << "'";
  }
}

TEST_F(TQuendelTest, LetterCaseFollowsTheDesktopsCodePage) {
  const WindowHandle accented = desk.CreateTopLevel("Frame", "caf\xE9 cr\xE8me", {0, 0, 1, 1});
  q.SetSearchText("CAF\xC9 CR\xC8ME");
  q.SetSearchFilters({sfText, sfExact});
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{accented}));
}

TEST_F(TQuendelTest, TestsStopAtTheFirstFailureAndReadOnlyWhatTheyNeed) {
  q.SetSearchKind(wkControl);
  q.SetSearchClass("Edit");
  q.SetSearchText("zzz");
  desk.ClearJournal();
  q.SetSearchFilters({sfKind, sfClass, sfText});
  auto readsOf = [&](const std::string& op, WindowHandle h) {
    std::size_t n = 0;
    for (const Call& c : desk.Calls(op)) n += c.hwnd == h;
    return n;
  };
  // Wrong kind: neither the class name nor the text is read.
  EXPECT_EQ(readsOf("GetClassNameA", main), 0u);
  EXPECT_EQ(readsOf("GetWindowTextA", main), 0u);
  // Right kind, wrong class: the text is not read.
  EXPECT_EQ(readsOf("GetClassNameA", ok), 1u);
  EXPECT_EQ(readsOf("GetWindowTextA", ok), 0u);
  // Passes kind and class: the text is read.
  EXPECT_EQ(readsOf("GetWindowTextA", edit), 1u);
  EXPECT_EQ(q.Count(), 0);

  // No filter: nothing but the enumeration itself is asked for.
  TQuendel plain;
  desk.ClearJournal();
  plain.Refresh();
  EXPECT_TRUE(desk.Calls("GetClassNameA").empty());
  EXPECT_TRUE(desk.Calls("GetWindowTextA").empty());
  EXPECT_TRUE(desk.Calls("GetWindowLongA").empty());
}

TEST_F(TQuendelTest, SettersEnumerateOnlyWhenTheValueChanges) {
  q.SetSearchFilters({});
  q.SetSearchKind(wkWindow);
  q.SetSearchClass("");
  q.SetSearchText("");
  EXPECT_EQ(Enumerations(), 0u);
  q.SetSearchClass("edit");
  q.SetSearchClass("edit");
  EXPECT_EQ(Enumerations(), 1u);
  q.SetSearchClass("EDIT");  // a change of letter case is a change
  q.SetSearchText("x");
  q.SetSearchKind(wkControl);
  q.SetSearchFilters({sfExact});
  q.SetSearchFilters({sfExact});
  EXPECT_EQ(Enumerations(), 5u);
  EXPECT_EQ(q.SearchClass(), "EDIT");
  q.SetOnAdd([](TObject*, TWindow*) {});
  q.SetOnAllowAdd([](TObject*, TWindow*, bool&) {});
  EXPECT_EQ(Enumerations(), 5u) << "assigning events does not enumerate";
}

TEST_F(TQuendelTest, OnAllowAddSeesTheVerdictOfEveryWindowAndDecides) {
  q.SetSearchClass("Edit");
  std::vector<std::pair<WindowHandle, bool>> seen;
  q.SetOnAllowAdd([&](TObject* sender, TWindow* w, bool& allow) {
    EXPECT_EQ(sender, &q);
    seen.emplace_back(w->Handle(), allow);
    if (w->Handle() == dialog) allow = true;       // keeps a rejected window
    if (w->Handle() == notepadEdit) allow = false;  // drops a passed one
  });
  q.SetSearchFilters({sfClass});
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[3], std::make_pair(edit, true));
  EXPECT_EQ(seen[6], std::make_pair(dialog, false));
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{edit, dialog}));

  q.SetOnAllowAdd([](TObject*, TWindow*, bool& allow) { allow = false; });
  q.SetSearchFilters({});
  EXPECT_EQ(q.Count(), 0);
}

TEST_F(TQuendelTest, OnAddRunsWithTheWindowAlreadyCounted) {
  q.SetSearchKind(wkControl);
  int added = 0;
  q.SetOnAdd([&](TObject* sender, TWindow* w) {
    EXPECT_EQ(sender, &q);
    ++added;
    EXPECT_EQ(q.Count(), added);
    EXPECT_EQ(q.Items(q.Count() - 1), w);
  });
  q.SetSearchFilters({sfKind});
  EXPECT_EQ(added, 4);
}

TEST_F(TQuendelTest, DesignModeLeavesTheResultAlone) {
  q.Refresh();
  const std::int32_t count = q.Count();
  TWindow* first = q.Items(0);
  q.SetDesigning(true);
  desk.ClearJournal();
  q.Refresh();
  q.SetSearchClass("Edit");
  EXPECT_EQ(q.Count(), count);
  EXPECT_EQ(q.Items(0), first);
  EXPECT_EQ(Enumerations(), 0u);
  EXPECT_EQ(q.SearchClass(), "Edit");
}

TEST_F(TQuendelTest, AnOwnerDestroysItsComponentAndTheComponentItsWindows) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* owned = new TQuendel(owner.get());
  owned->SetName("cmpQuendel");
  owned->Refresh();
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), owned);
  owner.reset();  // frees the component and its windows; ASan reports a leak otherwise
  SUCCEED();
}

TEST_F(TQuendelTest, AddWindowWrapsAnyHandleAndClearEmpties) {
  EXPECT_TRUE(q.AddWindow(0x12345678));
  EXPECT_EQ(q.Count(), 1);
  EXPECT_FALSE(q.Items(0)->IsValid());
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
}

TEST_F(TQuendelTest, AWindowVanishingWhileTestedIsJudgedByWhatItReadsNow) {
  // Notepad's edit control goes away just as its class name is asked for.
  desk.SetCallHook([&](const Call& c) {
    if (c.op == "GetClassNameA" && c.hwnd == notepadEdit) desk.Destroy(notepad);
  });
  q.SetSearchClass("");
  q.SetSearchFilters({sfClass, sfExact});  // keeps windows whose class reads empty
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{notepadEdit}));
  EXPECT_FALSE(q.Items(0)->IsValid());
  EXPECT_EQ(q.Items(0)->Text(), "");
}

// ---- re-entry from event handlers

TEST_F(TQuendelTest, RefreshFromOnAddRunsAfterTheCurrentEnumeration) {
  int refreshes = 0;
  q.SetOnAdd([&](TObject*, TWindow* w) {
    if (refreshes == 0 && w->Handle() == ok) {
      ++refreshes;
      desk.Destroy(notepad);
      q.Refresh();
      // The window handed in is still alive and still ours.
      EXPECT_EQ(w->Handle(), ok);
      EXPECT_EQ(w->WindowClass(), "Button");
    }
  });
  q.Refresh();
  EXPECT_EQ(Enumerations(), 2u);
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{main, ok, inner, edit, dialog}));
}

TEST_F(TQuendelTest, ChangingASearchPropertyFromAHandlerGivesTheNewSettingsResult) {
  q.SetOnAllowAdd([&](TObject*, TWindow* w, bool&) {
    if (w->Handle() == edit) q.SetSearchClass("Notepad");
  });
  q.SetSearchFilters({sfClass});
  EXPECT_EQ(q.SearchClass(), "Notepad");
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{notepad}));
}

TEST_F(TQuendelTest, ClearFromAHandlerEmptiesTheResultOnceTheEnumerationEnds) {
  q.SetOnAdd([&](TObject*, TWindow* w) {
    if (w->Handle() == inner) q.Clear();
  });
  q.Refresh();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(Enumerations(), 1u);
}

TEST_F(TQuendelTest, AHandlerThatAlwaysRefreshesCannotHangTheComponent) {
  q.SetOnAdd([&](TObject*, TWindow*) { q.Refresh(); });
  q.Refresh();
  EXPECT_EQ(Enumerations(), static_cast<std::size_t>(TCustomQuendel::MaxRepeats));
  EXPECT_EQ(q.Count(), 7);
  q.SetOnAdd(nullptr);
  q.Refresh();  // and it works normally afterwards
  EXPECT_EQ(q.Count(), 7);
}

TEST_F(TQuendelTest, AnExceptionFromAHandlerLeavesRefreshAndTheComponentUsable) {
  q.SetOnAdd([&](TObject*, TWindow* w) {
    if (w->Handle() == edit) throw std::runtime_error("handler failed");
  });
  EXPECT_THROW(q.Refresh(), std::runtime_error);
  EXPECT_EQ(Found(), (std::vector<WindowHandle>{main, ok, inner, edit}));
  q.SetOnAdd(nullptr);
  q.Refresh();
  EXPECT_EQ(q.Count(), 7);
}

// A descendant overriding the virtual decision and notification.
class OnlyTopLevel : public TQuendel {
 public:
  std::vector<WindowHandle> added;

 protected:
  bool DoAllowAdd(TWindow* w) override { return TQuendel::DoAllowAdd(w) && w->ParentHandle() == 0; }
  void DoAdd(TWindow* w) override {
    added.push_back(w->Handle());
    TQuendel::DoAdd(w);
  }
};

TEST_F(TQuendelTest, DescendantsCanOverrideTheDecisionAndTheNotification) {
  OnlyTopLevel o;
  o.Refresh();
  EXPECT_EQ(o.added, (std::vector<WindowHandle>{main, notepad}));
  EXPECT_EQ(o.Count(), 2);
}

// A desktop whose connection is lost at a chosen call: from then on
// Unavailable() gives the reason, as a backend's does once its connection
// broke. The windows stay readable, so only the component's own check can
// stop the walk.
class LosableDesktop : public SimDesktop {
 public:
  std::string lost;
  std::string Unavailable() override { return lost; }
};

TEST(TQuendelLostDesktopTest, TheEnumerationStopsAtTheLossKeepsNothingAndDoesNotStartAgain) {
  LosableDesktop desk;
  wm::ScopedWindowManager scope{desk};
  const WindowHandle main = desk.CreateTopLevel("AppFrame", "Main", {0, 0, 400, 300});
  const WindowHandle ok = desk.CreateChild(main, "Button", "OK", {10, 10, 80, 30});
  const WindowHandle edit = desk.CreateChild(main, "Edit", "", {10, 40, 200, 80});
  const WindowHandle other = desk.CreateTopLevel("Panel", "", {0, 0, 10, 10});
  std::size_t at = 0;
  desk.SetCallHook([&](const Call& call) {
    if (desk.lost.empty() && call.op == "GetClassNameA" && call.hwnd == ok) {
      desk.lost = "lost the connection";
      at = desk.Journal().size();
    }
  });
  // The main window passes and its handler asks for another enumeration;
  // the desktop is lost while the next window is tested.
  TQuendel quendel;
  quendel.SetDesigning(true);
  quendel.SetSearchClass("a");
  quendel.SetSearchFilters({sfClass});
  int added = 0;
  quendel.SetOnAdd([&](TObject*, TWindow*) {
    ++added;
    quendel.Refresh();
  });
  quendel.SetDesigning(false);
  desk.ClearJournal();
  quendel.Refresh();

  EXPECT_EQ(added, 1);
  EXPECT_EQ(quendel.Count(), 0);
  EXPECT_EQ(desk.Calls("EnumWindows").size(), 1u);
  ASSERT_GT(at, 0u);
  for (std::size_t i = at; i < desk.Journal().size(); ++i) {
    const Call& call = desk.Journal()[i];
    EXPECT_NE(call.hwnd, edit) << call.ToString();
    EXPECT_NE(call.hwnd, other) << call.ToString();
    EXPECT_NE(call.op, "EnumChildWindows") << call.ToString();
  }
}

}  // namespace
