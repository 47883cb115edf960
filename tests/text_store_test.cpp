// The editor's text store: a gap buffer and its index of line starts, against a plain string.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/detail/TextReading.h"
#include "editor/detail/TextStore.h"
#include "tests/RandomEdits.h"

using namespace brakolin::editor;

namespace {

// Line starts of a plain string, counted the slow way.
std::vector<TPos> Starts(const std::u16string& S) {
  std::vector<TPos> R{0};
  for (std::size_t I = 0; I < S.size(); ++I) {
    if (S[I] == u'\n') R.push_back(TPos(I + 1));
  }
  return R;
}

void ExpectSame(const TTextStore& Store, const std::u16string& Model) {
  ASSERT_EQ(Store.text(), Model);
  const std::vector<TPos> S = Starts(Model);
  ASSERT_EQ(Store.lineCount(), TPos(S.size()));
  for (std::size_t L = 0; L < S.size(); ++L) {
    ASSERT_EQ(Store.lineStart(TPos(L)), S[L]) << "line " << L;
    const TPos End = L + 1 < S.size() ? S[L + 1] - 2 : TPos(Model.size());
    ASSERT_EQ(Store.lineEnd(TPos(L)), End);
  }
  for (TPos P = 0; P <= TPos(Model.size()); ++P) {
    const TPos Line = TPos(std::upper_bound(S.begin(), S.end(), P) - S.begin()) - 1;
    ASSERT_EQ(Store.lineOf(P), Line) << "position " << P;
  }
  ASSERT_EQ(Store.contentUnits(), ContentUnits(Model));
  // The widest line of every range that starts or ends at a line, against a plain count.
  const auto Width = [&](std::size_t L) {
    return (L + 1 < S.size() ? S[L + 1] - 2 : TPos(Model.size())) - S[L];
  };
  TPos FromStart = 0;
  for (std::size_t To = 0; To < S.size(); ++To) {
    FromStart = std::max(FromStart, Width(To));
    ASSERT_EQ(Store.widestLine(0, TPos(To)), FromStart) << "lines 0 to " << To;
  }
  TPos ToEnd = 0;
  for (std::size_t From = S.size(); From-- > 0;) {
    ToEnd = std::max(ToEnd, Width(From));
    ASSERT_EQ(Store.widestLine(TPos(From), TPos(S.size() - 1)), ToEnd) << "lines " << From << " to the end";
    ASSERT_EQ(Store.widestLine(TPos(From), TPos(From)), Width(From)) << "line " << From;
  }
}

}  // namespace

