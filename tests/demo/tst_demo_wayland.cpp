// The main window reading a Wayland desktop: on headless sway (started by
// scripts/wayland-tests) a search lists the windows sway's own tree shows,
// with their app ids, titles and rectangles. The main window itself stays
// offscreen. Exits 77 (skipped) without sway.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "DemoTestSupport.h"
#include "QuendelMain.h"
#include "quendel/wayland/WaylandWindowManager.h"

using namespace quendel;
using namespace quendel::demo;
using namespace quendel::demo::test;

namespace {

// What `swaymsg -t get_tree` shows of every window: app id, title and
// rectangle, one line each, sorted.
QStringList SwayRows() {
  QProcess sway;
  sway.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
  if (!sway.waitForFinished(5000)) return {};
  const nlohmann::json tree = nlohmann::json::parse(sway.readAllStandardOutput().toStdString(), nullptr, false);
  QStringList rows;
  const auto walk = [&rows](const nlohmann::json& node, const auto& self) -> void {
    if (!node.is_object()) return;
    if (node.contains("app_id") && node.contains("pid")) {
      const nlohmann::json& r = node.at("rect");
      rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                  .arg(QString::fromStdString(node.value("app_id", std::string())),
                       QString::fromStdString(node.value("name", std::string())))
                  .arg(r.value("x", 0))
                  .arg(r.value("y", 0))
                  .arg(r.value("width", 0))
                  .arg(r.value("height", 0));
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
      if (node.contains(key)) {
        for (const nlohmann::json& child : node.at(key)) self(child, self);
      }
    }
  };
  walk(tree, walk);
  rows.sort();
  return rows;
}

class WaylandListTest : public QObject {
  Q_OBJECT

 private slots:
  void searchListsWhatSwayShows() {
    auto manager = wayland::CreateWaylandWindowManager();
    QCOMPARE(QString::fromStdString(manager->Unavailable()), QString());
    wm::ScopedWindowManager scope(*manager);

    QProcess foot;
    foot.start(QStringLiteral("foot"), {QStringLiteral("--app-id"), QStringLiteral("quendel-t-demo-list"),
                                        QStringLiteral("--title"), QStringLiteral("listed by the demo"),
                                        QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(foot.waitForStarted());
    const auto stop = qScopeGuard([&foot] {
      foot.kill();
      foot.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(SwayRows().join('\n').contains(QStringLiteral("quendel-t-demo-list")), 10000);
    QTest::qWait(200);  // foot has taken its size

    RecordingUiServices dialogs;
    ScopedUiServices dialogScope(dialogs);
    TfrmQuendelMain form;
    form.btnRefresh->click();
    QCOMPARE(ListedRows(*form.lsvWindows), SwayRows());
    QVERIFY(dialogs.errors.empty());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("WAYLAND_DISPLAY") == nullptr || std::getenv("SWAYSOCK") == nullptr) {
    std::printf("no sway: WAYLAND_DISPLAY and SWAYSOCK are not both set\n");
    return 77;
  }
  QApplication app(argc, argv);
  WaylandListTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_demo_wayland.moc"
