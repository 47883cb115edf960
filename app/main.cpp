// Program start: the application object, the main window, the event loop.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "app/MainForm.h"
#include "json/JSONCore.h"

namespace {

// The application object; an exception that escapes a handler is shown in an error box and
// the program goes on, instead of ending it.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  static inline const QString OutOfMemoryMessage =
      QStringLiteral("Not enough memory for this change: the text is as it was.");

  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const std::bad_alloc&) {
      // Every edit happens whole or not at all, so the text is as it was.
      showError(OutOfMemoryMessage);
    } catch (const brakolin::Exception& E) {
      showError(QString::fromStdU16String(E.Message()));
    } catch (const std::exception& E) {
      showError(QString::fromLocal8Bit(E.what()));
    }
    return false;
  }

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
#ifdef SIGXFSZ
  // A write past a file-size limit (the undo history's spill file, say) then fails as a full
  // disk does, and is handled as one, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  TApplication Application(argc, argv);
  brakolin::TfrmMain frmMain;
  // brakolin FILE starts with the file's text in the input. Not yet inside the event loop, so
  // a failure is caught here as the loop would catch it: the window opens all the same.
  const QStringList Arguments = Application.arguments();
  if (Arguments.size() > 1) {
    try {
      frmMain.openFile(Arguments.at(1));
    } catch (const std::bad_alloc&) {
      TApplication::showError(TApplication::OutOfMemoryMessage);
    } catch (const brakolin::Exception& E) {
      TApplication::showError(QString::fromStdU16String(E.Message()));
    } catch (const std::exception& E) {
      TApplication::showError(QString::fromLocal8Bit(E.what()));
    }
  }
  frmMain.show();
  return Application.exec();
}
