#include "QuendelMain.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextOption>

#include "DemoPictures.h"
#include "DemoServices.h"
#include "quendel/TextForms.h"
#include "quendel/WindowFacts.h"
#include "ui_QuendelMain.h"

namespace quendel::demo {

namespace {

// Where a list row or tree node keeps its window.
constexpr int WindowRole = Qt::UserRole + 1;
// Where an element's tree node keeps its id, its rectangle (a null QRect
// when it has none) and whether its children have been read.
constexpr int ElementRole = Qt::UserRole + 2;
constexpr int ElementRectRole = Qt::UserRole + 3;
constexpr int FetchedRole = Qt::UserRole + 4;

// The stored layout is drawn for a font whose text height is 13 pixels.
constexpr double LayoutTextHeight = 13.0;

// The frame that the stored outer size (588 x 463) adds to the client area,
// used for centring before the window manager has told the real one.
constexpr int NominalFrameWidth = 588 - 580;
constexpr int NominalFrameHeight = 463 - 431;

int Scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// Keeps a view from repainting while it is rebuilt, and turns painting back
// on however the rebuild ends.
class UpdateBracket {
 public:
  explicit UpdateBracket(QWidget* view) : view_(view) { view_->setUpdatesEnabled(false); }
  ~UpdateBracket() { view_->setUpdatesEnabled(true); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  QWidget* view_;
};

// Items made but not yet handed to a view; freed if the build fails.
class PendingItems {
 public:
  ~PendingItems() { qDeleteAll(items); }
  QList<QTreeWidgetItem*> Release() { return std::exchange(items, {}); }
  QList<QTreeWidgetItem*> items;
};

QString CountText(std::int32_t count) {
  return QString::number(count) + QStringLiteral(" window(s) found");
}

const QString& WarningText() {
  static const QString text = QStringLiteral(
      "Changing of some windows can be dangerous for your system.\rEnable edit anyway?");
  return text;
}

}  // namespace

// ------------------------------------------------------------- pictures

TImageList::TImageList() : FPictures{KindPicture(0), KindPicture(1)} {}

const QIcon& TImageList::Picture(int index) const {
  static const QIcon none;
  if (index < 0 || index >= Count()) return none;
  return FPictures[static_cast<std::size_t>(index)];
}

// ------------------------------------------------------------- functions

std::string DetailsText(const TWindow& W) {
  // The window's sixteen attribute values, one per line, as the library's
  // table of window facts labels them.
  const auto facts = WindowFacts().first(AttributeFactCount);
  const std::vector<FactValue> values = ReadFacts(W, facts);
  std::string text;
  text.reserve(384);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += FactLabel(facts[i]);
    text += ToHex(static_cast<std::int32_t>(values[i].number));
  }
  return text;
}

std::string ElementDetailsText(const a11y::Element& element) {
  const auto facts = ElementFacts();
  const std::vector<FactValue> values = ElementFactValues(element, facts);
  std::string text;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (i > 0) text += "\n";
    text += FactLabel(facts[i]);
    text += SingleLine(FactText(values[i]));
  }
  return text;
}

// ------------------------------------------------------------- the window

