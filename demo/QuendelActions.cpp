// What the main window offers beyond its laid-out controls: the context
// menu of list rows and tree nodes (highlight a window or an element on
// screen, copy its handle, id or details, perform an element's actions) and
// picking a window or an element by clicking it (Ctrl+P).
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include "DemoConvert.h"
#include "DemoServices.h"
#include "QuendelMain.h"

namespace quendel::demo {

namespace {

constexpr int HighlightMs = 2000;
constexpr std::int32_t FrameThickness = 6;

// Frames a rectangle of the screen for two seconds; a beep where no frame
// can be drawn.
void Highlight(QObject* owner, const TRect& rect) {
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uintptr_t frame = manager.ShowFrame(rect, FrameThickness);
  if (frame == 0) {
    CurrentUiServices().Beep();
    return;
  }
  // The manager in force now takes the frame down, whatever is current then.
  QTimer::singleShot(HighlightMs, owner, [&manager, frame] { manager.HideFrame(frame); });
}

// The menu entry that performs an action.
QString ActionEntry(const std::string& action) {
  return QStringLiteral("Do \"") + QString::fromStdString(action) + QStringLiteral("\"");
}

}  // namespace

void TfrmQuendelMain::ShowItemMenu(QTreeWidget* view, const QPoint& pos) {
  QTreeWidgetItem* item = view->itemAt(pos);
  if (item == nullptr) return;
  if (const std::string id = ItemElement(item); !id.empty()) {
    // An element: highlight it, copy its id or details, or perform one of
    // the actions it lists now.
    a11y::Element element;
    TElement(id).Read(&element);
    QMenu menu(this);
    QAction* highlight = menu.addAction(QStringLiteral("Highlight"));
    highlight->setEnabled(element.hasRect);
    QAction* copyId = menu.addAction(QStringLiteral("Copy id"));
    QAction* copyDetails = menu.addAction(QStringLiteral("Copy details"));
    if (!element.actions.empty()) menu.addSeparator();
    std::vector<std::pair<QAction*, std::string>> actions;
    for (const std::string& action : element.actions) {
      actions.emplace_back(menu.addAction(ActionEntry(action)), action);
    }
    QAction* chosen = CurrentUiServices().ChooseFromMenu(menu, view->viewport()->mapToGlobal(pos));
    if (chosen == nullptr) return;
    if (chosen == highlight) {
      if (element.hasRect) Highlight(this, element.rect);
    } else if (chosen == copyId) {
      QGuiApplication::clipboard()->setText(QString::fromStdString(id));
    } else if (chosen == copyDetails) {
      QGuiApplication::clipboard()->setText(QString::fromStdString(ElementDetailsText(element)));
    }
    for (const auto& [entry, action] : actions) {
      if (chosen == entry) DoElementAction(id, action);
    }
    return;
  }
  TWindow* W = ItemWindow(item);
  if (W == nullptr && view != trvWindows) return;
  QMenu menu(this);
  QAction* highlight = nullptr;
  QAction* copyHandle = nullptr;
  QAction* copyDetails = nullptr;
  QAction* pick = nullptr;
  if (W != nullptr) {
    highlight = menu.addAction(QStringLiteral("Highlight"));
    copyHandle = menu.addAction(QStringLiteral("Copy handle"));
    copyDetails = menu.addAction(QStringLiteral("Copy details"));
  } else {
    pick = menu.addAction(QStringLiteral("Pick a window"));
    pick->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  }
  QAction* chosen = CurrentUiServices().ChooseFromMenu(menu, view->viewport()->mapToGlobal(pos));
  if (chosen == nullptr) return;
  if (chosen == highlight) {
    HighlightWindow(W);
  } else if (chosen == copyHandle) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(ToHex(static_cast<std::int32_t>(W->Handle()))));
  } else if (chosen == copyDetails) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(DetailsText(*W)));
  } else if (chosen == pick) {
    PickWindow();
  }
}

void TfrmQuendelMain::HighlightWindow(TWindow* W) {
  if (W == nullptr || !W->IsValid()) return;
  Highlight(this, W->WindowRect());
}

void TfrmQuendelMain::DoElementAction(const std::string& id, const std::string& action) {
  if (!FEditConfirmed) {
    // Asks the edit warning, as ticking the box does; edit mode is on from
    // then.
    chbEdit->setChecked(true);
    if (!FEditConfirmed) return;
  }
  std::string why;
  const a11y::Outcome outcome = TElement(id).DoAction(action, &why);
  if (outcome != a11y::Outcome::kDone) {
    CurrentUiServices().ShowError(ApplicationTitle, QString::fromStdString(why));
  }
  // What the action changed (a check box checked, a name) shows at once.
  if (FCurrentElement == id) ShowElementInfo(id);
}

bool TfrmQuendelMain::SelectPickedElement(WindowHandle top, TPoint point, const std::string& id) {
  QTreeWidgetItem* root = trvWindows->topLevelItem(0);
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; root != nullptr && i < root->childCount() && node == nullptr; ++i) {
    const TWindow* W = ItemWindow(root->child(i));
    if (W != nullptr && W->Handle() == top) node = root->child(i);
  }
  // Down through the elements at the point, one level per expansion, the
  // last drawn (the last child) first.
  while (node != nullptr) {
    trvWindowsExpand(node);
    node->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = node->childCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* child = node->child(i);
      if (ItemElement(child) == id) {
        pgcWindows->setCurrentWidget(tshTree);
        trvWindows->setCurrentItem(child);
        trvWindows->scrollToItem(child);
        return true;
      }
      if (next == nullptr && ItemElementRect(child).contains(point.X, point.Y)) next = child;
    }
    node = next;
  }
  return false;
}

void TfrmQuendelMain::PickWindow() {
  TPoint point;
  const std::int32_t picked = wm::CurrentWindowManager().TrackClick(&point);
  if (picked == 0) return;
  const WindowHandle handle = picked == 1 ? wm::WindowFromPoint(point) : 0;
  if (handle == 0) {
    CurrentUiServices().Beep();
    return;
  }
  // The element first: the deepest one at the point in the window on top.
  const WindowHandle top = TopLevelOf(handle);
  a11y::Element element;
  if (ElementAt(top, point, &element)) {
    if (SelectPickedElement(top, point, element.id)) return;
    for (QCheckBox* filter : {chbKind, chbExact, chbClass, chbText}) filter->setChecked(false);
    eveRefresh();
    if (SelectPickedElement(top, point, element.id)) return;
  }
  const auto select = [this, handle] {
    for (int i = 0; i < lsvWindows->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = lsvWindows->topLevelItem(i);
      const TWindow* W = ItemWindow(item);
      if (W != nullptr && W->Handle() == handle) {
        pgcWindows->setCurrentWidget(tshList);
        lsvWindows->setCurrentItem(item);
        lsvWindows->scrollToItem(item);
        return true;
      }
    }
    return false;
  };
  if (select()) return;
  // A search without filters finds every window.
  for (QCheckBox* filter : {chbKind, chbExact, chbClass, chbText}) filter->setChecked(false);
  eveRefresh();
  if (!select()) CurrentUiServices().Beep();
}

}  // namespace quendel::demo
