// What the main window offers beyond its laid-out controls: the context
// menu of list rows and tree nodes (highlight a window on screen, copy its
// handle or its details) and picking a window by clicking it (Ctrl+P).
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

}  // namespace

void TfrmQuendelMain::ShowItemMenu(QTreeWidget* view, const QPoint& pos) {
  QTreeWidgetItem* item = view->itemAt(pos);
  if (item == nullptr) return;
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
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const std::uintptr_t frame = manager.ShowFrame(W->WindowRect(), FrameThickness);
  if (frame == 0) {
    CurrentUiServices().Beep();
    return;
  }
  // The manager in force now takes the frame down, whatever is current then.
  QTimer::singleShot(HighlightMs, this, [&manager, frame] { manager.HideFrame(frame); });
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
