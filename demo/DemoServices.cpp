#include "DemoServices.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

#include "DemoConvert.h"
#include "quendel/wm.h"

namespace quendel::demo {

namespace {
UiServices* g_services = nullptr;

// The dialogs show a carriage return as a line break.
QString ForDisplay(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}
}  // namespace

QAction* UiServices::ChooseFromMenu(QMenu& menu, const QPoint& screenPos) { return menu.exec(screenPos); }

void UiServices::Beep() { wm::MessageBeep(wm::MB_OK); }

std::unique_ptr<QMessageBox> QtUiServices::MakeWarningBox(const QString& title,
                                                          const QString& message) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, ForDisplay(message),
                                           QMessageBox::NoButton);
  box->setTextFormat(Qt::PlainText);
  QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box->setDefaultButton(yes);
  box->setEscapeButton(no);
  return box;
}

std::unique_ptr<QMessageBox> QtUiServices::MakeErrorBox(const QString& caption,
                                                        const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, ForDisplay(text),
                                           QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  return box;
}

bool QtUiServices::ConfirmWarning(const QString& title, const QString& message) {
  const std::unique_ptr<QMessageBox> box = MakeWarningBox(title, message);
  box->exec();
  // Closing the box in any other way counts as "No".
  return box->clickedButton() == box->defaultButton();
}

void QtUiServices::ShowError(const QString& caption, const QString& text) {
  MakeErrorBox(caption, text)->exec();
}

UiServices& CurrentUiServices() {
  static QtUiServices qt;
  return g_services != nullptr ? *g_services : qt;
}

ScopedUiServices::ScopedUiServices(UiServices& services) : previous_(g_services) {
  g_services = &services;
}

ScopedUiServices::~ScopedUiServices() { g_services = previous_; }

void ShowException(std::exception_ptr error) noexcept {
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "An unexpected error occurred";
  }
  try {
    CurrentUiServices().ShowError(ApplicationTitle, FromWindowText(ErrorBoxText(message)));
  } catch (...) {
    // The error box itself failed (out of memory, say); nothing more to do.
  }
}

void RunHandler(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

}  // namespace quendel::demo