TEST(TextStore, LineBreaksBecomeCrLf) {
  const struct {
    std::u16string In, Out;
  } Cases[] = {
      {u"", u""},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\nb\rc", u"a\r\nb\r\nc"},
      {u"\r\r\n\n", u"\r\n\r\n\r\n"},
      {u"x\r", u"x\r\n"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(WithCrLf(C.In), C.Out);
    EXPECT_EQ(HasLoneBreak(C.In), C.In != C.Out);
  }
  // Long texts are gone through eight units at a time: breaks at odd and even places, at the
  // start, far in and at the end.
  for (const std::size_t At : {0, 1, 16382, 16383, 16384, 16385, 32767, 39998}) {
    for (const std::u16string_view Break : {u"\r\n", u"\r", u"\n", u"\n\r", u"\r\r\n"}) {
      std::u16string Text(40000, u'a');
      Text.replace(At, Break.size(), Break);
      EXPECT_EQ(HasLoneBreak(Text), WithCrLf(Text) != Text) << At << " " << Break.size();
    }
  }
}

TEST(TextStore, RandomEditsMatchAPlainString) {
  const std::vector<std::u16string> Pieces = {u"a", u"\r\n", u"{\"k\": 1}", u"\r\nxy\r\n", u" ", u"д😀", u"\t"};
  for (unsigned Round = 0; Round < 20; ++Round) {
    TTextStore Store;
    std::u16string Model;
    if (Round % 2) {
      Model = u"start\r\n\r\nline three";
      Store.assign(Model);
    }
    test::RandomEdits(
        Model, Pieces, 150, 8, 7 + Round, [&](TPos At, const std::u16string& Text) { Store.insert(At, Text); },
        [&](TPos At, const std::u16string& Gone) { Store.erase(At, TPos(Gone.size())); },
        [&] { ExpectSame(Store, Model); });
  }
}

TEST(TextStore, LargeInsertAndClear) {
  TTextStore Store;
  std::u16string Big;
  for (int I = 0; I < 100000; ++I) Big += u"[1,2]\r\n";
  Store.insert(0, u"x");
  Store.insert(1, Big);
  EXPECT_EQ(Store.lineCount(), 100001);
  EXPECT_EQ(Store.lineStart(100000), TPos(Big.size()) + 1);
  EXPECT_EQ(Store.text(1, 5), u"[1,2]");
  // Reading across the gap.
  Store.insert(3, u"Z");
  EXPECT_EQ(Store.text(0, 6), u"x[1Z,2");
  Store.clear();
  EXPECT_EQ(Store.length(), 0);
  EXPECT_EQ(Store.lineCount(), 1);
  EXPECT_EQ(Store.contentUnits(), 0);
}

TEST(TextStore, TextAppendedPieceByPieceThenEdited) {
  // Room made ahead too small, none, or ample: the text and its lines come out the same, and
  // edits go on from there.
  const std::vector<std::u16string> Pieces = {u"[\r\n  1,\r\n", u"  \"д😀\"", u"\r\n", u"]", std::u16string(5000, u'x')};
  for (const TPos Room : {TPos(0), TPos(5), TPos(1) << 16}) {
    SCOPED_TRACE(Room);
    TTextStore Store;
    Store.assign(u"old\r\ntext");
    Store.clear();
    Store.reserve(Room);
    std::u16string Model;
    for (int I = 0; I < 300; ++I) {
      const std::u16string& P = Pieces[std::size_t(I * 7 % 5)];
      Store.append(P);
      Model += P;
    }
    ExpectSame(Store, Model);
    test::RandomEdits(
        Model, Pieces, 20, 4, 3, [&](TPos At, const std::u16string& Text) { Store.insert(At, Text); },
        [&](TPos At, const std::u16string& Gone) { Store.erase(At, TPos(Gone.size())); },
        [&] { ExpectSame(Store, Model); });
  }
}

TEST(TextStore, EraseWithTheGapBeforeInsideOrAfterTheStretch) {
  // The gap grows over an erased stretch from either end; each place of the gap against each
  // stretch, with line breaks at, inside and just past its edges.
  std::u16string Base;
  for (int I = 0; I < 40; ++I) Base += u"ab\r\n";
  const struct {
    TPos At, Count;
  } Stretches[] = {{0, 160}, {4, 40}, {2, 4}, {1, 3}, {40, 120}, {0, 4}, {100, 0}};
  for (const auto& S : Stretches) {
    for (const TPos Gap : {TPos(0), S.At, S.At + S.Count / 2, S.At + S.Count, TPos(Base.size())}) {
      SCOPED_TRACE(testing::Message() << S.At << "+" << S.Count << " gap " << Gap);
      TTextStore Store;
      Store.assign(Base);
      // An edit at Gap leaves the gap there; the end stands for a text made contiguous.
      Store.insert(Gap, u"x");
      Store.erase(Gap, 1);
      if (Gap == TPos(Base.size())) Store.contiguous();
      std::u16string Model = Base;
      Store.erase(S.At, S.Count);
      Model.erase(std::size_t(S.At), std::size_t(S.Count));
      ExpectSame(Store, Model);
      Store.insert(S.At, u"q\r\nr");
      Model.insert(std::size_t(S.At), u"q\r\nr");
      ExpectSame(Store, Model);
    }
  }
}

TEST(TextStore, UnitsTakenOutComeBackWhole) {
  // Most of the text taken out (the buffer goes with it) or less than half (a copy), with the gap
  // before, after or inside the stretch, nearer either end: the units taken, the text and its
  // lines that stay, and edits after it are all as in a plain string.
  std::u16string Big;
  for (int I = 0; Big.size() < 30000; ++I) Big += u"{\"k\": " + std::u16string(1, char16_t(u'0' + I % 10)) + u", \"д😀\": \"\t\"},\r\n";
  const struct {
    TPos At, Count, Gap;  // the gap is moved to Gap by an insert there first
  } Cases[] = {
      {0, 29000, 29000}, {0, 29000, 30000}, {100, 29000, 50}, {100, 29000, 5000}, {100, 29000, 25000},
      {1000, 5000, 3000}, {0, TPos(Big.size()), 0}, {10, 100, 5000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.At << " " << C.Count << " " << C.Gap);
    TTextStore Store;
    Store.assign(Big);
    std::u16string Model = Big;
    Store.insert(C.Gap, u"ab");
    Model.insert(std::size_t(C.Gap), u"ab");
    // Whole line breaks only: the ends are moved off a CR LF pair.
    TPos At = C.At, Count = C.Count;
    if (At > 0 && Model[std::size_t(At) - 1] == u'\r') --At;
    if (At + Count < TPos(Model.size()) && Model[std::size_t(At + Count) - 1] == u'\r') ++Count;
    const std::u16string Gone = Model.substr(std::size_t(At), std::size_t(Count));
    TUnits Taken;
    Store.erase(At, Count, Taken);
    Model.erase(std::size_t(At), std::size_t(Count));
    EXPECT_TRUE(Taken.view() == Gone);
    ExpectSame(Store, Model);
    Store.insert(At, u"x\r\ny");
    Model.insert(std::size_t(At), u"x\r\ny");
    Store.insert(0, Gone);
    Model.insert(0, Gone);
    ExpectSame(Store, Model);
  }
}


TEST(TextStore, RoomKeptForTheNextText) {
  // Emptied keeping its room, the store takes a shorter text in the same memory and indexes it
  // afresh; a reading made before still reads the old text; the spare room handed back changes
  // nothing in the text, which edits on.
  std::u16string Old, New;
  for (int I = 0; I < 6000; ++I) Old += u"{\"old\": " + std::u16string(I % 7, u' ') + u"1},\r\n";
  for (int I = 0; I < 2000; ++I) New += u"\t[new]\r\n";
  TTextStore Store;
  Store.reserve(TPos(Old.size()) + 100);
  ASSERT_TRUE(Store.appendIfCrLf(Old));
  const char16_t* Room = Store.contiguous();
  TTextReading Reading(Store);
  Store.clearKeepingRoom();
  ExpectSame(Store, u"");
  std::u16string Read(Old.size(), u'?');
  Reading.read(0, TPos(Old.size()), Read.data());
  EXPECT_TRUE(Read == Old);
  Store.reserve(TPos(New.size()));
  ASSERT_TRUE(Store.appendIfCrLf(New));
  EXPECT_EQ(Store.contiguous(), Room);
  ExpectSame(Store, New);
  Store.discardSpareRoom();
  ExpectSame(Store, New);
  Store.insert(Store.length(), u"end\r\n");
  Store.insert(3, u"x");
  ExpectSame(Store, New.substr(0, 3) + u"x" + New.substr(3) + u"end\r\n");
}

TEST(TextStore, OnePassAssignTakesOnlyCrLfTexts) {
  // Breaks of every kind at odd and even places of a long text, and texts with none; a text it
  // refuses leaves the store as it was.
  std::vector<std::u16string> Texts = {u"", u"x", u"\r\n", u"a\r\nb\r\n", u"\r", u"\n", u"a\rb", u"a\nb", u"\r\n\r"};
  for (const std::size_t At : {0, 16382, 16383, 16384, 39998}) {
    for (const std::u16string_view Break : {u"\r\n", u"\r", u"\n", u"\n\r"}) {
      std::u16string Text(40000, u' ');
      for (std::size_t I = 0; I < Text.size(); I += 97) Text[I] = u'x';
      Text.replace(At, Break.size(), Break);
      Texts.push_back(Text);
    }
  }
  for (const std::u16string& Text : Texts) {
    SCOPED_TRACE(testing::Message() << Text.size() << " " << (Text.size() < 12 ? std::string(Text.begin(), Text.end()) : ""));
    TTextStore Store;
    Store.assign(u"old\r\ntext");
    const bool Taken = Store.assignIfCrLf(Text);
    EXPECT_EQ(Taken, !HasLoneBreak(Text));
    ExpectSame(Store, Taken ? Text : u"old\r\ntext");
    // The store goes on editing as usual.
    Store.insert(Store.length(), u"\r\nz");
    ExpectSame(Store, (Taken ? Text : u"old\r\ntext") + u"\r\nz");
  }
}

TEST(TextStore, OnePassAppendTakesOnlyCrLfTexts) {
  // Breaks of every kind at every place in and across the eight-unit blocks the pass goes by,
  // among units on both sides of code 32 and above 0x7FFF; added after a text whose gap stands
  // before its end. A text it refuses leaves the store as it was.
  const std::u16string Old = u"old\r\ntext";
  const std::u16string Filler = u"a \x1F\x20\x21\x8000\xFFFF\tb\r\nc d\xD83D\xDE00" u"e f";
  for (std::size_t At = 0; At < Filler.size(); ++At) {
    for (const std::u16string_view Break : {u"\r\n", u"\r", u"\n", u"\n\r", u"\r\n\r\n", u"\r\r\n"}) {
      std::u16string Text = Filler;
      Text.replace(At, std::min(Break.size(), Text.size() - At), Break);
      SCOPED_TRACE(testing::Message() << At << " " << Break.size());
      TTextStore Store;
      Store.assign(Old);
      Store.insert(1, u"x");
      const std::u16string Before = Old.substr(0, 1) + u"x" + Old.substr(1);
      const bool Taken = Store.appendIfCrLf(Text);
      EXPECT_EQ(Taken, !HasLoneBreak(Text));
      ExpectSame(Store, Taken ? Before + Text : Before);
      Store.insert(0, u"\r\nz");
      ExpectSame(Store, u"\r\nz" + (Taken ? Before + Text : Before));
    }
  }
  // A text of nothing but line breaks, piece after piece past the room made ahead.
  TTextStore Store;
  std::u16string Model;
  for (int I = 0; I < 50; ++I) {
    std::u16string Pairs;
    for (std::size_t K = 0; K < std::size_t(I) * 31 % 200; ++K) Pairs += u"\r\n";
    ASSERT_TRUE(Store.appendIfCrLf(Pairs));
    Model += Pairs;
  }
  ExpectSame(Store, Model);
  // Blanks enough to overflow a 16-bit count kept for each of the eight places of a block.
  std::u16string Blank(300000, u' ');
  for (std::size_t I = 0; I < Blank.size(); I += 1000) Blank[I] = u'x';
  Blank += u"\r\n\tend";
  TTextStore Long;
  ASSERT_TRUE(Long.appendIfCrLf(Blank));
  ExpectSame(Long, Blank);
}