TfrmQuendelMain::TfrmQuendelMain(QWidget* parent)
    : QWidget(parent), cmpQuendel(std::make_unique<quendel::TQuendel>()),
      ui(std::make_unique<Ui::TfrmQuendelMain>()) {
  // The layout's component settings are the component's own initial ones
  // (no filters, kind "Window", empty texts), so nothing is enumerated here.
  cmpQuendel->SetName("cmpQuendel");

  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(8);
  setFont(font);
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());

  pgcWindows = ui->pgcWindows;
  tshList = ui->tshList;
  tshTree = ui->tshTree;
  lsvWindows = ui->lsvWindows;
  trvWindows = ui->trvWindows;
  pnlSplit = ui->pnlSplit;
  pnlBottom = ui->pnlBottom;
  pnlButtons = ui->pnlButtons;
  memDetails = ui->memDetails;
  grbEdit = ui->grbEdit;
  lblLeft = ui->lblLeft;
  lblTop = ui->lblTop;
  lblWidth = ui->lblWidth;
  lblHeight = ui->lblHeight;
  lblText = ui->lblText;
  btnApply = ui->btnApply;
  edtLeft = ui->edtLeft;
  edtTop = ui->edtTop;
  edtWidth = ui->edtWidth;
  edtHeight = ui->edtHeight;
  rgrState = ui->rgrState;
  chbVisible = ui->chbVisible;
  chbEnabled = ui->chbEnabled;
  chbStayOnTop = ui->chbStayOnTop;
  chbEdit = ui->chbEdit;
  memText = ui->memText;
  pnlSearchOptions = ui->pnlSearchOptions;
  grbSearchFilters = ui->grbSearchFilters;
  chbKind = ui->chbKind;
  chbExact = ui->chbExact;
  chbClass = ui->chbClass;
  chbText = ui->chbText;
  rgrSearchKind = ui->rgrSearchKind;
  lblSearchClass = ui->lblSearchClass;
  edtSearchClass = ui->edtSearchClass;
  SearchText = ui->SearchText;
  edtSearchText = ui->edtSearchText;
  btnRefresh = ui->btnRefresh;
  lblWindows = ui->lblWindows;
  btnReset = ui->btnReset;

  // No length limit on the single-line edits.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setMaxLength(INT_MAX);

  // The list: report rows in the order added, no sorting on a header click.
  lsvWindows->header()->setSectionsClickable(false);
  lsvWindows->header()->setSectionsMovable(false);
  // The selection stays visible when a view loses the focus.
  for (QTreeWidget* view : {lsvWindows, trvWindows}) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(palette);
  }

  // Each of the sixteen facts stays on its line whatever the font: a line
  // wider than the memo scrolls instead of wrapping its value onto the next
  // line. ShowWindowInfo sets the tab stops.
  memDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
  memDetails->setTabStopDistance(8.0 * memDetails->fontMetrics().averageCharWidth());

  ScaleLayout();
  // The Text column takes the width the list gains or loses with the
  // window; a width the user gives it counts from then on.
  FTextColumn = {lsvWindows->columnWidth(1), lsvWindows->width()};
  connect(lsvWindows->header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) {
            if (column == 1 && !FFittingTextColumn) FTextColumn = {width, lsvWindows->width()};
          });
  lsvWindows->installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w->property("Align").isValid()) ControlAligner::Install(w->parentWidget());
  }
  ControlAligner::Install(this);

  // Events and their handlers.
  connect(btnRefresh, &QPushButton::clicked, this, [this] { RunHandler([this] { eveRefresh(); }); });
  // The context menus of list rows and tree nodes, and Ctrl+P to pick.
  for (QTreeWidget* view : {lsvWindows, trvWindows}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
      RunHandler([this, view, pos] { ShowItemMenu(view, pos); });
    });
  }
  auto* pick = new QShortcut(QKeySequence(QStringLiteral("Ctrl+P")), this);
  connect(pick, &QShortcut::activated, this, [this] { RunHandler([this] { PickWindow(); }); });
  connect(lsvWindows, &QTreeWidget::itemSelectionChanged, this,
          [this] { RunHandler([this] { lsvWindowsChange(); }); });
  connect(trvWindows, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    RunHandler([this, item] { trvWindowsExpand(item); });
  });
  connect(trvWindows, &QTreeWidget::itemSelectionChanged, this, [this] {
    RunHandler([this] {
      const QList<QTreeWidgetItem*> selected = trvWindows->selectedItems();
      trvWindowsChange(selected.isEmpty() ? nullptr : selected.front());
    });
  });
  // toggled also reports changes made by the program; chbEditClick gives
  // the same outcome either way.
  connect(chbEdit, &QCheckBox::toggled, this, [this] { RunHandler([this] { chbEditClick(); }); });
  connect(btnApply, &QPushButton::clicked, this, [this] { RunHandler([this] { btnApplyClick(); }); });
  connect(btnReset, &QPushButton::clicked, this, [this] { RunHandler([this] { btnResetClick(); }); });
  for (QLineEdit* edit : {edtLeft, edtTop, edtWidth, edtHeight}) edit->installEventFilter(this);
}

TfrmQuendelMain::~TfrmQuendelMain() {
  // The views go first: their items refer to the component's windows.
  FViewsStale = true;
  DropViews();
  FCurrentWindow = nullptr;
}

