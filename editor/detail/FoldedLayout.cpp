// The rows of the editor view with folded blocks left out.
#include "editor/detail/FoldedLayout.h"

#include <algorithm>

namespace brakolin::editor {

void TFoldedLayout::setColumns(int Cols) {
  FRows.setColumns(Cols);
  rebuild();
}

void TFoldedLayout::setWrap(bool Wrap) {
  FRows.setWrap(Wrap);
  rebuild();
}

void TFoldedLayout::relayout() {
  // A text set anew has none of the old blocks.
  FFolds.clear();
  FRows.relayout();
  rebuild();
}

void TFoldedLayout::inserted(TPos At, std::u16string_view Text) {
  FRows.inserted(At, Text);
  if (!FFolds.empty()) edited(At, TPos(std::count(Text.begin(), Text.end(), u'\n')), true);
}

void TFoldedLayout::erased(TPos At, std::u16string_view Text, TPos Feeds) {
  if (Feeds < 0) Feeds = TPos(std::count(Text.begin(), Text.end(), u'\n'));
  FRows.erased(At, Text, Feeds);
  if (!FFolds.empty()) edited(At, Feeds, false);
}

void TFoldedLayout::edited(TPos At, TPos Breaks, bool Inserted) {
  const TPos Line = FStore.lineOf(At);
  // Lines Line..Line+Breaks of the text before the change are the ones it touched.
  const TPos Touched = Line + (Inserted ? 0 : Breaks);
  const TPos Shift = Inserted ? Breaks : -Breaks;
  std::vector<TBlock> Kept;
  Kept.reserve(FFolds.size());
  for (TBlock B : FFolds) {
    if (B.EndLine < Line) {
      Kept.push_back(B);
    } else if (B.OpenLine > Touched) {
      B.OpenLine += Shift;
      B.EndLine += Shift;
      Kept.push_back(B);
    }
    // A fold the change reaches into opens: its text is no longer what was folded.
  }
  FFolds = std::move(Kept);
  rebuild();
}

void TFoldedLayout::rebuild() {
  FTops.clear();
  FHidden = 0;
  for (const TBlock& B : FFolds) {
    if (!FTops.empty() && B.OpenLine <= FTops.back().Last) continue;  // inside an outer fold
    if (B.EndLine <= B.OpenLine) continue;
    TTop T;
    T.First = B.OpenLine + 1;
    T.Last = B.EndLine;
    T.RowFrom = FRows.firstRow(T.First);
    T.Before = FHidden;
    FHidden += (T.Last + 1 < FStore.lineCount() ? FRows.firstRow(T.Last + 1) : FRows.rowCount()) - T.RowFrom;
    FTops.push_back(T);
  }
  // Room grown for many folds goes back once they are fewer.
  if (FTops.capacity() > FTops.size() + FTops.size() / 4 + 64) FTops.shrink_to_fit();
}

const TFoldedLayout::TTop* TFoldedLayout::topHiding(TPos Line) const {
  auto It = std::upper_bound(FTops.begin(), FTops.end(), Line, [](TPos L, const TTop& T) { return L < T.First; });
  if (It == FTops.begin()) return nullptr;
  --It;
  return Line <= It->Last ? &*It : nullptr;
}

TPos TFoldedLayout::laid(TPos Row) const {
  // The last outermost fold whose hidden rows would begin at or before Row on screen.
  auto It = std::upper_bound(FTops.begin(), FTops.end(), Row,
                             [](TPos R, const TTop& T) { return R < T.RowFrom - T.Before; });
  if (It == FTops.begin()) return Row;
  --It;
  return Row + It->Before + rowsOf(*It);
}

TPos TFoldedLayout::shown(TPos LaidRow) const {
  auto It = std::upper_bound(FTops.begin(), FTops.end(), LaidRow, [](TPos R, const TTop& T) { return R < T.RowFrom; });
  if (It == FTops.begin()) return LaidRow;
  --It;
  // A hidden row shows as the last row of the line that opens the fold.
  const TPos Rows = rowsOf(*It);
  if (LaidRow < It->RowFrom + Rows) return It->RowFrom - It->Before - 1;
  return LaidRow - It->Before - Rows;
}

TCharPlace TFoldedLayout::placeOf(TPos Pos) const {
  const TTop* T = FTops.empty() ? nullptr : topHiding(FStore.lineOf(Pos));
  TCharPlace P = FRows.placeOf(T ? FStore.lineEnd(T->First - 1) : Pos);
  P.Row = shown(P.Row);
  return P;
}

void TFoldedLayout::forEachChar(TPos Row, const std::function<void(TPos, int, const TCharPlace&)>& Fn) const {
  FRows.forEachChar(laid(Row), [&](TPos Pos, int Units, const TCharPlace& Place) {
    TCharPlace P = Place;
    P.Row = Row;
    Fn(Pos, Units, P);
  });
}

void TFoldedLayout::forEachCharFrom(TPos Row, TPos FromCell, const std::function<bool(TPos, int, const TCharPlace&)>& Fn) const {
  FRows.forEachCharFrom(laid(Row), FromCell, [&](TPos Pos, int Units, const TCharPlace& Place) {
    TCharPlace P = Place;
    P.Row = Row;
    return Fn(Pos, Units, P);
  });
}

bool TFoldedLayout::fold(const TBlock& Block) {
  auto It = std::lower_bound(FFolds.begin(), FFolds.end(), Block.OpenLine,
                             [](const TBlock& B, TPos L) { return B.OpenLine < L; });
  if (It != FFolds.end() && It->OpenLine == Block.OpenLine) return false;
  FFolds.insert(It, Block);
  rebuild();
  return true;
}

bool TFoldedLayout::unfold(TPos Line) {
  auto It = std::lower_bound(FFolds.begin(), FFolds.end(), Line, [](const TBlock& B, TPos L) { return B.OpenLine < L; });
  if (It == FFolds.end() || It->OpenLine != Line) return false;
  FFolds.erase(It);
  rebuild();
  return true;
}

void TFoldedLayout::foldOnly(std::vector<TBlock> Blocks) {
  FFolds = std::move(Blocks);
  FFolds.shrink_to_fit();
  rebuild();
}

void TFoldedLayout::unfoldAll() {
  FFolds.clear();
  FFolds.shrink_to_fit();
  rebuild();
}

void TFoldedLayout::reveal(TPos FirstLine, TPos LastLine) {
  for (;;) {
    auto It = std::upper_bound(FTops.begin(), FTops.end(), LastLine, [](TPos X, const TTop& T) { return X < T.First; });
    if (It == FTops.begin()) return;
    --It;
    if (It->Last < FirstLine) return;
    // The outermost fold opens; one inside it that still hides a line opens on the next round.
    if (!unfold(It->First - 1)) return;
  }
}

const TBlock* TFoldedLayout::foldAt(TPos Line) const {
  auto It = std::lower_bound(FFolds.begin(), FFolds.end(), Line, [](const TBlock& B, TPos L) { return B.OpenLine < L; });
  return It != FFolds.end() && It->OpenLine == Line ? &*It : nullptr;
}

TPos TFoldedLayout::outside(TPos Pos, bool Forward) const {
  if (FTops.empty()) return Pos;
  const TTop* T = topHiding(FStore.lineOf(Pos));
  if (!T) return Pos;
  if (Forward && T->Last + 1 < FStore.lineCount()) return FStore.lineStart(T->Last + 1);
  return FStore.lineEnd(T->First - 1);
}

}  // namespace brakolin::editor
