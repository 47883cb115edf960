// The editor view's keys, mouse, drag and drop and input methods.
#include "editor/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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
#include "editor/detail/RowLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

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
  if (Event->type() == QEvent::KeyPress) {
    // Tab types a tab here instead of moving the focus on.
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_Tab && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(Key);
      return true;
    }
  }
  return QAbstractScrollArea::event(Event);
}

void TTextView::keyPressEvent(QKeyEvent* Event) {
  using K = QKeySequence;
  const auto Is = [Event](K::StandardKey S) { return Event->matches(S); };
  const qint64 Page = std::max(1, visibleRows() - 1);
  Event->accept();

  if (Is(K::Undo)) return undoStep();
  if (Is(K::Redo) || (Event->modifiers() == Qt::ControlModifier && Event->key() == Qt::Key_Y)) return redoStep();
  if (Is(K::Copy)) return copy();
  if (Is(K::Cut)) return cut();
  if (Is(K::Paste)) return pasteClipboard();
  if (Is(K::SelectAll)) return selectAll();

  struct TMove {
    K::StandardKey Move, Select;
  };
  const qint64 Line = FStore->lineOf(FCaret);
  const auto Home = [this, Line] {
    // The first non-blank of the line, or the line start when already there.
    const qint64 Start = FStore->lineStart(Line);
    qint64 P = Start;
    const qint64 End = FStore->lineEnd(Line);
    while (P < End && (FStore->at(P) == u' ' || FStore->at(P) == u'\t')) ++P;
    return FCaret == P ? Start : P;
  };
  const std::pair<TMove, std::function<qint64()>> Moves[] = {
      {{K::MoveToNextChar, K::SelectNextChar}, [&] { return hasSelection() && !Event->modifiers() ? std::max(FCaret, FAnchor) : nextChar(FCaret); }},
      {{K::MoveToPreviousChar, K::SelectPreviousChar}, [&] { return hasSelection() && !Event->modifiers() ? std::min(FCaret, FAnchor) : previousChar(FCaret); }},
      {{K::MoveToNextWord, K::SelectNextWord}, [&] { return nextWord(FCaret); }},
      {{K::MoveToPreviousWord, K::SelectPreviousWord}, [&] { return previousWord(FCaret); }},
      {{K::MoveToStartOfLine, K::SelectStartOfLine}, Home},
      {{K::MoveToStartOfBlock, K::SelectStartOfBlock}, Home},
      {{K::MoveToEndOfLine, K::SelectEndOfLine}, [&] { return FStore->lineEnd(Line); }},
      {{K::MoveToEndOfBlock, K::SelectEndOfBlock}, [&] { return FStore->lineEnd(Line); }},
      {{K::MoveToStartOfDocument, K::SelectStartOfDocument}, [] { return qint64(0); }},
      {{K::MoveToEndOfDocument, K::SelectEndOfDocument}, [this] { return length(); }},
  };
  for (const auto& [Keys, Target] : Moves) {
    if (Is(Keys.Move) || Is(Keys.Select)) return moveCaret(Target(), Is(Keys.Select));
  }
  const std::pair<TMove, qint64> RowMoves[] = {
      {{K::MoveToNextLine, K::SelectNextLine}, 1},
      {{K::MoveToPreviousLine, K::SelectPreviousLine}, -1},
      {{K::MoveToNextPage, K::SelectNextPage}, Page},
      {{K::MoveToPreviousPage, K::SelectPreviousPage}, -Page},
  };
  for (const auto& [Keys, Rows] : RowMoves) {
    if (Is(Keys.Move) || Is(Keys.Select)) {
      if (FPreferredCell < 0) FPreferredCell = FLayout->placeOf(FCaret).Cell;
      const qint64 Target = rowMove(Rows);
      if (std::abs(Rows) > 1) scrollToRow(std::max<qint64>(0, FTopRow + Rows));
      return moveCaret(Target, Is(Keys.Select), true);
    }
  }
  if (Is(K::DeleteStartOfWord)) return deleteBackward(true);
  if (Is(K::DeleteEndOfWord)) return deleteForward(true);
  if (Event->key() == Qt::Key_Backspace && !(Event->modifiers() & ~Qt::ShiftModifier)) return deleteBackward(false);
  if (Is(K::Delete)) return deleteForward(false);
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
      Event->ignore();
      return;
    }
    return replaceSelection(u"\r\n", TUndoStep::umNone);
  }
  if (Event->key() == Qt::Key_Tab && !(Event->modifiers() & ~Qt::ShiftModifier)) {
    return replaceSelection(u"\t", TUndoStep::umTyping);
  }
  const QString Typed = Event->text();
  const bool Command = (Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       !(Event->modifiers() & Qt::AltModifier);  // Ctrl+Alt is AltGr on some layouts
  if (!Typed.isEmpty() && !Command && Typed.at(0).unicode() >= 32 && Typed.at(0) != QChar(0x7F)) {
    // Some input tools send several units at once, line breaks among them.
    return replaceSelection(WithCrLf(View(Typed)), TUndoStep::umTyping);
  }
  Event->ignore();
  QAbstractScrollArea::keyPressEvent(Event);
}

