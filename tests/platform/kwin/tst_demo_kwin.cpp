// The demo's main window on KDE Plasma: on the running KWin (scripts/kwin-tests
// starts a headless one) a search lists the windows KWin's own list shows
// (kwin_oracle.py), a search by text finds one, and Apply moves it and keeps
// it above the others, as KWin's list then shows. The main window itself
// stays offscreen. Exits 77 (skipped) without KWin.
#include <cstdio>
#include <string>

#include <QProcess>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "../../demo/DemoTestSupport.h"
#include "../wayland/WaylandTestSupport.h"
#include "QuendelMain.h"
#include "quendel/kwin/KWinWindowManager.h"

using namespace quendel;
using namespace quendel::demo;
using namespace quendel::demo::test;

namespace {

// KWin's own list: class, caption and frame of every window, one line each,
// sorted; `window` is the whole entry of the one with that caption.
QStringList KWinRows(const QString& caption = {}, nlohmann::json* window = nullptr) {
  QProcess oracle;
  oracle.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUENDEL_KWIN_ORACLE), QStringLiteral("list")});
  if (!oracle.waitForFinished(10000)) return {};
  const nlohmann::json list = nlohmann::json::parse(oracle.readAllStandardOutput().toStdString(), nullptr, false);
  QStringList rows;
  if (!list.is_array()) return rows;
  for (const nlohmann::json& w : list) {
    const QString text = QString::fromStdString(w.value("caption", std::string()));
    if (window != nullptr && text == caption) *window = w;
    rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(QString::fromStdString(w.value("resourceClass", std::string())), text)
                .arg(w.value("x", 0))
                .arg(w.value("y", 0))
                .arg(w.value("width", 0))
                .arg(w.value("height", 0));
  }
  rows.sort();
  return rows;
}

class KWinDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void searchListsFindsAndEditsWhatKWinShows() {
    auto manager = kwin::CreateKWinWindowManager();
    QCOMPARE(QString::fromStdString(manager->Unavailable()), QString());
    wm::ScopedWindowManager scope(*manager);
    wltest::WlClient client("quendel-demo-kwin", "found by the demo");
    QVERIFY(client.Ready());
    QTRY_VERIFY_WITH_TIMEOUT(KWinRows().join('\n').contains(QStringLiteral("found by the demo")), 10000);
    QTest::qWait(200);  // the client has taken its size

    RecordingUiServices dialogs;
    ScopedUiServices dialogScope(dialogs);
    TfrmQuendelMain form;
    form.btnRefresh->click();
    QCOMPARE(ListedRows(*form.lsvWindows), KWinRows());

    form.chbText->setChecked(true);
    form.chbExact->setChecked(true);
    form.edtSearchText->setText(QStringLiteral("found by the demo"));
    form.btnRefresh->click();
    QCOMPARE(form.lsvWindows->topLevelItemCount(), 1);
    form.lsvWindows->setCurrentItem(form.lsvWindows->topLevelItem(0));

    dialogs.answers.push_back(true);
    form.chbEdit->click();
    form.edtLeft->setText(QStringLiteral("123"));
    form.edtTop->setText(QStringLiteral("77"));
    form.chbStayOnTop->setChecked(true);
    form.btnApply->click();
    QVERIFY(dialogs.errors.empty());
    nlohmann::json w;
    KWinRows(QStringLiteral("found by the demo"), &w);
    QCOMPARE(w.value("x", 0), 123);
    QCOMPARE(w.value("y", 0), 77);
    QCOMPARE(w.value("keepAbove", false), true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!kwin::CreateKWinWindowManager()->Unavailable().empty()) {
    std::printf("no KWin on the session bus\n");
    return 77;
  }
  QApplication app(argc, argv);
  KWinDemoTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_demo_kwin.moc"
