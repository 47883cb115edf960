// The main window of the tool.
#include "app/MainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <exception>
#include <new>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/FormatRun.h"
#include "app/Pictures.h"
#include "app/SynMemo.h"
#include "facade/JSONDoc.h"
#include "json/JSONCore.h"
#include "text/Text.h"
#include "text/TextFile.h"

namespace brakolin {

namespace {

// The busy cursor for as long as the object lives, so every way out of a command restores it.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Hands the heap's free pages back to the system: after a large text is dropped, the allocator
// would otherwise keep most of them for itself.
void GiveBackMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

QString FromU16(const std::u16string& S) { return QString::fromStdU16String(S); }

// Inputs from this many units on are formatted on a thread; smaller ones take less than a
// frame, and their output shows at once.
constexpr qint64 BackgroundFrom = 1 << 20;
// Units of output enough for the first screen of any window.
constexpr qint64 FirstScreenUnits = 1 << 16;

// Whether Event, going to Widget in an editor, may change the editor's text.
bool MayEdit(const QObject* Widget, const QEvent* Event) {
  switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
      return true;
    case QEvent::MouseButtonPress:
      // The middle button pastes the primary selection; the find bar's buttons replace.
      return static_cast<const QMouseEvent*>(Event)->button() == Qt::MiddleButton ||
             qobject_cast<const QAbstractButton*>(Widget);
    default:
      return false;
  }
}

// An editor's text handed to the reader in pieces, each copied out of the editor with the NUL
// after it that the reader wants; the text is never copied whole.
class TEditorSource : public TJSONTextSource {
 public:
  explicit TEditorSource(const TSynMemo& Editor) : FEditor(Editor) {}
  std::u16string_view NextPiece() override {
    // Pieces small enough to stay in the cache on their way to the reader.
    constexpr qint64 PieceSize = 1 << 15;
    const qint64 To = std::min<qint64>(FEditor.length(), FPos + PieceSize);
    FPiece = FEditor.text(FPos, To);  // utf16() ends in a NUL
    FPos = To;
    return {reinterpret_cast<const char16_t*>(FPiece.utf16()), size_t(FPiece.size())};
  }
  bool Rewind() override {
    FPos = 0;
    return true;
  }

 private:
  const TSynMemo& FEditor;
  qint64 FPos = 0;
  QString FPiece;
};

// A separator between tool buttons: a thin etched line in an 8 pixel gap.
QWidget* MakeSeparator(const QString& Name, QWidget* Parent) {
  auto* Line = new QFrame(Parent);
  Line->setObjectName(Name);
  Line->setFrameShape(QFrame::VLine);
  Line->setFrameShadow(QFrame::Sunken);
  Line->setFixedSize(8, 30);
  return Line;
}

QToolButton* MakeToolButton(const QString& Name, const QIcon& Picture, const QString& Hint,
                            QWidget* Parent) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setIcon(Picture);
  Button->setIconSize(QSize(24, 24));
  Button->setFixedSize(31, 30);
  Button->setAutoRaise(true);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setToolTip(Hint);
  return Button;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Brakolin"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  ImageList1 = PaintImageList();
  setWindowIcon(ImageList1.value(3));

