// Wrapped rows of the editor view.
#include "editor/detail/RowLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "editor/detail/Units.h"

namespace brakolin::editor {

namespace {

// One cell, and no measuring needed: printable ASCII and the controls shown as symbols.
bool IsPlainUnit(char16_t C) { return C < 0x7F && C != u'\t'; }

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// Units a wrapped row may end after: blanks, and JSON's punctuation before a member or a value.
constexpr auto BreakUnits = [] {
  std::array<bool, 128> T{};
  for (const char C : {' ', '\t', ',', ':', '[', '{'}) T[std::size_t(C)] = true;
  return T;
}();
bool BreaksAfter(char16_t C) { return C < 128 && BreakUnits[C]; }
// Units to break after that are not blanks.
bool IsPunctuation(char16_t C) { return C == u',' || C == u':' || C == u'[' || C == u'{'; }

// Bit I set when unit P[I] of the N (at most 64) may end a run of plain ASCII: a unit to break
// after (blanks included), a tab, one past ASCII, or a control character (so that blanks and tabs
// are found by one comparison; a control found there is placed as the one cell it is).
std::uint64_t StopMask(const char16_t* P, TPos N) {
  std::uint64_t M = 0;
  TPos I = 0;
#ifdef __SSE2__
  const __m128i Below = _mm_set1_epi16(short(0x21)), Flip = _mm_set1_epi16(short(0x8000));
  const __m128i Range = _mm_set1_epi16(short((0x7E - 0x21) ^ 0x8000)), Case = _mm_set1_epi16(short(0x20));
  const __m128i Comma = _mm_set1_epi16(short(u',')), Colon = _mm_set1_epi16(short(u':')),
                Brace = _mm_set1_epi16(short(u'{'));
  const auto Stops8 = [&](const char16_t* Q) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
    // Outside 0x21..0x7E, by a signed compare of the distance from 0x21 moved down by half the
    // range; '[' and '{' differ only in the bit of 0x20.
    const __m128i Out = _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(V, Below), Flip), Range);
    const __m128i A = _mm_or_si128(_mm_cmpeq_epi16(V, Comma), _mm_cmpeq_epi16(V, Colon));
    const __m128i B = _mm_cmpeq_epi16(_mm_or_si128(V, Case), Brace);
    return _mm_or_si128(Out, _mm_or_si128(A, B));
  };
  for (; I + 16 <= N; I += 16) {
    const __m128i Both = _mm_packs_epi16(Stops8(P + I), Stops8(P + I + 8));
    M |= std::uint64_t(unsigned(_mm_movemask_epi8(Both))) << I;
  }
#endif
  for (; I < N; ++I) {
    if (P[I] < 0x21 || P[I] > 0x7E || BreaksAfter(P[I])) M |= std::uint64_t(1) << I;
  }
  return M;
}

// The stops of one span, found a block of 64 units at a time and asked for in increasing order.
class TStops {
 public:
  TStops(const char16_t* P, TPos N) : FP(P), FN(N) {}
  // The first stop at or after I, or the span's length when there is none.
  TPos next(TPos I) {
    // Most runs end in the block at hand: that case stays small enough to be inlined.
    if (I >= FBlock && I < FBlock + 64) {
      if (const std::uint64_t M = FMask >> (I - FBlock)) return I + TPos(__builtin_ctzll(M));
    }
    return nextFar(I);
  }

 private:
  [[gnu::noinline]] TPos nextFar(TPos I) {
    while (I < FN) {
      const TPos Block = I & ~TPos(63);
      if (Block != FBlock) {
        FBlock = Block;
        FMask = StopMask(FP + Block, std::min<TPos>(64, FN - Block));
      }
      if (const std::uint64_t M = FMask >> (I - Block)) return I + TPos(__builtin_ctzll(M));
      I = Block + 64;
    }
    return FN;
  }

  const char16_t* FP;
  TPos FN;
  TPos FBlock = -128;  // no block read yet
  std::uint64_t FMask = 0;
};

}  // namespace

// ---- TCellWidths ----------------------------------------------------------------------------

TCellWidths::TCellWidths(TMeasure Measure) { reset(std::move(Measure)); }

void TCellWidths::reset(TMeasure Measure) {
  FMeasure = std::move(Measure);
  FCells.reset(static_cast<std::uint8_t*>(std::calloc(Points, 1)));
  if (!FCells) throw std::bad_alloc();
}

int TCellWidths::measure(char32_t C) const {
  // Lone surrogates are shown as a one-cell replacement character.
  if (C >= 0xD800 && C < 0xE000) return 1;
  return std::clamp(FMeasure ? FMeasure(C) : 1, 0, 2);
}

// ---- TRowLayout -----------------------------------------------------------------------------

