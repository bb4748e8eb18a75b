// Shared pieces of the demo tests: dialogs answered by the test, and the
// small simulated desktop most tests search.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "DemoServices.h"
#include "quendel/sim/SimDesktop.h"

namespace quendel::demo::test {

// The windows the main window's list shows: class, text, left, top, width
// and height of each, joined by '|', one line each, sorted.
inline QStringList ListedRows(const QTreeWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list.topLevelItem(i);
    QStringList cells;
    for (int column = 0; column < 6; ++column) cells << item->text(column);
    cells[0].remove(0, 1);  // the list shows the class after one blank
    rows << cells.join('|');
  }
  rows.sort();
  return rows;
}

// Records every warning and error box, and answers the warnings from a
// queue (an empty queue answers "No"). The beep is the real one: the
// window manager's MessageBeep, which the simulated desktop journals.
class RecordingUiServices : public UiServices {
 public:
  bool ConfirmWarning(const QString& title, const QString& message) override {
    warnings.push_back({title, message});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowError(const QString& caption, const QString& text) override {
    errors.push_back({caption, text});
  }
  // Records the menu's entries and chooses the one whose text is `choice`
  // (none when it is empty or not there).
  QAction* ChooseFromMenu(QMenu& menu, const QPoint&) override {
    QStringList entries;
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) continue;
      entries << action->text();
      if (!choice.isEmpty() && action->text() == choice) chosen = action;
    }
    menus.push_back(entries);
    return chosen;
  }
  QString choice;
  std::vector<QStringList> menus;

  struct Box {
    QString title;
    QString text;
  };
  std::deque<bool> answers;
  std::vector<Box> warnings;
  std::vector<Box> errors;
};

// A small desktop, enumerated in this order:
//   Main (AppFrame) > OK (Button) > inner (Static);  hello/world (Edit)
//   untitled - Notepad (Notepad) > "" (Edit)
//   Dialog (#32770), a pop-up owned by Main, so its parent is Main
struct SmallDesktop {
  explicit SmallDesktop(sim::SimDesktop& desk) {
    main = desk.CreateTopLevel("AppFrame", "Main Window", {0, 0, 400, 300});
    ok = desk.CreateChild(main, "Button", "OK", {10, 10, 80, 30});
    inner = desk.CreateChild(ok, "Static", "inner", {1, 1, 5, 5});
    edit = desk.CreateChild(main, "Edit", "hello\r\nworld", {-5, -7, 200, 80});
    notepad = desk.CreateTopLevel("Notepad", "untitled - Notepad", {50, 50, 600, 500});
    notepadEdit = desk.CreateChild(notepad, "Edit", "", {0, 0, 500, 400});
    dialog = desk.CreateTopLevel("#32770", "Dialog", {100, 100, 300, 200}, main);
  }
  WindowHandle main{}, ok{}, inner{}, edit{}, notepad{}, notepadEdit{}, dialog{};
};

// The operations of the journal that change something, in order.
inline QStringList Commands(const sim::SimDesktop& desk) {
  QStringList out;
  for (const std::string& line : desk.JournalLines(true)) out << QString::fromStdString(line);
  return out;
}

}  // namespace quendel::demo::test
