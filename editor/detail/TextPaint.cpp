// The editor view's painting: the rows in sight, the caret and the selection.
#include "editor/TextView.h"

#include <QPaintEvent>
#include <QPainter>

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

TTextView::TRowShape TTextView::shapeOf(qint64 Row) const {
  // Rows far longer than a screen's width are only zero-width marks piled up: they stay on the
  // road of cells rather than be shaped whole.
  constexpr qint64 MostUnits = 1 << 14;
  TRowShape S;
  if (Row < 0 || Row >= FLayout->rowCount()) return S;
  qint64 FromCell = FLeftCell;
  if (FLayout->wraps()) {
    S.From = FLayout->rowStart(Row);
    S.To = FLayout->rowEnd(Row);
  } else {
    // Unwrapped, only the stretch of a long line in sight is shaped, its clusters whole.
    const qint64 LastCell = FLeftCell + visibleColumns() + 1;
    S.From = -1;
    FLayout->forEachCharFrom(Row, FLeftCell, [&](TPos Pos, int Units, const TCharPlace& P) {
      if (P.Cell > LastCell || (S.From >= 0 && Pos + Units - S.From > MostUnits)) return false;
      if (S.From < 0) {
        S.From = Pos;
        FromCell = P.Cell;
      }
      S.To = Pos + Units;
      return true;
    });
    if (S.From < 0) return {};
    if (clusterEdge(S.From, 0) != S.From) {
      S.From = clusterEdge(S.From, 0);
      FromCell = FLayout->placeOf(S.From).Cell;
    }
    if (clusterEdge(S.To, 0) != S.To) S.To = clusterEdge(S.To, 1);
  }
  if (S.To <= S.From || S.To - S.From > MostUnits) return {};
  S.X = FPad + qreal(FromCell - FLeftCell) * FCellWidth;
  S.Row = FShaped->find(S.From, S.To);
  if (S.Row) return S;
  const QString Text = text(S.From, S.To);
  if (!NeedsShaping(View(Text))) return {};
  S.Row = &FShaped->add(S.From, S.To, std::make_unique<TShapedRow>(Text, FFont, TRowLayout::TabWidth * FCellWidth));
  return S;
}

qreal TTextView::caretX(qint64 Pos) const {
  const TCharPlace P = FLayout->placeOf(Pos);
  const TRowShape S = shapeOf(P.Row);
  if (S.Row && Pos >= S.From && Pos <= S.To) return S.X + S.Row->xOf(int(Pos - S.From));
  return FPad + qreal(P.Cell - FLeftCell) * FCellWidth;
}

QRect TTextView::cellRect(qint64 Pos) const {
  const TCharPlace P = FLayout->placeOf(Pos);
  const int Y = int((P.Row - FTopRow) * FRowHeight);
  const TRowShape S = shapeOf(P.Row);
  if (S.Row && Pos >= S.From && Pos < S.To) {
    const auto [Left, Right] = S.Row->clusterSpan(int(Pos - S.From));
    const int X = int(std::floor(S.X + Left));
    return QRect(X, Y, std::max(1, int(std::ceil(S.X + Right)) - X), FRowHeight);
  }
  return QRect(int(FPad + (P.Cell - FLeftCell) * FCellWidth), Y,
               int(std::ceil(std::max<qint64>(1, P.Width) * FCellWidth)), FRowHeight);
}

QRect TTextView::caretRect() const {
  const TCharPlace P = FLayout->placeOf(FCaret);
  const qreal PreeditCells = FPreedit.size();
  const int X = int(caretX(FCaret) + PreeditCells * FCellWidth);
  const int Y = int((P.Row - FTopRow) * FRowHeight);
  // Overwriting, the caret is a block over the character it would replace.
  int Width = 2;
  if (FOverwrite && FPreedit.isEmpty()) {
    Width = FCaret < FStore->lineEnd(FStore->lineOf(FCaret)) ? std::max(2, cellRect(FCaret).right() + 1 - X) : int(std::ceil(FCellWidth));
  }
  return QRect(X, Y, Width, FRowHeight);
}

void TTextView::paintEvent(QPaintEvent* Event) {
  QPainter P(viewport());
  P.fillRect(Event->rect(), FColours.Paper);
  P.setFont(FFont);
  const qint64 Rows = FLayout->rowCount();
  const int Shown = viewport()->height() / FRowHeight + 1;
  FPaintColourLeft = PaintColourBudget;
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
  if (hasFocus() && FCaretShown) {
    // A block caret turns the character under it over, so that it still reads.
    if (Caret.width() > 2) P.setCompositionMode(QPainter::RasterOp_NotDestination);
    P.fillRect(Caret, FColours.Caret);
  }
}