void TTextView::deleteBackward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  const qint64 From = Word ? previousWord(FCaret) : previousChar(FCaret);
  if (From == FCaret) return;
  FAnchor = From;
  edit(From, FCaret - From, {}, TUndoStep::umBackspace);
}

void TTextView::deleteForward(bool Word) {
  if (hasSelection()) return replaceSelection({}, TUndoStep::umNone);
  const qint64 To = Word ? nextWord(FCaret) : nextChar(FCaret);
  if (To == FCaret) return;
  edit(FCaret, To - FCaret, {}, TUndoStep::umDelete);
}

qint64 TTextView::hit(const QPoint& Point) const {
  const qint64 Row = FTopRow + std::max(0, Point.y()) / FRowHeight;
  const qreal Cell = std::max<qreal>(0, (Point.x() - FPad) / FCellWidth + qreal(FLeftCell));
  if (Point.y() < 0) return FLayout->posAt(std::max<qint64>(0, FTopRow - 1), Cell);
  if (Row >= FLayout->rowCount()) return length();
  return FLayout->posAt(Row, Cell);
}

void TTextView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    moveCaret(hit(Event->position().toPoint()), Event->modifiers() & Qt::ShiftModifier);
    FDragging = true;
    viewport()->update();
  } else if (Event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    moveCaret(hit(Event->position().toPoint()), false);
    const QString Text = QApplication::clipboard()->text(QClipboard::Selection);
    if (!Text.isEmpty()) insertText(Text);
  }
}

void TTextView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging || !(Event->buttons() & Qt::LeftButton)) return;
  FDragPoint = Event->position().toPoint();
  moveCaret(hit(FDragPoint), true);
  if (FDragPoint.y() < 0 || FDragPoint.y() >= viewport()->height()) {
    if (!FAutoScroll.isActive()) FAutoScroll.start(50, this);
  } else {
    FAutoScroll.stop();
  }
}

void TTextView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    FDragging = false;
    FAutoScroll.stop();
    setPrimarySelection();
  }
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const auto [From, To] = wordAt(hit(Event->position().toPoint()));
  setSelection(From, To);
  setPrimarySelection();
}

void TTextView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* Menu = createContextMenu(this);
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  Menu->popup(Event->globalPos());
}

QMenu* TTextView::createContextMenu(QWidget* Parent) {
  auto* Menu = new QMenu(Parent);
  const auto Add = [Menu](const QString& Text, QKeySequence::StandardKey Key, bool Enabled, auto&& Fn) {
    QAction* A = Menu->addAction(Text, Fn);
    A->setShortcut(Key);
    A->setEnabled(Enabled);
    return A;
  };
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
  return Menu;
}

void TTextView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  restartBlink();
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  FBlink.stop();
  FCaretShown = false;
  viewport()->update();
}

void TTextView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == FBlink.timerId()) {
    FCaretShown = !FCaretShown;
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
  } else if (Event->timerId() == FAutoScroll.timerId()) {
    const qint64 Step = FDragPoint.y() < 0 ? -1 : 1;
    scrollToRow(std::max<qint64>(0, FTopRow + Step));
    moveCaret(hit(FDragPoint), true);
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
  FAnchor = FCaret = At;
  FUndo->cut();
  insertText(Event->mimeData()->text());
  FUndo->cut();
  Event->acceptProposedAction();
  setFocus(Qt::MouseFocusReason);
}

// ---- Input methods --------------------------------------------------------------------------

void TTextView::inputMethodEvent(QInputMethodEvent* Event) {
  if (Event->replacementLength() > 0) {
    // The method takes back units around the caret (compose keys, corrections).
    const qint64 From = boundary(FCaret + Event->replacementStart());
    const qint64 To = boundary(std::min(length(), From + Event->replacementLength()));
    FAnchor = From;
    FCaret = To;
  }
  if (!Event->commitString().isEmpty() || Event->replacementLength() > 0) {
    replaceSelection(WithCrLf(View(Event->commitString())), TUndoStep::umTyping);
  }
  FPreedit = Event->preeditString();
  viewport()->update();
  Event->accept();
}

QVariant TTextView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // The text around the caret is the caret's line, cut to a window around it.
  const qint64 Line = FStore->lineOf(FCaret);
  const qint64 From = std::max(FStore->lineStart(Line), boundary(FCaret - 1000));
  const qint64 To = std::min(FStore->lineEnd(Line), boundary(FCaret + 1000));
  switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImFont: return FFont;
    case Qt::ImCursorPosition: return int(FCaret - From);
    case Qt::ImAnchorPosition: return int(std::clamp(FAnchor, From, To) - From);
    case Qt::ImSurroundingText: return text(From, To);
    case Qt::ImCurrentSelection: return std::abs(FCaret - FAnchor) <= PrimarySelectionLimit ? selectedText() : QString();
    case Qt::ImAbsolutePosition: return FCaret;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(Query);
  }
}


}  // namespace brakolin::editor
