// Wrapped rows of the editor view, computed from character counts in a fixed-pitch font.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// Cells taken by each code point: measured once per code point, ASCII without asking. Each code
// point has a place of its own in one table, so that a walk may read the widths it needs while
// another thread measures others.
class TCellWidths {
 public:
  // Cells (0, 1 or 2) that a code point above ASCII takes in the font.
  using TMeasure = std::function<int(char32_t)>;

  explicit TCellWidths(TMeasure Measure);
  // Forgets what was measured, for a new font.
  void reset(TMeasure Measure);
  // True when the unit C alone is a character of one cell (not a tab, not half a pair).
  bool oneCell(char16_t C) {
    if (C < 0x7F) return C != u'\t';
    if (C >= 0xD800 && C < 0xE000) return false;
    return cells(C) == 1;
  }
  // Cells of C; ASCII and control characters (shown as one-cell symbols) take one.
  int cells(char32_t C) {
    if (C < 0x7F) return 1;
    if (C >= Points) return measure(C);
    std::uint8_t& W = FCells[C];
    if (W == 0) W = std::uint8_t(measure(C) + 1);
    return W - 1;
  }

 private:
  static constexpr char32_t Points = 0x110000;
  int measure(char32_t C) const;

  TMeasure FMeasure;
  // By code point, the cells plus one (0: not measured yet); zeroed by the system, so that only
  // the pages of the code points met take memory.
  std::unique_ptr<std::uint8_t[], void (*)(void*)> FCells{nullptr, &std::free};
};

// Where a character is drawn: its display row, first cell and width in cells.
struct TCharPlace {
  TPos Row = 0;
  TPos Cell = 0;
  TPos Width = 0;
};

// The rows of every line wrapped at a column count. A row breaks after a blank or after JSON's
// `,` `:` `[` `{` where the run that follows fits on the next row, and at the row's edge only
// inside a run longer than a row; one blank may hang past the edge. Lines that take one row and
// are short need no record; longer ones keep their row count, and those holding tabs, places to
// break, or characters of other widths keep the walk's state every CheckEvery units, so that any
// lookup walks at most that far.
class TRowLayout {
 public:
  static constexpr TPos CheckEvery = 1024;
  static constexpr int TabWidth = 8;

  TRowLayout(const TTextStore& Store, TCellWidths& Widths);

  // Wraps at Cols cells (at least 1) and lays everything out again.
  void setColumns(int Cols);
  TPos columns() const { return FCols; }
  // Whether lines wrap at the column count; a layout that does not wrap gives each line one row.
  void setWrap(bool Wrap);
  bool wraps() const { return FWrap; }
  // Lines at least Units long are walked in two halves at once, on two threads (2 Mi by default).
  void setSplitFrom(TPos Units) { FSplitFrom = std::max<TPos>(Units, 2 * CheckEvery); }
  // Lays out the whole text again (after it was replaced).
  void relayout();
  // Text was inserted at At (the store holds it already).
  void inserted(TPos At, std::u16string_view Text);
  // Text was erased at At (the store no longer holds it); Feeds, when not -1, is the count of
  // line feeds in it, known already to the caller.
  void erased(TPos At, std::u16string_view Text, TPos Feeds = -1);

  // Display rows of the whole text.
  TPos rowCount() const { return FStore.lineCount() + FExtra.back(); }
  TPos rowsOfLine(TPos Line) const;
  // The display row on which Line begins.
  TPos firstRow(TPos Line) const;
  // The line shown on display row Row.
  TPos lineOfRow(TPos Row) const;
  // Display row and cell of the caret at Pos: at a wrap point, the start of the next row.
  TCharPlace placeOf(TPos Pos) const;
  // First position of display row Row.
  TPos rowStart(TPos Row) const;
  // Position after the last character of display row Row.
  TPos rowEnd(TPos Row) const;
  // The caret position nearest to cell Cell (fractional) of display row Row.
  TPos posAt(TPos Row, double Cell) const;
  // Calls Fn(Pos, Units, Place) for each character drawn on display row Row, in order.
  void forEachChar(TPos Row, const std::function<void(TPos, int, const TCharPlace&)>& Fn) const;
  // Calls Fn(Pos, Units, Place) for the characters of display row Row that reach past cell
  // FromCell, in order, until Fn returns false. On a line that does not wrap, the walk starts
  // near the cell instead of at the line start.
  void forEachCharFrom(TPos Row, TPos FromCell,
                       const std::function<bool(TPos, int, const TCharPlace&)>& Fn) const;

 private:
  struct TWalk {
    TPos Row = 0;
    TPos Cell = 0;
  };
  struct TCheck {
    TPos Offset;  // units from the line start, at a character boundary
    TWalk State;  // the walk's state before the character there
  };
  struct TLong {
    TPos Line = 0;
    TPos Rows = 1;
    bool Complex = false;          // holds tabs, pairs or characters not one cell wide
    std::vector<TCheck> Checks;    // for complex lines only, the first at offset 0
  };

