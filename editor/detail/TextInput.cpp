// The editor view's keys, mouse, drag and drop and input methods.
#include "editor/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

#include "editor/detail/JsonColourer.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/RowLayout.h"
#include "editor/detail/ShapedRow.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

// A ShortcutOverride that is accepted comes back as a KeyPress for keyPressEvent, so window
// shortcuts for these keys do not fire while the view has the focus. Ctrl+Y is taken as well,
// since keyPressEvent reads it as redo.
bool TTextView::event(QEvent* Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    // Editing keys are the editor's own while it has the focus, even where the window binds them.
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Cut) ||
        Key->matches(QKeySequence::Paste) || Key->matches(QKeySequence::Undo) ||
        Key->matches(QKeySequence::Redo) || Key->matches(QKeySequence::SelectAll) ||
        (Key->modifiers() == Qt::ControlModifier && Key->key() == Qt::Key_Y)) {
      Event->accept();
      return true;
    }
  }
  // Tab is handled here because the base event handler would use it to move the focus before
  // keyPressEvent ever sees it.
  if (Event->type() == QEvent::KeyPress) {
    // Tab types a tab here instead of moving the focus on; ctrl+Tab and ctrl+shift+Tab leave.
    auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) && (Key->modifiers() & Qt::ControlModifier)) {
      // Ctrl+Tab moves the focus forward. With Shift, or when the key arrives as Backtab, it moves
      // back.
      focusNextPrevChild(Key->key() == Qt::Key_Tab && !(Key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    // A plain or shifted Tab goes straight to keyPressEvent. Backtab without Ctrl falls through to
    // the base handler.
    if (Key->key() == Qt::Key_Tab && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(Key);
      return true;
    }
  }
  return QAbstractScrollArea::event(Event);
}

// Keys are tried in a fixed order: undo and clipboard commands, caret moves, row moves, deletes,
// Return, Tab, Insert, Shift+F10, and last typed text. The event is accepted at the start and
// ignored only on the paths that let it pass on.
void TTextView::keyPressEvent(QKeyEvent* Event) {
  using K = QKeySequence;
  const auto Is = [Event](K::StandardKey S) { return Event->matches(S); };
  // A page is one row less than the visible rows, and at least 1, so one row stays on screen after
  // a page move.
  const qint64 Page = std::max(1, visibleRows() - 1);
  Event->accept();

  if (Is(K::Undo)) return undoStep();
  if (Is(K::Redo) || (Event->modifiers() == Qt::ControlModifier && Event->key() == Qt::Key_Y)) return redoStep();
  if (Is(K::Copy)) return copy();
  if (Is(K::Cut)) return cut();
  if (Is(K::Paste)) return pasteClipboard();
  if (Is(K::SelectAll)) return selectAll();

  // Pairs each move key with its selecting form; both go to the same target.
  struct TMove {
    K::StandardKey Move, Select;
  };
  const qint64 Line = FStore->lineOf(FCaret);
  const auto Home = [this] { return homeTarget(); };
  const auto End = [this] { return endTarget(); };
  // A plain Left or Right with a selection collapses the caret to that side of the selection. With
  // Shift held, the modifiers are not empty, so the selection grows by a character instead.
  const std::pair<TMove, std::function<qint64()>> Moves[] = {
      {{K::MoveToNextChar, K::SelectNextChar}, [&] { return hasSelection() && !Event->modifiers() ? std::max(FCaret, FAnchor) : nextChar(FCaret); }},
      {{K::MoveToPreviousChar, K::SelectPreviousChar}, [&] { return hasSelection() && !Event->modifiers() ? std::min(FCaret, FAnchor) : previousChar(FCaret); }},
      {{K::MoveToNextWord, K::SelectNextWord}, [&] { return nextWord(FCaret); }},
      {{K::MoveToPreviousWord, K::SelectPreviousWord}, [&] { return previousWord(FCaret); }},
      {{K::MoveToStartOfLine, K::SelectStartOfLine}, Home},
      {{K::MoveToStartOfBlock, K::SelectStartOfBlock}, Home},
      {{K::MoveToEndOfLine, K::SelectEndOfLine}, End},
      {{K::MoveToEndOfBlock, K::SelectEndOfBlock}, End},
      {{K::MoveToStartOfDocument, K::SelectStartOfDocument}, [] { return qint64(0); }},
      {{K::MoveToEndOfDocument, K::SelectEndOfDocument}, [this] { return length(); }},
  };
  // A selection made by keys becomes X11's primary selection, as in the platform's editors.
  for (const auto& [Keys, Target] : Moves) {
    // The first entry that matches wins. Home and End each appear twice, once for the line keys
    // and once for the block keys.
    if (Is(Keys.Move) || Is(Keys.Select)) {
      moveCaret(Target(), Is(Keys.Select));
      if (Is(Keys.Select)) setPrimarySelection();
      return;
    }
  }
  const std::pair<TMove, qint64> RowMoves[] = {
      {{K::MoveToNextLine, K::SelectNextLine}, 1},
      {{K::MoveToPreviousLine, K::SelectPreviousLine}, -1},
      {{K::MoveToNextPage, K::SelectNextPage}, Page},
      {{K::MoveToPreviousPage, K::SelectPreviousPage}, -Page},
  };
  for (const auto& [Keys, Rows] : RowMoves) {
    if (Is(Keys.Move) || Is(Keys.Select)) {
      // The cell is taken from the caret only when none is set, so a run of vertical moves keeps
      // the column of the first.
      if (FPreferredCell < 0) FPreferredCell = FLayout->placeOf(FCaret).Cell;
      const qint64 Target = rowMove(Rows);
      // A page move scrolls the view by the same number of rows, clamped at 0, so the caret stays
      // at about the same place on screen.
      if (std::abs(Rows) > 1) scrollToRow(std::max<qint64>(0, FTopRow + Rows));
      moveCaret(Target, Is(Keys.Select), true);
      if (Is(Keys.Select)) setPrimarySelection();
      return;
    }
  }
  if (Is(K::DeleteStartOfWord)) return deleteBackward(true);
  if (Is(K::DeleteEndOfWord)) return deleteForward(true);
  // Backspace counts with or without Shift. Any other modifier drops through to the later checks.
  if (Event->key() == Qt::Key_Backspace && !(Event->modifiers() & ~Qt::ShiftModifier)) return deleteBackward(false);
  if (Is(K::Delete)) return deleteForward(false);
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    // Return with Ctrl, Alt or Meta is ignored, so it can reach the widgets above the view.
    if (Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
      Event->ignore();
      return;
    }
    // Return and Enter always write CR LF.
    return replaceSelection(u"\r\n", TUndoStep::umNone);
  }
  if (Event->key() == Qt::Key_Tab && !(Event->modifiers() & ~Qt::ShiftModifier)) {
    return replaceSelection(u"\t", TUndoStep::umTyping);
  }
  // Plain Insert switches overwrite mode on or off; the repaint shows the new mode.
  if (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::NoModifier) {
    FOverwrite = !FOverwrite;
    viewport()->update();
    return;
  }
  // Shift+F10 opens the context menu at the caret. The caret's viewport point is mapped to a
  // global one for the event.
  if (Event->key() == Qt::Key_F10 && Event->modifiers() == Qt::ShiftModifier) {
    const QPoint At = caretRect().center();
    QContextMenuEvent Menu(QContextMenuEvent::Keyboard, At, viewport()->mapToGlobal(At));
    return contextMenuEvent(&Menu);
  }
  const QString Typed = Event->text();
  // Ctrl or Meta without Alt marks a command rather than text.
  const bool Command = (Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       !(Event->modifiers() & Qt::AltModifier);  // Ctrl+Alt is AltGr on some layouts
  // Text starting with a control unit below 32, or with DEL, is not typed.
  if (!Typed.isEmpty() && !Command && Typed.at(0).unicode() >= 32 && Typed.at(0) != QChar(0x7F)) {
    // Key text of several units may carry a line break of its own: it becomes CR LF too.
    if (HasLoneBreak(View(Typed))) return replaceSelection(WithCrLf(View(Typed)), TUndoStep::umTyping);
    // Overwriting takes the character after the caret along, never a line break.
    if (FOverwrite && !hasSelection() && FCaret < FStore->lineEnd(Line)) FAnchor = nextChar(FCaret);
    return replaceSelection(View(Typed), TUndoStep::umTyping);
  }
  Event->ignore();
  QAbstractScrollArea::keyPressEvent(Event);
}

// On a wrapped row after a line's first, Home first goes to that row's start. After that it
// switches between the first non-blank and the line start. For example, in "    x" with the caret
// at 5 it goes to 4, and from 4 it goes to 0.
qint64 TTextView::homeTarget() const {
  const qint64 Line = FStore->lineOf(FCaret);
  const qint64 Start = FStore->lineStart(Line);
  const qint64 RowStart = FLayout->rowStart(FLayout->placeOf(FCaret).Row);
  // RowStart is above Start only when the caret's row is not the line's first.
  if (RowStart > Start && FCaret != RowStart) return RowStart;
  // The first non-blank of the line, or the line start when already there.
  qint64 P = Start;
  const qint64 End = FStore->lineEnd(Line);
  while (P < End && (FStore->at(P) == u' ' || FStore->at(P) == u'\t')) ++P;
  return FCaret == P ? Start : P;
}

// On a line's last row, End goes to the line's end. On an earlier row it goes to the last
// character before the next row.
qint64 TTextView::endTarget() const {
  const qint64 Line = FStore->lineOf(FCaret);
  const qint64 Row = FLayout->placeOf(FCaret).Row;
  const qint64 LineEnd = FStore->lineEnd(Line);
  // firstRow plus rowsOfLine is one past the line's last row.
  if (Row + 1 >= FLayout->firstRow(Line) + FLayout->rowsOfLine(Line)) return LineEnd;
  // The end of a row that wraps is the start of the next: the caret stops before the blank the
  // row was broken at, or before its last character, and goes on to the line's end from there.
  const qint64 RowEnd = FLayout->rowEnd(Row);
  const qint64 Target = previousChar(RowEnd);
  // A second press from the target, or a row too short to give a target past its start, goes on to
  // the line's end.
  return FCaret == Target || Target <= FLayout->rowStart(Row) ? LineEnd : Target;
}

// A selection is deleted as a whole. Otherwise Word removes back to the previous word's start.
void TTextView::deleteBackward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  // A code point at a time, as the platform's own editors do: an accent typed wrong goes
  // without its letter.
  const qint64 From = Word ? previousWord(FCaret) : previousCodePoint(FCaret);
  // At the start of the text there is nothing to remove.
  if (From == FCaret) return;
  FAnchor = From;
  edit(From, FCaret - From, {}, TUndoStep::umBackspace);
}

