// The main window on a real Windows desktop (Wine's on the build machine),
// with Qt's Windows platform plugin and the user32 window manager: a
// search finds a window of another thread by a non-ASCII title typed in
// another letter case, selecting it shows its facts, and Apply after the
// warning moves and retitles it, read back through user32.
//
// Run it with an ANSI code page that holds the title (Cyrillic, 1251): the
// point is the conversion between typed Unicode and the desktop's code page.
// The project's headers come before <windows.h>: they share names with
// its macros.
#include <QtTest>

#include "DemoTestSupport.h"
#include "QuendelMain.h"
#include "quendel/wm.h"

#include <windows.h>

#include <atomic>
#include <thread>

using namespace quendel::demo;
using namespace quendel::demo::test;

namespace {

const wchar_t* const TitleW = L"\u041A\u0432\u0435\u043D\u0434\u0435\u043B\u044C \u043F\u0440\u043E\u0431\u0430";  // "Квендель проба"
const wchar_t* const ClassW = L"QuendelDemoTarget";

// A plain top-level window on a thread of its own, with its own message
// loop, as another program's window would be.
class TargetWindow {
 public:
  TargetWindow() {
    thread_ = std::thread([this] { Run(); });
    while (hwnd_.load() == nullptr) std::this_thread::yield();
  }
  ~TargetWindow() {
    PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND Handle() const { return hwnd_.load(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
  }
  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassW;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, ClassW, TitleW, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50, 300,
                                200, nullptr, nullptr, wc.hInstance, nullptr);
    hwnd_.store(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  std::atomic<HWND> hwnd_{nullptr};
  std::thread thread_;
};

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  InternalGetWindowText(hwnd, buffer, 256);
  return buffer;
}

}  // namespace

class NativeDesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(GetACP() == 1251, qPrintable(QStringLiteral("ANSI code page %1; run with LC_ALL=ru_RU.UTF-8")
                                              .arg(GetACP())));
  }

  void findSelectApplyOnARealWindow() {
    TargetWindow target;
    RecordingUiServices dialogs;
    ScopedUiServices dialogScope{dialogs};
    TfrmQuendelMain form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), ApplicationTitle);
    QVERIFY(form.lsvWindows->isVisible());

    // Search by text, typed in small letters: "квендель".
    form.chbText->setChecked(true);
    form.edtSearchText->setText(QString::fromWCharArray(L"\u043A\u0432\u0435\u043D\u0434\u0435\u043B\u044C"));
    QTest::mouseClick(form.btnRefresh, Qt::LeftButton);
    const auto handle = static_cast<quendel::WindowHandle>(reinterpret_cast<std::uintptr_t>(target.Handle()));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < form.lsvWindows->topLevelItemCount(); ++i) {
      if (TfrmQuendelMain::ItemWindow(form.lsvWindows->topLevelItem(i))->Handle() == handle)
        row = form.lsvWindows->topLevelItem(i);
    }
    QVERIFY2(row != nullptr, "the search did not find the window by its Cyrillic title");
    QCOMPARE(row->text(1), QString::fromWCharArray(TitleW));
    QCOMPARE(row->text(0).trimmed(), QString::fromWCharArray(ClassW));

    form.lsvWindows->setCurrentItem(row);
    QCOMPARE(form.CurrentWindow()->Handle(), handle);
    QCOMPARE(form.memText->toPlainText(), QString::fromWCharArray(TitleW));

    dialogs.answers.push_back(true);
    QTest::mouseClick(form.chbEdit, Qt::LeftButton);
    QCOMPARE(dialogs.warnings.size(), std::size_t{1});
    QVERIFY(form.EditConfirmed());

    form.edtLeft->setText(QStringLiteral("123"));
    form.edtTop->setText(QStringLiteral("77"));
    const QString newTitle = QString::fromWCharArray(L"\u041D\u043E\u0432\u043E\u0435 \u0438\u043C\u044F 2");  // "Новое имя 2"
    form.memText->setPlainText(newTitle);
    QTest::mouseClick(form.btnApply, Qt::LeftButton);
    QVERIFY2(dialogs.errors.empty(), dialogs.errors.empty() ? "" : qPrintable(dialogs.errors[0].text));

    RECT r{};
    QVERIFY(GetWindowRect(target.Handle(), &r));
    QCOMPARE(int(r.left), 123);
    QCOMPARE(int(r.top), 77);
    QCOMPARE(int(r.right - r.left), 300);
    QCOMPARE(int(r.bottom - r.top), 200);
    QCOMPARE(QString::fromStdWString(TextOf(target.Handle())), newTitle);
  }
};

QTEST_MAIN(NativeDesktopTest)
#include "tst_demo_win32.moc"
