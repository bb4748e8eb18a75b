// What the main window asks of the user and of the sound system: the edit
// warning, the error box and the key-press beep. The program uses the Qt
// dialogs; tests install an implementation that records the questions and
// answers them, so that no test waits on a modal dialog.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QString>

namespace quendel::demo {

// The application title: the main window's caption and the error box's.
inline const QString ApplicationTitle = QStringLiteral("Halvory Quendel Demo");

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A modal warning with the buttons "&Yes" (default) and "&No" (cancel);
  // true only when the user chose "Yes". Line breaks in `message` are
  // carriage returns.
  virtual bool ConfirmWarning(const QString& title, const QString& message) = 0;
  // A modal error box with an OK button.
  virtual void ShowError(const QString& caption, const QString& text) = 0;
  // The key-press beep: the window manager's default sound.
  virtual void Beep();
  // Shows a context menu at a screen point and returns the action chosen,
  // or nullptr when the menu was closed without a choice.
  virtual QAction* ChooseFromMenu(QMenu& menu, const QPoint& screenPos);
};

// The real dialogs. Every text is shown as plain text, never as markup.
class QtUiServices : public UiServices {
 public:
  bool ConfirmWarning(const QString& title, const QString& message) override;
  void ShowError(const QString& caption, const QString& text) override;

  // The dialogs as shown, for inspection without running them.
  static std::unique_ptr<QMessageBox> MakeWarningBox(const QString& title, const QString& message);
  static std::unique_ptr<QMessageBox> MakeErrorBox(const QString& caption, const QString& text);
};

// The services in force: the Qt dialogs unless a test installed others.
UiServices& CurrentUiServices();

// Installs `services` for the lifetime of this object.
class ScopedUiServices {
 public:
  explicit ScopedUiServices(UiServices& services);
  ~ScopedUiServices();
  ScopedUiServices(const ScopedUiServices&) = delete;
  ScopedUiServices& operator=(const ScopedUiServices&) = delete;

 private:
  UiServices* previous_;
};

// Shows an exception in the error box: caption the application title, text
// its message with the full stop rule applied.
void ShowException(std::exception_ptr error) noexcept;

// Runs one event handler. An exception that leaves it is shown in the error
// box and goes no further, so Qt never sees it; the program carries on.
void RunHandler(const std::function<void()>& handler) noexcept;

}  // namespace quendel::demo
