// Program start: the application object, the main window, the event loop.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <exception>

#include "app/MainForm.h"
#include "json/JSONCore.h"

namespace {

// The application object; an exception that escapes a handler is shown in an error box and
// the program goes on, instead of ending it.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const brakolin::Exception& E) {
      showError(QString::fromStdU16String(E.Message()));
    } catch (const std::exception& E) {
      showError(QString::fromLocal8Bit(E.what()));
    }
    return false;
  }

 private:
  static void showError(const QString& Message) {
    QMessageBox::critical(activeWindow(), QStringLiteral("Error"), Message);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Without a display Qt aborts with a long hint about platform plugins; say it plainly instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fputs(
        "brakolin: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "to format JSON without a window, use brakolin-format\n",
        stderr);
    return 2;
  }
#endif
  TApplication Application(argc, argv);
  brakolin::TfrmMain frmMain;
  // brakolin FILE starts with the file's text in the input.
  const QStringList Arguments = Application.arguments();
  if (Arguments.size() > 1) frmMain.openFile(Arguments.at(1));
  frmMain.show();
  return Application.exec();
}
