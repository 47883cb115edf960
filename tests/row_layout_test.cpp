// Wrapped rows of the editor view, against a layout worked out character by character.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "editor/detail/RowLayout.h"
#include "editor/detail/TextStore.h"
#include "tests/RandomEdits.h"

using namespace brakolin::editor;

namespace {

// Test font: CJK and emoji take two cells, combining marks none, everything else one.
int TestCells(char32_t C) {
  if (C >= 0x300 && C < 0x370) return 0;
  if ((C >= 0x4E00 && C < 0xA000) || C >= 0x1F000) return 2;
  return 1;
}

struct TPlace {
  TPos Row, Cell;
};

bool Blank(char16_t C) { return C == u' ' || C == u'\t'; }
bool BreaksAfter(char16_t C) { return Blank(C) || C == u',' || C == u':' || C == u'[' || C == u'{'; }

// Code point and units at I.
std::pair<char32_t, std::size_t> CodePoint(const std::u16string& T, std::size_t I) {
  char32_t Cp = T[I];
  if (Cp >= 0xD800 && Cp < 0xDC00 && I + 1 < T.size() && T[I + 1] >= 0xDC00 && T[I + 1] < 0xE000) {
    return {0x10000 + ((Cp - 0xD800) << 10) + (T[I + 1] - 0xDC00), 2};
  }
  return {Cp, 1};
}

// Every caret position's place and the row count, by walking the whole text.
struct TModel {
  std::vector<TPlace> Places;  // per position; CR LF inner positions repeat the CR's
  std::vector<TPos> RowStarts;
  TPos Rows = 0;

