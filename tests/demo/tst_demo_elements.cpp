// The main window's elements on the simulated desktop and accessibility
// layer: the tree expands a window into its elements one level at a time
// and reads nothing before, the details of an element, its actions behind
// the edit warning, its text set from the memo (or the refusal told),
// picking an element, and the names our own controls
// give to accessibility tools.
#include <QAccessible>
#include <QtTest>

#include "DemoTestSupport.h"
#include "QuendelMain.h"
#include "quendel/sim/SimAccessibility.h"

using namespace quendel;
using namespace quendel::demo;
using namespace quendel::demo::test;
using quendel::sim::SimDesktop;

namespace {

// The simulated layer, counting every read, and refusing actions when told.
class CountingAccessibility : public sim::SimAccessibility {
 public:
  int reads = 0;
  bool refuse = false;
  std::vector<a11y::Element> WindowElements(WindowHandle window) override {
    ++reads;
    return SimAccessibility::WindowElements(window);
  }
  std::vector<a11y::Element> Children(const std::string& id, bool* gone) override {
    ++reads;
    return SimAccessibility::Children(id, gone);
  }
  bool Read(const std::string& id, a11y::Element* element) override {
    ++reads;
    return SimAccessibility::Read(id, element);
  }
  bool ElementFromPoint(WindowHandle window, TPoint point, a11y::Element* element) override {
    ++reads;
    return SimAccessibility::ElementFromPoint(window, point, element);
  }
  a11y::Outcome DoAction(const std::string& id, const std::string& action, std::string* why) override {
    const a11y::Outcome outcome = SimAccessibility::DoAction(id, action, why);
    if (!refuse || outcome != a11y::Outcome::kDone) return outcome;
    *why = "the toolkit refused the action";
    return a11y::Outcome::kRefused;
  }
};

constexpr std::uint32_t Shown = a11y::kEnabled | a11y::kVisible | a11y::kShowing;

a11y::Element Facts(std::string role, std::string name, TRect rect, std::vector<std::string> actions = {}) {
  a11y::Element e;
  e.role = std::move(role);
  e.name = std::move(name);
  e.states = Shown;
  e.hasRect = true;
  e.rect = rect;
  e.actions = std::move(actions);
  return e;
}

}  // namespace

class ElementsTest : public QObject {
  Q_OBJECT

 private:
  // Main Window holds a filler with a tool bar holding a Save button; the
  // other windows have no elements.
  struct Fixture {
    SimDesktop desk;
    wm::ScopedWindowManager scope{desk};
    CountingAccessibility sim;
    a11y::ScopedAccessibility a11yScope{sim};
    RecordingUiServices dialogs;
    ScopedUiServices dialogScope{dialogs};
    SmallDesktop windows{desk};
    std::string filler = sim.Add(windows.main, "", Facts("filler", "", {0, 0, 400, 300}));
    std::string toolbar = sim.Add(windows.main, filler, Facts("tool-bar", "Tools", {0, 0, 400, 30}));
    std::string save = sim.Add(windows.main, toolbar, Facts("button", "Save", {100, 2, 160, 28}, {"press"}));
    TfrmQuendelMain form;

    Fixture() {
      form.show();
      static_cast<void>(QTest::qWaitForWindowExposed(&form));
      form.pgcWindows->setCurrentWidget(form.tshTree);
    }
    QTreeWidgetItem* WindowNode(WindowHandle h) const {
      QTreeWidgetItem* root = form.trvWindows->topLevelItem(0);
      for (int i = 0; i < root->childCount(); ++i) {
        const TWindow* W = TfrmQuendelMain::ItemWindow(root->child(i));
        if (W != nullptr && W->Handle() == h) return root->child(i);
      }
      return nullptr;
    }
    static QStringList Texts(const QTreeWidgetItem* node) {
      QStringList texts;
      for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
      return texts;
    }
    void Menu(QTreeWidgetItem* node, const QString& choice) {
      QTreeWidget* tree = form.trvWindows;
      tree->scrollToItem(node);
      dialogs.choice = choice;
      emit tree->customContextMenuRequested(tree->visualItemRect(node).center());
    }
  };