  // Places a character of Width cells (-1: a tab) and says where it is drawn; a blank may
  // hang past the edge of a full row.
  TCharPlace place(TWalk& S, int Width, bool Blank = false) const;
  // Before the character at Pos of a line ending at End: when a run begins there (the unit
  // before is one to break after) and would cross the row's edge but fits on a row, it starts
  // the next row.
  void breakBefore(TWalk& S, TPos Pos, TPos End) const;
  // Cells of the run at Pos: up to a blank, or to the next unit to break after with it;
  // counting stops past Limit cells or runReach() units.
  TPos runCells(TPos Pos, TPos End, TPos Limit) const;
  // runCells() at FCols for the run at P[I] of a span of N units (the line's last when LineEnds),
  // read from the span; -1 when the run meets a surrogate or goes on past the span.
  TPos runCellsIn(const char16_t* P, TPos N, TPos I, bool LineEnds) const;
  // Units a run is read ahead; an edit changes the rows from this far before it.
  TPos runReach() const { return FWrap ? 2 * FCols + 64 : 0; }
  void placeRun(TWalk& S, TPos Count) const;
  // Scans Line from Offset (state S) to its end; refreshes L's row count and checkpoints. With
  // StopAt, it stops instead at the first character boundary there or after, keeps the state
  // there as the last checkpoint and returns false (L's row count then means nothing yet).
  bool scan(TLong& L, TPos Offset, TWalk S, const std::vector<TCheck>* Old = nullptr,
            TPos StopAt = std::numeric_limits<TPos>::max()) const;
  // scan() of a whole long line, its second half walked on another thread from a guess while
  // this one walks the first; false, with nothing done, when no thread could be had.
  bool scanSplit(TLong& L) const;
  // Measures every character of [From, To) not measured yet, so that a walk over it only reads
  // the widths, on another thread too.
  void measureAll(TPos From, TPos To) const;
  // The record of a line scanned whole; Needed says whether it is worth keeping.
  TLong scanLine(TPos Line, bool& Needed) const;
  // Whether Line takes one row without a closer look. Tab is the place of the next tab at or
  // after the line's start, found up to SearchTo (which stands for none past it) and kept from
  // one line to the next, so that lines gone through in order are searched once; -1 at first.
  bool fitsOneRow(TPos Line, TPos& Tab, TPos SearchTo) const;
  // Whether the line [Start, End), longer than half a row, fits on one row by its cells.
  bool fitsByCells(TPos Start, TPos End) const;
  // Index of the first record at or after Line.
  std::size_t recordAt(TPos Line) const;
  const TLong* record(TPos Line) const;
  // The checkpoint nearest before Offset of Line, as (offset, state).
  TCheck startFor(TPos Line, TPos Offset) const;
  // The checkpoint nearest before cell Cell of Line, in a layout that does not wrap.
  TCheck startForCell(TPos Line, TPos Cell) const;
  // Walks Line from the check; Visit(Pos, Units, Place) returns false to stop. Returns the
  // state at the stop or the line end.
  template <class F>
  TWalk walk(TPos Line, const TCheck& From, F&& Visit) const;
  void lineChanged(TPos Line, TPos Offset, TPos Inserted, TPos Erased, bool TextComplex);
  // The record of Line from the checkpoints Before the edit and those After it (at their new
  // offsets, rows as counted in a line of OldRows rows); Needed as for scanLine.
  TLong resumed(TPos Line, std::vector<TCheck> Before, std::vector<TCheck> After, TPos OldRows,
                bool& Needed) const;
  // Text with one line feed was inserted at At in Line, or erased there (joining Line and the
  // next); false, having done nothing, when no long complex line is involved.
  bool splitOrJoin(TPos Line, TPos At, std::u16string_view Text, bool Inserted);
  // Lines Line .. Line+OldCount-1 became NewCount lines; TextPlain when the edit brought no tab,
  // pair or character of other than one cell.
  void replaceLines(TPos Line, TPos OldCount, TPos NewCount, bool TextPlain = false);
  void sumRows(std::size_t From);
  bool isComplex(std::u16string_view Text) const;

  const TTextStore& FStore;
  TCellWidths& FWidths;
  // Columns of a layout that does not wrap: more than any line can fill.
  static constexpr TPos Unbounded = TPos(1) << 50;

  TPos FSplitFrom = TPos(1) << 21;
  TPos FCols = 80;
  TPos FWrapCols = 80;  // the column count set, kept while wrapping is off
  bool FWrap = true;
  std::vector<TLong> FLong;                 // by line
  std::vector<TPos> FExtra = std::vector<TPos>(1, 0);  // rows beyond one of records before i
};

}  // namespace brakolin::editor