TRowLayout::TRowLayout(const TTextStore& Store, TCellWidths& Widths)
    : FStore(Store), FWidths(Widths) {}

TCharPlace TRowLayout::place(TWalk& S, int Width, bool Blank) const {
  if (Width < 0) {
    if (S.Cell >= FCols) {
      ++S.Row;
      S.Cell = 0;
    }
    const TPos Stop = std::min<TPos>((S.Cell / TabWidth + 1) * TabWidth, FCols);
    const TCharPlace P{S.Row, S.Cell, Stop - S.Cell};
    S.Cell = Stop;
    return P;
  }
  if (S.Cell + Width > FCols && S.Cell > 0 && !(Blank && S.Cell == FCols)) {
    ++S.Row;
    S.Cell = 0;
  }
  const TCharPlace P{S.Row, S.Cell, Width};
  S.Cell += Width;
  return P;
}

TPos TRowLayout::runCells(TPos Pos, TPos End, TPos Limit) const {
  TPos Cells = 0;
  const TPos Stop = std::min(End, Pos + runReach());
  while (Pos < Stop && Cells <= Limit) {
    const char16_t C = FStore.at(Pos);
    if (IsBlank(C)) break;
    int Units = 1;
    char32_t Cp = C;
    if (IsHigh(C) && Pos + 1 < End && IsLow(FStore.at(Pos + 1))) {
      Cp = PairCodePoint(C, FStore.at(Pos + 1));
      Units = 2;
    }
    Cells += IsPlainUnit(C) ? 1 : FWidths.cells(Cp);
    Pos += Units;
    if (BreaksAfter(C)) break;
  }
  return Cells;
}

TPos TRowLayout::runCellsIn(const char16_t* P, TPos N, TPos I, bool LineEnds) const {
  // As runCells() counts, read from the span; a surrogate, or a span ending first, is left to it.
  TPos Cells = 0;
  const TPos Stop = std::min(N, I + runReach());
  TPos K = I;
  while (K < Stop && Cells <= FCols) {
    const char16_t C = P[K];
    if (IsBlank(C)) return Cells;
    if (IsHigh(C) || IsLow(C)) return -1;
    Cells += IsPlainUnit(C) ? 1 : FWidths.cells(C);
    ++K;
    if (BreaksAfter(C)) return Cells;
  }
  return K < N || LineEnds || Cells > FCols || K - I == runReach() ? Cells : -1;
}

void TRowLayout::breakBefore(TWalk& S, TPos Pos, TPos End) const {
  if (!FWrap || S.Cell == 0) return;
  const TPos Cells = runCells(Pos, End, FCols);
  if (S.Cell + Cells > FCols && Cells <= FCols) {
    ++S.Row;
    S.Cell = 0;
  }
}

void TRowLayout::placeRun(TWalk& S, TPos Count) const {
  // Count one-cell characters at once: the current row's room, then whole rows.
  if (Count <= 0) return;
  const TPos Room = std::max<TPos>(FCols - S.Cell, 0);
  if (Count <= Room) {
    S.Cell += Count;
    return;
  }
  Count -= Room;
  const TPos Rows = (Count + FCols - 1) / FCols;
  S.Row += Rows;
  S.Cell = Count - (Rows - 1) * FCols;
}

bool TRowLayout::isComplex(std::u16string_view Text) const {
  for (const char16_t C : Text) {
    if (FWrap && BreaksAfter(C)) return true;
    if (IsPlainUnit(C)) continue;
    if (C == u'\t' || IsHigh(C) || IsLow(C) || FWidths.cells(C) != 1) return true;
  }
  return false;
}