void TfrmQuendelMain::ScaleLayout() {
  const int textHeight = QFontMetrics(font()).height();
  FScale = textHeight > 0 ? textHeight / LayoutTextHeight : 1.0;
  const double s = FScale;
  // Every control of the stored layout keeps its proportions; Qt's own
  // inner widgets (pages, viewports, scroll bars) are laid out by Qt.
  for (QWidget* w : findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || w == tshList ||
        w == tshTree) {
      continue;
    }
    const QRect g = w->geometry();
    w->setGeometry(Scaled(g.x(), s), Scaled(g.y(), s), Scaled(g.width(), s),
                   Scaled(g.height(), s));
  }
  const int columnWidths[] = {150, 198, 50, 50, 50, 50};
  for (int c = 0; c < 6; ++c) lsvWindows->setColumnWidth(c, Scaled(columnWidths[c], s));
  trvWindows->setIndentation(Scaled(19, s));
  resize(Scaled(580, s), Scaled(431, s));

  // Labels size themselves to their text; the count label keeps its right
  // edge where the layout puts it.
  FCountRight = lblWindows->x() + lblWindows->width();
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label != lblWindows) label->adjustSize();
  }
  SetCountText(lblWindows->text());
}

void TfrmQuendelMain::SetDetailsTabStops(const QString& details) {
  // Tab stops every eight average characters, as in a classic edit
  // control, so that the two tabs after each label line the values up. In
  // a font where a label reaches past the first stop, that stop is moved
  // out past the widest label: the first tab brings every line there, and
  // the second one on to the same regular stop.
  const QFontMetricsF metrics(memDetails->font());
  const qreal distance = 8.0 * metrics.averageCharWidth();
  // Stops count from the memo's edge, lines start after the margin.
  const qreal margin = memDetails->document()->documentMargin();
  qreal first = distance;
  for (const QString& line : details.split(u'\n')) {
    const QString label = line.left(line.indexOf(u'\t'));
    first = std::max(first, std::ceil(margin + metrics.horizontalAdvance(label)) + 1.0);
  }
  QTextOption option = memDetails->document()->defaultTextOption();
  option.setTabStopDistance(distance);
  option.setTabs({QTextOption::Tab(first, QTextOption::LeftTab)});
  memDetails->document()->setDefaultTextOption(option);
}

void TfrmQuendelMain::SetCountText(const QString& text) {
  lblWindows->setText(text);
  lblWindows->adjustSize();
  lblWindows->move(FCountRight - lblWindows->width(), lblWindows->y());
}

void TfrmQuendelMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from the taskbar shows the window again (spontaneously);
  // only the program's own showing searches.
  if (event->spontaneous()) return;
  RunHandler([this] { eveRefresh(); });
  if (!FCentred) {
    FCentred = true;
    if (const QScreen* s = screen()) {
      const QRect screenRect = s->geometry();
      QSize outer = frameGeometry().size();
      if (outer == size()) outer += QSize(NominalFrameWidth, NominalFrameHeight);
      const int left = std::max(0, (screenRect.width() - outer.width()) / 2);
      const int top = std::max(0, (screenRect.height() - outer.height()) / 2);
      move(screenRect.x() + left, screenRect.y() + top);
    }
  }
}

void TfrmQuendelMain::FitTextColumn() {
  const int width = FTextColumn.width + lsvWindows->width() - FTextColumn.listWidth;
  FFittingTextColumn = true;
  lsvWindows->setColumnWidth(1, std::max(lsvWindows->header()->minimumSectionSize(), width));
  FFittingTextColumn = false;
}

bool TfrmQuendelMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lsvWindows) {
    if (event->type() == QEvent::Resize) FitTextColumn();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Shortcuts (paste, copy, select all), focus keys and editing keys that
  // type no character are not filtered.
  if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  char typed = 0;
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return false;
    case Qt::Key_Backspace:
      typed = 8;
      break;
    default: {
      const QString text = key->text();
      if (text.isEmpty()) return false;
      const char16_t c = text.front().unicode();
      // A character outside ASCII is none of the accepted ones; '?' stands
      // for it so that the filter swallows it.
      typed = c < 0x80 ? static_cast<char>(c) : '?';
      if (typed == 0 || typed == 0x7F) return false;
      break;
    }
  }
  bool swallow = false;
  RunHandler([&] {
    char k = typed;
    edtKeyPress(watched, k);
    swallow = k == 0;
  });
  return swallow;
}

