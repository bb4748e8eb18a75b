// The main window on the simulated desktop: layout and start-up state, the
// search and what it shows, selection and details, edit mode, Apply and
// Reset, and the position edits' key filter. The dialogs are answered by
// RecordingUiServices; the journal of the simulated desktop shows what each
// action asked of the window manager.
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "DemoTestSupport.h"
#include "QuendelMain.h"

using namespace quendel;
using namespace quendel::demo;
using namespace quendel::demo::test;
using quendel::sim::SimDesktop;

namespace {

int Scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// The tree as indented lines, two blanks per level.
QStringList TreeLines(const QTreeWidget* tree) {
  QStringList lines;
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item,
                                                               int depth) {
    lines << QString(depth * 2, ' ') + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return lines;
}

// The journal lines expected for one window: "%1" stands for its handle
// as the journal writes it.
QStringList ForWindow(const QStringList& lines, WindowHandle h) {
  const QString handle = QString::asprintf("0x%08X", static_cast<unsigned>(h));
  QStringList out;
  for (const QString& line : lines) out << QString(line).replace(QStringLiteral("%1"), handle);
  return out;
}

QStringList ListRow(const QTreeWidget* list, int row) {
  QStringList cells;
  const QTreeWidgetItem* item = list->topLevelItem(row);
  for (int c = 0; c < list->columnCount(); ++c) cells << item->text(c);
  return cells;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh desktop, dialogs and main window for every test.
  struct Fixture {
    SimDesktop desk;
    wm::ScopedWindowManager scope{desk};
    RecordingUiServices dialogs;
    ScopedUiServices dialogScope{dialogs};
    SmallDesktop windows{desk};
    TfrmQuendelMain form;

    std::size_t Enumerations() const { return desk.Calls("EnumWindows").size(); }
    std::size_t Beeps() const { return desk.Calls("MessageBeep").size(); }
    void Search() { QTest::mouseClick(form.btnRefresh, Qt::LeftButton); }
    int RowOf(WindowHandle h) const {
      for (int i = 0; i < form.lsvWindows->topLevelItemCount(); ++i)
        if (TfrmQuendelMain::ItemWindow(form.lsvWindows->topLevelItem(i))->Handle() == h) return i;
      return -1;
    }
    void SelectRow(WindowHandle h) {
      form.lsvWindows->setCurrentItem(form.lsvWindows->topLevelItem(RowOf(h)));
    }
    void EnableEdit() {
      dialogs.answers.push_back(true);
      QTest::mouseClick(form.chbEdit, Qt::LeftButton);
    }
  };

 private slots:
  // ---------------------------------------------------------------- layout

  void controlsUnderTheirNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");  // 96-dpi figures; labels: left and top only
    QTest::newRow("pnlSearchOptions") << "pnlSearchOptions" << "QWidget" << "frmQuendelMain" << QRect(0, 0, 580, 69);
    QTest::newRow("pgcWindows") << "pgcWindows" << "QTabWidget" << "frmQuendelMain" << QRect(0, 69, 580, 131);
    QTest::newRow("pnlSplit") << "pnlSplit" << "QWidget" << "frmQuendelMain" << QRect(0, 200, 580, 4);
    QTest::newRow("pnlBottom") << "pnlBottom" << "QWidget" << "frmQuendelMain" << QRect(0, 204, 580, 227);
    QTest::newRow("grbSearchFilters") << "grbSearchFilters" << "QGroupBox" << "pnlSearchOptions" << QRect(8, 4, 137, 57);
    QTest::newRow("chbKind") << "chbKind" << "QCheckBox" << "grbSearchFilters" << QRect(8, 16, 57, 17);
    QTest::newRow("chbExact") << "chbExact" << "QCheckBox" << "grbSearchFilters" << QRect(8, 32, 57, 17);
    QTest::newRow("chbClass") << "chbClass" << "QCheckBox" << "grbSearchFilters" << QRect(68, 16, 57, 17);
    QTest::newRow("chbText") << "chbText" << "QCheckBox" << "grbSearchFilters" << QRect(68, 32, 57, 17);
    QTest::newRow("rgrSearchKind") << "rgrSearchKind" << "quendel::demo::TRadioGroup" << "pnlSearchOptions" << QRect(156, 4, 77, 57);
    QTest::newRow("lblSearchClass") << "lblSearchClass" << "QLabel" << "pnlSearchOptions" << QRect(244, 16, 0, 0);
    QTest::newRow("edtSearchClass") << "edtSearchClass" << "QLineEdit" << "pnlSearchOptions" << QRect(276, 12, 173, 21);
    QTest::newRow("SearchText") << "SearchText" << "QLabel" << "pnlSearchOptions" << QRect(244, 44, 0, 0);
    QTest::newRow("edtSearchText") << "edtSearchText" << "QLineEdit" << "pnlSearchOptions" << QRect(276, 40, 173, 21);
    QTest::newRow("btnRefresh") << "btnRefresh" << "QPushButton" << "pnlSearchOptions" << QRect(464, 36, 105, 25);
    QTest::newRow("lsvWindows") << "lsvWindows" << "QTreeWidget" << "tshList" << QRect();  // fills
    QTest::newRow("trvWindows") << "trvWindows" << "QTreeWidget" << "tshTree" << QRect();  // fills
    QTest::newRow("pnlButtons") << "pnlButtons" << "QWidget" << "pnlBottom" << QRect(245, 0, 335, 227);
    QTest::newRow("memDetails") << "memDetails" << "QPlainTextEdit" << "pnlBottom" << QRect(0, 0, 245, 227);
    QTest::newRow("chbEdit") << "chbEdit" << "QCheckBox" << "pnlButtons" << QRect(13, 0, 92, 17);
    QTest::newRow("grbEdit") << "grbEdit" << "QGroupBox" << "pnlButtons" << QRect(12, 16, 313, 201);
    QTest::newRow("lblLeft") << "lblLeft" << "QLabel" << "grbEdit" << QRect(212, 20, 0, 0);
    QTest::newRow("lblTop") << "lblTop" << "QLabel" << "grbEdit" << QRect(212, 44, 0, 0);
    QTest::newRow("lblWidth") << "lblWidth" << "QLabel" << "grbEdit" << QRect(212, 72, 0, 0);
    QTest::newRow("lblHeight") << "lblHeight" << "QLabel" << "grbEdit" << QRect(212, 96, 0, 0);
    QTest::newRow("lblText") << "lblText" << "QLabel" << "grbEdit" << QRect(12, 77, 0, 0);
    QTest::newRow("btnApply") << "btnApply" << "QPushButton" << "grbEdit" << QRect(212, 164, 89, 25);
    QTest::newRow("edtLeft") << "edtLeft" << "QLineEdit" << "grbEdit" << QRect(252, 16, 49, 21);
    QTest::newRow("edtTop") << "edtTop" << "QLineEdit" << "grbEdit" << QRect(252, 40, 49, 21);
    QTest::newRow("edtWidth") << "edtWidth" << "QLineEdit" << "grbEdit" << QRect(252, 68, 49, 21);
    QTest::newRow("edtHeight") << "edtHeight" << "QLineEdit" << "grbEdit" << QRect(252, 92, 49, 21);
    QTest::newRow("rgrState") << "rgrState" << "quendel::demo::TRadioGroup" << "grbEdit" << QRect(12, 12, 93, 61);
    QTest::newRow("chbVisible") << "chbVisible" << "QCheckBox" << "grbEdit" << QRect(116, 20, 81, 17);
    QTest::newRow("chbEnabled") << "chbEnabled" << "QCheckBox" << "grbEdit" << QRect(116, 36, 85, 17);
    QTest::newRow("chbStayOnTop") << "chbStayOnTop" << "QCheckBox" << "grbEdit" << QRect(116, 52, 85, 17);
    QTest::newRow("memText") << "memText" << "QPlainTextEdit" << "grbEdit" << QRect(12, 92, 181, 97);
    QTest::newRow("btnReset") << "btnReset" << "QPushButton" << "grbEdit" << QRect(212, 132, 89, 25);
  }
  void controlsUnderTheirNames() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    Fixture f;
    auto* w = f.form.findChild<QWidget*>(name);
    QVERIFY2(w != nullptr, qPrintable(name));
    QVERIFY2(w->inherits(kind.toLatin1()), w->metaObject()->className());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    if (geometry == QRect()) {
      QCOMPARE(w->geometry(), w->parentWidget()->rect());  // fills its page
      return;
    }
    const double s = f.form.LayoutScale();
    const QRect g = w->geometry();
    QVERIFY2(qAbs(g.x() - Scaled(geometry.x(), s)) <= 1 && qAbs(g.y() - Scaled(geometry.y(), s)) <= 1,
             qPrintable(QStringLiteral("at %1,%2").arg(g.x()).arg(g.y())));
    if (geometry.width() > 0) {
      QVERIFY2(qAbs(g.width() - Scaled(geometry.width(), s)) <= 1 &&
                   qAbs(g.height() - Scaled(geometry.height(), s)) <= 1,
               qPrintable(QStringLiteral("size %1x%2").arg(g.width()).arg(g.height())));
    }
  }

  void startState() {
    Fixture f;
    TfrmQuendelMain& m = f.form;
    QCOMPARE(m.windowTitle(), QStringLiteral("Halvory Quendel Demo"));
    QCOMPARE(m.pgcWindows->count(), 2);
    QCOMPARE(m.pgcWindows->tabText(0), QStringLiteral("List"));
    QCOMPARE(m.pgcWindows->tabText(1), QStringLiteral("Tree"));
    QCOMPARE(m.pgcWindows->currentWidget(), m.tshList);
    QCOMPARE(m.lblWindows->text(), QStringLiteral("0 window(s) found"));
    QCOMPARE(m.rgrSearchKind->ItemIndex(), 0);
    QCOMPARE(m.rgrState->ItemIndex(), 0);
    QVERIFY(!m.windowIcon().isNull());
    QVERIFY(!m.EditConfirmed());
    QCOMPARE(m.CurrentWindow(), nullptr);
    QCOMPARE(m.cmpQuendel->Count(), 0);
    QVERIFY2(f.desk.Journal().empty(), "creating the window enumerates nothing");

    // The edit group: all sixteen disabled except Reset; the box enabled.
    const QList<QWidget*> group = m.grbEdit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(group.size(), 16);
    for (QWidget* w : group) QCOMPARE(w->isEnabled(), w == m.btnReset);
    QVERIFY(m.grbEdit->isEnabled());
    QVERIFY(m.grbEdit->title().isEmpty());
    QVERIFY(m.chbEdit->isEnabled() && !m.chbEdit->isChecked());

    // Tags: 1 on the count label and the search button, 0 elsewhere.
    for (QWidget* w : m.findChildren<QWidget*>()) {
      const bool tagged = w == m.lblWindows || w == m.btnRefresh;
      QCOMPARE(w->property("Tag").toInt(), tagged ? 1 : 0);
    }
    QCOMPARE(m.rgrState->property("HelpContext").toInt(), 76);
    QCOMPARE(m.chbStayOnTop->property("HelpContext").toInt(), 79);

    // Every label shows plain text; the edits have no length limit.
    for (QLabel* label : m.findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(m.edtLeft->maxLength(), INT_MAX);

    // The list: six columns in report style, no sorting on a header click.
    const QStringList headers{"Class", "Text", "Left", "Top", "Width", "Height"};
    QCOMPARE(m.lsvWindows->columnCount(), 6);
    for (int c = 0; c < 6; ++c) QCOMPARE(m.lsvWindows->headerItem()->text(c), headers[c]);
    QCOMPARE(m.lsvWindows->headerItem()->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
    QVERIFY(!m.lsvWindows->header()->sectionsClickable());
    QVERIFY(!m.lsvWindows->isSortingEnabled());
    QCOMPARE(m.lsvWindows->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(m.lsvWindows->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(m.lsvWindows->columnWidth(1), Scaled(198, m.LayoutScale()));
    QCOMPARE(m.trvWindows->indentation(), Scaled(19, m.LayoutScale()));
  }

  void tabOrder() {
    Fixture f;
    const QStringList expected{"chbKind", "chbExact", "chbClass", "chbText", "rgrSearchKindItem0",
                               "rgrSearchKindItem1", "edtSearchClass", "edtSearchText",
                               "btnRefresh", "pgcWindows", "lsvWindows", "trvWindows", "chbEdit",
                               "rgrStateItem0", "rgrStateItem1", "rgrStateItem2", "chbVisible",
                               "chbEnabled", "chbStayOnTop", "edtLeft", "edtTop", "edtWidth",
                               "edtHeight", "memText", "btnReset", "btnApply", "memDetails"};
    QStringList chain;
    QWidget* w = f.form.chbKind;
    do {
      if (expected.contains(w->objectName())) chain << w->objectName();
      w = w->nextInFocusChain();
    } while (w != f.form.chbKind);
    if (chain != expected) qDebug() << chain;
    QCOMPARE(chain, expected);
  }

  void resizeGrowsOnlyThePagesAndTheDetails() {
    Fixture f;
    TfrmQuendelMain& m = f.form;
    const QRect search = m.pnlSearchOptions->geometry();
    const QRect pages = m.pgcWindows->geometry();
    const QRect details = m.memDetails->geometry();
    const QRect buttons = m.pnlButtons->geometry();
    const QRect refresh = m.btnRefresh->geometry();
    const QRect group = m.grbEdit->geometry();
    const int countRight = m.lblWindows->geometry().right();

    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    m.resize(m.width() + 200, m.height() + 100);
    QTRY_COMPARE(m.pnlSearchOptions->geometry(), search.adjusted(0, 0, 200, 0));
    QCOMPARE(m.pgcWindows->geometry(), pages.adjusted(0, 0, 200, 100));
    QCOMPARE(m.pnlSplit->geometry().bottom() + 1, m.pnlBottom->y());
    QCOMPARE(m.pnlBottom->geometry().bottom() + 1, m.height());
    QCOMPARE(m.memDetails->geometry(), details.adjusted(0, 0, 200, 0));
    QCOMPARE(m.pnlButtons->geometry(), buttons.translated(200, 0));
    QCOMPARE(m.btnRefresh->geometry(), refresh);
    QCOMPARE(m.grbEdit->geometry(), group);
    QCOMPARE(m.lblWindows->geometry().right(), countRight);
    QCOMPARE(m.lsvWindows->geometry(), m.tshList->rect());
  }

  // The list's Text column takes what the list gains or loses in width, so
  // that long titles get the room; the other columns keep theirs. A width
  // the user gives the column is where it counts from afterwards.
  void theTextColumnTakesTheExtraWidth() {
    Fixture f;
    TfrmQuendelMain& m = f.form;
    QTreeWidget* list = m.lsvWindows;
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QList<int> widths;
    for (int c = 0; c < 6; ++c) widths << list->columnWidth(c);
    // Qt's page is a little wider than the stored one: the column has that.
    QVERIFY(widths[1] >= Scaled(198, m.LayoutScale()));

    m.resize(m.width() + 300, m.height());
    QTRY_COMPARE(list->columnWidth(1), widths[1] + 300);
    for (int c : {0, 2, 3, 4, 5}) QCOMPARE(list->columnWidth(c), widths[c]);
    m.resize(m.width() - 300, m.height());
    QTRY_COMPARE(list->columnWidth(1), widths[1]);

    list->header()->resizeSection(1, 100);
    m.resize(m.width() + 50, m.height());
    QTRY_COMPARE(list->columnWidth(1), 150);
    // Narrower than the column can be: it keeps its least width, and has
    // it all back when the window grows again.
    m.resize(m.width() - 400, m.height());
    QTRY_COMPARE(list->columnWidth(1), list->header()->minimumSectionSize());
    m.resize(m.width() + 400, m.height());
    QTRY_COMPARE(list->columnWidth(1), 150);
  }

  // Each edit's label names it for screen readers and other accessibility
  // tools (the label's buddy).
  void editsAreNamedByTheirLabels() {
    Fixture f;
    TfrmQuendelMain& m = f.form;
    const struct {
      QWidget* edit;
      QLabel* label;
      const char* name;
    } cases[] = {
        {m.edtSearchClass, m.lblSearchClass, "Class"}, {m.edtSearchText, m.SearchText, "Text"},
        {m.edtLeft, m.lblLeft, "Left"},                {m.edtTop, m.lblTop, "Top"},
        {m.edtWidth, m.lblWidth, "Width"},             {m.edtHeight, m.lblHeight, "Height"},
        {m.memText, m.lblText, "Text"},
    };
    for (const auto& c : cases) {
      QCOMPARE(c.label->buddy(), c.edit);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.edit);
      QVERIFY2(accessible != nullptr, qPrintable(c.edit->objectName()));
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(c.name));
    }
  }

  void firstShowSearchesAndCentres() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QCOMPARE(f.Enumerations(), std::size_t{1});
    QCOMPARE(f.form.lsvWindows->topLevelItemCount(), 7);
    QCOMPARE(f.form.lblWindows->text(), QStringLiteral("7 window(s) found"));
    QCOMPARE(f.form.pgcWindows->currentWidget(), f.form.tshList);
    QVERIFY(f.form.lsvWindows->selectedItems().isEmpty());
    const QRect screen = f.form.screen()->geometry();
    const QRect frame = f.form.frameGeometry();
    QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 8);
    // Switching pages runs no search.
    f.form.pgcWindows->setCurrentIndex(1);
    QCOMPARE(f.Enumerations(), std::size_t{1});
  }

  // ---------------------------------------------------------------- search

  void searchFilters_data() {
    QTest::addColumn<QString>("boxes");  // K(ind) E(xact) C(lass) T(ext)
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("classes");  // the list's class column
    QTest::newRow("no filter") << "" << 0 << "ignored" << "ignored"
                               << QStringList{" AppFrame", " Button", " Static", " Edit", " Notepad", " Edit", " #32770"};
    QTest::newRow("kind window") << "K" << 0 << "" << "" << QStringList{" AppFrame", " Notepad", " #32770"};
    QTest::newRow("kind control") << "K" << 1 << "" << "" << QStringList{" Button", " Static", " Edit", " Edit"};
    QTest::newRow("class substring, any case") << "C" << 0 << "dIT" << "" << QStringList{" Edit", " Edit"};
    QTest::newRow("class exact") << "CE" << 0 << "edit" << "" << QStringList{" Edit", " Edit"};
    QTest::newRow("class exact refuses a part") << "CE" << 0 << "edi" << "" << QStringList{};
    QTest::newRow("text substring") << "T" << 0 << "" << "WINDOW" << QStringList{" AppFrame"};
    QTest::newRow("text exact, empty text") << "TE" << 0 << "" << "" << QStringList{" Edit"};
    QTest::newRow("all four") << "KECT" << 1 << "button" << "ok" << QStringList{" Button"};
  }
  void searchFilters() {
    QFETCH(QString, boxes);
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QStringList, classes);
    Fixture f;
    TfrmQuendelMain& m = f.form;
    m.chbKind->setChecked(boxes.contains('K'));
    m.chbExact->setChecked(boxes.contains('E'));
    m.chbClass->setChecked(boxes.contains('C'));
    m.chbText->setChecked(boxes.contains('T'));
    m.rgrSearchKind->SetItemIndex(kind);
    m.edtSearchClass->setText(className);
    m.edtSearchText->setText(text);
    f.Search();
    QStringList shown;
    for (int i = 0; i < m.lsvWindows->topLevelItemCount(); ++i) shown << m.lsvWindows->topLevelItem(i)->text(0);
    QCOMPARE(shown, classes);
    QCOMPARE(m.lblWindows->text(), QString::number(classes.size()) + " window(s) found");
  }

  // How often one press of "Find windows" enumerates: once for every
  // setting that changes, and once more to refresh.
  void enumerationsPerSearch_data() {
    QTest::addColumn<int>("boxesBefore");
    QTest::addColumn<int>("boxesNow");
    QTest::addColumn<bool>("kindChanged");
    QTest::addColumn<int>("enumerations");
    QTest::newRow("nothing changed") << 0 << 0 << false << 1;
    QTest::newRow("kind changed") << 0 << 0 << true << 2;
    QTest::newRow("1 box, none before: k + 1") << 0 << 1 << false << 2;
    QTest::newRow("4 boxes, none before: k + 1") << 0 << 4 << false << 5;
    QTest::newRow("1 box again: k + 2") << 1 << 1 << false << 3;
    QTest::newRow("4 boxes again: k + 2") << 4 << 4 << false << 6;
    QTest::newRow("4 boxes and kind: nine") << 4 << 4 << true << 7;
  }
  void enumerationsPerSearch() {
    QFETCH(int, boxesBefore);
    QFETCH(int, boxesNow);
    QFETCH(bool, kindChanged);
    QFETCH(int, enumerations);
    Fixture f;
    const QList<QCheckBox*> boxes{f.form.chbKind, f.form.chbExact, f.form.chbClass, f.form.chbText};
    for (int i = 0; i < 4; ++i) boxes[i]->setChecked(i < boxesBefore);
    f.Search();
    for (int i = 0; i < 4; ++i) boxes[i]->setChecked(i < boxesNow);
    if (kindChanged) f.form.rgrSearchKind->SetItemIndex(1);
    f.desk.ClearJournal();
    f.Search();
    QCOMPARE(int(f.Enumerations()), enumerations);
  }

  void listRows() {
    Fixture f;
    f.desk.Find(f.windows.notepad)->setup.text = std::string(2000, 'n');
    f.Search();
    TfrmQuendelMain& m = f.form;
    QCOMPARE(m.lsvWindows->topLevelItemCount(), 7);
    // A child left of and above its parent's client area; CR LF becomes one blank.
    QCOMPARE(ListRow(m.lsvWindows, 3), (QStringList{" Edit", "hello world", "-5", "-7", "205", "87"}));
    QCOMPARE(ListRow(m.lsvWindows, 0), (QStringList{" AppFrame", "Main Window", "0", "0", "400", "300"}));
    QCOMPARE(m.lsvWindows->topLevelItem(4)->text(1), QString(1025, 'n'));
    QCOMPARE(m.lsvWindows->topLevelItem(5)->text(1), QString());
    QCOMPARE(m.lsvWindows->topLevelItem(3)->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
    // Pictures by kind: the window and the button.
    const QImage window = m.imlWindows.Picture(0).pixmap(16, 16).toImage();
    QCOMPARE(m.lsvWindows->topLevelItem(0)->icon(0).pixmap(16, 16).toImage(), window);
    QCOMPARE(m.lsvWindows->topLevelItem(1)->icon(0).pixmap(16, 16).toImage(),
             m.imlWindows.Picture(1).pixmap(16, 16).toImage());
    QCOMPARE(TfrmQuendelMain::ItemWindow(m.lsvWindows->topLevelItem(6))->Handle(), f.windows.dialog);
  }

  // The list keeps the first 1025 characters of a text, whatever their
  // size in bytes: a character is never cut in half.
  void listCellOfALongNonAsciiText_data() {
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QByteArray>("character");  // in the desktop's code page
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8, two bytes") << uint(wm::CP_UTF8) << QByteArray("\xC3\xA4") << QStringLiteral("\u00E4");
    QTest::newRow("UTF-8, three bytes") << uint(wm::CP_UTF8) << QByteArray("\xE2\x82\xAC") << QStringLiteral("\u20AC");
    QTest::newRow("UTF-8, four bytes: a surrogate pair")
        << uint(wm::CP_UTF8) << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("code page 1251") << 1251u << QByteArray("\xE4") << QStringLiteral("\u0434");
  }
  void listCellOfALongNonAsciiText() {
    QFETCH(uint, codePage);
    QFETCH(QByteArray, character);
    QFETCH(QString, shown);
    Fixture f;
    f.desk.SetCodePage(codePage);
    f.desk.Find(f.windows.notepad)->setup.text = character.repeated(2000).toStdString();
    f.Search();
    const QString cell = f.form.lsvWindows->topLevelItem(f.RowOf(f.windows.notepad))->text(1);
    QCOMPARE(cell, shown.repeated(1025));
  }

  void treeShapeAndOrder() {
    Fixture f;
    f.desk.Find(f.windows.notepad)->setup.text = std::string(2000, 'n');
    f.Search();
    const QString pad(2000, 'n');
    QCOMPARE(TreeLines(f.form.trvWindows),
             (QStringList{"Desktop",
                          "  \"" + pad + "\" [Notepad]",
                          "    \"\" [Edit]",
                          "  \"Main Window\" [AppFrame]",
                          "    \"Dialog\" [#32770]",
                          "    \"hello\r\nworld\" [Edit]",
                          "    \"OK\" [Button]",
                          "      \"inner\" [Static]"}));
    QTreeWidgetItem* root = f.form.trvWindows->topLevelItem(0);
    QVERIFY(root->isExpanded());
    QVERIFY(!root->child(0)->isExpanded());
    QCOMPARE(TfrmQuendelMain::ItemWindow(root), nullptr);
    QCOMPARE(TfrmQuendelMain::ItemWindow(root->child(1))->Handle(), f.windows.main);
  }

  void treeLeavesOutWindowsWhoseParentIsNotListed() {
    Fixture f;
    f.form.chbKind->setChecked(true);
    f.form.rgrSearchKind->SetItemIndex(1);
    f.Search();
    QCOMPARE(f.form.lsvWindows->topLevelItemCount(), 4);
    QCOMPARE(TreeLines(f.form.trvWindows), QStringList{"Desktop"});
  }

  void emptyDesktop() {
    SimDesktop desk;
    wm::ScopedWindowManager scope{desk};
    TfrmQuendelMain form;
    form.btnRefresh->click();
    QCOMPARE(form.lblWindows->text(), QStringLiteral("0 window(s) found"));
    QCOMPARE(form.lsvWindows->topLevelItemCount(), 0);
    QCOMPARE(TreeLines(form.trvWindows), QStringList{"Desktop"});
  }

  void countLabelKeepsItsRightEdge() {
    Fixture f;
    const int right = f.form.lblWindows->geometry().right();
    const int shortWidth = f.form.lblWindows->width();
    for (int i = 0; i < 2000; ++i) f.desk.CreateTopLevel("Many", "", {0, 0, 10, 10});
    f.Search();
    QCOMPARE(f.form.lblWindows->text(), QStringLiteral("2007 window(s) found"));
    QVERIFY(f.form.lblWindows->width() > shortWidth);
    QCOMPARE(f.form.lblWindows->geometry().right(), right);
  }

  // Window texts and class names come from other programs: markup in them
  // is shown literally everywhere.
  void untrustedTextIsPlain() {
    Fixture f;
    const std::string markup = "<b>x</b><img src=\"file:///etc/passwd\">";
    const WindowHandle rich = f.desk.CreateTopLevel("<i>Cls</i>", markup, {0, 0, 50, 50});
    f.Search();
    TfrmQuendelMain& m = f.form;
    const int row = f.RowOf(rich);
    QCOMPARE(m.lsvWindows->topLevelItem(row)->text(0), QStringLiteral(" <i>Cls</i>"));
    QCOMPARE(m.lsvWindows->topLevelItem(row)->text(1), QString::fromStdString(markup));
    QCOMPARE(m.trvWindows->topLevelItem(0)->child(0)->text(0),
             "\"" + QString::fromStdString(markup) + "\" [<i>Cls</i>]");
    f.SelectRow(rich);
    QCOMPARE(m.memText->toPlainText(), QString::fromStdString(markup));
    // The error box gets the edit's text as typed.
    f.EnableEdit();
    m.edtLeft->setText("<b>1</b>");
    QTest::mouseClick(m.btnApply, Qt::LeftButton);
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(f.dialogs.errors[0].text, QStringLiteral("'<b>1</b>' is not a valid integer value."));
  }

  // The search frees every window that the list, the tree and the details
  // refer to before the views are rebuilt. A selection notification that
  // arrives in between (here: a row selected while the window manager is
  // enumerating) must not reach a freed window. Under AddressSanitizer any
  // such read fails the test.
  void noNotificationReachesAFreedWindow() {
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.edit);
    QVERIFY(f.form.CurrentWindow() != nullptr);
    bool armed = true;
    f.desk.SetCallHook([&](const sim::Call& call) {
      if (call.op != "EnumWindows" || !armed) return;
      armed = false;
      f.form.lsvWindows->setCurrentItem(f.form.lsvWindows->topLevelItem(1));
      f.form.trvWindows->setCurrentItem(f.form.trvWindows->topLevelItem(0)->child(0));
    });
    f.form.chbKind->setChecked(true);
    f.Search();
    QVERIFY(!armed);
    QCOMPARE(f.form.CurrentWindow(), nullptr);
    QVERIFY(f.form.memDetails->toPlainText().isEmpty());
    QVERIFY(f.form.lsvWindows->selectedItems().isEmpty());
    f.desk.SetCallHook({});
    // Apply after the search acts on no window.
    f.desk.ClearJournal();
    f.EnableEdit();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QVERIFY(Commands(f.desk).isEmpty());
    // And selecting again works on the new windows.
    f.SelectRow(f.windows.notepad);
    QCOMPARE(f.form.CurrentWindow()->Handle(), f.windows.notepad);
  }

  // An exception that leaves a handler is shown in the error box and the
  // program carries on; at first showing the box comes first, then the
  // window, which shows an empty result.
  void failedFirstSearchIsReported() {
    Fixture f;
    int failures = 1;
    f.desk.SetCallHook([&](const sim::Call& call) {
      if (call.op == "EnumWindows" && failures-- > 0) throw std::runtime_error("Display lost");
    });
    f.form.show();
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(f.dialogs.errors[0].title, QStringLiteral("Halvory Quendel Demo"));
    QCOMPARE(f.dialogs.errors[0].text, QStringLiteral("Display lost."));
    QVERIFY(f.form.isVisible());
    QCOMPARE(f.form.lblWindows->text(), QStringLiteral("0 window(s) found"));
    QCOMPARE(TreeLines(f.form.trvWindows), QStringList{"Desktop"});
    f.Search();
    QCOMPARE(f.form.lsvWindows->topLevelItemCount(), 7);
  }

  // A search that fails, wherever it fails, shows what a search that found
  // nothing shows: no rows, the tree's bare root, "0 window(s) found" and
  // no details; never the old count or rows that point at freed windows.
  void failedSearchShowsNoWindows_data() {
    QTest::addColumn<QString>("op");            // the call that throws
    QTest::addColumn<bool>("settingChanged");   // the kind filter switched on
    QTest::newRow("enumeration for a changed setting") << "EnumWindows" << true;
    QTest::newRow("enumeration of the refresh") << "EnumWindows" << false;
    QTest::newRow("reading a row of the list") << "GetClassNameA" << false;
    QTest::newRow("reading a parent for the tree") << "GetParent" << false;
  }
  void failedSearchShowsNoWindows() {
    QFETCH(QString, op);
    QFETCH(bool, settingChanged);
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.edit);
    QCOMPARE(f.form.lblWindows->text(), QStringLiteral("7 window(s) found"));
    bool armed = true;
    f.desk.SetCallHook([&](const sim::Call& call) {
      if (armed && call.op == op.toStdString()) {
        armed = false;
        throw std::runtime_error("Display lost");
      }
    });
    if (settingChanged) f.form.chbKind->setChecked(true);
    f.Search();
    QVERIFY(!armed);
    TfrmQuendelMain& m = f.form;
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(f.dialogs.errors[0].text, QStringLiteral("Display lost."));
    QCOMPARE(m.lblWindows->text(), QStringLiteral("0 window(s) found"));
    QCOMPARE(m.lsvWindows->topLevelItemCount(), 0);
    QCOMPARE(TreeLines(m.trvWindows), QStringList{"Desktop"});
    QVERIFY(m.trvWindows->topLevelItem(0)->isExpanded());
    QCOMPARE(TfrmQuendelMain::ItemWindow(m.trvWindows->topLevelItem(0)), nullptr);
    QCOMPARE(m.CurrentWindow(), nullptr);
    QVERIFY(m.memDetails->toPlainText().isEmpty());
    QVERIFY(m.edtLeft->text().isEmpty() && m.edtHeight->text().isEmpty());
    QVERIFY(!m.chbVisible->isChecked());
    // Selecting the root does nothing; the next search works.
    m.trvWindows->setCurrentItem(m.trvWindows->topLevelItem(0));
    QCOMPARE(m.CurrentWindow(), nullptr);
    f.Search();
    QCOMPARE(m.lsvWindows->topLevelItemCount(), settingChanged ? 3 : 7);
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
  }

  // A window that disappears between the enumeration and the reads of the
  // list shows empty values and hangs under the root.
  void windowGoneDuringTheBuild() {
    Fixture f;
    bool gone = false;
    f.desk.SetCallHook([&](const sim::Call& call) {
      if (call.op == "GetClassNameA" && !gone) {
        gone = true;
        f.desk.Destroy(f.windows.notepad);
      }
    });
    f.Search();
    f.desk.SetCallHook({});
    QCOMPARE(f.form.lsvWindows->topLevelItemCount(), 7);
    const int row = f.RowOf(f.windows.notepad);
    QCOMPARE(ListRow(f.form.lsvWindows, row), (QStringList{" ", "", "0", "0", "0", "0"}));
    QCOMPARE(TreeLines(f.form.trvWindows).count(QStringLiteral("  \"\" []")), 2);
  }

  // The tree reads each listed window's parent once: the reads grow in
  // step with the number of windows, not with its square.
  void parentReadsGrowLinearly() {
    auto parentReads = [](int windows) {
      SimDesktop desk;
      wm::ScopedWindowManager scope{desk};
      for (int i = 0; i < windows; ++i) {
        const WindowHandle top = desk.CreateTopLevel("Top", "t", {0, 0, 10, 10});
        desk.CreateChild(top, "Child", "c", {0, 0, 5, 5});
      }
      TfrmQuendelMain form;
      desk.ClearJournal();
      form.RefreshWindows();
      return desk.Calls("GetParent").size();
    };
    const std::size_t small = parentReads(50);
    QCOMPARE(parentReads(100), 2 * small);
  }

  // --------------------------------------------------------------- details

  void detailsOfASelectedRow() {
    Fixture f;
    f.desk.Find(f.windows.main)->setup.menu = 0xABCD;
    f.Search();
    f.SelectRow(f.windows.main);
    const std::string hex = ToHex(static_cast<std::int32_t>(f.windows.main));
    const std::string details = DetailsText(TWindow(f.windows.main));
    QCOMPARE(details.size(), std::size_t{384});
    QCOMPARE(QString::fromStdString(details),
             QString::fromStdString("Handle     \t\t" + hex + "\r\n"
                                    "ResourceID \t\t00000000\r\n"
                                    "ProcessID \t\t000003E8\r\n"
                                    "AppInstance \t\t00400000\r\n"
                                    "ParentHandle \t\t00000000\r\n"
                                    "ControlID \t\t00000000\r\n"
                                    "WindowFunction \t\t00000000\r\n"
                                    "MenuHandle \t\t0000ABCD\r\n"
                                    "Style        \t\t10CF0000\r\n"
                                    "ExStyle    \t\t00000000\r\n"
                                    "ClassFunction \t\t00000000\r\n"
                                    "IconHandle \t\t00000000\r\n"
                                    "SmallIconHandle \t\t00000000\r\n"
                                    "CursorHandle \t\t00000000\r\n"
                                    "BrushHandle \t\t00000000\r\n"
                                    "ClassStyle \t\t00000000"));
    TfrmQuendelMain& m = f.form;
    QCOMPARE(m.memDetails->toPlainText(), QString::fromStdString(details).replace("\r\n", "\n"));
    QCOMPARE(m.edtLeft->text(), QStringLiteral("0"));
    QCOMPARE(m.edtWidth->text(), QStringLiteral("400"));
    QCOMPARE(m.edtHeight->text(), QStringLiteral("300"));
    QCOMPARE(m.memText->toPlainText(), QStringLiteral("Main Window"));
    QVERIFY(m.chbVisible->isChecked() && m.chbEnabled->isChecked() && !m.chbStayOnTop->isChecked());
    QCOMPARE(m.CurrentWindow()->Handle(), f.windows.main);
    QVERIFY(!m.rgrState->isEnabled());  // view mode: filled but greyed
  }

  // Each of the sixteen facts stays on one line of the details memo at any
  // font, however wide its label and value come out, and the values share
  // one column.
  void detailsStayOneLinePerFact_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("the window's font") << QString() << 0;
    QTest::newRow("DejaVu Sans 10") << "DejaVu Sans" << 10;
    QTest::newRow("DejaVu Sans 16") << "DejaVu Sans" << 16;
    QTest::newRow("DejaVu Sans Mono 12") << "DejaVu Sans Mono" << 12;
  }
  void detailsStayOneLinePerFact() {
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    Fixture f;
    if (!family.isEmpty()) f.form.memDetails->setFont(QFont(family, pointSize));
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.SelectRow(f.windows.main);
    QTextDocument* doc = f.form.memDetails->document();
    QCOMPARE(doc->blockCount(), 16);
    std::optional<qreal> column;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      doc->documentLayout()->blockBoundingRect(block);  // lays the block out
      QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
      const qreal value = block.layout()->lineAt(0).cursorToX(block.text().indexOf('\t') + 2);
      if (!column) column = value;
      QVERIFY2(qAbs(value - *column) < 0.5, qPrintable(block.text()));
    }
  }

  void selectionFromTheTree() {
    Fixture f;
    f.desk.Find(f.windows.notepad)->setup.minimized = true;
    f.Search();
    QTreeWidgetItem* root = f.form.trvWindows->topLevelItem(0);
    f.form.trvWindows->setCurrentItem(root->child(0));
    QCOMPARE(f.form.CurrentWindow()->Handle(), f.windows.notepad);
    QCOMPARE(f.form.rgrState->ItemIndex(), 1);
    // The root is no window: the details and the edit group are cleared.
    f.form.trvWindows->setCurrentItem(root);
    QCOMPARE(f.form.CurrentWindow(), nullptr);
    QVERIFY(f.form.memDetails->toPlainText().isEmpty());
    QVERIFY(f.form.edtLeft->text().isEmpty() && f.form.edtHeight->text().isEmpty());
    QCOMPARE(f.form.rgrState->ItemIndex(), 0);
    QVERIFY(!f.form.chbVisible->isChecked());
    QVERIFY(f.form.memText->toPlainText().isEmpty());
  }

  // In edit mode, whatever takes the shown window away — a new search, the
  // selection cleared in the list or the tree, the tree's root — leaves the
  // edit group as at start: empty and greyed, Reset aside. Apply cannot
  // then be pressed for a window no longer shown; selecting a window
  // enables the group again.
  void theEditGroupFollowsTheShownWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a new search") << "search";
    QTest::newRow("the list's selection cleared") << "list";
    QTest::newRow("the tree's selection cleared") << "tree";
    QTest::newRow("the tree's root selected") << "root";
  }
  void theEditGroupFollowsTheShownWindow() {
    QFETCH(QString, how);
    Fixture f;
    TfrmQuendelMain& m = f.form;
    const auto expectEnabled = [&m](bool on) {
      for (QWidget* w : m.grbEdit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != m.btnReset) QVERIFY2(w->isEnabled() == on, qPrintable(w->objectName()));
      }
      QVERIFY(m.btnReset->isEnabled());
    };
    f.Search();
    f.EnableEdit();
    expectEnabled(false);  // edit mode, but no window yet
    QTreeWidgetItem* root = m.trvWindows->topLevelItem(0);
    if (how == "tree" || how == "root") {
      m.pgcWindows->setCurrentWidget(m.tshTree);
      m.trvWindows->setCurrentItem(root->child(0));  // Notepad, found last, comes first
    } else {
      f.SelectRow(f.windows.notepad);
    }
    QVERIFY(m.CurrentWindow() != nullptr);
    expectEnabled(true);
    QVERIFY(!m.memText->toPlainText().isEmpty());

    if (how == "search") f.Search();
    if (how == "list") m.lsvWindows->clearSelection();
    if (how == "tree") m.trvWindows->clearSelection();
    if (how == "root") m.trvWindows->setCurrentItem(root);
    QCOMPARE(m.CurrentWindow(), nullptr);
    expectEnabled(false);
    for (QLineEdit* edit : {m.edtLeft, m.edtTop, m.edtWidth, m.edtHeight}) QVERIFY(edit->text().isEmpty());
    QVERIFY(m.memText->toPlainText().isEmpty());
    QVERIFY(m.memDetails->toPlainText().isEmpty());
    f.desk.ClearJournal();
    QTest::mouseClick(m.btnApply, Qt::LeftButton);
    QVERIFY(Commands(f.desk).isEmpty());

    // The next window shown is editable again, with its own values.
    f.SelectRow(f.windows.main);
    expectEnabled(true);
    QCOMPARE(m.memText->toPlainText(), QStringLiteral("Main Window"));
  }

  void resetReadsTheWindowAgain() {
    Fixture f;
    f.Search();
    // Before any selection, Reset finds no window and leaves things empty.
    QTest::mouseClick(f.form.btnReset, Qt::LeftButton);
    QCOMPARE(f.form.CurrentWindow(), nullptr);
    QVERIFY(f.form.memDetails->toPlainText().isEmpty());

    f.SelectRow(f.windows.notepad);
    f.desk.Find(f.windows.notepad)->setup.rect = {70, 80, 170, 180};
    QCOMPARE(f.form.edtLeft->text(), QStringLiteral("50"));  // a snapshot
    f.form.edtLeft->setText("999");
    QTest::mouseClick(f.form.btnReset, Qt::LeftButton);
    QCOMPARE(f.form.edtLeft->text(), QStringLiteral("70"));
    QCOMPARE(f.form.edtWidth->text(), QStringLiteral("100"));
  }

  // ------------------------------------------------------------- edit mode

  void refusingTheWarning() {
    Fixture f;
    QTest::mouseClick(f.form.chbEdit, Qt::LeftButton);
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{1});
    QCOMPARE(f.dialogs.warnings[0].title, QStringLiteral("Warning"));
    QCOMPARE(f.dialogs.warnings[0].text,
             QStringLiteral("Changing of some windows can be dangerous for your system.\r"
                            "Enable edit anyway?"));
    QVERIFY(!f.form.chbEdit->isChecked());
    QVERIFY(f.form.chbEdit->isEnabled());
    QVERIFY(!f.form.EditConfirmed());
    QVERIFY(!f.form.btnApply->isEnabled());
    // Checking again asks again.
    QTest::mouseClick(f.form.chbEdit, Qt::LeftButton);
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{2});
  }

  void acceptingTheWarning() {
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.edit);  // a child window is shown
    f.EnableEdit();
    QCOMPARE(f.dialogs.warnings.size(), std::size_t{1});
    QVERIFY(f.form.EditConfirmed());
    QVERIFY(f.form.chbEdit->isChecked());
    QVERIFY(!f.form.chbEdit->isEnabled());
    // Everything but the state group, which a child window does not have.
    for (QWidget* w : f.form.grbEdit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      QVERIFY2(w->isEnabled() == (w != f.form.rgrState), qPrintable(w->objectName()));
    // The state group follows the kind of the window shown.
    f.SelectRow(f.windows.main);
    QVERIFY(f.form.rgrState->isEnabled());
    f.SelectRow(f.windows.ok);
    QVERIFY(!f.form.rgrState->isEnabled());
    f.SelectRow(f.windows.main);
    QVERIFY(f.form.rgrState->isEnabled());
  }

  // Apply writes the nine values in a fixed order when all of them were
  // changed.
  void applyWritesInOrder() {
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.notepad);
    f.EnableEdit();
    TfrmQuendelMain& m = f.form;
    m.rgrState->SetItemIndex(2);
    m.chbVisible->setChecked(false);
    m.chbEnabled->setChecked(false);
    m.chbStayOnTop->setChecked(true);
    m.edtLeft->setText("11");
    m.edtTop->setText(" +12");
    m.edtWidth->setText("$20");
    m.edtHeight->setText("40");
    m.memText->setPlainText("line one\nline two");
    f.desk.ClearJournal();
    QTest::mouseClick(m.btnApply, Qt::LeftButton);
    QStringList ops;
    for (const sim::Call& c : f.desk.Journal())
      if (c.op == "ShowWindow" || c.op == "EnableWindow" || c.op == "SetWindowPos" || c.op == "SendMessageA")
        ops << QString::fromStdString(c.op);
    QCOMPARE(ops, (QStringList{"ShowWindow", "ShowWindow", "EnableWindow", "SetWindowPos", "SetWindowPos",
                               "SetWindowPos", "SetWindowPos", "SetWindowPos", "SendMessageA"}));
    QVERIFY(f.dialogs.errors.empty());
    const auto& target = f.desk.Find(f.windows.notepad)->setup;
    QVERIFY(target.maximized && !target.visible && !target.enabled && target.topmost);
    QCOMPARE(target.text, std::string("line one\nline two"));
    // Nothing is read back: the controls keep what the user entered.
    QCOMPARE(m.edtLeft->text(), QStringLiteral("11"));
  }

  // Apply writes what the user changed and leaves the rest alone. The
  // shown rectangle is the one read at selection: after a state change it
  // is stale (a minimized window reads as its icon at -32000, -32000), so an
  // untouched position or size must not be written back. The enabled state
  // is always written: repeating it changes nothing.
  void applyWritesOnlyWhatWasChanged_data() {
    QTest::addColumn<int>("startState");   // 0 normal, 1 minimized, 2 maximized
    QTest::addColumn<int>("chosenState");  // -1: left as shown
    QTest::addColumn<bool>("geometryEdited");  // left 120 and width 640
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("endState");
    QTest::addColumn<QRect>("endRect");  // left, top, width, height
    const QString enable = "EnableWindow(%1, 1)";
    const QRect normal(50, 50, 550, 450);
    const QRect icon(-32000, -32000, 160, 28);
    const QRect screen(0, 0, 1920, 1080);
    QTest::newRow("normal, no edit") << 0 << -1 << false << QStringList{enable} << 0 << normal;
    QTest::newRow("normal, maximized")
        << 0 << 2 << false << QStringList{"ShowWindow(%1, 3)", "ShowWindow(%1, 8)", enable} << 2 << screen;
    QTest::newRow("normal, moved and widened")
        << 0 << -1 << true
        << QStringList{enable, "SetWindowPos(%1, 0, 120, 50, 550, 450, 4)", "SetWindowPos(%1, 0, 120, 50, 640, 450, 4)"}
        << 0 << QRect(120, 50, 640, 450);
    QTest::newRow("normal, maximized, moved and widened")
        << 0 << 2 << true
        << QStringList{"ShowWindow(%1, 3)", "ShowWindow(%1, 8)", enable,
                       "SetWindowPos(%1, 0, 120, 0, 1920, 1080, 4)", "SetWindowPos(%1, 0, 120, 0, 640, 1080, 4)"}
        << 2 << QRect(120, 0, 640, 1080);
    QTest::newRow("minimized, no edit") << 1 << -1 << false << QStringList{enable} << 1 << icon;
    QTest::newRow("minimized, restored")
        << 1 << 0 << false << QStringList{"ShowWindow(%1, 1)", "ShowWindow(%1, 8)", enable} << 0 << normal;
    QTest::newRow("minimized, icon moved and widened")
        << 1 << -1 << true
        << QStringList{enable, "SetWindowPos(%1, 0, 120, -32000, 160, 28, 4)",
                       "SetWindowPos(%1, 0, 120, -32000, 640, 28, 4)"}
        << 1 << QRect(120, -32000, 640, 28);
    QTest::newRow("minimized, restored, moved and widened")
        << 1 << 0 << true
        << QStringList{"ShowWindow(%1, 1)", "ShowWindow(%1, 8)", enable,
                       "SetWindowPos(%1, 0, 120, 50, 550, 450, 4)", "SetWindowPos(%1, 0, 120, 50, 640, 450, 4)"}
        << 0 << QRect(120, 50, 640, 450);
    QTest::newRow("maximized, no edit") << 2 << -1 << false << QStringList{enable} << 2 << screen;
    QTest::newRow("maximized, restored")
        << 2 << 0 << false << QStringList{"ShowWindow(%1, 9)", "ShowWindow(%1, 8)", enable} << 0 << normal;
    QTest::newRow("maximized, moved and widened")
        << 2 << -1 << true
        << QStringList{enable, "SetWindowPos(%1, 0, 120, 0, 1920, 1080, 4)",
                       "SetWindowPos(%1, 0, 120, 0, 640, 1080, 4)"}
        << 2 << QRect(120, 0, 640, 1080);
    QTest::newRow("maximized, restored, moved and widened")
        << 2 << 0 << true
        << QStringList{"ShowWindow(%1, 9)", "ShowWindow(%1, 8)", enable,
                       "SetWindowPos(%1, 0, 120, 50, 550, 450, 4)", "SetWindowPos(%1, 0, 120, 50, 640, 450, 4)"}
        << 0 << QRect(120, 50, 640, 450);
  }
  void applyWritesOnlyWhatWasChanged() {
    QFETCH(int, startState);
    QFETCH(int, chosenState);
    QFETCH(bool, geometryEdited);
    QFETCH(QStringList, commands);
    QFETCH(int, endState);
    QFETCH(QRect, endRect);
    Fixture f;
    const WindowHandle h = f.windows.notepad;  // normal at 50, 50, 550 x 450
    if (startState == 1) f.desk.ShowWindow(h, wm::SW_SHOWMINNOACTIVE);
    if (startState == 2) f.desk.ShowWindow(h, wm::SW_SHOWMAXIMIZED);
    f.Search();
    f.SelectRow(h);
    f.EnableEdit();
    TfrmQuendelMain& m = f.form;
    if (chosenState >= 0) m.rgrState->SetItemIndex(chosenState);
    if (geometryEdited) {
      m.edtLeft->setText("120");
      m.edtWidth->setText("640");
    }
    f.desk.ClearJournal();
    QTest::mouseClick(m.btnApply, Qt::LeftButton);
    QVERIFY(f.dialogs.errors.empty());
    QCOMPARE(Commands(f.desk), ForWindow(commands, h));
    const auto& w = f.desk.Find(h)->setup;
    QCOMPARE(w.minimized, endState == 1);
    QCOMPARE(w.maximized, endState == 2);
    QCOMPARE(QRect(w.rect.Left, w.rect.Top, w.rect.Right - w.rect.Left, w.rect.Bottom - w.rect.Top), endRect);
    QVERIFY(w.visible && w.enabled && !w.topmost);
    QCOMPARE(w.text, std::string("untitled - Notepad"));

    // A second Apply compares with what the first one wrote: nothing is
    // written again, and going back to the shown state is a change.
    f.desk.ClearJournal();
    QTest::mouseClick(m.btnApply, Qt::LeftButton);
    QCOMPARE(Commands(f.desk), ForWindow({"EnableWindow(%1, 1)"}, h));
    if (chosenState >= 0) {
      m.rgrState->SetItemIndex(startState);
      QTest::mouseClick(m.btnApply, Qt::LeftButton);
      QCOMPARE(f.desk.Find(h)->setup.minimized, startState == 1);
      QCOMPARE(f.desk.Find(h)->setup.maximized, startState == 2);
    }
  }

  // Visibility is written when the user changed it, and after a state
  // change, which shows a hidden window: the window ends as the check box
  // says. Left as shown, it is not written: a control reads as hidden while
  // its parent is, and hiding it would keep it hidden once the parent shows.
  void applyKeepsVisibility_data() {
    QTest::addColumn<QString>("hidden");       // the window hidden beforehand
    QTest::addColumn<QString>("target");       // the window applied to
    QTest::addColumn<int>("chosenState");      // -1: left as shown
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("ownVisible");      // the target's own visibility after
    QTest::newRow("control of a hidden window, no edit")
        << "main" << "edit" << -1 << QStringList{"EnableWindow(%1, 1)"} << true;
    QTest::newRow("hidden window, no edit")
        << "notepad" << "notepad" << -1 << QStringList{"EnableWindow(%1, 1)"} << false;
    QTest::newRow("hidden window, maximized")
        << "notepad" << "notepad" << 2
        << QStringList{"ShowWindow(%1, 3)", "ShowWindow(%1, 0)", "EnableWindow(%1, 1)"} << false;
  }
  void applyKeepsVisibility() {
    QFETCH(QString, hidden);
    QFETCH(QString, target);
    QFETCH(int, chosenState);
    QFETCH(QStringList, commands);
    QFETCH(bool, ownVisible);
    Fixture f;
    const auto handle = [&f](const QString& name) {
      return name == "main" ? f.windows.main : name == "edit" ? f.windows.edit : f.windows.notepad;
    };
    f.desk.Find(handle(hidden))->setup.visible = false;
    f.Search();
    f.SelectRow(handle(target));
    QVERIFY(!f.form.chbVisible->isChecked());
    f.EnableEdit();
    if (chosenState >= 0) f.form.rgrState->SetItemIndex(chosenState);
    f.desk.ClearJournal();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QCOMPARE(Commands(f.desk), ForWindow(commands, handle(target)));
    const auto& w = f.desk.Find(handle(target))->setup;
    QCOMPARE(w.visible, ownVisible);
    QCOMPARE(w.maximized, chosenState == 2);
  }

  // A text is read with a limit of TWindow::MaxTextLength characters; an
  // untouched memo is not written back, so a longer text stays whole.
  void applyLeavesAnUntouchedLongTextWhole() {
    Fixture f;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
    f.desk.Find(f.windows.notepad)->setup.text = text;
    f.Search();
    f.SelectRow(f.windows.notepad);
    QCOMPARE(f.form.memText->toPlainText().size(), qsizetype{TWindow::MaxTextLength});
    f.EnableEdit();
    f.form.chbStayOnTop->setChecked(true);
    f.desk.ClearJournal();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QCOMPARE(Commands(f.desk), ForWindow({"EnableWindow(%1, 1)", "SetWindowPos(%1, 4294967295, 0, 0, 0, 0, 3)"},
                                         f.windows.notepad));
    QCOMPARE(f.desk.Find(f.windows.notepad)->setup.text, text);
    QVERIFY(f.desk.Find(f.windows.notepad)->setup.topmost);
  }

  // An edited text is written in the desktop's code page, with the line
  // breaks the window's text had: CR LF where it had CR LF, else LF. A memo
  // edited back to what it showed is not written.
  void applyWritesAnEditedText_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("one line") << QByteArray("title") << "new title" << true << QByteArray("new title");
    QTest::newRow("LF text keeps LF") << QByteArray("one\ntwo") << "one\ntwo\nthree" << true
                                      << QByteArray("one\ntwo\nthree");
    QTest::newRow("CR LF text keeps CR LF") << QByteArray("hello\r\nworld") << "hello\nthere\nworld" << true
                                            << QByteArray("hello\r\nthere\r\nworld");
    QTest::newRow("line break typed into one line") << QByteArray("title") << "ti\ntle" << true
                                                    << QByteArray("ti\ntle");
    QTest::newRow("code page 1252") << QByteArray("Caf\xE9") << QStringLiteral("Caf\u00E9 cr\u00E8me") << true
                                    << QByteArray("Caf\xE9 cr\xE8me");
    QTest::newRow("emptied") << QByteArray("title") << "" << true << QByteArray();
    QTest::newRow("edited back") << QByteArray("hello\r\nworld") << "hello\nworld" << false
                                 << QByteArray("hello\r\nworld");
  }
  void applyWritesAnEditedText() {
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QFETCH(QByteArray, after);
    Fixture f;
    f.desk.Find(f.windows.notepad)->setup.text = before.toStdString();
    f.Search();
    f.SelectRow(f.windows.notepad);
    f.EnableEdit();
    f.form.memText->setPlainText(typed);
    f.desk.ClearJournal();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QCOMPARE(f.desk.Calls("SendMessageA").size(), std::size_t{written ? 1u : 0u});
    QCOMPARE(QByteArray::fromStdString(f.desk.Find(f.windows.notepad)->setup.text), after);
  }

  // A position that is not a number stops Apply at its own step; the steps
  // before it stay done and the error box names the text. Untouched
  // positions before it are skipped, as always.
  void applyStopsAtABadNumber_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");
    const QStringList before{"ShowWindow(%1, 0)", "EnableWindow(%1, 1)"};
    QTest::newRow("left empty") << "edtLeft" << "" << before;
    QTest::newRow("top 1-2") << "edtTop" << "1-2"
                             << before + QStringList{"SetWindowPos(%1, 0, 7, 50, 550, 450, 4)"};
    QTest::newRow("height too large") << "edtHeight" << "2147483648"
                                      << before + QStringList{"SetWindowPos(%1, 0, 7, 50, 550, 450, 4)"};
  }
  void applyStopsAtABadNumber() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QStringList, commands);
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.notepad);
    f.EnableEdit();
    f.form.edtLeft->setText("7");
    f.form.chbVisible->setChecked(false);
    f.form.findChild<QLineEdit*>(edit)->setText(text);
    f.form.memText->setPlainText("new title");
    f.desk.ClearJournal();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(f.dialogs.errors[0].title, QStringLiteral("Halvory Quendel Demo"));
    QCOMPARE(f.dialogs.errors[0].text, "'" + text + "' is not a valid integer value.");
    QCOMPARE(Commands(f.desk), ForWindow(commands, f.windows.notepad));
    const auto& target = f.desk.Find(f.windows.notepad)->setup;
    QVERIFY(!target.visible);
    QCOMPARE(target.text, std::string("untitled - Notepad"));
    // The window goes on working: the next Apply takes up the remaining steps.
    QCOMPARE(f.form.CurrentWindow()->Handle(), f.windows.notepad);
    f.form.findChild<QLineEdit*>(edit)->setText("60");
    f.desk.ClearJournal();
    QTest::mouseClick(f.form.btnApply, Qt::LeftButton);
    QCOMPARE(f.dialogs.errors.size(), std::size_t{1});
    QCOMPARE(target.text, std::string("new title"));
    QVERIFY(f.desk.Calls("ShowWindow").empty());
  }

  // ------------------------------------------------------------ key filter

  void keyFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");
    QTest::newRow("the twelve characters") << "+-0123456789" << "+-0123456789" << 0;
    QTest::newRow("letters and blanks are swallowed") << "1a 2.x" << "12" << 4;
    QTest::newRow("no check of position") << "1-2" << "1-2" << 0;
  }
  void keyFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.main);
    f.EnableEdit();
    f.form.edtTop->clear();
    f.desk.ClearJournal();
    QTest::keyClicks(f.form.edtTop, typed);
    QCOMPARE(f.form.edtTop->text(), text);
    QCOMPARE(int(f.Beeps()), beeps);
    for (const sim::Call& c : f.desk.Calls("MessageBeep")) QCOMPARE(c.args.at(0), 0);
  }

  // ------------------------------------------- context menu and picking

  void aRowsMenuHighlightsAndCopies() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.Search();
    QTreeWidget* list = f.form.lsvWindows;
    const QPoint pos = list->visualItemRect(list->topLevelItem(f.RowOf(f.windows.dialog))).center();
    const QString hex = QString::fromStdString(ToHex(static_cast<std::int32_t>(f.windows.dialog)));

    f.dialogs.choice = QStringLiteral("Copy handle");
    emit list->customContextMenuRequested(pos);
    QCOMPARE(f.dialogs.menus.back(),
             QStringList({QStringLiteral("Highlight"), QStringLiteral("Copy handle"), QStringLiteral("Copy details")}));
    QCOMPARE(QGuiApplication::clipboard()->text(), hex);

    f.dialogs.choice = QStringLiteral("Copy details");
    emit list->customContextMenuRequested(pos);
    const QString details = QGuiApplication::clipboard()->text();
    QCOMPARE(details.size(), 384);
    QVERIFY(details.startsWith(QStringLiteral("Handle     \t\t") + hex));

    // The frame goes up around the window and comes down by itself.
    f.dialogs.choice = QStringLiteral("Highlight");
    emit list->customContextMenuRequested(pos);
    QCOMPARE(f.desk.Frames().size(), std::size_t{1});
    QCOMPARE(f.desk.Frames().begin()->second.rect, TWindow(f.windows.dialog).WindowRect());
    QTRY_VERIFY_WITH_TIMEOUT(f.desk.Frames().empty(), 5000);

    // Closing the menu without a choice does nothing.
    f.dialogs.choice.clear();
    QGuiApplication::clipboard()->clear();
    emit list->customContextMenuRequested(pos);
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(f.desk.Frames().empty());
  }

  void pickingSelectsTheWindowClickedSearchingAgainIfNeeded() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // Only top-level windows listed: the edit control clicked is not there.
    f.form.chbKind->setChecked(true);
    f.Search();
    QCOMPARE(f.RowOf(f.windows.notepadEdit), -1);

    QTreeWidget* tree = f.form.trvWindows;
    const QPoint root = tree->visualItemRect(tree->topLevelItem(0)).center();
    f.desk.QueueClick(TPoint{450, 400});  // Notepad's edit control, outside Main
    f.dialogs.choice = QStringLiteral("Pick a window");
    emit tree->customContextMenuRequested(root);
    QCOMPARE(f.dialogs.menus.back(), QStringList({QStringLiteral("Pick a window")}));
    QVERIFY(!f.form.chbKind->isChecked());
    QCOMPARE(f.form.pgcWindows->currentWidget(), f.form.tshList);
    QVERIFY(f.form.lsvWindows->currentItem() != nullptr);
    QCOMPARE(TfrmQuendelMain::ItemWindow(f.form.lsvWindows->currentItem())->Handle(), f.windows.notepadEdit);

    // A window already listed is selected without a new search.
    const std::size_t searches = f.Enumerations();
    f.desk.QueueClick(TPoint{20, 40});  // Main's OK button
    f.form.PickWindow();
    QCOMPARE(TfrmQuendelMain::ItemWindow(f.form.lsvWindows->currentItem())->Handle(), f.windows.ok);
    QCOMPARE(f.Enumerations(), searches);

    // A cancel changes nothing; where the pointer cannot be watched, a beep.
    f.desk.ClearJournal();
    f.desk.QueueClick(std::nullopt);
    f.form.PickWindow();
    QCOMPARE(TfrmQuendelMain::ItemWindow(f.form.lsvWindows->currentItem())->Handle(), f.windows.ok);
    QCOMPARE(f.Beeps(), std::size_t{0});
    f.form.PickWindow();
    QCOMPARE(f.Beeps(), std::size_t{1});
  }

  void editingKeysPassTheFilter() {
    Fixture f;
    f.Search();
    f.SelectRow(f.windows.main);
    f.EnableEdit();
    QLineEdit* edit = f.form.edtWidth;
    edit->setText("123");
    f.desk.ClearJournal();
    QTest::keyClick(edit, Qt::Key_Backspace);  // swallowed, with a beep
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QCOMPARE(f.Beeps(), std::size_t{1});
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    QVERIFY(edit->text().isEmpty());
    // Pasting is not filtered.
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    QCOMPARE(f.Beeps(), std::size_t{1});
  }
};

QTEST_MAIN(MainWindowTest)
#include "tst_demo_window.moc"
