// The demo program: one main window over the desktop's windows. Takes no
// arguments, reads no files and keeps no settings; closing the main window
// ends the program with exit code 0.
#include <exception>

#include <QApplication>
#include <QMessageBox>

#include "DemoPictures.h"
#include "DemoServices.h"
#include "QuendelMain.h"
#include "quendel/backend.h"
#include "quendel/wm.h"

namespace {

// The application object. An exception that escapes a handler that
// RunHandler does not already guard is shown in the error box here, and the
// event loop goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      quendel::demo::ShowException(std::current_exception());
      return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  // The classic look: group captions on the frame line, square boxes.
  TApplication::setStyle(QStringLiteral("Windows"));
  TApplication::setApplicationName(quendel::demo::ApplicationTitle);
  TApplication::setWindowIcon(quendel::demo::ProgramIcon());

  quendel::demo::TfrmQuendelMain frmQuendelMain;
  frmQuendelMain.show();
  // A desktop that can be read only in part (GNOME Shell without the
  // project's extension: Xwayland's windows alone) is said once, on start,
  // in the line the backend choice printed, beside the main window.
  quendel::wm::CurrentWindowManager();
  QMessageBox note(QMessageBox::Information, quendel::demo::ApplicationTitle,
                   QString::fromStdString(quendel::wm::BackendNote()), QMessageBox::Ok, &frmQuendelMain);
  note.setTextFormat(Qt::PlainText);
  note.setWindowModality(Qt::NonModal);
  if (!quendel::wm::BackendNote().empty()) note.show();
  TApplication::exec();
  return 0;
}
