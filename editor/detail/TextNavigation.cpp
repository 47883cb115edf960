// The editor view's keys and menu entries for finding one's way, the path at the caret, and
// go to line.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/TextView.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/Navigation.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

// Builds the navigation state over the text store, then makes each find and go-to-line action.
// Each action is added to the view with a widget-with-children shortcut context, so its key works
// only while the view or one of its children has focus.
void TTextView::installNavigation() {
  FNav = std::make_unique<TNavigation>(*FStore);
  const auto Make = [this](const QString& Text, const QKeySequence& Key, auto&& Fn) {
    auto* A = new QAction(Text, this);
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(A, &QAction::triggered, this, Fn);
    addAction(A);
    return A;
  };
  FNav->Find = Make(tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showFindBar(false); });
  FNav->Replace = Make(tr("R&eplace..."), QKeySequence(Qt::CTRL | Qt::Key_H), [this] { showFindBar(true); });
  FNav->Next = Make(tr("Find &Next"), QKeySequence(Qt::Key_F3), [this] { findNext(); });
  FNav->Previous = Make(tr("Find Pre&vious"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findPrevious(); });
  FNav->GoToLine = Make(tr("&Go to Line..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { showGoToLine(); });
  // With an interval of zero, Ticks calls findTick on every turn of the event loop until it is
  // stopped. Settle starts it 200 ms after its own start, restarting Counter first.
  FNav->Ticks.setInterval(0);
  connect(&FNav->Ticks, &QTimer::timeout, this, [this] { findTick(); });
  FNav->Settle.setSingleShot(true);
  FNav->Settle.setInterval(200);
  connect(&FNav->Settle, &QTimer::timeout, this, [this] {
    FNav->Counter.restart();
    FNav->Ticks.start();
  });
  FNav->Folding = new QMenu(tr("F&olding"), this);
  installFolding(FNav->Folding);
  FNav->CopyPath = new QAction(tr("Copy &Path"), this);
  connect(FNav->CopyPath, &QAction::triggered, this, [this] {
    const QString Path = caretPath();
    if (!Path.isEmpty()) QApplication::clipboard()->setText(Path);
  });
  connect(this, &TTextView::textChanged, this, [this] { textChangedUnderFind(); });
  // The nesting is read ahead in steps once the text has been still for a moment.
  FNav->PathIdle.setInterval(0);
  // Each timeout reads the nesting for at most TickMilliseconds. Done means the reading has
  // reached length(), and the timer then stops. If reading is held, the tick stops and sets
  // FPathsHeld, so that holdReadingAhead(false) can start it again.
  connect(&FNav->PathIdle, &QTimer::timeout, this, [this] {
    if (FReadingHeld) {
      FNav->PathIdle.stop();
      FPathsHeld = true;
      return;
    }
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < TickMilliseconds) {
      const bool Done = FNav->Paths.prepare(length(), SearchWindow);
      // A caller of caretPathSoon that got nothing is told through statusChange once the reading
      // covers the caret, or once the reading is finished.
      if (FNav->PathAwaited && (Done || FNav->Paths.prepare(FCaret, 0))) {
        FNav->PathAwaited = false;
        Q_EMIT statusChange();
      }
      if (Done) return FNav->PathIdle.stop();
    }
  });
  FNav->PathSettle.setSingleShot(true);
  FNav->PathSettle.setInterval(300);
  // navigationEdited restarts PathSettle on every edit. Reading ahead therefore resumes only 300
  // ms after the last edit.
  connect(&FNav->PathSettle, &QTimer::timeout, &FNav->PathIdle, qOverload<>(&QTimer::start));
}

void TTextView::navigationEdited(qint64 At) {
  // Tells the path reader where the text changed. Pending reading is stopped until the text
  // settles again.
  FNav->Paths.edited(At);
  FNav->PathIdle.stop();
  FNav->PathSettle.start();
}

qint64 TTextView::navigationMemory() const {
  // The sum of the find counter's position buffer, the path reader and the folded layout, in
  // bytes.
  return qint64(FNav->Counter.starts().capacity() * sizeof(TPos) + FNav->Paths.memory() + FLayout->memory());
}

QString TTextView::pathAt(qint64 Pos) const { return QString::fromStdU16String(FNav->Paths.pathAt(Pos)); }

// Returns the caret's path if it can be had within SearchWindow. Otherwise it returns nullopt and
// marks the path as awaited, so that statusChange follows when it is ready.
std::optional<QString> TTextView::caretPathSoon() {
  std::u16string Path;
  if (FNav->Paths.pathWithin(FCaret, SearchWindow, Path)) {
    FNav->PathAwaited = false;
    return QString::fromStdU16String(Path);
  }
  // Read on from now, not after the text has been still for a while: the caret waits for it.
  FNav->PathAwaited = true;
  FNav->PathSettle.stop();
  FNav->PathIdle.start();
  return std::nullopt;
}

