// The gutter of the editor view.
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "editor/TextView.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

namespace {
constexpr int MarkWidth = 4;  // the bar of a changed line, at the strip's right edge
constexpr int FoldWidth = 12;  // the fold marks, left of the bar
}

TGutter::TGutter(TTextView* View) : QWidget(View), FView(View) {
  FFont = QFont(QStringLiteral("Courier New"), 8);
  FFont.setStyleHint(QFont::TypeWriter);
  FFont.setFixedPitch(true);
  setCursor(Qt::ArrowCursor);
}

void TGutter::fitWidth() {
  int Digits = 2;
  for (qint64 Lines = FView->lineCount(); Lines >= 100; Lines /= 10) ++Digits;
  if (Digits == FDigits) return;
  FDigits = Digits;
  FWidth = int(std::ceil(QFontMetricsF(FFont).horizontalAdvance(QString(Digits, QLatin1Char('9'))))) + 12 + FoldWidth + MarkWidth;
  // The bottom margin belongs to the find bar.
  FView->setViewportMargins(FWidth, 0, 0, FView->viewportMargins().bottom());
  place();
}

void TGutter::place() {
  const QRect Area = FView->contentsRect();
  setGeometry(Area.left(), Area.top(), FWidth, FView->viewport()->height());
  update();
}

void TGutter::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const TTextView::TColours& C = FView->colours();
  P.fillRect(rect(), C.GutterPaper);
  P.setFont(FFont);
  const TFoldedLayout& Layout = *FView->FLayout;
  const TTextStore& Store = *FView->FStore;
  const int H = FView->FRowHeight;
  const qint64 SpotLine = FView->FSpotFrom < FView->FSpotTo ? Store.lineOf(FView->FSpotFrom) : -1;
  for (int I = 0; I * H < height(); ++I) {
    const qint64 Row = FView->FTopRow + I;
    if (Row >= Layout.rowCount()) break;
    const qint64 Line = Layout.lineOfRow(Row);
    const int Y = I * H;
    if (FView->isLineChanged(Line)) P.fillRect(QRect(FWidth - MarkWidth, Y, MarkWidth, H), C.ChangeMark);
    if (Row != Layout.firstRow(Line)) continue;
    // A fold mark beside a line that opens a block: pointing right when folded, down when open.
    const bool Folded = FView->isFolded(Line);
    if (Folded || FView->opensBlock(Line)) {
      const qreal X = FWidth - MarkWidth - FoldWidth + 2, Mid = Y + H / 2.0, S = 3.5;
      P.setPen(Qt::NoPen);
      P.setBrush(C.GutterText);
      const QPointF Right[] = {{X, Mid - S}, {X + 2 * S, Mid}, {X, Mid + S}};
      const QPointF Down[] = {{X, Mid - S / 2}, {X + 2 * S, Mid - S / 2}, {X + S, Mid + S}};
      P.drawPolygon(Folded ? Right : Down, 3);
    }
    if (Line == SpotLine) {
      // The spot's line: a filled marker behind its number.
      P.setBrush(C.Spot);
      P.setPen(Qt::NoPen);
      P.drawRoundedRect(QRectF(1, Y + 1, FWidth - MarkWidth - 3, H - 2), 3, 3);
      P.setPen(QColor(Qt::white));
    } else {
      P.setPen(C.GutterText);
    }
    P.drawText(QRect(0, Y, FWidth - MarkWidth - FoldWidth - 2, H), Qt::AlignRight | Qt::AlignVCenter, QString::number(Line + 1));
  }
}

void TGutter::mousePressEvent(QMouseEvent* Event) {
  // A click on a number selects its line.
  const qint64 Row = FView->FTopRow + int(Event->position().y()) / FView->FRowHeight;
  if (Row >= FView->FLayout->rowCount()) return;
  const qint64 Line = FView->FLayout->lineOfRow(Row);
  // A click on a fold mark folds or unfolds; elsewhere on the strip it selects the line.
  if (Event->position().x() >= FWidth - MarkWidth - FoldWidth && (FView->isFolded(Line) || FView->opensBlock(Line))) {
    FView->toggleFold(Line);
    return;
  }
  const qint64 Next = Line + 1 < FView->lineCount() ? FView->FStore->lineStart(Line + 1) : FView->length();
  FView->setSelection(FView->FStore->lineStart(Line), Next);
  FView->setFocus(Qt::MouseFocusReason);
}

}  // namespace brakolin::editor