// Forward deletion takes a whole character, while backward deletion takes a single code point.
void TTextView::deleteForward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  const qint64 To = Word ? nextWord(FCaret) : nextChar(FCaret);
  if (To == FCaret) return;
  edit(FCaret, To - FCaret, {}, TUndoStep::umDelete);
}

// Maps a viewport point to a boundary between characters. A point above the viewport picks the row
// above the top one, so dragging upward reaches it. A point below the last row gives the text's
// end. Shaped rows use their own offsets; other rows use the cell layout.
qint64 TTextView::hit(const QPoint& Point) const {
  const qint64 Row = Point.y() < 0 ? std::max<qint64>(0, FTopRow - 1) : FTopRow + Point.y() / FRowHeight;
  // Points in the left padding are clamped to cell 0.
  const qreal Cell = std::max<qreal>(0, (Point.x() - FPad) / FCellWidth + qreal(FLeftCell));
  if (Row >= FLayout->rowCount()) return length();
  const TRowShape S = shapeOf(Row);
  if (S.Row) return boundary(S.From + S.Row->offsetAt(Point.x() - S.X));
  return FLayout->posAt(Row, Cell);
}

// Gives the character under the point, or -1 over empty space, where hit would give the nearest
// boundary instead.
qint64 TTextView::hitCharacter(const QPoint& Point) const {
  if (Point.y() < 0) return -1;
  const qint64 Row = FTopRow + Point.y() / FRowHeight;
  if (Row >= FLayout->rowCount()) return -1;
  const TRowShape S = shapeOf(Row);
  if (S.Row) {
    const int At = S.Row->offsetOn(Point.x() - S.X);
    return At < 0 ? -1 : S.From + At;
  }
  const qreal Cell = (Point.x() - FPad) / FCellWidth + qreal(FLeftCell);
  if (Cell < 0) return -1;
  qint64 Found = -1;
  // The walk stops at the first character that begins past the point. Zero-width characters never
  // match.
  FLayout->forEachCharFrom(Row, TPos(Cell), [&](TPos Pos, int, const TCharPlace& P) {
    if (double(P.Cell) > Cell) return false;
    if (P.Width > 0 && Cell < double(P.Cell + P.Width)) {
      Found = Pos;
      return false;
    }
    return true;
  });
  return Found;
}

