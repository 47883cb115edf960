// The rows of the editor view with folded blocks left out: the row layout of the whole text,
// and beside it the folds and a mapping between the rows shown and the rows laid out.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "editor/detail/FoldIndex.h"
#include "editor/detail/RowLayout.h"

namespace brakolin::editor {

// Display rows over a row layout, lines inside folded blocks hidden. Rows given and taken are
// display rows; lines and positions are the text's.
class TFoldedLayout {
 public:
  TFoldedLayout(const TTextStore& Store, TCellWidths& Widths) : FStore(Store), FRows(Store, Widths) {}

  void setColumns(int Cols);
  TPos columns() const { return FRows.columns(); }
  void setWrap(bool Wrap);
  bool wraps() const { return FRows.wraps(); }
  void relayout();
  // The text changed: folds touched by the change open, later ones move with their lines.
  void inserted(TPos At, std::u16string_view Text);
  // Feeds, when not -1, is the count of line feeds in Text, known already to the caller.
  void erased(TPos At, std::u16string_view Text, TPos Feeds = -1);

  TPos rowCount() const { return FRows.rowCount() - FHidden; }
  TPos rowsOfLine(TPos Line) const { return hiddenLine(Line) ? 0 : FRows.rowsOfLine(Line); }
  TPos firstRow(TPos Line) const { return shown(FRows.firstRow(Line)); }
  TPos lineOfRow(TPos Row) const { return FRows.lineOfRow(laid(Row)); }
  // A position inside a fold is placed at the end of the line that opens it.
  TCharPlace placeOf(TPos Pos) const;
  TPos rowStart(TPos Row) const { return FRows.rowStart(laid(Row)); }
  TPos rowEnd(TPos Row) const { return FRows.rowEnd(laid(Row)); }
  TPos posAt(TPos Row, double Cell) const { return FRows.posAt(laid(Row), Cell); }
  void forEachChar(TPos Row, const std::function<void(TPos, int, const TCharPlace&)>& Fn) const;
  void forEachCharFrom(TPos Row, TPos FromCell, const std::function<bool(TPos, int, const TCharPlace&)>& Fn) const;

  // Folds Block (a block of the text); false when it is already folded.
  bool fold(const TBlock& Block);
  // Opens the fold that Line opens; false when there is none.
  bool unfold(TPos Line);
  // Folds exactly Blocks, none else (fold all, fold to a level).
  void foldOnly(std::vector<TBlock> Blocks);
  void unfoldAll();
  // Opens every fold that hides a line of [FirstLine, LastLine].
  void reveal(TPos FirstLine, TPos LastLine);
  // The fold that Line opens, or nullptr.
  const TBlock* foldAt(TPos Line) const;
  // Whether Line is hidden inside a fold.
  bool hiddenLine(TPos Line) const { return topHiding(Line) != nullptr; }
  // Pos, or where it goes when it lies inside a fold: the end of the line opening the fold, or
  // with Forward, the start of the line after the fold.
  TPos outside(TPos Pos, bool Forward) const;
  std::size_t foldCount() const { return FFolds.size(); }
  // Bytes held for the folds and the mapping of rows.
  std::size_t memory() const { return FFolds.capacity() * sizeof(TBlock) + FTops.capacity() * sizeof(TTop); }

 private:
  // Hidden lines First..Last (those of an outermost fold), their laid-out rows, and the rows
  // hidden before them.
  struct TTop {
    std::uint32_t First, Last;
    TPos RowFrom, Before;
  };
  const TTop* topHiding(TPos Line) const;
  // Laid-out rows that T hides: up to the rows hidden before the next one.
  TPos rowsOf(const TTop& T) const { return (&T + 1 < FTops.data() + FTops.size() ? (&T + 1)->Before : FHidden) - T.Before; }
  void rebuild();
  void edited(TPos At, TPos Breaks, bool Inserted);
  TPos laid(TPos Row) const;
  TPos shown(TPos LaidRow) const;

  const TTextStore& FStore;
  TRowLayout FRows;
  std::vector<TBlock> FFolds;  // by opening line
  std::vector<TTop> FTops;     // by line
  TPos FHidden = 0;            // rows hidden in all
};

}  // namespace brakolin::editor