bool TRowLayout::scan(TLong& L, TPos Offset, TWalk S, const std::vector<TCheck>* Old, TPos StopAt) const {
  // Checkpoints are taken all along; a line found plain at the end drops them. With Old (the
  // checkpoints after an edit, moved to their new offsets), the walk stops at the first of them
  // where it stands at the same cell again: from there on the rows are the old ones, shifted.
  const TPos Start = FStore.lineStart(L.Line);
  const TPos End = FStore.lineEnd(L.Line);
  if (Offset == 0) L.Checks.clear();
  TPos NextCheck = (Offset / CheckEvery + 1) * CheckEvery;
  std::size_t NextOld = 0;
  const TPos NoOld = std::numeric_limits<TPos>::max();
  const auto OldAt = [&] { return Old && NextOld < Old->size() ? (*Old)[NextOld].Offset : NoOld; };
  TPos Pos = Start + Offset;
  bool Joined = false, Stopped = false;
  FStore.forEachSpan(Pos, End, [&](const char16_t* P, TPos N, TPos SpanPos) {
    if (Joined || Stopped) return;
    TStops Stops(P, N);
    TPos I = Pos - SpanPos;  // a pair read across the gap may have taken this span's first unit
    while (I < N) {
      const TPos Off = SpanPos + I - Start;
      while (OldAt() < Off) ++NextOld;
      if (OldAt() == Off && (*Old)[NextOld].State.Cell == S.Cell) {
        const TPos Shift = S.Row - (*Old)[NextOld].State.Row;
        for (std::size_t K = NextOld; K < Old->size(); ++K) {
          TCheck C = (*Old)[K];
          C.State.Row += Shift;
          L.Checks.push_back(C);
        }
        L.Rows += Shift;
        Joined = true;
        return;
      }
      if (Off >= NextCheck) {
        if (L.Checks.empty()) L.Checks.push_back({0, TWalk{}});
        L.Checks.push_back({Off, S});
        NextCheck = (Off / CheckEvery + 1) * CheckEvery;
      }
      if (Off >= StopAt) {
        if (L.Checks.empty()) L.Checks.push_back({0, TWalk{}});
        if (L.Checks.back().Offset != Off) L.Checks.push_back({Off, S});
        Stopped = true;
        return;
      }
      const char16_t C = P[I];
      const TPos Limit = std::min({N, I + (NextCheck - Off), I + (OldAt() == NoOld ? N : OldAt() - Off)});
      if (FWrap && IsPlainUnit(C)) {
        // ASCII up to the next checkpoint, run after run: the stops that end runs are found 64
        // units at a time, each run is placed at once, and where it stops tells whether it
        // starts the next row without reading it again (anything else is read from the store).
        TPos J = I;
        while (J < Limit) {
          // Runs each ended by JSON's punctuation, one after another: the common case, in a
          // tight loop; the first one that ends otherwise, or past Limit, goes the long way.
          if (J > 0 && IsPunctuation(P[J - 1])) {
            for (TPos Stop = Stops.next(J); Stop < Limit && IsPunctuation(P[Stop]); Stop = Stops.next(J)) {
              const TPos Cells = Stop - J + 1;
              if (S.Cell > 0 && S.Cell + Cells > FCols && Cells <= FCols) {
                ++S.Row;
                S.Cell = 0;
              }
              placeRun(S, Cells);
              L.Complex = true;
              J = Stop + 1;
            }
            if (J >= Limit) break;
          }
          const char16_t U = P[J];
          if (!IsPlainUnit(U)) break;
          if (U == u' ') {
            L.Complex = true;
            place(S, 1, true);
            ++J;
            continue;
          }
          const TPos Stop = Stops.next(J);
          const TPos At = SpanPos + J;
          if (S.Cell > 0 && At > Start && BreaksAfter(J > 0 ? P[J - 1] : FStore.at(At - 1))) {
            // A blank ends the run before it, a unit to break after with it; a run longer than a
            // row never moves. A run going on past a unit not ASCII or the span is measured.
            TPos Cells = -1;
            if (Stop - J > FCols || SpanPos + Stop == End || (Stop < N && IsBlank(P[Stop]))) {
              Cells = Stop - J;
            } else if (Stop < N && BreaksAfter(P[Stop])) {
              Cells = Stop - J + 1;
            }
            if (Cells < 0 && Stop < N && !IsPlainUnit(P[Stop])) Cells = runCellsIn(P, N, J, SpanPos + N == End);
            if (Cells < 0) {
              breakBefore(S, At, End);
            } else if (S.Cell + Cells > FCols && Cells <= FCols) {
              ++S.Row;
              S.Cell = 0;
            }
          }
          TPos K = Stop < N && IsPlainUnit(P[Stop]) && !IsBlank(P[Stop]) ? Stop + 1 : Stop;
          K = std::min(K, Limit);
          if (BreaksAfter(P[K - 1])) L.Complex = true;
          placeRun(S, K - J);
          J = K;
        }
        if (J > I) {
          I = J;
          continue;
        }
      }
      if (FWrap && Off > 0 && !IsBlank(C) && BreaksAfter(I > 0 ? P[I - 1] : FStore.at(SpanPos + I - 1))) {
        breakBefore(S, SpanPos + I, End);
      }
      if (FWidths.oneCell(C) && !(FWrap && IsBlank(C))) {
        // A run of one-cell units, up to the next checkpoint, old or new, or just past a place
        // to break.
        TPos J = I + 1;
        if (FWrap) {
          while (J < Limit && !BreaksAfter(P[J - 1]) && P[J] != u' ' && FWidths.oneCell(P[J])) ++J;
          if (BreaksAfter(P[J - 1])) L.Complex = true;
        } else {
          while (J < Limit && FWidths.oneCell(P[J])) ++J;
        }
        placeRun(S, J - I);
        I = J;
        continue;
      }
      if (FWrap && BreaksAfter(C)) L.Complex = true;
      char32_t Cp = C;
      int Units = 1;
      if (IsHigh(C) && SpanPos + I + 1 < End && IsLow(FStore.at(SpanPos + I + 1))) {
        Cp = PairCodePoint(C, FStore.at(SpanPos + I + 1));
        Units = 2;
      }
      const int Width = C == u'\t' ? -1 : FWidths.cells(Cp);
      L.Complex = true;
      place(S, Width, C == u' ');
      I += Units;
    }
    Pos = SpanPos + I;
  });
  if (Joined) return true;
  if (Stopped) return false;
  if (!L.Complex) {
    std::vector<TCheck>().swap(L.Checks);
  } else if (L.Checks.empty()) {
    L.Checks.push_back({0, TWalk{}});
  }
  L.Rows = S.Row + 1;
  return true;
}

