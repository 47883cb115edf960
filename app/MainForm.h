// The main window of the tool: the input and output editors and their commands.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <exception>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace brakolin {

class TSynMemo;
class TSynJSONSyn;
class TFormatRun;

// The version shown in the caption and the About box.
inline const QString AppVersion = QStringLiteral("1.0.0");

// The main form. Its parts are public and carry their names as object names, so that the
// window's own code and its tests address them alike.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* Parent = nullptr);
  ~TfrmMain() override;

  QPushButton* Button1 = nullptr;  // runs aFormat
  QWidget* Panel1 = nullptr;       // the strip holding Button1
  TSynMemo* SynMemo1 = nullptr;    // output editor
  TSynJSONSyn* SynJSONSyn1 = nullptr;  // the highlighter both editors take their colours from
  QObject* ActionList1 = nullptr;
  QAction* aFormat = nullptr;
  QSplitter* Splitter1 = nullptr;  // between the input area and the rest
  QWidget* Panel2 = nullptr;       // the input area: tool bar, input editor, status bar
  QToolBar* ToolBar1 = nullptr;
  TSynMemo* SynMemo2 = nullptr;    // input editor
  QToolButton* ToolButton1 = nullptr;
  QList<QIcon> ImageList1;
  QWidget* ToolButton2 = nullptr;  // separator
  QToolButton* ToolButton3 = nullptr;
  QWidget* ToolButton4 = nullptr;  // separator
  QToolButton* ToolButton5 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;  // the caret readout of StatusBar1
  QLabel* StatusPanel1 = nullptr;  // the path of the value at the caret of the last editor used
  QMenuBar* MainMenu1 = nullptr;
  QMenu* N1 = nullptr;
  QAction* N2 = nullptr;

 public Q_SLOTS:
  // Formats the input into the output, or shows why it cannot.
  void aFormatExecute();
  // Enables aFormat while the input holds more than blanks and control characters.
  void aFormatUpdate();
  // Replaces the input with the clipboard's text.
  void ToolButton1Click();
  // Strips one level of backslash escaping from the input.
  void ToolButton3Click();
  // Takes back the input's last change and clears the output.
  void ToolButton5Click();
  // Shows the input caret's line and character index.
  void SynMemo2StatusChange();
  // Shows the path of the value at the caret of Editor.
  void showCaretPath(TSynMemo* Editor);
  // Sets the caption.
  void FormShow();
  // Shows the About box.
  void N2Click();
  // Makes the text of the file at Path the input, as one change that undo takes back; a file
  // that cannot be read, or is not UTF-8, leaves the input as it is and says why in the output.
  void openFile(const QString& Path);
  // Waits for a Format under way on its thread and shows its output at once.
  void finishFormat();
  // Whether a Format is under way on its thread.
  bool formatRunning() const { return FFormat != nullptr; }

 protected:
  void showEvent(QShowEvent* Event) override;
  // While a Format is under way, an event that may change the output waits for it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Formats a large input on a thread: the first screen shows as soon as it is printed.
  void startFormat();
  // Stops a Format under way, its output left unfinished.
  void stopFormat();
  void formatDone(bool FirstShown, std::exception_ptr Error);
  void showFormatError(std::exception_ptr Error);

  void buildInputArea();
  void buildLowerArea(QWidget* Lower);
  // Adds Title and Message as two lines of the output.
  void showFailure(const QString& Message, QStringView Title = u"Не разобрать ничего");

  std::unique_ptr<TFormatRun> FFormat;  // a Format under way on its thread
};

}  // namespace brakolin