void TTextView::paintStyles(qint64 From, qint64 To, std::uint8_t* Out) {
  // The budget is the whole paint's: every row of a long line asking for its own would lex ten
  // times as far before the frame is shown.
  const qint64 Lexed = FColourer->lexedUnits();
  const bool Known = FColourer->styles(From, To, Out, std::max<qint64>(FPaintColourLeft, 0));
  FPaintColourLeft -= FColourer->lexedUnits() - Lexed;
  if (!Known) {
    FPaintColourLeft = 0;
    if (!FIdleColour.isActive()) {
      FColourPending = From;
      FIdleColour.start(0, this);
    }
  }
}

void TTextView::paintRow(QPainter& P, qint64 Row, int Y, const QRect&) {
  const TRowShape Shape = shapeOf(Row);
  if (Shape.Row) return paintShapedRow(P, Row, Y, Shape);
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
  paintStyles(From, To, Styles.data());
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

void TTextView::paintShapedRow(QPainter& P, qint64 Row, int Y, const TRowShape& S) {
  const qint64 SelFrom = std::max(std::min(FCaret, FAnchor), S.From);
  const qint64 SelTo = std::min(std::max(FCaret, FAnchor), S.To);
  const int Units = int(S.To - S.From);
  const TShapedRow& Shaped = *S.Row;
  // Backgrounds go under whole clusters, wherever the bidi order put them.
  const auto Under = [&](qint64 From, qint64 To, const QColor& Colour) {
    for (qint64 Pos = From; Pos < To; Pos = std::max(Pos + 1, nextChar(Pos))) {
      const auto [Left, Right] = Shaped.clusterSpan(int(Pos - S.From));
      P.fillRect(QRectF(S.X + Left, Y, Right - Left, FRowHeight), Colour);
    }
  };

  std::vector<std::uint8_t> Styles(std::size_t(Units), 0);
  paintStyles(S.From, S.To, Styles.data());
  const QString Text = text(S.From, S.To);
  QList<QTextLayout::FormatRange> Ranges;
  // Runs of a style in its colour; the text's own colour needs no run.
  for (int I = 0; I < Units;) {
    int J = I + 1;
    while (J < Units && Styles[std::size_t(J)] == Styles[std::size_t(I)]) ++J;
    const int Style = Styles[std::size_t(I)] & 15;
    const QColor& Paper = FColours.StylePapers[Style];
    if (Paper.isValid()) Under(S.From + I, S.From + J, Paper);
    if (FColours.Styles[Style] != FColours.Text) {
      QTextLayout::FormatRange R;
      R.start = I;
      R.length = J - I;
      R.format.setForeground(FColours.Styles[Style]);
      Ranges << R;
    }
    I = J;
  }
  for (int I = 0; I < Units; ++I) {
    const char16_t U = Text.at(I).unicode();
    if ((U < 0x20 && U != u'\t') || U == 0x7F) {
      QTextLayout::FormatRange R;
      R.start = I;
      R.length = 1;
      R.format.setForeground(FColours.GutterText);
      Ranges << R;
    }
  }
  if (SelFrom < SelTo) {
    Under(SelFrom, SelTo, FColours.Selection);
    QTextLayout::FormatRange R;
    R.start = int(SelFrom - S.From);
    R.length = int(SelTo - SelFrom);
    R.format.setForeground(FColours.SelectedText);
    Ranges << R;
  }
  // A selected line break at the end of the line's last row: one cell after the text.
  const qint64 Line = FLayout->lineOfRow(Row);
  const qint64 LineEnd = FStore->lineEnd(Line);
  const bool LastRow = Row + 1 == FLayout->firstRow(Line) + FLayout->rowsOfLine(Line);
  if (LastRow && S.To == LineEnd && LineEnd >= std::min(FCaret, FAnchor) && LineEnd < std::max(FCaret, FAnchor)) {
    P.fillRect(QRectF(S.X + Shaped.width(), Y, FCellWidth, FRowHeight), FColours.Selection);
  }

  P.setPen(FColours.Text);
  Shaped.draw(P, QPointF(S.X, Y), FAscent, Ranges);

  if (FSpotFrom < FSpotTo && FSpotFrom < S.To && FSpotTo > S.From) {
    P.setPen(QPen(FColours.Spot, 2));
    P.setBrush(Qt::NoBrush);
    for (qint64 Pos = std::max(FSpotFrom, S.From); Pos < std::min(FSpotTo, S.To); Pos = std::max(Pos + 1, nextChar(Pos))) {
      const auto [Left, Right] = Shaped.clusterSpan(int(Pos - S.From));
      P.drawRect(QRectF(S.X + Left, Y, std::max<qreal>(Right - Left, FCellWidth / 2), FRowHeight).adjusted(1, 1, -1, -1));
    }
  }
}

}  // namespace brakolin::editor