void TRowLayout::measureAll(TPos From, TPos To) const {
  FStore.forEachSpan(From, To, [&](const char16_t* P, TPos N, TPos SpanPos) {
    TPos I = 0;
    while (I < N) {
#ifdef __SSE2__
      // Eight units of ASCII at a time, passed over.
      const __m128i Top = _mm_set1_epi16(short(0x7E));
      while (I + 8 <= N) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(V, Top), _mm_setzero_si128())) != 0xFFFF) break;
        I += 8;
      }
      if (I >= N) break;
#endif
      const char16_t C = P[I++];
      if (C < 0x7F) continue;
      // As the walks ask: a pair as its code point, any other unit (a lone half too) as itself.
      const TPos At = SpanPos + I;
      if (IsHigh(C) && At < To && IsLow(FStore.at(At))) {
        FWidths.cells(PairCodePoint(C, FStore.at(At)));
      }
      FWidths.cells(C);
    }
  });
}

bool TRowLayout::scanSplit(TLong& L) const {
  // The second half is walked from a guess, the start of a row. This thread walks the first half,
  // then on into the second with the guess's checkpoints: where it stands at one of them at the
  // same cell, the rest of the walk is the guess's, its rows shifted (as after an edit); where
  // the guess never comes right, the walk simply goes on to the end.
  const TPos Start = FStore.lineStart(L.Line);
  const TPos End = FStore.lineEnd(L.Line);
  TPos Half = ((End - Start) / 2) & ~(CheckEvery - 1);
  if (IsLow(FStore.at(Start + Half)) && IsHigh(FStore.at(Start + Half - 1))) ++Half;
  // The other thread reads only the widths of the second half's characters, all measured here
  // first; this one measures those of the first half as it goes, each in a place of its own.
  measureAll(Start + Half, End);
  TLong Tail;
  Tail.Line = L.Line;
  bool TailDone = false;
  std::thread Other;
  try {
    Other = std::thread([&] {
      try {
        scan(Tail, Half, TWalk{});
        TailDone = true;
      } catch (const std::bad_alloc&) {
        // Then this thread walks the whole line.
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  bool Whole = false;
  try {
    Whole = scan(L, 0, TWalk{}, nullptr, Half);
  } catch (...) {
    Other.join();
    throw;
  }
  Other.join();
  if (Whole) return true;
  // A guess that kept no checkpoints (a line plain all through) has nothing to meet.
  const bool Meet = TailDone && Tail.Complex && !Tail.Checks.empty();
  if (Meet) {
    L.Rows = Tail.Rows;
    L.Complex = true;
  }
  const TCheck From = L.Checks.back();
  scan(L, From.Offset, From.State, Meet ? &Tail.Checks : nullptr);
  return true;
}

TRowLayout::TLong TRowLayout::scanLine(TPos Line, bool& Needed) const {
  TLong L;
  L.Line = Line;
  const TPos Length = FStore.lineEnd(Line) - FStore.lineStart(Line);
  // One core walks faster alone.
  static const bool Cores = std::thread::hardware_concurrency() > 1;
  if (!FWrap || !Cores || Length < FSplitFrom || !scanSplit(L)) scan(L, 0, TWalk{});
  Needed = L.Rows > 1 || Length > CheckEvery;
  return L;
}

std::size_t TRowLayout::recordAt(TPos Line) const {
  return std::size_t(std::lower_bound(FLong.begin(), FLong.end(), Line,
                                      [](const TLong& L, TPos N) { return L.Line < N; }) -
                     FLong.begin());
}

const TRowLayout::TLong* TRowLayout::record(TPos Line) const {
  const std::size_t I = recordAt(Line);
  return I < FLong.size() && FLong[I].Line == Line ? &FLong[I] : nullptr;
}

void TRowLayout::sumRows(std::size_t From) {
  FExtra.resize(FLong.size() + 1);
  for (std::size_t I = From; I < FLong.size(); ++I) FExtra[I + 1] = FExtra[I] + FLong[I].Rows - 1;
}

void TRowLayout::setColumns(int Cols) {
  FWrapCols = std::max(Cols, 1);
  if (!FWrap || (FWrapCols == FCols && !FLong.empty())) return;
  FCols = FWrapCols;
  relayout();
}

void TRowLayout::setWrap(bool Wrap) {
  if (Wrap == FWrap) return;
  FWrap = Wrap;
  FCols = Wrap ? FWrapCols : Unbounded;
  relayout();
}

bool TRowLayout::fitsOneRow(TPos Line, TPos& Tab, TPos SearchTo) const {
  // Short lines without tabs take one row without a closer look: no character takes more than
  // two cells.
  const TPos Start = FStore.lineStart(Line);
  const TPos End = FStore.lineEnd(Line);
  // Unwrapped, a line needs a record only for the checkpoints of a long one.
  if (!FWrap) return End - Start <= CheckEvery;
  if ((End - Start) * 2 > FCols) return fitsByCells(Start, End);
  if (Tab < Start) {
    Tab = SearchTo;
    bool Found = false;
    FStore.forEachSpan(Start, SearchTo, [&](const char16_t* P, TPos N, TPos SpanPos) {
      if (Found) return;
      const TPos I = TPos(FindUnit(P, std::size_t(N), u'\t'));
      if (I < N) {
        Tab = SpanPos + I;
        Found = true;
      }
    });
  }
  return Tab >= End;
}

bool TRowLayout::fitsByCells(TPos Start, TPos End) const {
  if (End - Start > FCols || End - Start > CheckEvery) return false;
  // Nothing wraps on a row that holds all the line's cells; tabs and pairs are left to the scan.
  TPos Cells = 0;
  bool Fits = true;
  FStore.forEachSpan(Start, End, [&](const char16_t* P, TPos N, TPos) {
    for (TPos I = 0; I < N && Fits; ++I) {
      const char16_t C = P[I];
      if (C < 0x7F && C != u'\t') {
        ++Cells;
      } else if (C == u'\t' || (C >= 0xD800 && C < 0xE000)) {
        Fits = false;
      } else {
        Cells += FWidths.cells(C);
      }
    }
  });
  return Fits && Cells <= FCols;
}

void TRowLayout::relayout() {
  // Built aside: when memory runs out, the old layout stays whole.
  std::vector<TLong> Long;
  const TPos Lines = FStore.lineCount();
  TPos Tab = -1;
  for (TPos Line = 0; Line < Lines; ++Line) {
    if (fitsOneRow(Line, Tab, FStore.length())) continue;
    bool Needed = false;
    TLong L = scanLine(Line, Needed);
    if (Needed) Long.push_back(std::move(L));
  }
  std::vector<TPos> Extra(Long.size() + 1, 0);
  FLong.swap(Long);
  FExtra.swap(Extra);
  sumRows(0);
}

void TRowLayout::replaceLines(TPos Line, TPos OldCount, TPos NewCount, bool TextPlain) {
  // Records of lines Line .. Line+OldCount-1 go; later ones move; the new lines are scanned.
  const std::size_t First = recordAt(Line);
  std::size_t Last = First;
  bool Plain = TextPlain;
  for (; Last < FLong.size() && FLong[Last].Line < Line + OldCount; ++Last) Plain = Plain && !FLong[Last].Complex;
  // When every old line had a record of plain text and the edit brought nothing else, the new
  // lines are plain too: their rows follow from their lengths, and a line of a hundred million
  // units split or joined again is not read.
  Plain = Plain && TPos(Last - First) == OldCount;
  FLong.erase(FLong.begin() + std::ptrdiff_t(First), FLong.begin() + std::ptrdiff_t(Last));
  for (std::size_t I = First; I < FLong.size(); ++I) FLong[I].Line += NewCount - OldCount;
  std::vector<TLong> Fresh;
  TPos Tab = -1;
  const TPos NewEnd = NewCount > 0 ? FStore.lineEnd(Line + NewCount - 1) : 0;
  for (TPos N = Line; N < Line + NewCount; ++N) {
    if (Plain) {
      const TPos Length = FStore.lineEnd(N) - FStore.lineStart(N);
      TLong L;
      L.Line = N;
      L.Rows = FWrap ? std::max<TPos>(1, (Length + FCols - 1) / FCols) : 1;
      if (L.Rows > 1 || Length > CheckEvery) Fresh.push_back(std::move(L));
      continue;
    }
    if (fitsOneRow(N, Tab, NewEnd)) continue;
    bool Needed = false;
    TLong L = scanLine(N, Needed);
    if (Needed) Fresh.push_back(std::move(L));
  }
  FLong.insert(FLong.begin() + std::ptrdiff_t(First), std::make_move_iterator(Fresh.begin()),
               std::make_move_iterator(Fresh.end()));
  sumRows(First);
}

void TRowLayout::lineChanged(TPos Line, TPos Offset, TPos Inserted, TPos Erased, bool TextComplex) {
  // An edit inside one line: a record is brought up to date from the edit onward.
  const std::size_t I = recordAt(Line);
  if (I >= FLong.size() || FLong[I].Line != Line) {
    replaceLines(Line, 1, 1);
    return;
  }
  TLong& L = FLong[I];
  const TPos OldRows = L.Rows;
  const TPos Length = FStore.lineEnd(Line) - FStore.lineStart(Line);
  if (!L.Complex && !TextComplex) {
    L.Rows = std::max<TPos>(1, (Length + FCols - 1) / FCols);
  } else if (!L.Complex) {
    scan(L, 0, TWalk{});
  } else {
    // Checkpoints before the edit still hold, and those after it, moved, may be met again. One
    // at the edit itself does not: the unit there may now end a pair begun before it.
    std::vector<TCheck> After;
    // A run read ahead from before the edit may end differently now, and a checkpoint at the edit
    // itself may now stand after a pair begun before it.
    while (L.Checks.size() > 1 && L.Checks.back().Offset >= Offset - runReach()) {
      TCheck C = L.Checks.back();
      L.Checks.pop_back();
      if (C.Offset <= Offset + Erased) continue;  // it stood in the erased stretch
      C.Offset += Inserted - Erased;
      After.push_back(C);
    }
    std::reverse(After.begin(), After.end());
    const TCheck From = L.Checks.back();
    L.Checks.pop_back();
    scan(L, From.Offset, From.State, &After);
    if (L.Checks.empty() || L.Checks.front().Offset != 0) L.Checks.insert(L.Checks.begin(), TCheck{0, TWalk{}});
  }
  if (L.Rows == 1 && Length <= CheckEvery) {
    FLong.erase(FLong.begin() + std::ptrdiff_t(I));
    sumRows(I);
  } else if (L.Rows != OldRows) {
    // Later records are not visited: their sums move by the rows this line gained or lost, and
    // a keystroke that leaves the row count alone costs nothing here.
    const TPos Delta = L.Rows - OldRows;
    for (std::size_t K = I + 1; K < FExtra.size(); ++K) FExtra[K] += Delta;
  }
}

TRowLayout::TLong TRowLayout::resumed(TPos Line, std::vector<TCheck> Before, std::vector<TCheck> After,
                                      TPos OldRows, bool& Needed) const {
  // Checkpoints before the edit hold; from the last of them the line is walked on until it meets
  // one of those after the edit (moved to their new offsets) standing at the same cell again.
  TLong L;
  L.Line = Line;
  L.Complex = true;
  L.Rows = OldRows;
  if (Before.empty()) Before.push_back({0, TWalk{}});
  const TCheck From = Before.back();
  Before.pop_back();
  L.Checks = std::move(Before);
  scan(L, From.Offset, From.State, &After);
  if (L.Checks.empty() || L.Checks.front().Offset != 0) L.Checks.insert(L.Checks.begin(), TCheck{0, TWalk{}});
  Needed = L.Rows > 1 || FStore.lineEnd(Line) - FStore.lineStart(Line) > CheckEvery;
  return L;
}

bool TRowLayout::splitOrJoin(TPos Line, TPos At, std::u16string_view Text, bool Inserted) {
  // One line break inserted into, or erased from, lines of which one at least is long and
  // complex: the new line(s) keep the old checkpoints instead of being read whole.
  const std::size_t First = recordAt(Line);
  const TLong* R1 = First < FLong.size() && FLong[First].Line == Line ? &FLong[First] : nullptr;
  const std::size_t Second = First + (R1 ? 1 : 0);
  const TLong* R2 = !Inserted && Second < FLong.size() && FLong[Second].Line == Line + 1 ? &FLong[Second] : nullptr;
  if (!(R1 && R1->Complex) && !(R2 && R2->Complex)) return false;
  const TPos Off = At - FStore.lineStart(Line);
  const TPos Head = TPos(Text.size() - Text.find(u'\n') - 1);  // units after the line feed
  std::vector<TCheck> Before;
  if (R1) {
    for (const TCheck& C : R1->Checks)
      if (C.Offset < Off) Before.push_back(C);
  }
  std::vector<TLong> Fresh;
  bool Needed = false;
  if (Inserted) {
    // Line splits: its head keeps the checkpoints before the edit, its tail those after it.
    std::vector<TCheck> After;
    for (const TCheck& C : R1->Checks)
      if (C.Offset > Off) After.push_back({C.Offset - Off + Head, C.State});
    TLong A = resumed(Line, std::move(Before), {}, 1, Needed);
    if (Needed) Fresh.push_back(std::move(A));
    TLong B = resumed(Line + 1, {}, std::move(After), R1->Rows, Needed);
    if (Needed) Fresh.push_back(std::move(B));
  } else {
    // Two lines join: the head of the first, then the rest of the second.
    std::vector<TCheck> After;
    if (R2) {
      for (const TCheck& C : R2->Checks)
        if (C.Offset > Head) After.push_back({C.Offset - Head + Off, C.State});
    }
    TLong J = resumed(Line, std::move(Before), std::move(After), R2 ? R2->Rows : 1, Needed);
    if (Needed) Fresh.push_back(std::move(J));
  }
  const std::size_t Last = Inserted ? Second : Second + (R2 ? 1 : 0);
  FLong.erase(FLong.begin() + std::ptrdiff_t(First), FLong.begin() + std::ptrdiff_t(Last));
  for (std::size_t I = First; I < FLong.size(); ++I) FLong[I].Line += Inserted ? 1 : -1;
  FLong.insert(FLong.begin() + std::ptrdiff_t(First), std::make_move_iterator(Fresh.begin()),
               std::make_move_iterator(Fresh.end()));
  sumRows(First);
  return true;
}

void TRowLayout::inserted(TPos At, std::u16string_view Text) {
  const TPos Line = FStore.lineOf(At);
  const TPos Feeds = TPos(std::count(Text.begin(), Text.end(), u'\n'));
  if (Feeds == 0) {
    lineChanged(Line, At - FStore.lineStart(Line), TPos(Text.size()), 0, isComplex(Text));
  } else if (Feeds > 1 || !splitOrJoin(Line, At, Text, true)) {
    replaceLines(Line, 1, Feeds + 1, !isComplex(Text));
  }
}

void TRowLayout::erased(TPos At, std::u16string_view Text, TPos Feeds) {
  const TPos Line = FStore.lineOf(At);
  if (Feeds < 0) Feeds = TPos(std::count(Text.begin(), Text.end(), u'\n'));
  if (Feeds == 0) {
    lineChanged(Line, At - FStore.lineStart(Line), 0, TPos(Text.size()), false);
  } else if (Feeds > 1 || !splitOrJoin(Line, At, Text, false)) {
    replaceLines(Line, Feeds + 1, 1, true);
  }
}

TPos TRowLayout::rowsOfLine(TPos Line) const {
  const TLong* L = record(Line);
  return L ? L->Rows : 1;
}

TPos TRowLayout::firstRow(TPos Line) const { return Line + FExtra[recordAt(Line)]; }

TPos TRowLayout::lineOfRow(TPos Row) const {
  // The last record whose first row is at or before Row.
  std::size_t Low = 0, High = FLong.size();
  while (Low < High) {
    const std::size_t Mid = Low + (High - Low) / 2;
    if (FLong[Mid].Line + FExtra[Mid] <= Row) {
      Low = Mid + 1;
    } else {
      High = Mid;
    }
  }
  TPos Line;
  if (Low == 0) {
    Line = Row;
  } else {
    const TLong& L = FLong[Low - 1];
    const TPos First = L.Line + FExtra[Low - 1];
    Line = Row < First + L.Rows ? L.Line : L.Line + 1 + (Row - First - L.Rows);
  }
  return std::clamp<TPos>(Line, 0, FStore.lineCount() - 1);
}

TRowLayout::TCheck TRowLayout::startFor(TPos Line, TPos Offset) const {
  // Offsets off the line (a caller's -1, say) start the walk at its nearer end, never outside.
  Offset = std::clamp<TPos>(Offset, 0, FStore.lineEnd(Line) - FStore.lineStart(Line));
  const TLong* L = record(Line);
  if (!L || !L->Complex) {
    if (L && !FWrap) return TCheck{Offset, TWalk{0, Offset}};
    if (!L || Offset < FCols) return TCheck{0, TWalk{}};
    // Plain lines: every row holds FCols units; before the first unit of a row the walk stands
    // at the end of the full row above.
    const TPos Row = Offset / FCols;
    return TCheck{Row * FCols, TWalk{Row - 1, FCols}};
  }
  auto It = std::upper_bound(L->Checks.begin(), L->Checks.end(), Offset,
                             [](TPos O, const TCheck& C) { return O < C.Offset; });
  return *(It - 1);
}

TRowLayout::TCheck TRowLayout::startForCell(TPos Line, TPos Cell) const {
  const TLong* L = record(Line);
  if (!L) return TCheck{0, TWalk{}};
  if (!L->Complex) {
    const TPos Offset = std::clamp<TPos>(Cell, 0, FStore.lineEnd(Line) - FStore.lineStart(Line));
    return TCheck{Offset, TWalk{0, Offset}};
  }
  auto It = std::upper_bound(L->Checks.begin(), L->Checks.end(), Cell,
                             [](TPos C, const TCheck& Check) { return C < Check.State.Cell; });
  return *(It - 1);
}

template <class F>
TRowLayout::TWalk TRowLayout::walk(TPos Line, const TCheck& From, F&& Visit) const {
  const TPos Start = FStore.lineStart(Line);
  const TPos End = FStore.lineEnd(Line);
  TWalk S = From.State;
  TPos Pos = Start + From.Offset;
  while (Pos < End) {
    const char16_t C = FStore.at(Pos);
    int Units = 1;
    int Width = 1;
    if (C == u'\t') {
      Width = -1;
    } else if (!IsPlainUnit(C)) {
      char32_t Cp = C;
      if (IsHigh(C) && Pos + 1 < End && IsLow(FStore.at(Pos + 1))) {
        Cp = PairCodePoint(C, FStore.at(Pos + 1));
        Units = 2;
      }
      Width = FWidths.cells(Cp);
    }
    if (FWrap && Pos > Start && !IsBlank(C) && BreaksAfter(FStore.at(Pos - 1))) breakBefore(S, Pos, End);
    TWalk Before = S;
    const TCharPlace P = place(S, Width, C == u' ');
    if (!Visit(Pos, Units, P)) return Before;
    Pos += Units;
  }
  return S;
}

TCharPlace TRowLayout::placeOf(TPos Pos) const {
  Pos = std::clamp<TPos>(Pos, 0, FStore.length());
  const TPos Line = FStore.lineOf(Pos);
  const TPos Start = FStore.lineStart(Line);
  TCharPlace Found{-1, 0, 0};
  const TWalk End = walk(Line, startFor(Line, Pos - Start), [&](TPos At, int, const TCharPlace& P) {
    if (At < Pos) return true;
    Found = P;
    return false;
  });
  if (Found.Row < 0) Found = TCharPlace{End.Row, End.Cell, 0};
  Found.Row += firstRow(Line);
  return Found;
}

TPos TRowLayout::rowStart(TPos Row) const {
  const TPos Line = lineOfRow(Row);
  const TPos InLine = Row - firstRow(Line);
  const TPos Start = FStore.lineStart(Line);
  if (InLine <= 0) return Start;
  const TLong* L = record(Line);
  if (L && !L->Complex) return std::min(Start + InLine * FCols, FStore.lineEnd(Line));
  // The last checkpoint on an earlier row, then on to the first character drawn on Row.
  TCheck From{0, TWalk{}};
  if (L) {
    auto It = std::lower_bound(L->Checks.begin(), L->Checks.end(), InLine,
                               [](const TCheck& C, TPos R) { return C.State.Row < R; });
    From = *(It - 1);
  }
  TPos Found = FStore.lineEnd(Line);
  walk(Line, From, [&](TPos At, int, const TCharPlace& P) {
    if (P.Row < InLine) return true;
    Found = At;
    return false;
  });
  return Found;
}

TPos TRowLayout::rowEnd(TPos Row) const {
  const TPos Line = lineOfRow(Row);
  if (Row + 1 >= firstRow(Line) + rowsOfLine(Line)) return FStore.lineEnd(Line);
  return rowStart(Row + 1);
}

void TRowLayout::forEachChar(TPos Row,
                             const std::function<void(TPos, int, const TCharPlace&)>& Fn) const {
  const TPos Line = lineOfRow(Row);
  const TPos InLine = Row - firstRow(Line);
  const TPos Start = FStore.lineStart(Line);
  const TPos From = rowStart(Row);
  walk(Line, startFor(Line, From - Start), [&](TPos At, int Units, const TCharPlace& P) {
    if (P.Row < InLine) return true;
    if (P.Row > InLine) return false;
    Fn(At, Units, P);
    return true;
  });
}

void TRowLayout::forEachCharFrom(TPos Row, TPos FromCell,
                                 const std::function<bool(TPos, int, const TCharPlace&)>& Fn) const {
  const TPos Line = lineOfRow(Row);
  const TPos InLine = Row - firstRow(Line);
  const TCheck From = FWrap ? startFor(Line, rowStart(Row) - FStore.lineStart(Line))
                            : startForCell(Line, std::max<TPos>(FromCell, 0));
  walk(Line, From, [&](TPos At, int Units, const TCharPlace& P) {
    if (P.Row < InLine || (P.Cell + std::max<TPos>(P.Width, 1) <= FromCell)) return P.Row <= InLine;
    if (P.Row > InLine) return false;
    return Fn(At, Units, P);
  });
}

TPos TRowLayout::posAt(TPos Row, double Cell) const {
  TPos Found = rowEnd(Row);
  forEachCharFrom(Row, TPos(std::max(0.0, Cell)) - 2, [&](TPos At, int, const TCharPlace& P) {
    if (Cell >= double(P.Cell) + double(P.Width) / 2) return true;
    Found = At;
    return false;
  });
  return Found;
}

}  // namespace brakolin::editor