  TModel(const std::u16string& T, TPos Cols) {
    TPos Row = 0, Cell = 0;
    Places.resize(T.size() + 1);
    RowStarts.push_back(0);
    for (std::size_t I = 0; I <= T.size();) {
      if (I == T.size() || T[I] == u'\r') {
        Places[I] = {Row, Cell};
        if (I == T.size()) break;
        Places[I + 1] = {Row, Cell};
        I += 2;
        ++Row;
        Cell = 0;
        RowStarts.push_back(TPos(I));
        continue;
      }
      const auto [Cp, Units] = CodePoint(T, I);
      // A run after a place to break goes to the next row whole when it fits on one.
      if (I > 0 && Cell > 0 && !Blank(T[I]) && BreaksAfter(T[I - 1])) {
        TPos Run = 0;
        for (std::size_t J = I; J < T.size() && J < I + std::size_t(std::min<TPos>(Cols, 1 << 30) * 2 + 64) && T[J] != u'\r' && !Blank(T[J]) && Run <= Cols;) {
          const auto [C, N] = CodePoint(T, J);
          Run += TestCells(C);
          J += N;
          if (BreaksAfter(T[J - N])) break;
        }
        if (Cell + Run > Cols && Run <= Cols) {
          ++Row;
          Cell = 0;
          RowStarts.push_back(TPos(I));
        }
      }
      if (Cp == u'\t') {
        if (Cell >= Cols) {
          ++Row;
          Cell = 0;
          RowStarts.push_back(TPos(I));
        }
        Places[I] = {Row, Cell};
        Cell = std::min<TPos>((Cell / 8 + 1) * 8, Cols);
      } else {
        const int W = TestCells(Cp);
        if (Cell + W > Cols && Cell > 0 && !(Cp == u' ' && Cell == Cols)) {
          ++Row;
          Cell = 0;
          RowStarts.push_back(TPos(I));
        }
        Places[I] = {Row, Cell};
        if (Units == 2) Places[I + 1] = Places[I];
        Cell += W;
      }
      I += Units;
    }
    Rows = Row + 1;
  }
};

// Cols 0 stands for a layout that does not wrap.
void ExpectLayout(const TRowLayout& Layout, const std::u16string& T, int Cols) {
  const TModel M(T, Cols > 0 ? Cols : std::numeric_limits<TPos>::max() / 2);
  ASSERT_EQ(Layout.rowCount(), M.Rows);
  for (std::size_t I = 0; I <= T.size(); ++I) {
    if (I > 0 && T[I - 1] == u'\r') continue;
    if (I > 0 && I < T.size() && T[I] >= 0xDC00 && T[I] < 0xE000 && T[I - 1] >= 0xD800 && T[I - 1] < 0xDC00) continue;
    const TCharPlace P = Layout.placeOf(TPos(I));
    ASSERT_EQ(P.Row, M.Places[I].Row) << "position " << I;
    ASSERT_EQ(P.Cell, M.Places[I].Cell) << "position " << I;
  }
  for (TPos R = 0; R < M.Rows; ++R) ASSERT_EQ(Layout.rowStart(R), M.RowStarts[std::size_t(R)]) << "row " << R;
  // The characters drawn from a cell on, and the position nearest each cell, as the model has
  // them: on unwrapped long lines these start at a checkpoint instead of the line start.
  for (TPos R = 0; R < M.Rows; R += 1 + M.Rows / 7) {
    const TPos Start = M.RowStarts[std::size_t(R)];
    const TPos End = R + 1 < M.Rows ? M.RowStarts[std::size_t(R + 1)] : TPos(T.size());
    const TPos Last = M.Places[std::size_t(std::max(Start, End - 1))].Cell;
    for (const TPos Cell : {TPos(0), Last / 3, Last / 2 + 1, Last}) {
      TPos Expected = -1;
      for (TPos I = Start; I < End && Expected < 0; ++I) {
        if (M.Places[std::size_t(I)].Row == R && M.Places[std::size_t(I)].Cell >= Cell) Expected = I;
      }
      TPos Got = -1;
      Layout.forEachCharFrom(R, Cell, [&](TPos At, int, const TCharPlace& P) {
        if (P.Cell < Cell) return true;  // a character of two cells reaching over Cell
        Got = At;
        return false;
      });
      if (Expected >= 0 && T[std::size_t(Expected)] != u'\r') {
        ASSERT_EQ(Got, Expected) << "row " << R << " cell " << Cell;
      }
      // The nearest position, against a walk of the whole row.
      const double At = double(Cell) + 0.2;
      TPos Nearest = -1;
      Layout.forEachChar(R, [&](TPos Pos, int, const TCharPlace& P) {
        if (Nearest < 0 && At < double(P.Cell) + double(P.Width) / 2) Nearest = Pos;
      });
      if (Nearest < 0) Nearest = Layout.rowEnd(R);
      ASSERT_EQ(Layout.posAt(R, At), Nearest) << "row " << R << " cell " << Cell;
    }
  }
}

// A layout of Text at Cols (0: not wrapped).
struct TLaidOut {
  TTextStore Store;
  TCellWidths Widths{TestCells};
  TRowLayout Layout{Store, Widths};
  TLaidOut(const std::u16string& Text, int Cols) {
    Store.assign(Text);
    if (Cols > 0) {
      Layout.setColumns(Cols);
    } else {
      Layout.setWrap(false);
    }
  }
};

}  // namespace

