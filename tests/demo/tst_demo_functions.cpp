// The demo program's functions that involve no window: number and text
// conversions, the error box's text, the pictures and the dialogs' make-up.
// (The tree's shape is the library's: tests/component/WindowTreeTest.cpp.)
#include <QPushButton>
#include <QtTest>

#include "DemoConvert.h"
#include "DemoPictures.h"
#include "DemoServices.h"
#include "QuendelMain.h"
#include "quendel/sim/SimDesktop.h"

using namespace quendel;
using namespace quendel::demo;

class DemoFunctionsTest : public QObject {
  Q_OBJECT

 private slots:
  void toHex_data() {
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("zero") << 0 << "00000000";
    QTest::newRow("255") << 255 << "000000FF";
    QTest::newRow("minus one") << -1 << "FFFFFFFF";
    QTest::newRow("lowest") << INT32_MIN << "80000000";
    QTest::newRow("mixed digits") << 0x1A2B3C4D << "1A2B3C4D";
  }
  void toHex() {
    QFETCH(qint32, value);
    QFETCH(QString, hex);
    QCOMPARE(QString::fromStdString(ToHex(value)), hex);
  }

  void makeSingleLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);  // a surrogate pair
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("CR LF joins with one blank") << "a\r\nb" << "a b";
    QTest::newRow("LF is dropped") << "a\nb" << "ab";
    QTest::newRow("CR becomes a blank") << "a\rb" << "a b";
    QTest::newRow("2000 characters keep 1025") << QString(2000, 'x') << QString(1025, 'x');
    QTest::newRow("a dropped LF still counts") << QString(1024, 'x') + "\nyy" << QString(1024, 'x');
    QTest::newRow("markup stays as it is") << "<b>x</b>" << "<b>x</b>";
    QTest::newRow("a surrogate pair is one character")
        << smile.repeated(2000) << smile.repeated(1025);
    QTest::newRow("a pair at the limit stays whole")
        << QString(1024, 'x') + smile + smile << QString(1024, 'x') + smile;
    QTest::newRow("a lone surrogate is one character")
        << QString(1024, 'x') + QChar(0xDCC3) + QChar(0xDCA4) << QString(1024, 'x') + QChar(0xDCC3);
  }
  void makeSingleLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(MakeSingleLine(text), line);
  }

  void strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("value");
    QTest::newRow("digits") << "123" << true << 123;
    QTest::newRow("leading blanks") << "   42" << true << 42;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus") << "-7" << true << -7;
    QTest::newRow("highest") << "2147483647" << true << INT32_MAX;
    QTest::newRow("lowest accepted") << "-2147483647" << true << -INT32_MAX;
    QTest::newRow("hex") << "$1F" << true << 31;
    QTest::newRow("hex lower case") << "$ff" << true << 255;
    QTest::newRow("hex all bits") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex with leading zeros") << "$000000001F" << true << 31;
    QTest::newRow("blanks before hex") << "  $10" << true << 16;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("-2147483648 refused") << "-2147483648" << false << 0;
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("two signs") << "+-1" << false << 0;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("sign inside") << "1-2" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("sign before dollar") << "-$1" << false << 0;
    QTest::newRow("hex over 32 bits") << "$100000000" << false << 0;
    QTest::newRow("not a hex digit") << "$1G" << false << 0;
    QTest::newRow("tab is not a blank") << "\t1" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
  }
  void strToInt() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint32, value);
    const std::string s = text.toStdString();
    if (valid) {
      QCOMPARE(StrToInt(s), value);
      return;
    }
    try {
      StrToInt(s);
      QFAIL("no EConvertError");
    } catch (const EConvertError& e) {
      QCOMPARE(QString::fromStdString(e.what()), "'" + text + "' is not a valid integer value");
    }
  }

  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "abc" << "abc.";
    QTest::newRow("full stop stays single") << "abc." << "abc.";
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("quote is lower than the stop") << "'x'" << "'x'";
    QTest::newRow("blank is lower") << "x " << "x ";
    QTest::newRow("minus is lower") << "x-" << "x-";
    QTest::newRow("slash is higher") << "x/" << "x/.";
    QTest::newRow("8-bit character is higher") << QString::fromLatin1("caf\xe9") << QString::fromLatin1("caf\xe9.");
  }
  void errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromLatin1(ErrorBoxText(message.toLatin1().toStdString())), shown);
  }

  // The error box path as a whole: what the handler threw, what the box says.
  void exceptionReachesTheErrorBoxOnly() {
    struct Recorder : UiServices {
      bool ConfirmWarning(const QString&, const QString&) override { return false; }
      void ShowError(const QString& caption, const QString& text) override {
        shown << caption << text;
      }
      QStringList shown;
    } recorder;
    ScopedUiServices scope(recorder);
    bool after = false;
    RunHandler([] { StrToInt("1-2"); });
    RunHandler([] { throw 42; });
    RunHandler([&] { after = true; });
    QCOMPARE(recorder.shown, (QStringList{ApplicationTitle, "'1-2' is not a valid integer value.",
                                          ApplicationTitle, "An unexpected error occurred."}));
    QVERIFY(after);
  }

  void pictures_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("lastRow");
    QTest::newRow("window, 14 rows high") << 0 << 1 << 14;
    QTest::newRow("button, 10 rows high") << 1 << 3 << 12;
  }
  void pictures() {
    QFETCH(int, index);
    QFETCH(int, firstRow);
    QFETCH(int, lastRow);
    const QImage image = KindPictureImage(index);
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(image.hasAlphaChannel());
    const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(0, 0, 128), qRgb(128, 128, 128),
                              qRgb(192, 192, 192), qRgb(255, 255, 255)};
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb p = image.pixel(x, y);
        const bool inside = y >= firstRow && y <= lastRow;
        QCOMPARE(qAlpha(p), inside ? 255 : 0);
        if (inside) QVERIFY2(palette.contains(qRgb(qRed(p), qGreen(p), qBlue(p))), "colour");
      }
    }
    QVERIFY(KindPictureImage(2).isNull());
  }

  void programIcon() {
    const QIcon icon = ProgramIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    const QImage big = ProgramIconImage(32);
    QCOMPARE(big.pixel(0, 0), qRgb(255, 0, 0));
    // Yellow capitals stand on the red square.
    int yellow = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) yellow += big.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    QVERIFY(yellow > 50);
  }

  void dialogsShowPlainText() {
    const QString markup = QStringLiteral("<b>x</b> <img src=\"y\">");
    const auto warning = QtUiServices::MakeWarningBox("Warning", "first.\rsecond?");
    QCOMPARE(warning->textFormat(), Qt::PlainText);
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    QCOMPARE(warning->windowTitle(), QStringLiteral("Warning"));
    QCOMPARE(warning->text(), QStringLiteral("first.\nsecond?"));
    QCOMPARE(warning->defaultButton()->text(), QStringLiteral("&Yes"));
    QCOMPARE(qobject_cast<QPushButton*>(warning->escapeButton())->text(), QStringLiteral("&No"));
    QCOMPARE(warning->buttons().size(), 2);

    const auto error = QtUiServices::MakeErrorBox(ApplicationTitle, markup);
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QCOMPARE(error->icon(), QMessageBox::Critical);
    QCOMPARE(error->windowTitle(), ApplicationTitle);
    QCOMPARE(error->text(), markup);
    QCOMPARE(error->standardButtons(), QMessageBox::Ok);
  }

  // Texts are shown as the desktop encodes them, and an unedited text
  // converts back to the very same bytes.
  void windowTextRoundTrip_data() {
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const uint utf8 = wm::CP_UTF8;
    QTest::newRow("UTF-8") << utf8 << QByteArray("gr\xc3\xbc\xc3\x9f") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
    QTest::newRow("byte order mark") << utf8 << QByteArray("\xef\xbb\xbfHi") << (QChar(0xFEFF) + QStringLiteral("Hi"));
    QTest::newRow("not UTF-8") << utf8 << QByteArray("caf\xe9") << (QStringLiteral("caf") + QChar(0xDCE9));
    QTest::newRow("Windows-1252") << 1252u << QByteArray("caf\xe9 \x80") << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");
    QTest::newRow("Windows-1251") << 1251u << QByteArray("\xcf\xf0\xe8") << QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8");
  }
  void windowTextRoundTrip() {
    QFETCH(uint, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    sim::SimDesktop desk;
    desk.SetCodePage(codePage);
    wm::ScopedWindowManager use(desk);
    QCOMPARE(FromWindowText(bytes.toStdString()), shown);
    QCOMPARE(QByteArray::fromStdString(ToWindowText(shown)), bytes);
  }
};

QTEST_MAIN(DemoFunctionsTest)
#include "tst_demo_functions.moc"