  ActionList1 = new QObject(this);
  ActionList1->setObjectName(QStringLiteral("ActionList1"));
  aFormat = new QAction(QStringLiteral("Format"), ActionList1);
  aFormat->setObjectName(QStringLiteral("aFormat"));
  connect(aFormat, &QAction::triggered, this, &TfrmMain::aFormatExecute);
  // From anywhere in the window, either editor included; Enter of the keypad works as Return.
  aFormat->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return),
                         QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_F5)});
  aFormat->setShortcutContext(Qt::WindowShortcut);
  addAction(aFormat);

  SynJSONSyn1 = new TSynJSONSyn(this);
  SynJSONSyn1->setObjectName(QStringLiteral("SynJSONSyn1"));

  auto* Central = new QWidget(this);
  auto* Column = new QVBoxLayout(Central);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  Splitter1 = new QSplitter(Qt::Vertical, Central);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  Column->addWidget(Splitter1);
  setCentralWidget(Central);

  buildInputArea();
  auto* Lower = new QWidget(Splitter1);
  buildLowerArea(Lower);
  Splitter1->addWidget(Panel2);
  Splitter1->addWidget(Lower);
  // The input area keeps its height when the window grows; the output takes the rest.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({249, 665 - 249 - 3});

  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  N1 = MainMenu1->addMenu(QStringLiteral("Справка"));
  N1->setObjectName(QStringLiteral("N1"));
  N2 = N1->addAction(QStringLiteral("О программе..."));
  N2->setObjectName(QStringLiteral("N2"));
  connect(N2, &QAction::triggered, this, &TfrmMain::N2Click);

  setTabOrder(Button1, SynMemo1);
  setTabOrder(SynMemo1, SynMemo2);

  // The client area, below the menu bar, is 871 by 665.
  resize(871, 665 + MainMenu1->sizeHint().height());

  connect(SynMemo2, &TSynMemo::textChanged, this, &TfrmMain::aFormatUpdate);
  connect(SynMemo2, &TSynMemo::statusChange, this, &TfrmMain::SynMemo2StatusChange);
  connect(SynMemo2, &TSynMemo::statusChange, this, [this] { showCaretPath(SynMemo2); });
  connect(SynMemo1, &TSynMemo::statusChange, this, [this] { showCaretPath(SynMemo1); });
  // A file dropped on either editor becomes the input.
  connect(SynMemo2, &TSynMemo::fileDropped, this, &TfrmMain::openFile);
  connect(SynMemo1, &TSynMemo::fileDropped, this, &TfrmMain::openFile);
  aFormatUpdate();
  SynMemo2StatusChange();
}

TfrmMain::~TfrmMain() { stopFormat(); }

void TfrmMain::buildInputArea() {
  Panel2 = new QWidget(Splitter1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* Column = new QVBoxLayout(Panel2);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  ToolBar1 = new QToolBar(Panel2);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(24, 24));
  ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
  ToolButton1 = MakeToolButton(QStringLiteral("ToolButton1"), ImageList1.value(0),
                               QStringLiteral("Вставить"), ToolBar1);
  ToolButton2 = MakeSeparator(QStringLiteral("ToolButton2"), ToolBar1);
  ToolButton3 = MakeToolButton(QStringLiteral("ToolButton3"), ImageList1.value(1),
                               QStringLiteral("Удалить экраны \"\\\""), ToolBar1);
  ToolButton4 = MakeSeparator(QStringLiteral("ToolButton4"), ToolBar1);
  ToolButton5 = MakeToolButton(QStringLiteral("ToolButton5"), ImageList1.value(2), QString(),
                               ToolBar1);
  for (QWidget* Item : {static_cast<QWidget*>(ToolButton1), ToolButton2,
                        static_cast<QWidget*>(ToolButton3), ToolButton4,
                        static_cast<QWidget*>(ToolButton5)}) {
    ToolBar1->addWidget(Item);
  }
  connect(ToolButton1, &QToolButton::clicked, this, &TfrmMain::ToolButton1Click);
  connect(ToolButton3, &QToolButton::clicked, this, &TfrmMain::ToolButton3Click);
  connect(ToolButton5, &QToolButton::clicked, this, &TfrmMain::ToolButton5Click);

  SynMemo2 = new TSynMemo(Panel2);
  SynMemo2->setHighlighter(SynJSONSyn1);
  SynMemo2->setObjectName(QStringLiteral("SynMemo2"));

  StatusBar1 = new QStatusBar(Panel2);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setFixedWidth(150);
  StatusBar1->addWidget(StatusPanel0);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setAccessibleName(tr("Path at the caret"));
  StatusPanel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusBar1->addWidget(StatusPanel1, 1);

  Column->addWidget(ToolBar1);
  Column->addWidget(SynMemo2, 1);
  Column->addWidget(StatusBar1);
}

