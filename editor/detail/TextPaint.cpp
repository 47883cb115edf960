// The editor view's painting: the rows in sight, the caret and the selection.
#include "editor/TextView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "editor/detail/JsonColourer.h"
#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"
#include "editor/detail/UndoStack.h"
#include "editor/detail/Units.h"
#include "editor/detail/ViewParts.h"

namespace brakolin::editor {

QRect TTextView::cellRect(qint64 Pos) const {
  const TCharPlace P = FLayout->placeOf(Pos);
  return QRect(int(FPad + (P.Cell - FLeftCell) * FCellWidth), int((P.Row - FTopRow) * FRowHeight),
               int(std::ceil(std::max<qint64>(1, P.Width) * FCellWidth)), FRowHeight);
}

QRect TTextView::caretRect() const {
  const TCharPlace P = FLayout->placeOf(FCaret);
  const qreal PreeditCells = FPreedit.size();
  const int X = int(FPad + (qreal(P.Cell - FLeftCell) + PreeditCells) * FCellWidth);
  const int Y = int((P.Row - FTopRow) * FRowHeight);
  return QRect(X, Y, 2, FRowHeight);
}

void TTextView::paintEvent(QPaintEvent* Event) {
  QPainter P(viewport());
  P.fillRect(Event->rect(), FColours.Paper);
  P.setFont(FFont);
  const qint64 Rows = FLayout->rowCount();
  const int Shown = viewport()->height() / FRowHeight + 1;
  for (int I = 0; I < Shown && FTopRow + I < Rows; ++I) {
    const int Y = I * FRowHeight;
    if (Y + FRowHeight < Event->rect().top() || Y > Event->rect().bottom()) continue;
    paintRow(P, FTopRow + I, Y, Event->rect());
  }
  // The caret, and what an input method is composing in front of it.
  const QRect Caret = caretRect();
  if (!FPreedit.isEmpty()) {
    const QRect Box(int(Caret.x() - FPreedit.size() * FCellWidth), Caret.y(), int(FPreedit.size() * FCellWidth), FRowHeight);
    P.fillRect(Box, FColours.Paper);
    P.setPen(FColours.Text);
    P.drawText(QPointF(Box.x(), Box.y() + FAscent), FPreedit);
    P.drawLine(Box.bottomLeft(), Box.bottomRight());
  }
  if (hasFocus() && FCaretShown) P.fillRect(Caret, FColours.Caret);
}

void TTextView::paintRow(QPainter& P, qint64 Row, int Y, const QRect&) {
  struct TChar {
    qint64 Pos;
    int Units;
    TCharPlace Place;
  };
  std::vector<TChar> Chars;
  // The characters in view: unwrapped, a long line is walked only across the view's width.
  const qint64 LastCell = FLeftCell + visibleColumns() + 1;
  FLayout->forEachCharFrom(Row, FLeftCell, [&Chars, LastCell](TPos Pos, int Units, const TCharPlace& Place) {
    if (Place.Cell > LastCell) return false;
    Chars.push_back({Pos, Units, Place});
    return true;
  });
  const qint64 SelFrom = std::min(FCaret, FAnchor);
  const qint64 SelTo = std::max(FCaret, FAnchor);
  const qint64 Line = FLayout->lineOfRow(Row);
  const qint64 LineEnd = FStore->lineEnd(Line);
  const auto CellX = [this](qint64 Cell) { return FPad + qreal(Cell - FLeftCell) * FCellWidth; };

  // Matches of the find bar's pattern, under the selection.
  if (!Chars.empty()) {
    for (const auto& [MatchFrom, MatchTo] : matchesIn(Chars.front().Pos, Chars.back().Pos + Chars.back().Units)) {
      for (const TChar& C : Chars) {
        if (C.Pos >= MatchFrom && C.Pos < MatchTo) P.fillRect(QRectF(CellX(C.Place.Cell), Y, C.Place.Width * FCellWidth, FRowHeight), QColor(255, 190, 0, 110));
      }
    }
  }

  // The selection, with one cell for a selected line break at the end of the line's last row.
  if (SelFrom != SelTo) {
    for (const TChar& C : Chars) {
      if (C.Pos >= SelFrom && C.Pos < SelTo) {
        P.fillRect(QRectF(CellX(C.Place.Cell), Y, C.Place.Width * FCellWidth, FRowHeight), FColours.Selection);
      }
    }
    const bool LastRow = Row + 1 == FLayout->firstRow(Line) + FLayout->rowsOfLine(Line);
    if (LastRow && LineEnd >= SelFrom && LineEnd < SelTo) {
      const bool Whole = Chars.empty() ? FLeftCell == 0 : Chars.back().Pos + Chars.back().Units == LineEnd;
      const qint64 Cell = Whole ? (Chars.empty() ? 0 : Chars.back().Place.Cell + Chars.back().Place.Width)
                                : FLayout->placeOf(LineEnd).Cell;
      P.fillRect(QRectF(CellX(Cell), Y, FCellWidth, FRowHeight), FColours.Selection);
    }
  }
  if (Chars.empty()) return;

  const qint64 From = Chars.front().Pos;
  const qint64 To = Chars.back().Pos + Chars.back().Units;
  std::vector<std::uint8_t> Styles(std::size_t(To - From));
  if (!FColourer->styles(From, To, Styles.data(), PaintColourBudget) && !FIdleColour.isActive()) {
    FColourPending = From;
    FIdleColour.start(0, this);
  }
  const QString Text = text(From, To);
  // Styles with a background of their own (an unclosed string) have it under their cells.
  for (const TChar& C : Chars) {
    const QColor& Paper = FColours.StylePapers[Styles[std::size_t(C.Pos - From)] & 15];
    const bool Selected = C.Pos >= SelFrom && C.Pos < SelTo;
    if (Paper.isValid() && !Selected) P.fillRect(QRectF(CellX(C.Place.Cell), Y, C.Place.Width * FCellWidth, FRowHeight), Paper);
  }

  // Runs of ASCII of one style are drawn at once; other characters one by one at their cells,
  // so that fallback fonts of other widths cannot shift what follows.
  std::size_t I = 0;
  while (I < Chars.size()) {
    const TChar& C = Chars[I];
    const qint64 Off = C.Pos - From;
    const std::uint8_t Style = Styles[std::size_t(Off)];
    const bool Selected = C.Pos >= SelFrom && C.Pos < SelTo;
    P.setPen(Selected ? FColours.SelectedText : FColours.Styles[Style & 15]);
    const char16_t U = Text.at(qsizetype(Off)).unicode();
    if (U >= 0x21 && U < 0x7F) {
      std::size_t J = I + 1;
      while (J < Chars.size()) {
        const qint64 O = Chars[J].Pos - From;
        const char16_t V = Text.at(qsizetype(O)).unicode();
        const bool S = Chars[J].Pos >= SelFrom && Chars[J].Pos < SelTo;
        if (V < 0x20 || V >= 0x7F || Styles[std::size_t(O)] != Style || S != Selected) break;
        ++J;
      }
      const qint64 Last = Chars[J - 1].Pos - From;
      P.drawText(QPointF(CellX(C.Place.Cell), Y + FAscent), Text.mid(qsizetype(Off), qsizetype(Last - Off + 1)));
      I = J;
      continue;
    }
    if (U == u' ' || U == u'\t') {
      ++I;
      continue;
    }
    QString Shown = Text.mid(qsizetype(Off), C.Units);
    if (U < 0x20 || U == 0x7F) {
      // Control characters as their pictures, dimmed.
      Shown = QChar(U == 0x7F ? 0x2421 : 0x2400 + U);
      P.setPen(FColours.GutterText);
    } else if ((IsHigh(U) || IsLow(U)) && C.Units == 1) {
      Shown = QChar(0xFFFD);
    }
    P.drawText(QPointF(CellX(C.Place.Cell), Y + FAscent), Shown);
    ++I;
  }

  // A folded block's count after its first line.
  if (Row + 1 == FLayout->firstRow(Line) + FLayout->rowsOfLine(Line)) {
    paintFoldMark(P, Line, CellX(Chars.back().Place.Cell + Chars.back().Place.Width), Y);
  }

  // The spot of an error: a box around each character and a thick line under it.
  if (FSpotFrom < FSpotTo && FSpotFrom < To && FSpotTo > From) {
    for (const TChar& C : Chars) {
      if (C.Pos < FSpotFrom || C.Pos >= FSpotTo) continue;
      const QRectF Box(CellX(C.Place.Cell), Y, std::max<qint64>(1, C.Place.Width) * FCellWidth, FRowHeight);
      P.setPen(QPen(FColours.Spot, 2));
      P.setBrush(Qt::NoBrush);
      P.drawRect(Box.adjusted(1, 1, -1, -1));
    }
  }
}


}  // namespace brakolin::editor