TEST(RowLayout, WrapsByCells) {
  const struct {
    const char* Name;
    std::u16string Text;
    int Cols;
    TPos Rows;
  } Cases[] = {
      {"empty", u"", 5, 1},
      {"exactly full row", u"abcde", 5, 1},
      {"one over", u"abcdef", 5, 2},
      {"wide character moves whole", u"abcd漢", 5, 2},
      {"surrogate pair of two cells", u"😀😀😀", 5, 2},
      {"combining mark stays", u"abcde\u0301", 5, 1},
      {"tab to the next stop", u"a\tb", 9, 1},
      {"tab clamped at row end", u"abcdef\tx", 7, 2},
      {"wide characters filling the row", u"ab漢漢\r\nabcdef", 6, 2},
      {"a tab in a line of more than half a row", u"abc\tx", 8, 2},
      {"a pair in a line of more than half a row", u"abc😀😀", 6, 2},
      {"short lines, tabs in later ones", u"ab\r\ncd\r\n\t\t\tx\r\nef\r\n\tg", 20, 6},
      {"lines", u"ab\r\n\r\nabcdefg", 3, 5},
      {"wide on a one-cell row", u"漢漢", 1, 2},
      {"word moves whole", u"ab cdef", 5, 2},
      {"after json punctuation", u"[1,2345]", 5, 2},
      {"a blank hangs at the edge", u"abcde fg", 5, 2},
      {"a run longer than a row breaks at the edge", u"a bcdefghij", 5, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextStore Store;
    Store.assign(C.Text);
    TCellWidths Widths(TestCells);
    TRowLayout Layout(Store, Widths);
    Layout.setColumns(C.Cols);
    EXPECT_EQ(Layout.rowCount(), C.Rows);
    ExpectLayout(Layout, C.Text, C.Cols);
  }
}

TEST(RowLayout, LongLinesUseCheckpoints) {
  // Lines far longer than the checkpoint spacing, plain and mixed, at several widths.
  std::u16string Plain(5000, u'x');
  std::u16string Mixed;
  for (int I = 0; I < 900; ++I) Mixed += I % 7 == 0 ? u"漢\t" : (I % 11 == 0 ? u"😀" : u"ab");
  std::u16string Json;
  for (int I = 0; I < 200; ++I) Json += I % 9 == 0 ? u"{\"name\": \"a long value without blanks\"}, " : u"[1,22,333],";
  for (const int Cols : {1, 7, 80, 0}) {
    for (const std::u16string& T : {Plain, Mixed, Plain + u"\r\n" + Mixed, Json}) {
      SCOPED_TRACE(Cols);
      const TLaidOut L(T, Cols);
      ExpectLayout(L.Layout, T, Cols);
    }
  }
}

TEST(RowLayout, FollowsRandomEdits) {
  const std::vector<std::u16string> Pieces = {u"a", u"\r\n", u"abcdefghijkl", u"漢", u"😀", u"\t", u"e\u0301",
                                               std::u16string(1500, u'z'), u"x\r\ny", u"ab, cd",
                                               u"[{\"k\": 1}]"};
  for (const int Cols : {4, 13, 0}) {
    TTextStore Store;
    TCellWidths Widths(TestCells);
    TRowLayout Layout(Store, Widths);
    if (Cols > 0) {
      Layout.setColumns(Cols);
    } else {
      Layout.setWrap(false);
    }
    std::u16string Model;
    test::RandomEdits(
        Model, Pieces, 150, 40, 11,
        [&](TPos At, const std::u16string& Text) {
          Store.insert(At, Text);
          Layout.inserted(At, Text);
        },
        [&](TPos At, const std::u16string& Gone) {
          Store.erase(At, TPos(Gone.size()));
          Layout.erased(At, Gone);
        },
        [&] { ExpectLayout(Layout, Model, Cols); });
  }
}

// An edit that joins a lone high and a lone low surrogate into one character, where a
// checkpoint stood on the low one: the walk from that checkpoint took the low alone, and the
// line got one row too many.
TEST(RowLayout, LoneSurrogatesJoinedAtACheckpoint) {
  const std::u16string High(1, char16_t(0xD83D)), Low(1, char16_t(0xDE00));
  // At 64 columns the high half stands in the last cell of a row: the pair moves to the next.
  for (const int Cols : {3, 64, 80, 0}) {
    for (const TPos Lead : {TPos(1023), TPos(1022), TPos(2047)}) {
      SCOPED_TRACE(testing::Message() << "cols " << Cols << " lead " << Lead);
      const std::u16string Head = std::u16string(std::size_t(Lead), u'a') + High;
      const std::u16string Tail = Low + std::u16string(1500, u'b');
      // A unit between the halves erased; the halves' gap closed by an insert of the low one.
      {
        TLaidOut L(Head + u"X" + Tail, Cols);
        L.Store.erase(TPos(Head.size()), 1);
        L.Layout.erased(TPos(Head.size()), u"X");
        ExpectLayout(L.Layout, Head + Tail, Cols);
      }
      {
        const std::u16string Rest = std::u16string(1500, u'b');
        TLaidOut L(Head + Rest, Cols);
        L.Store.insert(TPos(Head.size()), Low);
        L.Layout.inserted(TPos(Head.size()), Low);
        ExpectLayout(L.Layout, Head + Low + Rest, Cols);
      }
    }
  }
}

// Positions off the text (an accessibility client's -1) are placed as its nearer end, also on
// a long line that does not wrap, where the walk starts near the position.
TEST(RowLayout, PositionsOffTheTextAreClamped) {
  const std::u16string T = std::u16string(3000, u'x') + u"\r\n" + std::u16string(2000, u'y');
  for (const int Cols : {0, 80}) {
    const TLaidOut L(T, Cols);
    const TCharPlace First = L.Layout.placeOf(-1), Last = L.Layout.placeOf(TPos(T.size()) + 5);
    EXPECT_EQ(First.Row, 0);
    EXPECT_EQ(First.Cell, 0);
    EXPECT_EQ(Last.Row, L.Layout.placeOf(TPos(T.size())).Row);
    EXPECT_EQ(Last.Cell, L.Layout.placeOf(TPos(T.size())).Cell);
  }
}

// A long line of tabs, pairs and wide characters split by a line break and joined again: the
// halves keep the line's checkpoints instead of being read whole, and must lay out as if read.
TEST(RowLayout, LongComplexLineSplitAndJoined) {
  std::u16string Line;
  for (int I = 0; Line.size() < 9000; ++I) Line += I % 5 == 0 ? u"漢\t" : (I % 7 == 0 ? u"😀" : u"abc");
  const std::u16string T = u"head\r\n" + Line + u"\r\n" + Line + u"\r\ntail";
  for (const int Cols : {5, 64, 0}) {
    for (const TPos At : {TPos(6), TPos(7), TPos(1030), TPos(4100), TPos(9003), TPos(T.size() - 6)}) {
      SCOPED_TRACE(testing::Message() << "cols " << Cols << " at " << At);
      TLaidOut L(T, Cols);
      for (const std::u16string Break : {u"\r\n", u"x\r\n😀"}) {
        L.Store.insert(At, Break);
        L.Layout.inserted(At, Break);
        ExpectLayout(L.Layout, T.substr(0, std::size_t(At)) + Break + T.substr(std::size_t(At)), Cols);
        L.Store.erase(At, TPos(Break.size()));
        L.Layout.erased(At, Break);
        ExpectLayout(L.Layout, T, Cols);
      }
    }
  }
}

// Long lines of JSON are laid out run by run between the units that end runs, found 64 at a
// time; a tab, a wide character or a pair near the edge of such a block or of a checkpoint's
// stretch, and the store's gap inside a run, must give the rows the character walk gives.
TEST(RowLayout, LongJsonLineRunByRun) {
  std::u16string Json;
  for (int I = 0; Json.size() < 2300; ++I) {
    Json += I % 5 == 0 ? u"{\"name\": \"a value of some length\", \"n\":[1,22,333]}," : u"{\"k\":\"v\",\"list\":[true,false,null]},";
  }
  const std::u16string Pair = u"😀";
  const struct {
    const char* Name;
    std::u16string Piece;  // put at each offset below
  } Pieces[] = {{"nothing", u""}, {"tab", u"\t"}, {"wide", u"漢"}, {"pair", Pair},
                {"high half alone", Pair.substr(0, 1)}, {"blanks", u"  "}, {"a control character", u"\x01"}, {"a long word", std::u16string(70, u'w')}};
  for (const auto& Piece : Pieces) {
    for (const std::size_t At : {std::size_t(63), std::size_t(64), std::size_t(1023), std::size_t(1024), std::size_t(1087)}) {
      const std::u16string T = Json.substr(0, At) + Piece.Piece + Json.substr(At);
      for (const int Cols : {1, 5, 16, 64, 80}) {
        SCOPED_TRACE(testing::Message() << Piece.Name << " at " << At << " cols " << Cols);
        TLaidOut L(T, Cols);
        ExpectLayout(L.Layout, T, Cols);
        if (!Piece.Piece.empty()) continue;
        // The store's gap inside a run: a unit put in and taken out again, then all laid anew.
        L.Store.insert(TPos(At) + 3, u"x");
        L.Layout.inserted(TPos(At) + 3, u"x");
        L.Store.erase(TPos(At) + 3, 1);
        L.Layout.erased(TPos(At) + 3, u"x");
        L.Layout.relayout();
        ExpectLayout(L.Layout, T, Cols);
      }
    }
  }
}

// A run after a place to break, holding a character past ASCII, with the store's gap at each
// place in it: read up to the gap, the run looks short enough to stay on the row.
TEST(RowLayout, RunAcrossTheStoreGap) {
  const std::u16string T = u"aaaaaa,bécdefgh,x😀yz,ab漢cdefghij,k";
  for (const int Cols : {10, 12}) {
    for (TPos Gap = 0; Gap <= TPos(T.size()); ++Gap) {
      SCOPED_TRACE(testing::Message() << "cols " << Cols << " gap " << Gap);
      TLaidOut L(T, Cols);
      L.Store.insert(Gap, u"x");
      L.Store.erase(Gap, 1);
      L.Layout.relayout();
      ExpectLayout(L.Layout, T, Cols);
    }
  }
}

// A long line is walked in two halves at once, the second from a guess that the first half's
// walk must meet (or, where it never comes right, walk past): every place must be the one walk's,
// whether the guess is met early, late or never, with the store's gap anywhere, and after edits.
TEST(RowLayout, LongLineWalkedInTwoHalves) {
  std::u16string Json, Plain, Wide, Spaced;
  for (int I = 0; Json.size() < 12000; ++I) {
    Json += I % 3 == 0 ? u"{\"name\":\"ok 😀\",\"note\":\"данные ok\",\"n\":[1,-22.5,333]}," : u"{\"k\":\"漢字\",\"t\":\"a\tb\"},";
  }
  for (int I = 0; Plain.size() < 12000; ++I) Plain += u"abcdefghij";
  for (int I = 0; Wide.size() < 12000; ++I) Wide += I % 2 ? u"漢漢漢," : u"😀 x";
  for (int I = 0; Spaced.size() < 12000; ++I) Spaced += I % 4 ? u"word " : u"longerword  ";
  const struct {
    const char* Name;
    std::u16string Text;
  } Cases[] = {{"json", Json}, {"plain", Plain}, {"wide", Wide}, {"spaced", Spaced},
               {"lines around", u"head\r\n" + Json + u"\r\n" + Wide + u"\r\ntail"}};
  for (const auto& C : Cases) {
    for (const int Cols : {1, 7, 80}) {
      // The gap at the start, in the first half, at the split itself and in the second half.
      for (const TPos Gap : {TPos(0), TPos(777), TPos(C.Text.size() / 2), TPos(C.Text.size() - 5)}) {
        SCOPED_TRACE(testing::Message() << C.Name << " cols " << Cols << " gap " << Gap);
        TTextStore Store;
        Store.assign(C.Text);
        Store.insert(Gap, u"x");
        Store.erase(Gap, 1);
        TCellWidths Widths(TestCells);
        TRowLayout Layout(Store, Widths);
        Layout.setSplitFrom(2 * TRowLayout::CheckEvery);
        Layout.setColumns(Cols);
        ExpectLayout(Layout, C.Text, Cols);
        if (Gap != 777) continue;
        // Edits in either half keep to the one walk's rows.
        std::u16string T = C.Text;
        for (const TPos At : {TPos(100), TPos(T.size() * 3 / 4)}) {
          Store.insert(At, u"漢, ");
          Layout.inserted(At, u"漢, ");
          T.insert(std::size_t(At), u"漢, ");
          ExpectLayout(Layout, T, Cols);
        }
      }
    }
  }
}
