// The editor view's folding of objects and arrays that span lines.
#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "editor/TextView.h"
#include "editor/detail/FoldIndex.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

// Each action is also added to the view itself, so its shortcut fires while the view has the focus
// even when the menu is closed. Qt::WidgetShortcut keeps these keys from firing when another
// widget has the focus.
void TTextView::installFolding(QMenu* Menu) {
  const auto Make = [this, Menu](const QString& Text, const QList<QKeySequence>& Keys, auto&& Fn) {
    QAction* A = Menu->addAction(Text);
    A->setShortcuts(Keys);
    A->setShortcutContext(Qt::WidgetShortcut);
    connect(A, &QAction::triggered, this, Fn);
    addAction(A);
    return A;
  };
  // Shifted brackets arrive as braces on most layouts; both are taken.
  Make(tr("&Fold"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)},
       [this] { foldAtCaret(); });
  // As with Fold, both the bracket and the brace form of the key are bound.
  Make(tr("&Unfold"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight)},
       [this] { unfoldAtCaret(); });
  Make(tr("Fold &All"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketLeft)}, [this] { foldAll(); });
  Make(tr("Unfold A&ll"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketRight)}, [this] { unfoldAll(); });
  QMenu* Levels = Menu->addMenu(tr("Fold to &Level"));
  // Levels 1 to 9 get Ctrl+Alt and a digit. Qt's digit key codes run on from Key_0, so Key_0 + 3
  // is Key_3.
  for (int Level = 1; Level <= 9; ++Level) {
    QAction* A = Levels->addAction(tr("Level &%1").arg(Level));
    A->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + Level)));
    A->setShortcutContext(Qt::WidgetShortcut);
    connect(A, &QAction::triggered, this, [this, Level] { foldToLevel(Level); });
    addAction(A);
  }
}

// Called after any change to the folds. Folding lowers the row count, so the top row is cut back
// to the last row there is. For example, with a top row of 90 and 50 rows left, the top row
// becomes 49.
void TTextView::foldsChanged() {
  // The caret and the anchor leave any fold that now hides them.
  const qint64 Caret = FLayout->outside(FCaret, false);
  const qint64 Anchor = FLayout->outside(FAnchor, false);
  FTopRow = std::min<qint64>(FTopRow, std::max<qint64>(0, FLayout->rowCount() - 1));
  // caretChanged is called only when a fold actually moved the caret or the anchor.
  if (Caret != FCaret || Anchor != FAnchor) {
    FAnchor = Anchor;
    FCaret = Caret;
    caretChanged();
  }
  updateScrollBar();
  ensureCaretVisible();
  viewport()->update();
  FGutter->update();
}

// Returns false for a line out of range, a line hidden in a fold, a line that opens no block, or a
// block the layout would not fold.
bool TTextView::foldLine(qint64 Line) {
  if (Line < 0 || Line >= lineCount() || FLayout->hiddenLine(Line)) return false;
  const std::optional<TBlock> Block = BlockAt(*FStore, Line);
  if (!Block || !FLayout->fold(*Block)) return false;
  foldsChanged();
  return true;
}

bool TTextView::unfoldLine(qint64 Line) {
  if (!FLayout->unfold(Line)) return false;
  foldsChanged();
  return true;
}

// Unfolding is tried first. Only a line with no fold on it gets folded.
void TTextView::toggleFold(qint64 Line) {
  if (!unfoldLine(Line)) foldLine(Line);
}

// The caret's own line is folded when it opens a block. Otherwise the search goes up for a block
// that contains the caret.
void TTextView::foldAtCaret() {
  const qint64 Here = lineOf(FCaret);
  if (!isFolded(Here) && foldLine(Here)) return;
  // The innermost block holding the caret: the nearest line above that opens one reaching it.
  for (qint64 Line = Here - 1; Line >= 0; --Line) {
    // Hidden lines are skipped, so a block inside a fold that is already closed is never chosen.
    if (FLayout->hiddenLine(Line) || !OpensBlock(*FStore, Line)) continue;
    const std::optional<TBlock> Block = BlockAt(*FStore, Line);
    // The first block found going up that still reaches the caret's line is the innermost one. The
    // search stops there even if the layout refuses that fold.
    if (Block && Block->EndLine >= Here) {
      if (FLayout->fold(*Block)) foldsChanged();
      return;
    }
  }
}

void TTextView::unfoldAtCaret() { unfoldLine(lineOf(FCaret)); }

// Level 1 removes no block whose level is 1 or more, so every such block is folded.
void TTextView::foldAll() { foldToLevel(1); }

void TTextView::unfoldAll() {
  FLayout->unfoldAll();
  foldsChanged();
}

// Only blocks at the given level or deeper are kept and handed over. For example, at level 2 the
// outermost blocks stay open and the ones inside them close.
void TTextView::foldToLevel(int Level) {
  std::vector<TBlock> Blocks = AllBlocks(*FStore);
  Blocks.erase(std::remove_if(Blocks.begin(), Blocks.end(), [Level](const TBlock& B) { return B.Level < Level; }), Blocks.end());
  FLayout->foldOnly(std::move(Blocks));
  foldsChanged();
}

bool TTextView::isFolded(qint64 Line) const { return FLayout->foldAt(Line) != nullptr; }
bool TTextView::isLineHidden(qint64 Line) const { return FLayout->hiddenLine(Line); }
bool TTextView::opensBlock(qint64 Line) const { return Line >= 0 && Line < lineCount() && OpensBlock(*FStore, Line); }
qint64 TTextView::foldCount() const { return qint64(FLayout->foldCount()); }

// Draws the closing mark after the text of a folded line, then the member or item count in a
// rounded box in the gutter colour.
void TTextView::paintFoldMark(QPainter& P, qint64 Line, qreal X, int Y) {
  const TBlock* B = FLayout->foldAt(Line);
  if (!B) return;
  const QString Close = B->Array ? QStringLiteral("…]") : QStringLiteral("…}");
  const QString Count = B->Array ? (B->Members == 1 ? tr("1 item") : tr("%1 items").arg(B->Members))
                                 : (B->Members == 1 ? tr("1 member") : tr("%1 members").arg(B->Members));
  P.setPen(FColours.Text);
  P.drawText(QPointF(X, Y + FAscent), Close);
  // The closing mark is two units long, so the count begins four cells past X: two for the mark
  // and two for a gap. The box starts 3 pixels to its left.
  const qreal After = X + (Close.size() + 2) * FCellWidth;
  const QRectF Box(After - 3, Y + 1, (Count.size() + 1) * FCellWidth + 2, FRowHeight - 2);
  P.setPen(FColours.GutterText);
  P.setBrush(Qt::NoBrush);
  P.drawRoundedRect(Box, 3, 3);
  P.drawText(QPointF(After, Y + FAscent), Count);
}

}  // namespace brakolin::editor