 private slots:
  void expansionReadsOneLevelOnlyWhenTheUserAsksForIt() {
    Fixture f;
    // Searching and selecting windows read no element.
    QCOMPARE(f.sim.reads, 0);
    QTreeWidgetItem* main = f.WindowNode(f.windows.main);
    QVERIFY(main != nullptr);
    f.form.trvWindows->setCurrentItem(main);
    QCOMPARE(f.sim.reads, 0);
    QCOMPARE(main->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    const QStringList windowsOnly = Fixture::Texts(main);

    // Each expansion reads its one level, once; the elements come before
    // the child windows.
    main->setExpanded(true);
    QCOMPARE(f.sim.reads, 1);
    QCOMPARE(Fixture::Texts(main), QStringList{QStringLiteral("filler \"\"")} + windowsOnly);
    QTreeWidgetItem* filler = main->child(0);
    filler->setExpanded(true);
    QCOMPARE(f.sim.reads, 2);
    QCOMPARE(Fixture::Texts(filler), QStringList{QStringLiteral("tool-bar \"Tools\"")});
    main->setExpanded(false);
    main->setExpanded(true);
    QCOMPARE(f.sim.reads, 2);
    QCOMPARE(main->childCount(), windowsOnly.size() + 1);

    // A window without elements shows no more than its windows.
    QTreeWidgetItem* notepad = f.WindowNode(f.windows.notepad);
    const int before = notepad->childCount();
    notepad->setExpanded(true);
    QCOMPARE(notepad->childCount(), before);
    // An element gone before it is expanded has no children, and no error.
    QTreeWidgetItem* toolbar = filler->child(0);
    f.sim.Remove(f.toolbar);
    toolbar->setExpanded(true);
    QCOMPARE(toolbar->childCount(), 0);
    QVERIFY(f.dialogs.errors.empty());
  }

  void anElementsDetailsShowItsFactsAndLeaveTheEditGroupIdle() {
    Fixture f;
    QTreeWidgetItem* main = f.WindowNode(f.windows.main);
    f.form.trvWindows->setCurrentItem(main);
    main->setExpanded(true);
    main->child(0)->setExpanded(true);
    main->child(0)->child(0)->setExpanded(true);
    QTreeWidgetItem* save = main->child(0)->child(0)->child(0);
    f.form.trvWindows->setCurrentItem(save);
    QCOMPARE(f.form.CurrentElement(), f.save);
    QVERIFY(f.form.CurrentWindow() == nullptr);
    const QStringList lines = f.form.memDetails->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), int(ElementFacts().size()));
    for (const QString& line : {QStringLiteral("Role        \t\tbutton"), QStringLiteral("Name        \t\tSave"),
                                QStringLiteral("Actions     \t\tpress"), QStringLiteral("Width       \t\t60"),
                                QStringLiteral("States      \t\tenabled visible showing")}) {
      QVERIFY2(lines.contains(line), qPrintable(line));
    }
    QVERIFY(!f.form.edtLeft->isEnabled());
    QVERIFY(f.form.edtLeft->text().isEmpty());
    // Back on the window, its own details.
    f.form.trvWindows->setCurrentItem(main);
    QVERIFY(f.form.CurrentElement().empty());
    QVERIFY(f.form.memDetails->toPlainText().startsWith(QStringLiteral("Handle")));
  }

  void anActionIsPerformedOnlyAfterTheEditWarning() {
    Fixture f;
    QTreeWidgetItem* main = f.WindowNode(f.windows.main);
    main->setExpanded(true);
    main->child(0)->setExpanded(true);
    main->child(0)->child(0)->setExpanded(true);
    QTreeWidgetItem* save = main->child(0)->child(0)->child(0);
    const QString press = QStringLiteral("Do \"press\"");
    const std::string journal = "DoAction " + f.save + " press";
    const auto pressed = [&] {
      return std::count(f.sim.Journal().begin(), f.sim.Journal().end(), journal);
    };

    // Refused at the warning: nothing done.
    f.Menu(save, press);
    QCOMPARE(f.dialogs.menus.back(), QStringList({QStringLiteral("Highlight"), QStringLiteral("Copy id"),
                                                  QStringLiteral("Copy details"), press}));
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{1});
    QCOMPARE(pressed(), 0);
    QVERIFY(!f.form.chbEdit->isChecked());
    // Accepted: done, and edit mode is on, so the next one asks no more.
    f.dialogs.answers = {true};
    f.Menu(save, press);
    QCOMPARE(pressed(), 1);
    QVERIFY(f.form.EditConfirmed());
    QVERIFY(f.form.chbEdit->isChecked());
    f.Menu(save, press);
    QCOMPARE(pressed(), 2);
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{2});
    QVERIFY(f.dialogs.errors.empty());
    // What the toolkit refuses is told, never passed over.
    f.sim.refuse = true;
    f.Menu(save, press);
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(f.dialogs.errors.back().text, QStringLiteral("the toolkit refused the action"));
    // The highlight frames the element.
    f.Menu(save, QStringLiteral("Highlight"));
    QCOMPARE(f.desk.Frames().size(), std::size_t{1});
    QCOMPARE(f.desk.Frames().begin()->second.rect, (TRect{100, 2, 160, 28}));
  }

  void anElementsTextIsSetAfterTheEditWarningAndARefusalIsTold() {
    Fixture f;
    a11y::Element facts = Facts("entry", "Name", {10, 40, 200, 60});
    facts.states |= a11y::kEditable;
    facts.hasText = true;
    facts.text = "Ada";
    const std::string entry = f.sim.Add(f.windows.main, "", facts);
    facts.name = "Deaf";
    const std::string deaf = f.sim.Add(f.windows.main, "", facts);
    f.sim.SetIgnoresText(deaf, true);
    a11y::Element label = Facts("label", "Hint", {10, 70, 200, 90});
    label.hasText = true;
    label.text = "Type a name";
    const std::string hint = f.sim.Add(f.windows.main, "", label);
    QTreeWidgetItem* main = f.WindowNode(f.windows.main);
    main->setExpanded(true);
    const auto node = [&](const std::string& id) {
      for (int i = 0; i < main->childCount(); ++i) {
        if (TfrmQuendelMain::ItemElement(main->child(i)) == id) return main->child(i);
      }
      return static_cast<QTreeWidgetItem*>(nullptr);
    };
    const auto setTexts = [&] {
      return std::count_if(f.sim.Journal().begin(), f.sim.Journal().end(),
                           [](const std::string& line) { return line.rfind("SetText ", 0) == 0; });
    };
    const auto apply = [&](const std::string& id, const QString& text) {
      f.form.trvWindows->setCurrentItem(node(id));
      f.form.memText->setPlainText(text);
      f.form.btnApply->click();
    };

    // The memo shows the element's text, and stays shut before the warning.
    f.form.trvWindows->setCurrentItem(node(entry));
    QCOMPARE(f.form.memText->toPlainText(), QStringLiteral("Ada"));
    QVERIFY(!f.form.memText->isEnabled());
    QVERIFY(!f.form.btnApply->isEnabled());
    f.form.chbEdit->click();  // the warning, refused
    QVERIFY(!f.form.memText->isEnabled());
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{1});
    f.dialogs.answers = {true};
    f.form.chbEdit->click();
    // Accepted: the text and Apply, not a window's position or state.
    QVERIFY(f.form.memText->isEnabled());
    QVERIFY(f.form.btnApply->isEnabled());
    QVERIFY(!f.form.edtLeft->isEnabled());
    QVERIFY(!f.form.rgrState->isEnabled());

    // An edited text is set, and the details then show it.
    apply(entry, QStringLiteral("Grace\nHopper"));
    a11y::Element now;
    QVERIFY(f.sim.Read(entry, &now));
    QCOMPARE(now.text, std::string("Grace\nHopper"));
    QVERIFY(f.dialogs.errors.empty());
    QCOMPARE(f.form.memText->toPlainText(), QStringLiteral("Grace\nHopper"));
    // Unedited, nothing is written.
    const auto written = setTexts();
    f.form.btnApply->click();
    QCOMPARE(setTexts(), written);

    // Refusals are told with the element's reason, and the memo goes back
    // to what the element holds.
    struct Case {
      std::string id;
      QString reason;
      QString holds;
    };
    for (const Case& c : {Case{hint, QStringLiteral("the element's text cannot be set"), QStringLiteral("Type a name")},
                          Case{deaf, QStringLiteral("the application accepted the text but did not change it"),
                               QStringLiteral("Ada")}}) {
      const std::size_t before = f.dialogs.errors.size();
      apply(c.id, QStringLiteral("refused"));
      QCOMPARE(f.dialogs.errors.size(), before + 1);
      QCOMPARE(f.dialogs.errors.back().text, c.reason);
      QCOMPARE(f.form.memText->toPlainText(), c.holds);
    }
    // An element gone meanwhile is told as gone.
    f.form.trvWindows->setCurrentItem(node(entry));
    f.sim.Remove(entry);
    f.form.memText->setPlainText(QStringLiteral("late"));
    f.form.btnApply->click();
    QCOMPARE(f.dialogs.errors.size(), std::size_t{3});
  }

  void pickingSelectsTheDeepestElementInTheTree() {
    Fixture f;
    f.desk.QueueClick(TPoint{120, 10});  // the Save button, over Main's edit control
    f.form.PickWindow();
    QTreeWidgetItem* current = f.form.trvWindows->currentItem();
    QVERIFY(current != nullptr);
    QCOMPARE(TfrmQuendelMain::ItemElement(current), f.save);
    QCOMPARE(f.form.pgcWindows->currentWidget(), f.form.tshTree);
    QCOMPARE(f.form.CurrentElement(), f.save);
    // Where no element is, the window is selected in the list, as before.
    f.desk.QueueClick(TPoint{450, 400});
    f.form.PickWindow();
    QCOMPARE(f.form.pgcWindows->currentWidget(), f.form.tshList);
    QCOMPARE(TfrmQuendelMain::ItemWindow(f.form.lsvWindows->currentItem())->Handle(), f.windows.notepadEdit);
  }

  void everyControlHasANameForAccessibilityTools() {
    Fixture f;
    for (QWidget* w : f.form.findChildren<QWidget*>()) {
      if (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
          w->objectName().startsWith(QLatin1String("qt_"))) {
        continue;
      }
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
      QVERIFY2(accessible != nullptr, qPrintable(w->objectName()));
      QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
    }
  }
};

QTEST_MAIN(ElementsTest)
#include "tst_demo_elements.moc"
