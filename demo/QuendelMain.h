// The main window of the demo program: search settings, the list and the
// tree of the windows found, the details of the selected window and the
// controls that change it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include "DemoControls.h"
#include "DemoConvert.h"
#include "quendel/Element.h"
#include "quendel/Quendel.h"
#include "quendel/WindowTree.h"

namespace Ui {
class TfrmQuendelMain;
}

namespace quendel::demo {

// The two pictures shared by the list and the tree; a picture's index is
// the ordinal of the window kind it stands for.
class TImageList {
 public:
  TImageList();
  int Count() const { return static_cast<int>(FPictures.size()); }
  const QIcon& Picture(int index) const;

 private:
  std::vector<QIcon> FPictures;
};

// The sixteen facts of a window, one per line ("Handle", five blanks, two
// tabs, eight hex digits, ...), lines joined by CR LF: always 384
// characters.
std::string DetailsText(const TWindow& W);

// The tree of the listed windows, from one parent read per window.
using quendel::WindowTreeChildren;

// Every fact of an element, one per line under its label (the library's
// table of element facts), lines joined by LF; texts on one line.
std::string ElementDetailsText(const a11y::Element& element);

class TfrmQuendelMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmQuendelMain(QWidget* parent = nullptr);
  ~TfrmQuendelMain() override;

  // The component that finds the windows; owns every TWindow shown.
  std::unique_ptr<quendel::TQuendel> cmpQuendel;

  // The controls of the stored layout, under their layout names.
  QTabWidget* pgcWindows;
  QWidget* tshList;
  QWidget* tshTree;
  QTreeWidget* lsvWindows;
  QTreeWidget* trvWindows;
  TImageList imlWindows;
  QWidget* pnlSplit;
  QWidget* pnlBottom;
  QWidget* pnlButtons;
  QPlainTextEdit* memDetails;
  QGroupBox* grbEdit;
  QLabel* lblLeft;
  QLabel* lblTop;
  QLabel* lblWidth;
  QLabel* lblHeight;
  QLabel* lblText;
  QPushButton* btnApply;
  QLineEdit* edtLeft;
  QLineEdit* edtTop;
  QLineEdit* edtWidth;
  QLineEdit* edtHeight;
  TRadioGroup* rgrState;
  QCheckBox* chbVisible;
  QCheckBox* chbEnabled;
  QCheckBox* chbStayOnTop;
  QCheckBox* chbEdit;
  QPlainTextEdit* memText;
  QWidget* pnlSearchOptions;
  QGroupBox* grbSearchFilters;
  QCheckBox* chbKind;
  QCheckBox* chbExact;
  QCheckBox* chbClass;
  QCheckBox* chbText;
  TRadioGroup* rgrSearchKind;
  QLabel* lblSearchClass;
  QLineEdit* edtSearchClass;
  QLabel* SearchText;
  QLineEdit* edtSearchText;
  QPushButton* btnRefresh;
  QLabel* lblWindows;
  QPushButton* btnReset;

  // Event handlers. Qt reaches them through RunHandler, so an exception
  // that leaves one is shown in the error box.
  void eveRefresh();
  void chbEditClick();
  void lsvWindowsChange();
  void trvWindowsChange(QTreeWidgetItem* Node);
  void btnApplyClick();
  void btnResetClick();
  // Key is the typed character; the handler sets it to 0 to swallow it.
  void edtKeyPress(QObject* Sender, char& Key);

  void RefreshWindows();
  // Shows the window's details and values in the edit group; no window
  // (nullptr) clears them, as does ClearWindowInfo.
  void ShowWindowInfo(TWindow* W);
  void ClearWindowInfo();
  // Shows an element's facts in the details (read now); the edit group is
  // cleared, as it changes windows only.
  void ShowElementInfo(const std::string& id);

  // Gives a tree node its elements, once, when the user first expands it:
  // a top-level window its own elements (before its child windows), an
  // element its children. Nothing is read before.
  void trvWindowsExpand(QTreeWidgetItem* Node);
  // Performs an element's action after the edit warning (asked once, as for
  // changing windows); what the toolkit refused is shown in the error box.
  void DoElementAction(const std::string& id, const std::string& action);
  // Sets the element shown to the memo's text when the user edited it
  // (Apply with an element shown); a refusal is shown with its reason.
  void ApplyElementText();