void TTextView::mousePressEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  if (Event->button() == Qt::LeftButton) {
    const qint64 Pos = hit(At);
    // A third click soon after a double click, in the same place, takes the line.
    const bool Third = FDoubleClicked.isValid() && FDoubleClicked.elapsed() < QApplication::doubleClickInterval() &&
                       (At - FDoubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // The double-click time is cleared, so a fourth click starts over.
    FDoubleClicked.invalidate();
    FSelectUnit = 0;
    FDragging = true;
    if (Third) {
      std::tie(FUnitFrom, FUnitTo) = wholeLineAt(Pos);
      // FSelectUnit is 0 for characters, 1 for tokens and 2 for whole lines, as extendByUnit reads
      // it.
      FSelectUnit = 2;
      setSelection(FUnitFrom, FUnitTo);
      setPrimarySelection();
      return;
    }
    // A press on the selection may begin dragging it out.
    const qint64 On = hitCharacter(At);
    // A press inside the selection without Shift waits. mouseMoveEvent turns it into a drag, or
    // mouseReleaseEvent into a click.
    if (!(Event->modifiers() & Qt::ShiftModifier) && hasSelection() && On >= std::min(FCaret, FAnchor) &&
        On < std::max(FCaret, FAnchor)) {
      FDragging = false;
      FDragPending = true;
      FPressPoint = At;
      return;
    }
    moveCaret(Pos, Event->modifiers() & Qt::ShiftModifier);
    viewport()->update();
  } else if (Event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    moveCaret(hit(At), false);
    pasteSelection();
  }
}