// ------------------------------------------------------------- the search

void TfrmQuendelMain::eveRefresh() {
  // The first assignment below that changes a setting enumerates and frees
  // every window the list, the tree and FCurrentWindow refer to. Until the
  // views are rebuilt, their notifications are ignored; should the search
  // fail on the way, the views show no windows rather than rows that point
  // at freed ones.
  FViewsStale = true;
  FCurrentWindow = nullptr;
  try {
    cmpQuendel->SetSearchFilters({});
    if (chbKind->isChecked()) cmpQuendel->SetSearchFilters(cmpQuendel->SearchFilters() + sfKind);
    if (chbExact->isChecked()) cmpQuendel->SetSearchFilters(cmpQuendel->SearchFilters() + sfExact);
    if (chbClass->isChecked()) cmpQuendel->SetSearchFilters(cmpQuendel->SearchFilters() + sfClass);
    if (chbText->isChecked()) cmpQuendel->SetSearchFilters(cmpQuendel->SearchFilters() + sfText);
    cmpQuendel->SetSearchKind(rgrSearchKind->ItemIndex() == 1 ? wkControl : wkWindow);
    cmpQuendel->SetSearchClass(ToWindowText(edtSearchClass->text()));
    cmpQuendel->SetSearchText(ToWindowText(edtSearchText->text()));
    RefreshWindows();
  } catch (...) {
    ShowNoWindows();
    throw;
  }
}

void TfrmQuendelMain::DropViews() {
  const QSignalBlocker blockList(lsvWindows);
  const QSignalBlocker blockTree(trvWindows);
  lsvWindows->clear();
  trvWindows->clear();
}

QTreeWidgetItem* TfrmQuendelMain::MakeRoot() const {
  auto* root = new QTreeWidgetItem(QStringList(QStringLiteral("Desktop")));
  root->setIcon(0, imlWindows.Picture(0));
  return root;
}

void TfrmQuendelMain::ShowNoWindows() {
  FCurrentWindow = nullptr;
  DropViews();
  SetCountText(CountText(0));
  {
    const QSignalBlocker block(trvWindows);
    QTreeWidgetItem* root = MakeRoot();
    trvWindows->addTopLevelItem(root);
    root->setExpanded(true);
  }
  // Nothing shown refers to a window any more.
  FViewsStale = false;
  ClearWindowInfo();
}

TWindow* TfrmQuendelMain::ItemWindow(const QTreeWidgetItem* item) {
  if (item == nullptr) return nullptr;
  return static_cast<TWindow*>(item->data(0, WindowRole).value<void*>());
}

std::string TfrmQuendelMain::ItemElement(const QTreeWidgetItem* item) {
  if (item == nullptr) return {};
  return item->data(0, ElementRole).toString().toStdString();
}

QRect TfrmQuendelMain::ItemElementRect(const QTreeWidgetItem* item) {
  if (item == nullptr) return {};
  return item->data(0, ElementRectRole).toRect();
}