void TfrmMain::buildLowerArea(QWidget* Lower) {
  auto* Column = new QVBoxLayout(Lower);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  Panel1 = new QWidget(Lower);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(40);
  Button1 = new QPushButton(Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(9, 6, 75, 25);
  connect(Button1, &QPushButton::clicked, aFormat, &QAction::trigger);
  Button1->setToolTip(QStringLiteral("%1 (%2, %3)").arg(
      aFormat->text(), QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText),
      QKeySequence(Qt::Key_F5).toString(QKeySequence::NativeText)));
  const auto FollowAction = [this] {
    Button1->setText(aFormat->text());
    Button1->setEnabled(aFormat->isEnabled());
  };
  connect(aFormat, &QAction::changed, Button1, FollowAction);
  FollowAction();

  SynMemo1 = new TSynMemo(Lower);
  SynMemo1->setObjectName(QStringLiteral("SynMemo1"));
  SynMemo1->setWordWrap(false);
  // The output is the printed document: it is searched, not edited by replacing.
  SynMemo1->setReplaceOffered(false);
  SynMemo1->setHighlighter(SynJSONSyn1);

  Column->addWidget(Panel1);
  Column->addWidget(SynMemo1, 1);
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

void TfrmMain::FormShow() { setWindowTitle(QStringLiteral("Brakolin v.") + AppVersion); }

void TfrmMain::N2Click() {
  const QStringList Lines = {
      QStringLiteral("Brakolin"),
      QStringLiteral("Версия ") + AppVersion,
      QString(),
      QStringLiteral("https://brakolin.example.org"),
      QStringLiteral("authors@example.org"),
      QString(),
      QStringLiteral("© 2026 Brakolin authors"),
  };
  QMessageBox::information(this, QStringLiteral("Information"), Lines.join(u'\n'));
}

void TfrmMain::aFormatUpdate() { aFormat->setEnabled(SynMemo2->hasContent()); }

void TfrmMain::aFormatExecute() {
  // A new Format takes the place of one under way.
  stopFormat();
  SynMemo2->clearSpotMark();
  if (SynMemo2->length() >= BackgroundFrom) return startFormat();
  const TBusyCursor Busy;
  try {
    // The old output goes first, so that it is not held beside the new one.
    SynMemo1->clearAll();
    // Read from the input (twice: checked, then printed) and printed into the output piece by
    // piece: neither text is copied whole on the way. Room is made at once for an indented text
    // of twice the input's length, which it seldom passes; room left unused is never touched and
    // costs no memory.
    TEditorSource Source(*SynMemo2);
    SynMemo1->setWholeTextFrom(
        [&Source](const editor::TTextView::TTextSink& Sink) { FormatStreamTo(Source, Sink); },
        2 * SynMemo2->length() + 64);
    SynMemo1->setFocus();
  } catch (...) {
    showFormatError(std::current_exception());
  }
}

void TfrmMain::startFormat() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto FirstShown = std::make_shared<bool>(false);
  try {
    // The old output goes, and the new one is written in the room it took: memory the process
    // holds already costs nothing to write again, whereas fresh pages must be cleared for it first.
    auto Output = std::make_unique<TFormatRun::TOutput>(*SynMemo1, 2 * SynMemo2->length() + 64);
    // The input is read as it stands now, while the user may go on editing it.
    FFormat = std::make_unique<TFormatRun>(
        SynMemo2->startReading(), std::move(Output), FirstScreenUnits,
        [this, FirstShown](const QString& Text) {
          SynMemo1->setWholeText(Text);
          SynMemo1->setFocus();
          *FirstShown = true;
        },
        [this, FirstShown](TFormatRun::TOutput& Output, std::exception_ptr Error) {
          if (!Error) {
            try {
              // The rest joins the first screen where the user may have scrolled meanwhile.
              SynMemo1->setWholeTextBuilt(Output, *FirstShown);
            } catch (...) {
              Error = std::current_exception();
            }
          }
          formatDone(*FirstShown, Error);
        });
  } catch (...) {
    QApplication::restoreOverrideCursor();
    showFormatError(std::current_exception());
    return;
  }
  // The input's nesting is not read ahead meanwhile: it would take a share of the processor from
  // the Format, which the user waits for.
  SynMemo2->holdReadingAhead(true);
  qApp->installEventFilter(this);
}