// Grows a drag selection by whole units, moving the anchor so that the unit first picked stays
// whole. For example, with token [10,15) picked and the pointer in token [2,6), the anchor goes to
// 15 and the caret to 2.
void TTextView::extendByUnit(qint64 Pos) {
  if (FSelectUnit == 0) return moveCaret(Pos, true);
  const auto [From, To] = FSelectUnit == 2 ? wholeLineAt(Pos) : tokenAt(Pos);
  if (Pos < FUnitFrom) {
    FAnchor = FUnitTo;
    moveCaret(std::min(From, FUnitFrom), true);
  } else {
    FAnchor = FUnitFrom;
    moveCaret(std::max(To, FUnitTo), true);
  }
}

void TTextView::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton)) return;
  const QPoint At = Event->position().toPoint();
  // A pending drag begins only once the pointer has moved the start-drag distance.
  if (FDragPending) {
    if ((At - FPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
      FDragPending = false;
      dragSelection();
    }
    return;
  }
  if (!FDragging) return;
  FDragPoint = At;
  extendByUnit(hit(FDragPoint));
  // While the pointer is above or below the viewport, the view scrolls every 50 ms.
  if (FDragPoint.y() < 0 || FDragPoint.y() >= viewport()->height()) {
    if (!FAutoScroll.isActive()) FAutoScroll.start(50, this);
  } else {
    FAutoScroll.stop();
  }
}

void TTextView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    if (FDragPending) {
      // A click on the selection without a drag: the caret goes there.
      FDragPending = false;
      moveCaret(hit(Event->position().toPoint()), false);
    }
    FDragging = false;
    FSelectUnit = 0;
    FAutoScroll.stop();
    // The primary selection is set on each left release, whatever the selection was made by.
    setPrimarySelection();
  }
}

// A double click takes the token under the character at the point, or at the nearest boundary over
// empty space. Its time and place are kept so a third click can be recognised.
void TTextView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const QPoint At = Event->position().toPoint();
  const qint64 On = hitCharacter(At);
  std::tie(FUnitFrom, FUnitTo) = tokenAt(On >= 0 ? On : hit(At));
  FDragPending = false;
  FDragging = true;
  FSelectUnit = 1;
  FDoubleClicked.start();
  FDoubleClickPoint = At;
  setSelection(FUnitFrom, FUnitTo);
  setPrimarySelection();
}

// Up to 512 units on each side, within the line, are coloured. A run of number style is taken
// whole; anything else is a word. The low four bits of a style byte give the kind.
std::pair<qint64, qint64> TTextView::tokenAt(qint64 Pos) const {
  // A number is taken whole, sign, fraction and exponent, as the colouring reads it.
  const qint64 Line = FStore->lineOf(Pos);
  const qint64 Start = FStore->lineStart(Line);
  const qint64 End = FStore->lineEnd(Line);
  // An empty line gives an empty range.
  if (Start == End) return {Pos, Pos};
  // A position at the line's end is taken as the last character.
  const qint64 At = std::clamp(Pos, Start, End - 1);
  constexpr qint64 Reach = 512;
  const qint64 From = std::max(Start, At - Reach);
  const qint64 To = std::min(End, At + Reach);
  std::vector<std::uint8_t> Styles(std::size_t(To - From));
  FColourer->styles(From, To, Styles.data(), PaintColourBudget);
  const auto StyleAt = [&](qint64 P) { return Styles[std::size_t(P - From)] & 15; };
  if (StyleAt(At) == jsNumber) {
    qint64 A = At, B = At + 1;
    while (A > From && StyleAt(A - 1) == jsNumber) --A;
    while (B < To && StyleAt(B) == jsNumber) ++B;
    return {A, B};
  }
  return wordAt(Pos);
}