void TfrmQuendelMain::RefreshWindows() {
  FCurrentWindow = nullptr;
  memDetails->clear();
  // Whatever the component held is freed by the next line.
  FViewsStale = true;
  try {
    cmpQuendel->Refresh();
    const std::int32_t count = cmpQuendel->Count();
    SetCountText(CountText(count));

    {
      UpdateBracket bracket(lsvWindows);
      DropViews();
      PendingItems rows;
      rows.items.reserve(count);
      for (std::int32_t i = 0; i < count; ++i) {
        TWindow* W = cmpQuendel->Items(i);
        auto* item = new QTreeWidgetItem();
        rows.items.push_back(item);
        item->setIcon(0, imlWindows.Picture(W->Kind()));
        item->setText(0, QStringLiteral(" ") + FromWindowText(W->WindowClass()));
        // Cut after conversion: a character of several bytes stays whole.
        item->setText(1, MakeSingleLine(FromWindowText(W->Text())));
        item->setText(2, QString::number(W->Left()));
        item->setText(3, QString::number(W->Top()));
        item->setText(4, QString::number(W->Width()));
        item->setText(5, QString::number(W->Height()));
        for (int c = 2; c <= 5; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, WindowRole, QVariant::fromValue(static_cast<void*>(W)));
      }
      const QSignalBlocker block(lsvWindows);
      lsvWindows->addTopLevelItems(rows.Release());
    }

    {
      UpdateBracket bracket(trvWindows);
      std::unique_ptr<QTreeWidgetItem> root(MakeRoot());
      AddChildNodes(root.get());
      const QSignalBlocker block(trvWindows);
      QTreeWidgetItem* top = root.release();
      trvWindows->addTopLevelItem(top);
      // The root is opened by one level; its children stay closed.
      top->setExpanded(true);
    }
  } catch (...) {
    ShowNoWindows();
    throw;
  }
  FViewsStale = false;

  ClearWindowInfo();
}

QTreeWidgetItem* TfrmQuendelMain::MakeNode(TWindow* W) const {
  auto* node = new QTreeWidgetItem();
  node->setText(0, QStringLiteral("\"") + FromWindowText(W->Text()) + QStringLiteral("\" [") +
                       FromWindowText(W->WindowClass()) + QStringLiteral("]"));
  node->setIcon(0, imlWindows.Picture(W->Kind()));
  node->setData(0, WindowRole, QVariant::fromValue(static_cast<void*>(W)));
  return node;
}

void TfrmQuendelMain::AddChildNodes(QTreeWidgetItem* root) {
  // One parent read per listed window; the shape is decided from these
  // reads alone.
  const std::int32_t count = cmpQuendel->Count();
  const std::vector<std::vector<int>> children = WindowTreeChildren(*cmpQuendel);

  // Nodes are made parent first; each gets its children in one call.
  std::vector<std::pair<QTreeWidgetItem*, int>> pending{{root, count}};
  while (!pending.empty()) {
    const auto [node, index] = pending.back();
    pending.pop_back();
    const std::vector<int>& kids = children[static_cast<std::size_t>(index)];
    if (kids.empty()) continue;
    QList<QTreeWidgetItem*> made;
    made.reserve(static_cast<qsizetype>(kids.size()));
    for (int k : kids) {
      QTreeWidgetItem* child = MakeNode(cmpQuendel->Items(k));
      // A top-level window can be expanded into its elements, which are
      // read only then.
      if (node == root) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      made.push_back(child);
      pending.emplace_back(child, k);
    }
    node->addChildren(made);
  }
}

QTreeWidgetItem* TfrmQuendelMain::MakeElementNode(const a11y::Element& element) const {
  auto* node = new QTreeWidgetItem();
  node->setText(0, QString::fromStdString(ElementLine(element)));
  node->setData(0, ElementRole, QString::fromStdString(element.id));
  const TRect& r = element.rect;
  node->setData(0, ElementRectRole,
                element.hasRect ? QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)) : QRect());
  if (element.childCount != 0) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return node;
}