void TTextView::holdReadingAhead(bool Hold) {
  // Releasing the hold restarts reading only if a tick was actually stopped by it.
  FReadingHeld = Hold;
  if (Hold || !FPathsHeld) return;
  FPathsHeld = false;
  FNav->PathIdle.start();
}

void TTextView::addNavigationActions(QMenu* Menu) {
  Menu->addSeparator();
  Menu->addAction(FNav->Find);
  FNav->Replace->setEnabled(FReplaceOffered);
  Menu->addAction(FNav->Replace);
  Menu->addAction(FNav->Next);
  Menu->addAction(FNav->Previous);
  Menu->addAction(FNav->GoToLine);
  // Far ahead of the reading of the nesting (a large text just pasted) the menu does not wait
  // for it: the entry is offered, and the path is read when it is chosen.
  std::u16string Path;
  // The entry is disabled only when the path is known and empty. If the path is not read yet, the
  // entry stays enabled.
  FNav->CopyPath->setEnabled(!FNav->Paths.pathWithin(FCaret, SearchWindow, Path) || !Path.empty());
  Menu->addAction(FNav->CopyPath);
  Menu->addMenu(FNav->Folding);
}

// ---- Go to line -----------------------------------------------------------------------------

void TTextView::goToLine(qint64 Line, qint64 Column) {
  // The 1-based line is clamped to the existing lines and made 0-based. For example, 0 becomes
  // index 0, and 10^12 becomes the last line.
  Line = std::clamp<qint64>(Line, 1, lineCount()) - 1;
  // A line hidden inside a fold is unfolded first, so that the caret can land on a visible row.
  if (FLayout->hiddenLine(Line)) {
    FLayout->reveal(Line, Line);
    foldsChanged();
  }
  const qint64 Start = FStore->lineStart(Line);
  // The 1-based column is clamped to at least 1 and at most the line's end. For example, with a
  // line starting at 100 and ending at 110, column 5 gives 104, column 0 gives 100, and column 50
  // gives 110.
  const qint64 Pos = std::min(Start + std::max<qint64>(Column, 1) - 1, FStore->lineEnd(Line));
  moveCaret(Pos, false);
  // The line near the middle of the view when it was out of sight.
  const qint64 Row = FLayout->placeOf(FCaret).Row;
  // With 40 visible rows, a caret on row 500 that is out of sight scrolls the top to row 480.
  if (Row < FTopRow || Row >= FTopRow + visibleRows()) scrollToRow(std::max<qint64>(0, Row - visibleRows() / 2));
  viewport()->update();
}

void TTextView::showGoToLine() {
  // The dialog is opened non-modally and deletes itself when closed. Its accepted signal does the
  // jump.
  auto* Dialog = new QDialog(this);
  Dialog->setObjectName(QStringLiteral("GoToLine"));
  Dialog->setWindowTitle(tr("Go to Line"));
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* Label = new QLabel(tr("&Line, or line:column (1 to %1):").arg(Grouped(lineCount())), Dialog);
  auto* Field = new QLineEdit(Dialog);
  Field->setObjectName(QStringLiteral("LineField"));
  Field->setAccessibleName(tr("Line, or line:column"));
  Field->setText(QStringLiteral("%1:%2").arg(caretLine()).arg(caretCharIndex()));
  Field->selectAll();
  // The pattern allows at most 15 digits for each number, so toLongLong never leaves the qint64
  // range.
  Field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{1,15}\\s*(:\\s*\\d{0,15}\\s*)?")), Field));
  Label->setBuddy(Field);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
  auto* Column = new QVBoxLayout(Dialog);
  Column->addWidget(Label);
  Column->addWidget(Field);
  Column->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
  connect(Field, &QLineEdit::textChanged, Dialog, [Field, Buttons] {
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(Field->hasAcceptableInput());
  });
  connect(Dialog, &QDialog::accepted, this, [this, Field] {
    const QStringList Parts = Field->text().split(QLatin1Char(':'));
    const qint64 Line = Parts.value(0).trimmed().toLongLong();
    // With nothing after the colon, as in "12:", the column is 1.
    const qint64 Column = Parts.size() > 1 && !Parts[1].trimmed().isEmpty() ? Parts[1].trimmed().toLongLong() : 1;
    goToLine(Line, Column);
    // Focus comes back to the view, so that typing goes on at the new caret.
    setFocus(Qt::OtherFocusReason);
  });
  Dialog->open();
}

}  // namespace brakolin::editor