std::pair<qint64, qint64> TTextView::wholeLineAt(qint64 Pos) const {
  const qint64 Line = FStore->lineOf(Pos);
  // The range takes in the line break by ending at the next line's start. The last line ends at
  // its own end.
  const qint64 To = Line + 1 < FStore->lineCount() ? FStore->lineStart(Line + 1) : FStore->lineEnd(Line);
  return {FStore->lineStart(Line), To};
}

// Drag::exec blocks until the drop. FDraggingOut lets dropEvent tell this view's own drag apart.
// dropEvent sets FDropMoved when it has already moved the text inside the view.
void TTextView::dragSelection() {
  const qint64 From = std::min(FCaret, FAnchor);
  const qint64 To = std::max(FCaret, FAnchor);
  const qint64 Length = length();
  auto* Data = new QMimeData;
  Data->setText(selectedText());
  auto* Drag = new QDrag(this);
  Drag->setMimeData(Data);
  FDraggingOut = true;
  FDropMoved = false;
  const Qt::DropAction Done = Drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  FDraggingOut = false;
  // Moved to another editor or program: the text leaves this one, as a change of its own,
  // unless this text changed meanwhile and the units are no longer those dragged.
  if (Done == Qt::MoveAction && !FDropMoved && length() == Length) {
    FUndo->cut();
    // The original range is selected again so replaceSelection removes it.
    FAnchor = From;
    FCaret = To;
    replaceSelection({}, TUndoStep::umNone);
    FUndo->cut();
  }
  FDropMoved = false;
}

void TTextView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* Menu = createContextMenu(this);
  // The menu is deleted once closed.
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  Menu->popup(Event->globalPos());
}

// The shortcuts set here are only shown in the menu. The actions call the same methods as the
// keys.
QMenu* TTextView::createContextMenu(QWidget* Parent) {
  auto* Menu = new QMenu(Parent);
  const auto Add = [Menu](const QString& Text, QKeySequence::StandardKey Key, bool Enabled, auto&& Fn) {
    QAction* A = Menu->addAction(Text, Fn);
    A->setShortcut(Key);
    A->setEnabled(Enabled);
    return A;
  };
  // Paste is enabled only when the clipboard holds text.
  const bool Clipboard = QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
  Add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), [this] { undoStep(); });
  Add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), [this] { redoStep(); });
  Menu->addSeparator();
  Add(tr("Cu&t"), QKeySequence::Cut, hasSelection(), [this] { cut(); });
  Add(tr("&Copy"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
  Add(tr("&Paste"), QKeySequence::Paste, Clipboard, [this] { pasteClipboard(); });
  Add(tr("Delete"), QKeySequence::Delete, hasSelection(), [this] { replaceSelection({}, TUndoStep::umNone); });
  Menu->addSeparator();
  Add(tr("Select All"), QKeySequence::SelectAll, length() > 0, [this] { selectAll(); });
  addNavigationActions(Menu);
  return Menu;
}

void TTextView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  restartBlink();
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  // Without the focus the caret stops blinking and is hidden.
  FBlink.stop();
  FCaretShown = false;
  viewport()->update();
}

void TTextView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == FBlink.timerId()) {
    FCaretShown = !FCaretShown;
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
  } else if (Event->timerId() == FAutoScroll.timerId()) {
    // Each tick scrolls one row toward the side the pointer left by. The selection is then
    // extended to the point, which now lies over another row.
    const qint64 Step = FDragPoint.y() < 0 ? -1 : 1;
    scrollToRow(std::max<qint64>(0, FTopRow + Step));
    extendByUnit(hit(FDragPoint));
  } else if (Event->timerId() == FIdleColour.timerId()) {
    // A far stretch of a long line on screen gets its colours a step at a time; the next paint
    // asks again for any other.
    if (FColourPending < 0 || FColourPending > length() ||
        FColourer->prepare(FColourPending, PaintColourBudget)) {
      FIdleColour.stop();
      FColourPending = -1;
      viewport()->update();
    }
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}