void TfrmQuendelMain::trvWindowsExpand(QTreeWidgetItem* Node) {
  if (FViewsStale || Node == nullptr || Node->data(0, FetchedRole).toBool()) return;
  const TWindow* W = ItemWindow(Node);
  const std::string id = ItemElement(Node);
  if (W == nullptr && id.empty()) return;  // the root
  Node->setData(0, FetchedRole, true);
  // One level: the window's own elements, or the element's children. An
  // element gone meanwhile has none.
  const std::vector<a11y::Element> elements =
      W != nullptr ? ElementTreeChildren(W->Handle()) : ElementTreeChildren(id);
  PendingItems made;
  made.items.reserve(static_cast<qsizetype>(elements.size()));
  for (const a11y::Element& element : elements) made.items.push_back(MakeElementNode(element));
  const QSignalBlocker block(trvWindows);
  // Before a window's child windows: what is drawn inside it first.
  Node->insertChildren(0, made.Release());
  Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// ------------------------------------------------------------- details

void TfrmQuendelMain::ShowElementInfo(const std::string& id) {
  ClearWindowInfo();
  FCurrentElement = id;
  a11y::Element element;
  // A gone element shows its id and nothing else.
  TElement(id).Read(&element);
  const QString details = QString::fromStdString(ElementDetailsText(element));
  SetDetailsTabStops(details);
  memDetails->setPlainText(details);
  // Its text goes to the memo, where edit mode lets the user change it as
  // a window's (Apply sets it; the element says whether it took it).
  memText->setPlainText(element.hasText ? QString::fromStdString(element.text) : QString());
  FShown.text = memText->toPlainText();
  EnableEditControls();
}

void TfrmQuendelMain::ClearWindowInfo() {
  // With no window selected the edit group is as at start: empty and
  // greyed, so that Apply cannot seem to act on a window no longer shown.
  FCurrentWindow = nullptr;
  FCurrentElement.clear();
  memDetails->clear();
  memText->clear();
  rgrState->SetItemIndex(0);
  chbVisible->setChecked(false);
  chbEnabled->setChecked(false);
  chbStayOnTop->setChecked(false);
  edtLeft->clear();
  edtTop->clear();
  edtWidth->clear();
  edtHeight->clear();
  EnableEditControls();
}

void TfrmQuendelMain::EnableEditControls() {
  // The controls can change a window once edit mode is on and a window is
  // shown; the state group only for a top-level window. Reset stays as it
  // is: without a window it reads nothing.
  // An element shown has only its text to change: the memo and Apply.
  const bool editing = FEditConfirmed && chbEdit->isChecked();
  const bool on = editing && FCurrentWindow != nullptr;
  const bool element = editing && !FCurrentElement.empty();
  for (QWidget* control : grbEdit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->property("Tag").toInt() == 0 && control != btnReset) {
      control->setEnabled(on || (element && (control == memText || control == btnApply)));
    }
  }
  rgrState->setEnabled(on && FCurrentWindow->Kind() == wkWindow);
}

void TfrmQuendelMain::ShowWindowInfo(TWindow* W) {
  FCurrentWindow = W;
  FCurrentElement.clear();
  if (W == nullptr) {
    ClearWindowInfo();
    return;
  }
  QString details = FromWindowText(DetailsText(*W));
  details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  SetDetailsTabStops(details);
  memDetails->setPlainText(details);
  edtLeft->setText(QString::number(W->Left()));
  edtTop->setText(QString::number(W->Top()));
  edtWidth->setText(QString::number(W->Width()));
  edtHeight->setText(QString::number(W->Height()));
  const std::string text = W->Text();
  memText->setPlainText(FromWindowText(text));
  rgrState->SetItemIndex(W->State());
  chbVisible->setChecked(W->Visible());
  chbEnabled->setChecked(W->Enabled());
  chbStayOnTop->setChecked(W->StayOnTop());

  // Apply compares the controls with what they hold now.
  FShown.state = rgrState->ItemIndex();
  FShown.visible = chbVisible->isChecked();
  FShown.stayOnTop = chbStayOnTop->isChecked();
  FShown.left = edtLeft->text();
  FShown.top = edtTop->text();
  FShown.width = edtWidth->text();
  FShown.height = edtHeight->text();
  FShown.text = memText->toPlainText();
  FShown.crlf = text.find("\r\n") != std::string::npos;
  EnableEditControls();
}

void TfrmQuendelMain::lsvWindowsChange() {
  if (FViewsStale) return;
  const QModelIndexList rows = lsvWindows->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    // The selection went away: so do the details.
    ShowWindowInfo(nullptr);
    return;
  }
  // The first selected row in list order.
  const QModelIndex first =
      *std::min_element(rows.begin(), rows.end(),
                        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  ShowWindowInfo(ItemWindow(lsvWindows->topLevelItem(first.row())));
}

void TfrmQuendelMain::trvWindowsChange(QTreeWidgetItem* Node) {
  if (FViewsStale) return;
  if (const std::string id = ItemElement(Node); !id.empty()) {
    ShowElementInfo(id);
    return;
  }
  // No node (the selection went away) or the root: no window.
  ShowWindowInfo(ItemWindow(Node));
}

void TfrmQuendelMain::btnResetClick() { ShowWindowInfo(FCurrentWindow); }