void TfrmMain::formatDone(bool FirstShown, std::exception_ptr Error) {
  // Called by the run itself, which goes once it has returned.
  FFormat.release()->deleteLater();
  qApp->removeEventFilter(this);
  SynMemo2->holdReadingAhead(false);
  QApplication::restoreOverrideCursor();
  if (Error) {
    SynMemo1->clearAll();
    GiveBackMemory();
    showFormatError(Error);
    return;
  }
  if (!FirstShown) SynMemo1->setFocus();
}

void TfrmMain::stopFormat() {
  if (!FFormat) return;
  FFormat.reset();
  qApp->removeEventFilter(this);
  SynMemo2->holdReadingAhead(false);
  QApplication::restoreOverrideCursor();
  GiveBackMemory();
}

void TfrmMain::finishFormat() {
  if (FFormat) FFormat->finish();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (FFormat && Watched->isWidgetType() && MayEdit(Watched, Event)) {
    auto* Widget = static_cast<QWidget*>(Watched);
    // The output is complete before it is edited.
    if (SynMemo1->isAncestorOf(Widget)) finishFormat();
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::showFormatError(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const TJSONSyntaxError& E) {
    showFailure(FromU16(E.Message()));
    // The message ends with the reader's position: on line 1 the column is the offset; on
    // later lines the line feed is column 1, so the line's first character is column 2.
    static const QRegularExpression Where(QStringLiteral("\\(Line: (\\d+) Col: (\\d+)\\)$"));
    const QRegularExpressionMatch M = Where.match(FromU16(E.Message()));
    if (M.hasMatch()) {
      const int Line = M.captured(1).toInt();
      const int Col = M.captured(2).toInt();
      SynMemo2->markSpot(Line - 1, Line == 1 ? Col : Col - 2);
    }
  } catch (const Exception& E) {
    showFailure(FromU16(E.Message()));
  } catch (const std::exception& E) {
    showFailure(QString::fromLocal8Bit(E.what()));
  }
}

void TfrmMain::showFailure(const QString& Message, QStringView Title) {
  SynMemo1->appendLine(Title);
  SynMemo1->appendLine(Message);
  // The lines are the output's new text, not edits of it.
  SynMemo1->setUnmodified();
}

void TfrmMain::ToolButton1Click() {
  const TBusyCursor Busy;
  // The clipboard's text replaces the input whole, or the input stays as it was.
  SynMemo2->pasteClipboard(/*Fresh=*/true);
}

void TfrmMain::openFile(const QString& Path) {
  const TBusyCursor Busy;
  const std::string Name = QFile::encodeName(Path).toStdString();
  TTextFile File;
  try {
    File = ReadTextFile(Name);
    // The input keeps its text unless the new one and its undo step both fit.
    if (File.Ok) SynMemo2->replaceWholeText(FromU16(File.Text));
  } catch (const std::bad_alloc&) {
    File = TTextFile();
    File.Message = CannotReadMessage(Name, ENOMEM);
    GiveBackMemory();
  }
  if (!File.Ok) {
    SynMemo1->clearAll();
    showFailure(QString::fromLocal8Bit(File.Message), u"Не прочитать файл");
  }
}

void TfrmMain::ToolButton3Click() {
  // One change of the input, so that undo brings the escaped text back.
  SynMemo2->replaceWholeText(FromU16(RemoveEscapes(SynMemo2->wholeText16())));
}

void TfrmMain::ToolButton5Click() {
  // The output is cleared: a Format under way need not end.
  stopFormat();
  SynMemo2->undoStep();
  SynMemo1->clearAll();
  GiveBackMemory();
}

void TfrmMain::SynMemo2StatusChange() {
  StatusPanel0->setText(
      QString::asprintf("%6d:%3d", SynMemo2->caretLine(), SynMemo2->caretCharIndex()));
}

void TfrmMain::showCaretPath(TSynMemo* Editor) {
  // Far into a text just set the nesting may not be read yet: the path shows once it is.
  const QString Path = Editor->caretPathSoon().value_or(QString());
  // Long paths are cut in the middle; the whole path is one "Copy path" away.
  StatusPanel1->setText(StatusPanel1->fontMetrics().elidedText(Path, Qt::ElideMiddle, 2000));
  StatusPanel1->setToolTip(Path);
}

}  // namespace brakolin