void TTextView::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasText()) Event->acceptProposedAction();
}

void TTextView::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->mimeData()->hasText()) Event->acceptProposedAction();
}

void TTextView::dropEvent(QDropEvent* Event) {
  // Dropped text goes in where it was let go, as one change.
  if (!Event->mimeData()->hasText()) return;
  const qint64 At = hit(Event->position().toPoint());
  const qint64 SelFrom = std::min(FCaret, FAnchor);
  const qint64 SelTo = std::max(FCaret, FAnchor);
  if (FDraggingOut && Event->dropAction() == Qt::MoveAction) {
    // Our own selection moved within the view: one change over the stretch from the selection
    // to the drop, so that one undo puts it back. Dropped onto itself, nothing moves.
    FDropMoved = true;
    Event->acceptProposedAction();
    // Dropped inside the selection or at either edge, nothing changes.
    if (At >= SelFrom && At <= SelTo) return;
    const std::u16string Moved = FStore->text(SelFrom, SelTo - SelFrom);
    std::u16string Text;
    qint64 From, To, NewFrom;
    // For example, in "abcdef" with "ef" at [4,6) dropped at 1, the range [1,6) becomes "efbcd"
    // and the selection is [1,3). With "ab" at [0,2) dropped at 5, the range [0,5) becomes "cdeab"
    // and the selection is [3,5).
    if (At < SelFrom) {
      From = At;
      To = SelTo;
      Text = Moved + FStore->text(At, SelFrom - At);
      NewFrom = At;
    } else {
      From = SelFrom;
      To = At;
      Text = FStore->text(SelTo, At - SelTo) + Moved;
      NewFrom = At - qint64(Moved.size());
    }
    FUndo->cut();
    edit(From, To - From, Text, TUndoStep::umNone);
    FUndo->cut();
    setSelection(NewFrom, NewFrom + qint64(Moved.size()));
    return;
  }
  // Text from elsewhere is inserted at the drop point, with undo cuts on both sides.
  FAnchor = FCaret = At;
  FUndo->cut();
  insertText(Event->mimeData()->text());
  FUndo->cut();
  Event->acceptProposedAction();
  setFocus(Qt::MouseFocusReason);
}

// ---- Input methods --------------------------------------------------------------------------

void TTextView::inputMethodEvent(QInputMethodEvent* Event) {
  // replacementStart is relative to the caret and may be negative.
  if (Event->replacementLength() > 0) {
    // The method takes back units around the caret (compose keys, corrections).
    const qint64 From = boundary(FCaret + Event->replacementStart());
    const qint64 To = boundary(std::min(length(), From + Event->replacementLength()));
    FAnchor = From;
    FCaret = To;
  }
  // Committed text replaces the selection, or the units taken back, and its line breaks become CR
  // LF.
  if (!Event->commitString().isEmpty() || Event->replacementLength() > 0) {
    replaceSelection(WithCrLf(View(Event->commitString())), TUndoStep::umTyping);
  }
  // The preedit string is only kept for painting; it never enters the text.
  FPreedit = Event->preeditString();
  viewport()->update();
  Event->accept();
}

QVariant TTextView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // The text around the caret is the caret's line, cut to a window around it.
  const qint64 Line = FStore->lineOf(FCaret);
  // The window reaches up to 1000 units on each side of the caret within its line. All positions
  // reported are relative to its start.
  const qint64 From = std::max(FStore->lineStart(Line), boundary(FCaret - 1000));
  const qint64 To = std::min(FStore->lineEnd(Line), boundary(FCaret + 1000));
  switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImFont: return FFont;
    case Qt::ImCursorPosition: return int(FCaret - From);
    // The anchor may lie on another line, so it is clamped into the window.
    case Qt::ImAnchorPosition: return int(std::clamp(FAnchor, From, To) - From);
    case Qt::ImSurroundingText: return text(From, To);
    // Selected text is given only when it is within PrimarySelectionLimit units.
    case Qt::ImCurrentSelection: return std::abs(FCaret - FAnchor) <= PrimarySelectionLimit ? selectedText() : QString();
    case Qt::ImAbsolutePosition: return FCaret;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    // An empty QVariant sets no length limit.
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(Query);
  }
}


}  // namespace brakolin::editor