void TfrmQuendelMain::chbEditClick() {
  if (!FEditConfirmed && chbEdit->isChecked()) {
    FEditConfirmed = CurrentUiServices().ConfirmWarning(QStringLiteral("Warning"), WarningText());
  }
  if (FEditConfirmed) {
    EnableEditControls();
    chbEdit->setEnabled(false);
  } else {
    chbEdit->setChecked(false);
  }
}

void TfrmQuendelMain::btnApplyClick() {
  if (!FCurrentElement.empty()) {
    ApplyElementText();
    return;
  }
  TWindow* W = FCurrentWindow;
  if (W == nullptr) return;
  // The values are taken in a fixed order, and each is written only when
  // the user changed it (see ShownValues); a value written becomes the one
  // the next Apply compares with. Nothing is read back from the window.
  const int state = rgrState->ItemIndex();
  const bool stateWritten = state != FShown.state;
  if (stateWritten) {
    W->SetState(static_cast<TWindowState>(state));
    FShown.state = state;
  }
  // Showing a window in a state shows it even when it was hidden, so after
  // a state write the visibility is written as well: the window ends as
  // the check box says. An unchanged one is not written otherwise: a
  // control reads as hidden while its parent is, and hiding it would keep
  // it hidden once the parent shows again.
  const bool visible = chbVisible->isChecked();
  if (stateWritten || visible != FShown.visible) {
    W->SetVisible(visible);
    FShown.visible = visible;
  }
  // Enabling an enabled window or disabling a disabled one changes nothing:
  // this value is written as it stands.
  W->SetEnabled(chbEnabled->isChecked());
  // Setting the stay-on-top value, even the same one, raises the window to
  // the top of its group: only a change is written.
  const bool stayOnTop = chbStayOnTop->isChecked();
  if (stayOnTop != FShown.stayOnTop) {
    W->SetStayOnTop(stayOnTop);
    FShown.stayOnTop = stayOnTop;
  }
  // The shown position and size were read at selection, before the state
  // step above (a minimized window reads as its icon), so an edit that
  // still holds its shown value is not written. A changed edit is converted
  // just before its own step: a text that is not a number stops here, and
  // the steps already taken stay.
  const auto applyNumber = [W](const QLineEdit* edit, QString& shown,
                               void (TWindow::*set)(std::int32_t) const) {
    const QString text = edit->text();
    if (text == shown) return;
    (W->*set)(StrToInt(ToWindowText(text)));
    shown = text;
  };
  applyNumber(edtLeft, FShown.left, &TWindow::SetLeft);
  applyNumber(edtTop, FShown.top, &TWindow::SetTop);
  applyNumber(edtWidth, FShown.width, &TWindow::SetWidth);
  applyNumber(edtHeight, FShown.height, &TWindow::SetHeight);
  // An unedited text is not written: the memo holds at most what one read
  // gives (TWindow::MaxTextLength bytes), and writing that back would cut a
  // longer text. An edited one gets the window's own line breaks.
  const QString edited = memText->toPlainText();
  if (edited != FShown.text) {
    std::string text = ToWindowText(edited);
    if (FShown.crlf) {
      std::string crlf;
      crlf.reserve(text.size());
      for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      text = std::move(crlf);
    }
    W->SetText(text);
    FShown.text = edited;
  }
}

void TfrmQuendelMain::ApplyElementText() {
  // As for a window, an unedited text is not written.
  const QString edited = memText->toPlainText();
  if (edited == FShown.text) return;
  const std::string id = FCurrentElement;
  std::string why;
  const a11y::Outcome outcome = TElement(id).SetText(edited.toStdString(), &why);
  // Not editable, or the application kept its text: the reason, and the
  // details then show what the element holds.
  if (outcome != a11y::Outcome::kDone) CurrentUiServices().ShowError(ApplicationTitle, QString::fromStdString(why));
  ShowElementInfo(id);
}

void TfrmQuendelMain::edtKeyPress(QObject* /*Sender*/, char& Key) {
  if (Key == '+' || Key == '-' || (Key >= '0' && Key <= '9')) return;
  Key = 0;
  CurrentUiServices().Beep();
}

}  // namespace quendel::demo