  // The context menu of the list row or tree node at `pos` (in the view's
  // viewport): "Highlight", "Copy handle" and "Copy details" for a window,
  // "Pick a window" for the tree's "Desktop".
  void ShowItemMenu(QTreeWidget* view, const QPoint& pos);
  // Frames the window on screen for two seconds.
  void HighlightWindow(TWindow* W);
  // Waits for a click on the screen (Ctrl+P). Where the top-level window
  // there has an element at the point, the deepest one is selected in the
  // tree, its window's elements expanded down to it; otherwise the window
  // is selected in the list. When the views do not hold the window, searches
  // without filters first. A cancel does nothing; where picking is not
  // possible, a beep.
  void PickWindow();

  bool EditConfirmed() const { return FEditConfirmed; }
  TWindow* CurrentWindow() const { return FCurrentWindow; }
  // The layout's scale: the window font's text height over 13 pixels.
  double LayoutScale() const { return FScale; }
  // The window a list row or tree node stands for (nullptr for the root
  // and for elements).
  static TWindow* ItemWindow(const QTreeWidgetItem* item);
  // The id of the element a tree node stands for (empty for the others).
  static std::string ItemElement(const QTreeWidgetItem* item);
  // Where an element's node says it is on the screen (a null rectangle:
  // unknown, or not an element).
  static QRect ItemElementRect(const QTreeWidgetItem* item);
  // The element shown in the details (empty when a window or none is).
  const std::string& CurrentElement() const { return FCurrentElement; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScaleLayout();
  // Enables the edit group's controls in edit mode while a window is shown,
  // and greys them otherwise (the state group also for a child window).
  void EnableEditControls();
  // Gives the list's Text column the width the list has gained or lost
  // since the column's width was set.
  void FitTextColumn();
  // Sets the details memo's tab stops for `details` in the memo's font.
  void SetDetailsTabStops(const QString& details);
  void SetCountText(const QString& text);
  void AddChildNodes(QTreeWidgetItem* root);
  QTreeWidgetItem* MakeNode(TWindow* W) const;
  QTreeWidgetItem* MakeElementNode(const a11y::Element& element) const;
  // Selects the element `id` under the tree node of top-level window `top`,
  // going down through the elements whose rectangle holds `point`; false
  // when it is not reached.
  bool SelectPickedElement(WindowHandle top, TPoint point, const std::string& id);
  // Empties the list and the tree without any selection notification.
  void DropViews();
  // The "Desktop" node the tree's windows hang under.
  QTreeWidgetItem* MakeRoot() const;
  // What a search that found no window shows: "0 window(s) found", an empty
  // list, the tree's bare root and no details. A search that fails shows
  // this too, whatever the component kept of it.
  void ShowNoWindows();

  std::unique_ptr<Ui::TfrmQuendelMain> ui;
  bool FEditConfirmed = false;
  TWindow* FCurrentWindow = nullptr;
  std::string FCurrentElement;
  // True from the first enumeration of a search until the list and the tree
  // are rebuilt: their items then refer to freed windows, and selection
  // notifications are ignored.
  bool FViewsStale = false;
  bool FCentred = false;
  double FScale = 1.0;
  int FCountRight = 0;
  // The Text column's width when the list was `listWidth` wide.
  struct {
    int width = 0;
    int listWidth = 0;
  } FTextColumn;
  bool FFittingTextColumn = false;
  // The values the edit controls were filled with from the window, each
  // replaced by what Apply last wrote in its place. Apply writes a value
  // only when its control no longer holds this: writing back a copy would
  // cut a text longer than a read gives, put back a rectangle that a state
  // change has made stale, and raise or flash the window. (The enabled
  // state is the exception: repeating it changes nothing, so it is always
  // written.)
  struct ShownValues {
    int state = -1;
    bool visible = false;
    bool stayOnTop = false;
    QString left;
    QString top;
    QString width;
    QString height;
    QString text;
    // The window's own line breaks: CR LF when the text read had CR LF.
    // An edited text is written with them (the memo shows LF only).
    bool crlf = false;
  };
  ShownValues FShown;
};

}  // namespace quendel::demo
