// The main window against real windows of the X11 desktop ($DISPLAY, with
// a window manager): Apply changes what the user changed and leaves the
// rest of the window as it was. The main window itself stays offscreen.
// Exits 77 (skipped) without a usable display; under CI that is a failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QtTest>

#include "DemoTestSupport.h"
#include "QuendelMain.h"
#include "XFixture.h"
#include "quendel/x11/X11WindowManager.h"

using namespace quendel;
using namespace quendel::demo;
using namespace quendel::demo::test;
using quendel::x11test::XFixture;

namespace {

// A property's whole value, as bytes.
std::string ReadProperty(XFixture& fx, xcb_window_t w, const char* name) {
  xcb_connection_t* c = fx.Connection();
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, fx.Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20), nullptr);
  std::string value;
  if (r != nullptr) {
    value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<std::size_t>(xcb_get_property_value_length(r)));
  }
  free(r);
  return value;
}

bool HasState(XFixture& fx, xcb_window_t w, const char* state) {
  const std::string atoms = ReadProperty(fx, w, "_NET_WM_STATE");
  const xcb_atom_t wanted = fx.Atom(state);
  for (std::size_t i = 0; i + 4 <= atoms.size(); i += 4) {
    xcb_atom_t a;
    std::memcpy(&a, atoms.data() + i, 4);
    if (a == wanted) return true;
  }
  return false;
}

}  // namespace

class X11ApplyTest : public QObject {
  Q_OBJECT

 private slots:
  // A title longer than one read gives (TWindow::MaxTextLength) stays whole
  // when Apply changes another value: the untouched memo is not written.
  void longTitleSurvivesApply() {
    auto manager = x11::CreateX11WindowManager();
    QCOMPARE(QString::fromStdString(manager->Unavailable()), QString());
    wm::ScopedWindowManager scope(*manager);
    XFixture fx;
    std::string title;
    for (int i = 0; title.size() < 20000; ++i) title += "title " + std::to_string(i) + " ";
    title.resize(20000);
    const xcb_window_t w = fx.CreateTopLevel(title, 40, 40, 200, 120, true, "quendeldemo", "QuendelDemoApply");
    QVERIFY(fx.WaitManaged(w));
    QVERIFY(!HasState(fx, w, "_NET_WM_STATE_ABOVE"));

    RecordingUiServices dialogs;
    ScopedUiServices dialogScope(dialogs);
    TfrmQuendelMain form;
    form.chbClass->setChecked(true);
    form.chbExact->setChecked(true);
    form.edtSearchClass->setText(QStringLiteral("QuendelDemoApply"));
    form.btnRefresh->click();
    QCOMPARE(form.lsvWindows->topLevelItemCount(), 1);
    form.lsvWindows->setCurrentItem(form.lsvWindows->topLevelItem(0));
    QCOMPARE(form.CurrentWindow()->Handle(), WindowHandle{w});
    QCOMPARE(form.memText->toPlainText().size(), qsizetype{TWindow::MaxTextLength});
    const QString left = form.edtLeft->text();
    const QString top = form.edtTop->text();

    dialogs.answers.push_back(true);
    form.chbEdit->click();
    form.chbStayOnTop->setChecked(true);
    form.btnApply->click();
    QVERIFY(dialogs.errors.empty());

    QVERIFY(x11test::WaitUntil([&] { return HasState(fx, w, "_NET_WM_STATE_ABOVE"); }));
    QCOMPARE(ReadProperty(fx, w, "_NET_WM_NAME").size(), title.size());
    QVERIFY(ReadProperty(fx, w, "_NET_WM_NAME") == title);
    QVERIFY(ReadProperty(fx, w, "WM_NAME") == title);
    // The position read at selection is where the window still is.
    form.btnReset->click();
    QCOMPARE(form.edtLeft->text(), left);
    QCOMPARE(form.edtTop->text(), top);
    fx.SyncWithWindowManager();
  }
};

int main(int argc, char** argv) {
  const std::string problem = x11test::DisplayProblem(true);
  if (!problem.empty()) {
    std::printf("%s\n", problem.c_str());
    // Under CI the display is part of the test setup: its absence fails.
    return std::getenv("CI") != nullptr ? 1 : 77;
  }
  QApplication app(argc, argv);
  X11ApplyTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_demo_x11.moc"
